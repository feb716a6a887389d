// Runs the real Quadwise executable on small TDDD fixtures and compares the
// whole of standard output, standard error after the banner, the exit status
// and the bytes of the LWOB file with expectations worked out by hand from the
// two formats. The sample objects are checked by independent oracles instead:
// the signed volume of the written polygons and the use of every edge.
#include "TdddBuilder.h"
#include "app/Convert.h"
#include "imagine/ImagineLoader.h"
#include "mesh/PolyFace.h"
#include "support/RunProgram.h"
#include "support/TempFile.h"
#include "system/System.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace quadwise;

using namespace std::string_literals;

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string Executable = QUADWISE_EXECUTABLE;
const std::string SourceDirectory = QUADWISE_SOURCE_DIR;

std::string Hex(const Bytes& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text += i % 16 == 0 ? (i == 0 ? "" : "\n") : " ";
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

#define EXPECT_BYTES(expected, actual) EXPECT_EQ(Hex(expected), Hex(actual))

// Big-endian words and four-character codes for writing expected bytes.
void Put32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(std::uint8_t(value >> shift));
    }
}
void PutId(Bytes& out, const char* id) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(std::uint8_t(id[i]));
    }
}
Bytes TextBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// A FORM "LWOB" with SRFS, PNTS and POLS around the given bodies; every body
// used here has even length, so no pad bytes arise.
Bytes LwobFile(const Bytes& surfaces, const Bytes& points, const Bytes& polygons) {
    Bytes file;
    PutId(file, "FORM");
    Put32(file, std::uint32_t(4 + 3 * 8 + surfaces.size() + points.size() + polygons.size()));
    PutId(file, "LWOB");
    for (auto [id, body] :
         {std::pair{"SRFS", &surfaces}, std::pair{"PNTS", &points}, std::pair{"POLS", &polygons}}) {
        PutId(file, id);
        Put32(file, std::uint32_t(body->size()));
        file.insert(file.end(), body->begin(), body->end());
    }
    return file;
}

// What a stopped conversion leaves: a FORM "LWOB" of size 4 and no chunks.
const Bytes EmptyLwob = {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'L', 'W', 'O', 'B'};

// The stage messages of a conversion that runs to the end.
std::string CompleteRunOutput(const std::string& name, const std::string& classLine, int parts,
                              const std::string& mergeLine) {
    std::string text =
        "Initializing object '" + name + "'\n" + classLine + "\n" + "Aligning normals...\n";
    for (int part = 0; part < parts; ++part) {
        text += "Aligning part " + std::to_string(part) + "\r";
    }
    text += "Checking direction...\nMerging faces into quads...\n" + mergeLine + "\n\n";
    for (const char* what : {"surfaces", "points", "polygons"}) {
        text += std::string("Writing ") + what + " of '" + name + "'\n";
    }
    return text;
}

const std::string OpenSurface = "Object is an open surface";
const std::string ClosedVolume = "Object is a closed volume";
const std::string AmbiguousMesh = "Object is ambigous (an edge connect more than 2 faces !)";

void WriteFixture(const std::string& path, const Bytes& bytes) {
    ASSERT_TRUE(WriteBytesToFile(path, bytes)) << path;
}

// The square P, Q, R, S of side 1 in the file's a, b plane, as (P, Q, R) and
// (P, R, S).
TdddObject Square(const std::string& name) {
    TdddObject square;
    square.name = name;
    square.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    square.triangles = {{0, 1, 2}, {0, 2, 3}};
    return square;
}

// The square's PNTS and POLS bodies. A file point a, b, c leaves as a, c, b;
// c = 0 is held as y = -0.0, so the written -y is +0.0 (00 00 00 00).
// The loader gives the second face the corners R, S, P; alignment across R-P
// rewrites it to S, P, R; the plane gives a direction sum of 0, so nothing
// flips; the merge joins it to the first face across side 3 (R to P) with
// the quad p1, p2, t, p0 = Q, R, S, P.
const Bytes SquarePoints = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // P 0, 0, 0
    0x3F, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // Q 1, 0, 0
    0x3F, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00, // R 1, 0, 1
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00, // S 0, 0, 1
};
const Bytes SquarePolygons = {0x00, 0x04, 0x00, 0x01, 0x00, 0x02,
                              0x00, 0x03, 0x00, 0x00, 0x00, 0x01};

std::string SquareOutput(const std::string& name) {
    return CompleteRunOutput(name, OpenSurface, 1, "Merged 1 faces,0 were ambigous");
}

// An LWOB file read back chunk by chunk, with its structure checked on the way.
struct LwobContents {
    std::string problem; // empty when the structure is sound
    std::vector<std::string> chunkOrder;
    Bytes surfaces;
    std::vector<std::array<float, 3>> points;
    std::vector<std::vector<int>> polygons;
    std::vector<int> polygonSurfaces;
};

std::uint32_t Get32(const Bytes& bytes, std::size_t at) {
    return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
           std::uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
}
int Get16(const Bytes& bytes, std::size_t at) {
    return bytes[at] << 8 | bytes[at + 1];
}

LwobContents ReadLwob(const Bytes& file) {
    LwobContents contents;
    if (file.size() < 12 || std::memcmp(file.data(), "FORM", 4) != 0 ||
        std::memcmp(file.data() + 8, "LWOB", 4) != 0) {
        contents.problem = "not a FORM LWOB";
        return contents;
    }
    if (Get32(file, 4) != file.size() - 8) {
        contents.problem = "FORM size " + std::to_string(Get32(file, 4)) + " for a file of " +
                           std::to_string(file.size()) + " bytes";
        return contents;
    }
    std::size_t at = 12;
    while (at < file.size()) {
        if (file.size() - at < 8) {
            contents.problem = "chunk header cut short";
            return contents;
        }
        std::string id(file.begin() + long(at), file.begin() + long(at) + 4);
        std::size_t size = Get32(file, at + 4);
        at += 8;
        if (size > file.size() - at) {
            contents.problem = "chunk " + id + " runs past the FORM";
            return contents;
        }
        Bytes body(file.begin() + long(at), file.begin() + long(at + size));
        at += size + (size & 1);
        contents.chunkOrder.push_back(id);
        if (id == "SRFS") {
            contents.surfaces = body;
        } else if (id == "PNTS") {
            if (size % 12 != 0) {
                contents.problem = "PNTS body not a multiple of 12";
                return contents;
            }
            for (std::size_t p = 0; p < size; p += 12) {
                std::array<float, 3> point{};
                for (int k = 0; k < 3; ++k) {
                    std::uint32_t bits = Get32(body, p + 4 * std::size_t(k));
                    std::memcpy(&point[std::size_t(k)], &bits, 4);
                }
                contents.points.push_back(point);
            }
        } else if (id == "POLS") {
            std::size_t p = 0;
            while (p < size) {
                int count = size - p >= 2 ? Get16(body, p) : 0;
                if (count == 0 || size - p < 2 * std::size_t(count) + 4) {
                    contents.problem = "POLS entry cut short";
                    return contents;
                }
                std::vector<int> polygon;
                for (int v = 0; v < count; ++v) {
                    polygon.push_back(Get16(body, p + 2 + 2 * std::size_t(v)));
                }
                contents.polygonSurfaces.push_back(Get16(body, p + 2 + 2 * std::size_t(count)));
                contents.polygons.push_back(polygon);
                p += 2 * std::size_t(count) + 4;
            }
        }
    }
    return contents;
}

// Six times the signed volume enclosed by the polygons, each fanned from its
// first corner; positive when (p1 - p0) x (p2 - p0) points out of the body.
double SignedVolume(const LwobContents& contents) {
    double sixTimes = 0;
    for (const auto& polygon : contents.polygons) {
        const auto& a = contents.points[std::size_t(polygon[0])];
        for (std::size_t i = 1; i + 1 < polygon.size(); ++i) {
            const auto& b = contents.points[std::size_t(polygon[i])];
            const auto& c = contents.points[std::size_t(polygon[i + 1])];
            sixTimes += double(a[0]) * (double(b[1]) * c[2] - double(b[2]) * c[1]) +
                        double(a[1]) * (double(b[2]) * c[0] - double(b[0]) * c[2]) +
                        double(a[2]) * (double(b[0]) * c[1] - double(b[1]) * c[0]);
        }
    }
    return sixTimes / 6;
}

// How often each directed edge (from, to) is walked by the polygons.
std::map<std::pair<int, int>, int> DirectedEdges(const LwobContents& contents) {
    std::map<std::pair<int, int>, int> uses;
    for (const auto& polygon : contents.polygons) {
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            ++uses[{polygon[i], polygon[(i + 1) % polygon.size()]}];
        }
    }
    return uses;
}

class ScopedMemoryBudget {
  public:
    explicit ScopedMemoryBudget(std::uint64_t bytes) { SetMemoryBudget(bytes); }
    ~ScopedMemoryBudget() { SetMemoryBudget(DefaultMemoryBudget); }
    ScopedMemoryBudget(const ScopedMemoryBudget&) = delete;
    ScopedMemoryBudget& operator=(const ScopedMemoryBudget&) = delete;
};

// ---------------------------------------------------------------------------

TEST(EndToEnd, SquareOfTwoTrianglesBecomesOneQuad) {
    testsupport::TempDirectory scratch;
    WriteFixture(scratch.Join("square.iob"), MakeTddd(Square("Square")));

    ProgramRun run = RunProgram(Executable, {scratch.Join("square.iob"), scratch.Join("out.lwo")});

    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardOutput, "Initializing object 'Square'\n"
                                  "Object is an open surface\n"
                                  "Aligning normals...\n"
                                  "Aligning part 0\r"
                                  "Checking direction...\n"
                                  "Merging faces into quads...\n"
                                  "Merged 1 faces,0 were ambigous\n"
                                  "\n"
                                  "Writing surfaces of 'Square'\n"
                                  "Writing points of 'Square'\n"
                                  "Writing polygons of 'Square'\n");
    EXPECT_EQ(AfterBanner(run.standardError), "");
    const Bytes expected = {
        'F',  'O',  'R',  'M',  0x00, 0x00, 0x00, 0x60, 'L',  'W',  'O',  'B', // 96 bytes
        'S',  'R',  'F',  'S',  0x00, 0x00, 0x00, 0x08, 'S',  'q',  'u',  'a',
        'r',  'e',  0x00, 0x00,                                                 // name, 2 zeros
        'P',  'N',  'T',  'S',  0x00, 0x00, 0x00, 0x30,                         // 4 points
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // P
        0x3F, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // Q
        0x3F, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00, // R
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00, // S
        'P',  'O',  'L',  'S',  0x00, 0x00, 0x00, 0x0C,                         // one quad
        0x00, 0x04, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, // Q R S P, 1
    };
    EXPECT_BYTES(expected, ReadBytesFromFile(scratch.Join("out.lwo")));
}

TEST(EndToEnd, WrongArgumentCountPrintsUsage) {
    testsupport::TempDirectory scratch;
    WriteFixture(scratch.Join("square.iob"), MakeTddd(Square("Square")));
    const std::string in = scratch.Join("square.iob");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {in},
        {in, scratch.Join("a.lwo"), "Prefix_", "extra"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(testing::Message() << arguments.size() << " arguments");
        ProgramRun run = RunProgram(Executable, arguments);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.standardOutput, "");
        EXPECT_EQ(AfterBanner(run.standardError),
                  "Usage: imagine-objname-in lightwave-objname-out (surface-prefix)\n");
    }
    EXPECT_FALSE(FileExists(scratch.Join("a.lwo")));
}

TEST(EndToEnd, UnreadableInputIsBadFileAndCreatesNoOutput) {
    testsupport::TempDirectory scratch;
    // A well-formed IFF of the wrong type, and a file that is no IFF at all.
    WriteFixture(scratch.Join("object.lwo"), EmptyLwob);
    WriteFixture(scratch.Join("text.iob"), Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
    const std::string cases[] = {
        scratch.Join("missing.iob"),
        scratch.Join("-h"), // a leading dash is still a file name
        scratch.Join("object.lwo"),
        scratch.Join("text.iob"),
    };
    for (const std::string& input : cases) {
        SCOPED_TRACE(input);
        const std::string output = scratch.Join("out.lwo");
        ProgramRun run = RunProgram(Executable, {input, output});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.standardOutput, "");
        EXPECT_EQ(AfterBanner(run.standardError), "Error: Bad file\n");
        EXPECT_FALSE(FileExists(output));
    }
}

TEST(EndToEnd, OutputInMissingDirectoryRunsNoStage) {
    testsupport::TempDirectory scratch;
    WriteFixture(scratch.Join("square.iob"), MakeTddd(Square("Square")));
    const std::string output = scratch.Join("no-such-directory/out.lwo");

    ProgramRun run = RunProgram(Executable, {scratch.Join("square.iob"), output});

    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.standardOutput, ""); // not even "Initializing object"
    EXPECT_EQ(AfterBanner(run.standardError),
              "Error: Cannot create '" + output + "': " + std::strerror(ENOENT) + "\n");
    EXPECT_FALSE(FileExists(output));
}

TEST(EndToEnd, FullDeviceIsAWriteError) {
    if (!FileExists("/dev/full")) {
        GTEST_SKIP() << "/dev/full is not available";
    }
    testsupport::TempDirectory scratch;
    WriteFixture(scratch.Join("square.iob"), MakeTddd(Square("Square")));

    ProgramRun run = RunProgram(Executable, {scratch.Join("square.iob"), "/dev/full"});

    EXPECT_EQ(run.exitStatus, 1);
    // The file opens, so every stage runs; the bytes never arrive.
    EXPECT_EQ(run.standardOutput, SquareOutput("Square"));
    EXPECT_EQ(AfterBanner(run.standardError),
              std::string("Error: Cannot write '/dev/full': ") + std::strerror(ENOSPC) + "\n");
}

TEST(EndToEnd, SurfaceNameIsPrefixThenObjectName) {
    // A prefix that shows where a cut falls: character i is '0' + i % 10.
    std::string longPrefix;
    for (int i = 0; i < 300; ++i) {
        longPrefix += char('0' + i % 10);
    }
    struct Case {
        const char* label;
        std::string objectName; // empty: no NAME chunk
        std::vector<std::string> prefix;
        std::string shownName;
        Bytes surfaces;
    };
    const Case cases[] = {
        {"prefix", "Cube", {"Metal_"}, "Cube", TextBytes("Metal_Cube\0\0"s)},
        {"no prefix", "Cube", {}, "Cube", TextBytes("Cube\0\0"s)},
        {"empty prefix", "Cube", {""}, "Cube", TextBytes("Cube\0\0"s)},
        {"odd length", "Cubes", {}, "Cubes", TextBytes("Cubes\0"s)},
        {"no NAME chunk", "", {}, "Default", TextBytes("Default\0"s)},
        // Cut to 255 characters, so the object's name is cut off entirely.
        {"300-character prefix",
         "Cube",
         {longPrefix},
         "Cube",
         TextBytes(longPrefix.substr(0, 255) + "\0"s)},
    };
    testsupport::TempDirectory scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteFixture(scratch.Join("in.iob"), MakeTddd(Square(c.objectName)));
        std::vector<std::string> arguments = {scratch.Join("in.iob"), scratch.Join("out.lwo")};
        arguments.insert(arguments.end(), c.prefix.begin(), c.prefix.end());

        ProgramRun run = RunProgram(Executable, arguments);

        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.standardOutput, SquareOutput(c.shownName));
        EXPECT_EQ(AfterBanner(run.standardError), "");
        EXPECT_BYTES(LwobFile(c.surfaces, SquarePoints, SquarePolygons),
                     ReadBytesFromFile(scratch.Join("out.lwo")));
    }
}

// The three faces (P0, P1, P2), (P1, P0, P3), (P1, P0, P4) all name edge 0:
// the object is ambiguous, and the third face is linked to nothing, so it is a
// part of its own and is never joined, although it lies in the plane of the
// first. Alignment rewrites the second face to (P3, P1, P0); its fold with the
// first gives a direction sum of +2, so neither part flips.
TEST(EndToEnd, AmbiguousObjectRunsEveryStage) {
    TdddObject fin;
    fin.name = "Fin";
    fin.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, -1, 0}};
    fin.triangles = {{0, 1, 2}, {1, 0, 3}, {1, 0, 4}};
    testsupport::TempDirectory scratch;
    WriteFixture(scratch.Join("fin.iob"), MakeTddd(fin));

    ProgramRun run = RunProgram(Executable, {scratch.Join("fin.iob"), scratch.Join("fin.lwo")});

    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardOutput, "Initializing object 'Fin'\n"
                                  "Object is ambigous (an edge connect more than 2 faces !)\n"
                                  "Aligning normals...\n"
                                  "Aligning part 0\rAligning part 1\r"
                                  "Checking direction...\n"
                                  "Merging faces into quads...\n"
                                  "Merged 0 faces,0 were ambigous\n"
                                  "\n"
                                  "Writing surfaces of 'Fin'\n"
                                  "Writing points of 'Fin'\n"
                                  "Writing polygons of 'Fin'\n");
    EXPECT_EQ(AfterBanner(run.standardError), "");
    const Bytes points = {
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 0, 0, 0
        0x3F, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 1, 0, 0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00, // 0, 0, 1
        0x00, 0x00, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 0, 1, 0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xBF, 0x80, 0x00, 0x00, // 0, 0, -1
    };
    const Bytes polygons = {
        0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x01, // P0 P1 P2
        0x00, 0x03, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, // P3 P1 P0
        0x00, 0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01, 0x00, 0x01, // P0 P4 P1
    };
    EXPECT_BYTES(LwobFile(TextBytes("Fin\0"s), points, polygons),
                 ReadBytesFromFile(scratch.Join("fin.lwo")));
}

// DESC Root, DESC Child, TOBJ, TOBJ: the cube below the root is loaded and
// dropped, only the root's one triangle is converted and written, and the
// user is told so.
TEST(EndToEnd, OnlyTheRootObjectIsWrittenWithAWarning) {
    TdddObject root;
    root.name = "Root";
    root.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    root.triangles = {{0, 1, 2}};
    TdddObject child = Cube(1.0);
    child.name = "Child";
    testsupport::TempDirectory scratch;
    WriteFixture(scratch.Join("tree.iob"), MakeForm("TDDD", [&](IffBuilder& out) {
                     std::size_t object = out.Begin("OBJ ");
                     WriteDescription(out, root);
                     WriteDescription(out, child);
                     out.Chunk("TOBJ", {});
                     out.Chunk("TOBJ", {});
                     out.End(object);
                 }));

    ProgramRun run = RunProgram(Executable, {scratch.Join("tree.iob"), scratch.Join("tree.lwo")});

    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.standardOutput,
              CompleteRunOutput("Root", OpenSurface, 1, "Merged 0 faces,0 were ambigous"));
    EXPECT_EQ(AfterBanner(run.standardError),
              "Warning: 1 other object in this file is not converted; quadwise-batch converts "
              "whole files\n");
    const Bytes points = {
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 0, 0, 0
        0x3F, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 1, 0, 0
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3F, 0x80, 0x00, 0x00, // 0, 0, 1
    };
    const Bytes polygons = {0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x01};
    EXPECT_BYTES(LwobFile(TextBytes("Root\0\0"s), points, polygons),
                 ReadBytesFromFile(scratch.Join("tree.lwo")));
}

// The triangle (P, Q, R) and a pinched face (X, Y, Y) whose first edge is one
// side of the triangle: alignment reaches it from the triangle and finds no
// corner off the shared side. The message names the triangle's side.
TEST(EndToEnd, PinchedNeighbourStopsAlignment) {
    struct Case {
        const char* message;
        std::vector<std::array<std::uint32_t, 2>> extraEdges;
        std::array<std::uint32_t, 3> pinchedFace;
    };
    const Case cases[] = {
        {"PolyFace::AlignNormals / Interal Error 2", {{1, 1}, {1, 0}}, {0, 3, 4}}, // P Q Q
        {"PolyFace::AlignNormals / Interal Error 3", {{2, 2}, {2, 1}}, {1, 3, 4}}, // Q R R
        {"PolyFace::AlignNormals / Interal Error 4", {{0, 0}, {0, 2}}, {2, 3, 4}}, // R P P
    };
    testsupport::TempDirectory scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TdddObject pinch;
        pinch.name = "Pinch";
        pinch.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        pinch.edges = {{0, 1}, {1, 2}, {2, 0}};
        pinch.edges.insert(pinch.edges.end(), c.extraEdges.begin(), c.extraEdges.end());
        pinch.faces = {{0, 1, 2}, c.pinchedFace};
        WriteFixture(scratch.Join("pinch.iob"), MakeTddd(pinch));

        ProgramRun run =
            RunProgram(Executable, {scratch.Join("pinch.iob"), scratch.Join("pinch.lwo")});

        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.standardOutput, "Initializing object 'Pinch'\n"
                                      "Object is an open surface\n"
                                      "Aligning normals...\n"
                                      "Aligning part 0\r" +
                                          std::string(c.message) + "\n");
        EXPECT_EQ(AfterBanner(run.standardError), "");
        EXPECT_BYTES(EmptyLwob, ReadBytesFromFile(scratch.Join("pinch.lwo")));
    }
}

// The bundled samples, checked by what their geometry demands rather than by
// their bytes: the written points are the file's a, c, b; closed bodies enclose
// their volume with every edge walked once each way; the open sheet keeps the
// winding of its first triangle, so its area vector is 4 along -y.
TEST(EndToEnd, SamplesComeOutOrientedAndMerged) {
    struct Sample {
        const char* file;
        const char* name;
        std::string surfaces; // the SRFS body
        std::string classLine;
        int parts;
        const char* mergeLine;
        std::vector<std::array<double, 3>> filePoints;
        int quads, triangles;
        bool closed;
        double volume;
        std::array<double, 3> areaVector;
        std::vector<std::vector<int>> polygons; // empty: not checked one by one
    };
    std::vector<std::array<double, 3>> cube, twoParts, sheet;
    for (int i = 0; i < 8; ++i) {
        cube.push_back({(i & 1) ? 2.0 : 0.0, (i & 2) ? 2.0 : 0.0, (i & 4) ? 2.0 : 0.0});
        twoParts.push_back({(i & 1) ? 1.0 : 0.0, (i & 2) ? 1.0 : 0.0, (i & 4) ? 1.0 : 0.0});
    }
    twoParts.insert(twoParts.end(), {{3, 0, 0}, {4, 0, 0}, {3, 1, 0}, {3, 0, 1}});
    for (int row = 0; row <= 2; ++row) {
        for (int column = 0; column <= 2; ++column) {
            sheet.push_back({double(column), double(row), 0.0});
        }
    }
    const Sample samples[] = {
        {"cube.iob",
         "Cube",
         "Cube\0\0"s,
         ClosedVolume,
         1,
         "Merged 6 faces,0 were ambigous",
         cube,
         6,
         0,
         true,
         8.0,
         {0, 0, 0},
         {}},
        // The inward tetrahedron is a part of its own and must be turned alone.
        {"twoparts.iob",
         "TwoParts",
         "TwoParts\0\0"s,
         ClosedVolume,
         2,
         "Merged 6 faces,0 were ambigous",
         twoParts,
         6,
         4,
         true,
         1.0 + 1.0 / 6.0,
         {0, 0, 0},
         {}},
        // Greedy merging: the first two triangles are ambiguous as seeds, and
        // the fifth once more when it is popped with two flat neighbours left.
        {"sheet.iob",
         "Sheet",
         "Sheet\0"s,
         OpenSurface,
         1,
         "Merged 4 faces,3 were ambigous",
         sheet,
         4,
         0,
         false,
         0.0,
         {0, -4, 0},
         {{1, 4, 3, 0}, {2, 5, 4, 1}, {4, 7, 6, 3}, {5, 8, 7, 4}}},
    };
    testsupport::TempDirectory scratch;
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.file);
        const std::string output = scratch.Join("sample.lwo");
        ProgramRun run =
            RunProgram(Executable, {SourceDirectory + "/examples/" + sample.file, output});

        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.standardOutput,
                  CompleteRunOutput(sample.name, sample.classLine, sample.parts, sample.mergeLine));
        EXPECT_EQ(AfterBanner(run.standardError), "");

        LwobContents lwob = ReadLwob(ReadBytesFromFile(output));
        ASSERT_EQ(lwob.problem, "");
        EXPECT_EQ(lwob.chunkOrder, (std::vector<std::string>{"SRFS", "PNTS", "POLS"}));
        EXPECT_EQ(lwob.surfaces, TextBytes(sample.surfaces));

        ASSERT_EQ(lwob.points.size(), sample.filePoints.size());
        for (std::size_t i = 0; i < lwob.points.size(); ++i) {
            const auto& p = sample.filePoints[i];
            EXPECT_EQ(lwob.points[i], (std::array<float, 3>{float(p[0]), float(p[2]), float(p[1])}))
                << "point " << i;
        }

        int quads = 0, triangles = 0;
        for (std::size_t i = 0; i < lwob.polygons.size(); ++i) {
            const auto& polygon = lwob.polygons[i];
            quads += polygon.size() == 4;
            triangles += polygon.size() == 3;
            EXPECT_EQ(lwob.polygonSurfaces[i], 1);
            for (int corner : polygon) {
                ASSERT_LT(std::size_t(corner), lwob.points.size()) << "polygon " << i;
            }
        }
        EXPECT_EQ(quads, sample.quads);
        EXPECT_EQ(triangles, sample.triangles);
        if (!sample.polygons.empty()) {
            EXPECT_EQ(lwob.polygons, sample.polygons);
        }

        // A consistent winding walks no edge twice the same way; a closed body
        // walks each of its edges once each way.
        auto edges = DirectedEdges(lwob);
        for (const auto& [edge, uses] : edges) {
            EXPECT_EQ(uses, 1) << "edge " << edge.first << " -> " << edge.second;
            if (sample.closed) {
                EXPECT_EQ(edges.count({edge.second, edge.first}), 1u)
                    << "edge " << edge.first << " -> " << edge.second << " has no twin";
            }
        }
        if (sample.closed) {
            EXPECT_NEAR(SignedVolume(lwob), sample.volume, 1e-9);
        }
        std::array<double, 3> area{};
        for (const auto& polygon : lwob.polygons) {
            for (std::size_t i = 0; i < polygon.size(); ++i) {
                const auto& a = lwob.points[std::size_t(polygon[i])];
                const auto& b = lwob.points[std::size_t(polygon[(i + 1) % polygon.size()])];
                area[0] += (double(a[1]) * b[2] - double(a[2]) * b[1]) / 2;
                area[1] += (double(a[2]) * b[0] - double(a[0]) * b[2]) / 2;
                area[2] += (double(a[0]) * b[1] - double(a[1]) * b[0]) / 2;
            }
        }
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(area[std::size_t(k)], sample.areaVector[std::size_t(k)], 1e-9)
                << "area vector component " << k;
        }
    }
}

// Loading fits in the budget but the point table of the topology does not:
// the stage's text goes to standard output and a chunkless FORM is left.
TEST(EndToEndInProcess, TopologyOutOfMemoryLeavesEmptyForm) {
    testsupport::TempDirectory scratch;
    const std::string input = scratch.Join("many.iob");
    const std::string output = scratch.Join("many.lwo");
    const std::int32_t pointCount = 3000;
    WriteFixture(input, MakeTddd(SeparateTriangles(pointCount / 3)));

    // What a load of this file holds once it is done, loader included.
    const std::uint64_t before = MemoryInUse();
    std::uint64_t loaded = 0;
    {
        ImagineLoader loader;
        loader.createObject = CreatePolyFace;
        Object* object = loader.Load(input.c_str());
        ASSERT_NE(object, nullptr) << (loader.error != nullptr ? loader.error : "");
        loaded = MemoryInUse() - before;
        delete object;
    }
    ASSERT_EQ(MemoryInUse(), before);

    int status = -1;
    std::string standardOutput, standardError;
    {
        // The point table needs a slot per point before its first record;
        // leave room for half of those slots.
        ScopedMemoryBudget budget(before + loaded + pointCount * sizeof(Point*) / 2);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        status = Convert(input.c_str(), output.c_str(), nullptr);
        standardOutput = testing::internal::GetCapturedStdout();
        standardError = testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(MemoryBudget(), DefaultMemoryBudget);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(standardOutput, "Initializing object 'Separate'\nOut of memory\n");
    EXPECT_EQ(standardError, "");
    EXPECT_BYTES(EmptyLwob, ReadBytesFromFile(output));
    EXPECT_EQ(MemoryInUse(), before);

    // The same file converts with the default budget: the budget alone stopped it.
    testing::internal::CaptureStdout();
    status = Convert(input.c_str(), output.c_str(), nullptr);
    standardOutput = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0) << standardOutput;
    EXPECT_EQ(ReadLwob(ReadBytesFromFile(output)).points.size(), std::size_t(pointCount));
}

} // namespace
