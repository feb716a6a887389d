// Objects saved by later Imagine versions hold their tables in chunks with
// 32-bit counts and indices ("PNT2", "EDG2", "FAC2", "CLS2", "RLS2", "TLS2").
// They must convert exactly as the same object in 16-bit chunks does, and a
// count that no table can hold must fail before anything is allocated.
#include "TdddBuilder.h"
#include "support/LoaderFiles.h"
#include "support/RunProgram.h"
#include "support/TempFile.h"
#include "system/System.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

using namespace quadwise;

namespace {

using testsupport::Bytes;
using testsupport::ReadFileBytes;
using testsupport::TempDirectory;
using testsupport::WriteFileBytes;

// The path of the built converter, supplied at build time.
const std::string Executable = QUADWISE_EXECUTABLE;
constexpr ChunkWidth Narrow = ChunkWidth::Bits16;
constexpr ChunkWidth Wide = ChunkWidth::Bits32;

// One run of the converter: its status and output streams, plus the file it wrote, which stays
// empty if no file appeared.
struct Conversion {
    ProgramRun run;
    Bytes output;
};

Conversion ConvertBytes(const TempDirectory& scratch, const Bytes& input) {
    const std::string in = scratch.Join("in.iob");
    const std::string out = scratch.Join("out.lwo");
    ::unlink(out.c_str());
    // The previous output was unlinked first, so a run that writes nothing gives empty bytes
    // rather than an earlier run's file.
    EXPECT_TRUE(WriteFileBytes(in, input));
    Conversion conversion{RunProgram(Executable, {in, out}), {}};
    if (FileExists(out)) {
        conversion.output = ReadFileBytes(out);
    }
    return conversion;
}

// Objects that between them reach every reader rule: mixed winding and edge
// directions, colour lists, faces whose edges do not chain (a console
// message), an open surface.
std::vector<TdddObject> Objects() {
    TdddObject cube = Cube(2.0);
    // Alternating edge directions and mixed face-edge orders exercise the reader's rules for
    // orienting faces.
    cube.edgeDirection = EdgeDirection::Alternating;
    cube.faceEdgeOrder = FaceEdgeOrder::Mixed;
    // Each colour list has one entry per triangle, all holding the same value.
    cube.colours.assign(cube.triangles.size(), 0x00112233);
    cube.reflects.assign(cube.triangles.size(), 0x00445566);
    cube.transmits.assign(cube.triangles.size(), 0x00778899);

    // A grid sheet is an open surface, and the rotated order starts each face at a different edge.
    TdddObject sheet = Grid(3, 2);
    sheet.name = "Sheet";
    sheet.faceEdgeOrder = FaceEdgeOrder::Rotated;

    TdddObject unchained;
    unchained.name = "Loose";
    unchained.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}, {6, 5, 5}, {5, 6, 5}};
    unchained.edges = {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}};
    // Face 1 names edge 0 (points 0 to 1) together with edges 3 and 4 (points 3 to 5), which do
    // not chain with it. This makes the converter print a console message.
    unchained.faces = {{0, 1, 2}, {0, 3, 4}};
    return {cube, sheet, unchained};
}

TEST(WideChunks, ConvertLikeTheirSixteenBitForms) {
    // Fields are ordered points, edges, faces, colours. The mixes cover each table wide on its
    // own, all four wide, and two mixed combinations.
    const ChunkWidths mixes[] = {
        AllWide,
        {Wide, Narrow, Narrow, Narrow},
        {Narrow, Wide, Narrow, Narrow},
        {Narrow, Narrow, Wide, Narrow},
        {Narrow, Narrow, Narrow, Wide},
        {Wide, Wide, Narrow, Wide},
        {Narrow, Wide, Wide, Narrow},
    };
    TempDirectory scratch;
    for (const TdddObject& object : Objects()) {
        SCOPED_TRACE(object.name);
        // The all-16-bit form is the reference that each mix must reproduce.
        const Conversion narrow = ConvertBytes(scratch, MakeTddd(object));
        ASSERT_EQ(narrow.run.exitStatus, 0) << narrow.run.standardError;
        ASSERT_GT(narrow.output.size(), 12u);
        for (const ChunkWidths& widths : mixes) {
            SCOPED_TRACE(testing::Message()
                         << "wide points " << (widths.points == Wide) << ", edges "
                         << (widths.edges == Wide) << ", faces " << (widths.faces == Wide)
                         << ", colours " << (widths.colours == Wide));
            // The copy differs from the reference only in its chunk widths.
            TdddObject wide = object;
            wide.widths = widths;
            const Conversion converted = ConvertBytes(scratch, MakeTddd(wide));
            EXPECT_EQ(converted.run.exitStatus, 0);
            // Console text must match as well, including the message for the unchained object, so
            // wide chunks must follow the same reader paths.
            EXPECT_EQ(converted.run.standardOutput, narrow.run.standardOutput);
            EXPECT_EQ(converted.run.standardError, narrow.run.standardError);
            EXPECT_EQ(converted.output, narrow.output);
        }
    }
}

TEST(WideChunks, LaterTableChunkReplacesTheEarlierOfEitherWidth) {
    const std::vector<std::array<double, 3>> three = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const std::vector<std::array<double, 3>> two = {{7, 8, 9}, {4, 5, 6}};
    for (ChunkWidth first : {Narrow, Wide}) {
        for (ChunkWidth second : {Narrow, Wide}) {
            SCOPED_TRACE(testing::Message() << int(first) << " then " << int(second));
            Loaded replaced = LoadBytes(OneDescription([&](IffBuilder& out) {
                // The second chunk replaces the first whatever the widths: two points remain, and
                // the first of them has x = 7.
                PointsChunk(out, three, first);
                PointsChunk(out, two, second);
            }));
            ASSERT_NE(replaced.root, nullptr);
            ASSERT_EQ(replaced.root->points.count, 2);
            EXPECT_EQ(replaced.root->points[0]->x, 7.0f);

            // A later chunk with a count of 0 leaves what is there.
            Loaded kept = LoadBytes(OneDescription([&](IffBuilder& out) {
                PointsChunk(out, three, first);
                // A count of 0 is skipped, so the three points of the first chunk stay.
                PointsChunk(out, {}, second);
            }));
            ASSERT_NE(kept.root, nullptr);
            EXPECT_EQ(kept.root->points.count, 3);
        }
    }
}

// A chunk holding only a 32-bit count.
Bytes WithWideCount(const char* id, std::uint32_t count) {
    // A valid triangle comes first, so only the trailing chunk's count can cause a failure.
    return OneDescription([&](IffBuilder& out) {
        PointsChunk(out, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        EdgesChunk(out, {{0, 1}, {1, 2}, {2, 0}});
        FacesChunk(out, {{0, 1, 2}});
        std::size_t size = out.Begin(id);
        // No entries follow the count. A reader that checked the count only after reading would
        // instead report that the file ends inside the chunk.
        out.U32(count);
        out.End(size);
    });
}

TEST(WideChunks, CountsAboveWhatATableHoldsFailBeforeAllocating) {
    // Each table allows at most 65535 entries. The cases include 65536 and counts with the top bit
    // set, and every count is reported in full as an unsigned number.
    const struct {
        const char* id;
        std::uint32_t count;
        const char* error;
    } cases[] = {
        {"PNT2", 70000, "PNT2 holds 70000 points; at most 65535 can be converted"},
        {"EDG2", 65536, "EDG2 holds 65536 edges; at most 65535 can be converted"},
        {"FAC2", 0xFFFFFFFE, "FAC2 holds 4294967294 faces; at most 65535 can be converted"},
        {"CLS2", 70000, "CLS2 holds 70000 colours; at most 65535 can be converted"},
        {"RLS2", 0x80000000, "RLS2 holds 2147483648 colours; at most 65535 can be converted"},
        {"TLS2", 65536, "TLS2 holds 65536 colours; at most 65535 can be converted"},
    };
    TempDirectory scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const Bytes file = WithWideCount(c.id, c.count);
        // In process: nothing of the budget is held afterwards, and a budget
        // too small for the table still gives the count's error, not a memory one.
        const std::uint64_t held = MemoryInUse();
        {
            BudgetGuard guard;
            // With 64 KiB to spare, a 70000-point table of three floats each (840000 bytes) could
            // not be allocated. The count's error must therefore come before any allocation.
            SetMemoryBudget(held + 64 * 1024);
            Loaded loaded = LoadBytes(file);
            EXPECT_EQ(loaded.root, nullptr);
            EXPECT_STREQ(loaded.error, c.error);
        }
        // The failed load holds nothing of the budget afterwards.
        EXPECT_EQ(MemoryInUse(), held);

        // Through the program the same file ends with status 1, the error on standard error after
        // "Error: ", nothing on standard output and no output file.
        const Conversion converted = ConvertBytes(scratch, file);
        EXPECT_EQ(converted.run.exitStatus, 1);
        EXPECT_NE(converted.run.standardError.find(std::string("Error: ") + c.error + "\n"),
                  std::string::npos);
        EXPECT_EQ(converted.run.standardOutput, "");
        EXPECT_TRUE(converted.output.empty());
    }
    // The largest count that fits converts as usual.
    Loaded largest = LoadBytes(OneDescription([](IffBuilder& out) {
        // 65535 points of three zero words each: the largest count accepted.
        std::size_t size = out.Begin("PNT2");
        out.U32(65535);
        for (int i = 0; i < 3 * 65535; ++i) {
            out.U32(0);
        }
        out.End(size);
    }));
    ASSERT_NE(largest.root, nullptr);
    EXPECT_EQ(largest.root->points.count, 65535);
}

TEST(WideChunks, IndicesOutOfRangeGiveTheSixteenBitErrors) {
    const std::vector<std::array<double, 3>> three = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // The indices tested are one past the end, all ones and the top bit alone. All of them give
    // the same messages, naming EDGE and FACE, as the 16-bit chunks do.
    const struct {
        std::vector<std::array<std::uint32_t, 2>> edges;
        std::vector<std::array<std::uint32_t, 3>> faces;
        const char* error;
    } cases[] = {
        {{{0, 1}, {1, 3}, {2, 0}}, {{0, 1, 2}}, "Bad point index in EDGE"},
        {{{0, 1}, {1, 2}, {0xFFFFFFFF, 0}}, {{0, 1, 2}}, "Bad point index in EDGE"},
        {{{0, 1}, {1, 2}, {2, 0x80000000}}, {{0, 1, 2}}, "Bad point index in EDGE"},
        {{{0, 1}, {1, 2}, {2, 0}}, {{0, 1, 3}}, "Bad edge index in FACE"},
        {{{0, 1}, {1, 2}, {2, 0}}, {{0x80000000, 1, 2}}, "Bad edge index in FACE"},
        {{{0, 1}, {1, 2}, {2, 0}}, {{0, 0xFFFFFFFF, 2}}, "Bad edge index in FACE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        Loaded loaded = LoadBytes(OneDescription([&](IffBuilder& out) {
            PointsChunk(out, three, Wide);
            EdgesChunk(out, c.edges, Wide);
            FacesChunk(out, c.faces, Wide);
        }));
        EXPECT_EQ(loaded.root, nullptr);
        EXPECT_STREQ(loaded.error, c.error);
    }
}

TEST(WideChunks, FileCutInsideAWideChunkIsDamaged) {
    TdddObject square;
    square.name = "Cube";
    square.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    square.triangles = {{0, 1, 2}, {0, 2, 3}};
    square.widths = AllWide;
    const Bytes whole = MakeTddd(square);
    // The offset of the first place where the chunk's four-letter id appears in the whole file;
    // cut lengths are measured from there.
    auto offset = [&](const char* id) {
        const std::string text(whole.begin(), whole.end());
        return text.find(id);
    };
    const struct {
        std::size_t length;
        const char* error;
    } cases[] = {
        {offset("PNT2") + 10, "File ends inside PNT2"}, // inside the count
        {offset("PNT2") + 20, "File ends inside PNT2"},
        {offset("EDG2") + 12, "File ends inside EDG2"}, // count only
        {offset("EDG2") + 30, "File ends inside EDG2"},
        {offset("FAC2") + 30, "File ends inside FAC2"}, // inside the second face
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // Only a prefix of the file is loaded, ending at the cut.
        Loaded loaded = LoadBytes(Bytes(whole.begin(), whole.begin() + long(c.length)));
        EXPECT_EQ(loaded.root, nullptr);
        EXPECT_STREQ(loaded.error, c.error);
    }
}

TEST(WideChunks, SampleCubeInWideChunksConvertsLikeTheCube) {
    TempDirectory scratch;
    const std::string examples = std::string(QUADWISE_SOURCE_DIR) + "/examples/";
    const Conversion cube = ConvertBytes(scratch, ReadFileBytes(examples + "cube.iob"));
    const Bytes wideFile = ReadFileBytes(examples + "cube32.iob");
    // This checks that the sample really uses the 32-bit chunks before comparing it with the
    // 16-bit cube.
    ASSERT_NE(std::string(wideFile.begin(), wideFile.end()).find("PNT2"), std::string::npos);
    const Conversion wide = ConvertBytes(scratch, wideFile);
    ASSERT_EQ(cube.run.exitStatus, 0);
    EXPECT_EQ(wide.run.exitStatus, 0);
    // Console output and converted bytes must both match the 16-bit cube's.
    EXPECT_EQ(wide.run.standardOutput, cube.run.standardOutput);
    EXPECT_EQ(wide.output, cube.output);
}

} // namespace
