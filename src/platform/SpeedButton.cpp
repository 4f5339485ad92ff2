#include "SpeedButton.h"

#include <QToolButton>

namespace druvik {

QToolButton* SpeedButton(QWidget* parent, QRect geometry, const QString& hint, const QIcon& icon, QSize iconSize)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setGeometry(geometry);
    button->setToolTip(hint);
    button->setStatusTip(hint);
    button->setAccessibleName(hint); // what a screen reader says for its picture
    button->setFocusPolicy(Qt::NoFocus); // a click leaves the focus where it was
    if (!icon.isNull())
        button->setIcon(icon);
    if (iconSize.isValid())
        button->setIconSize(iconSize);
    return button;
}

} // namespace druvik
