// Brush pictures are IFF ILBM files: colour-mapped with 1 to 8 planes, extra
// half-brite, hold-and-modify (HAM6, HAM8) or 24-bit deep, ByteRun1 packed or
// not. FFmpeg's IFF decoder gives every kind exactly (docs/brush-pictures.md
// has the measurement), a HAM row starting from colour zero as the hardware
// starts it. It runs as a program of its own under limits of time and
// memory, so that a hostile picture can neither hang nor exhaust, nor crash,
// the conversion that reads it.
#pragma once

#include "picture/IlbmPixels.h"
#include "picture/Image.h"

#include <cstdint>
#include <string>

namespace quadwise {

// Decodes the ILBM at path into picture; colourZero is the picture's first
// colour-map entry (black when it has no colour map), which genlock makes
// transparent. False with the reason in error, in a reader's words.
bool DecodeIlbm(const std::string& path, Image& picture, Rgb& colourZero, std::string& error);
// As DecodeIlbm on the picture's bytes.
bool DecodeIlbmBytes(const std::string& bytes, Image& picture, Rgb& colourZero, std::string& error);
// The bytes of the file at path, at most 64 MiB of them; false with the
// reason in error.
bool ReadIlbmFile(const std::string& path, std::string& bytes, std::string& error);

// A binary PPM ("P6", maxval 1 to 65535) as 8-bit RGB, its channels scaled
// to 0-255 with rounding. False when the bytes are not one whole picture of
// at most MostBrushPixels.
bool ParsePpm(const std::string& bytes, Image& picture);

} // namespace quadwise
