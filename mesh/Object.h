// An object as an Imagine file describes it: a name, a frame and index-based
// points, edges and faces in file order.
#pragma once

#include "mesh/RecordArray.h"
#include "mesh/Tree.h"
#include "mesh/Vector.h"

#include <cstdint>

namespace quadwise {

struct Axis {
    Vector org;
    Matrix dir; // one row per axis direction
    Vector size;

    // Keeps the direction of dir.z and rebuilds dir.y = z × x and dir.x = y × z,
    // then normalises x, y, z; a row of zero length is left as it is.
    void Orthonormalize();
};

struct IndexedEdge {
    std::int32_t point0;
    std::int32_t point1;
};

struct IndexedFace {
    std::int32_t edge0;
    std::int32_t edge1; // begins where edge0 ends (the loader orders them so)
    std::int32_t edge2;
    std::uint32_t colour; // 0x00RRGGBB, from the colour list
    std::uint32_t reflect;
    std::uint32_t transmit;
};

constexpr int ObjectNameSize = 32;

class Object : public Tree {
  public:
    Axis axis;
    char name[ObjectNameSize]; // at most 31 characters, zero-terminated
    RecordArray<Vector> points;
    RecordArray<IndexedEdge> edges;
    RecordArray<IndexedFace> faces;

    // An empty object named "Default"; with a parent, appended to its children.
    explicit Object(Tree* parent = nullptr);
    // Releases faces, edges, points, then the children, then unlinks itself.
    ~Object() override;
    // Six lines: name and counts, then org, the three rows of dir and size.
    void Dump(std::int32_t indent) override;
};

} // namespace quadwise
