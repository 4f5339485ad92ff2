#pragma once
// New pictures for the results of the picture operations.
#include <QImage>

namespace druvik {

// A new W x H Format_RGB32 picture, its pixels not set (null when W or H is
// 0); std::bad_alloc when there is no memory for it. A large one (8 MB or more) lies in memory of its own that the
// system may hand out in huge pages, so that its first writing costs a few
// hundred page faults instead of one for every 4 KB; the memory of the last two
// such pictures let go is kept for new pictures of their size.
QImage NewPicture(int W, int H);

// Gives the memory kept for new pictures back to the system.
void ReleaseKeptPictures();

} // namespace druvik
