#include "process/Geometry.h"
#include <initializer_list>

void UnitNormal(Vector& out, const Vector& p0, const Vector& p1, const Vector& p2) {
    Vector e1, e2, c;
    Subtract(e1, p1, p0);
    Subtract(e2, p2, p0);
    Cross(c, e1, e2);
    Normalize(c, out);
}

Point* OtherVertex(const Face* face, const Point* a, const Point* b) {
    for (Point* corner : {face->p0, face->p1, face->p2}) {
        if (corner != a && corner != b) {
            return corner;
        }
    }
    return nullptr;
}

Edge* FindEdge(const Face* face, const Point* a, const Point* b) {
    for (Edge* edge : {face->e0, face->e1, face->e2}) {
        if ((edge->p0 == a && edge->p1 == b) || (edge->p1 == a && edge->p0 == b)) {
            return edge;
        }
    }
    return nullptr;
}

Face* OtherFace(const Edge* edge, const Face* face) {
    if (edge->f0 == face) {
        return edge->f1;
    }
    if (edge->f1 == face) {
        return edge->f0;
    }
    return nullptr;
}

void Neighbours(const Face* face, Face* neighbours[3]) {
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

void UnmarkedNeighbours(const Face* face, Face* neighbours[3]) {
    Neighbours(face, neighbours);
    for (int side = 0; side < 3; ++side) {
        if (neighbours[side] != nullptr && neighbours[side]->mark != 0) {
            neighbours[side] = nullptr;
        }
    }
}

void ClearPointMarks(PolyFace& object) {
    for (std::int32_t i = 0; i < object.pointTable.count; ++i) {
        object.pointTable[i]->mark = 0;
    }
}

void ClearEdgeMarks(PolyFace& object) {
    for (std::int32_t i = 0; i < object.edgeTable.count; ++i) {
        object.edgeTable[i]->mark = 0;
    }
}

void ClearFaceMarks(PolyFace& object) {
    for (std::int32_t i = 0; i < object.faceTable.count; ++i) {
        object.faceTable[i]->mark = 0;
    }
}

void ClearAllMarks(PolyFace& object) {
    ClearPointMarks(object);
    ClearEdgeMarks(object);
    ClearFaceMarks(object);
}
