#pragma once
// How the helper program druvik2-addfunction hands a decoded picture back to Druvik2.
//
//   druvik2-addfunction picture KIND FILE LENGTH SOCKET PARENT DEVICE INODE SIZE MTIME
//
// KIND is "metafile" (WMF and EMF drawn through SVG), the name of a format of Qt's picture
// readers that Druvik2 found in the content ("bmp", "gif", "png", "jpeg", "tiff", "ico"),
// or "qt" for Qt's readers to find it; FILE is the inherited descriptor of the picture file,
// opened and checked by Druvik2, of which the helper reads only the first LENGTH bytes
// for a metafile; SOCKET is the helper's end of a SOCK_SEQPACKET pair; PARENT the
// process id of Druvik2. DEVICE, INODE, SIZE and MTIME (nanoseconds since the epoch) are
// the file's as Druvik2 checked it: the helper refuses a file that differs from them before
// it decodes and again after (a file cut or written meanwhile). All numbers are decimal and
// 64-bit: a file of any size is taken. A multi-page file gives its first picture.
//
// The helper answers with one DecodedPictureHeader message on SOCKET. When Status is
// dpsDone it carries one descriptor (SCM_RIGHTS): a memfd of exactly Width * Height * 4
// bytes, the rows of 32-bit pixels 0xFFRRGGBB without padding, sealed against shrinking,
// growing and writing before it is sent, so that what Druvik2 maps cannot change. Druvik2
// checks the seals and the size before it reads a pixel. No answer, or any end of the
// helper other than exit code 0 after its answer, is a failure.
//
//   druvik2-addfunction picture-ready SOCKET PARENT
//
// A helper kept ready, so that a load does not wait for its start: it readies what it can
// (Qt's reader plug-ins), then receives one job on SOCKET: a message of the six fields KIND,
// LENGTH, DEVICE, INODE, SIZE and MTIME as above, each ended by a zero byte, at most
// DecodedPictureJobSize bytes in all, with exactly one descriptor (SCM_RIGHTS), the
// picture file's. It decodes that file and answers as the picture mode does, then ends; a
// job of any other form ends it with exit code 64, a closed socket with 0.
#include <cstddef>
#include <cstdint>

namespace druvik {

inline constexpr uint32_t DecodedPictureMagic = 0x44325043; // "D2PC"
inline constexpr uint32_t DecodedPictureVersion = 1;
inline constexpr std::size_t DecodedPictureMessageSize = 512;

enum DecodedPictureStatus : uint32_t {
    dpsDone = 1,   // the picture is in the descriptor sent along
    dpsFailed = 2, // the file could not be decoded; Message says why
};

struct DecodedPictureHeader {
    uint32_t Magic;
    uint32_t Version;
    uint32_t Status;
    int32_t Width;
    int32_t Height;
    int32_t Errno; // when not 0, the system's reason follows Message
    char Message[DecodedPictureMessageSize]; // UTF-8, zero-terminated
};

// The job of a helper kept ready: its largest size and its count of fields.
inline constexpr std::size_t DecodedPictureJobSize = 256;
inline constexpr std::size_t DecodedPictureJobFields = 6;

// The seals a picture's memfd must carry.
inline constexpr int DecodedPictureSeals = 0x0002 | 0x0004 | 0x0008; // F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE

} // namespace druvik
