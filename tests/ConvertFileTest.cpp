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
#include "mesh/LeftOut.h"
#include "support/LwobReader.h"
#include "support/RunProgram.h"
#include "support/TempFile.h"
#include "support/WholeFileFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <numeric>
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
    // Each field starts at a value that no decoded sub-chunk can produce. U16 gives 0 to 65535 and
    // colour bytes give 0 to 255, so -1 means the sub-chunk was never written. A test can
    // therefore tell an absent LUMI or SPEC from a written zero; the "dithered" case expects
    // luminosity -1 for exactly that reason.
    std::array<int, 3> colour{-1, -1, -1};
    int flag = -1, diffuse = -1, reflect = -1, transmit = -1;
    float smoothingAngle = 0; // 0: no SMAN
    int specular = -1, glossiness = -1;
    float refraction = 0; // 0: no RIND
    int luminosity = -1;
};

// Reads four bytes most significant first, the byte order IFF uses for its sizes and values. For
// example, bytes 00 00 01 02 give 258. The caller must make sure four bytes are there.
std::uint32_t U32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           p[3];
}
// Two bytes, most significant first, returned widened to 32 bits so the int casts below never go
// negative. For example, bytes 01 00 give 256, the DIFF value every surface is expected to carry.
std::uint32_t U16(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 8) | p[1];
}

// Every SURF chunk of an LWOB by its name, and the bodies of the other chunks.
struct LwobChunks {
    // Keyed by surface name; ReadChunks reports a second SURF with the same name before it
    // overwrites the first.
    std::map<std::string, SurfRecord> surfs;
    // Keyed by chunk id, so a later chunk with an id already seen replaces the earlier body.
    std::map<std::string, Bytes> bodies;
    // Every top-level chunk id in file order, SURF chunks included, so its size counts all chunks
    // of the file.
    std::vector<std::string> order;
};

// Walks the top-level chunks of a FORM LWOB and decodes every SURF body into a SurfRecord.
// Structural problems become gtest failures instead of exceptions, and the chunks read up to that
// point are still returned to the caller.
LwobChunks ReadChunks(const Bytes& file) {
    LwobChunks chunks;
    // The header needs 12 bytes: the FORM id, its 4-byte size and the LWOB type.
    if (file.size() < 12 || std::memcmp(file.data(), "FORM", 4) != 0 ||
        std::memcmp(file.data() + 8, "LWOB", 4) != 0) {
        ADD_FAILURE() << "not an LWOB";
        return chunks;
    }
    // The FORM size counts everything after the size field, so it must equal the file length less
    // the 8 bytes of id and size.
    EXPECT_EQ(U32(file.data() + 4), file.size() - 8);
    // Only a full 8-byte chunk header starts another chunk; fewer trailing bytes end the walk
    // without a failure.
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::string id(reinterpret_cast<const char*>(file.data() + at), 4);
        const std::size_t size = U32(file.data() + at + 4);
        const std::uint8_t* body = file.data() + at + 8;
        // The body is bounds-checked before anything reads it. The break keeps every chunk already
        // collected.
        if (at + 8 + size > file.size()) {
            ADD_FAILURE() << id << " runs past the end";
            break;
        }
        chunks.order.push_back(id);
        if (id == "SURF") {
            // The SURF body opens with a zero-terminated name. The string reads up to that zero,
            // so it depends on the name being terminated inside the body.
            const std::string name(reinterpret_cast<const char*>(body));
            SurfRecord surf;
            // The name plus its terminating zero, rounded up to an even length. "Box" (3) takes 4
            // bytes: 3 + 2 = 5, cleared to 4. "Grid" (4) takes 6: 4 + 2 = 6.
            std::size_t p = (name.size() + 2) & ~std::size_t(1);
            // Sub-chunk headers are 6 bytes, a 4-byte id and a 16-bit length, unlike the 8-byte
            // headers of top-level chunks.
            while (p + 6 <= size) {
                const std::string sub(reinterpret_cast<const char*>(body + p), 4);
                const std::size_t length = U16(body + p + 4);
                const std::uint8_t* data = body + p + 6;
                if (sub == "COLR") {
                    // Three colour bytes, red, green and blue, followed by a byte that must be
                    // zero.
                    surf.colour = {data[0], data[1], data[2]};
                    EXPECT_EQ(data[3], 0);
                } else if (sub == "FLAG") {
                    surf.flag = int(U16(data));
                } else if (sub == "DIFF") {
                    surf.diffuse = int(U16(data));
                } else if (sub == "LUMI") {
                    surf.luminosity = int(U16(data));
                } else if (sub == "REFL") {
                    surf.reflect = int(U16(data));
                } else if (sub == "TRAN") {
                    surf.transmit = int(U16(data));
                } else if (sub == "SMAN") {
                    // SMAN and RIND hold a float in big-endian order. The bits are assembled as an
                    // integer and then copied into the float, which reinterprets them without
                    // pointer casts.
                    const std::uint32_t bits = U32(data);
                    std::memcpy(&surf.smoothingAngle, &bits, 4);
                } else if (sub == "SPEC") {
                    surf.specular = int(U16(data));
                } else if (sub == "GLOS") {
                    surf.glossiness = int(U16(data));
                } else if (sub == "RIND") {
                    const std::uint32_t bits = U32(data);
                    std::memcpy(&surf.refraction, &bits, 4);
                }
                // Skips the 6-byte header plus the length padded to even. Sub-chunks not listed
                // above are stepped over the same way.
                p += 6 + ((length + 1) & ~std::size_t(1));
            }
            // The sub-chunks must end exactly at the body's end; landing past it means the last
            // one claimed more bytes than were left.
            EXPECT_EQ(p, size) << "SURF " << name << " sub-chunks do not fill it";
            // Checked before the insertion below, so a duplicate name is reported rather than
            // silently overwritten.
            EXPECT_EQ(chunks.surfs.count(name), 0u) << "two SURF chunks named " << name;
            chunks.surfs[name] = surf;
        } else {
            chunks.bodies[id] = Bytes(body, body + size);
        }
        // Odd bodies carry a pad byte. A 5-byte body occupies 8 + 6 = 14 bytes before the next
        // chunk.
        at += 8 + ((size + 1) & ~std::size_t(1));
    }
    return chunks;
}

// ConvertFile on bytes, its console text captured.
struct Converted {
    // The conversion result, with the standard output printed while it ran.
    FileConversion conversion;
    std::string console;
};

// Writes the bytes to in.iob in the scratch directory, so every call on the same directory
// overwrites the previous input. Only ConvertFile's own printing is captured. A null prefix is
// passed on as is.
Converted ConvertBytes(const TempDirectory& scratch, const Bytes& bytes,
                       const char* prefix = nullptr) {
    const std::string input = scratch.Join("in.iob");
    EXPECT_TRUE(testsupport::WriteFileBytes(input, bytes));
    testing::internal::CaptureStdout();
    // Capture has to start before ConvertFile and be collected right after, or the converter's
    // stage messages would be missing from console.
    Converted converted{ConvertFile(input.c_str(), prefix), ""};
    converted.console = testing::internal::GetCapturedStdout();
    return converted;
}

// The scene written and read back.
struct Written {
    LwobObject lwob;
    LwobChunks chunks;
    Bytes bytes;
};

// Writes the scene to out.lwo and reads it back twice: once through ReadLwobFile, which returns an
// empty string on success, and once as raw bytes decoded by ReadChunks. Tests can then check both
// the parsed geometry and the exact SURF sub-chunks.
Written WriteAndRead(const TempDirectory& scratch, const Scene& scene) {
    const std::string output = scratch.Join("out.lwo");
    std::string error;
    testing::internal::CaptureStdout();
    const bool written = WriteLwobScene(scene, output.c_str(), error);
    // The writer's console text is discarded; the call is still needed to end the capture.
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(written) << error;
    Written result;
    EXPECT_EQ(ReadLwobFile(output, result.lwob), "");
    result.bytes = testsupport::ReadFileBytes(output);
    result.chunks = ReadChunks(result.bytes);
    return result;
}

// Six times the signed volume of the polygons, fanned from their first
// corners; positive when they face outward.
double SignedVolume(const LwobObject& lwob, const std::vector<std::size_t>& polygons) {
    // Sums six times the volume of each tetrahedron spanned by the origin and one fan triangle.
    // For a closed mesh the total is the enclosed volume times six whatever the origin, and the
    // sign follows the winding.
    double sixTimes = 0;
    for (std::size_t index : polygons) {
        const auto& corners = lwob.polygons[index].vertices;
        const auto& a = lwob.points[corners[0]];
        // A polygon of n corners gives n - 2 triangles (a, v[i], v[i+1]); a quad gives two.
        for (std::size_t i = 1; i + 1 < corners.size(); ++i) {
            const auto& b = lwob.points[corners[i]];
            const auto& c = lwob.points[corners[i + 1]];
            // The triple product a · (b × c) written out in double. For a = (1,0,0), b = (0,1,0),
            // c = (0,0,1) it adds 1.
            sixTimes += double(a[0]) * (double(b[1]) * c[2] - double(b[2]) * c[1]) +
                        double(a[1]) * (double(b[2]) * c[0] - double(b[0]) * c[2]) +
                        double(a[2]) * (double(b[0]) * c[1] - double(b[1]) * c[0]);
        }
    }
    return sixTimes;
}

TEST(ConvertFile, WholeFilesKeepEveryObjectAndColour) {
    // Each fixture case gets a scratch directory of its own, so no output from one case can be
    // read by another.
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
            // Parents are compared as the indices the fixture gives, which also checks that
            // objects come out in file order.
            EXPECT_EQ(scene.objects[i].parent, c.objects[i].parent) << i;
            EXPECT_EQ(scene.objects[i].converted, c.objects[i].converted) << i;
        }

        const Written written = WriteAndRead(scratch, scene);
        const LwobObject& lwob = written.lwob;
        // The file is expected to hold three chunks besides one SURF per surface.
        EXPECT_EQ(written.chunks.order.size(), 3 + c.surfaces.size());

        // Every point of every object with faces, the file's a, b, c as a, c, b.
        std::vector<std::array<double, 3>> filePoints;
        // InputTriangles fills filePoints and returns the file's triangles as point-index sets,
        // the same multiset type that covered is built as below.
        const auto triangles = InputTriangles(c.file, filePoints);
        ASSERT_EQ(lwob.points.size(), filePoints.size());
        for (std::size_t i = 0; i < filePoints.size(); ++i) {
            // Compared exactly after conversion to float, with the file's second and third
            // coordinates exchanged.
            EXPECT_EQ(lwob.points[i][0], float(filePoints[i][0])) << i;
            EXPECT_EQ(lwob.points[i][1], float(filePoints[i][2])) << i;
            EXPECT_EQ(lwob.points[i][2], float(filePoints[i][1])) << i;
        }

        // Every input triangle covered once: a triangle by itself, a quad by
        // its corners 0, 1, 3 and 1, 2, 3.
        std::multiset<std::set<std::uint32_t>> covered;
        // Quads are split along the diagonal from corner 1 to corner 3. Sets ignore winding, so
        // this checks only which triangles are covered; orientation is left to the signed volume
        // below.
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
        // A multiset, so a triangle covered twice or a polygon with no input triangle shows up as
        // a count mismatch.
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
            // Every surface in every case is expected to carry DIFF 256.
            EXPECT_EQ(surf.diffuse, 256);
            EXPECT_EQ(surf.reflect, want.reflect);
            EXPECT_EQ(surf.transmit, want.transmit);
            // 89.5 is expected only where the Smooth bit is set; otherwise the 0 default asserts
            // that no SMAN was written.
            EXPECT_EQ(surf.smoothingAngle, want.flag & Smooth ? 89.5f : 0.0f);
        }

        // Each closed object faces outward.
        std::size_t polygon = 0;
        // Polygons are taken as written in scene object order, so each object owns the next run of
        // polygon indices. The count check after the loop confirms the runs cover them all.
        for (const SceneObject& object : scene.objects) {
            std::vector<std::size_t> own;
            for (std::size_t k = 0; k < object.polygons.size(); ++k) {
                own.push_back(polygon++);
            }
            // Only converted closed volumes are checked; an open mesh has no inside for its volume
            // to measure.
            if (object.converted && object.meshClass == ClosedVolume) {
                EXPECT_GT(SignedVolume(lwob, own), 0) << object.name;
            }
        }
        EXPECT_EQ(polygon, lwob.polygons.size());

        // Each converted object announced itself and its stages.
        for (const SceneObject& object : scene.objects) {
            // The announcement must appear exactly when the object was converted, so skipped
            // objects print nothing.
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

    // With a 260-character prefix the first name is cut to 255 characters. The second is cut to
    // 253 so that " 2" still fits within 255; the number survives and the prefix loses characters.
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
    // Face 0 uses edges 0, 1 and 2: corners 0-1, 1-2 and 2-0, a proper triangle. Face 1 uses edges
    // 0, 3 and 4: corners 0-1, 1-1 and 1-0, which has only two distinct corners, 0 and 1.
    pinch.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    pinch.edges = {{0, 1}, {1, 2}, {2, 0}, {1, 1}, {1, 0}};
    pinch.faces = {{0, 1, 2}, {0, 3, 4}};
    const Converted stopped =
        ConvertBytes(scratch, MakeTdddFile({{Named(Cube(1.0), "Fine"), {{pinch, {}}}}}));
    EXPECT_EQ(stopped.conversion.failure, ConvertFailure::Stage);
    // The error must name the failing stage and the quoted object.
    EXPECT_NE(stopped.conversion.error.find("PolyFace::AlignNormals"), std::string::npos);
    EXPECT_NE(stopped.conversion.error.find("'Pinch'"), std::string::npos)
        << stopped.conversion.error;
    // The same error text is printed to the console, ending with a line feed.
    EXPECT_NE(stopped.console.find(stopped.conversion.error + "\n"), std::string::npos);

    // A bad point index in a child fails the file, though Quadwise never
    // looks at children.
    TdddObject bad = Named(Cube(1.0), "Bad");
    bad.DeriveEdges();
    // Point index 99 lies past the cube's points, so loading fails even in a child description.
    bad.edges[0][1] = 99;
    const Converted badChild =
        ConvertBytes(scratch, MakeTdddFile({{Named(Cube(1.0), "Root"), {{bad, {}}}}}));
    EXPECT_EQ(badChild.conversion.failure, ConvertFailure::Load);
    EXPECT_EQ(badChild.conversion.error, "Bad point index in EDGE");

    // A TDDD form with an empty body holds no OBJ at all.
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
        // Four bytes, a zero and then red, green and blue, which give the 0x336699 expected at the
        // end.
        out.Chunk("COLR", {0, 0x33, 0x66, 0x99});
        PointsChunk(out, cube.points, ChunkWidth::Bits16);
        EdgesChunk(out, cube.edges, ChunkWidth::Bits16);
        FacesChunk(out, cube.faces, ChunkWidth::Bits16);
        // A complete list of twelve red colours. The test expects neither it nor the cut list to
        // colour the faces.
        ColourListChunk(out, "CLST", std::vector<std::uint32_t>(12, 0xFF0000), ChunkWidth::Bits16);
        // Only the 16-bit count, 12, is given, so every colour it promises lies past the end of
        // the file.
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
    // Conversion succeeds; only the writer refuses. The message must name both the count and the
    // limit.
    EXPECT_FALSE(WriteLwobScene(converted.conversion.scene, output.c_str(), error));
    EXPECT_NE(error.find("65536"), std::string::npos) << error;
    EXPECT_NE(error.find("65535"), std::string::npos) << error;
    // The refusal leaves no output file behind, not even a partial one.
    EXPECT_FALSE(std::filesystem::exists(output));

    file.pop_back();
    const Converted fits = ConvertBytes(scratch, MakeTdddFile(file));
    // The writer's console text is kept out of the test output and discarded.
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
        // Exchanging corners 1 and 2 reverses the winding of each triangle and leaves its points
        // unchanged.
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
    // Both counts are positive and add up to 12, the number of faces the test expects MixedCube to
    // have, so every face is turned round in exactly one of the two files.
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
        // No TOBJ follows a description before the next one is written, so each description sits
        // inside the one before it. The Depth TOBJ chunks below close them all, innermost first.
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
    // A description per level, with indices 0 to Depth - 1.
    ASSERT_EQ(scene.objects.size(), std::size_t(Depth));
    // The last description's parent is index Depth - 2, the one just before it.
    EXPECT_EQ(scene.objects.back().parent, Depth - 2);
    // Only the top description has a triangle; the groups inside it are expected to need no
    // conversion.
    EXPECT_TRUE(scene.objects.front().converted);
}

} // namespace

namespace {

// A value as a FRACT holds it: to the nearest 1/65536.
double AsFract(double value) {
    // Rounds to the nearest multiple of 1/65536. For example, 0.6 × 65536 = 39321.6, which becomes
    // 39322, and back gives 0.6000061.
    return std::round(value * 65536.0) / 65536.0;
}

// The file's a, b, c as LightWave holds them (a, c, b), as FRACTs.
std::array<double, 3> InLightWave(const std::array<double, 3>& file) {
    // Exchanges the file's second and third coordinates, matching the point checks in the
    // whole-file test.
    return {AsFract(file[0]), AsFract(file[2]), AsFract(file[1])};
}

double DistanceTo(const std::array<float, 3>& point, const std::array<double, 3>& centre) {
    // Summed in double so the distance check is not limited by float arithmetic.
    double squared = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        squared += (double(point[k]) - centre[k]) * (double(point[k]) - centre[k]);
    }
    return std::sqrt(squared);
}

// Linear scan returning the first part of that kind and name, or null when there is none.
const LeftOutPart* FindPart(const Scene& scene, PartKind kind, const std::string& name) {
    for (const LeftOutPart& part : scene.leftOut) {
        if (part.kind == kind && part.name == name) {
            return &part;
        }
    }
    return nullptr;
}

} // namespace

TEST(ConvertFile, SpheresBecomeClosedSmoothOutwardMeshesOfTheirRadius) {
    // A molecule: three spheres under a group, one of them turned by its axis.
    struct Atom {
        const char* name;
        std::array<double, 3> centre;
        double radius;
    };
    const Atom atoms[] = {{"Oxygen", {0, 0, 0}, 1.0},
                          {"Hydrogen 1", {1.2, 0.5, 0.3}, 0.6},
                          {"Hydrogen 2", {-1.1, 0.7, -0.2}, 0.6}};
    TdddNode molecule{GroupNode("Molecule"), {}};
    for (const Atom& atom : atoms) {
        // All three spheres get the same colour, checked per sphere in the written SURF.
        TdddObject sphere = PrimitiveSphere(atom.name, atom.centre, atom.radius);
        sphere.colour = 0xFF2010;
        molecule.children.push_back({sphere, {}});
    }
    const double s = std::sqrt(0.5);
    // Two orthonormal axes turned 45 degrees about c, given to Hydrogen 1. A rotation keeps every
    // point at the radius, so the checks below still hold.
    molecule.children[1].object.axes = {{{s, s, 0}, {-s, s, 0}, {0, 0, 1}}};

    TempDirectory scratch;
    const Converted converted = ConvertBytes(scratch, MakeTdddFile({molecule}));
    ASSERT_EQ(converted.conversion.failure, ConvertFailure::None) << converted.conversion.error;
    const Scene& scene = converted.conversion.scene;
    // The group and its three spheres; the group itself is expected to contribute no points or
    // polygons.
    ASSERT_EQ(scene.objects.size(), 4u);
    EXPECT_TRUE(scene.leftOut.empty()) << DescribeLeftOut(scene.leftOut);
    const Written written = WriteAndRead(scratch, scene);
    // Running offsets into the written points and polygons. They start at zero because the loop
    // begins after the group at index 0.
    std::size_t firstPoint = 0, firstPolygon = 0;
    for (std::size_t i = 1; i < scene.objects.size(); ++i) {
        const SceneObject& object = scene.objects[i];
        const Atom& atom = atoms[i - 1];
        SCOPED_TRACE(atom.name);
        ASSERT_TRUE(object.converted);
        EXPECT_TRUE(object.sphere);
        EXPECT_EQ(object.meshClass, ClosedVolume);
        EXPECT_EQ(object.flippedFaces, 0);
        EXPECT_GT(object.quads, 0);
        // Every written point on the true sphere, to single precision.
        const auto centre = InLightWave(atom.centre);
        for (std::size_t k = 0; k < object.points.size(); ++k) {
            // The tolerance grows with the radius. For a radius of 0.6 it is 1e-6 × 2.6 = 2.6e-6,
            // room for float rounding of FRACT-rounded values.
            EXPECT_NEAR(DistanceTo(written.lwob.points[firstPoint + k], centre),
                        AsFract(atom.radius), 1e-6 * (atom.radius + 2.0));
        }
        // Outward, and nearly the sphere's volume: the mesh lies inside it.
        std::vector<std::size_t> polygons(object.polygons.size());
        // The object's own polygons, a contiguous run starting at firstPolygon.
        std::iota(polygons.begin(), polygons.end(), firstPolygon);
        double volume = 0;
        {
            // Volumes about the centre, where the sphere's own is 4/3 π r³.
            LwobObject moved = written.lwob;
            // Moving a closed mesh does not change its volume, and measuring from the centre keeps
            // each tetrahedron's term small.
            for (auto& point : moved.points) {
                for (std::size_t k = 0; k < 3; ++k) {
                    point[k] = float(double(point[k]) - centre[k]);
                }
            }
            volume = SignedVolume(moved, polygons) / 6.0;
        }
        // A mesh whose points lie on the sphere lies inside it, so its volume is below the
        // sphere's. Staying above 98% shows the mesh is fine enough.
        const double sphereVolume = 4.0 / 3.0 * 3.14159265358979 * std::pow(atom.radius, 3);
        EXPECT_GT(volume, 0.98 * sphereVolume);
        EXPECT_LT(volume, sphereVolume);
        const SurfRecord& surf =
            written.chunks.surfs.at(scene.surfaces[object.polygons[0].surface].name);
        EXPECT_EQ(surf.colour, (std::array<int, 3>{255, 32, 16}));
        // Exactly the Smooth bit, with no other flag set.
        EXPECT_EQ(surf.flag, Smooth);
        firstPoint += object.points.size();
        firstPolygon += object.polygons.size();
    }
}

TEST(ConvertFile, BadValuesLeaveTheirObjectOutWithAReasonAndTheRestConverts) {
    TdddObject zeroAxis = Lamp("Sun", 1, {0, 0, 10}, 255);
    zeroAxis.axes = {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
    TdddObject reserved = Lamp("Odd lamp", 3, {0, 0, 10}, 255);
    TdddObject dark = Lamp("Dark", 2, {0, 0, 10}, -5);
    struct BadCase {
        const char* title;
        TdddObject object;
        std::string reason;
    };
    // Each case sits after a plain Box, so the Box must still convert and the left-out list must
    // hold the bad object alone.
    const BadCase cases[] = {
        {"radius 0", PrimitiveSphere("Ball", {0, 0, 0}, 0), "sphere radius 0"},
        {"negative radius", PrimitiveSphere("Ball", {0, 0, 0}, -2), "sphere radius -2"},
        {"beyond the coordinates", PrimitiveSphere("Ball", {32000, 0, 0}, 1000),
         "sphere radius 1000 reaches beyond the coordinate range"},
        {"too small to draw", PrimitiveSphere("Ball", {20000, 0, 0}, 0.25),
         "sphere radius 0.25 too small to draw 20000 from the origin"},
        {"reserved lamp kind", reserved, "lamp kind 3 is reserved"},
        {"negative intensity", dark, "lamp intensity -5"},
        {"sun without direction", zeroAxis, "lamp axes give no direction"},
        {"point source and parallel", Lamp2("Odd lamp", 3, {0, 0, 10}, 255),
         "lamp is both a point source and parallel rays"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.title);
        TempDirectory scratch;
        const Converted converted =
            ConvertBytes(scratch, MakeTdddFile({{Named(Cube(1.0), "Box"), {}}, {c.object, {}}}));
        ASSERT_EQ(converted.conversion.failure, ConvertFailure::None) << converted.conversion.error;
        const Scene& scene = converted.conversion.scene;
        ASSERT_EQ(scene.leftOut.size(), 1u) << DescribeLeftOut(scene.leftOut);
        EXPECT_EQ(scene.leftOut[0].kind, PartKind::BadValue);
        EXPECT_EQ(scene.leftOut[0].name, c.object.name);
        EXPECT_EQ(scene.leftOut[0].reason, c.reason);
        EXPECT_TRUE(scene.objects[0].converted);
        EXPECT_FALSE(scene.objects[1].converted);
        // A lamp left out with a bad value yields no light either.
        EXPECT_EQ(scene.objects[1].light.kind, LightKind::None);
        // No bad value may leave a non-finite coordinate in any object's points.
        for (const SceneObject& object : scene.objects) {
            for (const auto& point : object.points) {
                EXPECT_TRUE(std::isfinite(point[0]) && std::isfinite(point[1]) &&
                            std::isfinite(point[2]));
            }
        }
    }

    // An axis that makes no frame costs a mesh only its frame.
    TdddObject flat = Named(Cube(1.0), "Flat");
    flat.position = std::array<double, 3>{5, 0, 0};
    // The first and third axes are equal, so the three vectors span no frame.
    flat.axes = {{{1, 0, 0}, {0, 1, 0}, {1, 0, 0}}};
    TempDirectory scratch;
    const Converted converted = ConvertBytes(scratch, MakeTddd(flat));
    ASSERT_EQ(converted.conversion.failure, ConvertFailure::None);
    const SceneObject& object = converted.conversion.scene.objects[0];
    EXPECT_TRUE(object.converted);
    // The mesh keeps default axes but still takes its position as the origin, and the axis problem
    // is listed as BadAxis.
    EXPECT_EQ(object.frame.axes, SceneFrame{}.axes);
    EXPECT_EQ(object.frame.origin, (std::array<float, 3>{5, 0, 0}));
    EXPECT_NE(FindPart(converted.conversion.scene, PartKind::BadAxis, "Flat"), nullptr);
}

TEST(ConvertFile, Shp2LampWordsAreReadAsImaginesOwnLampBits) {
    // Point source 1, parallel 2; shape round 4, rectangular 8; no lens flare
    // 0x10; fall-off 1/R 0x20, controlled 0x40, reserved 0x60; shadows 0x80.
    constexpr int NoFlare = 0x10, Controlled = 0x40;
    struct LampCase {
        const char* title;
        int bits;
        LightKind kind;
        std::vector<std::string> leftOut;
        bool shadows;
    };
    const LampCase cases[] = {
        {"point", 1 | NoFlare | Controlled, LightKind::Point, {}, false},
        {"round point", 1 | 4 | NoFlare | Controlled, LightKind::Spot, {}, false},
        {"rectangular point",
         1 | 8 | NoFlare | Controlled,
         LightKind::Spot,
         {"rectangular beam"},
         false},
        {"parallel", 2 | NoFlare, LightKind::Directional, {}, false},
        {"round parallel",
         2 | 4 | NoFlare,
         LightKind::Directional,
         {"round beam of parallel rays"},
         false},
        {"parallel falling off",
         2 | NoFlare | 0x20,
         LightKind::Directional,
         {"fall-off of parallel rays"},
         false},
        {"point without fall-off", 1 | NoFlare, LightKind::Point, {"no fall-off"}, false},
        {"point as 1/R, flaring",
         1 | 0x20,
         LightKind::Point,
         {"fall-off as 1/R", "lens flare"},
         false},
        {"reserved fall-off", 1 | NoFlare | 0x60, LightKind::Point, {"reserved fall-off"}, false},
        {"shadowed point", 1 | NoFlare | Controlled | 0x80, LightKind::Point, {}, true},
        {"bright lamp", 2 | NoFlare | 0x8000, LightKind::Directional, {}, false},
    };
    for (const LampCase& c : cases) {
        SCOPED_TRACE(c.title);
        TdddObject lamp = Lamp2("Lamp", c.bits, {0, 0, 10}, 255);
        // Axes that give a direction, so none of these cases fails with "lamp axes give no
        // direction".
        lamp.axes = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}};
        TempDirectory scratch;
        const Converted converted =
            ConvertBytes(scratch, MakeTdddFile({{Named(Cube(1.0), "Box"), {}}, {lamp, {}}}));
        ASSERT_EQ(converted.conversion.failure, ConvertFailure::None) << converted.conversion.error;
        const SceneLight& light = converted.conversion.scene.objects.at(1).light;
        EXPECT_EQ(light.kind, c.kind);
        EXPECT_EQ(light.leftOut, c.leftOut);
        EXPECT_EQ(light.shadows, c.shadows);
        // Lamp details that cannot be kept go to the light's own leftOut, never to the scene's
        // list.
        EXPECT_TRUE(converted.conversion.scene.leftOut.empty());
    }
    // The bits that the older word gives a conical sun, SHP2 gives a flaring
    // point source; without either low bit an SHP2 object is no lamp.
    TempDirectory scratch;
    const Converted older = ConvertBytes(
        scratch,
        MakeTdddFile({{Named(Cube(1.0), "Box"), {}}, {Lamp("Lamp", 1 | 16, {0, 0, 10}, 255), {}}}));
    EXPECT_EQ(older.conversion.scene.objects.at(1).light.kind, LightKind::Spot);
    TdddObject plain = Named(Cube(1.0), "Plain");
    // 0x10 | 0x80 has neither of the two low bits set.
    plain.shape = std::array<int, 2>{2, 0x10 | 0x80};
    plain.shapeId = "SHP2";
    const Converted none = ConvertBytes(scratch, MakeTddd(plain));
    EXPECT_EQ(none.conversion.scene.objects.at(0).light.kind, LightKind::None);
}

TEST(ConvertFile, BrightnessAndBrightObjectsReachTheLwobSurfaceAsLuminosity) {
    struct BrightCase {
        const char* title;
        const char* properties; // "PRP1", "PRP2" or none
        int firstByte;
        int lampBits; // of SHP2, or -1 for none
        int luminosity;
    };
    // LUMI is of 256, rounded; dither (PRP1's first byte) means nothing.
    const BrightCase cases[] = {
        {"half bright", "PRP2", 128, -1, 129},
        {"fully bright", "PRP2", 255, -1, 256},
        {"a bright object", nullptr, 0, 0x8000, 256},
        {"bright flag over brightness", "PRP2", 64, 0x8000, 256},
        {"dithered", "PRP1", 200, -1, -1},
        {"not bright", "PRP2", 0, 0, -1},
    };
    TempDirectory scratch;
    TdddObject plain = Named(Cube(1.0), "Box");
    // The reference box: the same property bytes as the cases, with a first byte of 0, under the
    // default properties id.
    plain.properties = std::array<std::uint8_t, 8>{0, 40, 0, 0, 0, 0, 1, 0};
    const Bytes plainLwob =
        WriteAndRead(scratch, ConvertBytes(scratch, MakeTddd(plain)).conversion.scene).bytes;
    for (const BrightCase& c : cases) {
        SCOPED_TRACE(c.title);
        TdddObject box = Named(Cube(1.0), "Box");
        if (c.properties != nullptr) {
            box.properties =
                std::array<std::uint8_t, 8>{std::uint8_t(c.firstByte), 40, 0, 0, 0, 0, 1, 0};
            box.propertiesId = c.properties;
        }
        if (c.lampBits >= 0) {
            box.shape = std::array<int, 2>{2, c.lampBits};
            box.shapeId = "SHP2";
        }
        const Converted converted = ConvertBytes(scratch, MakeTddd(box));
        ASSERT_EQ(converted.conversion.failure, ConvertFailure::None);
        const Written written = WriteAndRead(scratch, converted.conversion.scene);
        EXPECT_EQ(written.chunks.surfs.at("Box").luminosity, c.luminosity);
        // Where no luminosity is expected, the whole file must match the plain box byte for byte,
        // so not even an empty LUMI is written.
        if (c.properties != nullptr && c.luminosity < 0) {
            EXPECT_EQ(written.bytes, plainLwob);
        }
    }
}

TEST(ConvertFile, ChunksNotUnderstoodAreNamedOnceForTheFileWithTheirCount) {
    TdddObject box = Named(Cube(1.0), "Box");
    // PTH2 once and FOGL twice across Box and Lid make three unread chunks under two names. BBOX
    // is not counted.
    box.extraChunks = {{"PTH2", {0, 0}}, {"FOGL", {0, 0, 0, 1}}, {"BBOX", Bytes(24, 0)}};
    TdddObject lid = Named(Moved(Cube(1.0), 2, 0, 0), "Lid");
    lid.extraChunks = {{"FOGL", {0, 0, 0, 1}}};
    TempDirectory scratch;
    const Converted converted = ConvertBytes(scratch, MakeTdddFile({{box, {{lid, {}}}}}));
    ASSERT_EQ(converted.conversion.failure, ConvertFailure::None);
    const Scene& scene = converted.conversion.scene;
    // Names are listed once each, in the order first met.
    EXPECT_EQ(DescribeLeftOut(scene.leftOut), "3 chunks not read (PTH2, FOGL)");
    ASSERT_EQ(scene.leftOut.size(), 2u);
    EXPECT_EQ(scene.leftOut[1].name, "FOGL");
    // One part per chunk id, counting every occurrence across the file.
    EXPECT_EQ(scene.leftOut[1].count, 2);
    EXPECT_EQ(scene.leftOut[1].kind, PartKind::UnreadChunk);
    // What the loader reads, and the bounding box it need not, say nothing.
    TdddObject read = Named(Cube(1.0), "Box");
    read.extraChunks = {{"BBOX", Bytes(24, 0)}};
    read.specular = 0xFFFFFF;
    read.shape = std::array<int, 2>{2, 0};
    read.shapeId = "SHP2";
    read.properties = std::array<std::uint8_t, 8>{0, 40, 0, 0, 0, 0, 1, 0};
    read.propertiesId = "PRP2";
    read.textures = {"wood.itx"};
    const Converted understood = ConvertBytes(scratch, MakeTddd(read));
    EXPECT_EQ(DescribeLeftOut(understood.conversion.scene.leftOut),
              "1 procedural texture (wood.itx)");
}

TEST(ConvertFile, WhatNoOutputHoldsIsListedByKindAndName) {
    TdddObject car = Named(Cube(1.0), "Car");
    car.textures = {"marble.itx", "wood.itx"};
    TdddBrush hardness;
    hardness.type = 6;
    hardness.name = "Work:Brushes/Wood.iff";
    car.brushMaps = {hardness};
    // Two FGR2 chunks count as two face subgroups, and STND counts as one state, both under Car's
    // name.
    car.extraChunks = {{"FGR2", {0, 0}}, {"FGR2", {0, 0}}, {"STND", {0, 0}}};
    TdddObject head = GroupNode("Head");
    head.forms = true;
    TdddObject floor = GroupNode("Floor");
    floor.shape = std::array<int, 2>{5, 0};
    TdddObject stencil = GroupNode("Stencil");
    stencil.shape = std::array<int, 2>{1, 0};
    TempDirectory scratch;
    const Converted converted =
        ConvertBytes(scratch, MakeTdddFile({{car, {{head, {}}}},
                                            {floor, {}},
                                            {Lamp("Sun", 1, {0, 0, 100}, 255), {}},
                                            {Lamp("Front", 2 | 16, {0, 3, 1}, 100), {}},
                                            {stencil, {}}}));
    ASSERT_EQ(converted.conversion.failure, ConvertFailure::None) << converted.conversion.error;
    Scene scene = converted.conversion.scene;
    // The kinds come in a fixed order: textures, brush maps, Forms, grounds, face subgroups,
    // states and unknown shapes. Shape 5 is reported as a ground and shape 1 as an unknown shape.
    EXPECT_EQ(DescribeLeftOut(scene.leftOut),
              "2 procedural textures (marble.itx, wood.itx), 1 brush map (Work:Brushes/Wood.iff; "
              "type 6 brush), "
              "1 Forms object ('Head'), 1 ground ('Floor'), 2 face subgroups ('Car'), 1 state "
              "('Car'), 1 unknown shape ('Stencil'; shape 1)");
    // Lamps are lights of their objects; a format without lights lists them.
    EXPECT_EQ(scene.objects[3].light.kind, LightKind::Directional);
    EXPECT_EQ(scene.objects[4].light.kind, LightKind::Spot);
    std::vector<LeftOutPart> lamps;
    for (const SceneObject& object : scene.objects) {
        // The scene's own list holds no lamps, so the test builds the lamp parts itself to check
        // how they are described.
        if (object.light.kind != LightKind::None) {
            lamps.push_back({PartKind::Lamp, object.name, "LWOB has no lights", 1});
        }
    }
    EXPECT_EQ(DescribeLeftOut(lamps), "2 lamps ('Sun', 'Front'; LWOB has no lights)");

    // Past eight names, how many more.
    std::vector<LeftOutPart> many(11, LeftOutPart{PartKind::Ground, "G", "", 1});
    EXPECT_EQ(DescribeLeftOut(many),
              "11 grounds ('G', 'G', 'G', 'G', 'G', 'G', 'G', 'G' and 3 more)");
}

TEST(ConvertFile, AFileWithNothingToMeshSaysWhatItHolds) {
    TdddObject floor = GroupNode("Floor");
    floor.shape = std::array<int, 2>{5, 0};
    TempDirectory scratch;
    const Converted converted =
        ConvertBytes(scratch, MakeTdddFile({{floor, {}}, {Lamp("Sun", 1, {0, 0, 100}, 255), {}}}));
    // A file with nothing to mesh fails as Empty, and its error describes the parts it does hold.
    EXPECT_EQ(converted.conversion.failure, ConvertFailure::Empty);
    EXPECT_EQ(converted.conversion.error,
              "No object in this file has faces or makes a mesh; it holds 1 ground ('Floor'), 1 "
              "lamp ('Sun')");
    // A file of empty axes alone keeps the words it had.
    const Converted axes = ConvertBytes(scratch, MakeTdddFile({{GroupNode("Axis"), {}}}));
    EXPECT_EQ(axes.conversion.error, "No object in this file has faces");
}

TEST(ConvertFile, TextureAndBrushFileNamesAreReadFromEveryVersionOfTheirChunks) {
    TdddObject box = Named(Cube(1.0), "Box");
    const char* versions[] = {"TXT1", "TXT2", "TXT3", "TXT4", "BRS1",
                              "BRS2", "BRS3", "BRS4", "BRS5"};
    // Strips the 8-byte header and keeps just the size the header gives, so no pad byte joins the
    // body.
    const auto body = [](const IffBuilder& chunk) {
        return Bytes(chunk.bytes.begin() + 8,
                     chunk.bytes.begin() + 8 + U32(chunk.bytes.data() + 4));
    };
    std::vector<std::string> expected;
    for (const char* id : versions) {
        // Odd and even lengths: the chunk's pad byte is no part of the name.
        const std::string name = std::string(id) + (expected.size() % 2 == 0 ? ".odd" : ".even");
        IffBuilder chunk;
        NamedFileChunk(chunk, id, name);
        box.extraChunks.push_back({id, body(chunk)});
        expected.push_back(name);
    }
    // A length byte that runs past its chunk: the name ends with the chunk.
    for (const char* id : {"TXT4", "BRS4"}) {
        IffBuilder cut;
        NamedFileChunk(cut, id, "Cut.iff");
        // The chunk loses its header and its last four bytes, so the name's length byte promises
        // more than the chunk holds. What remains of the name is "Cut".
        box.extraChunks.push_back({id, Bytes(cut.bytes.begin() + 8, cut.bytes.end() - 4)});
        expected.push_back("Cut");
    }
    TempDirectory scratch;
    const Converted converted = ConvertBytes(scratch, MakeTddd(box));
    ASSERT_EQ(converted.conversion.failure, ConvertFailure::None);
    std::vector<std::string> names;
    for (const LeftOutPart& part : converted.conversion.scene.leftOut) {
        names.push_back(part.name);
    }
    // Textures are listed before brushes.
    std::vector<std::string> textures(expected.begin(), expected.begin() + 4);
    textures.push_back(expected[9]);
    textures.insert(textures.end(), expected.begin() + 4, expected.begin() + 9);
    textures.push_back(expected[10]);
    EXPECT_EQ(names, textures);

    // As Imagine 4 writes it: the mixing value and label before the name.
    TdddObject marble = Named(Cube(1.0), "Marble");
    marble.textures = {"marble.itx"};
    const Converted written = ConvertBytes(scratch, MakeTddd(marble));
    EXPECT_EQ(DescribeLeftOut(written.conversion.scene.leftOut),
              "1 procedural texture (marble.itx)");
}

TEST(ConvertFile, EveryVersionOfABrushChunkGivesItsTypeWrapAndFrame) {
    for (const char* id : {"BRS1", "BRS2", "BRS3", "BRS4", "BRS5"}) {
        SCOPED_TRACE(id);
        TdddObject box = Named(Cube(1.0), "Box");
        TdddBrush brush;
        brush.id = id;
        brush.wrapFlags = BrushWrapX | BrushRepeat | BrushChildren;
        brush.position = {1, 2, 3};
        // Turned a quarter about the file's c axis: X along b, Y along -a.
        brush.axes = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
        brush.size = {4, 5, 6};
        // "BRS1.iff" is 8 characters.
        brush.name = std::string(id) + ".iff"; // 8 bytes: BRS5 ends odd-sized
        box.brushMaps = {brush};
        TempDirectory scratch;
        const Converted converted = ConvertBytes(scratch, MakeTddd(box));
        ASSERT_EQ(converted.conversion.failure, ConvertFailure::None);
        const Scene& scene = converted.conversion.scene;
        ASSERT_EQ(scene.brushes.size(), 1u);
        const SceneBrush& read = scene.brushes[0];
        EXPECT_EQ(read.name, brush.name);
        EXPECT_EQ(read.wrapFlags, brush.wrapFlags);
        // In LightWave's frame the file's a, b, c are x, z, y.
        EXPECT_EQ(read.position, (std::array<float, 3>{1, 3, 2}));
        EXPECT_EQ(read.axes[0], (std::array<float, 3>{0, 0, 1}));
        EXPECT_EQ(read.axes[1], (std::array<float, 3>{-1, 0, 0}));
        EXPECT_EQ(read.axes[2], (std::array<float, 3>{0, 1, 0}));
        EXPECT_EQ(read.size, (std::array<float, 3>{4, 5, 6}));
        ASSERT_EQ(scene.surfaces.size(), 1u);
        // The surface's colour slot points at brush 0, the only brush kept.
        EXPECT_EQ(scene.surfaces[0].Brush(BrushKind::Colour), 0);
        EXPECT_TRUE(scene.leftOut.empty());
    }
}

TEST(ConvertFile, AnObjectIsPaintedByItsFirstColourBrushOrTheOneItsParentHandsDown) {
    const auto brush = [](const char* name, std::uint16_t type, std::uint16_t flags) {
        TdddBrush made;
        made.name = name;
        made.type = type;
        made.wrapFlags = flags;
        made.size = {2, 2, 2};
        return made;
    };
    // Ship hands its colour brush to its children and theirs, but not its
    // altitude brush; Hull keeps its own colour, and hands down a filter.
    TdddObject ship = Named(Cube(1.0), "Ship");
    // Types 0 to 4 fill the slots in the order colour, reflect, filter, altitude, reflection. So
    // bumps (3) is an altitude brush, and second.iff is a second colour brush, which is left out.
    ship.brushMaps = {brush("bumps.iff", 3, 0), brush("hull.iff", 0, BrushChildren),
                      brush("second.iff", 0, 0)};
    TdddObject deck = Named(Cube(1.0), "Deck");
    TdddObject mast = Named(Cube(1.0), "Mast");
    TdddObject hull = Named(Cube(1.0), "Hull");
    hull.brushMaps = {brush("rust.iff", 0, 0), brush("portholes.iff", 2, BrushChildren),
                      brush("chrome.iff", 1, 0), brush("sea.iff", 4, 0)};
    TdddObject keel = Named(Cube(1.0), "Keel");
    // Buoy's brush stays its own; a zero size makes no projection.
    TdddObject buoy = Named(Cube(1.0), "Buoy");
    buoy.brushMaps = {brush("stripes.iff", 0, 0)};
    TdddObject chain = Named(Cube(1.0), "Chain");
    TdddObject flag = Named(Cube(1.0), "Flag");
    TdddBrush flat = brush("flat.iff", 0, 0);
    flat.size = {0, 1, 1};
    flag.brushMaps = {flat};
    // An axis handing a brush down to an axis: nothing to paint.
    TdddObject rig = GroupNode("Rig");
    // Rig and Boom have no polygons, so this brush paints nothing and is never kept.
    rig.brushMaps = {brush("unused.iff", 0, BrushChildren)};
    TempDirectory scratch;
    const Converted converted =
        ConvertBytes(scratch, MakeTdddFile({{ship, {{deck, {{mast, {}}}}, {hull, {{keel, {}}}}}},
                                            {buoy, {{chain, {}}}},
                                            {flag, {}},
                                            {rig, {{GroupNode("Boom"), {}}}}}));
    ASSERT_EQ(converted.conversion.failure, ConvertFailure::None) << converted.conversion.error;
    const Scene& scene = converted.conversion.scene;
    // Each object's brushes of every kind: colour, reflect, filter,
    // altitude, reflection.
    std::map<std::string, std::vector<std::string>> paintedWith;
    for (const SceneObject& object : scene.objects) {
        // Objects without polygons have no surface; Rig and Boom are skipped here.
        if (object.polygons.empty()) {
            continue;
        }
        // Only the first polygon's surface is read; an object is taken to have one.
        const SceneSurface& surface = scene.surfaces[object.polygons.at(0).surface];
        for (const std::int32_t number : surface.brushes) {
            paintedWith[object.name].push_back(
                number < 0 ? "" : scene.brushes.at(std::size_t(number)).name);
        }
    }
    const std::map<std::string, std::vector<std::string>> expected{
        {"Ship", {"hull.iff", "", "", "bumps.iff", ""}},
        {"Deck", {"hull.iff", "", "", "", ""}},
        {"Mast", {"hull.iff", "", "", "", ""}},
        {"Hull", {"rust.iff", "chrome.iff", "portholes.iff", "", "sea.iff"}},
        {"Keel", {"hull.iff", "", "portholes.iff", "", ""}},
        {"Buoy", {"stripes.iff", "", "", "", ""}},
        {"Chain", {"", "", "", "", ""}},
        {"Flag", {"", "", "", "", ""}}};
    EXPECT_EQ(paintedWith, expected);
    // Each brush that paints, once, in order of first use; Rig's is gone.
    std::vector<std::string> brushes;
    std::vector<BrushKind> kinds;
    for (const SceneBrush& kept : scene.brushes) {
        brushes.push_back(kept.name);
        kinds.push_back(kept.kind);
    }
    // First use follows slot order, not brushMaps order: Ship's colour, hull.iff, comes before
    // bumps.iff, though bumps.iff is listed first.
    EXPECT_EQ(brushes, (std::vector<std::string>{"hull.iff", "bumps.iff", "rust.iff", "chrome.iff",
                                                 "portholes.iff", "sea.iff", "stripes.iff"}));
    EXPECT_EQ(kinds,
              (std::vector<BrushKind>{BrushKind::Colour, BrushKind::Altitude, BrushKind::Colour,
                                      BrushKind::Reflect, BrushKind::Filter, BrushKind::Reflection,
                                      BrushKind::Colour}));
    EXPECT_EQ(DescribeLeftOut(scene.leftOut),
              "1 brush map (second.iff; a second colour brush), 1 bad value ('flat.iff': brush "
              "with size 0 by 1)");
}

TEST(ConvertFile, SpecularGlossAndRefractionReachTheLwobSurface) {
    struct SurfaceCase {
        const char* title;
        std::int64_t specular;
        int hardness, index, transmit;
        int spec, glos;
        float rind;
    };
    // SPEC is the specular colour's average of 256; GLOS 16 × 64^(hardness /
    // 255); RIND 1 + index / 100, written only where light passes.
    const SurfaceCase cases[] = {
        {"white, hardest, glass", 0xFFFFFF, 255, 50, 0x808080, 256, 1024, 1.5f},
        {"grey, softest, opaque", 0x808080, 0, 50, -1, 129, 16, 0.0f},
        {"half hard", 0x000000, 85, 0, -1, 0, 64, 0.0f},
        {"no specular colour", -1, 255, 33, 0x202020, -1, -1, 1.33f},
    };
    for (const SurfaceCase& c : cases) {
        SCOPED_TRACE(c.title);
        TdddObject box = Named(Cube(1.0), "Box");
        box.specular = c.specular;
        // The hardness goes in the second byte and the index in the fifth, the positions the
        // formulas above read.
        box.properties = std::array<std::uint8_t, 8>{
            0, std::uint8_t(c.hardness), 0, 0, std::uint8_t(c.index), 0, 1, 0};
        box.transmit = c.transmit;
        TempDirectory scratch;
        const Converted converted = ConvertBytes(scratch, MakeTddd(box));
        ASSERT_EQ(converted.conversion.failure, ConvertFailure::None);
        const SurfRecord surf =
            WriteAndRead(scratch, converted.conversion.scene).chunks.surfs.at("Box");
        EXPECT_EQ(surf.specular, c.spec);
        EXPECT_EQ(surf.glossiness, c.glos);
        // Compared exactly; the expected value is the same float literal.
        EXPECT_EQ(surf.refraction, c.rind);
    }
}

TEST(ConvertFile, QuadwiseWritesTheSameBytesWhateverElseTheDescriptionHolds) {
    // The chunks only whole files read, on a cube Quadwise converts: its
    // output and console stay those of the plain cube.
    TdddObject plain = Named(Cube(1.0), "Cube");
    plain.phong = 1;
    TdddObject rich = plain;
    // Fields the whole-file tests read, on an otherwise identical cube.
    rich.shape = std::array<int, 2>{0, 2 | 16};
    rich.size = std::array<double, 3>{3, 3, 3};
    rich.specular = 0xFFFFFF;
    rich.properties = std::array<std::uint8_t, 8>{0, 255, 9, 9, 50, 0, 1, 0};
    rich.intensity = 100;
    rich.textures = {"marble.itx"};
    rich.brushes = {"Wood.iff"};
    rich.forms = true;
    rich.extraChunks = {{"FGR2", {0, 0}}, {"STND", {0, 0}}, {"PRP0", {0, 9, 0, 1, 0, 0}}};
    // The chunks of later versions, and chunks no version of this reader knows.
    TdddObject later = plain;
    // A bright point lamp and a PRP2 with a first byte of 255 that would give luminosity in
    // ConvertFile. The separate program's output must still equal the plain cube's.
    later.shape = std::array<int, 2>{0, 1 | 0x8000};
    later.shapeId = "SHP2";
    later.properties = std::array<std::uint8_t, 8>{255, 255, 9, 9, 50, 0, 1, 0};
    later.propertiesId = "PRP2";
    later.extraChunks = {{"FOGL", {0, 1, 0, 0}}, {"PTH2", {0, 0}}};
    IffBuilder texture;
    NamedFileChunk(texture, "TXT2", "marble.itx");
    later.extraChunks.push_back({"TXT2", Bytes(texture.bytes.begin() + 8, texture.bytes.end())});
    TempDirectory scratch;
    std::vector<ProgramRun> runs;
    std::vector<Bytes> outputs;
    for (const TdddObject& object : {plain, rich, later}) {
        // Every run uses the same two paths, so each output is read back before the next run
        // overwrites it.
        const std::string input = scratch.Join("in.iob");
        const std::string output = scratch.Join("out.lwo");
        ASSERT_TRUE(testsupport::WriteFileBytes(input, MakeTddd(object)));
        // Runs the built executable as its own process, capturing its exit status and both output
        // streams.
        runs.push_back(RunProgram(QUADWISE_EXECUTABLE, {input, output}));
        outputs.push_back(testsupport::ReadFileBytes(output));
    }
    EXPECT_EQ(runs[0].exitStatus, 0);
    EXPECT_EQ(runs[1].exitStatus, 0);
    EXPECT_EQ(runs[1].standardOutput, runs[0].standardOutput);
    EXPECT_EQ(runs[1].standardError, runs[0].standardError);
    EXPECT_EQ(outputs[1], outputs[0]);
    // Guards against the equality checks passing because both outputs are empty.
    EXPECT_FALSE(outputs[0].empty());
    EXPECT_EQ(runs[2].exitStatus, 0);
    EXPECT_EQ(runs[2].standardOutput, runs[0].standardOutput);
    EXPECT_EQ(runs[2].standardError, runs[0].standardError);
    EXPECT_EQ(outputs[2], outputs[0]);
}
