// Greedy, local joining of coplanar neighbours. A depth-first walk takes each
// face in turn; a face with exactly one untaken neighbour in its plane is
// joined with it at once, and a face with two or more is left for later (one
// of them may still absorb it). Pushing does not mark, so a face may be popped
// several times; the ambiguous counter counts such pops.
#include "mesh/PolyFace.h"
#include "mesh/ValueStack.h"
#include "process/FaceWalk.h"
#include "process/Geometry.h"
#include "system/Console.h"
#include "system/System.h"

namespace quadwise {

namespace {

// Normals at most about 0.81 degrees apart; compared in double precision.
constexpr double CoplanarAgreement = 0.9999;

// The quad runs c -> a -> t -> b: the face's own cycle with the shared side
// a -> b replaced by the path through the neighbour, keeping its orientation.
bool Join(PolyFace& object, Face* face, int side, Face* neighbour) {
    Point* const corners[3] = {face->p0, face->p1, face->p2};
    Point* a = corners[side];
    Point* b = corners[(side + 1) % 3];
    Point* c = corners[(side + 2) % 3];
    Point* t = OtherVertex(neighbour, a, b);
    Quad* quad = object.NewQuad();
    if (quad == nullptr) {
        return false;
    }
    *quad = Quad{c, a, t, b};
    face->quad = quad;
    neighbour->mark = 1;
    neighbour->index = AbsorbedFace;
    return true;
}

// Faces that are not marked have not been absorbed: their index is still
// their position in the file.
bool SameSurface(const PolyFace& object, const Face* face, const Face* neighbour) {
    return object.faceSurfaces == nullptr ||
           object.faceSurfaces[face->index] == object.faceSurfaces[neighbour->index];
}

} // namespace

const char* PolyFace::MergeFaces(MergeCounts* counts) {
    std::int32_t joins = 0;
    std::int32_t ambiguous = 0;
    ClearAllMarks(*this);
    const char* failure = WalkFromEverySeed(
        *this, [] {},
        [&](Face* face, ValueStack<Face*>& stack) -> const char* {
            Face* neighbours[3];
            UnmarkedNeighbours(face, neighbours);
            int passing = 0;
            int passingSide = 0;
            for (int side = 0; side < 3; ++side) {
                Face* neighbour = neighbours[side];
                float agreement = 0.0f;
                if (neighbour != nullptr && face->mark == 0 && neighbour->mark == 0 &&
                    SameSurface(*this, face, neighbour)) {
                    agreement = Dot(face->normal, neighbour->normal);
                }
                if (double(agreement) >= CoplanarAgreement) {
                    ++passing;
                    passingSide = side;
                }
            }
            if (passing >= 2) {
                ++ambiguous;
                return nullptr;
            }
            if (passing == 1) {
                ++joins;
                if (!Join(*this, face, passingSide, neighbours[passingSide])) {
                    return OutOfMemory;
                }
            }
            face->mark = 1;
            for (Face* neighbour : neighbours) {
                if (neighbour == nullptr) {
                    continue;
                }
                ReadAheadEdges(neighbour);
                if (!stack.Push(neighbour)) {
                    return OutOfMemory;
                }
            }
            return nullptr;
        });
    if (failure != nullptr) {
        return failure;
    }
    // "ambigous" is the summary as users' scripts match it; it stays as it is.
    Print("Merged %ld faces,%ld were ambigous\n", long(joins), long(ambiguous));
    if (counts != nullptr) {
        *counts = {joins, ambiguous};
    }
    return nullptr;
}

} // namespace quadwise
