#include "process/Stages.h"

#include "system/Console.h"

namespace quadwise {

StageReport RunStages(PolyFace& object) {
    StageReport report;
    Print("Initializing object '%s'\n", object.name);
    if ((report.failure = object.BuildTopology()) != nullptr) {
        return report;
    }
    report.classified = true;
    report.meshClass = object.Classify();
    switch (report.meshClass) {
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
    if ((report.failure = object.AlignNormals()) != nullptr) {
        return report;
    }
    PutLine("Checking direction...");
    object.OrientParts();
    PutLine("Merging faces into quads...");
    if ((report.failure = object.MergeFaces(&report.counts)) != nullptr) {
        return report;
    }
    report.merged = true;
    Print("\n");
    return report;
}

} // namespace quadwise
