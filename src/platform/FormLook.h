#pragma once
// The look the program's windows share.
#include <QFont>

class QWidget;

namespace druvik {

// The forms' "MS Sans Serif" 8 points (11 pixels), or a sans font of the same metrics
// where it is not installed.
QFont FormFont();

// Centres a window on the primary screen's free area.
void CentreOnScreen(QWidget& window);

} // namespace druvik
