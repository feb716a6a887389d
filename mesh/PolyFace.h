// The object under conversion: an Object with linked topology tables. Points,
// edges, faces and quads refer to each other by pointer; the pointers stay
// valid because a RecordArray never moves its records.
#pragma once

#include "mesh/Object.h"

#include <cstdint>

namespace quadwise {

// A point is used wherever a Vector is expected.
struct Point : Vector {
    std::int32_t index;
    std::int32_t mark;
};

struct Face;

struct Edge {
    std::int32_t index;
    std::int32_t mark;
    std::int32_t faceCount; // every face slot that names the edge
    Point* p0;
    Point* p1;
    Face* f0; // the lowest-numbered face naming the edge, or none
    Face* f1; // the next one, or none; later faces are only counted
};

struct Quad {
    Point* q0;
    Point* q1;
    Point* q2;
    Point* q3;
};

// The index of a face that MergeFaces joined into its neighbour's quad: it is
// not written.
constexpr std::int32_t AbsorbedFace = -1;

// The fields are ordered so that the record has no padding (80 bytes on a
// 64-bit build) and what a walk reads of a neighbour (mark, normal, corners)
// lies together.
struct Face {
    std::int32_t index; // AbsorbedFace once absorbed into a neighbour's quad
    std::int32_t part;
    std::int32_t mark;
    Vector normal;
    Point* p0; // the corner order is the face's orientation
    Point* p1;
    Point* p2;
    Edge* e0;
    Edge* e1;
    Edge* e2;
    Quad* quad; // owned by the object (PolyFace::NewQuad)
};

inline bool IsAbsorbed(const Face* face) {
    return face->index == AbsorbedFace;
}

enum MeshClass : std::int32_t { ClosedVolume = 0, OpenSurface = 1, Ambiguous = 2 };

// What the merge did: quads joined, and faces passed over because more than
// one neighbour could have joined them (the "ambiguous" of its summary).
struct MergeCounts {
    std::int32_t quads = 0;
    std::int32_t ambiguousPairs = 0;
};

class PolyFace : public Object {
  public:
    std::int32_t surface = 0;
    std::int32_t partCount = 0;
    RecordArray<Point> pointTable;
    RecordArray<Edge> edgeTable;
    RecordArray<Face> faceTable;
    // The block that holds pointTable, edgeTable and faceTable one after the
    // other, or none when each has a block of its own.
    std::uint8_t* tables = nullptr;
    // The block of the loaded face array, which linking no longer needs once it
    // has read it: kept, shortened to 16 bytes a face, as room for what later
    // stages build (the direction step's faces by part, then the quads)
    // instead of being released and asked for again. None before linking or
    // without faces.
    std::uint8_t* spare = nullptr;
    std::uint32_t spareSize = 0;
    std::uint32_t spareUsed = 0; // bytes of it holding quads
    std::int32_t ownQuads = 0;   // quads in blocks of their own, past the spare block
    // The surface of every face by its position in the file, borrowed from
    // the caller; none when all faces share one surface. Only faces of one
    // surface are joined into a quad.
    const std::int32_t* faceSurfaces = nullptr;

    PolyFace() = default;
    // Releases the quads, the spare block, faceTable, edgeTable, pointTable
    // and their shared block, then the Object part.
    ~PolyFace() override;
    void Dump(std::int32_t indent) override;

    // Builds the linked tables from the index-based arrays and releases those.
    // None on success, or "Out of memory" with what was built left for the destructor.
    const char* BuildTopology();
    // The first edge not used by exactly two faces decides.
    MeshClass Classify() const;

    // Gives every connected part one winding and numbers the parts. None on
    // success, or an error text that has not been printed yet.
    const char* AlignNormals();
    // Stores the unit normal of every face.
    void ComputeNormals();
    // false when part k bends away from the side its normals point to.
    bool CheckDirection(std::int32_t k);
    // Reverses every face of part k and negates its normal.
    void FlipPart(std::int32_t k);
    // The direction step: ComputeNormals, then CheckDirection and FlipPart for
    // every part in turn, in time linear in the number of faces.
    void OrientParts();
    // Room for one quad, owned by the object: from the spare block while it
    // lasts, then a block of its own. None when memory ran out.
    Quad* NewQuad();
    // Joins coplanar neighbouring triangles into quads and prints the summary.
    // None on success, or "Out of memory".
    // Counts the quads joined and the faces left for having several
    // candidates into counts when given. Neighbours join when the dot
    // product of their normals is at least least; Quadwise's is 0.9999.
    const char* MergeFaces(MergeCounts* counts = nullptr, double least = 0.9999);
};

// The loader's create-object callback: a new empty PolyFace, or none.
Object* CreatePolyFace();

} // namespace quadwise
