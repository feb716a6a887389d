// Greedy, local joining of coplanar neighbours. A depth-first walk takes each
// face in turn; a face with exactly one untaken neighbour in its plane is
// joined with it at once, and a face with two or more is left for later (one
// of them may still absorb it). Pushing does not mark, so a face may be popped
// several times; the ambiguous counter counts such pops.
#include "mesh/PolyFace.h"
#include "mesh/ValueStack.h"
#include "process/FaceWalk.h"
#include "process/Geometry.h"
#include "process/QuadPairs.h"
#include "system/Console.h"
#include "system/System.h"

namespace quadwise {

const char* PolyFace::MergeFaces(MergeCounts* counts, double least) {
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
                if (double(agreement) >= least) {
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
