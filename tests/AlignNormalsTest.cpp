// Winding is made consistent part by part from each part's seed; parts are
// numbered in the order their seeds appear in the face table.
#include "mesh/PolyFace.h"
#include "process/Geometry.h"
#include "support/MeshFixture.h"
#include "system/System.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace quadwise;

using namespace MeshFixture;

namespace {

const char* Align(PolyFace& object, std::string& output) {
    testing::internal::CaptureStdout();
    const char* failure = object.AlignNormals();
    output = testing::internal::GetCapturedStdout();
    return failure;
}

// +1 when the face runs from a to b along one of its sides, -1 when from b to
// a, 0 when it has no such side.
int Runs(const Face* face, const Point* a, const Point* b) {
    const Point* corners[3] = {face->p0, face->p1, face->p2};
    int direction = 0;
    for (int side = 0; side < 3; ++side) {
        const Point* from = corners[side];
        const Point* to = corners[(side + 1) % 3];
        if (from == a && to == b) {
            direction += 1;
        } else if (from == b && to == a) {
            direction -= 1;
        }
    }
    return direction;
}

// Edges shared by two faces along which both faces run the same way.
int SameWayEdges(const PolyFace& object) {
    int count = 0;
    for (std::int32_t e = 0; e < object.edgeTable.count; ++e) {
        const Edge* edge = object.edgeTable[e];
        if (edge->f0 == nullptr || edge->f1 == nullptr) {
            continue;
        }
        int first = Runs(edge->f0, edge->p0, edge->p1);
        int second = Runs(edge->f1, edge->p0, edge->p1);
        EXPECT_NE(first, 0);
        EXPECT_NE(second, 0);
        if (first == second) {
            ++count;
        }
    }
    return count;
}

// A closed band of 2n triangles around the z axis; with a half twist the last
// quad joins the first rung with its ends exchanged.
void Band(int n, bool twisted, PointList& points, TriangleList& triangles) {
    points.clear();
    triangles.clear();
    for (int i = 0; i < n; ++i) {
        float angle = float(2 * M_PI * i / n);
        points.push_back({std::cos(angle), std::sin(angle), -0.25f});
        points.push_back({std::cos(angle), std::sin(angle), 0.25f});
    }
    for (int i = 0; i < n; ++i) {
        std::int32_t a = 2 * i, b = 2 * i + 1;
        std::int32_t nextA = 2 * ((i + 1) % n), nextB = nextA + 1;
        if (twisted && i == n - 1) {
            std::swap(nextA, nextB);
        }
        triangles.push_back({a, b, nextB});
        triangles.push_back({a, nextB, nextA});
    }
}

// An n by n grid of squares, each split into two triangles.
void Grid(int n, PointList& points, TriangleList& triangles) {
    points.clear();
    triangles.clear();
    for (int y = 0; y <= n; ++y) {
        for (int x = 0; x <= n; ++x) {
            points.push_back({float(x), float(y), 0});
        }
    }
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            std::int32_t corner = y * (n + 1) + x;
            triangles.push_back({corner, corner + 1, corner + n + 2});
            triangles.push_back({corner, corner + n + 2, corner + n + 1});
        }
    }
}

// Bytes that a block of the given size takes out of the memory budget.
std::uint64_t HeldFor(std::uint32_t size) {
    std::uint64_t before = MemoryInUse();
    void* block = AllocateBlock(size);
    std::uint64_t held = MemoryInUse() - before;
    ReleaseBlock(block);
    return held;
}

} // namespace

TEST(AlignNormals, NoFacesPrintNothingAndCountNoPart) {
    PolyFacePtr object = Build({{0, 0, 0}, {1, 0, 0}}, EdgeList{{0, 1}}, FaceEdgeList{});
    ASSERT_NE(object, nullptr);
    object->partCount = 5;
    std::string output;
    EXPECT_EQ(Align(*object, output), nullptr);
    EXPECT_EQ(output, "");
    EXPECT_EQ(object->partCount, 0);
}

TEST(AlignNormals, SmallMeshes) {
    // P, Q, R, S, then T, U, V for a second part.
    const PointList points = {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {0.5f, -1, 0},
                              {5, 0, 0}, {6, 0, 0}, {5, 1, 0},    {0.5f, 0, 1}};
    const std::int32_t P = 0, Q = 1, R = 2, S = 3, T = 4, U = 5, V = 6, O = 7;
    struct Case {
        const char* name;
        TriangleList faces;
        TriangleList expected;
        std::vector<std::int32_t> parts;
        const char* output;
    };
    const Case cases[] = {
        {"one triangle keeps its order", {{P, Q, R}}, {{P, Q, R}}, {0}, "Aligning part 0\r"},
        {"neighbour running the same way is turned",
         {{P, Q, R}, {P, Q, S}},
         {{P, Q, R}, {S, Q, P}},
         {0, 0},
         "Aligning part 0\r"},
        {"consistent neighbour keeps its cycle, starting off the shared side",
         {{P, Q, R}, {Q, P, S}},
         {{P, Q, R}, {S, Q, P}},
         {0, 0},
         "Aligning part 0\r"},
        {"unconnected triangles are two parts",
         {{P, Q, R}, {T, U, V}},
         {{P, Q, R}, {T, U, V}},
         {0, 1},
         "Aligning part 0\rAligning part 1\r"},
        {"a later face joins the first part",
         {{P, Q, R}, {T, U, V}, {P, Q, S}},
         {{P, Q, R}, {T, U, V}, {S, Q, P}},
         {0, 1, 0},
         "Aligning part 0\rAligning part 1\r"},
        // The seed pushes its side-2 and side-3 neighbours; the side-3 one is
        // taken first, so the far face is reached across S-O, not R-O.
        {"the side-3 neighbour is taken first",
         {{P, Q, O}, {Q, R, O}, {R, S, O}, {S, P, O}},
         {{P, Q, O}, {R, O, Q}, {R, S, O}, {S, P, O}},
         {0, 0, 0, 0},
         "Aligning part 0\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolyFacePtr object = Build(points, c.faces);
        ASSERT_NE(object, nullptr);
        std::string output;
        EXPECT_EQ(Align(*object, output), nullptr);
        EXPECT_EQ(output, c.output);
        EXPECT_EQ(object->partCount, *std::max_element(c.parts.begin(), c.parts.end()) + 1);
        for (std::int32_t f = 0; f < object->faceTable.count; ++f) {
            EXPECT_EQ(Corners(*object, f), c.expected[f]) << "face " << f;
            EXPECT_EQ(object->faceTable[f]->part, c.parts[f]) << "face " << f;
            EXPECT_EQ(object->faceTable[f]->mark, 1) << "face " << f;
        }
    }
}

TEST(AlignNormals, MixedTetrahedronRunsEveryEdgeOnceEachWay) {
    const PointList points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Faces 0 and 2 face outwards, 1 and 3 inwards.
    const TriangleList faces = {{0, 2, 1}, {0, 3, 1}, {0, 3, 2}, {1, 3, 2}};
    PolyFacePtr object = Build(points, faces);
    ASSERT_NE(object, nullptr);
    ASSERT_GT(SameWayEdges(*object), 0);
    std::string output;
    EXPECT_EQ(Align(*object, output), nullptr);
    EXPECT_EQ(output, "Aligning part 0\r");
    EXPECT_EQ(object->partCount, 1);
    EXPECT_EQ(Corners(*object, 0), faces[0]);
    for (std::int32_t e = 0; e < object->edgeTable.count; ++e) {
        const Edge* edge = object->edgeTable[e];
        ASSERT_EQ(edge->faceCount, 2);
        EXPECT_EQ(Runs(edge->f0, edge->p0, edge->p1), -Runs(edge->f1, edge->p0, edge->p1));
    }
    EXPECT_EQ(SameWayEdges(*object), 0);
}

TEST(AlignNormals, BandWithAHalfTwistKeepsOneInconsistentEdge) {
    for (bool twisted : {false, true}) {
        SCOPED_TRACE(twisted ? "half twist" : "plain band");
        PointList points;
        TriangleList faces;
        Band(6, twisted, points, faces);
        PolyFacePtr object = Build(points, faces);
        ASSERT_NE(object, nullptr);
        std::string output;
        EXPECT_EQ(Align(*object, output), nullptr);
        EXPECT_EQ(output, "Aligning part 0\r");
        EXPECT_EQ(object->partCount, 1);
        EXPECT_EQ(SameWayEdges(*object), twisted ? 1 : 0);
    }
}

TEST(AlignNormals, NeighbourWithoutAVertexOffTheSideReturnsInternalError) {
    // P = 0, Q = 1, R = 2, T = 3. The current face has P -> Q on side 1, 2 or 3;
    // across P-Q lies (P, Q, Q), across Q-R the face (Q, R, T).
    const PointList points = {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {1.5f, 1, 0}};
    const EdgeList edges = {{0, 1}, {1, 2}, {2, 0}, {1, 1}, {1, 0}, {2, 3}, {3, 1}};
    struct Case {
        const char* error;
        std::array<std::int32_t, 3> currentEdges;
        std::array<std::int32_t, 3> currentCorners;
        std::array<std::int32_t, 3> qrtAfter; // rewritten only when its side comes first
    };
    const Case cases[] = {
        {"PolyFace::AlignNormals / Interal Error 2", {0, 1, 2}, {0, 1, 2}, {1, 2, 3}},
        {"PolyFace::AlignNormals / Interal Error 3", {2, 0, 1}, {2, 0, 1}, {1, 2, 3}},
        {"PolyFace::AlignNormals / Interal Error 4", {1, 2, 0}, {1, 2, 0}, {3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        PolyFacePtr object =
            Build(points, edges, FaceEdgeList{c.currentEdges, {0, 3, 4}, {1, 5, 6}});
        ASSERT_NE(object, nullptr);
        ASSERT_EQ(Corners(*object, 0), c.currentCorners);
        ASSERT_EQ(Corners(*object, 1), (std::array<std::int32_t, 3>{0, 1, 1}));
        ASSERT_EQ(Corners(*object, 2), (std::array<std::int32_t, 3>{1, 2, 3}));
        std::string output;
        const char* failure = Align(*object, output);
        ASSERT_NE(failure, nullptr);
        EXPECT_STREQ(failure, c.error);
        // The stage returns the text; printing it is the caller's job.
        EXPECT_EQ(output, "Aligning part 0\r");
        EXPECT_EQ(Corners(*object, 0), c.currentCorners);
        EXPECT_EQ(Corners(*object, 1), (std::array<std::int32_t, 3>{0, 1, 1}));
        EXPECT_EQ(Corners(*object, 2), c.qrtAfter);
    }
}

TEST(AlignNormals, WorkStackThatCannotGrowGivesOutOfMemory) {
    PointList points;
    TriangleList faces;
    Grid(24, points, faces);
    const std::uint64_t firstBlock = HeldFor(64 * sizeof(Face*));
    const std::uint64_t grownBlock = HeldFor(128 * sizeof(Face*));
    struct Case {
        const char* name;
        std::uint64_t extra;
        bool seedPushed;
    };
    // The growth needs the grown block while the first is still held.
    const Case cases[] = {
        {"no room for the first 64 slots", firstBlock - 1, false},
        {"no room to grow past 64 slots", firstBlock + grownBlock - 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolyFacePtr object = Build(points, faces);
        ASSERT_NE(object, nullptr);
        const std::uint64_t before = MemoryInUse();
        SetMemoryBudget(before + c.extra);
        std::string output;
        const char* failure = Align(*object, output);
        SetMemoryBudget(DefaultMemoryBudget);
        ASSERT_NE(failure, nullptr);
        EXPECT_STREQ(failure, "Out of memory");
        EXPECT_EQ(MemoryInUse(), before);
        std::int32_t marked = 0;
        for (std::int32_t f = 0; f < object->faceTable.count; ++f) {
            marked += object->faceTable[f]->mark;
        }
        if (c.seedPushed) {
            // 64 faces on the full stack, the one that did not fit, and those popped.
            EXPECT_GT(marked, 64);
            EXPECT_LT(marked, object->faceTable.count);
        } else {
            EXPECT_EQ(marked, 0);
        }
    }
}
