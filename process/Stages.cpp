#include "process/Stages.h"

#include "system/Console.h"

namespace quadwise {

const char* RunStages(PolyFace& object) {
    Print("Initializing object '%s'\n", object.name);
    if (const char* failure = object.BuildTopology()) {
        return failure;
    }
    switch (object.Classify()) {
    case ClosedVolume:
        PutLine("Object is a closed volume");
        break;
    case OpenSurface:
        PutLine("Object is an open surface");
        break;
    case Ambiguous:
        // Spelling and grammar as users' scripts match them: keep them.
        PutLine("Object is ambigous (an edge connect more than 2 faces !)");
        break;
    }
    PutLine("Aligning normals...");
    if (const char* failure = object.AlignNormals()) {
        return failure;
    }
    PutLine("Checking direction...");
    object.OrientParts();
    PutLine("Merging faces into quads...");
    if (const char* failure = object.MergeFaces()) {
        return failure;
    }
    Print("\n");
    return nullptr;
}

} // namespace quadwise
