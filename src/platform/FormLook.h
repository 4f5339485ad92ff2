#pragma once
// The look the program's windows share.
#include <QFont>
#include <QIcon>

class QWidget;

namespace druvik {

// The forms' "MS Sans Serif" 8 points (11 pixels), or a sans font of the same metrics
// where it is not installed.
QFont FormFont();

// A picture of the program by its name: the SVG file ":/icons/NAME.svg" of the program's
// resources, and for the disabled state NAME-disabled.svg where there is one (else the
// style greys the picture).
QIcon ResourceIcon(const QString& name);

// Centres a window on the primary screen's free area.
void CentreOnScreen(QWidget& window);

} // namespace druvik
