// Where a converted mesh is open or over-full, for whoever reports on it: the
// sides of holes in parts that are otherwise closed, the edges shared by more
// than two faces, and the open parts whose front the direction step had to
// choose by its rule (an open surface has no inside to face away from).
#pragma once

#include "mesh/PolyFace.h"

#include <array>
#include <cstdint>
#include <vector>

namespace quadwise {

// A part has holes, rather than being an open surface, when the loops of its
// open sides could be capped with at most this share of its area (each loop's
// cap measured as the size of the loop's vector area): a cube or a sphere
// missing a triangle or a small cap has holes; a plane, a bowl, an open box
// or a pipe shorter than five times its width is an open surface.
constexpr double HoleShare = 0.1;

struct Openings {
    // Point pairs (the points' indices) of the sides that only one face
    // uses, in parts that have holes.
    std::vector<std::array<std::uint32_t, 2>> holeEdges;
    // Point pairs of the edges that three faces or more use.
    std::vector<std::array<std::uint32_t, 2>> crowdedEdges;
    // Open parts that are no holed closed parts: their front was chosen by
    // the direction step's rule.
    std::int32_t guessedParts = 0;
};

// Needs the topology and the parts of AlignNormals.
Openings FindOpenings(const PolyFace& object);

} // namespace quadwise
