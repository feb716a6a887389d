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

// What a brush's picture paints, numbered as the brush chunks number them:
// the colour, how much the surface reflects (Imagine's mirror), the filter
// light passes through, the altitude of relief, and the reflection of the
// surroundings.
enum class BrushKind { Colour, Reflect, Filter, Altitude, Reflection };
constexpr std::size_t BrushKinds = 5;

struct SceneSurface {
    std::string name;
    std::uint32_t colour = 0xFFFFFF; // 0x00RRGGBB
    std::uint32_t reflect = 0;
    std::uint32_t transmit = 0;
    bool smooth = true;
    // Open surfaces and ambiguous objects have no inside: both sides show.
    bool doubleSided = false;
    // The specular colour ("SPC1"), when the file gives one.
    bool specularGiven = false;
    std::uint32_t specular = 0;
    // The property bytes, when the file gives them.
    SurfaceProperties properties;
    // How brightly the surface lights itself in its own colour, 0 to 255.
    std::uint8_t brightness = 0;
    // The brush of each kind that paints the surface: an index into
    // Scene::brushes, or -1 for none.
    std::array<std::int32_t, BrushKinds> brushes{-1, -1, -1, -1, -1};
    std::int32_t Brush(BrushKind kind) const { return brushes[std::size_t(kind)]; }
};

// A brush as the outputs paint it: what it paints, its frame in LightWave's
// frame (the file's a, c, b, as points are), how it wraps and repeats, and,
// once found and decoded, its picture.
struct SceneBrush {
    std::string name; // the picture's file as the object names it (Latin-1)
    BrushKind kind = BrushKind::Colour;
    std::uint16_t wrapFlags = 0;
    std::array<float, 3> position{};
    std::array<std::array<float, 3>, 3> axes{}; // the brush's X, Y and Z as rows
    std::array<float, 3> size{};                // along the brush's X, Y and Z
    // What shows where the brush paints nothing: the surface's own value of
    // what it paints (colour, reflection, transmission; no height), of the
    // object that holds the brush.
    std::uint32_t colour = 0xFFFFFF;
    // The picture as every output takes it: rows top first, red, green and
    // blue, its width and height powers of two (BakeBrushPicture), and the
    // same as PNG. The brush's rectangle covers columns left to left + across
    // and rows top to top + down of it, the surface's colour bordering it
    // where the brush paints nothing beyond. Empty while it is not found or
    // not decoded: the surfaces keep their colour.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t across = 0;
    std::uint32_t down = 0;
    std::vector<std::uint8_t> rgb;
    std::vector<std::uint8_t> png;
    // The same picture as glTF's materials take what it paints, where that
    // differs (PNG, same size): a reflectivity picture as metalness (blue)
    // and what is left of roughness (green), a filter picture's brightness,
    // an altitude picture's heights as normals in the picture's own frame.
    std::vector<std::uint8_t> gltfPng;
    // A filter picture as opacity (white opaque), as MTL's map_d takes it.
    std::vector<std::uint8_t> opacityPng;
    // Why the picture is missing ("not found", "cannot be read: ..."); empty
    // when it is painted or was not looked for.
    std::string problem;

    bool Painted() const { return !png.empty(); }
};

// An object's frame: its origin and its X, Y and Z axes as rows, each in
// LightWave's frame (the file's a, c, b). The world's frame, which an object
// without a position or axis keeps, has its origin at zero and the file's
// own axes.
struct SceneFrame {
    std::array<float, 3> origin{0.0f, 0.0f, 0.0f};
    std::array<std::array<float, 3>, 3> axes{
        {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}}};
};

enum class LightKind { None, Directional, Point, Spot };

// A lamp as today's formats take lights: parallel rays, or from a point with
// fall-off; a spot shines along the lamp's own Y axis.
struct SceneLight {
    LightKind kind = LightKind::None;
    std::array<double, 3> colour{1.0, 1.0, 1.0}; // linear, 0 to 1
    // 1 is Imagine's full light: it lights a white face square to it fully,
    // a light with fall-off at the distance reach.
    double intensity = 1.0;
    double reach = 1.0;
    bool shadows = false;
    bool cylindrical = false; // a cylinder of parallel rays, which no format holds
    // What today's lights cannot hold of the lamp ("rectangular beam",
    // "lens flare"), for the formats that have lights.
    std::vector<std::string> leftOut;
};

// What a file holds that an output does not: each part by its kind, named by
// its object or its file, with the reason where it is a bad value.
enum class PartKind {
    ProceduralTexture,
    BrushMap,
    Forms,
    Ground,
    Lamp,
    FaceSubgroups,
    States,
    OtherShape,   // a stencil or a surface, never drawn by Imagine
    BadValue,     // a sphere or lamp whose values make no object
    BadAxis,      // an axis that is no frame: the object keeps the world's axes
    LampProperty, // what a format's lights cannot hold of a lamp
    UnreadChunk,  // a chunk the loader does not understand, named by its ID
};

struct LeftOutPart {
    PartKind kind = PartKind::ProceduralTexture;
    std::string name;       // of the object, or of the texture's or brush's file (Latin-1)
    std::string reason;     // why a bad value is bad; otherwise empty
    std::int64_t count = 1; // subgroups and states come counted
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
    // Where the converted mesh is open or over-full, as pairs of points: the
    // sides of holes in parts that are otherwise closed, and the edges of more
    // than two faces; and the open parts whose front the conversion chose.
    std::vector<std::array<std::uint32_t, 2>> holeEdges;
    std::vector<std::array<std::uint32_t, 2>> crowdedEdges;
    std::int32_t guessedFronts = 0;
    std::int32_t quads = 0;
    // The object's own axes, from its position and axis; glTF's nodes carry
    // them, every other output keeps world coordinates.
    SceneFrame frame;
    // A primitive sphere, tessellated: its faces were never stored. Its
    // centre is the frame's origin.
    bool sphere = false;
    double radius = 0.0;
    // A lamp, light of this object's node where the format has lights.
    SceneLight light;
};

struct Scene {
    std::vector<SceneObject> objects;
    std::vector<SceneSurface> surfaces; // in order of first use
    std::vector<SceneBrush> brushes;    // in order of first use by a surface
    // In file order; lamps are not here but in their objects, since some
    // formats hold them.
    std::vector<LeftOutPart> leftOut;
};

} // namespace quadwise
