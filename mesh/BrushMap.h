// Where a brush's picture lands on an object: the one place that decides how
// Imagine's flat and wrapped brushes project, which way the picture runs and
// where a wrap's seam lies. Every output, the pictures and the 3D view take
// their texture coordinates from here.
#pragma once

#include "mesh/Scene.h"

#include <array>
#include <cstdint>

namespace quadwise {

// The kinds of brush whose pictures lie on a surface by texture coordinates,
// in the order formats number their sets and OBJ picks the one that gives
// its coordinates; a reflection picture surrounds the object instead.
constexpr BrushKind PlacedKinds[] = {BrushKind::Colour, BrushKind::Reflect, BrushKind::Filter,
                                     BrushKind::Altitude};

// The brush of that kind that paints surface with a picture, or none.
const SceneBrush* PaintingBrush(const Scene& scene, const SceneSurface& surface,
                                BrushKind kind = BrushKind::Colour);

// Whether two brushes put each point on the same place of their pictures as
// stored: the same frame, wraps, repeats and layout; so one set of texture
// coordinates serves both.
bool SamePlaces(const SceneBrush& a, const SceneBrush& b);

// Whether the picture goes round the object across (wrap X) and down (wrap Z).
bool WrapsAcross(const SceneBrush& brush);
bool WrapsDown(const SceneBrush& brush);
// Whether a flat direction repeats the picture beyond its rectangle.
bool RepeatsAcross(const SceneBrush& brush);
bool RepeatsDown(const SceneBrush& brush);

// How the picture is sampled beyond its edge, across and down: round and
// round where the brush wraps or repeats (mirrored on every other repeat
// where it mirrors), else clamped to its edge, its border of surface colour.
enum class PictureSampling { Clamp, Repeat, Mirror };
PictureSampling SamplingAcross(const SceneBrush& brush);
PictureSampling SamplingDown(const SceneBrush& brush);

// Whether the brush paints beyond its rectangle across and down: where it
// wraps or repeats. Elsewhere the stored picture is bordered by the surface's
// colour, so that a sampler clamped to its edge shows the surface there.
bool PaintsBeyondAcross(const SceneBrush& brush);
bool PaintsBeyondDown(const SceneBrush& brush);

// Where a point (in LightWave's frame) falls on the picture: u from its left
// edge (0) to its right (1), v from its top row (0) to its bottom (1), before
// any border. A flat direction runs beyond 0 and 1 outside the rectangle; a
// wrapped one stays within them.
std::array<double, 2> BrushPlace(const SceneBrush& brush, const std::array<float, 3>& point);

// The texture coordinates of each corner of a polygon on the picture as it is
// stored (in its rectangle). Across a wrap's seam the corners of one polygon stay on
// one side of it, running past 1 or below 0, so that the picture does not
// smear back across the polygon; a corner at a pole takes the polygon's other
// corners' u.
std::array<std::array<float, 2>, 4>
PolygonTexCoords(const SceneBrush& brush, const SceneObject& object, const ScenePolygon& polygon);

} // namespace quadwise
