// Queries on the linked mesh shared by the orientation and merging stages.
// Side 1 of a face runs from p0 to p1, side 2 from p1 to p2, side 3 from p2 to
// p0; neighbours are always given in that order. Records compare by identity.
#pragma once

#include "mesh/PolyFace.h"
#include "mesh/Vector.h"

// Unit normal of the triangle p0, p1, p2, right-handed in that order; (0, 0, 0)
// for a triangle whose cross product is exactly zero.
void UnitNormal(Vector& out, const Vector& p0, const Vector& p1, const Vector& p2);

// The first of the face's corners that is neither a nor b, or none.
Point* OtherVertex(const Face* face, const Point* a, const Point* b);
// The first of the face's edges joining a and b in either direction, or none.
Edge* FindEdge(const Face* face, const Point* a, const Point* b);
// The edge's other face as seen from face; none for a border edge or a face
// the edge does not list.
Face* OtherFace(const Edge* edge, const Face* face);
// The side-1, side-2 and side-3 neighbours; all none when any side has no edge.
void Neighbours(const Face* face, Face* neighbours[3]);
// As Neighbours, with every marked neighbour dropped.
void UnmarkedNeighbours(const Face* face, Face* neighbours[3]);

void ClearPointMarks(PolyFace& object);
void ClearEdgeMarks(PolyFace& object);
void ClearFaceMarks(PolyFace& object);
// The three sweeps that every traversing stage starts with.
void ClearAllMarks(PolyFace& object);
