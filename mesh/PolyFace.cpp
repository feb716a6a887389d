/*
 * Hands out room for quads from the spare block while it lasts and otherwise gives each quad a
 * block of its own, counted in ownQuads. The destructor relies on that count: it releases only
 * quads lying outside the spare block, then the spare block, the tables and their shared block.
 * Dump prints the point coordinates after the Object part.
 */
#include "mesh/PolyFace.h"

#include "system/Console.h"
#include "system/System.h"

#include <new>

namespace quadwise {

namespace {

// True only when record lies in [block, block + size); a null block contains nothing.
bool IsInside(const void* record, const std::uint8_t* block, std::uint32_t size) {
    const auto* byte = static_cast<const std::uint8_t*>(record);
    return block != nullptr && byte >= block && byte < block + size;
}

} // namespace

PolyFace::~PolyFace() {
    // Quads in the spare block go with it; only those past it are looked for.
    for (std::int32_t i = 0; i < faceTable.count && ownQuads > 0; ++i) {
        Quad* quad = faceTable[i]->quad;
        // A quad inside the spare block must not be released on its own, since ReleaseBlock(spare)
        // frees it with the rest.
        if (quad != nullptr && !IsInside(quad, spare, spareSize)) {
            ReleaseBlock(quad);
            --ownQuads;
        }
    }
    ReleaseBlock(spare);
    // The tables are emptied before their shared block goes; placed tables do not own their
    // records, so Release only empties them.
    faceTable.Release();
    edgeTable.Release();
    pointTable.Release();
    ReleaseBlock(tables);
}

Quad* PolyFace::NewQuad() {
    void* block;
    // Unsigned subtraction cannot wrap, because spareUsed only grows by sizeof(Quad) when that
    // much is left.
    if (spareSize - spareUsed >= sizeof(Quad)) {
        block = spare + spareUsed;
        spareUsed += sizeof(Quad);
    } else {
        block = AllocateBlock(sizeof(Quad));
        if (block == nullptr) {
            return nullptr;
        }
        // Counted so the destructor knows how many separate blocks to find and release.
        ++ownQuads;
    }
    return new (block) Quad;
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
