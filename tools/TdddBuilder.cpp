/*
 * Assembles TDDD object files as big-endian IFF byte vectors. IffBuilder appends raw values and
 * brackets chunks with Begin and End: End back-patches the size that Begin left as zero, so each
 * Begin must be closed by its own End, innermost first. WriteDescription turns one TdddObject into
 * a DESC chunk, first deriving shared edge records and faces from its triangles through
 * DeriveEdges when none were given. MakeTddd and MakeTdddFile wrap descriptions in "OBJ " chunks
 * inside a FORM TDDD, writing child descriptions between a parent's DESC and its closing TOBJ. The
 * remaining functions build sample meshes, primitives, lamps and grouped scenes, and move whole
 * byte vectors to and from disk.
 */
#include "TdddBuilder.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

// Keeps only the low 8 bits of value; U16 and U32 build on this, so an oversized value loses its
// high bits rather than failing (70000 through U16 writes 0x11 0x70).
void IffBuilder::U8(std::uint32_t value) {
    bytes.push_back(std::uint8_t(value));
}

void IffBuilder::U16(std::uint32_t value) {
    U8(value >> 8);
    U8(value);
}

void IffBuilder::U32(std::uint32_t value) {
    U8(value >> 24);
    U8(value >> 16);
    U8(value >> 8);
    U8(value);
}

// Copies exactly four bytes, so id must have at least four characters; "OBJ " needs its trailing
// space.
void IffBuilder::Id(const char* id) {
    Bytes(id, 4);
}

void IffBuilder::Fract(double value) {
    // Scales by 65536 and rounds to the nearest step, then reinterprets the signed result as
    // unsigned, giving two's complement for negatives: 0.5 becomes 0x00008000 and -1.0 becomes
    // 0xFFFF0000.
    U32(std::uint32_t(std::int32_t(std::llround(value * 65536.0))));
}

void IffBuilder::Bytes(const void* data, std::size_t count) {
    const auto* begin = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), begin, begin + count);
}

void IffBuilder::Text(const std::string& text, bool terminate) {
    Bytes(text.data(), text.size());
    if (terminate) {
        U8(0);
    }
}

// The returned position is where End later writes the real length, so it must be passed to the
// matching End.
std::size_t IffBuilder::Begin(const char* id) {
    Id(id);
    std::size_t sizeField = bytes.size();
    U32(0);
    return sizeField;
}

void IffBuilder::End(std::size_t sizeField, bool countPad) {
    // Body length is everything after the 4-byte size field. For a size field at position 4 and a
    // 5-byte body, the vector holds 13 bytes and length is 13 - 4 - 4 = 5.
    std::size_t length = bytes.size() - sizeField - 4;
    // An odd body is padded to keep the next chunk on an even offset; the size field stays at the
    // odd length (5 above) unless countPad is set, which makes it 6.
    if (length % 2 == 1) {
        U8(0);
        if (countPad) {
            ++length;
        }
    }
    PatchU32(sizeField, std::uint32_t(length));
}

void IffBuilder::Chunk(const char* id, const std::vector<std::uint8_t>& body, bool countPad) {
    std::size_t sizeField = Begin(id);
    // An empty body, as for "TOBJ", yields a chunk of size 0 with no pad.
    bytes.insert(bytes.end(), body.begin(), body.end());
    End(sizeField, countPad);
}

// Overwrites four bytes already in the vector; position must be at least four bytes before its
// end.
void IffBuilder::PatchU32(std::size_t position, std::uint32_t value) {
    bytes[position] = std::uint8_t(value >> 24);
    bytes[position + 1] = std::uint8_t(value >> 16);
    bytes[position + 2] = std::uint8_t(value >> 8);
    bytes[position + 3] = std::uint8_t(value);
}

// Only ever shortens the bytes, cutting a built file at length; a length at or past the end
// changes nothing.
void IffBuilder::Truncate(std::size_t length) {
    if (length < bytes.size()) {
        bytes.resize(length);
    }
}

// Rebuilds both tables from scratch, discarding any edges or faces already set.
void TdddObject::DeriveEdges() {
    edges.clear();
    faces.clear();
    // Keys are unordered point pairs (smaller index first), so the sides 2→3 and 3→2 of two
    // neighbouring triangles find the same edge record.
    std::map<std::pair<int, int>, std::uint32_t> edgeOf;
    for (std::size_t f = 0; f < triangles.size(); ++f) {
        const auto& t = triangles[f];
        std::array<std::uint32_t, 3> sides{};
        for (int s = 0; s < 3; ++s) {
            int from = t[s];
            int to = t[(s + 1) % 3];
            auto key = std::make_pair(std::min(from, to), std::max(from, to));
            auto found = edgeOf.find(key);
            if (found == edgeOf.end()) {
                // Edges are numbered in the order sides are first met. For the triangle {0, 2, 3}
                // its sides (0,2), (2,3) and (3,0) become edges 0, 1 and 2.
                std::uint32_t index = std::uint32_t(edges.size());
                // The direction is fixed only when the edge is created, by its index: with
                // Alternating, edge 1 above is stored as {3, 2} while edges 0 and 2 keep the first
                // triangle's walk.
                bool reverse = edgeDirection == EdgeDirection::Reversed ||
                               (edgeDirection == EdgeDirection::Alternating && index % 2 == 1);
                edges.push_back(
                    reverse ? std::array<std::uint32_t, 2>{std::uint32_t(to), std::uint32_t(from)}
                            : std::array<std::uint32_t, 2>{std::uint32_t(from), std::uint32_t(to)});
                found = edgeOf.emplace(key, index).first;
            }
            // sides[s] is the edge of the triangle's side from corner s to corner s + 1.
            sides[s] = found->second;
        }
        FaceEdgeOrder order = faceEdgeOrder;
        if (order == FaceEdgeOrder::Mixed) {
            // Relies on Sides, Reversed and Rotated being 0, 1 and 2, so faces 0, 1, 2, 3 take
            // Sides, Reversed, Rotated, Sides; the Mixed label below is never reached this way.
            order = FaceEdgeOrder(f % 3);
        }
        switch (order) {
        case FaceEdgeOrder::Sides:
        case FaceEdgeOrder::Mixed:
            faces.push_back({sides[0], sides[1], sides[2]});
            break;
        case FaceEdgeOrder::Reversed:
            faces.push_back({sides[2], sides[1], sides[0]});
            break;
        case FaceEdgeOrder::Rotated:
            // For sides {0, 1, 2} Rotated writes the face {1, 2, 0}.
            faces.push_back({sides[1], sides[2], sides[0]});
            break;
        }
    }
}

namespace {

// A count or index: 16 bits in the chunks of the first Imagine versions, 32
// bits in their later "...2" forms.
void Number(IffBuilder& out, ChunkWidth width, std::uint32_t value) {
    // A 16-bit field keeps only the low 16 bits of a count or index, so more than 65535 points
    // need the 32-bit chunks.
    if (width == ChunkWidth::Bits32) {
        out.U32(value);
    } else {
        out.U16(value);
    }
}

const char* ChunkId(const char* narrow, const char* wide, ChunkWidth width) {
    return width == ChunkWidth::Bits32 ? wide : narrow;
}

} // namespace

void NameChunk(IffBuilder& out, const std::string& name) {
    std::size_t sizeField = out.Begin("NAME");
    out.Text(name);
    out.End(sizeField);
}

void PointsChunk(IffBuilder& out, const std::vector<std::array<double, 3>>& points,
                 ChunkWidth width) {
    // The count is written before the coordinates, each point as three FRACTs (12 bytes), so a
    // PNTS body is 2 + 12 × count bytes.
    std::size_t sizeField = out.Begin(ChunkId("PNTS", "PNT2", width));
    Number(out, width, std::uint32_t(points.size()));
    for (const auto& p : points) {
        out.Fract(p[0]);
        out.Fract(p[1]);
        out.Fract(p[2]);
    }
    out.End(sizeField);
}

void EdgesChunk(IffBuilder& out, const std::vector<std::array<std::uint32_t, 2>>& edges,
                ChunkWidth width) {
    // Edge and face indices are written at the same width as their counts.
    std::size_t sizeField = out.Begin(ChunkId("EDGE", "EDG2", width));
    Number(out, width, std::uint32_t(edges.size()));
    for (const auto& e : edges) {
        Number(out, width, e[0]);
        Number(out, width, e[1]);
    }
    out.End(sizeField);
}

void FacesChunk(IffBuilder& out, const std::vector<std::array<std::uint32_t, 3>>& faces,
                ChunkWidth width) {
    std::size_t sizeField = out.Begin(ChunkId("FACE", "FAC2", width));
    Number(out, width, std::uint32_t(faces.size()));
    for (const auto& f : faces) {
        Number(out, width, f[0]);
        Number(out, width, f[1]);
        Number(out, width, f[2]);
    }
    out.End(sizeField);
}

void ColourListChunk(IffBuilder& out, const char* id, const std::vector<std::uint32_t>& words,
                     ChunkWidth width) {
    // Returning before Begin means no chunk, not an empty one, appears for an empty list.
    if (words.empty()) {
        return;
    }
    std::size_t sizeField = out.Begin(id);
    Number(out, width, std::uint32_t(words.size()));
    for (std::uint32_t word : words) {
        // Each word becomes three bytes, red, green, blue; its top byte is dropped.
        out.U8(word >> 16);
        out.U8(word >> 8);
        out.U8(word);
    }
    out.End(sizeField);
}

// Takes the object by value so DeriveEdges can fill the copy's tables without changing the
// caller's object.
void WriteDescription(IffBuilder& out, TdddObject object) {
    // Edges are derived only when both tables are empty; a hand-set edge or face table, even a
    // partial one, is written as given.
    if (object.edges.empty() && object.faces.empty() && !object.triangles.empty()) {
        object.DeriveEdges();
    }
    std::size_t desc = out.Begin("DESC");
    // Extra chunks come first, before the name, and each gets its own padding from Chunk.
    for (const auto& [id, body] : object.extraChunks) {
        out.Chunk(id.c_str(), body);
    }
    if (!object.name.empty()) {
        NameChunk(out, object.name);
    }
    const std::pair<const char*, std::int64_t> looks[] = {
        {"COLR", object.colour}, {"REFL", object.reflect}, {"TRAN", object.transmit}};
    // A negative word means unset; a set colour is written as a 4-byte body, a zero byte then red,
    // green, blue.
    for (const auto& [id, word] : looks) {
        if (word >= 0) {
            out.Chunk(id,
                      {0, std::uint8_t(word >> 16), std::uint8_t(word >> 8), std::uint8_t(word)});
        }
    }
    // A whole properties array wins over the phong byte; without one, phong is written as byte 6
    // of an otherwise zero 8-byte PRP1.
    if (object.properties) {
        const auto& p = *object.properties;
        out.Chunk(object.propertiesId.c_str(), std::vector<std::uint8_t>(p.begin(), p.end()));
    } else if (object.phong >= 0) {
        out.Chunk("PRP1", {0, 0, 0, 0, 0, 0, std::uint8_t(object.phong), 0});
    }
    if (object.specular >= 0) {
        const auto word = std::uint32_t(object.specular);
        out.Chunk("SPC1",
                  {0, std::uint8_t(word >> 16), std::uint8_t(word >> 8), std::uint8_t(word)});
    }
    if (object.shape) {
        std::size_t shape = out.Begin(object.shapeId.c_str());
        // Each value is masked to 16 bits, so -1 is written as 0xFFFF.
        out.U16(std::uint32_t((*object.shape)[0]) & 0xFFFF);
        out.U16(std::uint32_t((*object.shape)[1]) & 0xFFFF);
        out.End(shape);
    }
    // Writes a 12-byte chunk of three FRACTs; shared by POSI, SIZE and INT1.
    auto vectorChunk = [&out](const char* id, const std::array<double, 3>& v) {
        std::size_t chunk = out.Begin(id);
        for (double value : v) {
            out.Fract(value);
        }
        out.End(chunk);
    };
    if (object.position) {
        vectorChunk("POSI", *object.position);
    }
    if (object.axes) {
        std::size_t axis = out.Begin("AXIS");
        // The three axis rows are written in order, giving a 36-byte AXIS body.
        for (const auto& row : *object.axes) {
            for (double value : row) {
                out.Fract(value);
            }
        }
        out.End(axis);
    }
    if (object.size) {
        vectorChunk("SIZE", *object.size);
    }
    if (object.intensity) {
        std::size_t ints = out.Begin("INTS");
        out.Fract(*object.intensity);
        out.End(ints);
    }
    if (object.intensities) {
        vectorChunk("INT1", *object.intensities);
    }
    for (const std::string& texture : object.textures) {
        NamedFileChunk(out, "TXT4", texture);
    }
    for (const std::string& brush : object.brushes) {
        NamedFileChunk(out, "BRS4", brush);
    }
    for (const TdddBrush& brush : object.brushMaps) {
        BrushChunk(out, brush);
    }
    // Written only when forms is set, after all texture and brush chunks and before the mesh
    // tables.
    if (object.forms) {
        // NumC, NumF, flags, pad, a unit MATRIX, a zero shift, and the
        // NumC + 4 × NumF cross-section points, here 4 + 4 × 1.
        std::size_t forms = out.Begin("FOR2");
        out.U16(4);
        out.U16(1);
        out.U16(0);
        out.U16(0);
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                out.Fract(row == column ? 1.0 : 0.0);
            }
        }
        // 27 FRACTs follow the matrix, three for the shift and 24 for the eight cross-section
        // points, their values cycling 0, 1, 2.
        for (int k = 0; k < 3 + 3 * 8; ++k) {
            out.Fract(double(k % 3));
        }
        out.End(forms);
    }
    // The mesh tables come last, in the order points, edges, edge flags, faces, then the three
    // colour lists.
    const ChunkWidths& widths = object.widths;
    PointsChunk(out, object.points, widths.points);
    EdgesChunk(out, object.edges, widths.edges);
    if (!object.edgeFlags.empty()) {
        // The flag count follows the width of the edge table, not a width of its own.
        const bool wide = widths.edges == ChunkWidth::Bits32;
        std::size_t flags = out.Begin(wide ? "EFL2" : "EFLG");
        if (wide) {
            out.U32(std::uint32_t(object.edgeFlags.size()));
        } else {
            out.U16(std::uint32_t(object.edgeFlags.size()));
        }
        // One raw byte per flag, so an odd count gets a pad byte from End.
        out.Bytes(object.edgeFlags.data(), object.edgeFlags.size());
        out.End(flags);
    }
    FacesChunk(out, object.faces, widths.faces);
    // All three lists use the colours width; each list is skipped when empty.
    ColourListChunk(out, ChunkId("CLST", "CLS2", widths.colours), object.colours, widths.colours);
    ColourListChunk(out, ChunkId("RLST", "RLS2", widths.colours), object.reflects, widths.colours);
    ColourListChunk(out, ChunkId("TLST", "TLS2", widths.colours), object.transmits, widths.colours);
    out.End(desc);
}

void NamedFileChunk(IffBuilder& out, const char* id, const std::string& fileName) {
    // The fields before the name's length byte, as each version lays them
    // out: a texture's WORD flags, TFORM (five VECTORs), 16 FRACT parameters
    // and 16 flag bytes, then an 18-byte subgroup name (from TXT2), lock
    // state (from TXT3), label and a FRACT mixing value (TXT4); a brush's two
    // WORDs and TFORM, then two WORDs more (from BRS2), the subgroup (from
    // BRS3), the lock state (from BRS4), the label and three FRACTs (BRS5).
    const std::string tag(id);
    // The first three characters choose texture or brush layout and the fourth digit the version,
    // so id must be four characters ending in a digit.
    const bool texture = tag.compare(0, 3, "TXT") == 0;
    const int version = tag[3] - '0';
    std::size_t before = 0;
    if (texture) {
        // TXT1 has 142 bytes before the name: 2 + 60 + 64 + 16; TXT4 adds 18 + 18 + 22 for 200.
        before = 2 + 5 * 12 + 16 * 4 + 16;
        before += version >= 2 ? 18 : 0;
        before += version >= 3 ? 18 : 0;
        before += version >= 4 ? 18 + 4 : 0;
    } else {
        // BRS1 starts at 64 bytes: two WORDs and five 12-byte VECTORs; BRS4 reaches 64 + 4 + 18 +
        // 18 = 104 and BRS5 reaches 134, matching BrushChunk's table.
        before = 2 + 2 + 5 * 12;
        before += version >= 2 ? 4 : 0;
        before += version >= 3 ? 18 : 0;
        before += version >= 4 ? 18 : 0;
        before += version >= 5 ? 18 + 3 * 4 : 0;
    }
    std::size_t chunk = out.Begin(id);
    for (std::size_t k = 0; k < before; ++k) {
        out.U8(0);
    }
    // The name is counted by one length byte and written without a terminator, so a name over 255
    // bytes keeps only the low 8 bits in its count.
    out.U8(std::uint32_t(fileName.size()));
    out.Text(fileName, false);
    out.End(chunk);
}

void BrushChunk(IffBuilder& out, const TdddBrush& brush) {
    const std::string tag = brush.id;
    // Offsets of the name's length byte per version, as NamedFileChunk computes them; any id other
    // than BRS1 to BRS4 takes the BRS5 layout.
    const std::size_t before = tag == "BRS1"   ? 64
                               : tag == "BRS2" ? 68
                               : tag == "BRS3" ? 86
                               : tag == "BRS4" ? 104
                                               : 134;
    std::size_t chunk = out.Begin(brush.id.c_str());
    out.U16(brush.type);
    out.U16(brush.wrapFlags);
    // Type, wrap flags and these five VECTORs fill exactly the first 64 bytes, so zero fill starts
    // at 64.
    for (const auto& vector :
         {brush.position, brush.axes[0], brush.axes[1], brush.axes[2], brush.size}) {
        for (double value : vector) {
            out.Fract(value);
        }
    }
    for (std::size_t k = 64; k < before; ++k) {
        out.U8(0);
    }
    out.U8(std::uint32_t(brush.name.size()));
    out.Text(brush.name, false);
    out.End(chunk);
}

TdddObject PrimitiveSphere(const std::string& name, std::array<double, 3> centre, double radius) {
    TdddObject sphere;
    sphere.name = name;
    // No points are set, so the description carries empty point, edge and face tables beside the
    // shape.
    sphere.shape = std::array<int, 2>{0, 0};
    sphere.position = centre;
    sphere.size = std::array<double, 3>{radius, radius, radius};
    return sphere;
}

TdddObject Lamp(const std::string& name, int lampBits, std::array<double, 3> position,
                double intensity) {
    TdddObject lamp;
    lamp.name = name;
    // The second shape value carries the caller's lamp bits; the size is fixed at 1 in each axis.
    lamp.shape = std::array<int, 2>{0, lampBits};
    lamp.position = position;
    lamp.size = std::array<double, 3>{1.0, 1.0, 1.0};
    lamp.intensity = intensity;
    return lamp;
}

TdddObject Lamp2(const std::string& name, int lampBits, std::array<double, 3> position,
                 double intensity) {
    TdddObject lamp = Lamp(name, lampBits, position, intensity);
    // Only the shape chunk's id changes; the lamp bits are written unchanged.
    lamp.shapeId = "SHP2";
    return lamp;
}

std::vector<std::uint8_t> MakeTddd(const TdddObject& object) {
    return MakeForm("TDDD", [&](IffBuilder& out) {
        // One object: its DESC then an empty TOBJ, both inside "OBJ ".
        std::size_t obj = out.Begin("OBJ ");
        WriteDescription(out, object);
        out.Chunk("TOBJ", {});
        out.End(obj);
    });
}

// Recursion writes the tree depth first as DESC markers and TOBJ closers in one flat chunk stream:
// a parent with one child gives DESC(parent), DESC(child), TOBJ, TOBJ.
void WriteNode(IffBuilder& out, const TdddNode& node) {
    WriteDescription(out, node.object);
    for (const TdddNode& child : node.children) {
        WriteNode(out, child);
    }
    out.Chunk("TOBJ", {});
}

// Each top-level node gets its own "OBJ " chunk; an empty list gives a FORM holding only its type,
// size 4.
std::vector<std::uint8_t> MakeTdddFile(const std::vector<TdddNode>& topLevel) {
    return MakeForm("TDDD", [&](IffBuilder& out) {
        for (const TdddNode& node : topLevel) {
            std::size_t obj = out.Begin("OBJ ");
            WriteNode(out, node);
            out.End(obj);
        }
    });
}

bool WriteBytesToFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    // An empty vector skips fwrite and still creates an empty file.
    bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Success also needs fclose to succeed, since buffered bytes are flushed there.
    return std::fclose(file) == 0 && written;
}

std::vector<std::uint8_t> ReadBytesFromFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // An unopenable path and an empty file both give an empty vector.
    if (file == nullptr) {
        return bytes;
    }
    std::uint8_t buffer[65536];
    std::size_t got;
    // Reads in 64 KiB blocks until fread returns 0, at end of file or on a read error alike.
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    std::fclose(file);
    return bytes;
}

TdddObject Cube(double size) {
    TdddObject cube;
    cube.name = "Cube";
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i choose the a, b and c coordinate: i = 5 gives (size, 0, size).
        cube.points.push_back({(i & 1) ? size : 0.0, (i & 2) ? size : 0.0, (i & 4) ? size : 0.0});
    }
    // Two triangles per side, wound outward in the file's right-handed axes.
    cube.triangles = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                      {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    return cube;
}

TdddObject MixedCube(double size) {
    TdddObject cube = Cube(size);
    // Swapping the last two corners of triangles 0, 3, 6 and 9 reverses their winding.
    for (std::size_t i = 0; i < cube.triangles.size(); i += 3) {
        std::swap(cube.triangles[i][1], cube.triangles[i][2]);
    }
    cube.edgeDirection = EdgeDirection::Alternating;
    cube.faceEdgeOrder = FaceEdgeOrder::Mixed;
    return cube;
}

TdddObject Sphere(int level) {
    TdddObject sphere;
    sphere.name = "Sphere";
    std::vector<std::array<double, 3>> p = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                            {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    std::vector<std::array<int, 3>> t = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                                         {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    for (int l = 0; l < level; ++l) {
        std::map<std::pair<int, int>, int> middle;
        // Caches the new point per unordered pair, so the two triangles sharing a side reuse one
        // midpoint instead of splitting the surface.
        auto Middle = [&](int a, int b) {
            auto key = std::make_pair(std::min(a, b), std::max(a, b));
            auto found = middle.find(key);
            if (found != middle.end()) {
                return found->second;
            }
            std::array<double, 3> m{};
            double length = 0;
            for (int k = 0; k < 3; ++k) {
                m[k] = (p[a][k] + p[b][k]) / 2;
                length += m[k] * m[k];
            }
            // The midpoint of two unit points lies inside the sphere; dividing by its length
            // pushes it back onto the unit sphere.
            length = std::sqrt(length);
            for (int k = 0; k < 3; ++k) {
                m[k] /= length;
            }
            p.push_back(m);
            middle.emplace(key, int(p.size()) - 1);
            return int(p.size()) - 1;
        };
        std::vector<std::array<int, 3>> next;
        for (const auto& f : t) {
            // Each triangle becomes four: three corner triangles and the middle one. Level 1 turns
            // 6 points and 8 triangles into 18 points and 32 triangles.
            int ab = Middle(f[0], f[1]), bc = Middle(f[1], f[2]), ca = Middle(f[2], f[0]);
            next.push_back({f[0], ab, ca});
            next.push_back({ab, f[1], bc});
            next.push_back({ca, bc, f[2]});
            next.push_back({ab, bc, ca});
        }
        t = std::move(next);
    }
    // Scaling happens after all subdivision so midpoints are computed on the unit sphere; the
    // result has radius 100.
    for (auto& point : p) {
        for (double& c : point) {
            c *= 100.0;
        }
    }
    sphere.points = std::move(p);
    sphere.triangles = std::move(t);
    return sphere;
}

TdddObject SplitSquares(int columns, int rows, const std::function<bool(int, int)>& keep,
                        const std::function<bool(int, int)>& rising) {
    TdddObject sheet;
    sheet.name = "Sheet";
    for (int r = 0; r <= rows; ++r) {
        for (int c = 0; c <= columns; ++c) {
            sheet.points.push_back({double(c), double(r), 0.0});
        }
    }
    // Points are stored row by row, columns + 1 per row: with columns = 2, point (1, 1) is index
    // 4.
    auto at = [&](int c, int r) { return r * (columns + 1) + c; };
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // A skipped square still leaves its corner points in the table, unused by any
            // triangle.
            if (!keep(c, r)) {
                continue;
            }
            if (rising(c, r)) {
                sheet.triangles.push_back({at(c, r), at(c + 1, r), at(c + 1, r + 1)});
                sheet.triangles.push_back({at(c, r), at(c + 1, r + 1), at(c, r + 1)});
            } else {
                sheet.triangles.push_back({at(c, r), at(c + 1, r), at(c, r + 1)});
                sheet.triangles.push_back({at(c + 1, r), at(c + 1, r + 1), at(c, r + 1)});
            }
        }
    }
    return sheet;
}

TdddObject Grid(int columns, int rows) {
    const auto every = [](int, int) { return true; };
    TdddObject grid = SplitSquares(columns, rows, every, every);
    grid.name = "Grid";
    return grid;
}

TdddObject SeparateTriangles(int count) {
    TdddObject soup;
    soup.name = "Separate";
    for (int i = 0; i < count; ++i) {
        // 256 triangles per row one unit apart: i = 300 sits at (44, 1).
        double x = double(i % 256), y = double(i / 256);
        int first = int(soup.points.size());
        soup.points.push_back({x, y, 0.0});
        soup.points.push_back({x + 0.5, y, 0.25});
        soup.points.push_back({x, y + 0.5, 0.5});
        soup.triangles.push_back({first, first + 1, first + 2});
    }
    return soup;
}

namespace {

// The unit cube stretched over a0..a1, b0..b1, c0..c1.
TdddObject Box(const std::string& name, double a0, double a1, double b0, double b1, double c0,
               double c1) {
    TdddObject box = Cube(1.0);
    box.name = name;
    for (auto& point : box.points) {
        // Each unit coordinate of 0 or 1 selects the low or high bound, so the triangles of Cube
        // carry over unchanged.
        point = {point[0] != 0 ? a1 : a0, point[1] != 0 ? b1 : b0, point[2] != 0 ? c1 : c0};
    }
    return box;
}

// A closed prism of sides faces around the b axis, with a centre point on
// each cap.
TdddObject Wheel(double a, double b0, double b1, double c, double radius, int sides) {
    TdddObject wheel;
    wheel.name = "Wheel";
    for (double b : {b0, b1}) {
        for (int i = 0; i < sides; ++i) {
            const double angle = 2 * 3.14159265358979 * i / sides;
            wheel.points.push_back({a + radius * std::cos(angle), b, c + radius * std::sin(angle)});
        }
    }
    // Points 0 to sides - 1 form the ring at b0, the next sides the ring at b1, then the two cap
    // centres; 12 sides give 26 points and 48 triangles.
    const int centre0 = 2 * sides;
    const int centre1 = centre0 + 1;
    wheel.points.push_back({a, b0, c});
    wheel.points.push_back({a, b1, c});
    for (int i = 0; i < sides; ++i) {
        const int next = (i + 1) % sides;
        // Two triangles per side quad, then one fan triangle per cap, 4 × sides triangles in all.
        wheel.triangles.push_back({i, next, sides + next});
        wheel.triangles.push_back({i, sides + next, sides + i});
        wheel.triangles.push_back({centre0, next, i});
        wheel.triangles.push_back({centre1, sides + i, sides + next});
    }
    return wheel;
}

} // namespace

TdddNode ColouredCar() {
    // The car itself has no points, so it writes empty mesh tables and serves only as the parent
    // holding its parts.
    TdddObject car;
    car.name = "Car";
    TdddObject body = Box("Body", 0.0, 4.0, 0.0, 2.0, 0.4, 1.2);
    body.colour = 0xC8102E;
    body.phong = 0;
    TdddObject cabin = Box("Cabin", 1.0, 3.0, 0.1, 1.9, 1.2, 2.0);
    cabin.colour = 0xC8102E;
    cabin.phong = 0;
    // Glass on the sides, the roof in the body's red.
    for (const auto& triangle : cabin.triangles) {
        bool roof = true;
        for (int corner : triangle) {
            // Exact comparison works because Box writes the bound 2.0 directly; only the two top
            // triangles have all three corners there.
            roof = roof && cabin.points[std::size_t(corner)][2] == 2.0;
        }
        // One word per triangle in triangle order, which lines up with the faces DeriveEdges
        // builds in the same order.
        cabin.colours.push_back(roof ? 0xC8102E : 0x8CC8F0);
    }
    // Each object's axis where Imagine puts it: the car's on the ground under
    // its middle, the body's and cabin's at their centres, each wheel's at its
    // hub, the wheels of the far side turned to face outward.
    car.position = std::array<double, 3>{2.0, 1.0, 0.0};
    body.position = std::array<double, 3>{2.0, 1.0, 0.8};
    cabin.position = std::array<double, 3>{2.0, 1.0, 1.6};
    TdddNode node{car, {{body, {}}, {cabin, {}}}};
    for (double a : {0.9, 3.1}) {
        for (const auto& [b0, b1] : {std::pair<double, double>{-0.1, 0.3}, {1.7, 2.1}}) {
            TdddObject wheel = Wheel(a, b0, b1, 0.45, 0.45, 12);
            wheel.colour = 0x262626;
            wheel.phong = 1;
            wheel.position = std::array<double, 3>{a, (b0 + b1) / 2, 0.45};
            // Only the wheels spanning b 1.7 to 2.1 are on the far side; their X and Y axes are
            // negated.
            if (b0 > 1.0) {
                wheel.axes = {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};
            }
            node.children.push_back({wheel, {}});
        }
    }
    return node;
}

TdddNode Molecule() {
    // Water: a red oxygen with a tight white highlight and two white
    // hydrogens, lit by a sun from above and a warm bulb beside it.
    TdddObject oxygen = PrimitiveSphere("Oxygen", {0.0, 0.0, 0.0}, 1.0);
    oxygen.colour = 0xE02020;
    oxygen.specular = 0xFFFFFF;
    oxygen.properties = std::array<std::uint8_t, 8>{0, 200, 0, 0, 0, 0, 1, 0};
    TdddObject group;
    group.name = "Water";
    TdddNode water{group, {{oxygen, {}}}};
    for (double a : {-0.76, 0.76}) {
        // Each hydrogen is a primitive sphere of radius 0.6 at a = ±0.76.
        TdddObject hydrogen = PrimitiveSphere("Hydrogen", {a, 0.0, 0.59}, 0.6);
        hydrogen.colour = 0xF0F0F0;
        hydrogen.specular = 0xFFFFFF;
        hydrogen.properties = std::array<std::uint8_t, 8>{0, 128, 0, 0, 0, 0, 1, 0};
        water.children.push_back({hydrogen, {}});
    }
    // The sun shines down its own Y axis, here the world's -c.
    TdddObject sun = Lamp("Sun", 1 | 4, {0.0, 0.0, 10.0}, 255.0);
    sun.axes = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}};
    TdddObject bulb = Lamp("Bulb", 2, {3.0, -2.0, 1.0}, 0.0);
    // Removing the single intensity leaves the bulb with only its INT1 triple, so no INTS chunk is
    // written.
    bulb.intensity.reset();
    bulb.intensities = std::array<double, 3>{255.0, 200.0, 120.0};
    water.children.push_back({sun, {}});
    water.children.push_back({bulb, {}});
    return water;
}
