// Normals for today's formats, which store one normal per polygon corner: a
// flat surface shows each polygon's own normal; a smooth one averages the
// polygons around a point that meet it at a soft edge, so that curves look
// round while hard corners and sharp-flagged edges stay hard; a smooth object
// is smooth across the borders of its colours.
#pragma once

#include "mesh/Export.h"
#include "mesh/Scene.h"

#include <array>
#include <cstdint>
#include <vector>

namespace quadwise {

struct CornerNormals {
    // Unit normals in the points' frame, each listed once.
    std::vector<std::array<float, 3>> normals;
    // For every corner of every polygon in order, its index into normals.
    std::vector<std::uint32_t> corners;
};

// The object's corner normals. A polygon whose area is zero takes its
// neighbours' normal where it is smooth, else (0, 1, 0): every normal given
// is of unit length.
CornerNormals ShadeObject(const SceneObject& object, const std::vector<SceneSurface>& surfaces);

} // namespace quadwise
