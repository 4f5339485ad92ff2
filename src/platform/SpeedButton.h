#pragma once
// The speed buttons of the program's tool bars.
#include <QIcon>
#include <QRect>
#include <QSize>
#include <QString>

class QToolButton;
class QWidget;

namespace druvik {

// A flat tool button at a fixed place, its hint shown as its tool tip and in the status
// line and given as its accessible name; a click leaves the focus where it was. iconSize, when valid, is the size its
// picture is shown at.
QToolButton* SpeedButton(QWidget* parent, QRect geometry, const QString& hint, const QIcon& icon = QIcon(),
                         QSize iconSize = QSize());

} // namespace druvik
