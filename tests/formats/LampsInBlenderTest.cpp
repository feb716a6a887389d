// Lamps as a user meets them in Blender: a white plane under a lamp of full
// intensity, converted to glb, imported with Blender's glTF importer at its
// defaults and rendered with Cycles, must look lit, neither dim nor burnt out.
#include "TdddBuilder.h"
#include "convert/ConvertFile.h"
#include "gltf/GlbWriter.h"
#include "support/RunProgram.h"
#include "support/TempFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace quadwise;
using testsupport::TempDirectory;

// A white square 4 wide in the file's a-b plane, facing +c, and the lamp
// 10 above its middle.
std::vector<std::uint8_t> LitPlane(TdddObject lamp) {
    TdddObject plane;
    plane.name = "Plane";
    plane.points = {{-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}};
    plane.triangles = {{0, 1, 2}, {0, 2, 3}};
    // Shining down its own Y axis: the file's -c.
    lamp.axes = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}};
    return MakeTdddFile({{plane, {}}, {lamp, {}}});
}

TEST(LampsInBlender, AFullLampLightsAWhitePlaneToBetweenHalfAndFullWhite) {
    const std::string blender = QUADWISE_BLENDER;
    if (blender.empty()) {
        if (std::getenv("QUADWISE_CI") != nullptr) {
            FAIL() << "blender missing: run tools/install-test-packages.sh";
        }
        GTEST_SKIP() << "blender missing: run tools/install-test-packages.sh";
    }
    const struct {
        const char* title;
        TdddObject lamp;
    } cases[] = {
        {"sun-like", Lamp("Sun", 1, {0, 0, 10}, 255)},
        {"falling off", Lamp("Bulb", 2, {0, 0, 10}, 255)},
        {"conical", Lamp("Spot", 2 | 16, {0, 0, 10}, 255)},
        {"Imagine 3 parallel", Lamp2("Sun", 2 | 0x10, {0, 0, 10}, 255)},
        {"Imagine 3 point", Lamp2("Bulb", 1 | 0x10 | 0x40, {0, 0, 10}, 255)},
        {"Imagine 3 round point", Lamp2("Spot", 1 | 4 | 0x10 | 0x40, {0, 0, 10}, 255)},
    };
    TempDirectory scratch;
    std::vector<std::string> arguments = {
        "-b", "--factory-startup", "--python",
        std::string(QUADWISE_SOURCE_DIR) + "/tests/formats/lamps-in-blender.py", "--"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string input = scratch.Join("lamp" + std::to_string(i) + ".iob");
        ASSERT_TRUE(testsupport::WriteFileBytes(input, LitPlane(cases[i].lamp)));
        testing::internal::CaptureStdout();
        const FileConversion conversion = ConvertFile(input.c_str(), nullptr);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(conversion.failure, ConvertFailure::None) << conversion.error;
        const std::string glb = scratch.Join("lamp" + std::to_string(i) + ".glb");
        std::string error;
        testing::internal::CaptureStdout();
        const bool written = WriteGlbScene(conversion.scene, glb.c_str(), error);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(written) << error;
        arguments.push_back(glb);
    }
    const ProgramRun run = RunProgram(blender, arguments);
    ASSERT_EQ(run.exitStatus, 0) << run.standardOutput << run.standardError;
    std::istringstream lines(run.standardOutput);
    std::size_t seen = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string tag;
        std::size_t index = 0;
        double value = -1;
        if (!(fields >> tag >> index >> value) || tag != "LIT") {
            continue;
        }
        ASSERT_LT(index, std::size(cases));
        SCOPED_TRACE(cases[index].title);
        EXPECT_GE(value, 0.5);
        EXPECT_LT(value, 0.99) << "burnt out";
        ++seen;
    }
    EXPECT_EQ(seen, std::size(cases)) << run.standardOutput << run.standardError;
}

} // namespace
