// Conversions as a user meets them in Blender, through its glTF importer at
// its defaults: a white plane under a lamp of full intensity, rendered with
// Cycles, must look lit, neither dim nor burnt out; mirrors and every kind
// of brush picture must reach the inputs of Blender's material that show them.
#include "IlbmBuilder.h"
#include "TdddBuilder.h"
#include "convert/ConvertFile.h"
#include "gltf/GlbWriter.h"
#include "support/RunProgram.h"
#include "support/TempFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace quadwise;
using testsupport::TempDirectory;

bool BlenderMissing() {
    return std::string(QUADWISE_BLENDER).empty();
}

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

// Each file converted to glb, imported by Blender and rendered from above:
// the red, green and blue of the middle of each picture, 0 to 1 on screen.
std::vector<std::array<double, 3>>
RenderedMiddles(const std::vector<std::vector<std::uint8_t>>& files) {
    TempDirectory scratch;
    std::vector<std::string> arguments = {
        "-b", "--factory-startup", "--python",
        std::string(QUADWISE_SOURCE_DIR) + "/tests/formats/render-in-blender.py", "--"};
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string input = scratch.Join("file" + std::to_string(i) + ".iob");
        EXPECT_TRUE(testsupport::WriteFileBytes(input, files[i]));
        testing::internal::CaptureStdout();
        const FileConversion conversion = ConvertFile(input.c_str(), nullptr);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(conversion.failure, ConvertFailure::None) << conversion.error;
        const std::string glb = scratch.Join("file" + std::to_string(i) + ".glb");
        std::string error;
        testing::internal::CaptureStdout();
        const bool written = WriteGlbScene(conversion.scene, glb.c_str(), error);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(written) << error;
        arguments.push_back(glb);
    }
    const ProgramRun run = RunProgram(QUADWISE_BLENDER, arguments);
    EXPECT_EQ(run.exitStatus, 0) << run.standardOutput << run.standardError;
    std::vector<std::array<double, 3>> middles(files.size(), {-1, -1, -1});
    std::istringstream lines(run.standardOutput);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string tag;
        std::size_t index = 0;
        std::array<double, 3> rgb{};
        if ((fields >> tag >> index >> rgb[0] >> rgb[1] >> rgb[2]) && tag == "MIDDLE" &&
            index < middles.size()) {
            middles[index] = rgb;
        }
    }
    return middles;
}

#define SKIP_WITHOUT_BLENDER()                                                                     \
    if (BlenderMissing()) {                                                                        \
        if (std::getenv("QUADWISE_CI") != nullptr) {                                               \
            FAIL() << "blender missing: run tools/install-test-packages.sh";                       \
        }                                                                                          \
        GTEST_SKIP() << "blender missing: run tools/install-test-packages.sh";                     \
    }

TEST(LampsInBlender, AFullLampLightsAWhitePlaneToBetweenHalfAndFullWhite) {
    SKIP_WITHOUT_BLENDER();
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
    std::vector<std::vector<std::uint8_t>> files;
    for (const auto& c : cases) {
        files.push_back(LitPlane(c.lamp));
    }
    const auto middles = RenderedMiddles(files);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].title);
        const double value = (middles[i][0] + middles[i][1] + middles[i][2]) / 3;
        EXPECT_GE(value, 0.5);
        EXPECT_LT(value, 0.99) << "burnt out";
    }
}

TEST(MaterialsInBlender, AChromeBallRendersAsAMirrorAndAHalfReflectingRedOneAsGlossyRed) {
    SKIP_WITHOUT_BLENDER();
    // A ball of radius 1 at the origin under a full sun from 45 degrees: the
    // camera above sees its top, which a mirror shows as the sky straight up
    // (Blender's grey world) and a matte ball as lit.
    const double s = std::sqrt(0.5);
    TdddObject sun = Lamp("Sun", 1, {5, 0, 5}, 255);
    sun.axes = {{{0, 1, 0}, {-s, 0, -s}, {-s, 0, s}}};
    const auto ball = [&](std::uint32_t colour, std::uint32_t reflect) {
        TdddObject made = PrimitiveSphere("Ball", {0, 0, 0}, 1.0);
        made.colour = colour;
        made.reflect = reflect;
        made.properties = std::array<std::uint8_t, 8>{0, 255, 0, 0, 0, 0, 1, 0};
        return MakeTdddFile({{made, {}}, {sun, {}}});
    };
    const auto middles =
        RenderedMiddles({ball(0xFFFFFF, 0), ball(0xFFFFFF, 0xFFFFFF), ball(0xFF0000, 0x808080)});
    const auto& matte = middles[0];
    const auto& chrome = middles[1];
    const auto& red = middles[2];
    EXPECT_GT(matte[1], 0.6) << "the sun lights a matte white ball";
    // The mirror shows the grey sky, not the sunlight on it.
    EXPECT_LT(chrome[1], 0.4);
    EXPECT_GT(chrome[1], 0.05);
    EXPECT_NEAR(chrome[0], chrome[1], 0.03);
    EXPECT_NEAR(chrome[2], chrome[1], 0.03);
    // Glossy red: red above green and blue, lit, and darker than matte white.
    EXPECT_GT(red[0], red[1] + 0.1);
    EXPECT_GT(red[0], red[2] + 0.1);
    EXPECT_GT(red[0], chrome[0]);
}

// The Principled BSDF inputs of every material Blender made of the glbs.
std::map<std::string, nlohmann::json> ImportedMaterials(const std::vector<std::string>& glbs) {
    std::vector<std::string> arguments = {
        "-b", "--factory-startup", "--python",
        std::string(QUADWISE_SOURCE_DIR) + "/tests/formats/materials-in-blender.py", "--"};
    arguments.insert(arguments.end(), glbs.begin(), glbs.end());
    const ProgramRun run = RunProgram(QUADWISE_BLENDER, arguments);
    EXPECT_EQ(run.exitStatus, 0) << run.standardOutput << run.standardError;
    std::map<std::string, nlohmann::json> materials;
    std::istringstream lines(run.standardOutput);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("MATERIAL ", 0) == 0) {
            const nlohmann::json material = nlohmann::json::parse(line.substr(9));
            materials[material["name"]] = material["inputs"];
        }
    }
    return materials;
}

TEST(MaterialsInBlender, MirrorsAndEveryKindOfBrushPictureReachTheirInputs) {
    SKIP_WITHOUT_BLENDER();
    TempDirectory scratch;
    const std::string input = scratch.Join("in");
    std::filesystem::create_directories(input);
    // A chrome ball, fully reflecting with a tight highlight, and a red one
    // reflecting half.
    TdddObject chrome = PrimitiveSphere("Chrome", {0, 0, 0}, 1.0);
    chrome.reflect = 0xFFFFFF;
    chrome.properties = std::array<std::uint8_t, 8>{0, 255, 0, 0, 0, 0, 1, 0};
    TdddObject red = PrimitiveSphere("Red", {3, 0, 0}, 1.0);
    red.colour = 0xFF0000;
    red.reflect = 0x808080;
    ASSERT_TRUE(testsupport::WriteFileBytes(input + "/mirrors.iob",
                                            MakeTdddFile({{chrome, {}}, {red, {}}})));
    // A plane under a brush of each kind.
    const char* const kinds[] = {"Colour", "Reflect", "Filter", "Altitude"};
    std::vector<TdddNode> planes;
    for (std::uint16_t kind = 0; kind < 4; ++kind) {
        TdddObject plane;
        plane.name = kinds[kind];
        const double a = 3.0 * kind;
        plane.points = {{a, 0, 0}, {a + 2, 0, 0}, {a + 2, 0, 2}, {a, 0, 2}};
        plane.triangles = {{0, 1, 2}, {0, 2, 3}};
        TdddBrush brush;
        brush.type = kind;
        brush.name = std::string(kinds[kind]) + ".iff";
        brush.position = {a, 0, 0};
        brush.size = {2, 1, 2};
        plane.brushMaps = {brush};
        planes.push_back({plane, {}});
        ASSERT_TRUE(testsupport::WriteFileBytes(
            input + "/" + brush.name,
            testsupport::IlbmIndexed(2, 2, 2, {0x000000, 0x404040, 0xC0C0C0, 0xFFFFFF},
                                     {0, 1, 2, 3}, true, false)));
    }
    ASSERT_TRUE(testsupport::WriteFileBytes(input + "/kinds.iob", MakeTdddFile(planes)));
    const std::string out = scratch.Join("out");
    const ProgramRun batch =
        RunProgram(QUADWISE_BATCH_EXECUTABLE, {"-q", "--no-report", "-f", "glb", input, "-o", out});
    ASSERT_EQ(batch.exitStatus, 0) << batch.standardOutput << batch.standardError;
    const auto materials = ImportedMaterials({out + "/mirrors.glb", out + "/kinds.glb"});
    const auto value = [&](const std::string& material, const std::string& input) {
        return materials.at(material).at(input).at("value");
    };
    const auto linked = [&](const std::string& material, const std::string& input) {
        return materials.at(material).at(input).value("linked", std::string());
    };
    ASSERT_EQ(materials.count("Chrome"), 1u);
    ASSERT_EQ(materials.count("Red"), 1u);
    // A mirror: all metal, not rough at all, reflecting in white.
    EXPECT_NEAR(value("Chrome", "Metallic").get<double>(), 1.0, 1e-6);
    EXPECT_NEAR(value("Chrome", "Roughness").get<double>(), 0.0, 1e-6);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(value("Chrome", "Base Color")[k].get<double>(), 1.0, 1e-6);
    }
    // Glossy red: half metal, half as rough as matte, red above the rest.
    EXPECT_NEAR(value("Red", "Metallic").get<double>(), 128.0 / 255.0, 1e-6);
    EXPECT_NEAR(value("Red", "Roughness").get<double>(), 127.0 / 255.0, 1e-6);
    EXPECT_GT(value("Red", "Base Color")[0].get<double>(),
              1.5 * value("Red", "Base Color")[1].get<double>());
    // Each picture where Blender's material shows what it paints.
    EXPECT_EQ(linked("Colour", "Base Color"), "TEX_IMAGE");
    EXPECT_NE(linked("Reflect", "Metallic"), "");
    EXPECT_NE(linked("Reflect", "Roughness"), "");
    EXPECT_NE(linked("Filter", "Transmission"), "");
    EXPECT_EQ(linked("Altitude", "Normal"), "NORMAL_MAP");
    for (const char* plain : {"Colour", "Filter", "Altitude"}) {
        EXPECT_EQ(linked(plain, "Metallic"), "") << plain;
    }
    EXPECT_EQ(linked("Colour", "Normal"), "");
}

} // namespace
