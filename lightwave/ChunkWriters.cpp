#include "lightwave/ChunkWriters.h"

#include "system/Console.h"

#include <cstring>
#include <initializer_list>

namespace quadwise {

namespace {

std::uint32_t FloatBits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

} // namespace

void WriteSurfaces(IffStream& out, PolyFace& object, std::int32_t& surfaceCounter,
                   const char* surfacePrefix) {
    Print("Writing surfaces of '%s'\n", object.name);
    ++surfaceCounter;
    object.surface = surfaceCounter;

    char buffer[SurfaceNameLimit + 1] = {};
    std::int32_t length = 0;
    for (const char* part : {surfacePrefix, static_cast<const char*>(object.name)}) {
        for (; part != nullptr && *part != 0 && length < SurfaceNameLimit; ++part) {
            buffer[length++] = *part;
        }
    }
    // The name and its zero byte, plus one more zero byte when that is odd.
    out.WriteBytes(buffer, std::int32_t(RoundUpEven(std::uint32_t(length) + 1)));
}

void WritePoints(IffStream& out, PolyFace& object, std::int32_t& pointBase) {
    Print("Writing points of '%s'\n", object.name);
    for (std::int32_t i = 0; i < object.pointTable.count; ++i) {
        Point* point = object.pointTable[i];
        point->index += pointBase;
        out.WriteU32(FloatBits(point->x));
        // Negation flips the sign bit only: +0.0 goes out as -0.0.
        out.WriteU32(FloatBits(point->y) ^ 0x80000000u);
        out.WriteU32(FloatBits(point->z));
    }
    pointBase += object.pointTable.count;
}

void WritePolygons(IffStream& out, const PolyFace& object) {
    Print("Writing polygons of '%s'\n", object.name);
    const std::uint32_t surface = std::uint32_t(object.surface);
    for (std::int32_t i = 0; i < object.faceTable.count; ++i) {
        const Face* face = object.faceTable[i];
        if (IsAbsorbed(face)) {
            continue;
        }
        if (face->quad != nullptr) {
            const Quad* quad = face->quad;
            out.WriteU16(4);
            out.WriteU16(std::uint32_t(quad->q0->index));
            out.WriteU16(std::uint32_t(quad->q1->index));
            out.WriteU16(std::uint32_t(quad->q2->index));
            out.WriteU16(std::uint32_t(quad->q3->index));
        } else {
            out.WriteU16(3);
            out.WriteU16(std::uint32_t(face->p0->index));
            out.WriteU16(std::uint32_t(face->p1->index));
            out.WriteU16(std::uint32_t(face->p2->index));
        }
        out.WriteU16(surface);
    }
}

} // namespace quadwise
