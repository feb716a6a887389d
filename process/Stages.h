// The processing stages of one object in their fixed order, each announced on
// standard output as the converter always has.
#pragma once

#include "mesh/PolyFace.h"
#include "process/QuadPairs.h"

#include <vector>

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

// Chooses disjoint pairs among the candidates into chosen. None on success,
// or an error text ("Out of memory").
using QuadPairing = const char* (*)(const std::vector<QuadPair>& candidates,
                                    std::vector<QuadPair>& chosen);

// How neighbours in one plane become quads.
struct QuadMerge {
    // The least dot product of two normals that still counts as one plane.
    double agreement = CoplanarAgreement;
    // None: Quadwise's greedy merge. Otherwise it picks the pairs to join
    // among the candidates.
    QuadPairing pairing = nullptr;
    // Whether the candidates of a pairing leave out the pairs whose quad
    // would be concave or nearly a triangle (FindQuadPairs).
    bool goodShapesOnly = true;
};

// Topology and classification, alignment, direction, merging, with their
// progress messages and the closing empty line.
StageReport RunStages(PolyFace& object, const QuadMerge& merge = {});

} // namespace quadwise
