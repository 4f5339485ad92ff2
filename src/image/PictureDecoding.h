#pragma once
// Pictures decoded outside the program: the helper program druvik2-addfunction, found
// beside the program, decodes the file, started by the helper client
// (addfunction-host/HelperClient.h: in the decoder's sandbox where the system allows it,
// with no network and nothing to write), under a limit on its address space and on its
// time, and hands the pixels back in a sealed memfd (see include/DecodedPicture.h). When
// a load takes longer than about a second the program is held as during a user
// function's call and the progress window shows with "Прервать" (image/Progress.h,
// HeldWait). A crash, an abort, a limit hit or a stop of the helper is a failure with its
// reason; the program and its windows go on.
#include <QImage>
#include <QString>

#include <cstdint>

namespace druvik {

enum class DecodeWay { Qt, Metafile };

// The file as the program checked it (fstat before the header checks): the helper decodes
// it only while it is that file, unchanged, and refuses it when it changed meanwhile.
struct CheckedFileState {
    uint64_t Device = 0, Inode = 0;
    int64_t Size = 0, ModifiedNs = 0; // modification time, nanoseconds since the epoch
};

// Decodes the picture file open on Fd (only its first Length bytes for a metafile) into
// Picture (Format_RGB32) and returns true, or returns false with Reason set. Format is
// the name of Qt's reader for the content when it is known, else empty.
bool DecodePictureFile(int Fd, DecodeWay Way, const char* Format, int64_t Length, const CheckedFileState& Checked,
                       QImage& Picture, QString& Reason);

// The limits of one decoding; the defaults are kept unless a test sets others.
struct PictureLimits {
    int64_t AddressSpace = int64_t(4) << 30; // bytes of the helper's address space
    int TimeMs = 30000;                      // the longest a decoding may take
    int ProgressAfterMs = 1000;              // when the progress window shows
};
PictureLimits& DecodingLimits();

// The helper program: beside the program unless set (tests).
QString PictureDecoderPath();
// Setting it ends the helper kept ready for the next load.
void SetPictureDecoder(const QString& Path);
// The helper kept ready for the next load (a fresh one started after each load): ended
// (tests, before they look for what is left of the helpers); its process id, or 0.
void EndSparePictureDecoder();
qint64 SparePictureDecoderPid();

// Whether a decoding runs (its progress window being the only one that takes input).
bool PictureDecodingRunning();
// Ends the decoding that runs, if any; it then fails with the reason "прервано".
void StopPictureDecoding();

} // namespace druvik
