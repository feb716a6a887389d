// What an ILBM picture's bytes hold, read in this program without a decoder
// of another: its first colour, whether its body is whole, and its pixels.
// Standard C++ only, so that every platform decodes alike.
#pragma once

#include "picture/Image.h"

#include <cstdint>
#include <string>

namespace quadwise {

// The most pixels a brush picture may have; a larger one is not decoded.
constexpr std::uint64_t MostBrushPixels = std::uint64_t(1) << 24;

// The first colour-map entry of an ILBM's bytes, if it has a "CMAP" with one.
bool IlbmColourZero(const std::string& bytes, Rgb& colour);

// Whether an ILBM's BODY holds every row its BMHD promises (counted through
// ByteRun1 packing, not decoded); false with the reason in error. FFmpeg
// would fill the rows of a short body with black and call it whole.
bool IlbmBodyWhole(const std::string& bytes, std::string& error);

// The pixels of an ILBM with a whole body (IlbmBodyWhole) as FFmpeg's IFF
// decoder gives them: colour-mapped with 1 to 8 planes (the colours a short
// colour map lacks are black), extra half-brite, HAM6 and HAM8 (each row
// starting from colour zero, a 4- or 6-bit value widened by repeating its
// bits) and 24-bit deep, plain or ByteRun1-packed, a mask plane passed over.
// False with the reason in error for any other picture, or one of more than
// MostBrushPixels pixels.
bool DecodeIlbmPixels(const std::string& bytes, Image& picture, std::string& error);

} // namespace quadwise
