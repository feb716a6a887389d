// The LWOB reader on hand-made bytes: what a well-formed file holds, and a
// clear fault, never a read past the end, for every kind of damage. Files
// written by the converter read back with the counts the structural check finds.
#include "support/LwobReader.h"
#include "TdddBuilder.h"
#include "app/Convert.h"
#include "support/LwobCheck.h"
#include "support/RunProgram.h"
#include "support/TempFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace quadwise;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low `bytes` bytes of value, most significant first: Put(out, 0x1234, 2) pushes 0x12
// then 0x34, and with bytes = 4 the shift starts at 24.
void Put(Bytes& out, std::uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
        out.push_back(std::uint8_t(value >> shift));
    }
}

// Copies exactly four characters with no terminator, so id must hold at least four.
void Id(Bytes& out, const char* id) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(std::uint8_t(id[i]));
    }
}

// Lays out a chunk as ID, big-endian body size, body, and one zero pad byte after an odd body; the
// size field keeps the unpadded length. A 3-byte "XTRA" body gives size 3 and 4 + 4 + 3 + 1 = 12
// bytes.
Bytes Chunk(const char* id, const Bytes& body) {
    Bytes chunk;
    Id(chunk, id);
    Put(chunk, std::uint32_t(body.size()), 4);
    chunk.insert(chunk.end(), body.begin(), body.end());
    if (body.size() % 2 != 0) {
        chunk.push_back(0);
    }
    return chunk;
}

// Writes a zero size first and patches bytes 4 to 7 once every chunk is in, because the FORM size
// counts everything after its 8-byte header: "LWOB" plus the chunks. A form with no chunks gets
// size 4.
Bytes Form(const std::vector<Bytes>& chunks) {
    Bytes form;
    Id(form, "FORM");
    Put(form, 0, 4);
    Id(form, "LWOB");
    for (const Bytes& chunk : chunks) {
        form.insert(form.end(), chunk.begin(), chunk.end());
    }
    const std::uint32_t size = std::uint32_t(form.size() - 8);
    for (int i = 0; i < 4; ++i) {
        form[4 + std::size_t(i)] = std::uint8_t(size >> (24 - 8 * i));
    }
    return form;
}

// Takes the string's bytes as they are, including embedded zeros when the string was built with an
// explicit length, so the zeros that end names reach the body.
Bytes Names(const std::string& names) {
    return Bytes(names.begin(), names.end());
}

// Points as their bit patterns: 1.0 is 3F800000, -2.5 is C0200000.
Bytes Points(const std::vector<std::uint32_t>& bits) {
    Bytes body;
    for (std::uint32_t value : bits) {
        Put(body, value, 4);
    }
    return body;
}

// Writes every value as a 2-byte big-endian word; an entry is a vertex count, the indices and a
// surface number, or a lone detail count.
Bytes Polygons(const std::vector<std::vector<std::uint32_t>>& entries) {
    Bytes body;
    for (const auto& entry : entries) {
        for (std::uint32_t value : entry) {
            Put(body, value, 2);
        }
    }
    return body;
}

// Twelve floats make four points of three coordinates; point 0 is (1, 0, -2.5).
const Bytes FourPoints = Points({0x3F800000, 0, 0xC0200000, 0, 0x3F800000, 0, 0, 0, 0x3F800000,
                                 0x3F800000, 0x3F800000, 0x3F800000});

// The "XTRA" chunk is unknown and must be skipped, and the two names end at their zeros without
// taking the pad as a third name.
TEST(LwobReader, ReadsSurfacesPointsAndPolygons) {
    // Two names: "Cube" with two zero bytes, "Odd" with one.
    const Bytes file = Form({Chunk("SRFS", Names(std::string("Cube\0\0Odd\0", 10))),
                             Chunk("PNTS", FourPoints), Chunk("XTRA", {1, 2, 3}),
                             Chunk("POLS", Polygons({{3, 0, 1, 2, 1}, {4, 0, 1, 2, 3, 2}}))});
    LwobObject object;
    // An empty fault string means the parse succeeded.
    ASSERT_EQ(ParseLwob(file.data(), file.size(), object), "");
    EXPECT_EQ(object.surfaces, (std::vector<std::string>{"Cube", "Odd"}));
    ASSERT_EQ(object.points.size(), 4u);
    EXPECT_EQ(object.points[0][0], 1.0f);
    EXPECT_EQ(object.points[0][2], -2.5f);
    ASSERT_EQ(object.polygons.size(), 2u);
    EXPECT_EQ(object.polygons[0].vertices, (std::vector<std::uint16_t>{0, 1, 2}));
    EXPECT_EQ(object.polygons[0].surface, 1);
    EXPECT_EQ(object.polygons[1].vertices, (std::vector<std::uint16_t>{0, 1, 2, 3}));
    EXPECT_EQ(object.polygons[1].surface, 2);
}

// The word after a 0xFFFF surface is a count, not a polygon: {1} says the next polygon is a
// detail, and {3, 0, 2, 3, 1} is read as an ordinary polygon again, giving three polygons in all.
TEST(LwobReader, DetailPolygonsFollowANegativeSurface) {
    // Surface -1 (FFFF), then a count of 1 detail polygon on surface 1.
    const Bytes file = Form(
        {Chunk("PNTS", FourPoints),
         Chunk("POLS", Polygons({{3, 0, 1, 2, 0xFFFF}, {1}, {3, 1, 2, 3, 1}, {3, 0, 2, 3, 1}}))});
    LwobObject object;
    ASSERT_EQ(ParseLwob(file.data(), file.size(), object), "");
    ASSERT_EQ(object.polygons.size(), 3u);
    EXPECT_EQ(object.polygons[0].surface, -1);
    EXPECT_EQ(object.polygons[1].vertices, (std::vector<std::uint16_t>{1, 2, 3}));
    EXPECT_EQ(object.polygons[2].vertices, (std::vector<std::uint16_t>{0, 2, 3}));
}

TEST(LwobReader, DamagedFilesGiveAFault) {
    // A valid file that "cut short" and the overlong-size case below damage.
    const Bytes good = Form({Chunk("SRFS", Names(std::string("A\0", 2))), Chunk("PNTS", FourPoints),
                             Chunk("POLS", Polygons({{3, 0, 1, 2, 1}}))});
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"not a FORM", Bytes{'F', 'O', 'R', 'X', 0, 0, 0, 4, 'L', 'W', 'O', 'B'}},
        {"another FORM type", Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 4, 'T', 'D', 'D', 'D'}},
        {"cut short", Bytes(good.begin(), good.end() - 3)},
        {"odd PNTS", Form({Chunk("PNTS", Points({0x3F800000}))})},
        {"index past the points",
         Form({Chunk("PNTS", FourPoints), Chunk("POLS", Polygons({{3, 0, 1, 4, 1}}))})},
        {"polygon past its chunk",
         Form({Chunk("PNTS", FourPoints), Chunk("POLS", Polygons({{4, 0, 1, 2}}))})},
        {"name without its zero", Form({Chunk("SRFS", Names("Open"))})},
        {"detail count missing",
         Form({Chunk("PNTS", FourPoints), Chunk("POLS", Polygons({{3, 0, 1, 2, 0xFFFF}}))})},
    };
    // Every case must give a non-empty fault; SCOPED_TRACE names the case that fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LwobObject object;
        EXPECT_NE(ParseLwob(c.file.data(), c.file.size(), object), "");
    }
    // A chunk size that claims more than the FORM holds.
    Bytes overlong = good;
    // Offset 12 is the first chunk ("SRFS"), after "FORM", the size and "LWOB"; +4 skips its ID
    // and +3 reaches the low byte of its big-endian size, turning 2 into 0x7F, which runs past the
    // end while the FORM size stays as it was.
    overlong[12 + 4 + 3] = 0x7F;
    LwobObject object;
    EXPECT_NE(ParseLwob(overlong.data(), overlong.size(), object), "");
}

// Runs the converter on each example and compares the reader's counts with those of the
// independent structural check of the same bytes.
TEST(LwobReader, ReadsWhatTheConverterWrites) {
    testsupport::TempDirectory scratch;
    for (const char* sample : {"cube.iob", "sheet.iob", "twoparts.iob"}) {
        SCOPED_TRACE(sample);
        // Every sample writes to the same path, so each run overwrites the previous output.
        const std::string output = scratch.Join("out.lwo");
        const ProgramRun run =
            RunProgram(QUADWISE_EXECUTABLE,
                       {std::string(QUADWISE_SOURCE_DIR) + "/examples/" + sample, output});
        ASSERT_EQ(run.exitStatus, ExitWritten);
        const Bytes bytes = testsupport::ReadFileBytes(output);
        testsupport::LwobSummary summary;
        ASSERT_EQ(testsupport::CheckLwob(bytes.data(), bytes.size(), &summary), "");
        LwobObject object;
        ASSERT_EQ(ReadLwobFile(output, object), "");
        // The converter's output carries exactly one surface name.
        EXPECT_EQ(object.surfaces, std::vector<std::string>{summary.surfaceName});
        EXPECT_EQ(object.points.size(), summary.pointCount);
        // The reader keeps triangles and quads in one polygon list, so its size is the sum of the
        // two counts.
        EXPECT_EQ(object.polygons.size(), summary.triangleCount + summary.quadCount);
    }
    LwobObject missing;
    // A file that does not exist gives a fault and not an empty object.
    EXPECT_NE(ReadLwobFile(scratch.Join("missing.lwo"), missing), "");
}

} // namespace
