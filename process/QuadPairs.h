// The pairs of neighbouring triangles that may become quads, and the joining
// of chosen pairs. Quadwise's merge (MergeFaces) takes pairs greedily as its
// walk meets them; a pairing chosen over the whole object (quads/) joins the
// pairs it picks from these candidates.
#pragma once

#include "mesh/PolyFace.h"

#include <cstdint>
#include <vector>

namespace quadwise {

// Normals at most about 0.81 degrees apart, compared in double precision:
// the least agreement of two faces that Quadwise joins.
constexpr double CoplanarAgreement = 0.9999;

// A quad's corner may not come closer to a straight angle than this, in
// degrees: such a quad is a triangle with an extra point in one side, and the
// pair stays two triangles. A concave quad is left out all the more.
constexpr double StraightestCorner = 175.0;

struct QuadPair {
    Face* carrier;  // the face that holds the quad: the first of the two in the table
    Face* absorbed; // the neighbour across the carrier's side
    int side;       // 0: p0 -> p1, 1: p1 -> p2, 2: p2 -> p0 of the carrier
    // How square the quad is: 1 for four right corners, falling towards 0
    // as the corners depart from 90 degrees (1 less the mean size of the
    // corners' cosines).
    double squareness;
};

// Every pair of faces that share a side, have one surface and whose normals
// agree to at least agreement (as MergeFaces compares them), each pair once,
// in the table order of its carrier. With goodShapesOnly, pairs whose quad
// would be concave, degenerate or have a corner straighter than
// StraightestCorner are left out. Needs the normals and windings of the
// direction step. false when memory ran out.
bool FindQuadPairs(const PolyFace& object, double agreement, bool goodShapesOnly,
                   std::vector<QuadPair>& pairs);

// Whether the two faces have one surface. Faces not yet absorbed still have
// their position in the file as their index.
bool SameSurface(const PolyFace& object, const Face* face, const Face* neighbour);

// The quad of the pair: the carrier's own cycle with the shared side replaced
// by the path through the neighbour, so it keeps the carrier's orientation.
// The neighbour is marked absorbed. false when memory ran out.
bool Join(PolyFace& object, Face* carrier, int side, Face* neighbour);

// Joins the chosen pairs, which must share no face, and prints the merge's
// summary line ("Merged N faces,0 were ambigous": a chosen pairing leaves no
// face undecided). None on success, or "Out of memory".
const char* JoinQuadPairs(PolyFace& object, const std::vector<QuadPair>& chosen,
                          MergeCounts* counts);

} // namespace quadwise
