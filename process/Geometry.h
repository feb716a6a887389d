// Queries on the linked mesh shared by the orientation and merging stages.
// Side 1 of a face runs from p0 to p1, side 2 from p1 to p2, side 3 from p2 to
// p0; neighbours are always given in that order. Records compare by identity.
#pragma once

#include "mesh/PolyFace.h"
#include "mesh/Vector.h"

#include <initializer_list>

namespace quadwise {

// Unit normal of the triangle p0, p1, p2, right-handed in that order; (0, 0, 0)
// for a triangle whose cross product is exactly zero.
void UnitNormal(Vector& out, const Vector& p0, const Vector& p1, const Vector& p2);

// The queries below run for every face and side of every walk; they are
// defined here to be inlined.

// The first of the face's corners that is neither a nor b, or none.
inline Point* OtherVertex(const Face* face, const Point* a, const Point* b) {
    for (Point* corner : {face->p0, face->p1, face->p2}) {
        if (corner != a && corner != b) {
            return corner;
        }
    }
    return nullptr;
}

// The first of the face's edges joining a and b in either direction, or none.
inline Edge* FindEdge(const Face* face, const Point* a, const Point* b) {
    for (Edge* edge : {face->e0, face->e1, face->e2}) {
        if ((edge->p0 == a && edge->p1 == b) || (edge->p1 == a && edge->p0 == b)) {
            return edge;
        }
    }
    return nullptr;
}

// The edge's other face as seen from face; none for a border edge or a face
// the edge does not list.
inline Face* OtherFace(const Edge* edge, const Face* face) {
    if (edge->f0 == face) {
        return edge->f1;
    }
    if (edge->f1 == face) {
        return edge->f0;
    }
    return nullptr;
}

// The side-1, side-2 and side-3 neighbours; all none when any side has no edge.
inline void Neighbours(const Face* face, Face* neighbours[3]) {
    neighbours[0] = neighbours[1] = neighbours[2] = nullptr;
    Edge* side1 = FindEdge(face, face->p0, face->p1);
    Edge* side2 = FindEdge(face, face->p1, face->p2);
    Edge* side3 = FindEdge(face, face->p2, face->p0);
    if (side1 == nullptr || side2 == nullptr || side3 == nullptr) {
        return;
    }
    neighbours[0] = OtherFace(side1, face);
    neighbours[1] = OtherFace(side2, face);
    neighbours[2] = OtherFace(side3, face);
}

// As Neighbours, with every marked neighbour dropped.
inline void UnmarkedNeighbours(const Face* face, Face* neighbours[3]) {
    Neighbours(face, neighbours);
    for (int side = 0; side < 3; ++side) {
        if (neighbours[side] != nullptr && neighbours[side]->mark != 0) {
            neighbours[side] = nullptr;
        }
    }
}

void ClearPointMarks(PolyFace& object);
void ClearEdgeMarks(PolyFace& object);
void ClearFaceMarks(PolyFace& object);
// The three sweeps that every traversing stage starts with.
void ClearAllMarks(PolyFace& object);

} // namespace quadwise
