// Adjacency comes from the file's own edge records only: two faces are
// neighbours exactly when they name the same edge record. Nothing is matched by
// position, so two records joining the same points stay two edges.
#include "mesh/PolyFace.h"
#include "system/System.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace quadwise {

namespace {

constexpr std::uint64_t RoundUp(std::uint64_t bytes, std::uint64_t alignment) {
    return (bytes + alignment - 1) / alignment * alignment;
}

} // namespace

const char* PolyFace::BuildTopology() {
    surface = 1;
    partCount = 0;

    // The three tables in one block where the budget allows: the kernel then
    // provides a large object's tables in huge pages, not in thousands of
    // small ones, which is much of what linking costs. Without room for the
    // block each table is sized on its own, and may run out on its own.
    const std::uint64_t edgeOffset =
        RoundUp(std::uint64_t(points.count) * sizeof(Point), alignof(Edge));
    const std::uint64_t faceOffset =
        RoundUp(edgeOffset + std::uint64_t(edges.count) * sizeof(Edge), alignof(Face));
    const std::uint64_t tableBytes = faceOffset + std::uint64_t(faces.count) * sizeof(Face);
    std::uint8_t* block = nullptr;
    if (tables == nullptr && tableBytes != 0 && tableBytes <= UINT32_MAX) {
        block = static_cast<std::uint8_t*>(AllocateBlock(std::uint32_t(tableBytes)));
        tables = block;
    }

    if (block != nullptr) {
        pointTable.Place(reinterpret_cast<Point*>(block), points.count);
    } else if (!pointTable.SetSize(points.count)) {
        return OutOfMemory;
    }
    for (std::int32_t i = 0; i < pointTable.count; ++i) {
        Point* point = pointTable[i];
        const Vector* source = points[i];
        point->x = source->x;
        point->y = source->y;
        point->z = source->z;
        point->index = i;
        point->mark = 0;
    }
    points.Release();

    if (block != nullptr) {
        edgeTable.Place(reinterpret_cast<Edge*>(block + edgeOffset), edges.count);
    } else if (!edgeTable.SetSize(edges.count)) {
        return OutOfMemory;
    }
    for (std::int32_t i = 0; i < edgeTable.count; ++i) {
        Edge* edge = edgeTable[i];
        const IndexedEdge* source = edges[i];
        edge->index = i;
        edge->mark = 0;
        edge->p0 = pointTable[source->point0];
        edge->p1 = pointTable[source->point1];
        edge->faceCount = 0;
        edge->f0 = nullptr;
        edge->f1 = nullptr;
    }
    edges.Release();

    if (block != nullptr) {
        faceTable.Place(reinterpret_cast<Face*>(block + faceOffset), faces.count);
    } else if (!faceTable.SetSize(faces.count)) {
        return OutOfMemory;
    }
    // Nothing fails from here on. The loaded faces are needed for their edge
    // indices only: packed to 16 bytes a face and shortened, their block gives
    // a third of itself back before the face table is filled in, and then
    // serves as the spare block. A join absorbs a second face, so half a quad a
    // face holds every quad of a mesh whose faces are not their own neighbours;
    // with 32-bit pointers a face keeps its three edge indices, more than that.
    constexpr std::uint32_t PackedFace =
        std::max<std::uint32_t>(sizeof(Quad) / 2, 3 * sizeof(std::int32_t));
    constexpr std::size_t EdgeIndices = offsetof(IndexedFace, edge0);
    static_assert(offsetof(IndexedFace, edge2) == EdgeIndices + 2 * sizeof(std::int32_t),
                  "the three edge indices lie together");
    static_assert(3 * sizeof(std::int32_t) <= PackedFace && PackedFace <= sizeof(IndexedFace),
                  "a packed face is no larger than a loaded one");
    const std::uint32_t faceCount = std::uint32_t(faces.count);
    auto* loaded = static_cast<std::uint8_t*>(faces.Detach());
    for (std::uint32_t i = 0; i < faceCount; ++i) {
        std::int32_t edgeIndex[3];
        std::memcpy(edgeIndex, loaded + i * sizeof(IndexedFace) + EdgeIndices, sizeof edgeIndex);
        std::memcpy(loaded + i * PackedFace, edgeIndex, sizeof edgeIndex);
    }
    spare = loaded;
    spareSize = faceCount * std::uint32_t(sizeof(IndexedFace));
    spareUsed = 0;
    if (loaded != nullptr) {
        if (void* kept = ResizeBlock(loaded, faceCount * PackedFace)) {
            spare = static_cast<std::uint8_t*>(kept);
            spareSize = faceCount * PackedFace;
        }
    }

    for (std::int32_t i = 0; i < faceTable.count; ++i) {
        Face* face = faceTable[i];
        std::int32_t edgeIndex[3];
        std::memcpy(edgeIndex, spare + std::uint32_t(i) * PackedFace, sizeof edgeIndex);
        face->index = i;
        face->mark = 0;
        face->part = 0;
        face->e0 = edgeTable[edgeIndex[0]];
        face->e1 = edgeTable[edgeIndex[1]];
        face->e2 = edgeTable[edgeIndex[2]];
        // The first edge walked from its first end to its second, then the far
        // end of the second edge, which begins where the first one ends.
        face->p0 = face->e0->p0;
        face->p1 = face->e0->p1;
        face->p2 = face->e1->p1;
        face->quad = nullptr;
    }

    for (std::int32_t i = 0; i < faceTable.count; ++i) {
        Face* face = faceTable[i];
        for (Edge* edge : {face->e0, face->e1, face->e2}) {
            if (edge->faceCount == 0) {
                edge->f0 = face;
            } else if (edge->faceCount == 1) {
                edge->f1 = face;
            }
            ++edge->faceCount;
        }
    }
    return nullptr;
}

MeshClass PolyFace::Classify() const {
    for (std::int32_t i = 0; i < edgeTable.count; ++i) {
        std::int32_t used = edgeTable[i]->faceCount;
        if (used < 2) {
            return OpenSurface;
        }
        if (used > 2) {
            return Ambiguous;
        }
    }
    return ClosedVolume;
}

} // namespace quadwise
