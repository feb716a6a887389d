// The processing stages of one object in their fixed order, each announced on
// standard output as the converter always has.
#pragma once

#include "mesh/PolyFace.h"

namespace quadwise {

// What the stages found of one object, for whoever reports on it.
struct StageReport {
    // None when every stage ran, or the text of the stage that stopped, not
    // printed yet; OutOfMemory (by address) when memory ran out.
    const char* failure = nullptr;
    bool classified = false; // the topology was built and meshClass holds
    MeshClass meshClass = ClosedVolume;
    bool merged = false; // the merge ran and counts holds
    MergeCounts counts;
};

// Topology and classification, alignment, direction, merging, with their
// progress messages and the closing empty line.
StageReport RunStages(PolyFace& object);

} // namespace quadwise
