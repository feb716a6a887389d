// The data of the report's 3D view: each converted file's objects as a small
// script beside the page, which registers them when the page loads it. A page
// opened from file:// cannot fetch, but it can load a script.
#pragma once

#include "mesh/Scene.h"

#include <cstddef>
#include <string>

namespace quadwise {

// The script for the file whose report key is id (letters and digits):
// QuadwiseView.register("id", {surfaces: [{name, colour}], objects: [{name,
// points, triangles, surfaces}]}). Points are in three.js's frame (+Y up,
// right-handed: LightWave's x, y, -z) and triangles face front
// counter-clockwise; every name is a JSON string, never markup. Where brushes
// paint, textures: [{image, wrapS, wrapT}] comes first, image a PNG data URL
// and each wrap "repeat", "mirror" or "clamp"; a painted surface names its
// texture by index, and an object with painted triangles has uvs, u and v
// for each corner of each triangle in order (v runs down the picture, as in
// glTF; zero on triangles nothing paints). An object with holes in a closed
// part has holes, and one with edges of three faces or more has crowded: the
// edges' points in pairs.
std::string ViewDataScript(const std::string& id, const Scene& scene);

// Writes the script to path through a temporary name; false when it cannot.
bool WriteViewData(const std::string& path, const std::string& id, const Scene& scene);

} // namespace quadwise
