// Where a converted mesh is open or over-full: the sides of holes in parts
// that are otherwise closed, the edges of three faces or more, and the open
// parts whose front the conversion chose. A closed, manifold object has none.
#include "TdddBuilder.h"
#include "convert/ConvertFile.h"
#include "support/TempFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace quadwise;

TdddObject Without(TdddObject object, std::vector<std::size_t> triangles) {
    // Highest first, so that the positions still name the triangles meant.
    std::sort(triangles.rbegin(), triangles.rend());
    for (const std::size_t triangle : triangles) {
        object.triangles.erase(object.triangles.begin() + std::ptrdiff_t(triangle));
    }
    return object;
}

// A tube of the given length round the c axis, 16 sides of radius 1, open at
// both ends.
TdddObject Tube(double length) {
    TdddObject tube;
    constexpr int Sides = 16;
    for (int end = 0; end < 2; ++end) {
        for (int k = 0; k < Sides; ++k) {
            const double angle = 2 * 3.14159265358979323846 * k / Sides;
            tube.points.push_back({std::cos(angle), std::sin(angle), end * length});
        }
    }
    for (int k = 0; k < Sides; ++k) {
        const int next = (k + 1) % Sides;
        tube.triangles.push_back({k, next, Sides + next});
        tube.triangles.push_back({k, Sides + next, Sides + k});
    }
    return tube;
}

// Three triangles on one edge, like the pages of a book.
TdddObject Book() {
    TdddObject book;
    book.points = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}};
    book.triangles = {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}};
    return book;
}

struct Case {
    const char* name;
    TdddObject object;
    std::size_t holeEdges;
    std::size_t crowdedEdges;
    std::int32_t guessedFronts;
};

TEST(Openings, HolesCrowdedEdgesAndChosenFrontsAreFoundWhereTheyAre) {
    // The cube's triangles come in pairs, a side each.
    const Case cases[] = {
        {"a closed cube", Cube(1), 0, 0, 0},
        {"a closed sphere", Sphere(3), 0, 0, 0},
        {"a cube missing a triangle", Without(Cube(1), {0}), 3, 0, 0},
        {"a sphere missing two triangles apart", Without(Sphere(3), {0, 300}), 6, 0, 0},
        {"a box without its lid", Without(Cube(1), {0, 1}), 0, 0, 1},
        {"a flat sheet", Grid(3, 2), 0, 0, 1},
        {"a short open tube", Tube(2), 0, 0, 1},
        // Its open ends would be capped with less than a tenth of its area.
        {"a pipe twenty times as long as wide", Tube(40), 32, 0, 0},
        // An edge links two faces: the third page is a part of its own.
        {"a book of three pages", Book(), 0, 1, 2},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        testsupport::TempFile input(".iob");
        ASSERT_TRUE(WriteBytesToFile(input.Path(), MakeTddd(test.object)));
        testing::internal::CaptureStdout();
        const FileConversion conversion = ConvertFile(input.CPath(), nullptr);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(conversion.failure, ConvertFailure::None) << conversion.error;
        ASSERT_EQ(conversion.scene.objects.size(), 1u);
        const SceneObject& object = conversion.scene.objects[0];
        EXPECT_EQ(object.holeEdges.size(), test.holeEdges);
        EXPECT_EQ(object.crowdedEdges.size(), test.crowdedEdges);
        EXPECT_EQ(object.guessedFronts, test.guessedFronts);
        for (const auto& edge : object.holeEdges) {
            EXPECT_LT(edge[0], object.points.size());
            EXPECT_LT(edge[1], object.points.size());
        }
    }
}

} // namespace
