// The chunks of one description: FRACT values and the axis mapping, the frame
// built from AXIS, how FACE chains its edges, colour lists, repeated chunks,
// counts that promise more than the body holds, and NAME.
#include "imagine/ImagineLoader.h"
#include "support/LoaderFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace quadwise;

namespace {

using RawPoint = std::array<std::uint32_t, 3>;

// PNTS with the FRACT bit patterns as given.
void RawPointsChunk(IffBuilder& out, const std::vector<RawPoint>& points) {
    std::size_t size = out.Begin("PNTS");
    out.U16(std::uint32_t(points.size()));
    for (const RawPoint& point : points) {
        out.U32(point[0]);
        out.U32(point[1]);
        out.U32(point[2]);
    }
    out.End(size);
}

void VectorChunk(IffBuilder& out, const char* id, const std::vector<Point3>& vectors) {
    std::size_t size = out.Begin(id);
    for (const Point3& v : vectors) {
        out.Fract(v[0]);
        out.Fract(v[1]);
        out.Fract(v[2]);
    }
    out.End(size);
}

// A colour list: a count, then red, green, blue per face.
void ColourChunk(IffBuilder& out, const char* id, const std::vector<std::uint32_t>& words) {
    std::size_t size = out.Begin(id);
    out.U16(std::uint32_t(words.size()));
    for (std::uint32_t word : words) {
        out.U8(word >> 16);
        out.U8(word >> 8);
        out.U8(word);
    }
    out.End(size);
}

Loaded LoadDescription(const std::function<void(IffBuilder&)>& body) {
    return LoadBytes(OneDescription(body));
}

void ExpectVector(const Vector& v, float x, float y, float z) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

const std::vector<Point3> SixPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0},
                                       {1, 1, 0}, {2, 0, 0}, {2, 1, 0}};

} // namespace

TEST(ChunkReaders, FractBitPatternsConvertToNearestFloat) {
    struct Case {
        std::uint32_t bits;
        float value;
    };
    const Case cases[] = {
        {0x00000000, 0.0f},
        {0x00010000, 1.0f},
        {0xFFFF0000, -1.0f},
        {0x00008000, 0.5f},
        {0x00000001, 1.0f / 65536.0f},
        {0xFFFFFFFF, -1.0f / 65536.0f},
        {0x80000000, -32768.0f},
        // (2^31 - 1) / 65536 is not a float; the nearest is 32768.
        {0x7FFFFFFF, 32768.0f},
        // 256 + 2^-16 lies half-way between two floats; the tie goes to even.
        {0x01000001, 256.0f},
        // 24 significant bits still fit exactly.
        {0x00FFFFFF, 255.9999847412109375f},
        {0xFFFE8000, -1.5f},
    };
    std::vector<RawPoint> raw;
    for (const Case& c : cases) {
        raw.push_back({c.bits, c.bits, c.bits});
    }
    Loaded loaded = LoadDescription([&](IffBuilder& out) { RawPointsChunk(out, raw); });
    ASSERT_NE(loaded.root, nullptr);
    ASSERT_EQ(loaded.root->points.count, std::int32_t(std::size(cases)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "bits 0x" << std::hex << cases[i].bits);
        // a, b, c are held as x = a, y = -c, z = b.
        ExpectVector(*loaded.root->points[std::int32_t(i)], cases[i].value, -cases[i].value,
                     cases[i].value);
    }
}

TEST(ChunkReaders, PointsAndPositionMapFileAxes) {
    Loaded loaded = LoadDescription([](IffBuilder& out) {
        VectorChunk(out, "POSI", {{1, 2, 3}});
        PointsChunk(out, {{1, 2, 3}, {-0.5, 0.25, -8}});
    });
    ASSERT_NE(loaded.root, nullptr);
    const Object& root = *loaded.root;
    ASSERT_EQ(root.points.count, 2);
    ExpectVector(*root.points[0], 1.0f, -3.0f, 2.0f);
    ExpectVector(*root.points[1], -0.5f, 8.0f, 0.25f);
    ExpectVector(root.axis.org, 1.0f, -3.0f, 2.0f);
    // No chunk sets the size; it keeps its initial value.
    ExpectVector(root.axis.size, 1.0f, 1.0f, 1.0f);
}

TEST(ChunkReaders, AxisKeepsZAndBuildsRightHandedUnitFrame) {
    struct Case {
        const char* name;
        std::vector<Point3> directions; // x, y, z as the file gives them
        Matrix expected;
        float tolerance; // 0: exact
    };
    const float half = 0.70710678f;
    const Matrix upright = {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
    const Case cases[] = {
        {"unit axes", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, upright, 0.0f},
        {"y direction ignored when zero", {{1, 0, 0}, {0, 0, 0}, {0, 0, 1}}, upright, 0.0f},
        {"y direction ignored when wrong", {{1, 0, 0}, {1, 1, 1}, {0, 0, 1}}, upright, 0.0f},
        {"lengths 2 and 3 normalised", {{2, 0, 0}, {0, 1, 0}, {0, 0, 3}}, upright, 0.0f},
        {"x not perpendicular to z",
         {{1, 1, 0}, {0, 1, 0}, {0, 0, 1}},
         {{half, 0, half}, {-half, 0, half}, {0, -1, 0}},
         1e-6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded =
            LoadDescription([&](IffBuilder& out) { VectorChunk(out, "AXIS", c.directions); });
        ASSERT_NE(loaded.root, nullptr);
        const Matrix& dir = loaded.root->axis.dir;
        const Vector* rows[] = {&dir.x, &dir.y, &dir.z};
        const Vector* wanted[] = {&c.expected.x, &c.expected.y, &c.expected.z};
        for (int r = 0; r < 3; ++r) {
            SCOPED_TRACE(testing::Message() << "row " << r);
            if (c.tolerance == 0.0f) {
                // == on values: a zero may carry either sign.
                ExpectVector(*rows[r], wanted[r]->x, wanted[r]->y, wanted[r]->z);
            } else {
                EXPECT_NEAR(rows[r]->x, wanted[r]->x, c.tolerance);
                EXPECT_NEAR(rows[r]->y, wanted[r]->y, c.tolerance);
                EXPECT_NEAR(rows[r]->z, wanted[r]->z, c.tolerance);
            }
            const Vector& v = *rows[r];
            EXPECT_NEAR(std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z), 1.0,
                        1e-6);
        }
        // Orthogonal and right-handed: x · y = 0 and x × y = z.
        EXPECT_NEAR(double(dir.x.x) * dir.y.x + double(dir.x.y) * dir.y.y +
                        double(dir.x.z) * dir.y.z,
                    0.0, 1e-6);
        EXPECT_NEAR(double(dir.x.y) * dir.y.z - double(dir.x.z) * dir.y.y, dir.z.x, 1e-6);
        EXPECT_NEAR(double(dir.x.z) * dir.y.x - double(dir.x.x) * dir.y.z, dir.z.y, 1e-6);
        EXPECT_NEAR(double(dir.x.x) * dir.y.y - double(dir.x.y) * dir.y.x, dir.z.z, 1e-6);
    }
}

TEST(ChunkReaders, FaceEdgesChainHeadToTail) {
    // Each case is built so that its row is the first of the six tests that
    // holds: (a,b) (a,c) (b,a) (b,c) (c,a) (c,b), where the first edge's second
    // end is the next edge's first end.
    struct Case {
        const char* name;
        std::vector<EdgePair> edges;
        FaceTriple listed;
        FaceTriple stored;
    };
    const std::vector<EdgePair> cycle = {{0, 1}, {1, 2}, {2, 0}};
    const Case cases[] = {
        {"a b c, listed in order", cycle, {0, 1, 2}, {0, 1, 2}},
        {"a c b, listed 1 0 2", cycle, {1, 0, 2}, {1, 2, 0}},
        {"a c b, listed 2 1 0", cycle, {2, 1, 0}, {2, 0, 1}},
        {"b a c", {{0, 1}, {2, 0}, {2, 1}}, {0, 1, 2}, {1, 0, 2}},
        {"b c a", {{1, 0}, {1, 2}, {2, 0}}, {0, 1, 2}, {1, 2, 0}},
        {"c a b", {{1, 0}, {2, 0}, {2, 1}}, {0, 1, 2}, {2, 0, 1}},
        {"c b a", {{1, 0}, {2, 0}, {1, 2}}, {0, 1, 2}, {2, 1, 0}},
        // Indices name edges of the table, not positions in the face.
        {"b c a among other edges", {{3, 4}, {1, 2}, {4, 5}, {2, 0}, {1, 0}}, {4, 1, 3}, {1, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded = LoadDescription([&](IffBuilder& out) {
            PointsChunk(out, SixPoints);
            EdgesChunk(out, c.edges);
            FacesChunk(out, {c.listed});
        });
        ASSERT_NE(loaded.root, nullptr);
        ASSERT_EQ(loaded.root->faces.count, 1);
        const IndexedFace& face = *loaded.root->faces[0];
        EXPECT_EQ(face.edge0, std::int32_t(c.stored[0]));
        EXPECT_EQ(face.edge1, std::int32_t(c.stored[1]));
        EXPECT_EQ(face.edge2, std::int32_t(c.stored[2]));
        EXPECT_EQ(c.edges[std::size_t(face.edge0)][1], c.edges[std::size_t(face.edge1)][0])
            << "the second edge must begin where the first ends";
    }
}

TEST(ChunkReaders, FaceWithoutChainIsReportedAndLoadingGoesOn) {
    // Edges 0, 1, 2 share no end point; 3 and 4 close a triangle with edge 0.
    const std::vector<EdgePair> edges = {{0, 1}, {2, 3}, {4, 5}, {1, 2}, {2, 0}};
    testing::internal::CaptureStdout();
    Loaded loaded = LoadDescription([&](IffBuilder& out) {
        PointsChunk(out, SixPoints);
        EdgesChunk(out, edges);
        FacesChunk(out, {{0, 3, 4}, {0, 3, 4}, {0, 3, 4}, {0, 3, 4}, {0, 1, 2}});
        NameChunk(out, "Later");
    });
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "Imagine Loader : Internal logic error in FACE 4\n");
    ASSERT_NE(loaded.root, nullptr);
    EXPECT_EQ(loaded.error, nullptr);
    EXPECT_STREQ(loaded.root->name, "Later");
    ASSERT_EQ(loaded.root->faces.count, 5);
    for (std::int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(loaded.root->faces[i]->edge0, 0);
        EXPECT_EQ(loaded.root->faces[i]->edge1, 3);
        EXPECT_EQ(loaded.root->faces[i]->edge2, 4);
    }
    const IndexedFace& odd = *loaded.root->faces[4];
    EXPECT_EQ(odd.edge0, 1);
    EXPECT_EQ(odd.edge1, 0);
    EXPECT_EQ(odd.edge2, 2);
}

TEST(ChunkReaders, ColourListAppliesOnlyWhenItsCountIsTheFaceCount) {
    struct List {
        const char* id;
        std::uint32_t IndexedFace::*word;
    };
    const List lists[] = {
        {"CLST", &IndexedFace::colour},
        {"RLST", &IndexedFace::reflect},
        {"TLST", &IndexedFace::transmit},
    };
    for (const List& list : lists) {
        SCOPED_TRACE(list.id);
        Loaded loaded = LoadDescription([&](IffBuilder& out) {
            // Before FACE there is no face to colour: the list is dropped whole.
            ColourChunk(out, list.id, {0x00777777, 0x00777777});
            PointsChunk(out, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
            EdgesChunk(out, {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 0}});
            FacesChunk(out, {{0, 1, 2}, {2, 3, 4}});
            ColourChunk(out, list.id, {0x00123456, 0x00ABCDEF});
            // One entry short and one too many: nothing stored.
            ColourChunk(out, list.id, {0x00010203});
            ColourChunk(out, list.id, {0x00040506, 0x00070809, 0x000A0B0C});
            NameChunk(out, "Coloured");
        });
        ASSERT_NE(loaded.root, nullptr);
        EXPECT_STREQ(loaded.root->name, "Coloured");
        ASSERT_EQ(loaded.root->faces.count, 2);
        EXPECT_EQ((*loaded.root->faces[0]).*list.word, 0x00123456u);
        EXPECT_EQ((*loaded.root->faces[1]).*list.word, 0x00ABCDEFu);
    }
}

TEST(ChunkReaders, ColourListCutByTheEndOfTheFileDamagesTheDescription) {
    IffBuilder out;
    std::size_t list = 0;
    out.bytes = OneDescription([&](IffBuilder& body) {
        PointsChunk(body, SixPoints);
        EdgesChunk(body, {{0, 1}, {1, 2}, {2, 0}});
        FacesChunk(body, {{0, 1, 2}});
        list = body.Begin("CLST");
        body.U16(1);
        body.U8(0x11);
        body.U8(0x22);
        body.U8(0x33);
        body.End(list);
    });
    out.Truncate(list + 4 + 2); // size field and count only
    Loaded loaded = LoadBytes(out.bytes);
    EXPECT_EQ(loaded.root, nullptr);
    EXPECT_STREQ(loaded.error, "File ends inside the description of 'Default'");
}

TEST(ChunkReaders, SecondPointsChunkReplacesUnlessEmpty) {
    Loaded kept = LoadDescription([](IffBuilder& out) {
        PointsChunk(out, {{1, 2, 3}, {4, 5, 6}});
        PointsChunk(out, {});
    });
    ASSERT_NE(kept.root, nullptr);
    ASSERT_EQ(kept.root->points.count, 2);
    ExpectVector(*kept.root->points[0], 1.0f, -3.0f, 2.0f);
    ExpectVector(*kept.root->points[1], 4.0f, -6.0f, 5.0f);

    Loaded replaced = LoadDescription([](IffBuilder& out) {
        PointsChunk(out, {{1, 2, 3}, {4, 5, 6}});
        PointsChunk(out, {{7, 8, 9}, {10, 11, 12}, {13, 14, 15}});
    });
    ASSERT_NE(replaced.root, nullptr);
    ASSERT_EQ(replaced.root->points.count, 3);
    ExpectVector(*replaced.root->points[0], 7.0f, -9.0f, 8.0f);
    ExpectVector(*replaced.root->points[2], 13.0f, -15.0f, 14.0f);
}

TEST(ChunkReaders, PointCountBeyondTheBodyReadsOnAndResumesAtTheNextChunk) {
    // PNTS says 10 but holds 2; the 96 bytes of the other 8 points come from
    // the FILL chunk that follows, header included. FILL goes on for 10 bytes
    // more, so a walk that stayed where the points ended would misread them
    // as the next header.
    Loaded loaded = LoadDescription([](IffBuilder& out) {
        std::size_t points = out.Begin("PNTS");
        out.U16(10);
        for (double v : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}) {
            out.Fract(v);
        }
        out.End(points);
        std::size_t fill = out.Begin("FILL");
        out.Fract(2.5);
        for (int i = 3; i < 10; ++i) {
            out.Fract(10.0 + i);
            out.Fract(20.0 + i);
            out.Fract(30.0 + i);
        }
        for (int i = 0; i < 10; ++i) {
            out.U8(0xEE);
        }
        out.End(fill);
        NameChunk(out, "After");
        EdgesChunk(out, {{0, 9}});
    });
    ASSERT_NE(loaded.root, nullptr);
    EXPECT_EQ(loaded.error, nullptr);
    const Object& root = *loaded.root;
    ASSERT_EQ(root.points.count, 10);
    ExpectVector(*root.points[0], 1.0f, -3.0f, 2.0f);
    ExpectVector(*root.points[1], 4.0f, -6.0f, 5.0f);
    // Point 2 is the FILL header and the first body FRACT: the ID "FILL"
    // (0x46494C4C) and the size 98 read as FRACTs.
    ExpectVector(*root.points[2], float(0x46494C4C / 65536.0), -2.5f, float(98 / 65536.0));
    for (int i = 3; i < 10; ++i) {
        SCOPED_TRACE(i);
        ExpectVector(*root.points[i], float(10 + i), -float(30 + i), float(20 + i));
    }
    EXPECT_STREQ(root.name, "After");
    ASSERT_EQ(root.edges.count, 1);
    EXPECT_EQ(root.edges[0]->point0, 0);
    EXPECT_EQ(root.edges[0]->point1, 9);
}

TEST(ChunkReaders, NameIsTerminatedWithinItsField) {
    struct Case {
        const char* name;
        std::string body;
        bool countPad;
        const char* expected;
    };
    const std::string letters40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
    const Case cases[] = {
        {"terminated", std::string("Box\0", 4), false, "Box"},
        {"leading zero byte", std::string("\0xyz", 4), false, "Default"},
        {"empty body keeps the earlier name", "", false, "First"},
        {"odd length, pad not counted", "Abc", false, "Abc"},
        {"odd length, pad counted", "Abcde", true, "Abcde"},
        {"31 bytes without zero", letters40.substr(0, 31), false,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
        {"32 bytes without zero", letters40.substr(0, 32), false,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
        {"40 bytes without zero", letters40, false, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded = LoadDescription([&](IffBuilder& out) {
            NameChunk(out, "First");
            out.Chunk("NAME", std::vector<std::uint8_t>(c.body.begin(), c.body.end()), c.countPad);
            PointsChunk(out, {{1, 2, 3}});
        });
        ASSERT_NE(loaded.root, nullptr);
        EXPECT_LT(::strnlen(loaded.root->name, ObjectNameSize), std::size_t(ObjectNameSize));
        EXPECT_STREQ(loaded.root->name, c.expected);
        // The walk goes on at the chunk after the name.
        EXPECT_EQ(loaded.root->points.count, 1);
    }
}

namespace {

// A grid whose tables each fill several of the loader's 4 KB reads, with
// points that are not whole numbers.
TdddObject LargeGrid(ChunkWidths widths) {
    TdddObject grid = Grid(40, 20);
    for (std::size_t i = 0; i < grid.points.size(); ++i) {
        Point3& p = grid.points[i];
        p = {p[0] * 0.37 + double(i) / 7.0, p[1] * 1.3 - 0.001 * double(i), double(i) * 0.01};
    }
    grid.edgeDirection = EdgeDirection::Alternating;
    grid.faceEdgeOrder = FaceEdgeOrder::Mixed;
    grid.DeriveEdges();
    grid.widths = widths;
    return grid;
}

float FractOf(double value) {
    return float(double(std::int32_t(std::llround(value * 65536.0))) * (1.0 / 65536.0));
}

// Where in the file face i of the first FACE or FAC2 chunk begins.
std::size_t FaceOffset(const std::vector<std::uint8_t>& bytes, ChunkWidth width, std::size_t i) {
    const char* id = width == ChunkWidth::Bits32 ? "FAC2" : "FACE";
    const std::size_t index = width == ChunkWidth::Bits32 ? 4 : 2;
    for (std::size_t at = 0; at + 4 <= bytes.size(); ++at) {
        if (std::equal(id, id + 4, bytes.begin() + long(at))) {
            return at + 8 + index + 3 * index * i;
        }
    }
    ADD_FAILURE() << "no " << id;
    return 0;
}

} // namespace

TEST(ChunkReaders, TablesOfManyBlocksHoldEveryValue) {
    for (ChunkWidths widths : {ChunkWidths{}, AllWide}) {
        SCOPED_TRACE(widths.points == ChunkWidth::Bits32 ? "32-bit chunks" : "16-bit chunks");
        const TdddObject grid = LargeGrid(widths);
        ASSERT_GT(grid.points.size(), 4096u / 12);
        ASSERT_GT(grid.edges.size(), 4096u / 4);
        ASSERT_GT(grid.faces.size(), 4096u / 6);
        Loaded loaded = LoadBytes(MakeTddd(grid));
        ASSERT_NE(loaded.root, nullptr) << loaded.error;
        const Object& root = *loaded.root;
        ASSERT_EQ(root.points.count, std::int32_t(grid.points.size()));
        for (std::int32_t i = 0; i < root.points.count; ++i) {
            const Point3& p = grid.points[std::size_t(i)];
            SCOPED_TRACE("point " + std::to_string(i));
            ExpectVector(*root.points[i], FractOf(p[0]), -FractOf(p[2]), FractOf(p[1]));
        }
        ASSERT_EQ(root.edges.count, std::int32_t(grid.edges.size()));
        for (std::int32_t i = 0; i < root.edges.count; ++i) {
            EXPECT_EQ(root.edges[i]->point0, std::int32_t(grid.edges[std::size_t(i)][0]));
            EXPECT_EQ(root.edges[i]->point1, std::int32_t(grid.edges[std::size_t(i)][1]));
        }
        ASSERT_EQ(root.faces.count, std::int32_t(grid.faces.size()));
        for (std::int32_t i = 0; i < root.faces.count; ++i) {
            // The loader reorders a face's edges into a chain; the set stays.
            const IndexedFace& face = *root.faces[i];
            std::array<std::int32_t, 3> loadedEdges = {face.edge0, face.edge1, face.edge2};
            std::array<std::int32_t, 3> written;
            for (std::size_t k = 0; k < 3; ++k) {
                written[k] = std::int32_t(grid.faces[std::size_t(i)][k]);
            }
            std::sort(loadedEdges.begin(), loadedEdges.end());
            std::sort(written.begin(), written.end());
            EXPECT_EQ(loadedEdges, written) << "face " << i;
        }
    }
}

// Faces are taken in file order: a bad index before the point where the file
// ends is reported as such, one after it is never reached, wherever the two
// fall among the blocks the table is read in.
TEST(ChunkReaders, FacesBeforeTheEndOfTheFileAreCheckedInOrder) {
    struct Case {
        const char* name;
        ChunkWidth width;
        int badFace; // -1: none
        int cutFace; // the file ends in the middle of this face
        const char* error;
    };
    const Case cases[] = {
        {"bad face, then the cut, one block", ChunkWidth::Bits16, 700, 800,
         "Bad edge index in FACE"},
        {"the cut, then a bad face", ChunkWidth::Bits16, 900, 800, "File ends inside FACE"},
        {"cut in the last face of the first block", ChunkWidth::Bits16, -1, 681,
         "File ends inside FACE"},
        {"bad face in one block, the cut in the next", ChunkWidth::Bits16, 600, 1000,
         "Bad edge index in FACE"},
        {"32-bit: bad face, then the cut", ChunkWidth::Bits32, 350, 400, "Bad edge index in FACE"},
        {"32-bit: the cut, then a bad face", ChunkWidth::Bits32, 450, 400, "File ends inside FAC2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkWidths widths;
        widths.faces = c.width;
        std::vector<std::uint8_t> bytes = MakeTddd(LargeGrid(widths));
        const std::size_t indexBytes = c.width == ChunkWidth::Bits32 ? 4 : 2;
        if (c.badFace >= 0) {
            const std::size_t at = FaceOffset(bytes, c.width, std::size_t(c.badFace));
            std::fill(bytes.begin() + long(at), bytes.begin() + long(at + indexBytes), 0xFF);
        }
        bytes.resize(FaceOffset(bytes, c.width, std::size_t(c.cutFace)) + indexBytes + 1);
        Loaded loaded = LoadBytes(bytes);
        EXPECT_EQ(loaded.root, nullptr);
        ASSERT_NE(loaded.error, nullptr);
        EXPECT_STREQ(loaded.error, c.error);
    }
}
