// Writes TDDD files for fuzzing:
//   MakeCorpus seeds <directory>   the small seed corpus of fuzz/corpus: one file
//                                  per shape or fault the loader and the stages
//                                  treat differently, each a few hundred bytes;
//   MakeCorpus stress <directory>  the adversarial inputs of up to 1 MiB whose
//                                  time and memory fuzz/measure-stress.sh takes;
//   MakeCorpus budget <directory>  files far beyond 1 MiB that ask for more
//                                  memory than the budget allows;
//   MakeCorpus pictures <directory> the seeds of PictureFuzzer, whose first
//                                  byte says what the rest is.
#include "TdddBuilder.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// FORM TDDD { OBJ { body } }.
Bytes InObj(const std::function<void(IffBuilder&)>& body) {
    return MakeForm("TDDD", [&](IffBuilder& out) {
        std::size_t obj = out.Begin("OBJ ");
        body(out);
        out.End(obj);
    });
}

// One description whose chunks the caller writes, closed by TOBJ.
Bytes OneDescription(const std::function<void(IffBuilder&)>& body) {
    return InObj([&](IffBuilder& out) {
        std::size_t desc = out.Begin("DESC");
        body(out);
        out.End(desc);
        out.Chunk("TOBJ", {});
    });
}

TdddObject Triangles(const char* name, std::vector<std::array<double, 3>> points,
                     std::vector<std::array<int, 3>> triangles) {
    TdddObject object;
    object.name = name;
    object.points = std::move(points);
    object.triangles = std::move(triangles);
    return object;
}

// A strip of squares bent into a ring with a half twist: one side only.
TdddObject Moebius(int squares) {
    TdddObject strip;
    strip.name = "Moebius";
    for (int i = 0; i < squares; ++i) {
        strip.points.push_back({double(i), 0.0, double(i % 3)});
        strip.points.push_back({double(i), 1.0, double(i % 3) + 0.5});
    }
    for (int i = 0; i < squares; ++i) {
        int a = 2 * i, b = 2 * i + 1;
        int c = 2 * ((i + 1) % squares), d = c + 1;
        if (i == squares - 1) {
            std::swap(c, d);
        }
        strip.triangles.push_back({a, c, d});
        strip.triangles.push_back({a, d, b});
    }
    return strip;
}

// A flat hexagon of six triangles around its centre: every triangle has two
// coplanar neighbours, so the merge meets ambiguous faces.
TdddObject Hexagon() {
    TdddObject hexagon;
    hexagon.name = "Hexagon";
    hexagon.points = {{0, 0, 0},  {2, 0, 0},     {1, 1.7, 0}, {-1, 1.7, 0},
                      {-2, 0, 0}, {-1, -1.7, 0}, {1, -1.7, 0}};
    for (int i = 0; i < 6; ++i) {
        hexagon.triangles.push_back({0, 1 + i, 1 + (i + 1) % 6});
    }
    return hexagon;
}

// A brush's wrap flags as the file holds them: the wrap in bits 0 and 1.
constexpr std::uint16_t BrushFlat = 0;
constexpr std::uint16_t BrushWrapX = 0x01;
constexpr std::uint16_t BrushWrapZ = 0x02;
constexpr std::uint16_t BrushChildren = 0x04;
constexpr std::uint16_t BrushRepeat = 0x08;
constexpr std::uint16_t BrushMirror = 0x10;
constexpr std::uint16_t BrushInverse = 0x20;
constexpr std::uint16_t BrushGenlock = 0x40;

// A colour brush over the box from position to position + size, along the
// file's own axes.
TdddBrush ColourBrush(const char* id, std::uint16_t wrapFlags, std::array<double, 3> position,
                      std::array<double, 3> size, std::string name) {
    TdddBrush brush;
    brush.id = id;
    brush.wrapFlags = wrapFlags;
    brush.position = position;
    brush.size = size;
    brush.name = std::move(name);
    return brush;
}

// A brush chunk's body as BrushChunk writes it, without the pad byte.
Bytes BrushBody(const TdddBrush& brush) {
    IffBuilder chunk;
    BrushChunk(chunk, brush);
    const std::size_t size = std::size_t(chunk.bytes[4]) << 24 | std::size_t(chunk.bytes[5]) << 16 |
                             std::size_t(chunk.bytes[6]) << 8 | chunk.bytes[7];
    return Bytes(chunk.bytes.begin() + 8, chunk.bytes.begin() + 8 + std::ptrdiff_t(size));
}

TdddObject Named(TdddObject object, const char* name) {
    object.name = name;
    return object;
}

// Brush maps of every version and wrap, each the colour brush of its own
// object: flat, round the object across, round it down, round a sphere
// (its poles on the wrap's axis), and flat repeated, mirrored, in inverse
// video and genlocked, in a BRS5 of odd size. Before the first object's
// brush, brushes it passes over: another type, axes that are no frame, a
// flat direction of no size; after it, a second colour brush.
Bytes Brushes() {
    TdddObject flat = Named(Cube(1.0), "Flat");
    TdddBrush reflect = ColourBrush("BRS2", 0, {0, 0, 0}, {1, 1, 1}, "Work:Chrome.iff");
    reflect.type = 1;
    TdddBrush skew = ColourBrush("BRS3", 0, {0, 0, 0}, {1, 1, 1}, "Skew.iff");
    skew.axes = {{{1, 0, 0}, {1, 0, 0}, {0, 0, 0}}};
    flat.brushMaps = {reflect, skew, ColourBrush("BRS4", 0, {0, 0, 0}, {0, 1, 1}, "Thin.iff"),
                      ColourBrush("BRS1", 0, {0, 0, 0}, {1, 1, 1}, "Work:Brushes/Wood.iff"),
                      ColourBrush("BRS5", BrushWrapX, {0, 0, 0}, {1, 1, 1}, "Second.iff")};
    TdddObject across = Named(Cube(1.0), "Across");
    across.brushMaps = {
        ColourBrush("BRS2", BrushWrapX | BrushRepeat, {0, 0, 0}, {1, 1, 1}, "DH0:Art/Planet.ilbm")};
    TdddObject down = Named(Cube(1.0), "Down");
    down.brushMaps = {ColourBrush("BRS3", BrushWrapZ | BrushRepeat | BrushMirror, {0, 0, 0},
                                  {1, 1, 1}, "Tiles/./Brick.iff")};
    TdddObject globe = Named(Sphere(2), "Globe");
    globe.brushMaps = {
        ColourBrush("BRS4", BrushWrapX | BrushWrapZ, {-1, -1, -1}, {2, 2, 2}, "Globe.ilbm")};
    TdddObject tiles = Named(Cube(2.0), "Tiles");
    tiles.brushMaps = {ColourBrush("BRS5", BrushRepeat | BrushMirror | BrushInverse | BrushGenlock,
                                   {0.5, 0, 0.5}, {0.5, 1, 0.25}, "Tile.iff")};
    // Turned a quarter round Z, so that LWOB's image map cannot hold it.
    TdddObject turned = Named(Cube(1.0), "Turned");
    TdddBrush quarter =
        ColourBrush("BRS4", 0, {1, 0, 0}, {1.0 / 65536, 1, 3}, "Work:B\xFCrsten/\xC4ste.iff");
    quarter.axes = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
    turned.brushMaps = {quarter};
    return MakeTdddFile(
        {{flat, {}}, {across, {}}, {down, {}}, {globe, {}}, {tiles, {}}, {turned, {}}});
}

// Brushes handed to children: an axis without faces passes its brush to
// its children and theirs, one child painted by a brush of its own; a
// parent with faces paints itself and its child; a brush without the
// children flag paints its object only.
Bytes ChildBrushes() {
    TdddObject group;
    group.name = "Group";
    group.position = std::array<double, 3>{1, 0, 0};
    group.brushMaps = {
        ColourBrush("BRS4", BrushWrapX | BrushChildren, {-1, -1, 0}, {3, 3, 1}, "Group.iff")};
    TdddObject own = Named(Cube(1.0), "Own");
    own.brushMaps = {ColourBrush("BRS2", BrushFlat, {0, 0, 0}, {1, 1, 1}, "Own.iff")};
    TdddObject parent = Named(Cube(1.0), "Parent");
    parent.brushMaps = {
        ColourBrush("BRS3", BrushChildren | BrushRepeat, {0, 0, 0}, {0.5, 1, 0.5}, "Parent.iff")};
    TdddObject alone = Named(Cube(1.0), "Alone");
    alone.brushMaps = {ColourBrush("BRS1", BrushWrapZ, {0, 0, 0}, {1, 1, 1}, "Alone.iff")};
    return MakeTdddFile({{group,
                          {{Named(Cube(1.0), "Left"), {{Named(Grid(2, 1), "Grandchild"), {}}}},
                           {Named(Cube(1.0), "Right"), {}},
                           {own, {}}}},
                         {parent, {{Named(Grid(2, 2), "Child"), {}}}},
                         {alone, {{Named(Cube(1.0), "Unpainted"), {}}}}});
}

std::vector<std::pair<std::string, Bytes>> Seeds() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    auto add = [&](const char* name, Bytes bytes) { seeds.emplace_back(name, std::move(bytes)); };

    add("cube.iob", MakeTddd(Cube(1.0)));
    TdddObject mixed = Cube(2.0);
    mixed.edgeDirection = EdgeDirection::Alternating;
    mixed.faceEdgeOrder = FaceEdgeOrder::Mixed;
    for (std::size_t i = 0; i < mixed.triangles.size(); i += 2) {
        std::swap(mixed.triangles[i][1], mixed.triangles[i][2]);
    }
    add("cube-mixed.iob", MakeTddd(mixed));
    TdddObject reversed = Cube(1.0);
    reversed.edgeDirection = EdgeDirection::Reversed;
    reversed.faceEdgeOrder = FaceEdgeOrder::Reversed;
    for (auto& t : reversed.triangles) {
        std::swap(t[1], t[2]);
    }
    add("cube-inward.iob", MakeTddd(reversed));
    add("sphere.iob", MakeTddd(Sphere(1)));
    add("grid.iob", MakeTddd(Grid(3, 2)));
    add("separate.iob", MakeTddd(SeparateTriangles(3)));
    add("hexagon.iob", MakeTddd(Hexagon()));
    add("moebius.iob", MakeTddd(Moebius(6)));
    // Three triangles on one edge: an ambiguous object.
    add("book.iob",
        MakeTddd(Triangles("Book", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, -1, 0}},
                           {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}})));
    // Two triangles on the same points but with separate edge records.
    {
        TdddObject twin;
        twin.name = "Twin";
        twin.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        twin.edges = {{0, 1}, {1, 2}, {2, 0}, {1, 0}, {2, 1}, {0, 2}};
        twin.faces = {{0, 1, 2}, {3, 4, 5}};
        add("twin-records.iob", MakeTddd(twin));
    }
    // Degenerate faces: a repeated point, an edge used twice by one face, and
    // edges that do not chain into a triangle.
    add("degenerate.iob", OneDescription([](IffBuilder& out) {
            PointsChunk(out, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 2}, {3, 3, 3}});
            EdgesChunk(out, {{0, 1}, {1, 2}, {2, 0}, {0, 0}, {1, 3}, {3, 2}, {4, 5}});
            FacesChunk(out, {{0, 1, 2}, {0, 0, 3}, {1, 4, 5}, {0, 6, 4}, {2, 2, 2}});
        }));
    // Coordinates at the ends of the FRACT range and a zero-area triangle.
    add("extremes.iob", MakeTddd(Triangles("Extremes",
                                           {{-32768, -32768, -32768},
                                            {32767, 0, 0},
                                            {0, 32767, 0},
                                            {0, 0, 0},
                                            {0, 0, 0},
                                            {1.0 / 65536, 0, 0}},
                                           {{0, 1, 2}, {0, 2, 3}, {3, 4, 5}, {0, 1, 3}})));
    {
        TdddObject coloured = Cube(1.0);
        coloured.name = "Coloured";
        coloured.colours.assign(12, 0x123456);
        coloured.reflects.assign(12, 0xFFFFFF);
        coloured.transmits.assign(12, 0x010203);
        // A list before FACE, whose count cannot match, comes first.
        coloured.extraChunks = {{"TLST", {0, 11}},
                                {"SHAP", {0, 2, 0, 0}},
                                {"POSI", std::vector<std::uint8_t>(12, 1)},
                                {"AXIS", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
                                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
                                {"SIZE", std::vector<std::uint8_t>(12, 0)},
                                {"BBOX", std::vector<std::uint8_t>(24, 0)}};
        add("chunks.iob", MakeTddd(coloured));
        // The same in the 32-bit chunks of later Imagine versions, and mixed.
        coloured.widths = AllWide;
        add("chunks-wide.iob", MakeTddd(coloured));
        coloured.widths = {ChunkWidth::Bits32, ChunkWidth::Bits16, ChunkWidth::Bits32,
                           ChunkWidth::Bits16};
        add("chunks-mixed-widths.iob", MakeTddd(coloured));
    }
    // A 32-bit count that no table can hold.
    add("wide-count-too-large.iob", OneDescription([](IffBuilder& out) {
            std::size_t size = out.Begin("PNT2");
            out.U32(70000);
            out.End(size);
        }));
    // Names: too long, empty, unterminated and odd-sized.
    add("names.iob", OneDescription([](IffBuilder& out) {
            out.Chunk("NAME", std::vector<std::uint8_t>(40, 'N'));
            out.Chunk("NAME", {0});
            out.Chunk("NAME", {'O', 'd', 'd'});
            PointsChunk(out, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
            EdgesChunk(out, {{0, 1}, {1, 2}, {2, 0}});
            FacesChunk(out, {{0, 1, 2}});
        }));
    // Names across the whole Latin-1 range, 31 bytes at a time (a name's
    // limit), and every control byte: each object of a file named by one
    // slice, so that every byte reaches the writers of every format.
    add("names-latin1.iob", MakeForm("TDDD", [](IffBuilder& out) {
            std::vector<std::string> names = {"", "\xFF"};
            for (int first = 0x01; first <= 0xFF; first += 31) {
                std::string name;
                for (int c = first; c < first + 31 && c <= 0xFF; ++c) {
                    name += char(c);
                }
                names.push_back(name);
            }
            for (const std::string& name : names) {
                std::size_t obj = out.Begin("OBJ ");
                TdddObject object = Triangles("", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                              {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}});
                std::vector<std::uint8_t> text(name.begin(), name.end());
                text.push_back(0);
                object.extraChunks.push_back({"NAME", text});
                WriteDescription(out, object);
                out.Chunk("TOBJ", {});
                out.End(obj);
            }
        }));
    // A hierarchy: root with two children, one with a child, then a second
    // top-level object that replaces the first as root, and a stray TOBJ.
    add("hierarchy.iob", MakeForm("TDDD", [](IffBuilder& out) {
            std::size_t obj = out.Begin("OBJ ");
            TdddObject parent = Cube(1.0);
            parent.name = "Parent";
            WriteDescription(out, parent);
            WriteDescription(out,
                             Triangles("Child", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}));
            WriteDescription(out, Grid(1, 1));
            out.Chunk("TOBJ", {});
            out.Chunk("TOBJ", {});
            WriteDescription(out, SeparateTriangles(1));
            out.Chunk("TOBJ", {});
            out.Chunk("TOBJ", {});
            out.Chunk("TOBJ", {});
            out.End(obj);
            std::size_t second = out.Begin("OBJ ");
            WriteDescription(out, Grid(2, 1));
            out.End(second);
        }));
    // A grouped model in colours: an axis root, objects with their own
    // COLR and PRP1, face colours in a CLST list.
    add("car.iob", MakeTdddFile({ColouredCar()}));
    // Primitive spheres with specular highlights, a sun and a coloured bulb.
    add("molecule.iob", MakeTdddFile({Molecule()}));
    // What Imagine 3 and later write: lamps by the lamp word of SHP2 (a
    // point, a round spot, parallel rays, a rectangular flaring beam), a bright
    // object, brightness in PRP2, and chunks no reader here understands.
    add("imagine3.iob", [] {
        TdddObject box = Cube(1.0);
        box.name = "Box";
        box.colour = 0xFF8000;
        box.properties = std::array<std::uint8_t, 8>{128, 40, 0, 0, 0, 0, 1, 0};
        box.propertiesId = "PRP2";
        box.extraChunks = {{"FOGL", {0, 1, 0, 0}}, {"PTH2", {0, 0}}};
        TdddObject ball = PrimitiveSphere("Ball", {3, 0, 0}, 1.0);
        ball.shape = std::array<int, 2>{0, 0x8000};
        ball.shapeId = "SHP2";
        const std::array<std::array<double, 3>, 3> down{{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}};
        TdddObject spot = Lamp2("Spot", 1 | 4 | 0x10 | 0x40, {1, 1, 8}, 255);
        spot.axes = down;
        TdddObject sun = Lamp2("Sun", 2 | 0x80, {0, 0, 40}, 255);
        sun.axes = down;
        TdddObject panel = Lamp2("Panel", 1 | 8 | 0x20, {-2, 0, 6}, 100);
        panel.axes = down;
        return MakeTdddFile({{box, {}},
                             {ball, {}},
                             {Lamp2("Bulb", 1, {2, 2, 6}, 255), {}},
                             {spot, {}},
                             {sun, {}},
                             {panel, {}}});
    }());
    // What no output holds beside a mesh: textures and brushes of every
    // version, a Forms object, a ground, lamps of every kind, and values
    // that make no object (a sphere of radius 0, a sun whose axes are zero).
    add("extras.iob", [] {
        TdddObject box = Cube(1.0);
        box.name = "Box";
        box.specular = 0x80FF80;
        box.properties = std::array<std::uint8_t, 8>{0, 200, 30, 60, 40, 0, 1, 0};
        box.transmit = 0x404040;
        for (const char* id :
             {"TXT1", "TXT2", "TXT3", "TXT4", "BRS1", "BRS2", "BRS3", "BRS4", "BRS5"}) {
            IffBuilder chunk;
            NamedFileChunk(chunk, id, std::string(id) + ".odd");
            box.extraChunks.push_back(
                {id, std::vector<std::uint8_t>(chunk.bytes.begin() + 8, chunk.bytes.end())});
        }
        box.extraChunks.push_back({"FGR2", {0, 1, 0, 0}});
        box.extraChunks.push_back({"STND", {0, 0}});
        TdddObject forms;
        forms.name = "Head";
        forms.forms = true;
        TdddObject ground;
        ground.name = "Floor";
        ground.shape = std::array<int, 2>{5, 0};
        TdddObject flat = PrimitiveSphere("Flat", {0, 0, 0}, 0);
        TdddObject blind = Lamp("Blind", 1, {0, 0, 5}, 255);
        blind.axes = {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
        TdddObject spot = Lamp("Spot", 2 | 4 | 16, {1, 1, 5}, 300);
        spot.axes = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}};
        return MakeTdddFile({{box, {{forms, {}}, {flat, {}}}},
                             {ground, {}},
                             {blind, {}},
                             {spot, {}},
                             {Lamp("Cylinder", 1 | 8, {0, 0, 9}, 255), {}},
                             {PrimitiveSphere("Ball", {2, 0, 0}, 0.5), {}}});
    }());
    add("brushes.iob", Brushes());
    add("brushes-children.iob", ChildBrushes());
    // Damaged brushes: fields cut short, an empty chunk, an odd BRS5 whose
    // name is empty and whose frame is none, then a name whose length runs
    // past the chunk into the points after it; the object still converts.
    add("brushes-damaged.iob", OneDescription([](IffBuilder& out) {
            Bytes cut = BrushBody(ColourBrush("BRS1", BrushWrapX, {0, 0, 0}, {1, 1, 1}, "Cut"));
            cut.resize(20);
            out.Chunk("BRS1", cut);
            out.Chunk("BRS2", {});
            TdddBrush unnamed = ColourBrush("BRS5", 0, {0, 0, 0}, {1, 1, 1}, "");
            unnamed.axes = {};
            out.Chunk("BRS5", BrushBody(unnamed));
            Bytes past = BrushBody(ColourBrush("BRS4", 0, {0, 0, 0}, {1, 1, 1}, "Short.iff"));
            past[104] = 200;
            out.Chunk("BRS4", past);
            PointsChunk(out, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
            EdgesChunk(out, {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}});
            FacesChunk(out, {{0, 4, 3}, {1, 5, 4}, {2, 3, 5}, {0, 2, 1}});
        }));
    // The file ends inside a brush's name, every size claiming more.
    add("brush-past-end.iob", [] {
        IffBuilder out;
        const std::size_t form = out.Begin("FORM");
        out.Id("TDDD");
        const std::size_t obj = out.Begin("OBJ ");
        const std::size_t desc = out.Begin("DESC");
        PointsChunk(out, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        EdgesChunk(out, {{0, 1}, {1, 2}, {2, 0}});
        FacesChunk(out, {{0, 1, 2}});
        BrushChunk(out, ColourBrush("BRS5", BrushWrapZ, {0, 0, 0}, {1, 1, 1},
                                    "Work:Brushes/A name longer than what is left of the file"));
        out.End(desc);
        out.End(obj);
        out.End(form);
        out.Truncate(out.bytes.size() - 30);
        return out.bytes;
    }());
    // Counts that run past their chunks into the bytes that follow.
    add("overrun.iob", OneDescription([](IffBuilder& out) {
            std::size_t points = out.Begin("PNTS");
            out.U16(5);
            for (int i = 0; i < 3; ++i) {
                out.Fract(i);
                out.Fract(i * i);
                out.Fract(1);
            }
            out.End(points);
            std::size_t edges = out.Begin("EDGE");
            out.U16(4);
            out.U16(0);
            out.U16(1);
            out.End(edges);
            EdgesChunk(out, {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}});
            FacesChunk(out, {{0, 1, 2}, {2, 3, 4}});
            std::size_t colours = out.Begin("CLST");
            out.U16(2);
            out.End(colours);
        }));
    // 400 EDGE chunks of 1,500 edges with no body, then 6,000 bytes: each
    // chunk reads the same bytes after it, and the overruns pass the limit.
    add("overrun-limit.iob", OneDescription([](IffBuilder& out) {
            for (int i = 0; i < 400; ++i) {
                std::size_t edges = out.Begin("EDGE");
                out.U16(1500);
                out.End(edges);
            }
            out.Chunk("SHAP", std::vector<std::uint8_t>(6000, 0));
        }));
    add("bad-edge-index.iob", OneDescription([](IffBuilder& out) {
            PointsChunk(out, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
            EdgesChunk(out, {{0, 1}, {1, 2}, {2, 0}});
            FacesChunk(out, {{0, 1, 3}});
        }));
    add("bad-point-index.iob", OneDescription([](IffBuilder& out) {
            PointsChunk(out, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
            EdgesChunk(out, {{0, 1}, {1, 2}, {2, 3}});
            FacesChunk(out, {{0, 1, 2}});
        }));
    // Faces read before any edges, and a table replaced by a later chunk.
    add("order.iob", OneDescription([](IffBuilder& out) {
            PointsChunk(out, {{5, 5, 5}});
            PointsChunk(out, {});
            PointsChunk(out, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
            EdgesChunk(out, {{0, 1}, {1, 2}, {2, 0}});
            FacesChunk(out, {{0, 1, 2}});
            EdgesChunk(out, {{0, 1}, {1, 2}, {2, 0}, {0, 3}, {1, 3}, {2, 3}});
            FacesChunk(out, {{0, 4, 3}, {1, 5, 4}, {2, 3, 5}});
        }));
    // Sizes that wrap: a DESC that claims almost 4 GiB and a chunk of 2^31.
    add("huge-sizes.iob", MakeForm("TDDD", [](IffBuilder& out) {
            std::size_t obj = out.Begin("OBJ ");
            std::size_t desc = out.Begin("DESC");
            PointsChunk(out, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
            std::size_t edges = out.Begin("EDGE");
            out.U16(3);
            for (std::uint32_t e : {0, 1, 1, 2, 2, 0}) {
                out.U16(e);
            }
            out.End(edges);
            out.PatchU32(edges, 0x80000000u);
            FacesChunk(out, {{0, 1, 2}});
            out.End(desc);
            out.PatchU32(desc, 0x7FFFFFF0u);
            out.End(obj);
            std::size_t wrapped = out.Begin("OBJ ");
            std::size_t second = out.Begin("DESC");
            out.End(second);
            out.PatchU32(second, 0xFFFFFFF0u);
            out.End(wrapped);
        }));
    // Empty and nearly empty files.
    add("empty-form.iob", MakeForm("TDDD", [](IffBuilder&) {}));
    add("empty-desc.iob", OneDescription([](IffBuilder&) {}));
    add("lwob.iob", MakeForm("LWOB", [](IffBuilder& out) { out.Chunk("PNTS", {}); }));
    {
        Bytes cut = MakeTddd(Sphere(1));
        cut.resize(cut.size() * 2 / 3);
        add("truncated.iob", cut);
    }
    // Nested descriptions without their TOBJ chunks.
    add("nested.iob", InObj([](IffBuilder& out) {
            for (int i = 0; i < 8; ++i) {
                out.Chunk("DESC", {});
            }
            WriteDescription(out, Cube(1.0));
        }));
    // Seeds for BudgetFuzzer, which takes the last four bytes as the memory
    // room: rooms that, when these seeds were made, ran out in the loader, the
    // topology, the alignment and the merge, and one that converts. Other
    // targets read them as files with four bytes after the FORM.
    const std::pair<const char*, std::uint32_t> rooms[] = {
        {"budget-grid-load.iob", 1000},   {"budget-grid-topology.iob", 2500},
        {"budget-grid-align.iob", 4000},  {"budget-grid-merge.iob", 4300},
        {"budget-grid-enough.iob", 8000},
    };
    for (const auto& [name, room] : rooms) {
        IffBuilder out;
        out.bytes = MakeTddd(Grid(3, 2));
        out.U32(room);
        add(name, out.bytes);
    }
    return seeds;
}

// ---- Adversarial inputs of at most 1 MiB -------------------------------------

constexpr std::size_t MiB = std::size_t(1) << 20;

// A face per triangle of a long strip of squares: every face has two or three
// neighbours, the walk runs the whole length.
TdddObject Strip(int squares) {
    TdddObject strip;
    strip.name = "Strip";
    for (int i = 0; i <= squares; ++i) {
        strip.points.push_back({double(i % 4096) / 16, double(i / 4096), 0.0});
        strip.points.push_back({double(i % 4096) / 16, double(i / 4096) + 0.5, 0.0});
    }
    for (int i = 0; i < squares; ++i) {
        int a = 2 * i, b = a + 1, c = a + 2, d = a + 3;
        strip.triangles.push_back({a, c, d});
        strip.triangles.push_back({a, d, b});
    }
    return strip;
}

// count triangles around one centre point, all in one plane, the last one
// closing the ring: every triangle is a coplanar neighbour of two others.
TdddObject Fan(int count, bool flat) {
    TdddObject fan;
    fan.name = "Fan";
    fan.points.push_back({0, 0, 0});
    for (int i = 0; i < count; ++i) {
        double angle = 6.283185307179586 * i / count;
        fan.points.push_back(
            {100 * std::cos(angle), 100 * std::sin(angle), flat ? 0.0 : (i % 2) * 1.0});
    }
    for (int i = 0; i < count; ++i) {
        fan.triangles.push_back({0, 1 + i, 1 + (i + 1) % count});
    }
    return fan;
}

// The same triangle listed count times over the same three edge records.
Bytes RepeatedTriangle(int count) {
    return OneDescription([&](IffBuilder& out) {
        PointsChunk(out, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        EdgesChunk(out, {{0, 1}, {1, 2}, {2, 0}});
        std::vector<std::array<std::uint32_t, 3>> faces(std::size_t(count), {0, 1, 2});
        FacesChunk(out, faces);
    });
}

// count triangles around one shared edge: 2 × count + 1 edges.
TdddObject Book(int count) {
    TdddObject book;
    book.name = "Book";
    book.points = {{0, 0, 0}, {0, 0, 1}};
    for (int i = 0; i < count; ++i) {
        double angle = 6.283185307179586 * i / count;
        book.points.push_back({std::cos(angle), std::sin(angle), 0.5});
        book.triangles.push_back({0, 1, 2 + i});
    }
    return book;
}

// Random triangles over few points: many edges shared by many faces, faces
// whose neighbours disagree about their orientation.
TdddObject RandomSoup(int points, int triangles, unsigned seed) {
    TdddObject soup;
    soup.name = "Soup";
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) & 0xFFFF;
    };
    for (int i = 0; i < points; ++i) {
        soup.points.push_back({double(next() % 64), double(next() % 64), double(next() % 2)});
    }
    while (int(soup.triangles.size()) < triangles) {
        int a = int(next() % points), b = int(next() % points), c = int(next() % points);
        if (a != b && b != c && a != c) {
            soup.triangles.push_back({a, b, c});
        }
    }
    return soup;
}

// Descriptions nested as deep as the bytes allow: DESC headers without TOBJ.
Bytes DeepNesting(std::size_t bytes) {
    return InObj([&](IffBuilder& out) {
        while (out.bytes.size() + 8 < bytes) {
            out.Chunk("DESC", {});
        }
    });
}

// Every DESC one level deeper inside the body of the one before: nesting in
// the chunk structure itself.
Bytes DeepChunks(std::size_t bytes) {
    IffBuilder out;
    std::size_t form = out.Begin("FORM");
    out.Id("TDDD");
    std::size_t obj = out.Begin("OBJ ");
    std::vector<std::size_t> open;
    while (out.bytes.size() + 16 < bytes) {
        open.push_back(out.Begin("DESC"));
    }
    while (!open.empty()) {
        out.End(open.back());
        open.pop_back();
    }
    out.End(obj);
    out.End(form);
    return out.bytes;
}

// Many top-level objects, each replacing the last as root.
Bytes ManyObjects(std::size_t bytes) {
    return MakeForm("TDDD", [&](IffBuilder& out) {
        TdddObject triangle = Triangles("T", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
        while (out.bytes.size() + 200 < bytes) {
            std::size_t obj = out.Begin("OBJ ");
            WriteDescription(out, triangle);
            out.Chunk("TOBJ", {});
            out.End(obj);
        }
    });
}

// Chunks whose counts run far past their bodies: id with count n and an empty
// body, as many as fit. The loader stops once the overruns add up.
Bytes CountsPastBodies(const char* id, std::uint32_t count, std::size_t bytes, bool withTables) {
    return OneDescription([&](IffBuilder& out) {
        if (withTables) {
            PointsChunk(out, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
            EdgesChunk(out, {{0, 1}, {1, 2}, {2, 0}});
        }
        while (out.bytes.size() + 16 < bytes) {
            std::size_t chunk = out.Begin(id);
            out.U16(count);
            out.End(chunk);
        }
    });
}

// FACE chunks of 65,534 faces over 65,535 edges that all join one point:
// every index the overrun meets, headers included, names an edge, so each
// chunk reads 393 KB of the bytes after it until the overruns add up. With
// chaining edges the faces are accepted; without, each one prints the loader's
// logic-error line.
Bytes FacesPastBodies(std::size_t bytes, bool chaining) {
    return OneDescription([&](IffBuilder& out) {
        PointsChunk(out, {{0, 0, 0}, {1, 0, 0}});
        std::vector<std::array<std::uint32_t, 2>> edges(65535, {0, chaining ? 0u : 1u});
        EdgesChunk(out, edges);
        while (out.bytes.size() + 16 < bytes) {
            std::size_t chunk = out.Begin("FACE");
            out.U16(65534);
            out.End(chunk);
        }
    });
}

// A chunk that claims size bytes and holds a count of 65,535 only.
Bytes HugeDeclaredSize(const char* id, std::uint32_t size) {
    return OneDescription([&](IffBuilder& out) {
        std::size_t chunk = out.Begin(id);
        out.U16(65535);
        out.End(chunk);
        out.PatchU32(chunk, size);
        PointsChunk(out, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
    });
}

// A description claiming 2 GiB that ends in an unknown chunk and an EDGE
// chunk of size 0 whose count promises four edges past the end of the file.
// Reads at the end do not move the position: a reader that moved back by its
// counter would land on the unknown chunk and walk both again and again.
Bytes CountPastEndOfFile() {
    IffBuilder out;
    std::size_t form = out.Begin("FORM");
    out.Id("TDDD");
    std::size_t obj = out.Begin("OBJ ");
    std::size_t desc = out.Begin("DESC");
    out.Chunk("XXXX", {});
    out.Id("EDGE");
    out.U32(0);
    out.U16(4);
    out.PatchU32(desc, 0x7FFFFFF0u);
    out.PatchU32(obj, 0x7FFFFFF8u);
    out.PatchU32(form, 0x7FFFFFFCu);
    return out.bytes;
}

// Unknown chunks, each with an odd size, as many as fit: the walk's own cost.
Bytes ManyChunks(std::size_t bytes) {
    return OneDescription([&](IffBuilder& out) {
        while (out.bytes.size() + 16 < bytes) {
            out.Chunk("SHAP", {1});
        }
    });
}

std::vector<std::pair<std::string, Bytes>> StressInputs() {
    std::vector<std::pair<std::string, Bytes>> inputs;
    auto add = [&](const char* name, Bytes bytes) {
        if (bytes.size() > MiB) {
            std::fprintf(stderr, "%s is %zu bytes, more than 1 MiB\n", name, bytes.size());
        }
        inputs.emplace_back(name, std::move(bytes));
    };
    add("deep-nesting.iob", DeepNesting(MiB));
    add("deep-chunks.iob", DeepChunks(MiB));
    add("many-objects.iob", ManyObjects(MiB));
    add("many-chunks.iob", ManyChunks(MiB));
    add("pnts-past-bodies.iob", CountsPastBodies("PNTS", 65535, MiB, false));
    add("pnts-past-bodies-small.iob", CountsPastBodies("PNTS", 40, MiB, false));
    add("edge-past-bodies.iob", CountsPastBodies("EDGE", 65535, MiB, false));
    add("face-past-bodies.iob", CountsPastBodies("FACE", 65535, MiB, true));
    add("face-past-bodies-no-edges.iob", CountsPastBodies("FACE", 65535, MiB, false));
    add("faces-over-one-point.iob", FacesPastBodies(MiB, true));
    add("faces-that-do-not-chain.iob", FacesPastBodies(MiB, false));
    add("clst-past-bodies.iob", CountsPastBodies("CLST", 0, MiB, false));
    add("count-past-end-of-file.iob", CountPastEndOfFile());
    add("huge-size-pnts.iob", HugeDeclaredSize("PNTS", 0x7FFFFFFEu));
    add("huge-size-negative.iob", HugeDeclaredSize("PNTS", 0x80000000u));
    add("huge-size-wrap.iob", HugeDeclaredSize("EDGE", 0xFFFFFFFEu));
    add("strip.iob", MakeTddd(Strip(16383)));
    add("fan-flat.iob", MakeTddd(Fan(32766, true)));
    add("fan-bent.iob", MakeTddd(Fan(32766, false)));
    add("grid-flat.iob", MakeTddd(Grid(180, 120)));
    add("book.iob", MakeTddd(Book(32767)));
    add("repeated-triangle.iob", RepeatedTriangle(65535));
    add("sphere.iob", MakeTddd(Sphere(6)));
    add("soup.iob", MakeTddd(RandomSoup(200, 40000, 7)));
    add("soup-dense.iob", MakeTddd(RandomSoup(40, 65535, 11)));
    TdddObject separate = SeparateTriangles(18000);
    add("separate.iob", MakeTddd(separate));
    return inputs;
}

// ---- Files that ask for more than the memory budget ---------------------------

// count top-level objects of 65,535 faces each, all over one edge: 393 KB of
// file per 1.5 MB of face records, every object alive until the load ends.
Bytes ManyFaceTables(int count) {
    return MakeForm("TDDD", [&](IffBuilder& out) {
        for (int i = 0; i < count; ++i) {
            std::size_t obj = out.Begin("OBJ ");
            std::size_t desc = out.Begin("DESC");
            PointsChunk(out, {{0, 0, 0}});
            EdgesChunk(out, {{0, 0}});
            std::size_t faces = out.Begin("FACE");
            out.U16(65535);
            for (int f = 0; f < 65535; ++f) {
                out.U16(0);
                out.U16(0);
                out.U16(0);
            }
            out.End(faces);
            out.End(desc);
            out.Chunk("TOBJ", {});
            out.End(obj);
        }
    });
}

std::vector<std::pair<std::string, Bytes>> BudgetInputs() {
    std::vector<std::pair<std::string, Bytes>> inputs;
    inputs.emplace_back("budget-deep-nesting.iob", DeepNesting(64 * MiB));
    inputs.emplace_back("budget-face-tables.iob", ManyFaceTables(720));
    return inputs;
}

// ---- Seeds of PictureFuzzer ----------------------------------------------------

// The fuzzer's choice (0 PPM, 1 ILBM, 2 Amiga path, 3 picture to bake), then
// its bytes.
Bytes PictureInput(std::uint8_t kind, const std::string& text, const Bytes& more = {}) {
    Bytes bytes{kind};
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
}

// An ILBM of one plane 2 pixels wide and 2 high: BMHD, then what chunks
// writes, then the BODY, packed or not.
Bytes Ilbm(const std::function<void(IffBuilder&)>& chunks, std::uint8_t compression = 0,
           const Bytes& body = {0x80, 0, 0x40, 0}) {
    return MakeForm("ILBM", [&](IffBuilder& out) {
        std::size_t header = out.Begin("BMHD");
        out.U16(2);
        out.U16(2);
        out.U32(0);
        for (std::uint32_t byte : {1u, 0u, std::uint32_t(compression), 0u}) {
            out.U8(byte); // planes, masking, compression, pad
        }
        out.U16(0);
        out.U8(10);
        out.U8(11);
        out.U16(320);
        out.U16(200);
        out.End(header);
        chunks(out);
        out.Chunk("BODY", body);
    });
}

// A picture to bake: wrap flags, the surface's colour, colour zero (the
// first pixel's), width and height less one, then pixels.
Bytes Bake(std::uint16_t wrapFlags, std::uint8_t width, std::uint8_t height, std::size_t pixels) {
    Bytes bytes{3,  std::uint8_t(wrapFlags >> 8), std::uint8_t(wrapFlags), 0x33, 0x66, 0x99, 0, 40,
                80, std::uint8_t(width - 1),      std::uint8_t(height - 1)};
    for (std::size_t i = 0; i < 3 * pixels; ++i) {
        bytes.push_back(std::uint8_t(i % 3 == 0 ? 0 : 40 * i));
    }
    return bytes;
}

std::vector<std::pair<std::string, Bytes>> PictureSeeds() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    auto add = [&](const char* name, Bytes bytes) { seeds.emplace_back(name, std::move(bytes)); };
    const Bytes pixels{0, 1, 2, 3, 4, 5, 250, 251, 252, 253, 254, 255};
    add("ppm-8bit", PictureInput(0, "P6\n2 2\n255\n", pixels));
    add("ppm-16bit", PictureInput(0, "P6 1 2 65535\n", pixels));
    add("ppm-comment",
        PictureInput(0, "P6\n# from the decoder\n3 1\n15\n", {0, 1, 2, 13, 14, 15, 7, 7, 7}));
    add("ppm-above-maxval", PictureInput(0, "P6 1 1 7\n", {8, 0, 0}));
    // Colour maps after an odd chunk and its pad, too short, and none.
    auto withMap = [](IffBuilder& out) {
        out.Chunk("ANNO", {'o', 'd', 'd'});
        out.Chunk("CMAP", {0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFF});
    };
    add("ilbm-cmap", PictureInput(1, "", Ilbm(withMap)));
    add("ilbm-short-cmap", PictureInput(1, "", Ilbm([](IffBuilder& out) {
                                            out.Chunk("CMAP", {0x12, 0x34});
                                        })));
    add("ilbm-no-cmap", PictureInput(1, "", Ilbm([](IffBuilder&) {})));
    // ByteRun1 bodies: a literal row and a repeated one, and one cut short.
    add("ilbm-byterun1", PictureInput(1, "", Ilbm(withMap, 1, {0x01, 0x80, 0, 0xFF, 0x40})));
    add("ilbm-byterun1-short", PictureInput(1, "", Ilbm(withMap, 1, {0x01, 0x80, 0})));
    // Paths to what the fuzzer's tree holds, and past it.
    const char* paths[] = {"Work:Brushes/Wood.iff",
                           "DH0:Art/Brushes/WOOD.IFF",
                           "Work:\xC4PFEL.iff",
                           "\xF6l.IFF",
                           "Work:Brushes/Sub/Loop/Sub/Loop/Sub/Deep.ilbm",
                           "Work:../Top.iff",
                           "Folder.iff",
                           "Brushes//Folder.iff/./Inner.iff",
                           "\334ber/stern.iff",
                           "Dangling.iff"};
    for (std::size_t i = 0; i < sizeof paths / sizeof paths[0]; ++i) {
        add(("path-" + std::to_string(i + 1)).c_str(), PictureInput(2, paths[i]));
    }
    // Every wrap, repeats with mirroring, genlock and inverse video, and the
    // largest picture.
    add("bake-flat", Bake(0, 3, 2, 6));
    add("bake-wrap-x", Bake(1, 5, 3, 15));
    add("bake-wrap-z", Bake(2, 2, 7, 14));
    add("bake-wrap-both", Bake(3, 4, 4, 16));
    add("bake-repeat-mirror", Bake(0x18, 3, 5, 15));
    add("bake-genlock-inverse", Bake(0x60, 4, 3, 12));
    add("bake-largest", Bake(0x08, 64, 64, 4096));
    return seeds;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 ||
        (std::strcmp(argv[1], "seeds") != 0 && std::strcmp(argv[1], "stress") != 0 &&
         std::strcmp(argv[1], "budget") != 0 && std::strcmp(argv[1], "pictures") != 0)) {
        std::fprintf(stderr, "Usage: MakeCorpus seeds|stress|budget|pictures <directory>\n");
        return 2;
    }
    const std::string mode = argv[1];
    const std::string directory = argv[2];
    auto files = mode == "seeds"      ? Seeds()
                 : mode == "stress"   ? StressInputs()
                 : mode == "pictures" ? PictureSeeds()
                                      : BudgetInputs();
    for (const auto& [name, bytes] : files) {
        std::string path = directory + "/" + name;
        if (!WriteBytesToFile(path, bytes)) {
            std::fprintf(stderr, "Cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
