// libquadwise: Imagine "TDDD" object files read whole, their meshes repaired
// (topology, winding, outward parts, coplanar triangles joined into quads),
// and written as LightWave LWOB and LWO2, binary glTF 2.0 and Wavefront OBJ.
//
// One call loads a file, from a path or from memory, into plain data that a
// caller copies as it likes; another writes the loaded file in a format, to
// memory or to files. Nothing here prints, exits or throws: every outcome is
// a value, and the converter's progress messages reach a caller only through
// the callback it gives. Calls share no state, so several threads may load
// and write at once (they share one memory budget of about 1 GiB, which
// bounds what any file can make the library allocate).
//
// Geometry is in LightWave's frame, as every output but glTF holds it: the
// Imagine file's x, z, y. Text from the file is Amiga Latin-1; every name is
// given as UTF-8 and as the file's own bytes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the shared library exports; everything else of it stays inside.
#define QUADWISE_API __attribute__((visibility("default")))

namespace quadwise::api {

// The library's version, as "1.0.0".
QUADWISE_API const char* Version();

// Why a load or a write gave no complete result.
enum class Failure {
    None,
    Load,     // not an Imagine object file, or it cannot be opened
    Damaged,  // the file ends before its chunks do
    TooLarge, // more than the output format can number
    Memory,   // the memory budget ran out while loading, in a stage or writing
    Stage,    // a repair stage stopped on an object
    NoMesh,   // no object of the file has faces
    Write,    // an output could not be created or written
    Options,  // an option lies outside its range
};
// The failure's name for scripts: "none", "load", "damaged", "too-large",
// "memory", "stage", "no-mesh", "write", "options".
QUADWISE_API const char* FailureName(Failure failure);

// How triangles become quads: the best pairing makes as many quads as any
// pairing can, square ones first; greedy is the original converter's merge.
enum class QuadPairing { Best, Greedy };

// The bytes of the brush picture that an Amiga path names ("Work:Brushes/Wood.iff",
// Latin-1), or none when there is no such picture.
using PictureLookup =
    std::function<std::optional<std::vector<std::uint8_t>>(std::string_view amigaPath)>;
// One progress message of the converter, as the command-line tools print
// it: a line, or a part of one ("Aligning part 3\r").
// Both callbacks run on the calling thread, during the call, and must not throw.
using MessageCallback = std::function<void(std::string_view text)>;

// The ranges of the options that take a number.
constexpr double LeastQuadAngle = 0.01, MostQuadAngle = 45.0; // degrees
constexpr double LeastLampLux = 1e-6, MostLampLux = 1e9;

struct LoadOptions {
    QuadPairing quads = QuadPairing::Best;
    // Two triangles join into a quad when their normals differ by at most
    // this many degrees (LeastQuadAngle to MostQuadAngle); 0 keeps the
    // original converter's agreement (0.81°).
    double quadAngle = 0;
    // Put before every surface name.
    std::string surfacePrefix;
    // Where brush pictures come from. None: each brush's path is looked for
    // beside the loaded file (when loaded from a path) and then in
    // brushFolders, without its volume and then by ever shorter tails, every
    // part matched without regard to case, never leading out of a folder.
    PictureLookup pictures;
    std::vector<std::string> brushFolders;
    // Receives the progress messages; none drops them.
    MessageCallback messages;
};

// A triangle or a quad; a quad runs round its four corners.
struct Polygon {
    std::array<std::uint32_t, 4> corners{}; // indices into the object's points
    std::uint32_t cornerCount = 3;          // 3 or 4
    std::uint32_t surface = 0;              // index into Scene::surfaces
};

// Where a brush's picture lies on an object: a u, v per polygon corner
// (polygons in order, each corner in order), v from the picture's top row.
struct TexCoordSet {
    std::uint32_t brush = 0; // index into Scene::brushes
    std::vector<std::array<float, 2>> corners;
};

// What the repair found of an object.
enum class MeshClass { ClosedVolume, OpenSurface, Ambiguous };

enum class LightKind { None, Directional, Point, Spot };

// A lamp as today's formats take lights; a spot shines along its object's Y axis.
struct Light {
    LightKind kind = LightKind::None;
    std::array<double, 3> colour{1.0, 1.0, 1.0}; // linear, 0 to 1
    // 1 is Imagine's full light: it lights a white face square to it fully,
    // a light with fall-off at the distance reach.
    double intensity = 1.0;
    double reach = 1.0;
    bool shadows = false;
    // What today's lights cannot hold of the lamp ("rectangular beam").
    std::vector<std::string> leftOut;
};

// The light's intensity in lux for a directional light, in candela for a
// point or spot light (falling off by the inverse square), when Imagine's
// full light lights a face square to it with lampLux lux: glb's lights.
QUADWISE_API double PhotometricIntensity(const Light& light, double lampLux = 1600.0);

struct Object {
    std::string name;         // UTF-8
    std::string nameBytes;    // as the file spells it
    std::int32_t parent = -1; // index into Scene::objects; -1 at the top
    // The object's own frame: its origin and its X, Y and Z axes as rows.
    std::array<float, 3> origin{};
    std::array<std::array<float, 3>, 3> axes{};
    // Whether the object has faces and every stage ran on it; an axis, a
    // group or a lamp only holds its place in the tree.
    bool hasMesh = false;
    // The mesh as written, in world coordinates.
    std::vector<std::array<float, 3>> points;
    std::vector<Polygon> polygons;
    // Unit normals, and for every corner of every polygon in order the index
    // of its normal: flat surfaces show each polygon's normal, smooth ones
    // are round except at hard corners and edges marked sharp.
    std::vector<std::array<float, 3>> normals;
    std::vector<std::uint32_t> cornerNormals;
    // One set per brush that paints a polygon of the object by its picture
    // (colour, reflect, filter, altitude; a reflection brush surrounds it).
    std::vector<TexCoordSet> texCoords;
    // Edges as pairs of points: marked sharp in the file; the sides of holes
    // in otherwise closed parts; shared by more than two faces.
    std::vector<std::array<std::uint32_t, 2>> sharpEdges;
    std::vector<std::array<std::uint32_t, 2>> holeEdges;
    std::vector<std::array<std::uint32_t, 2>> crowdedEdges;
    // Figures of the repair, as the report shows them.
    bool classified = false;
    MeshClass meshClass = MeshClass::ClosedVolume;
    std::int32_t pointsIn = 0;       // as loaded
    std::int32_t facesIn = 0;        // triangles as loaded
    std::int32_t flippedFaces = 0;   // turned round to face outward
    std::int32_t quads = 0;          // written
    std::int32_t ambiguousPairs = 0; // triangles with two equal candidates to join
    std::int32_t guessedFronts = 0;  // open parts whose front was chosen
    // A primitive sphere, made into triangles; its centre is the origin.
    bool sphere = false;
    double radius = 0.0;
    Light light;
};

// A surface as the formats write it, in glTF's terms and in the file's.
struct Surface {
    std::string name; // UTF-8
    std::string nameBytes;
    // The file's colours, 0x00RRGGBB: colour, reflection, transmission.
    std::uint32_t colour = 0xFFFFFF;
    std::uint32_t reflect = 0;
    std::uint32_t transmit = 0;
    // Physically based: linear base colour, metalness and roughness,
    // transmission, index of refraction, linear emission, and the linear
    // specular colour when the file gives one.
    std::array<double, 3> baseColour{1.0, 1.0, 1.0};
    double metallic = 0.0;
    double roughness = 1.0;
    double transmission = 0.0;
    double ior = 1.5;
    bool refracts = false; // whether the file's index shows (a clear surface)
    std::array<double, 3> emission{0.0, 0.0, 0.0};
    std::optional<std::array<double, 3>> specular;
    bool smooth = true;
    bool doubleSided = false;
    // The brush of each kind that paints the surface, an index into
    // Scene::brushes, or -1: colour, reflect, filter, altitude, reflection.
    std::array<std::int32_t, 5> brushes{-1, -1, -1, -1, -1};
};

enum class BrushKind { Colour, Reflect, Filter, Altitude, Reflection };
enum class Sampling { Clamp, Repeat, Mirror };

struct Brush {
    std::string path; // UTF-8, the Amiga path the object names
    std::string pathBytes;
    BrushKind kind = BrushKind::Colour;
    // The picture as every output paints with it, rows top first, 8-bit
    // RGBA (opaque); empty when it was not found or cannot be read, and then
    // problem says why. Its rectangle in it is the brush's, bordered by the
    // surface's colour where the brush paints nothing beyond.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
    std::uint32_t left = 0, top = 0, across = 0, down = 0;
    Sampling samplingAcross = Sampling::Clamp;
    Sampling samplingDown = Sampling::Clamp;
    std::vector<std::uint8_t> png; // the same picture as PNG
    std::string problem;
};

// What the file holds that an output does not, by kind: "procedural-texture",
// "brush-map", "forms", "ground", "lamp", "face-subgroups", "states",
// "other-shape", "bad-value", "bad-axis", "lamp-property", "unread-chunk".
struct LeftOutPart {
    std::string kind;
    std::string name; // UTF-8: the object's, the file's or the chunk's
    std::string reason;
    std::int64_t count = 1;
};

struct Scene {
    std::vector<Object> objects; // in file order, each parent before its children
    std::vector<Surface> surfaces;
    std::vector<Brush> brushes;
    std::vector<LeftOutPart> leftOut;
    // The same as people read it: "2 procedural textures (marble.itx, wood.itx)".
    std::string leftOutText;
    // Faces whose edges do not chain into a triangle, and the first of them.
    std::int32_t unchainedFaces = 0;
    std::string firstUnchainedFace;
};

struct ConvertedFile; // the conversion as the writers take it

// A loaded file: the scene, or why there is none. On a failure in a stage
// the scene holds what was converted before it.
struct Conversion {
    Failure failure = Failure::None;
    std::string error; // for people, empty on success
    Scene scene;
    std::shared_ptr<const ConvertedFile> converted;

    explicit operator bool() const { return failure == Failure::None; }
};

// Loads the Imagine file at path, every object of it.
QUADWISE_API Conversion Load(const std::string& path, const LoadOptions& options = {});
// Loads a file's bytes from memory; the same result as from a file of them.
QUADWISE_API Conversion Load(const std::uint8_t* data, std::size_t size,
                             const LoadOptions& options = {});

enum class Format {
    Lwob, // LightWave LWOB: one object of every point and polygon; no lights
    Lwo2, // LightWave 6 LWO2: a layer per object; no lights
    Glb,  // binary glTF 2.0 with pictures and lights inside
    Obj,  // Wavefront OBJ with an MTL companion; no lights
};
// "lwo", "lwo2", "glb" or "obj", as quadwise-batch names it; its extension
// (".lwo", ".glb", ".obj") and its companion's ("" or ".mtl"). "" for a
// value that names no format, which Write refuses (Failure::Write).
QUADWISE_API const char* FormatName(Format format);
QUADWISE_API const char* FormatExtension(Format format);
QUADWISE_API const char* CompanionExtension(Format format);
// The format of that name, or none.
QUADWISE_API std::optional<Format> FindFormat(std::string_view name);

struct WriteOptions {
    // The lux with which Imagine's full light lights a face square to it;
    // the scale of glb's lights (LeastLampLux to MostLampLux).
    double lampLux = 1600.0;
    // Receives the writer's progress messages; none drops them.
    MessageCallback messages;
};

// A file beside the output: its name there and its bytes.
struct WrittenFile {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

struct Written {
    Failure failure = Failure::None;
    std::string error;
    std::vector<std::uint8_t> output;
    // The companion (OBJ's MTL) and the brush pictures as PNG, named as the
    // output names them; glb holds its pictures.
    std::vector<WrittenFile> beside;
    // What this format leaves out beyond Scene::leftOut: lamps in a format
    // without lights, a lamp's properties, brushes it cannot place.
    std::vector<LeftOutPart> leftOut;

    explicit operator bool() const { return failure == Failure::None; }
};

// Writes a loaded file in format to memory. name is the output's file name
// ("car.lwo"): the companion and pictures beside it are named after it
// ("car.mtl", "car.brush1.png"), and messages name it. A conversion that
// failed writes nothing.
QUADWISE_API Written Write(const Conversion& file, Format format, const std::string& name,
                           const WriteOptions& options = {});
// As Write, to the file at path with what goes beside it in its folder. Each
// file is written under a temporary name and renamed when complete.
QUADWISE_API Written WriteFiles(const Conversion& file, Format format, const std::string& path,
                                const WriteOptions& options = {});

} // namespace quadwise::api
