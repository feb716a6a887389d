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

// Bits of Object::faceLists.
constexpr std::uint8_t FaceColour = 1;
constexpr std::uint8_t FaceReflect = 2;
constexpr std::uint8_t FaceTransmit = 4;

class Object : public Tree {
  public:
    Axis axis;
    char name[ObjectNameSize]; // at most 31 characters, zero-terminated
    RecordArray<Vector> points;
    RecordArray<IndexedEdge> edges;
    RecordArray<IndexedFace> faces;
    // The object's own look, which a face takes where no list gives its own:
    // colour, reflection and transmission as 0x00RRGGBB ("COLR", "REFL",
    // "TRAN"; white, black and black when absent) and phong shading ("PRP1";
    // on when absent). The converter of Quadwise itself writes none of it.
    std::uint32_t colour = 0xFFFFFF;
    std::uint32_t reflect = 0;
    std::uint32_t transmit = 0;
    bool smooth = true;
    // FaceColour, FaceReflect and FaceTransmit for the lists that were applied
    // to the faces the object holds now.
    std::uint8_t faceLists = 0;
    // One byte per edge the object holds now, 0x80 marking an edge to keep
    // sharp in shading ("EFLG", "EFL2"); none when the file gives none. The
    // loader reads them only for whole files.
    std::uint8_t* edgeFlags = nullptr;

    // An empty object named "Default"; with a parent, appended to its children.
    explicit Object(Tree* parent = nullptr);
    // Releases faces, edges, points, then the children, then unlinks itself.
    ~Object() override;
    // Six lines: name and counts, then org, the three rows of dir and size.
    void Dump(std::int32_t indent) override;
};

} // namespace quadwise
