// A reader that we did not write: OpenSceneGraph's osgconv reads the LWOB files
// that Quadwise writes from the bundled samples and writes them out as OBJ.
// It gives every polygon its own vertices and splits each quad into two
// triangles, and it succeeds even on a damaged file, so the numbers of vertex
// and face lines are the check.
#include "support/RunProgram.h"
#include "support/TempFile.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string FindOsgconv() {
    if (FileExists("/usr/bin/osgconv")) {
        return "/usr/bin/osgconv";
    }
    if (const char* path = std::getenv("PATH")) {
        std::stringstream directories(path);
        std::string directory;
        while (std::getline(directories, directory, ':')) {
            if (!directory.empty() && FileExists(directory + "/osgconv")) {
                return directory + "/osgconv";
            }
        }
    }
    return {};
}

struct ObjCounts {
    int vertexLines = 0;
    int faceLines = 0;
    std::set<std::array<double, 3>> positions;
};

ObjCounts CountObjLines(const std::string& path) {
    ObjCounts counts;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("v ", 0) == 0) {
            ++counts.vertexLines;
            std::array<double, 3> position{};
            std::istringstream(line.substr(2)) >> position[0] >> position[1] >> position[2];
            counts.positions.insert(position);
        } else if (line.rfind("f ", 0) == 0) {
            ++counts.faceLines;
        }
    }
    return counts;
}

TEST(RealReader, OsgconvReadsEverySample) {
    const std::string osgconv = FindOsgconv();
    if (osgconv.empty()) {
        if (std::getenv("QUADWISE_CI") != nullptr) {
            FAIL() << "osgconv is missing, but QUADWISE_CI is set: install the openscenegraph "
                      "package so that the written LWOB files are read by a real reader";
        }
        GTEST_SKIP() << "osgconv not found (package openscenegraph); the written LWOB files are "
                        "not checked against a real reader";
    }
    struct Sample {
        const char* file;
        int points, quads, triangles;
    };
    // The cube: 8 corners, 6 sides of two triangles each. The sheet: 3 × 3
    // points, 2 × 2 squares. Two parts: a unit cube and a tetrahedron whose
    // faces are all at an angle, so none of its triangles joins.
    const Sample samples[] = {
        {"cube.iob", 8, 6, 0},
        {"sheet.iob", 9, 4, 0},
        {"twoparts.iob", 12, 6, 4},
    };
    testsupport::TempDirectory scratch;
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.file);
        const std::string lwo = scratch.Join("sample.lwo");
        const std::string obj = scratch.Join("sample.obj");
        ProgramRun convert =
            RunProgram(QUADWISE_EXECUTABLE,
                       {std::string(QUADWISE_SOURCE_DIR) + "/examples/" + sample.file, lwo});
        ASSERT_EQ(convert.exitStatus, 0) << convert.standardError;

        ProgramRun read = RunProgram(osgconv, {lwo, obj});
        ASSERT_TRUE(FileExists(obj)) << "osgconv wrote no OBJ file:\n"
                                     << read.standardOutput << read.standardError;
        ObjCounts counts = CountObjLines(obj);
        EXPECT_EQ(counts.vertexLines, 4 * sample.quads + 3 * sample.triangles);
        EXPECT_EQ(counts.faceLines, 2 * sample.quads + sample.triangles);
        EXPECT_EQ(counts.positions.size(), std::size_t(sample.points));
    }
}

} // namespace
