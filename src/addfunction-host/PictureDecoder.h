#pragma once
// The helper's mode that decodes a picture file for Druvik2 (see DecodedPicture.h).
namespace druvik {

int RunPictureDecoder(int argc, char* argv[]);

} // namespace druvik
