#include "process/QuadPairs.h"

#include "process/Geometry.h"
#include "system/Console.h"
#include "system/System.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace quadwise {

namespace {

struct Vector3 {
    double x, y, z;
};

Vector3 Minus(const Point* a, const Point* b) {
    return {double(a->x) - double(b->x), double(a->y) - double(b->y), double(a->z) - double(b->z)};
}

double Dot3(const Vector3& u, const Vector3& w) {
    return u.x * w.x + u.y * w.y + u.z * w.z;
}

Vector3 Cross3(const Vector3& u, const Vector3& w) {
    return {u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
}

// The squareness of the quad corners[0..3] turning about normal, or a
// negative value when it is concave, degenerate or has a corner straighter
// than StraightestCorner. A corner's cosine is 0 at a right angle and
// nears 1 in size as the corner closes or opens out.
double Squareness(Point* const corners[4], const Vector3& normal) {
    static const double straightest = std::cos(StraightestCorner * 3.14159265358979323846 / 180);
    Vector3 sides[4];
    double lengths[4];
    for (int k = 0; k < 4; ++k) {
        sides[k] = Minus(corners[(k + 1) % 4], corners[k]);
        lengths[k] = std::sqrt(Dot3(sides[k], sides[k]));
        if (!(lengths[k] > 0.0)) {
            return -1.0;
        }
    }
    double cosines = 0.0;
    for (int k = 0; k < 4; ++k) {
        const Vector3& in = sides[(k + 3) % 4];
        const Vector3& out = sides[k];
        // The outline must turn the normal's way at every corner.
        if (!(Dot3(Cross3(in, out), normal) > 0.0)) {
            return -1.0;
        }
        const double cosine = -Dot3(in, out) / (lengths[(k + 3) % 4] * lengths[k]);
        if (!(cosine > straightest)) {
            return -1.0;
        }
        cosines += std::fabs(cosine);
    }
    return std::max(0.0, 1.0 - cosines / 4);
}

bool HasCorner(const Face* face, const Point* point) {
    return face->p0 == point || face->p1 == point || face->p2 == point;
}

} // namespace

bool SameSurface(const PolyFace& object, const Face* face, const Face* neighbour) {
    return object.faceSurfaces == nullptr ||
           object.faceSurfaces[face->index] == object.faceSurfaces[neighbour->index];
}

bool FindQuadPairs(const PolyFace& object, double agreement, bool goodShapesOnly,
                   std::vector<QuadPair>& pairs) {
    try {
        pairs.clear();
        // Every face's neighbours, looked up once: a pair is seen from both faces.
        const auto faces = std::size_t(object.faceTable.count);
        std::vector<Face*> around(3 * faces);
        for (std::size_t i = 0; i < faces; ++i) {
            Neighbours(object.faceTable[std::int32_t(i)], &around[3 * i]);
        }
        for (std::size_t i = 0; i < faces; ++i) {
            Face* face = object.faceTable[std::int32_t(i)];
            Face* const* neighbours = &around[3 * i];
            for (int side = 0; side < 3; ++side) {
                Face* neighbour = neighbours[side];
                if (neighbour == nullptr || neighbour == face ||
                    std::find(neighbours, neighbours + side, neighbour) != neighbours + side) {
                    continue;
                }
                if (!SameSurface(object, face, neighbour) ||
                    !(double(Dot(face->normal, neighbour->normal)) >= agreement)) {
                    continue;
                }
                // A pair is found from the first of its faces, unless that one
                // does not see the other across a side of its own.
                if (neighbour->index < face->index) {
                    Face* const* seen = &around[3 * std::size_t(neighbour->index)];
                    if (std::find(seen, seen + 3, face) != seen + 3) {
                        continue;
                    }
                }
                Point* const cycle[3] = {face->p0, face->p1, face->p2};
                Point* a = cycle[side];
                Point* b = cycle[(side + 1) % 3];
                Point* c = cycle[(side + 2) % 3];
                // In a damaged file a face's corners need not be the ends of
                // its edges, so the face across a side may lack the side's
                // points: their quad would not be the two triangles.
                if (!HasCorner(neighbour, a) || !HasCorner(neighbour, b)) {
                    continue;
                }
                Point* t = OtherVertex(neighbour, a, b);
                if (t == nullptr || t == c) {
                    continue;
                }
                Point* const corners[4] = {c, a, t, b};
                const Vector3 normal{double(face->normal.x) + double(neighbour->normal.x),
                                     double(face->normal.y) + double(neighbour->normal.y),
                                     double(face->normal.z) + double(neighbour->normal.z)};
                const double squareness = Squareness(corners, normal);
                if (goodShapesOnly && squareness < 0.0) {
                    continue;
                }
                pairs.push_back({face, neighbour, side, std::max(squareness, 0.0)});
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool Join(PolyFace& object, Face* carrier, int side, Face* neighbour) {
    Point* const corners[3] = {carrier->p0, carrier->p1, carrier->p2};
    Point* a = corners[side];
    Point* b = corners[(side + 1) % 3];
    Point* c = corners[(side + 2) % 3];
    Point* t = OtherVertex(neighbour, a, b);
    Quad* quad = object.NewQuad();
    if (quad == nullptr) {
        return false;
    }
    *quad = Quad{c, a, t, b};
    carrier->quad = quad;
    neighbour->mark = 1;
    neighbour->index = AbsorbedFace;
    return true;
}

const char* JoinQuadPairs(PolyFace& object, const std::vector<QuadPair>& chosen,
                          MergeCounts* counts) {
    std::int32_t joins = 0;
    for (const QuadPair& pair : chosen) {
        if (!Join(object, pair.carrier, pair.side, pair.absorbed)) {
            return OutOfMemory;
        }
        ++joins;
    }
    Print("Merged %ld faces,%ld were ambigous\n", long(joins), 0L);
    if (counts != nullptr) {
        *counts = {joins, 0};
    }
    return nullptr;
}

} // namespace quadwise
