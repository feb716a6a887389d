// A part is turned when its faces, summed over every side, bend away from the
// side their normals point to: for a closed convex part the neighbours then lie
// behind each face. The sum is stored in single precision after every term, so
// the order of the terms is part of the result.
#include "mesh/PolyFace.h"
#include "mesh/ValueArray.h"
#include "process/Geometry.h"

namespace quadwise {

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

void Flip(Face* face) {
    Point* first = face->p0;
    face->p0 = face->p2;
    face->p2 = first;
    face->normal.x = -face->normal.x;
    face->normal.y = -face->normal.y;
    face->normal.z = -face->normal.z;
}

// The faces of one part in table order: either gathered by part beforehand,
// or found by scanning the whole table for the part number. Both give the
// same faces in the same order, so the same sums.
class PartFaces {
  public:
    static PartFaces Gathered(Face* const* faces, std::int32_t count) {
        return PartFaces(faces, count, nullptr, 0);
    }
    static PartFaces Scanned(const RecordArray<Face>& table, std::int32_t part) {
        return PartFaces(nullptr, 0, &table, part);
    }

    template <typename Action> void ForEach(Action action) const {
        if (table == nullptr) {
            for (std::int32_t i = 0; i < count; ++i) {
                action(faces[i]);
            }
            return;
        }
        for (std::int32_t i = 0; i < table->count; ++i) {
            Face* face = (*table)[i];
            if (face->part == part) {
                action(face);
            }
        }
    }

  private:
    PartFaces(Face* const* faces, std::int32_t count, const RecordArray<Face>* table,
              std::int32_t part)
        : faces(faces), count(count), table(table), part(part) {}

    Face* const* faces;
    std::int32_t count;
    const RecordArray<Face>* table;
    std::int32_t part;
};

// The sum of every side bend of the part, stored after each term.
bool FacesForward(const PartFaces& faces) {
    float sum = 0.0f;
    faces.ForEach([&sum](const Face* face) { AddSideBends(sum, face); });
    // Deliberately not "sum >= 0": a sum that is not a number (a part with
    // infinite coordinates) leaves the part as it is, like a sum of zero.
    return !(0.0f > sum);
}

void FlipAll(const PartFaces& faces) {
    faces.ForEach(Flip);
}

} // namespace

void PolyFace::ComputeNormals() {
    for (std::int32_t i = 0; i < faceTable.count; ++i) {
        Face* face = faceTable[i];
        UnitNormal(face->normal, *face->p0, *face->p1, *face->p2);
    }
}

bool PolyFace::CheckDirection(std::int32_t k) {
    return FacesForward(PartFaces::Scanned(faceTable, k));
}

void PolyFace::FlipPart(std::int32_t k) {
    FlipAll(PartFaces::Scanned(faceTable, k));
}

void PolyFace::OrientParts() {
    ComputeNormals();
    // The faces of each part gathered in table order, so that every part is
    // tested and flipped in one pass over its own faces, after the parts before
    // it: the same sums as scanning the whole table once per part, which is
    // what happens when there is no memory to gather them. The gathering lives
    // in the spare block while no quad does, else in arrays of its own.
    ValueArray<Face*> ownFaces;
    ValueArray<std::int32_t> ownStarts;
    Face** byPart = nullptr;
    std::int32_t* partStart = nullptr;
    // A single part is every face in table order already.
    if (partCount > 1) {
        const std::uint64_t facesSize = std::uint64_t(faceTable.count) * sizeof(Face*);
        const std::uint64_t startsSize = (std::uint64_t(partCount) + 1) * sizeof(std::int32_t);
        if (spareUsed == 0 && facesSize + startsSize <= spareSize) {
            byPart = reinterpret_cast<Face**>(spare);
            partStart = reinterpret_cast<std::int32_t*>(spare + facesSize);
        } else if (ownFaces.Grow(faceTable.count) && ownStarts.Grow(partCount + 1)) {
            byPart = ownFaces.items;
            partStart = ownStarts.items;
        }
    }
    const bool gathered = byPart != nullptr;
    if (gathered) {
        for (std::int32_t k = 0; k <= partCount; ++k) {
            partStart[k] = 0;
        }
        for (std::int32_t i = 0; i < faceTable.count; ++i) {
            ++partStart[faceTable[i]->part + 1];
        }
        for (std::int32_t k = 0; k < partCount; ++k) {
            partStart[k + 1] += partStart[k];
        }
        for (std::int32_t i = 0; i < faceTable.count; ++i) {
            Face* face = faceTable[i];
            byPart[partStart[face->part]++] = face;
        }
    }
    // partStart[k] now holds the end of part k, which is the start of part k + 1.
    std::int32_t begin = 0;
    for (std::int32_t k = 0; k < partCount; ++k) {
        PartFaces faces = PartFaces::Scanned(faceTable, k);
        if (gathered) {
            faces = PartFaces::Gathered(byPart + begin, partStart[k] - begin);
            begin = partStart[k];
        }
        if (!FacesForward(faces)) {
            FlipAll(faces);
        }
    }
}

} // namespace quadwise
