// The mesh a preview draws: bare points and polygons, free of any file format
// or converter stage, so both the faces as loaded and the polygons as written
// can be shown the same way.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace quadwise {

// A polygon lists three or more indices into points. Its front is the side its
// normal points to: (p1 - p0) x (p2 - p0) for a triangle, the Newell normal for
// more corners. Polygons with fewer than three corners, an index outside points
// or a corner that is not finite are left out of the picture, never read past.
struct PreviewMesh {
    std::vector<std::array<float, 3>> points;
    std::vector<std::vector<std::uint32_t>> polygons;
    // The front colour of each polygon as 0x00RRGGBB; when empty, or shorter
    // than polygons, the polygons without one are the neutral front grey.
    std::vector<std::uint32_t> colours = {};
};

} // namespace quadwise
