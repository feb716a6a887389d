// Whole files: every object description converted in file order with its
// nesting, faces in their own looks, and one LWOB written for them all. The
// written file is read back by the independent LWOB reader and a SURF reader
// of its own here; orientation is judged by the signed volume of each closed
// object, and polygons by the input triangles they cover.
#include "convert/ConvertFile.h"
#include "TdddBuilder.h"
#include "app/Convert.h"
#include "imagine/ImagineLoader.h"
#include "lightwave/SceneWriter.h"
#include "support/LwobReader.h"
#include "support/TempFile.h"
#include "support/WholeFileFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace quadwise;
using testsupport::Bytes;
using testsupport::TempDirectory;
using namespace testsupport::wholefile;

// A SURF chunk as read back from the bytes.
struct SurfRecord {
    std::array<int, 3> colour{-1, -1, -1};
    int flag = -1, diffuse = -1, reflect = -1, transmit = -1;
    float smoothingAngle = 0; // 0: no SMAN
};

std::uint32_t U32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           p[3];
}
std::uint32_t U16(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 8) | p[1];
}

// Every SURF chunk of an LWOB by its name, and the bodies of the other chunks.
struct LwobChunks {
    std::map<std::string, SurfRecord> surfs;
    std::map<std::string, Bytes> bodies;
    std::vector<std::string> order;
};

LwobChunks ReadChunks(const Bytes& file) {
    LwobChunks chunks;
    if (file.size() < 12 || std::memcmp(file.data(), "FORM", 4) != 0 ||
        std::memcmp(file.data() + 8, "LWOB", 4) != 0) {
        ADD_FAILURE() << "not an LWOB";
        return chunks;
    }
    EXPECT_EQ(U32(file.data() + 4), file.size() - 8);
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::string id(reinterpret_cast<const char*>(file.data() + at), 4);
        const std::size_t size = U32(file.data() + at + 4);
        const std::uint8_t* body = file.data() + at + 8;
        if (at + 8 + size > file.size()) {
            ADD_FAILURE() << id << " runs past the end";
            break;
        }
        chunks.order.push_back(id);
        if (id == "SURF") {
            const std::string name(reinterpret_cast<const char*>(body));
            SurfRecord surf;
            std::size_t p = (name.size() + 2) & ~std::size_t(1);
            while (p + 6 <= size) {
                const std::string sub(reinterpret_cast<const char*>(body + p), 4);
                const std::size_t length = U16(body + p + 4);
                const std::uint8_t* data = body + p + 6;
                if (sub == "COLR") {
                    surf.colour = {data[0], data[1], data[2]};
                    EXPECT_EQ(data[3], 0);
                } else if (sub == "FLAG") {
                    surf.flag = int(U16(data));
                } else if (sub == "DIFF") {
                    surf.diffuse = int(U16(data));
                } else if (sub == "REFL") {
                    surf.reflect = int(U16(data));
                } else if (sub == "TRAN") {
                    surf.transmit = int(U16(data));
                } else if (sub == "SMAN") {
                    const std::uint32_t bits = U32(data);
                    std::memcpy(&surf.smoothingAngle, &bits, 4);
                }
                p += 6 + ((length + 1) & ~std::size_t(1));
            }
            EXPECT_EQ(p, size) << "SURF " << name << " sub-chunks do not fill it";
            EXPECT_EQ(chunks.surfs.count(name), 0u) << "two SURF chunks named " << name;
            chunks.surfs[name] = surf;
        } else {
            chunks.bodies[id] = Bytes(body, body + size);
        }
        at += 8 + ((size + 1) & ~std::size_t(1));
    }
    return chunks;
}

// ConvertFile on bytes, its console text captured.
struct Converted {
    FileConversion conversion;
    std::string console;
};

Converted ConvertBytes(const TempDirectory& scratch, const Bytes& bytes,
                       const char* prefix = nullptr) {
    const std::string input = scratch.Join("in.iob");
    EXPECT_TRUE(testsupport::WriteFileBytes(input, bytes));
    testing::internal::CaptureStdout();
    Converted converted{ConvertFile(input.c_str(), prefix), ""};
    converted.console = testing::internal::GetCapturedStdout();
    return converted;
}

// The scene written and read back.
struct Written {
    LwobObject lwob;
    LwobChunks chunks;
};

Written WriteAndRead(const TempDirectory& scratch, const Scene& scene) {
    const std::string output = scratch.Join("out.lwo");
    std::string error;
    testing::internal::CaptureStdout();
    const bool written = WriteLwobScene(scene, output.c_str(), error);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(written) << error;
    Written result;
    EXPECT_EQ(ReadLwobFile(output, result.lwob), "");
    result.chunks = ReadChunks(testsupport::ReadFileBytes(output));
    return result;
}

// Six times the signed volume of the polygons, fanned from their first
// corners; positive when they face outward.
double SignedVolume(const LwobObject& lwob, const std::vector<std::size_t>& polygons) {
    double sixTimes = 0;
    for (std::size_t index : polygons) {
        const auto& corners = lwob.polygons[index].vertices;
        const auto& a = lwob.points[corners[0]];
        for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
            const auto& b = lwob.points[corners[i]];
            const auto& c = lwob.points[corners[i + 1]];
            sixTimes += double(a[0]) * (double(b[1]) * c[2] - double(b[2]) * c[1]) +
                        double(a[1]) * (double(b[2]) * c[0] - double(b[0]) * c[2]) +
                        double(a[2]) * (double(b[0]) * c[1] - double(b[1]) * c[0]);
        }
    }
    return sixTimes;
}

TEST(ConvertFile, WholeFilesKeepEveryObjectAndColour) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.title);
        TempDirectory scratch;
        const Converted converted = ConvertBytes(scratch, MakeTdddFile(c.file));
        ASSERT_EQ(converted.conversion.failure, ConvertFailure::None) << converted.conversion.error;
        const Scene& scene = converted.conversion.scene;

        // The descriptions in file order, with their nesting.
        ASSERT_EQ(scene.objects.size(), c.objects.size());
        for (std::size_t i = 0; i < c.objects.size(); ++i) {
            EXPECT_EQ(scene.objects[i].name, c.objects[i].name) << i;
            EXPECT_EQ(scene.objects[i].parent, c.objects[i].parent) << i;
            EXPECT_EQ(scene.objects[i].converted, c.objects[i].converted) << i;
        }

        const Written written = WriteAndRead(scratch, scene);
        const LwobObject& lwob = written.lwob;
        EXPECT_EQ(written.chunks.order.size(), 3 + c.surfaces.size());

        // Every point of every object with faces, the file's a, b, c as a, c, b.
        std::vector<std::array<double, 3>> filePoints;
        const auto triangles = InputTriangles(c.file, filePoints);
        ASSERT_EQ(lwob.points.size(), filePoints.size());
        for (std::size_t i = 0; i < filePoints.size(); ++i) {
            EXPECT_EQ(lwob.points[i][0], float(filePoints[i][0])) << i;
            EXPECT_EQ(lwob.points[i][1], float(filePoints[i][2])) << i;
            EXPECT_EQ(lwob.points[i][2], float(filePoints[i][1])) << i;
        }

        // Every input triangle covered once: a triangle by itself, a quad by
        // its corners 0, 1, 3 and 1, 2, 3.
        std::multiset<std::set<std::uint32_t>> covered;
        int quads = 0;
        for (const LwobPolygon& polygon : lwob.polygons) {
            const auto& v = polygon.vertices;
            if (v.size() == 4) {
                ++quads;
                covered.insert({v[0], v[1], v[3]});
                covered.insert({v[1], v[2], v[3]});
            } else {
                ASSERT_EQ(v.size(), 3u);
                covered.insert({v[0], v[1], v[2]});
            }
        }
        EXPECT_EQ(covered, triangles);
        EXPECT_EQ(quads, c.quads);

        // The surfaces: their order in SRFS, their SURF values, and a quad
        // only ever of one colour.
        ASSERT_EQ(lwob.surfaces.size(), c.surfaces.size());
        for (std::size_t i = 0; i < c.surfaces.size(); ++i) {
            const ExpectedSurface& want = c.surfaces[i];
            SCOPED_TRACE(want.name);
            EXPECT_EQ(lwob.surfaces[i], want.name);
            ASSERT_EQ(written.chunks.surfs.count(want.name), 1u);
            const SurfRecord& surf = written.chunks.surfs.at(want.name);
            EXPECT_EQ(surf.colour, want.colour);
            EXPECT_EQ(surf.flag, want.flag);
            EXPECT_EQ(surf.diffuse, 256);
            EXPECT_EQ(surf.reflect, want.reflect);
            EXPECT_EQ(surf.transmit, want.transmit);
            EXPECT_EQ(surf.smoothingAngle, want.flag & Smooth ? 89.5f : 0.0f);
        }

        // Each closed object faces outward.
        std::size_t polygon = 0;
        for (const SceneObject& object : scene.objects) {
            std::vector<std::size_t> own;
            for (std::size_t k = 0; k < object.polygons.size(); ++k) {
                own.push_back(polygon++);
            }
            if (object.converted && object.meshClass == ClosedVolume) {
                EXPECT_GT(SignedVolume(lwob, own), 0) << object.name;
            }
        }
        EXPECT_EQ(polygon, lwob.polygons.size());

        // Each converted object announced itself and its stages.
        for (const SceneObject& object : scene.objects) {
            EXPECT_EQ(converted.console.find("Initializing object '" + object.name + "'") !=
                          std::string::npos,
                      object.converted)
                << object.name;
        }
    }
}

TEST(ConvertFile, SurfaceNamesTakeThePrefixAndKeepTheirNumbersWhenCut) {
    TempDirectory scratch;
    const Converted converted =
        ConvertBytes(scratch, MakeTdddFile({{ColouredGrid({1, 2, 1, 2}), {}}}), "Car.");
    ASSERT_EQ(converted.conversion.failure, ConvertFailure::None);
    const auto& surfaces = converted.conversion.scene.surfaces;
    ASSERT_EQ(surfaces.size(), 2u);
    EXPECT_EQ(surfaces[0].name, "Car.Grid");
    EXPECT_EQ(surfaces[1].name, "Car.Grid 2");

    const std::string longPrefix(260, 'p');
    const Converted cut =
        ConvertBytes(scratch, MakeTdddFile({{ColouredGrid({1, 2, 1, 2}), {}}}), longPrefix.c_str());
    ASSERT_EQ(cut.conversion.scene.surfaces.size(), 2u);
    EXPECT_EQ(cut.conversion.scene.surfaces[0].name, std::string(255, 'p'));
    EXPECT_EQ(cut.conversion.scene.surfaces[1].name, std::string(253, 'p') + " 2");
}

TEST(ConvertFile, FailuresNameTheirObjectOrTheLoadError) {
    TempDirectory scratch;
    // Alignment stops at a triangle with two equal corners, in the second object.
    TdddObject pinch;
    pinch.name = "Pinch";
    pinch.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    pinch.edges = {{0, 1}, {1, 2}, {2, 0}, {1, 1}, {1, 0}};
    pinch.faces = {{0, 1, 2}, {0, 3, 4}};
    const Converted stopped =
        ConvertBytes(scratch, MakeTdddFile({{Named(Cube(1.0), "Fine"), {{pinch, {}}}}}));
    EXPECT_EQ(stopped.conversion.failure, ConvertFailure::Stage);
    EXPECT_NE(stopped.conversion.error.find("PolyFace::AlignNormals"), std::string::npos);
    EXPECT_NE(stopped.conversion.error.find("'Pinch'"), std::string::npos)
        << stopped.conversion.error;
    EXPECT_NE(stopped.console.find(stopped.conversion.error + "\n"), std::string::npos);

    // A bad point index in a child fails the file, though Quadwise never
    // looks at children.
    TdddObject bad = Named(Cube(1.0), "Bad");
    bad.DeriveEdges();
    bad.edges[0][1] = 99;
    const Converted badChild =
        ConvertBytes(scratch, MakeTdddFile({{Named(Cube(1.0), "Root"), {{bad, {}}}}}));
    EXPECT_EQ(badChild.conversion.failure, ConvertFailure::Load);
    EXPECT_EQ(badChild.conversion.error, "Bad point index in EDGE");

    const Converted empty = ConvertBytes(scratch, MakeForm("TDDD", [](IffBuilder&) {}));
    EXPECT_EQ(empty.conversion.failure, ConvertFailure::Load);
    EXPECT_EQ(empty.conversion.error, "No object description in file");
}

// A second colour list that promises every face but runs past the end of the
// file: the bytes it would read there are not colours, so the faces fall back
// to their object's colour instead of the list read before it or the file's end.
TEST(ConvertFile, AColourListRunningPastTheFileLeavesTheObjectsColour) {
    TempDirectory scratch;
    TdddObject cube = Cube(1.0);
    cube.DeriveEdges();
    const Bytes bytes = MakeForm("TDDD", [&](IffBuilder& out) {
        std::size_t object = out.Begin("OBJ ");
        std::size_t desc = out.Begin("DESC");
        NameChunk(out, "Cut");
        out.Chunk("COLR", {0, 0x33, 0x66, 0x99});
        PointsChunk(out, cube.points, ChunkWidth::Bits16);
        EdgesChunk(out, cube.edges, ChunkWidth::Bits16);
        FacesChunk(out, cube.faces, ChunkWidth::Bits16);
        ColourListChunk(out, "CLST", std::vector<std::uint32_t>(12, 0xFF0000), ChunkWidth::Bits16);
        out.Chunk("CLST", {0, 12}); // twelve colours promised, none given
        out.End(desc);
        out.Chunk("TOBJ", {});
        out.End(object);
    });
    const Converted cut = ConvertBytes(scratch, bytes);
    ASSERT_EQ(cut.conversion.failure, ConvertFailure::None) << cut.conversion.error;
    ASSERT_EQ(cut.conversion.scene.surfaces.size(), 1u);
    EXPECT_EQ(cut.conversion.scene.surfaces[0].colour, 0x336699u);
}

TEST(ConvertFile, AFileOverTheLwobPointLimitIsRefusedNamingBothNumbers) {
    TempDirectory scratch;
    // Four sheets of 128 × 128 points: 65,536 in all, one too many; three fit.
    std::vector<TdddNode> file;
    for (int i = 0; i < 4; ++i) {
        file.push_back({Named(Grid(127, 127), "Sheet" + std::to_string(i)), {}});
    }
    const Converted converted = ConvertBytes(scratch, MakeTdddFile(file));
    ASSERT_EQ(converted.conversion.failure, ConvertFailure::None);
    const std::string output = scratch.Join("big.lwo");
    std::string error;
    EXPECT_FALSE(WriteLwobScene(converted.conversion.scene, output.c_str(), error));
    EXPECT_NE(error.find("65536"), std::string::npos) << error;
    EXPECT_NE(error.find("65535"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(output));

    file.pop_back();
    const Converted fits = ConvertBytes(scratch, MakeTdddFile(file));
    testing::internal::CaptureStdout();
    EXPECT_TRUE(WriteLwobScene(fits.conversion.scene, output.c_str(), error)) << error;
    testing::internal::GetCapturedStdout();
}

TEST(ConvertFile, LwobPercentRoundsTheAverageOfTheThreeChannels) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0x000000, 0},  {0xFFFFFF, 256}, {0x808080, 129},
        {0xFF0000, 85}, {0x010000, 0},   {0x020000, 1}, // 2 / 765 of 256 is 0.67
    };
    for (const auto& [rgb, percent] : cases) {
        EXPECT_EQ(LwobPercent(rgb), percent) << std::hex << rgb;
    }
}

// The faces the stages turn round: whatever one file flips, the same file
// with every triangle reversed flips all the others, and no face twice.
TEST(ConvertFile, FlippedFacesAreTheTrianglesTheStagesTurnedRound) {
    TempDirectory scratch;
    TdddObject mixed = MixedCube(2.0);
    TdddObject reversed = mixed;
    for (auto& triangle : reversed.triangles) {
        std::swap(triangle[1], triangle[2]);
    }
    const Converted first = ConvertBytes(scratch, MakeTddd(mixed));
    const Converted second = ConvertBytes(scratch, MakeTddd(reversed));
    ASSERT_EQ(first.conversion.failure, ConvertFailure::None);
    ASSERT_EQ(second.conversion.failure, ConvertFailure::None);
    const std::int32_t one = first.conversion.scene.objects[0].flippedFaces;
    const std::int32_t other = second.conversion.scene.objects[0].flippedFaces;
    EXPECT_GT(one, 0);
    EXPECT_GT(other, 0);
    EXPECT_EQ(one + other, 12);
}

TEST(ConvertFile, DeeplyNestedDescriptionsConvertWithoutRecursion) {
    // A hundred thousand descriptions, each inside the one before.
    constexpr int Depth = 100000;
    TdddObject triangle;
    triangle.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    triangle.triangles = {{0, 1, 2}};
    const Bytes bytes = MakeForm("TDDD", [&](IffBuilder& out) {
        std::size_t object = out.Begin("OBJ ");
        WriteDescription(out, Named(triangle, "Top"));
        for (int i = 1; i < Depth; ++i) {
            WriteDescription(out, GroupNode("Inner"));
        }
        for (int i = 0; i < Depth; ++i) {
            out.Chunk("TOBJ", {});
        }
        out.End(object);
    });
    TempDirectory scratch;
    const Converted converted = ConvertBytes(scratch, bytes);
    ASSERT_EQ(converted.conversion.failure, ConvertFailure::None);
    const Scene& scene = converted.conversion.scene;
    ASSERT_EQ(scene.objects.size(), std::size_t(Depth));
    EXPECT_EQ(scene.objects.back().parent, Depth - 2);
    EXPECT_TRUE(scene.objects.front().converted);
}

} // namespace
