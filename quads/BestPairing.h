// The best pairing of neighbouring triangles into quads: as many quads as
// any pairing of the candidates can make, and square ones first.
#pragma once

#include "process/QuadPairs.h"

#include <vector>

namespace quadwise {

// One connected component of the graph of faces and candidate pairs at a
// time: the squarest pairs are taken first, then LEMON's maximum-cardinality
// matching grows that pairing along augmenting paths until it has the most
// pairs any pairing can have. chosen holds pairs of candidates, no face twice.
// None on success, or "Out of memory".
const char* BestPairing(const std::vector<QuadPair>& candidates, std::vector<QuadPair>& chosen);

} // namespace quadwise
