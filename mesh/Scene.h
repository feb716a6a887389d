// A whole file as converted: every object description in file order with its
// nesting, the points and polygons as they are written and the surfaces the
// polygons use. Every output format and every picture is drawn from it.
#pragma once

#include "mesh/PolyFace.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quadwise {

struct SceneSurface {
    std::string name;
    std::uint32_t colour = 0xFFFFFF; // 0x00RRGGBB
    std::uint32_t reflect = 0;
    std::uint32_t transmit = 0;
    bool smooth = true;
    // Open surfaces and ambiguous objects have no inside: both sides show.
    bool doubleSided = false;
};

struct ScenePolygon {
    // Indices into the object's points; a quad runs round its four corners,
    // and its triangles are corners 0, 1, 3 and 1, 2, 3.
    std::array<std::uint32_t, 4> corners{};
    std::uint32_t cornerCount = 3;
    std::uint32_t surface = 0; // index into Scene::surfaces
};

struct SceneObject {
    std::string name;
    std::int32_t parent = -1; // index into Scene::objects; -1 for a top-level object
    // A description with faces, taken through every stage; one without faces
    // (an axis, a group, a lamp) only holds its place in the hierarchy.
    bool converted = false;
    // What the stages found, also of an object on which one of them stopped:
    // its class once the topology was built, its quads and ambiguous pairs
    // once the merge ran.
    bool classified = false;
    MeshClass meshClass = ClosedVolume;
    bool merged = false;
    std::int32_t ambiguousPairs = 0;
    std::int32_t pointsIn = 0; // as loaded
    std::int32_t facesIn = 0;
    // Points as LightWave holds them: the file's a, c, b.
    std::vector<std::array<float, 3>> points;
    // The triangles as loaded, corners in the order the file gives them, and
    // the colour of each (0x00RRGGBB).
    std::vector<std::array<std::uint32_t, 3>> loadedTriangles;
    std::vector<std::uint32_t> loadedColours;
    // Triangles the stages turned round: they faced the other way as loaded.
    std::int32_t flippedFaces = 0;
    std::vector<ScenePolygon> polygons; // as written, in face order
    // Edges the file marks to stay sharp in shading, as pairs of points.
    std::vector<std::array<std::uint32_t, 2>> sharpEdges;
    std::int32_t quads = 0;
};

struct Scene {
    std::vector<SceneObject> objects;
    std::vector<SceneSurface> surfaces; // in order of first use
};

} // namespace quadwise
