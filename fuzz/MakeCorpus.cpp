// Writes TDDD files for fuzzing:
//   MakeCorpus seeds <directory>   the small seed corpus of fuzz/corpus: one file
//                                  per shape or fault the loader and the stages
//                                  treat differently, each a few hundred bytes;
//   MakeCorpus stress <directory>  the adversarial inputs of up to 1 MiB whose
//                                  time and memory fuzz/measure-stress.sh takes;
//   MakeCorpus budget <directory>  files far beyond 1 MiB that ask for more
//                                  memory than the budget allows.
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
    // What no output holds beside a mesh: textures and brushes of every
    // version, a Forms object, a ground, lamps of every kind, and values
    // that make no object (a sphere of radius 0, a sun whose axes are zero).
    add("extras.iob", [] {
        TdddObject box = Cube(1.0);
        box.name = "Box";
        box.specular = 0x80FF80;
        box.properties = std::array<std::uint8_t, 8>{0, 200, 30, 60, 40, 0, 1, 0};
        box.transmit = 0x404040;
        for (const char* id : {"TXT1", "TXT3", "TXT4", "BRS1", "BRS2", "BRS3", "BRS4", "BRS5"}) {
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

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "seeds") != 0 && std::strcmp(argv[1], "stress") != 0 &&
                      std::strcmp(argv[1], "budget") != 0)) {
        std::fprintf(stderr, "Usage: MakeCorpus seeds|stress|budget <directory>\n");
        return 2;
    }
    const std::string mode = argv[1];
    const std::string directory = argv[2];
    auto files = mode == "seeds" ? Seeds() : mode == "stress" ? StressInputs() : BudgetInputs();
    for (const auto& [name, bytes] : files) {
        std::string path = directory + "/" + name;
        if (!WriteBytesToFile(path, bytes)) {
            std::fprintf(stderr, "Cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
