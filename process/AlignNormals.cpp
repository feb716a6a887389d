// Faces are oriented by a depth-first walk across shared edges; the seed of
// each part keeps its winding and every other face takes the winding of the
// face through which it was first reached, running the shared side the other
// way. Pushing marks a face, so each face is rewritten and pushed at most once.
#include "mesh/PolyFace.h"
#include "mesh/ValueStack.h"
#include "process/FaceWalk.h"
#include "process/Geometry.h"
#include "system/Console.h"
#include "system/System.h"

namespace quadwise {

const char* PolyFace::AlignNormals() {
    // "Interal" and the numbering are the messages as users' scripts know
    // them; they stay as they are.
    static const char* const internalErrors[3] = {
        "PolyFace::AlignNormals / Interal Error 2",
        "PolyFace::AlignNormals / Interal Error 3",
        "PolyFace::AlignNormals / Interal Error 4",
    };
    ClearAllMarks(*this);
    std::int32_t part = -1;
    const char* failure = WalkFromEverySeed(
        *this,
        [&part] {
            ++part;
            PrintNumber("Aligning part ", long(part), "\r");
        },
        [&part](Face* face, ValueStack<Face*>& stack) -> const char* {
            face->mark = 1;
            face->part = part;
            Face* neighbours[3];
            UnmarkedNeighbours(face, neighbours);
            Point* const sides[3][2] = {
                {face->p0, face->p1}, {face->p1, face->p2}, {face->p2, face->p0}};
            for (int side = 0; side < 3; ++side) {
                Face* neighbour = neighbours[side];
                if (neighbour == nullptr) {
                    continue;
                }
                Point* u = sides[side][0];
                Point* w = sides[side][1];
                Point* t = OtherVertex(neighbour, u, w);
                if (t == nullptr) {
                    return internalErrors[side];
                }
                neighbour->p0 = t;
                neighbour->p1 = w;
                neighbour->p2 = u;
            }
            for (Face* neighbour : neighbours) {
                if (neighbour == nullptr) {
                    continue;
                }
                neighbour->mark = 1;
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
    partCount = part + 1;
    return nullptr;
}

} // namespace quadwise
