// The best pairing of neighbouring triangles into quads: as many quads as the
// candidates allow, and among all pairings of that many, the squarest.
#pragma once

#include "process/QuadPairs.h"

#include <vector>

namespace quadwise {

// A maximum-weight matching on the graph of faces and candidate pairs, one
// connected component at a time. Each pair weighs more than any sum of
// squareness a component can gain, so the number of quads comes first and
// their squareness second. chosen is in the table order of the carriers.
// None on success, or "Out of memory".
const char* BestPairing(const std::vector<QuadPair>& candidates, std::vector<QuadPair>& chosen);

} // namespace quadwise
