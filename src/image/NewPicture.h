#pragma once
// New pictures for the results of the picture operations.
#include <QImage>

namespace druvik {

// A new W x H Format_RGB32 picture, its pixels not set (null when W or H is
// 0); std::bad_alloc when there is no memory for it. A large one (8 MB or
// more) lies in memory of its own that the system may hand out in huge pages,
// so that its first writing costs a few hundred page faults instead of one for
// every 4 KB; the memory of the last two such pictures let go is kept for new
// pictures of their size.
QImage NewPicture(int W, int H);

// A copy of a Format_RGB32 picture in memory from NewPicture, with all the
// picture says of itself; a null picture for one of another format.
QImage NewPictureCopy(const QImage& Source);

// What a picture says of itself besides its pixels (resolution, offset, device
// pixel ratio, colour space, texts), from one picture onto another.
void CopyPictureInfo(const QImage& From, QImage& To);

// Gives the memory kept for new pictures back to the system: for when no new
// picture is likely soon (the last picture window has closed).
void ReleaseKeptPictures();

} // namespace druvik
