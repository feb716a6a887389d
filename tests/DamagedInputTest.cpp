// Damaged input through the real executable: a file cut short never converts
// into anything but what the whole file gives, and an output that names the
// input is refused before the input can be truncated.
#include "TdddBuilder.h"
#include "support/RunProgram.h"
#include "support/TempFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::Bytes;
using testsupport::ReadFileBytes;
using testsupport::TempDirectory;
using testsupport::WriteFileBytes;

const std::string Executable = QUADWISE_EXECUTABLE;

// The offset of the first chunk with this ID.
std::size_t Find(const Bytes& bytes, const char* id) {
    for (std::size_t at = 0; at + 4 <= bytes.size(); ++at) {
        if (std::equal(id, id + 4, bytes.begin() + long(at))) {
            return at;
        }
    }
    ADD_FAILURE() << "no " << id;
    return 0;
}

// A cube with all three colour lists, a NAME chunk of odd size and a chunk
// that no reader handles: every kind of chunk a description holds.
Bytes ColouredCube() {
    TdddObject cube = Cube(2.0);
    cube.name = "Cube";
    cube.colours.assign(cube.triangles.size(), 0x00102030);
    cube.reflects.assign(cube.triangles.size(), 0x00405060);
    cube.transmits.assign(cube.triangles.size(), 0x00708090);
    cube.extraChunks.push_back({"SHAP", {0, 2, 0, 0}});
    return MakeTddd(cube);
}

TEST(DamagedInput, EveryCutFailsOrConvertsLikeTheWholeFile) {
    TempDirectory scratch;
    const Bytes whole = ColouredCube();
    ASSERT_GT(whole.size(), 200u);
    const std::string wholeInput = scratch.Join("whole.iob");
    const std::string wholeOutput = scratch.Join("whole.lwo");
    ASSERT_TRUE(WriteFileBytes(wholeInput, whole));
    const ProgramRun reference = RunProgram(Executable, {wholeInput, wholeOutput});
    ASSERT_EQ(reference.exitStatus, 0) << reference.standardError;
    const Bytes expected = ReadFileBytes(wholeOutput);
    ASSERT_GT(expected.size(), 12u);

    int converted = 0;
    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length) + " of " + std::to_string(whole.size()));
        const std::string input = scratch.Join("cut.iob");
        const std::string output = scratch.Join("cut.lwo");
        ::unlink(output.c_str());
        ASSERT_TRUE(WriteFileBytes(input, Bytes(whole.begin(), whole.begin() + long(length))));
        const ProgramRun run = RunProgram(Executable, {input, output});
        if (run.exitStatus == 0) {
            ++converted;
            EXPECT_EQ(ReadFileBytes(output), expected);
            EXPECT_EQ(run.standardOutput, reference.standardOutput);
        } else {
            EXPECT_EQ(run.exitStatus, 1);
            EXPECT_EQ(AfterBanner(run.standardError).rfind("Error: ", 0), 0u) << run.standardError;
            EXPECT_EQ(run.standardOutput, "");
            EXPECT_FALSE(FileExists(output));
        }
    }
    // Only the cuts after the description keep the object: those inside the
    // closing TOBJ header.
    EXPECT_EQ(converted, 8);
}

TEST(DamagedInput, CutsNameWhereTheFileEnds) {
    // Known cuts with the text that says where the file ends: inside a chunk
    // whose reader needs the missing bytes, or inside the description.
    TdddObject square;
    square.name = "Cube";
    square.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    square.triangles = {{0, 1, 2}, {0, 2, 3}};
    const Bytes whole = MakeTddd(square);
    const std::size_t name = Find(whole, "NAME"), points = Find(whole, "PNTS"),
                      edges = Find(whole, "EDGE"), faces = Find(whole, "FACE");
    const struct {
        std::size_t length;
        const char* error;
    } cases[] = {
        {Find(whole, "DESC") + 6, "File ends inside the description of 'Default'"}, // size cut
        {name + 6, "File ends inside NAME"},
        {points + 4, "File ends inside PNTS"},                     // the size of its header
        {faces + 2, "File ends inside the description of 'Cube'"}, // inside an ID
        {points + 9, "File ends inside PNTS"},                     // count cut
        {points + 30, "File ends inside PNTS"},
        {edges + 20, "File ends inside EDGE"},
        {faces + 10, "File ends inside FACE"}, // count only
        {faces + 21, "File ends inside FACE"},
    };
    TempDirectory scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string input = scratch.Join("cut.iob");
        const std::string output = scratch.Join("cut.lwo");
        ASSERT_TRUE(WriteFileBytes(input, Bytes(whole.begin(), whole.begin() + long(c.length))));
        const ProgramRun run = RunProgram(Executable, {input, output});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(AfterBanner(run.standardError), std::string("Error: ") + c.error + "\n");
        EXPECT_FALSE(FileExists(output));
    }
}

TEST(DamagedInput, OutputThatIsTheInputIsRefused) {
    TempDirectory scratch;
    const Bytes cube = ColouredCube();
    const std::string input = scratch.Join("cube.iob");
    ASSERT_TRUE(WriteFileBytes(input, cube));
    const std::string link = scratch.Join("linked.iob");
    ASSERT_EQ(::link(input.c_str(), link.c_str()), 0);
    ASSERT_EQ(::mkdir(scratch.Join("sub").c_str(), 0700), 0);
    const std::string spellings[] = {
        input,
        scratch.Join("sub/../cube.iob"),
        scratch.Path() + "//./cube.iob",
        link,
    };
    for (const std::string& output : spellings) {
        SCOPED_TRACE(output);
        const ProgramRun run = RunProgram(Executable, {input, output});
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.standardOutput, "");
        EXPECT_EQ(AfterBanner(run.standardError), "Error: '" + output + "' is the input file\n");
        EXPECT_EQ(ReadFileBytes(input), cube);
    }
    // A different file is converted as usual, and so is one that does not exist yet.
    const ProgramRun fresh = RunProgram(Executable, {input, scratch.Join("cube.lwo")});
    EXPECT_EQ(fresh.exitStatus, 0);
    EXPECT_EQ(ReadFileBytes(input), cube);
}

// Writes bytes into the pipe at path and runs the converter on it.
ProgramRun ConvertThroughPipe(const std::string& path, const Bytes& bytes,
                              const std::string& output) {
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::thread writer([&] {
        // Opening blocks until the converter opens the other end.
        if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
    });
    const ProgramRun run = RunProgram(Executable, {path, output});
    writer.join();
    return run;
}

TEST(DamagedInput, InputThroughAPipeConvertsOrSaysWhyNot) {
    // A pipe has no length to hold a description against, and cannot seek:
    // chunks are skipped by reading, and a count that ran past its chunk
    // cannot be gone back over.
    TempDirectory scratch;
    const Bytes cube = ColouredCube(); // its SHAP chunk is skipped
    ASSERT_TRUE(WriteFileBytes(scratch.Join("cube.iob"), cube));
    const ProgramRun direct =
        RunProgram(Executable, {scratch.Join("cube.iob"), scratch.Join("direct.lwo")});
    ASSERT_EQ(direct.exitStatus, 0);
    const ProgramRun piped =
        ConvertThroughPipe(scratch.Join("pipe"), cube, scratch.Join("piped.lwo"));
    EXPECT_EQ(piped.exitStatus, 0) << piped.standardError;
    EXPECT_EQ(piped.standardOutput, direct.standardOutput);
    EXPECT_EQ(ReadFileBytes(scratch.Join("piped.lwo")), ReadFileBytes(scratch.Join("direct.lwo")));

    const Bytes overrun =
        ReadFileBytes(std::string(QUADWISE_SOURCE_DIR) + "/fuzz/corpus/overrun.iob");
    ASSERT_FALSE(overrun.empty());
    const ProgramRun back =
        ConvertThroughPipe(scratch.Join("pipe2"), overrun, scratch.Join("overrun.lwo"));
    EXPECT_EQ(back.exitStatus, 1);
    EXPECT_EQ(AfterBanner(back.standardError),
              "Error: Cannot seek back in the input; read it from a file\n");
    EXPECT_FALSE(FileExists(scratch.Join("overrun.lwo")));
}

} // namespace
