// Coplanar neighbours are joined greedily: a face with exactly one untaken
// neighbour in its plane is joined with it, a face with more is ambiguous.
#include "mesh/PolyFace.h"
#include "support/MeshFixture.h"
#include "system/System.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

using namespace quadwise;

using namespace MeshFixture;

namespace {

using Quad4 = std::array<std::int32_t, 4>;

// P, Q, R, S: the unit square; O its centre; W above the side P-Q.
const std::int32_t P = 0, Q = 1, R = 2, S = 3, O = 4, W = 5;
const PointList squarePoints = {{0, 0, 0}, {1, 0, 0},       {1, 1, 0},
                                {0, 1, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 1}};

// The square with S turned about the diagonal P-R by the given angle.
PointList Folded(double degrees) {
    const double angle = degrees * std::acos(-1.0) / 180;
    PointList points = squarePoints;
    points[S] = {float(0.5 - 0.5 * std::cos(angle)), float(0.5 + 0.5 * std::cos(angle)),
                 float(std::sin(angle) / std::sqrt(2.0))};
    return points;
}

const char* Merge(PolyFace& object, std::string& output) {
    testing::internal::CaptureStdout();
    const char* failure = object.MergeFaces();
    output = testing::internal::GetCapturedStdout();
    return failure;
}

std::optional<Quad4> QuadOf(const Face* face) {
    if (face->quad == nullptr) {
        return std::nullopt;
    }
    return Quad4{face->quad->q0->index, face->quad->q1->index, face->quad->q2->index,
                 face->quad->q3->index};
}

// Bi = (i, 0, 0) and Ti = (i, 1, 0).
PointList StripPoints() {
    PointList points;
    for (int i = 0; i <= 3; ++i) {
        points.push_back({float(i), 0, 0});
    }
    for (int i = 0; i <= 3; ++i) {
        points.push_back({float(i), 1, 0});
    }
    return points;
}
std::int32_t B(int i) {
    return i;
}
std::int32_t T(int i) {
    return 4 + i;
}

} // namespace

TEST(MergeFaces, NoFacesPrintsAnEmptySummary) {
    PolyFacePtr object = Build(squarePoints, TriangleList{});
    ASSERT_NE(object, nullptr);
    std::string output;
    EXPECT_EQ(Merge(*object, output), nullptr);
    EXPECT_EQ(output, "Merged 0 faces,0 were ambigous\n");
}

TEST(MergeFaces, JoinsAndAmbiguousCases) {
    const std::nullopt_t none = std::nullopt;
    struct Case {
        const char* name;
        PointList points;
        TriangleList faces;
        std::vector<std::optional<Quad4>> quads;
        std::vector<std::int32_t> absorbed;
        const char* summary;
    };
    const Case cases[] = {
        {"square",
         squarePoints,
         {{P, Q, R}, {P, R, S}},
         {Quad4{Q, R, S, P}, none},
         {1},
         "Merged 1 faces,0 were ambigous\n"},
        {"square folded by half a degree",
         Folded(0.5),
         {{P, Q, R}, {P, R, S}},
         {Quad4{Q, R, S, P}, none},
         {1},
         "Merged 1 faces,0 were ambigous\n"},
        {"square folded by one degree",
         Folded(1),
         {{P, Q, R}, {P, R, S}},
         {none, none},
         {},
         "Merged 0 faces,0 were ambigous\n"},
        {"fan of four around the centre",
         squarePoints,
         {{P, Q, O}, {Q, R, O}, {R, S, O}, {S, P, O}},
         {none, none, none, none},
         {},
         "Merged 0 faces,4 were ambigous\n"},
        {"fan after a face standing on P-Q",
         squarePoints,
         {{P, W, Q}, {P, Q, O}, {Q, R, O}, {R, S, O}, {S, P, O}},
         {none, none, none, none, none},
         {},
         "Merged 0 faces,5 were ambigous\n"},
        {"strip of three squares",
         StripPoints(),
         {{B(0), B(1), T(1)},
          {B(0), T(1), T(0)},
          {B(1), B(2), T(2)},
          {B(1), T(2), T(1)},
          {B(2), B(3), T(3)},
          {B(2), T(3), T(2)}},
         {none, Quad4{T(0), B(0), B(1), T(1)}, none, Quad4{T(1), B(1), B(2), T(2)}, none,
          Quad4{T(2), B(2), B(3), T(3)}},
         {0, 2, 4},
         "Merged 3 faces,1 were ambigous\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t start = MemoryInUse();
        PolyFacePtr object = Build(c.points, c.faces);
        ASSERT_NE(object, nullptr);
        PrepareForMerging(*object);
        std::vector<std::array<std::int32_t, 3>> corners;
        for (std::int32_t f = 0; f < object->faceTable.count; ++f) {
            corners.push_back(Corners(*object, f));
        }
        std::string output;
        EXPECT_EQ(Merge(*object, output), nullptr);
        EXPECT_EQ(output, c.summary);
        for (std::int32_t f = 0; f < object->faceTable.count; ++f) {
            SCOPED_TRACE("face " + std::to_string(f));
            const Face* face = object->faceTable[f];
            EXPECT_EQ(QuadOf(face), c.quads[std::size_t(f)]);
            bool absorbed = std::find(c.absorbed.begin(), c.absorbed.end(), f) != c.absorbed.end();
            EXPECT_EQ(face->index, absorbed ? -1 : f);
            if (absorbed) {
                EXPECT_EQ(face->mark, 1);
            }
            // Merging leaves the triangles themselves alone.
            EXPECT_EQ(Corners(face), corners[std::size_t(f)]);
        }
        object.reset();
        EXPECT_EQ(MemoryInUse(), start); // the quads go with their faces
    }
}

// A 2 by 2 grid of unit squares in z = 0, point i at (i % 3, i / 3), with
// point 5 raised to z = 1: faces 0, 1, 2, 4 and 5 lie in z = 0, faces 3, 6
// and 7 each in a plane of their own.
TEST(MergeFaces, LastPushedNeighbourIsTakenFirst) {
    PointList points;
    for (int i = 0; i < 9; ++i) {
        points.push_back({float(i % 3), float(i / 3), i == 5 ? 1.0f : 0.0f});
    }
    const TriangleList faces = {{0, 1, 3}, {1, 4, 3}, {1, 2, 4}, {2, 5, 4},
                                {3, 4, 6}, {4, 7, 6}, {4, 5, 7}, {5, 8, 7}};
    PolyFacePtr object = Build(points, faces);
    ASSERT_NE(object, nullptr);
    object->ComputeNormals();
    std::string output;
    EXPECT_EQ(Merge(*object, output), nullptr);
    // Face 0 absorbs face 1. Face 1, popped marked, pushes its side-1 and
    // side-2 neighbours, faces 2 and 4; face 4 is taken first and absorbs
    // face 5, before the walk through faces 2, 3, 6 could bring face 5 to
    // carry the quad itself.
    EXPECT_EQ(output, "Merged 2 faces,0 were ambigous\n");
    const std::optional<Quad4> expected[8] = {Quad4{0, 1, 4, 3}, std::nullopt,      std::nullopt,
                                              std::nullopt,      Quad4{3, 4, 7, 6}, std::nullopt,
                                              std::nullopt,      std::nullopt};
    for (std::int32_t f = 0; f < 8; ++f) {
        SCOPED_TRACE("face " + std::to_string(f));
        EXPECT_EQ(QuadOf(object->faceTable[f]), expected[f]);
        EXPECT_EQ(object->faceTable[f]->index, f == 1 || f == 5 ? -1 : f);
    }
}

TEST(MergeFaces, AgreementMustReachTheThresholdExactly) {
    const float nearest = 0.9999f;
    const float above = std::nextafter(nearest, 2.0f);
    ASSERT_LT(double(nearest), 0.9999);
    ASSERT_GT(double(above), 0.9999);
    struct Case {
        const char* name;
        float agreement;
        bool joined;
    };
    const Case cases[] = {
        {"the float nearest 0.9999", nearest, false},
        {"the next float above", above, true},
        {"one", 1.0f, true},
        {"opposite orientation", -1.0f, false},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolyFacePtr object = Build(squarePoints, TriangleList{{P, Q, R}, {P, R, S}});
        ASSERT_NE(object, nullptr);
        PrepareForMerging(*object);
        // The agreement is the single-precision dot of the two normals.
        object->faceTable[0]->normal = {0, 0, 1};
        object->faceTable[1]->normal = {0, 0, c.agreement};
        std::string output;
        EXPECT_EQ(Merge(*object, output), nullptr);
        EXPECT_EQ(output, c.joined ? "Merged 1 faces,0 were ambigous\n"
                                   : "Merged 0 faces,0 were ambigous\n");
        EXPECT_EQ(object->faceTable[0]->quad != nullptr, c.joined);
        EXPECT_EQ(object->faceTable[1]->index, c.joined ? -1 : 1);
    }
}

// A quad takes room in the spare block left by the loaded faces while it
// lasts, and a block of its own after that; only the stack and those blocks
// can run out of memory.
TEST(MergeFaces, OutOfMemoryForTheStackOrAQuad) {
    const std::uint64_t stackBlock = [] {
        std::uint64_t before = MemoryInUse();
        void* block = AllocateBlock(64 * sizeof(Face*));
        std::uint64_t held = MemoryInUse() - before;
        ReleaseBlock(block);
        return held;
    }();
    struct Case {
        const char* name;
        std::uint64_t extra;
        bool spareTaken;
        bool joined;
    };
    const Case cases[] = {
        {"no room for the work stack", 0, false, false},
        {"room for the work stack, the quad in the spare block", stackBlock, false, true},
        {"room for the work stack only, the spare block taken", stackBlock, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolyFacePtr object = Build(squarePoints, TriangleList{{P, Q, R}, {P, R, S}});
        ASSERT_NE(object, nullptr);
        PrepareForMerging(*object);
        ASSERT_GE(object->spareSize, sizeof(Quad));
        if (c.spareTaken) {
            object->spareUsed = object->spareSize;
        }
        const std::uint64_t before = MemoryInUse();
        SetMemoryBudget(before + c.extra);
        std::string output;
        const char* failure = Merge(*object, output);
        SetMemoryBudget(DefaultMemoryBudget);
        EXPECT_EQ(MemoryInUse(), before);
        if (c.joined) {
            EXPECT_EQ(failure, nullptr);
            ASSERT_NE(object->faceTable[0]->quad, nullptr);
            EXPECT_EQ(static_cast<void*>(object->faceTable[0]->quad), object->spare);
            EXPECT_EQ(object->faceTable[1]->index, AbsorbedFace);
            continue;
        }
        ASSERT_NE(failure, nullptr);
        EXPECT_STREQ(failure, "Out of memory");
        EXPECT_EQ(object->faceTable[0]->quad, nullptr);
        EXPECT_EQ(object->faceTable[1]->index, 1);
    }
}

// Quads beyond the spare block get blocks of their own, which the object
// releases with the rest.
TEST(MergeFaces, QuadsPastTheSpareBlockAreReleasedWithTheObject) {
    const std::uint64_t start = MemoryInUse();
    {
        PolyFacePtr object = Build(squarePoints, TriangleList{{P, Q, R}, {P, R, S}});
        ASSERT_NE(object, nullptr);
        PrepareForMerging(*object);
        object->spareUsed = object->spareSize;
        const std::uint64_t before = MemoryInUse();
        std::string output;
        ASSERT_EQ(Merge(*object, output), nullptr);
        EXPECT_EQ(output, "Merged 1 faces,0 were ambigous\n");
        EXPECT_GT(MemoryInUse(), before);
    }
    EXPECT_EQ(MemoryInUse(), start);
}
