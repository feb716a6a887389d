// What a brush's picture becomes where a format takes what it paints in
// another form than the picture itself: glTF's metalness and roughness, its
// transmission, its normals, and MTL's opacity.
#pragma once

#include "mesh/Scene.h"
#include "picture/Image.h"

namespace quadwise {

// A picture's brightness at a pixel: the average of red, green and blue, as
// the one figure of a reflection or transmission colour is.
std::uint8_t Brightness(const std::uint8_t* rgb);

// The baked picture of a reflect brush as glTF's metallic-roughness texture:
// blue the metalness (the reflectivity), green what is left of roughness
// (255 less it), so that a material of metallic factor 1 and its surface's
// roughness as factor reflects as the picture says.
Image MetalAndRoughness(const SceneBrush& brush);
// The baked picture of a filter brush as its brightness in grey, which
// glTF's transmission texture reads from red; and as opacity (white opaque),
// which MTL's map_d reads.
Image FilterBrightness(const SceneBrush& brush);
Image FilterOpacity(const SceneBrush& brush);

// How steep relief is: white stands this many pixel widths above black.
constexpr double AltitudeSteepness = 1.0;
// The baked picture of an altitude brush, its brightness the height, as a
// normal map in the picture's own frame (glTF's: x to the right, y up the
// picture, z out of the surface, each as (n + 1) / 2 of 255). Heights are
// compared with the neighbouring pixels, round the edge where the picture
// wraps or repeats.
Image AltitudeNormals(const SceneBrush& brush);

} // namespace quadwise
