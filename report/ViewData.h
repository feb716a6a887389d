// The data of the report's pictures and 3D view: each converted file's
// objects as a small script beside the page, which registers them when the
// page loads it. A page opened from file:// cannot fetch, but it can load a
// script; the page draws the pictures from the same data.
#pragma once

#include "mesh/Scene.h"

#include <cstddef>
#include <string>

namespace quadwise {

// The script for the file whose report key is id (letters and digits):
// QuadwiseView.register("id", {surfaces: [{name, colour}], objects: [...]}).
// Every name is a JSON string, never markup. Arrays of numbers are strings:
// the base64 of their little-endian values, four-byte floats or unsigned,
// and the indices of points in IndexWidth bytes each.
// Each object that was loaded with triangles or converted has its name and
// points (floats, three a point, in three.js's frame: +Y up, right-handed:
// LightWave's x, y, -z); as stored, loaded (point triples in the file's
// order) and colours (0xRRGGBB per loaded triangle; colour, a number, when
// they are all one; neither when none were recorded); and when converted,
// triangles (facing front counter-clockwise) and surfaces (one per
// triangle; surface, a number, when they are all one). Where brushes paint, textures: [{image,
// wrapS, wrapT}] comes first, image a PNG data URL and each wrap "repeat",
// "mirror" or "clamp"; a painted surface names its texture by index, and an
// object with painted triangles has uvs, u and v for each corner of each
// triangle in order (v runs down the picture, as in glTF; zero on triangles
// nothing paints). An object with holes in a closed part has holes, and one
// with edges of three faces or more has crowded: the edges' points in pairs.
std::string ViewDataScript(const std::string& id, const Scene& scene);

// Bytes of an index of an object's points in the script: 2 for an object of
// at most 65,536 points (every TDDD object), else 4. The page reads by the
// same rule.
std::size_t IndexWidth(std::size_t pointCount);

// Writes the script to path; false when it cannot.
bool WriteViewData(const std::string& path, const std::string& id, const Scene& scene);

} // namespace quadwise
