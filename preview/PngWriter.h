// Saves a preview picture as a PNG file.
#pragma once

#include "preview/Image.h"

#include <string>

namespace quadwise {

// Writes image as an 8-bit RGB PNG with no time or text chunks, so the same
// picture always gives the same bytes. The file is written under a temporary
// name beside path and renamed into place when complete, so path never holds
// half a picture. Returns false with the reason in error when the image is
// empty or malformed, or the file cannot be created, written or renamed.
bool WritePng(const Image& image, const std::string& path, std::string& error);

} // namespace quadwise
