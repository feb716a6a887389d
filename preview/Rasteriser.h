// Draws a mesh as a small flat-shaded thumbnail from one fixed oblique view.
// A face seen from its front shows its colour (a light neutral grey unless the
// mesh gives one), a face seen from its back stripes of orange-red and yellow,
// so faces that point into the body stand out whatever the object's colours.
#pragma once

#include "preview/Image.h"
#include "preview/Mesh.h"

namespace quadwise {

// The largest width or height RenderPreview draws.
constexpr int MaxPreviewSide = 4096;

// Colours before the headlight: a face takes its colour scaled by
// 0.55 + 0.45 * |n . v|, n its unit normal and v the unit direction towards
// the viewer. A painted front takes, at each pixel, the picture's pixel
// nearest to its texture coordinates, scaled alike. Front shades keep red = green = blue; back
// shades keep red far above blue; the background is neither.
constexpr Rgb BackgroundColour{220, 230, 242};
constexpr Rgb FrontColour{240, 240, 240};
constexpr Rgb BackColour{240, 72, 36};
constexpr Rgb BackStripeColour{250, 204, 0};
// Back faces alternate the two in diagonal stripes this many pixels wide.
constexpr int BackStripeWidth = 4;

// Draws every drawable polygon of mesh into a width x height picture, the
// nearest face winning each pixel. The viewer looks from direction
// (1, 1.2, -1.6) with +Y up on the screen, so a cube shows its +X, +Y and -Z
// faces; the projection is orthographic and fits the points the drawn polygons
// use into the picture with a small margin, keeping their proportions. A pixel
// belongs to a triangle when its centre is inside, or on a top or left edge.
// A face is seen from its front when its normal points towards the viewer.
// Returns a background-only picture when nothing is drawable, and an empty one
// when width or height is outside 1..MaxPreviewSide.
Image RenderPreview(const PreviewMesh& mesh, int width, int height);

} // namespace quadwise
