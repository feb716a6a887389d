#include "process/Openings.h"

#include <algorithm>
#include <cmath>

namespace quadwise {

namespace {

struct Vector3 {
    double x = 0, y = 0, z = 0;
};

Vector3 From(const Point* origin, const Point* p) {
    return {double(p->x) - double(origin->x), double(p->y) - double(origin->y),
            double(p->z) - double(origin->z)};
}

Vector3 Cross(const Vector3& u, const Vector3& w) {
    return {u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
}

double Size(const Vector3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// An open side as its face walks it.
struct Side {
    const Point* from;
    const Point* to;
    std::size_t part;
};

double Area(const Face* face) {
    return Size(Cross(From(face->p0, face->p1), From(face->p0, face->p2))) / 2;
}

// A part's area, and the area of the caps its open loops would need.
struct PartSize {
    double area = 0.0;
    double caps = 0.0;
    bool open = false;
};

// The side of face joining edge's ends, in the face's own direction.
Side OpenSide(const Edge* edge, const Face* face, std::size_t part) {
    const Point* corners[3] = {face->p0, face->p1, face->p2};
    for (int k = 0; k < 3; ++k) {
        if (corners[k] == edge->p1 && corners[(k + 1) % 3] == edge->p0) {
            return {edge->p1, edge->p0, part};
        }
    }
    return {edge->p0, edge->p1, part};
}

// Walks the open sides into loops, each from a side to one that starts where
// it ends, and adds each loop's cap to its part. A chain that does not come
// back is closed by the straight line from its end to its start.
void AddCaps(std::vector<Side>& sides, std::vector<PartSize>& parts) {
    std::sort(sides.begin(), sides.end(),
              [](const Side& a, const Side& b) { return a.from->index < b.from->index; });
    std::vector<bool> used(sides.size(), false);
    const auto next = [&](const Point* at) -> std::size_t {
        auto first = std::lower_bound(
            sides.begin(), sides.end(), at->index,
            [](const Side& side, std::int32_t index) { return side.from->index < index; });
        for (; first != sides.end() && first->from == at; ++first) {
            const auto k = std::size_t(first - sides.begin());
            if (!used[k]) {
                return k;
            }
        }
        return sides.size();
    };
    for (std::size_t start = 0; start < sides.size(); ++start) {
        if (used[start]) {
            continue;
        }
        const Point* origin = sides[start].from;
        Vector3 area;
        for (std::size_t k = start; k < sides.size(); k = next(sides[k].to)) {
            used[k] = true;
            const Vector3 c = Cross(From(origin, sides[k].from), From(origin, sides[k].to));
            area = {area.x + c.x, area.y + c.y, area.z + c.z};
            if (sides[k].to == origin) {
                break;
            }
        }
        parts[sides[start].part].caps += Size(area) / 2;
    }
}

} // namespace

Openings FindOpenings(const PolyFace& object) {
    Openings openings;
    std::vector<PartSize> parts(std::size_t(object.partCount > 0 ? object.partCount : 0));
    const auto partOf = [&](const Face* face) -> PartSize* {
        return face != nullptr && face->part >= 0 && std::size_t(face->part) < parts.size()
                   ? &parts[std::size_t(face->part)]
                   : nullptr;
    };
    for (std::int32_t i = 0; i < object.faceTable.count; ++i) {
        if (PartSize* part = partOf(object.faceTable[i])) {
            part->area += Area(object.faceTable[i]);
        }
    }
    std::vector<Side> sides;
    for (std::int32_t i = 0; i < object.edgeTable.count; ++i) {
        const Edge* edge = object.edgeTable[i];
        const Face* face = edge->f0 != nullptr ? edge->f0 : edge->f1;
        if (edge->faceCount == 1 && partOf(face) != nullptr) {
            partOf(face)->open = true;
            sides.push_back(OpenSide(edge, face, std::size_t(face->part)));
        }
    }
    AddCaps(sides, parts);
    std::vector<bool> holed(parts.size(), false);
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (parts[k].open) {
            holed[k] = parts[k].area > 0.0 && parts[k].caps <= HoleShare * parts[k].area;
            openings.guessedParts += !holed[k];
        }
    }
    for (std::int32_t i = 0; i < object.edgeTable.count; ++i) {
        const Edge* edge = object.edgeTable[i];
        const std::array<std::uint32_t, 2> ends = {std::uint32_t(edge->p0->index),
                                                   std::uint32_t(edge->p1->index)};
        if (edge->faceCount > 2) {
            openings.crowdedEdges.push_back(ends);
        } else if (edge->faceCount == 1) {
            const Face* face = edge->f0 != nullptr ? edge->f0 : edge->f1;
            if (face != nullptr && face->part >= 0 && std::size_t(face->part) < holed.size() &&
                holed[std::size_t(face->part)]) {
                openings.holeEdges.push_back(ends);
            }
        }
    }
    return openings;
}

} // namespace quadwise
