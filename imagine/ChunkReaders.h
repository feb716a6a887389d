// Readers for the chunks of one object description. Each is called right after
// its chunk was entered and ends at the end of the chunk body.
#pragma once

#include "imagine/ImagineLoader.h"
#include "mesh/Object.h"

// A VECTOR a, b, c of the file held as x = a, y = -c, z = b.
Vector ReadVector(ImagineLoader& loader);
void ReadName(ImagineLoader& loader, Object& object);
void ReadPosition(ImagineLoader& loader, Object& object);
void ReadAxis(ImagineLoader& loader, Object& object);
void ReadPoints(ImagineLoader& loader, Object& object);
void ReadEdges(ImagineLoader& loader, Object& object);
// Orders each face's edges so that the second begins where the first ends.
void ReadFaces(ImagineLoader& loader, Object& object);

enum class ColourList { Colour, Reflect, Transmit };
// A list is applied only when its count equals the faces the object has now.
void ReadFaceColours(ImagineLoader& loader, Object& object, ColourList list);
