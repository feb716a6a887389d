// Vector arithmetic in single precision and the topology queries that the
// orientation and merging stages share.
#include "process/Geometry.h"
#include "mesh/PolyFace.h"
#include "mesh/Vector.h"
#include "support/MeshFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

using namespace quadwise;

namespace {

// Compares raw bytes rather than float values, so a result must match exactly, down to the sign of
// a zero: -0 would fail here where == would pass.
bool SameBits(const Vector& a, const Vector& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Printed after a failed comparison, so the message shows the components actually produced.
std::string Show(const Vector& v) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) +
           ")";
}

} // namespace

TEST(Geometry, NormalizeGivesTheUnitVectorOrZero) {
    const float tiny = std::ldexp(1.0f, -75); // squares to half the smallest subnormal
    // 2^-74 squares to 2^-148, twice the smallest subnormal and exactly representable; its square
    // root and the division then give exactly 1.
    const float small = std::ldexp(1.0f, -74);
    struct Case {
        const char* name;
        Vector in;
        Vector expected;
    };
    const Case cases[] = {
        {"3-4-5", {3, 0, 4}, {0.6f, 0, 0.8f}},
        {"negative axis", {0, -2, 0}, {0, -1, 0}},
        {"zero", {0, 0, 0}, {0, 0, 0}},
        {"squared length rounds to zero in single precision", {tiny, 0, 0}, {0, 0, 0}},
        {"smallest length that survives", {0, 0, small}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled with 9s so that a zero result must actually be written, not merely left over.
        Vector out = {9, 9, 9};
        // Normalize takes the input first and the output second, the reverse of UnitNormal's order
        // below.
        Normalize(c.in, out);
        EXPECT_TRUE(SameBits(out, c.expected)) << Show(out);
        // Input and output are the same vector here, so every component must be read before any is
        // written. For (3, 0, 4), a length taken after x had become 0.6 would be wrong.
        Vector inPlace = c.in;
        Normalize(inPlace, inPlace);
        EXPECT_TRUE(SameBits(inPlace, c.expected)) << Show(inPlace);
    }
}

TEST(Geometry, UnitNormalIsRightHandedInTheOrderGiven) {
    const Vector origin = {0, 0, 0}, x = {1, 0, 0}, y = {0, 1, 0};
    const Vector far = {5, 5, 0};
    struct Case {
        const char* name;
        Vector p0, p1, p2;
        Vector expected;
    };
    // Each expectation is the cross product of p1 - p0 and p2 - p0 scaled to unit length, or zero
    // when that product is zero. For the far case, (2, 0, 0) × (0, 3, 0) = (0, 0, 6), which
    // becomes (0, 0, 1).
    const Case cases[] = {
        {"counter-clockwise seen from +z", origin, x, y, {0, 0, 1}},
        {"clockwise", origin, y, x, {0, 0, -1}},
        {"two equal corners", origin, x, x, {0, 0, 0}},
        {"corners on one line", origin, x, {2, 0, 0}, {0, 0, 0}},
        {"away from the origin", far, {7, 5, 0}, {5, 8, 0}, {0, 0, 1}},
        {"in the y-z plane", origin, {0, 0, 1}, y, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vector out = {9, 9, 9};
        UnitNormal(out, c.p0, c.p1, c.p2);
        EXPECT_TRUE(SameBits(out, c.expected)) << Show(out);
    }
}

TEST(Geometry, DotAddsTheZProductLast) {
    // 2^60 + 1 is 2^60 in double precision: of three products where two cancel,
    // the third survives only when it is the one added last.
    const float big = std::ldexp(1.0f, 30);
    struct Case {
        const char* name;
        Vector a, b;
        float expected;
    };
    // With big = 2^30, each cancelling product is ±2^60. In the first case (2^60 - 2^60) + 1 = 1.
    // In the second, (1 + 2^60) - 2^60 = 0, because the 1 is absorbed first. Only summing x, then
    // y, then z gives all three expectations.
    const Case cases[] = {
        {"x and y cancel, z survives", {big, big, 1}, {big, -big, 1}, 1.0f},
        {"y and z cancel, x is lost", {1, big, big}, {1, big, -big}, 0.0f},
        {"x and z cancel, y is lost", {big, 1, big}, {big, 1, -big}, 0.0f},
        {"plain", {1, 2, 3}, {4, 5, 6}, 32.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Exact comparison: what is checked is the order of additions, not a tolerance.
        EXPECT_EQ(Dot(c.a, c.b), c.expected);
    }
}

TEST(Geometry, OtherVertexAndFindEdgeCompareRecordsNotPositions) {
    // All four points are distinct records; twinOfA shares a's position so that any matching by
    // coordinates would show up.
    Point a = {{0, 0, 0}, 0, 0}, b = {{1, 0, 0}, 1, 0}, c = {{0, 1, 0}, 2, 0};
    Point twinOfA = {{0, 0, 0}, 3, 0};             // same position as a, another record
    // Because of this reversed storage, FindEdge must return ab for both (a, b) and (b, a).
    Edge ab = {0, 0, 1, &b, &a, nullptr, nullptr}; // stored from b to a
    Edge bc = {1, 0, 1, &b, &c, nullptr, nullptr};
    Edge ca = {2, 0, 1, &c, &a, nullptr, nullptr};
    Face face = {};
    face.p0 = &a;
    face.p1 = &b;
    face.p2 = &c;
    face.e0 = &bc;
    face.e1 = &ca;
    face.e2 = &ab;

    EXPECT_EQ(OtherVertex(&face, &a, &b), &c);
    EXPECT_EQ(OtherVertex(&face, &b, &c), &a);
    // twinOfA matches no corner, so the first corner in p0, p1, p2 order that is neither argument
    // is a, not c.
    EXPECT_EQ(OtherVertex(&face, &twinOfA, &b), &a);
    EXPECT_EQ(FindEdge(&face, &a, &b), &ab);
    EXPECT_EQ(FindEdge(&face, &b, &a), &ab);
    EXPECT_EQ(FindEdge(&face, &a, &c), &ca);
    // No edge joins the record twinOfA to b, although an edge joins its position to b's.
    EXPECT_EQ(FindEdge(&face, &twinOfA, &b), nullptr);
    // With both ends equal, no edge of the face qualifies.
    EXPECT_EQ(FindEdge(&face, &a, &a), nullptr);

    Face degenerate = face;
    degenerate.p2 = &b; // (a, b, b)
    // Every corner of (a, b, b) is a or b, so there is no other vertex. For (b, c), the first
    // corner matching neither is a.
    EXPECT_EQ(OtherVertex(&degenerate, &a, &b), nullptr);
    EXPECT_EQ(OtherVertex(&degenerate, &b, &c), &a);
}

TEST(Geometry, OtherFaceGivesNoneForABorderEdgeAndAForeignFace) {
    Face first = {}, second = {}, foreign = {};
    Edge inner = {0, 0, 2, nullptr, nullptr, &first, &second};
    Edge border = {1, 0, 1, nullptr, nullptr, &first, nullptr};
    // Gives the edge's other face in either direction, and nullptr when the given face is not on
    // the edge or the edge has only one face.
    EXPECT_EQ(OtherFace(&inner, &first), &second);
    EXPECT_EQ(OtherFace(&inner, &second), &first);
    EXPECT_EQ(OtherFace(&inner, &foreign), nullptr);
    EXPECT_EQ(OtherFace(&border, &first), nullptr);
    EXPECT_EQ(OtherFace(&border, &foreign), nullptr);
}

TEST(Geometry, NeighboursComeInSideOrderAndAllOrNone) {
    // A centre triangle (0, 1, 2) with a flap on each side; the flap across
    // side k is face k.
    using namespace MeshFixture;
    // Sides run p0-p1, p1-p2, p2-p0. Flap (1, 0, 3) shares 0-1, flap (2, 1, 4) shares 1-2, and
    // flap (0, 2, 5) shares 2-0, so the expected order is faces 1, 2, 3.
    const PointList points = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {1, -1, 0}, {2, 2, 0}, {-1, 1, 0}};
    MeshFixture::PolyFacePtr object =
        Build(points, TriangleList{{0, 1, 2}, {1, 0, 3}, {2, 1, 4}, {0, 2, 5}});
    ASSERT_NE(object, nullptr);
    Face* centre = object->faceTable[0];
    // The builder's edge slots need not be in side order; the query must be.
    std::swap(centre->e0, centre->e2);
    Face* neighbours[3];
    Neighbours(centre, neighbours);
    EXPECT_EQ(neighbours[0], object->faceTable[1]);
    EXPECT_EQ(neighbours[1], object->faceTable[2]);
    EXPECT_EQ(neighbours[2], object->faceTable[3]);

    // A marked neighbour leaves its slot null, while the others keep their side positions.
    object->faceTable[2]->mark = 1;
    UnmarkedNeighbours(centre, neighbours);
    EXPECT_EQ(neighbours[0], object->faceTable[1]);
    EXPECT_EQ(neighbours[1], nullptr);
    EXPECT_EQ(neighbours[2], object->faceTable[3]);

    // A flap sees the centre across its own first side and nothing elsewhere.
    Neighbours(object->faceTable[1], neighbours);
    EXPECT_EQ(neighbours[0], centre);
    EXPECT_EQ(neighbours[1], nullptr);
    EXPECT_EQ(neighbours[2], nullptr);

    // With the side-3 edge missing from the face's own list, no neighbour at all,
    // not even across the sides whose edges are there.
    Edge* side3 = FindEdge(centre, centre->p2, centre->p0);
    ASSERT_NE(side3, nullptr);
    Edge* side1 = FindEdge(centre, centre->p0, centre->p1);
    // Overwrites the slot holding side 3 with side 1, so the face lists side 1 twice and side 3
    // not at all.
    for (Edge** slot : {&centre->e0, &centre->e1, &centre->e2}) {
        if (*slot == side3) {
            *slot = side1;
        }
    }
    ASSERT_EQ(FindEdge(centre, centre->p2, centre->p0), nullptr);
    Neighbours(centre, neighbours);
    EXPECT_EQ(neighbours[0], nullptr);
    EXPECT_EQ(neighbours[1], nullptr);
    EXPECT_EQ(neighbours[2], nullptr);
}

TEST(Geometry, SweepsClearEveryMark) {
    using namespace MeshFixture;
    MeshFixture::PolyFacePtr object =
        Build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, TriangleList{{0, 1, 2}, {2, 1, 3}});
    ASSERT_NE(object, nullptr);
    // 7 stands for any leftover nonzero mark; each table is set by index up to its own count.
    for (std::int32_t i = 0; i < object->pointTable.count; ++i) {
        object->pointTable[i]->mark = 7;
    }
    for (std::int32_t i = 0; i < object->edgeTable.count; ++i) {
        object->edgeTable[i]->mark = 7;
    }
    for (std::int32_t i = 0; i < object->faceTable.count; ++i) {
        object->faceTable[i]->mark = 7;
    }
    // Each clear function covers one table: points, edges, then faces.
    ClearPointMarks(*object);
    ClearEdgeMarks(*object);
    ClearFaceMarks(*object);
    for (std::int32_t i = 0; i < object->pointTable.count; ++i) {
        EXPECT_EQ(object->pointTable[i]->mark, 0);
    }
    for (std::int32_t i = 0; i < object->edgeTable.count; ++i) {
        EXPECT_EQ(object->edgeTable[i]->mark, 0);
    }
    for (std::int32_t i = 0; i < object->faceTable.count; ++i) {
        EXPECT_EQ(object->faceTable[i]->mark, 0);
    }
}
