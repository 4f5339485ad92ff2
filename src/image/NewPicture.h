#pragma once
// New pictures for the results of the picture operations.
#include <QImage>

namespace druvik {

// A new W x H Format_RGB32 picture, its pixels not set; null when there is no
// memory for it. A large one lies in memory that the system may hand out in
// huge pages: its first writing then costs a few hundred page faults instead of
// one for every 4 KB.
QImage NewPicture(int W, int H);

} // namespace druvik
