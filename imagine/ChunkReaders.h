// Readers for the chunks of one object description. Each is called right after
// its chunk was entered and ends at the end of the chunk body.
#pragma once

#include "imagine/ImagineLoader.h"
#include "mesh/Object.h"

#include <cstdint>

namespace quadwise {

// Counts and indices are 16-bit in "PNTS", "EDGE", "FACE" and the colour
// lists "CLST", "RLST", "TLST"; later Imagine versions write the same tables
// with 32-bit ones in "PNT2", "EDG2", "FAC2", "CLS2", "RLS2", "TLS2". Both
// forms are read by the same rules, and an object holds at most 65,535 of
// each: a larger 32-bit count is an error, found before anything is allocated.
enum class CountWidth { Bits16, Bits32 };
constexpr std::uint32_t MaxTableCount = 65535;

// A VECTOR a, b, c of the file held as x = a, y = -c, z = b.
Vector ReadVector(ImagineLoader& loader);
void ReadName(ImagineLoader& loader, Object& object);
void ReadPosition(ImagineLoader& loader, Object& object);
void ReadAxis(ImagineLoader& loader, Object& object);
void ReadPoints(ImagineLoader& loader, Object& object, CountWidth width);
void ReadEdges(ImagineLoader& loader, Object& object, CountWidth width);
// Orders each face's edges so that the second begins where the first ends.
void ReadFaces(ImagineLoader& loader, Object& object, CountWidth width);

enum class ColourList { Colour, Reflect, Transmit };
// A list is applied only when its count equals the faces the object has now.
void ReadFaceColours(ImagineLoader& loader, Object& object, ColourList list, CountWidth width);
// "COLR", "REFL", "TRAN": the object's own colour, reflection or transmission.
void ReadObjectColour(ImagineLoader& loader, Object& object, ColourList which);
// "EFLG", "EFL2": a flag byte per edge, applied only when its count equals
// the edges the object has now.
void ReadEdgeFlags(ImagineLoader& loader, Object& object, CountWidth width);
// "PRP1": the object's properties, of which phong shading is kept.
void ReadProperties(ImagineLoader& loader, Object& object);

} // namespace quadwise
