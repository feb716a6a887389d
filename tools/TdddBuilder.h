// Builds Imagine TDDD object files in memory for tests, samples, benchmarks and
// the fuzzing corpus: from points and triangles (edges derived), with a choice
// of edge directions and face edge orders, hierarchy, names, colour lists,
// unknown chunks, odd sizes and deliberate corruption.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Big-endian IFF bytes with nested chunks.
class IffBuilder {
  public:
    std::vector<std::uint8_t> bytes;

    void U8(std::uint32_t value);
    void U16(std::uint32_t value);
    void U32(std::uint32_t value);
    void Id(const char* id); // four characters
    // A 16.16 fixed-point FRACT, rounded to the nearest 1/65536.
    void Fract(double value);
    void Bytes(const void* data, std::size_t count);
    void Text(const std::string& text, bool terminate = true);

    // Writes the ID and a placeholder size; returns the size field's position.
    std::size_t Begin(const char* id);
    // Patches the size to the body length. An odd body gets a pad byte that the
    // size does not count, unless countPad is set.
    void End(std::size_t sizeField, bool countPad = false);
    // A whole chunk with the given body.
    void Chunk(const char* id, const std::vector<std::uint8_t>& body, bool countPad = false);
    void PatchU32(std::size_t position, std::uint32_t value);
    void Truncate(std::size_t length);
};

enum class EdgeDirection {
    FirstSide,   // as the first face that uses the edge walks it
    Reversed,    // against that face
    Alternating, // even edges as FirstSide, odd edges reversed
};

enum class FaceEdgeOrder {
    Sides,    // side 1, side 2, side 3
    Reversed, // side 3, side 2, side 1
    Rotated,  // side 2, side 3, side 1
    Mixed,    // each face picks one of the above by its position
};

// Counts and indices of 16 bits ("PNTS", "EDGE", "FACE", "CLST", "RLST",
// "TLST") or, as later Imagine versions write them, of 32 bits ("PNT2",
// "EDG2", "FAC2", "CLS2", "RLS2", "TLS2").
enum class ChunkWidth { Bits16, Bits32 };

struct ChunkWidths {
    ChunkWidth points = ChunkWidth::Bits16;
    ChunkWidth edges = ChunkWidth::Bits16;
    ChunkWidth faces = ChunkWidth::Bits16;
    ChunkWidth colours = ChunkWidth::Bits16; // all three colour lists
};

// Every table in 32-bit chunks.
constexpr ChunkWidths AllWide{ChunkWidth::Bits32, ChunkWidth::Bits32, ChunkWidth::Bits32,
                              ChunkWidth::Bits32};

// A brush map as "BRS1" to "BRS5" hold it: type, wrap flags, its frame in
// the file's a, b, c (position, X, Y, Z axes, sizes along them) and the
// picture's file name.
struct TdddBrush {
    std::string id = "BRS4";
    std::uint16_t type = 0; // 0 colour
    std::uint16_t wrapFlags = 0;
    std::array<double, 3> position{0.0, 0.0, 0.0};
    std::array<std::array<double, 3>, 3> axes{{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
    std::array<double, 3> size{1.0, 1.0, 1.0};
    std::string name;
};
struct TdddObject {
    std::string name = "Object";               // written as a NAME chunk unless empty
    std::vector<std::array<double, 3>> points; // the file's a, b, c
    std::vector<std::array<int, 3>> triangles; // point indices
    EdgeDirection edgeDirection = EdgeDirection::FirstSide;
    FaceEdgeOrder faceEdgeOrder = FaceEdgeOrder::Sides;
    // Filled from the triangles by DeriveEdges unless set by hand.
    std::vector<std::array<std::uint32_t, 2>> edges;
    std::vector<std::array<std::uint32_t, 3>> faces;
    // Colour words 0x00RRGGBB, written when not empty.
    std::vector<std::uint32_t> colours, reflects, transmits;
    ChunkWidths widths;
    // Extra chunks written first inside the description.
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> extraChunks;
    // The object's own look, written after the name as "COLR", "REFL" and
    // "TRAN" (0x00RRGGBB) and "PRP1" (its phong byte) where not -1.
    std::int64_t colour = -1, reflect = -1, transmit = -1;
    int phong = -1;
    // One flag byte per edge (0x80: sharp), written as "EFLG" (or "EFL2" with
    // 32-bit edges) after the edges when not empty.
    std::vector<std::uint8_t> edgeFlags;

    // What Imagine stores beside the mesh, written after the look where set:
    // "SHAP" (shape, lamp bits), "POSI", "AXIS" (rows X, Y, Z) and "SIZE" in
    // the file's a, b, c; "SPC1" (0x00RRGGBB); "PRP1" whole (instead of the
    // phong byte alone); "INTS" or "INT1"; a "TXT4" per texture and a "BRS4"
    // per brush file name; a "FOR2" of Forms cross sections.
    std::optional<std::array<int, 2>> shape;
    std::string shapeId = "SHAP";      // or "SHP2", whose lamp bits differ
    std::string propertiesId = "PRP1"; // or "PRP2", whose first byte is brightness
    std::optional<std::array<double, 3>> position;
    std::optional<std::array<std::array<double, 3>, 3>> axes;
    std::optional<std::array<double, 3>> size;
    std::int64_t specular = -1;
    std::optional<std::array<std::uint8_t, 8>> properties;
    std::optional<double> intensity;
    std::optional<std::array<double, 3>> intensities;
    std::vector<std::string> textures;
    std::vector<std::string> brushes;
    // Whole brush maps, written after the named ones.
    std::vector<TdddBrush> brushMaps;
    bool forms = false;

    // One edge record per unordered point pair, shared by the faces that use it.
    void DeriveEdges();
};

void BrushChunk(IffBuilder& out, const TdddBrush& brush);

// A procedural texture chunk ("TXT1", "TXT3", "TXT4") or a brush chunk
// ("BRS1" to "BRS5") naming its file, every other field zero.
void NamedFileChunk(IffBuilder& out, const char* id, const std::string& fileName);

// Single chunks of a description, each written whole.
void NameChunk(IffBuilder& out, const std::string& name);
void PointsChunk(IffBuilder& out, const std::vector<std::array<double, 3>>& points,
                 ChunkWidth width = ChunkWidth::Bits16);
void EdgesChunk(IffBuilder& out, const std::vector<std::array<std::uint32_t, 2>>& edges,
                ChunkWidth width = ChunkWidth::Bits16);
void FacesChunk(IffBuilder& out, const std::vector<std::array<std::uint32_t, 3>>& faces,
                ChunkWidth width = ChunkWidth::Bits16);
// A colour list: id is one of "CLST", "RLST", "TLST" or their 32-bit forms;
// words are 0x00RRGGBB. Nothing is written for an empty list.
void ColourListChunk(IffBuilder& out, const char* id, const std::vector<std::uint32_t>& words,
                     ChunkWidth width = ChunkWidth::Bits16);

// Writes a whole "DESC" chunk (deriving edges first when none were given).
void WriteDescription(IffBuilder& out, TdddObject object);
// FORM TDDD { OBJ { DESC, TOBJ } }.
std::vector<std::uint8_t> MakeTddd(const TdddObject& object);

// An object with the objects nested below it.
struct TdddNode {
    TdddObject object;
    std::vector<TdddNode> children;
};
// Writes node's DESC, its children's, then the TOBJ that closes it.
void WriteNode(IffBuilder& out, const TdddNode& node);
// FORM TDDD with one "OBJ " chunk per top-level object.
std::vector<std::uint8_t> MakeTdddFile(const std::vector<TdddNode>& topLevel);
// FORM TDDD around whatever body writes.
template <typename Body> std::vector<std::uint8_t> MakeForm(const char* type, Body body) {
    IffBuilder out;
    std::size_t form = out.Begin("FORM");
    out.Id(type);
    body(out);
    out.End(form);
    return out.bytes;
}

bool WriteBytesToFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadBytesFromFile(const std::string& path);

// Shapes used by samples and benchmarks, in file coordinates.
TdddObject Cube(double size);
// The cube of examples/cube.iob: every third triangle wound the other way,
// edge records pointing either way, face edges in mixed order.
TdddObject MixedCube(double size);
// A sphere of 8 × 4^level triangles, subdivided from an octahedron.
TdddObject Sphere(int level);
// A flat sheet of columns × rows unit squares, point (c, r) at (c, r, 0):
// square (c, r) where keep says, split by its rising diagonal from (c, r) to
// (c + 1, r + 1) where rising says, else by the other; the lower triangle
// first, both wound alike.
TdddObject SplitSquares(int columns, int rows, const std::function<bool(int, int)>& keep,
                        const std::function<bool(int, int)>& rising);
// A flat grid of columns × rows squares, each split by its rising diagonal.
TdddObject Grid(int columns, int rows);
// count separate triangles, no two sharing a point.
TdddObject SeparateTriangles(int count);

// A primitive sphere: no points, "SHAP" 0, its centre at POSI, radius SIZE x.
TdddObject PrimitiveSphere(const std::string& name, std::array<double, 3> centre, double radius);
// A lamp: "SHAP" with lamp bits at position, lit by intensity (INTS).
// Lamp2 is the same with "SHP2" and its lamp bits.
TdddObject Lamp(const std::string& name, int lampBits, std::array<double, 3> position,
                double intensity);
TdddObject Lamp2(const std::string& name, int lampBits, std::array<double, 3> position,
                 double intensity);

// A small car as Imagine users group one: an axis "Car" without faces holding
// a flat red "Body", a "Cabin" whose windows are coloured face by face (a CLST
// list) under a red roof, and four smooth dark "Wheel" prisms.
TdddNode ColouredCar();

// A molecule of water: three primitive spheres with specular highlights
// under a group "Water", and two lamps, a sun and a coloured bulb.
TdddNode Molecule();
