// A file of one object converts whole exactly as Quadwise converts it: the
// same outcome, and, where its faces share one look, the same SRFS, PNTS and
// POLS bytes (the whole-file LWOB adds only its SURF chunk). Checked on the
// samples, the fuzzing corpus, the regressions and every benchmark shape.
#include "BenchMeshes.h"
#include "TdddBuilder.h"
#include "app/Convert.h"
#include "convert/ConvertFile.h"
#include "imagine/ImagineLoader.h"
#include "lightwave/SceneWriter.h"
#include "support/TempFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quadwise;
using testsupport::Bytes;

// The bodies of the top-level chunks of an LWOB, SURF left out.
std::map<std::string, Bytes> ChunkBodies(const Bytes& file) {
    std::map<std::string, Bytes> bodies;
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::string id(reinterpret_cast<const char*>(file.data() + at), 4);
        const std::size_t size = (std::size_t(file[at + 4]) << 24) |
                                 (std::size_t(file[at + 5]) << 16) |
                                 (std::size_t(file[at + 6]) << 8) | file[at + 7];
        if (at + 8 + size > file.size()) {
            break;
        }
        if (id != "SURF") {
            bodies[id] = Bytes(file.begin() + long(at + 8), file.begin() + long(at + 8 + size));
        }
        at += 8 + ((size + 1) & ~std::size_t(1));
    }
    return bodies;
}

struct Input {
    std::string name;
    std::string path;
};

std::vector<Input> Inputs(const testsupport::TempDirectory& scratch) {
    std::vector<Input> inputs;
    for (const char* folder : {"examples", "fuzz/corpus", "fuzz/regressions"}) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(fs::path(QUADWISE_SOURCE_DIR) / folder)) {
            files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            inputs.push_back({std::string(folder) + "/" + file.filename().string(), file.string()});
        }
    }
    for (const std::string& shape : BenchShapes()) {
        for (int size = 0; size < BenchSizes; ++size) {
            const BenchMesh mesh = MakeBenchMesh(shape, size);
            const std::string path = scratch.Join(shape + "-" + std::to_string(size) + ".iob");
            EXPECT_TRUE(WriteBytesToFile(path, MakeTddd(mesh.object)));
            inputs.push_back({"bench " + shape + " " + std::to_string(size), path});
        }
    }
    return inputs;
}

TEST(OneObjectInvariant, AFileOfOneObjectConvertsWholeAsQuadwiseConvertsIt) {
    testsupport::TempDirectory scratch;
    int compared = 0, bytesCompared = 0;
    for (const Input& input : Inputs(scratch)) {
        SCOPED_TRACE(input.name);
        ImagineLoader loader;
        loader.createObject = CreatePolyFace;
        testing::internal::CaptureStdout();
        Object* root = loader.Load(input.path.c_str());
        testing::internal::GetCapturedStdout();
        const bool loaded = root != nullptr;
        const bool faces = loaded && root->faces.count > 0;
        delete root;
        if (loader.descriptionCount != 1) {
            continue;
        }
        const std::string quadwiseOutput = scratch.Join("quadwise.lwo");
        const std::string wholeOutput = scratch.Join("whole.lwo");
        fs::remove(quadwiseOutput);
        fs::remove(wholeOutput);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = Convert(input.path.c_str(), quadwiseOutput.c_str(), nullptr);
        const std::string quadwiseText = testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();

        testing::internal::CaptureStdout();
        const FileConversion conversion = ConvertFile(input.path.c_str(), nullptr);
        std::string error;
        const bool written = conversion.failure == ConvertFailure::None &&
                             WriteLwobScene(conversion.scene, wholeOutput.c_str(), error);
        const std::string wholeText = testing::internal::GetCapturedStdout();
        ++compared;

        // An object without faces is written by Quadwise, empty; converting
        // whole files says there is nothing to write, unless it is a
        // primitive sphere, which whole files make a mesh of.
        if (loaded && !faces) {
            const bool sphere =
                !conversion.scene.objects.empty() && conversion.scene.objects[0].sphere;
            EXPECT_EQ(conversion.failure, sphere ? ConvertFailure::None : ConvertFailure::Empty);
            continue;
        }
        EXPECT_EQ(written, status == ExitWritten) << conversion.error << error;
        if (!written || status != ExitWritten) {
            continue;
        }
        // The stage messages are Quadwise's, up to its writing lines; faces of
        // several looks are never joined across looks, so then the merge's
        // count may differ from Quadwise's, which joins them.
        const char* stop = conversion.scene.surfaces.size() == 1 ? "Writing " : "Merged ";
        EXPECT_EQ(wholeText.substr(0, wholeText.find(stop)),
                  quadwiseText.substr(0, quadwiseText.find(stop)));
        const auto quadwise = ChunkBodies(testsupport::ReadFileBytes(quadwiseOutput));
        const auto whole = ChunkBodies(testsupport::ReadFileBytes(wholeOutput));
        ASSERT_EQ(quadwise.count("PNTS"), 1u);
        EXPECT_TRUE(whole.at("PNTS") == quadwise.at("PNTS")) << "points differ";
        if (conversion.scene.surfaces.size() == 1) {
            ++bytesCompared;
            EXPECT_TRUE(whole.at("SRFS") == quadwise.at("SRFS")) << "surface names differ";
            EXPECT_TRUE(whole.at("POLS") == quadwise.at("POLS")) << "polygons differ";
        }
    }
    // The inputs are there and most of them are single objects in one look.
    EXPECT_GT(compared, 60);
    EXPECT_GT(bytesCompared, 50);
}

} // namespace
