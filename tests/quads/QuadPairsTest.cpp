// The candidates from which a pairing chooses: every pair of neighbours in one
// plane once, from its first face, and with good shapes only, none whose quad
// would be concave or nearly a triangle.
#include "process/QuadPairs.h"
#include "support/MeshFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace {

using namespace MeshFixture;

std::vector<QuadPair> Candidates(PolyFace& object, bool goodShapesOnly) {
    std::vector<QuadPair> pairs;
    EXPECT_TRUE(FindQuadPairs(object, CoplanarAgreement, goodShapesOnly, pairs));
    return pairs;
}

bool HasCorner(const Face* face, const Point* point) {
    return face->p0 == point || face->p1 == point || face->p2 == point;
}

// Point i at (i % 3, i / 3, 0): four unit squares, each split by its rising
// diagonal, its lower triangle first. Faces 2s and 2s + 1 make square s;
// faces 0-3, 4-7, 1-4 and 3-6 meet across the squares' sides.
TEST(QuadPairs, EveryPairOnceFromItsFirstFaceAcrossTheSideItNames) {
    PointList points;
    for (int i = 0; i < 9; ++i) {
        points.push_back({float(i % 3), float(i / 3), 0});
    }
    TriangleList triangles;
    for (int square = 0; square < 4; ++square) {
        const std::int32_t corner = square % 2 + 3 * (square / 2);
        triangles.push_back({corner, corner + 1, corner + 4});
        triangles.push_back({corner, corner + 4, corner + 3});
    }
    PolyFacePtr object = Build(points, triangles);
    ASSERT_NE(object, nullptr);
    PrepareForMerging(*object);
    const std::set<std::pair<int, int>> squares = {{0, 1}, {2, 3}, {4, 5}, {6, 7}};
    const std::set<std::pair<int, int>> across = {{0, 3}, {4, 7}, {1, 4}, {3, 6}};
    for (const bool goodShapesOnly : {false, true}) {
        SCOPED_TRACE(goodShapesOnly ? "good shapes only" : "any shape");
        const std::vector<QuadPair> pairs = Candidates(*object, goodShapesOnly);
        std::set<std::pair<int, int>> found;
        int lastCarrier = -1;
        for (const QuadPair& pair : pairs) {
            const std::pair<int, int> faces{pair.carrier->index, pair.absorbed->index};
            SCOPED_TRACE(testing::PrintToString(faces));
            EXPECT_TRUE(found.insert(faces).second) << "found twice";
            EXPECT_LT(faces.first, faces.second) << "the carrier is the first in the table";
            EXPECT_GE(faces.first, lastCarrier) << "in the table order of the carriers";
            lastCarrier = faces.first;
            // The side named is the one the two faces share.
            const Point* const cycle[3] = {pair.carrier->p0, pair.carrier->p1, pair.carrier->p2};
            EXPECT_TRUE(HasCorner(pair.absorbed, cycle[pair.side]));
            EXPECT_TRUE(HasCorner(pair.absorbed, cycle[(pair.side + 1) % 3]));
            EXPECT_FALSE(HasCorner(pair.absorbed, cycle[(pair.side + 2) % 3]));
            // A whole square is as square as can be; a parallelogram of
            // 45 and 135 degree corners across a side is less so.
            if (squares.count(faces) != 0) {
                EXPECT_NEAR(pair.squareness, 1.0, 1e-6);
            } else {
                EXPECT_GT(pair.squareness, 0.0);
                EXPECT_LT(pair.squareness, 0.9);
            }
        }
        std::set<std::pair<int, int>> expected = squares;
        expected.insert(across.begin(), across.end());
        EXPECT_EQ(found, expected);
    }
}

// Two triangles in z = 0 sharing the side from bottom to (0, 1), with
// (-1, 0) and (1, 0) on either side.
TEST(QuadPairs, GoodShapesOnlyLeavesOutConcaveAndStraightCorneredQuads) {
    const struct {
        const char* title;
        float bottomY;
        bool good;
    } cases[] = {
        {"convex kite", -1.0f, true},
        {"concave dart", 0.5f, false},
        {"triangle with a point on its side", 0.0f, false},
        {"corner of 176 degrees", -0.0349208f, false}, // tan 2°
        {"corner of 174 degrees", -0.0524078f, true},  // tan 3°
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        PolyFacePtr object = Build({{-1, 0, 0}, {0, c.bottomY, 0}, {1, 0, 0}, {0, 1, 0}},
                                   TriangleList{{0, 1, 3}, {1, 2, 3}});
        ASSERT_NE(object, nullptr);
        PrepareForMerging(*object);
        EXPECT_EQ(Candidates(*object, false).size(), 1u) << "any shape may pair";
        EXPECT_EQ(Candidates(*object, true).size(), c.good ? 1u : 0u);
    }
}

} // namespace
