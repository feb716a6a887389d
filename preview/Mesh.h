// The mesh a preview draws: bare points and polygons, free of any file format
// or converter stage, so both the faces as loaded and the polygons as written
// can be shown the same way.
#pragma once

#include "preview/Image.h"

#include <array>
#include <cstdint>
#include <vector>

namespace quadwise {

// What a direction of a picture does beyond its one span from 0 to 1: keep
// its edge pixels, repeat, or repeat with every other copy mirrored.
enum class TextureWrap { ClampToEdge, Repeat, MirroredRepeat };

// A picture that paints polygons. Texture coordinates (0, 0) are the top-left
// corner of its top-left pixel, u runs right across the picture and v down.
struct PreviewTexture {
    Image picture;
    TextureWrap wrapAcross = TextureWrap::ClampToEdge;
    TextureWrap wrapDown = TextureWrap::ClampToEdge;
};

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
    // The pictures, and for each polygon the one that paints its front (an
    // index into textures, or -1) with a texture coordinate per corner. A
    // polygon is painted only when its index names a picture whose pixels
    // match its size and it has as many coordinates as corners; any other
    // polygon shows its colour.
    std::vector<PreviewTexture> textures = {};
    std::vector<std::int32_t> polygonTextures = {};
    std::vector<std::vector<std::array<float, 2>>> textureCoordinates = {};
};

} // namespace quadwise
