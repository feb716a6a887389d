// A part is turned when its faces, summed over every side, bend away from the
// side their normals point to: for a closed convex part the neighbours then lie
// behind each face. The sum is stored in single precision after every term, so
// the order of the terms is part of the result.
#include "mesh/PolyFace.h"
#include "mesh/ValueArray.h"
#include "process/Geometry.h"

namespace {

// The part of (t - a) at right angles to the edge a-b, t being the
// neighbour's vertex off the edge; (0, 0, 0) when it has none.
Vector BendVector(const Edge* edge, const Face* neighbour, bool& defined) {
    const Point* a = edge->p0;
    const Point* b = edge->p1;
    const Point* t = OtherVertex(neighbour, a, b);
    defined = t != nullptr;
    if (!defined) {
        return Vector{0.0f, 0.0f, 0.0f};
    }
    Vector u, w, c, result;
    Subtract(u, *b, *a);
    Normalize(u, u);
    Subtract(w, *t, *a);
    Cross(c, u, w);
    Cross(result, c, u);
    return result;
}

// The signed distance of the far vertex of the neighbour across side a-b from
// the face's plane; 0 without a neighbour.
float SideBend(const Face* face, const Point* a, const Point* b) {
    const Edge* edge = FindEdge(face, a, b);
    if (edge == nullptr) {
        return 0.0f;
    }
    const Face* neighbour = OtherFace(edge, face);
    if (neighbour == nullptr) {
        return 0.0f;
    }
    bool defined;
    Vector bend = BendVector(edge, neighbour, defined);
    return defined ? Dot(face->normal, bend) : 0.0f;
}

void AddSideBends(float& sum, const Face* face) {
    sum = float(double(sum) + double(SideBend(face, face->p0, face->p1)));
    sum = float(double(sum) + double(SideBend(face, face->p1, face->p2)));
    sum = float(double(sum) + double(SideBend(face, face->p2, face->p0)));
}

bool FacesForward(float sum) {
    return !(0.0f > sum);
}

void Flip(Face* face) {
    Point* first = face->p0;
    face->p0 = face->p2;
    face->p2 = first;
    face->normal.x = -face->normal.x;
    face->normal.y = -face->normal.y;
    face->normal.z = -face->normal.z;
}

} // namespace

void PolyFace::ComputeNormals() {
    for (std::int32_t i = 0; i < faceTable.count; ++i) {
        Face* face = faceTable[i];
        UnitNormal(face->normal, *face->p0, *face->p1, *face->p2);
    }
}

bool PolyFace::CheckDirection(std::int32_t k) {
    float sum = 0.0f;
    for (std::int32_t i = 0; i < faceTable.count; ++i) {
        if (faceTable[i]->part == k) {
            AddSideBends(sum, faceTable[i]);
        }
    }
    return FacesForward(sum);
}

void PolyFace::FlipPart(std::int32_t k) {
    for (std::int32_t i = 0; i < faceTable.count; ++i) {
        if (faceTable[i]->part == k) {
            Flip(faceTable[i]);
        }
    }
}

void PolyFace::OrientParts() {
    ComputeNormals();
    // The faces of each part gathered in table order, so that every part is
    // tested and flipped in one pass over its own faces, after the parts before
    // it: the same sums as scanning the whole table once per part.
    ValueArray<Face*> byPart;
    ValueArray<std::int32_t> partStart;
    if (partCount <= 0 || !byPart.Grow(faceTable.count) || !partStart.Grow(partCount + 1)) {
        for (std::int32_t k = 0; k < partCount; ++k) {
            if (!CheckDirection(k)) {
                FlipPart(k);
            }
        }
        return;
    }
    for (std::int32_t k = 0; k <= partCount; ++k) {
        partStart.items[k] = 0;
    }
    for (std::int32_t i = 0; i < faceTable.count; ++i) {
        ++partStart.items[faceTable[i]->part + 1];
    }
    for (std::int32_t k = 0; k < partCount; ++k) {
        partStart.items[k + 1] += partStart.items[k];
    }
    for (std::int32_t i = 0; i < faceTable.count; ++i) {
        Face* face = faceTable[i];
        byPart.items[partStart.items[face->part]++] = face;
    }
    // partStart[k] now holds the end of part k, which is the start of part k + 1.
    std::int32_t begin = 0;
    for (std::int32_t k = 0; k < partCount; ++k) {
        std::int32_t end = partStart.items[k];
        float sum = 0.0f;
        for (std::int32_t j = begin; j < end; ++j) {
            AddSideBends(sum, byPart.items[j]);
        }
        if (!FacesForward(sum)) {
            for (std::int32_t j = begin; j < end; ++j) {
                Flip(byPart.items[j]);
            }
        }
        begin = end;
    }
}
