// The walk that normal alignment and quad merging share: a depth-first walk
// across shared edges from every face that is still unmarked, the seeds taken
// in table order. One stack serves every walk, since a table of separate
// triangles starts a walk at every face.
#pragma once

#include "mesh/PolyFace.h"
#include "mesh/ValueStack.h"
#include "system/System.h"

namespace quadwise {

// Asks the cache for the edges of a face that goes on the stack: the walk
// reads them when it takes the face off again, and by then they have arrived
// from wherever in the edge table they are.
inline void ReadAheadEdges(const Face* face) {
    __builtin_prefetch(face->e0);
    __builtin_prefetch(face->e1);
    __builtin_prefetch(face->e2);
}

// For each seed: startWalk() once after the seed is pushed, then
// visit(face, stack) for every face popped; a visit pushes the neighbours to
// go on with. The first error text of a visit, or "Out of memory" when the
// stack cannot grow, ends every walk and is returned; none when all ran.
template <typename StartWalk, typename Visit>
const char* WalkFromEverySeed(PolyFace& object, StartWalk startWalk, Visit visit) {
    ValueStack<Face*> stack;
    for (std::int32_t i = 0; i < object.faceTable.count; ++i) {
        Face* seed = object.faceTable[i];
        if (seed->mark != 0) {
            continue;
        }
        // A stack that outgrew one step goes back, so that every walk starts
        // with the room a fresh stack would have.
        if (stack.Capacity() > ValueStack<Face*>::GrowthStep) {
            stack.Release();
        }
        if (!stack.Push(seed)) {
            return OutOfMemory;
        }
        startWalk();
        while (!stack.IsEmpty()) {
            if (const char* failure = visit(stack.Pop(), stack)) {
                return failure;
            }
        }
    }
    return nullptr;
}

} // namespace quadwise
