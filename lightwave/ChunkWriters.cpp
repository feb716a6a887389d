#include "lightwave/ChunkWriters.h"

#include "system/Console.h"

#include <cstring>
#include <initializer_list>

namespace quadwise {

namespace {

// Points and polygons are put together a block at a time and written at once:
// the same bytes as writing value by value, at a fraction of the cost per byte.
class BlockWriter {
  public:
    explicit BlockWriter(IffStream& out) : out(out) {}
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;
    ~BlockWriter() { Flush(); }

    // Room for a record of at most BlockBytes bytes; the block is written out
    // first when the record does not fit.
    std::uint8_t* Reserve(std::int32_t bytes) {
        if (used + bytes > BlockBytes) {
            Flush();
        }
        std::uint8_t* record = block + used;
        used += bytes;
        return record;
    }

    void Flush() {
        out.WriteBytes(block, used);
        used = 0;
    }

  private:
    static constexpr std::int32_t BlockBytes = 4096;
    IffStream& out;
    std::uint8_t block[BlockBytes];
    std::int32_t used = 0;
};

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
    BlockWriter writer(out);
    for (std::int32_t i = 0; i < object.pointTable.count; ++i) {
        Point* point = object.pointTable[i];
        point->index += pointBase;
        std::uint8_t* record = writer.Reserve(12);
        const auto written = LightWaveFromLoaded(point->x, point->y, point->z);
        PutBlockU32(record, FloatBits(written[0]));
        PutBlockU32(record + 4, FloatBits(written[1]));
        PutBlockU32(record + 8, FloatBits(written[2]));
    }
    pointBase += object.pointTable.count;
}

void WritePolygons(IffStream& out, const PolyFace& object) {
    Print("Writing polygons of '%s'\n", object.name);
    const std::uint32_t surface = std::uint32_t(object.surface);
    BlockWriter writer(out);
    for (std::int32_t i = 0; i < object.faceTable.count; ++i) {
        const Face* face = object.faceTable[i];
        if (IsAbsorbed(face)) {
            continue;
        }
        // The corner count, the corners' point numbers, the surface number.
        if (face->quad != nullptr) {
            const Quad* quad = face->quad;
            std::uint8_t* record = writer.Reserve(12);
            PutBlockU16(record, 4);
            PutBlockU16(record + 2, std::uint32_t(quad->q0->index));
            PutBlockU16(record + 4, std::uint32_t(quad->q1->index));
            PutBlockU16(record + 6, std::uint32_t(quad->q2->index));
            PutBlockU16(record + 8, std::uint32_t(quad->q3->index));
            PutBlockU16(record + 10, surface);
        } else {
            std::uint8_t* record = writer.Reserve(10);
            PutBlockU16(record, 3);
            PutBlockU16(record + 2, std::uint32_t(face->p0->index));
            PutBlockU16(record + 4, std::uint32_t(face->p1->index));
            PutBlockU16(record + 6, std::uint32_t(face->p2->index));
            PutBlockU16(record + 8, surface);
        }
    }
}

} // namespace quadwise
