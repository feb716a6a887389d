// Brush pictures are IFF ILBM files: colour-mapped with 1 to 8 planes, extra
// half-brite, hold-and-modify (HAM6, HAM8) or 24-bit deep, ByteRun1 packed or
// not. FFmpeg's IFF decoder gives every kind exactly (docs/brush-pictures.md
// has the measurement), a HAM row starting from colour zero as the hardware
// starts it. It runs as a program of its own under limits of time and
// memory, so that a hostile picture can neither hang nor exhaust, nor crash,
// the conversion that reads it.
#pragma once

#include "picture/Image.h"

#include <cstdint>
#include <string>

namespace quadwise {

// The most pixels a brush picture may have; a larger one is not decoded.
constexpr std::uint64_t MostBrushPixels = std::uint64_t(1) << 24;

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

// The first colour-map entry of an ILBM's bytes, if it has a "CMAP" with one.
bool IlbmColourZero(const std::string& bytes, Rgb& colour);

// Whether an ILBM's BODY holds every row its BMHD promises (counted through
// ByteRun1 packing, not decoded); false with the reason in error. FFmpeg
// would fill the rows of a short body with black and call it whole.
bool IlbmBodyWhole(const std::string& bytes, std::string& error);

} // namespace quadwise
