/*
 * Runs one object through each stage in turn: topology and classification, normal alignment,
 * direction, then merging. Each stage's progress line is printed first. The run stops at the first
 * stage that returns an error text, and that text is left in the report unprinted. classified and
 * merged record how far the run got. With no pairing, the merge is Quadwise's greedy MergeFaces;
 * otherwise the pairing chooses among the candidates of FindQuadPairs, and JoinQuadPairs joins
 * what it chose.
 */
#include "process/Stages.h"

#include "system/Console.h"
#include "system/System.h"

namespace quadwise {

StageReport RunStages(PolyFace& object, const QuadMerge& merge) {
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
    // OrientParts returns no error text, so this stage cannot stop the run.
    object.OrientParts();
    PutLine("Merging faces into quads...");
    if (merge.pairing == nullptr) {
        report.failure = object.MergeFaces(&report.counts, merge.agreement);
    } else {
        std::vector<QuadPair> candidates;
        std::vector<QuadPair> chosen;
        // A failed pairing's own text is kept as the failure, and nothing is then joined, so
        // counts stays unset and merged stays false.
        if (!FindQuadPairs(object, merge.agreement, merge.goodShapesOnly, candidates)) {
            report.failure = OutOfMemory;
        } else if ((report.failure = merge.pairing(candidates, chosen)) == nullptr) {
            report.failure = JoinQuadPairs(object, chosen, &report.counts);
        }
    }
    if (report.failure != nullptr) {
        return report;
    }
    report.merged = true;
    Print("\n");
    return report;
}

} // namespace quadwise
