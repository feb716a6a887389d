// Faces are oriented by a depth-first walk across shared edges; the seed of
// each part keeps its winding and every other face takes the winding of the
// face through which it was first reached, running the shared side the other
// way. Pushing marks a face, so each face is rewritten and pushed at most once.
#include "mesh/PolyFace.h"
#include "mesh/ValueStack.h"
#include "process/Geometry.h"
#include "system/Console.h"

const char* PolyFace::AlignNormals() {
    static const char* const internalErrors[3] = {
        "PolyFace::AlignNormals / Interal Error 2",
        "PolyFace::AlignNormals / Interal Error 3",
        "PolyFace::AlignNormals / Interal Error 4",
    };
    std::int32_t part = 0;
    ClearAllMarks(*this);
    // One stack for every part: a table of separate triangles has as many
    // parts as faces.
    ValueStack<Face*> stack;
    for (std::int32_t i = 0; i < faceTable.count; ++i) {
        Face* seed = faceTable[i];
        if (seed->mark != 0) {
            continue;
        }
        // A stack that outgrew one step goes back, so that every walk starts
        // with the room a fresh stack would have.
        if (stack.Capacity() > ValueStack<Face*>::GrowthStep) {
            stack.Release();
        }
        if (!stack.Push(seed)) {
            return "Out of memory";
        }
        PrintNumber("Aligning part ", long(part), "\r");
        while (!stack.IsEmpty()) {
            Face* face = stack.Pop();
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
                if (!stack.Push(neighbour)) {
                    return "Out of memory";
                }
            }
        }
        ++part;
    }
    partCount = part;
    return nullptr;
}
