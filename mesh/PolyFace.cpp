#include "mesh/PolyFace.h"

#include "system/Console.h"
#include "system/System.h"

namespace quadwise {

PolyFace::~PolyFace() {
    for (std::int32_t i = 0; i < faceTable.count; ++i) {
        ReleaseBlock(faceTable[i]->quad);
    }
    faceTable.Release();
    edgeTable.Release();
    pointTable.Release();
}

void PolyFace::Dump(std::int32_t indent) {
    Object::Dump(indent);
    DumpIndent(indent);
    Print("Point Coordinates\n");
    for (std::int32_t i = 0; i < pointTable.count; ++i) {
        const Point* point = pointTable[i];
        DumpIndent(indent);
        Print("(%f,%f,%f)\n", double(point->x), double(point->y), double(point->z));
    }
}

Object* CreatePolyFace() {
    return new PolyFace;
}

} // namespace quadwise
