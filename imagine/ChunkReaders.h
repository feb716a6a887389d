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
// "PRP1", and "PRP2" of the Windows versions: the object's properties: phong
// shading, and for whole files the hardness, roughness, shininess and index
// of refraction; in "PRP2" the first byte is the brightness (dither in "PRP1").
enum class PropertyChunk { Prp1, Prp2 };
void ReadProperties(ImagineLoader& loader, Object& object, PropertyChunk which);

// The chunks below are read for whole files alone.
// "SHAP", "SHP2": the shape and lamp words; word says whose lamp bits.
void ReadShape(ImagineLoader& loader, Object& object, LampWord word);
// "SIZE": the object's size; a sphere's radius is its x.
void ReadSize(ImagineLoader& loader, Object& object);
// "SPC1": the specular colour.
void ReadSpecular(ImagineLoader& loader, Object& object);
// "PRP0": the older property bytes, of which roughness and phong are kept.
void ReadOldProperties(ImagineLoader& loader, Object& object);
// "INTS", "INT1": a lamp's intensity, one value or red, green and blue.
void ReadIntensity(ImagineLoader& loader, Object& object, bool perChannel);

// The chunks that name a file of their own: where the name's length byte
// lies in each, the fields before it growing with each version.
enum class NamedFile { Texture, Brush };
std::int32_t NameOffset(std::uint32_t id);
constexpr std::int32_t MostNameOffset = 200;
// "TXT1" to "TXT4", "BRS1" to "BRS5": the file name is kept, the rest
// left alone. A name that runs past its chunk is cut where the chunk ends.
void ReadFileName(ImagineLoader& loader, Object& object, std::uint32_t id, NamedFile kind);

} // namespace quadwise
