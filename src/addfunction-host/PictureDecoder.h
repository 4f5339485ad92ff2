#pragma once
// The helper's modes that decode a picture file for Druvik2 (see DecodedPicture.h).
namespace druvik {

int RunPictureDecoder(int argc, char* argv[]);
// The helper kept ready: the same decoding, of the one job it receives on its socket.
int RunReadyPictureDecoder(int argc, char* argv[]);

} // namespace druvik
