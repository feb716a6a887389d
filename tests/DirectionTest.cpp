// A part is turned when its faces bend, in sum, away from the side their
// normals point to. OrientParts must reach exactly the results of the
// part-by-part scan, and the written polygons of a closed part face outwards.
#include "app/LightWaveWriter.h"
#include "mesh/PolyFace.h"
#include "process/Geometry.h"
#include "support/MeshFixture.h"
#include "system/System.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace quadwise;

using namespace MeshFixture;

namespace {

using Corner3 = std::array<std::int32_t, 3>;

// The corner tetrahedron O, X, Y, Z with every face's (p1 - p0) x (p2 - p0)
// pointing out of the body.
const PointList cornerPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const TriangleList cornerOutward = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};

TriangleList Reversed(TriangleList triangles) {
    for (auto& t : triangles) {
        std::swap(t[0], t[2]);
    }
    return triangles;
}

bool SameBits(const Vector& a, const Vector& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

Vector Negated(const Vector& v) {
    return {-v.x, -v.y, -v.z};
}

struct Snapshot {
    std::vector<Corner3> corners;
    std::vector<Vector> normals;
};

Snapshot Take(const PolyFace& object) {
    Snapshot snapshot;
    for (std::int32_t f = 0; f < object.faceTable.count; ++f) {
        snapshot.corners.push_back(Corners(object, f));
        snapshot.normals.push_back(object.faceTable[f]->normal);
    }
    return snapshot;
}

void AlignQuietly(PolyFace& object) {
    testing::internal::CaptureStdout();
    const char* failure = object.AlignNormals();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(failure, nullptr);
}

// The direction step as a scan of the whole table per part.
void CheckAndFlipEachPart(PolyFace& object) {
    object.ComputeNormals();
    for (std::int32_t k = 0; k < object.partCount; ++k) {
        if (!object.CheckDirection(k)) {
            object.FlipPart(k);
        }
    }
}

// Worked out here in double precision from the corners alone: for every side
// of every face, the distance of the neighbour's far corner from the face's
// plane, positive on the side the face's normal points to.
double BendSum(const PolyFace& object) {
    std::vector<Corner3> faces;
    for (std::int32_t f = 0; f < object.faceTable.count; ++f) {
        faces.push_back(Corners(object, f));
    }
    auto position = [&](std::int32_t i) {
        const Point* p = object.pointTable[i];
        return std::array<double, 3>{p->x, p->y, p->z};
    };
    double sum = 0;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        auto p0 = position(faces[f][0]), p1 = position(faces[f][1]), p2 = position(faces[f][2]);
        double e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        double e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                       e1[0] * e2[1] - e1[1] * e2[0]};
        double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int side = 0; side < 3; ++side) {
            std::int32_t a = faces[f][side], b = faces[f][(side + 1) % 3];
            for (std::size_t g = 0; g < faces.size(); ++g) {
                const Corner3& other = faces[g];
                if (g == f || std::count(other.begin(), other.end(), a) == 0 ||
                    std::count(other.begin(), other.end(), b) == 0) {
                    continue;
                }
                for (std::int32_t t : other) {
                    if (t != a && t != b) {
                        auto pt = position(t), pa = position(a);
                        sum += (n[0] * (pt[0] - pa[0]) + n[1] * (pt[1] - pa[1]) +
                                n[2] * (pt[2] - pa[2])) /
                               length;
                    }
                }
            }
        }
    }
    return sum;
}

} // namespace

TEST(Direction, CornerTetrahedronIsTurnedOnlyWhenItFacesOutwards) {
    struct Case {
        const char* name;
        TriangleList faces;
        double bendSum;
        bool keep;
    };
    // The far corner lies 1 from each side of the three axis faces and 1/sqrt(3)
    // from each side of the slanted one.
    const double distances = 9 + std::sqrt(3.0);
    const Case cases[] = {
        {"outward", cornerOutward, -distances, false},
        {"inward", Reversed(cornerOutward), distances, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolyFacePtr object = Build(cornerPoints, c.faces);
        ASSERT_NE(object, nullptr);
        AlignQuietly(*object);
        ASSERT_EQ(object->partCount, 1);
        object->ComputeNormals();
        const Snapshot before = Take(*object);
        EXPECT_NEAR(BendSum(*object), c.bendSum, 1e-9);
        const bool keep = object->CheckDirection(0);
        EXPECT_EQ(keep, c.keep);
        if (!keep) {
            object->FlipPart(0);
        }
        for (std::int32_t f = 0; f < object->faceTable.count; ++f) {
            SCOPED_TRACE("face " + std::to_string(f));
            const Corner3& was = before.corners[f];
            const Vector& normal = object->faceTable[f]->normal;
            if (c.keep) {
                EXPECT_EQ(Corners(*object, f), was);
                EXPECT_TRUE(SameBits(normal, before.normals[f]));
            } else {
                EXPECT_EQ(Corners(*object, f), (Corner3{was[2], was[1], was[0]}));
                EXPECT_TRUE(SameBits(normal, Negated(before.normals[f])));
            }
        }
        // Turned or not, the part now bends towards its normals.
        EXPECT_TRUE(object->CheckDirection(0));
        EXPECT_NEAR(BendSum(*object), distances, 1e-9);
    }
}

TEST(Direction, PartsWithoutBendAreLeftAlone) {
    // A lone triangle has no neighbour; a grid in the plane z = 2 bends by
    // exactly 0 on every side, whichever way it faces.
    TriangleList grid;
    PointList gridPoints;
    for (int y = 0; y <= 2; ++y) {
        for (int x = 0; x <= 2; ++x) {
            gridPoints.push_back({float(x) * 0.3f, float(y) * 0.7f, 2});
        }
    }
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            std::int32_t corner = y * 3 + x;
            grid.push_back({corner, corner + 1, corner + 4});
            grid.push_back({corner, corner + 4, corner + 3});
        }
    }
    struct Case {
        const char* name;
        PointList points;
        TriangleList faces;
    };
    const Case cases[] = {
        {"lone triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}}, {{0, 1, 2}}},
        {"lone triangle, other way", {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}}, {{0, 2, 1}}},
        {"grid facing up", gridPoints, grid},
        {"grid facing down", gridPoints, Reversed(grid)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolyFacePtr object = Build(c.points, c.faces);
        ASSERT_NE(object, nullptr);
        AlignQuietly(*object);
        object->ComputeNormals();
        const Snapshot before = Take(*object);
        EXPECT_EQ(BendSum(*object), 0.0);
        EXPECT_TRUE(object->CheckDirection(0));
        object->OrientParts();
        for (std::int32_t f = 0; f < object->faceTable.count; ++f) {
            EXPECT_EQ(Corners(*object, f), before.corners[f]);
            EXPECT_TRUE(SameBits(object->faceTable[f]->normal, before.normals[f]));
        }
    }
}

TEST(Direction, OnlyThePartThatFacesOutwardsIsTurned) {
    // Part 0: the outward corner tetrahedron; part 1: an inward copy moved
    // away. Their faces alternate in the table.
    PointList points = cornerPoints;
    for (const Vector& p : cornerPoints) {
        points.push_back({p.x + 3, p.y, p.z});
    }
    const TriangleList inward = Reversed(cornerOutward);
    TriangleList faces;
    for (std::size_t i = 0; i < 4; ++i) {
        faces.push_back(cornerOutward[i]);
        faces.push_back({inward[i][0] + 4, inward[i][1] + 4, inward[i][2] + 4});
    }
    for (bool linear : {false, true}) {
        SCOPED_TRACE(linear ? "OrientParts" : "CheckDirection and FlipPart");
        PolyFacePtr object = Build(points, faces);
        ASSERT_NE(object, nullptr);
        AlignQuietly(*object);
        ASSERT_EQ(object->partCount, 2);
        object->ComputeNormals();
        const Snapshot before = Take(*object);
        if (linear) {
            object->OrientParts();
        } else {
            CheckAndFlipEachPart(*object);
        }
        for (std::int32_t f = 0; f < object->faceTable.count; ++f) {
            SCOPED_TRACE("face " + std::to_string(f));
            const Corner3& was = before.corners[f];
            EXPECT_EQ(object->faceTable[f]->part, f % 2);
            if (f % 2 == 0) {
                EXPECT_EQ(Corners(*object, f), (Corner3{was[2], was[1], was[0]}));
                EXPECT_TRUE(SameBits(object->faceTable[f]->normal, Negated(before.normals[f])));
            } else {
                EXPECT_EQ(Corners(*object, f), was);
                EXPECT_TRUE(SameBits(object->faceTable[f]->normal, before.normals[f]));
            }
        }
    }
}

namespace {

// Meshes of many small bodies for the equivalence and the written-file checks.
// Bodies are convex: ellipsoids triangulated by rings and segments (a
// bipyramid or an octahedron at the smallest sizes) and random tetrahedra.
class MeshMaker {
  public:
    explicit MeshMaker(std::uint32_t seed) : random(seed) {}

    PointList points;
    TriangleList triangles;
    struct Body {
        std::int32_t firstPoint, endPoint; // a body's triangles use only its own points
    };
    std::vector<Body> closedBodies;

    double Uniform(double low, double high) {
        return low + (high - low) * double(random()) / 4294967296.0;
    }
    std::uint32_t Below(std::uint32_t n) { return random() % n; }

    void Ellipsoid(int rings, int segments, double scale) {
        Begin();
        const double pi = std::acos(-1.0);
        std::vector<std::array<double, 3>> unit;
        unit.push_back({0, 0, 1});
        for (int r = 1; r < rings; ++r) {
            double theta = pi * r / rings;
            for (int s = 0; s < segments; ++s) {
                double phi = 2 * pi * s / segments;
                unit.push_back({std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                                std::cos(theta)});
            }
        }
        unit.push_back({0, 0, -1});
        const std::array<double, 3> radii = {scale * Uniform(0.5, 1.5), scale * Uniform(0.5, 1.5),
                                             scale * Uniform(0.5, 1.5)};
        for (auto& p : unit) {
            p = {p[0] * radii[0], p[1] * radii[1], p[2] * radii[2]};
        }
        const std::int32_t base = std::int32_t(points.size());
        Place(unit, scale * 4);
        auto ring = [&](int r, int s) { return base + 1 + (r - 1) * segments + s % segments; };
        const std::int32_t south = base + 1 + (rings - 1) * segments;
        for (int s = 0; s < segments; ++s) {
            Add({base, ring(1, s), ring(1, s + 1)});
            for (int r = 1; r + 1 < rings; ++r) {
                Add({ring(r, s), ring(r + 1, s), ring(r + 1, s + 1)});
                Add({ring(r, s), ring(r + 1, s + 1), ring(r, s + 1)});
            }
            Add({ring(rings - 1, s), south, ring(rings - 1, s + 1)});
        }
        EndClosed();
    }

    void Tetrahedron(double scale) {
        Begin();
        std::vector<std::array<double, 3>> corners;
        for (int i = 0; i < 4; ++i) {
            corners.push_back(
                {Uniform(-scale, scale), Uniform(-scale, scale), Uniform(-scale, scale)});
        }
        const std::int32_t base = std::int32_t(points.size());
        Place(corners, scale * 4);
        for (const Corner3& t : Corner3s{{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}}) {
            Add({base + t[0], base + t[1], base + t[2]});
        }
        EndClosed();
    }

    // An open, bumpy n by n patch.
    void Patch(int n) {
        std::vector<std::array<double, 3>> grid;
        for (int y = 0; y <= n; ++y) {
            for (int x = 0; x <= n; ++x) {
                grid.push_back({double(x), double(y), Uniform(-0.4, 0.4)});
            }
        }
        const std::int32_t base = std::int32_t(points.size());
        Place(grid, 4);
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                std::int32_t c = base + y * (n + 1) + x;
                Add({c, c + 1, c + n + 2});
                Add({c, c + n + 2, c + n + 1});
            }
        }
    }

    void LoneTriangle() {
        const std::int32_t base = std::int32_t(points.size());
        Place({{0, 0, 0}, {1, 0, 0}, {Uniform(-1, 1), 1, 0}}, 4);
        Add({base, base + 1, base + 2});
    }

    // Reverses a random half of the triangles and, if asked, shuffles the face
    // order; a body's triangles are found again by its point range.
    void Scramble(bool shuffle) {
        for (auto& t : triangles) {
            if (Below(2) == 0) {
                std::swap(t[0], t[2]);
            }
        }
        if (shuffle) {
            for (std::size_t i = triangles.size(); i > 1; --i) {
                std::swap(triangles[i - 1], triangles[Below(std::uint32_t(i))]);
            }
        }
    }

  private:
    using Corner3s = std::vector<Corner3>;
    std::mt19937 random;
    Body current = {};

    void Begin() { current.firstPoint = std::int32_t(points.size()); }
    void EndClosed() {
        current.endPoint = std::int32_t(points.size());
        closedBodies.push_back(current);
    }
    void Add(const Corner3& t) { triangles.push_back(t); }

    // A random rotation and a random offset within spread.
    void Place(const std::vector<std::array<double, 3>>& local, double spread) {
        double q[4] = {Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1), Uniform(-1, 1)};
        double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        for (double& v : q) {
            v /= norm;
        }
        const double w = q[0], x = q[1], y = q[2], z = q[3];
        const double m[3][3] = {
            {1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
            {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
            {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)},
        };
        const double offset[3] = {Uniform(-spread, spread) * 10, Uniform(-spread, spread) * 10,
                                  Uniform(-spread, spread) * 10};
        for (const auto& p : local) {
            Vector v;
            v.x = float(m[0][0] * p[0] + m[0][1] * p[1] + m[0][2] * p[2] + offset[0]);
            v.y = float(m[1][0] * p[0] + m[1][1] * p[1] + m[1][2] * p[2] + offset[1]);
            v.z = float(m[2][0] * p[0] + m[2][1] * p[1] + m[2][2] * p[2] + offset[2]);
            points.push_back(v);
        }
    }
};

MeshMaker ManyParts(bool shuffle) {
    MeshMaker mesh(20240613u);
    for (int i = 0; i < 40; ++i) {
        // Drawn one statement at a time: the order of evaluation of call
        // arguments is unspecified.
        const bool tetrahedron = mesh.Below(3) == 0;
        if (tetrahedron) {
            mesh.Tetrahedron(mesh.Uniform(0.2, 3));
        } else {
            const int rings = 2 + int(mesh.Below(5));
            const int segments = 3 + int(mesh.Below(6));
            mesh.Ellipsoid(rings, segments, mesh.Uniform(0.2, 3));
        }
        if (i % 5 == 0) {
            mesh.Patch(1 + int(mesh.Below(4)));
        }
        if (i % 8 == 0) {
            mesh.LoneTriangle();
        }
    }
    mesh.Scramble(shuffle);
    return mesh;
}

// The mesh as the program would hold it: shared edges, corners as given.
struct MeshInput {
    PointList points;
    EdgeList edges;
    FaceEdgeList faceEdges;
    TriangleList corners; // empty: the builder's own corners
};

MeshInput FromTriangles(const PointList& points, const TriangleList& triangles) {
    MeshInput input{points, {}, {}, triangles};
    DeriveEdges(triangles, input.edges, input.faceEdges);
    return input;
}

PolyFacePtr Make(const MeshInput& input) {
    PolyFacePtr object = Build(input.points, input.edges, input.faceEdges);
    if (object != nullptr) {
        for (std::size_t f = 0; f < input.corners.size(); ++f) {
            SetCorners(*object, std::int32_t(f), input.corners[f]);
        }
    }
    return object;
}

// Faces whose corners or normal bits differ between the two objects.
int Differences(const PolyFace& a, const PolyFace& b) {
    int differences = 0;
    for (std::int32_t f = 0; f < a.faceTable.count; ++f) {
        if (Corners(a, f) != Corners(b, f) ||
            !SameBits(a.faceTable[f]->normal, b.faceTable[f]->normal)) {
            ++differences;
        }
    }
    return differences;
}

// Degenerate faces around a small open fan, each a part of its own or inside one:
// a face with three corners on one line, a face with two points at one position,
// a seed with a repeated corner, a face missing its third side's edge whose other
// sides border another part, an edge of three faces and a body so large that its
// normals overflow.
MeshInput Degenerate() {
    MeshInput input;
    // 0-4: a fan with a sliver; 5-8: twin points; 9-11: a repeated corner;
    // 12-15: three faces on one edge; 16-18: an edge list with a gap; 19-22: overflow.
    input.points = {
        {0, 0, 0},  {1, 0, 0},     {2, 0, 0},         {1, 1, 0.3f},      {1, -1, 0.2f}, {5, 0, 0},
        {5, 0, 0},  {6, 1, 0},     {6, -1, 0.5f},     {10, 0, 0},        {11, 0, 0},    {10, 1, 1},
        {20, 0, 0}, {21, 0, 0},    {20, 1, 0},        {21, 1, 0.4f},     {30, 0, 0},    {31, 0, 0},
        {30, 1, 0}, {0, 0, 4e37f}, {4e37f, 0, 4e37f}, {0, 4e37f, 4e37f}, {0, 0, 8e37f}};
    // The sliver (0, 2, 1) has no area; 5-6 is an edge of zero length; 12-13 is
    // named by three faces.
    TriangleList shared = {{0, 1, 3},    {1, 2, 3},    {0, 2, 1},    {1, 0, 4},    {5, 6, 7},
                           {6, 5, 8},    {5, 8, 7},    {12, 13, 14}, {13, 12, 15}, {12, 13, 15},
                           {16, 17, 18}, {19, 21, 20}, {19, 20, 22}, {19, 22, 21}, {20, 21, 22}};
    DeriveEdges(shared, input.edges, input.faceEdges);
    auto edge = [&](std::int32_t a, std::int32_t b) {
        input.edges.push_back({a, b});
        return std::int32_t(input.edges.size()) - 1;
    };
    // (9, 10, 10) as the first face of its part: edges 9-10, 10-10, 10-9.
    const std::int32_t e910 = edge(9, 10), e1010 = edge(10, 10), e109 = edge(10, 9);
    input.faceEdges.insert(input.faceEdges.begin() + 10, {e910, e1010, e109});
    // Its neighbour (9, 10, 11) across 9-10.
    input.faceEdges.insert(input.faceEdges.begin() + 11, {e910, edge(10, 11), edge(11, 9)});
    // A face on the edges 16-17 and 17-18 of the face (16, 17, 18), its third
    // edge going elsewhere: put before that face, it is a part of its own
    // whose sides still border the next part.
    std::int32_t e1617 = -1, e1718 = -1;
    for (std::size_t e = 0; e < input.edges.size(); ++e) {
        if (input.edges[e] == std::array<std::int32_t, 2>{16, 17}) {
            e1617 = std::int32_t(e);
        }
        if (input.edges[e] == std::array<std::int32_t, 2>{17, 18}) {
            e1718 = std::int32_t(e);
        }
    }
    input.faceEdges.insert(input.faceEdges.begin() + 12, {e1617, e1718, edge(18, 12)});
    return input;
}

// A flat strip of four faces, each with a spike on a border side: two spikes
// rise by 3e38 and two fall by 3.4e38, so the single-precision sum of the
// strip's part overflows to +inf in table order but to -inf with the last
// three strip faces in reverse order.
// The spikes themselves have normals of zero, their squared length overflowing.
// The strip's faces alternate in the table with those of two tetrahedra.
MeshInput OrderSensitive(bool reversed) {
    const float up = 3e38f, down = -3.4e38f;
    PointList points = {{0, 0, 0}, {1, 0, 0},     {2, 0, 0},     {0, 1, 0},       {1, 1, 0},
                        {2, 1, 0}, {0.5f, 0, up}, {0.5f, 1, up}, {1.5f, 0, down}, {2, 0.5f, down}};
    // Faces of +z winding, each with its spike on the following line.
    TriangleList strip = {{0, 1, 3}, {1, 4, 3}, {1, 2, 4}, {2, 5, 4}};
    TriangleList spikes = {{1, 0, 6}, {3, 4, 7}, {2, 1, 8}, {5, 2, 9}};
    if (reversed) {
        std::reverse(strip.begin() + 1, strip.end()); // the seed keeps the part's winding
    }
    const std::int32_t base = std::int32_t(points.size());
    for (const Vector& p : cornerPoints) {
        points.push_back({p.x + 5, p.y, p.z});
    }
    for (const Vector& p : cornerPoints) {
        points.push_back({p.x - 5, p.y, p.z});
    }
    TriangleList faces;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& outward = cornerOutward[i];
        faces.push_back(strip[i]);
        faces.push_back({outward[0] + base, outward[1] + base, outward[2] + base});
        faces.push_back({outward[2] + base + 4, outward[1] + base + 4, outward[0] + base + 4});
    }
    faces.insert(faces.end(), spikes.begin(), spikes.end());
    return FromTriangles(points, faces);
}

} // namespace

TEST(Direction, OrientPartsMatchesThePartByPartScan) {
    MeshMaker many = ManyParts(true);
    MeshMaker inOrder = ManyParts(false);
    MeshMaker sphere(7u);
    sphere.Ellipsoid(24, 32, 5);
    sphere.Scramble(false);
    MeshMaker shuffledSphere(8u);
    shuffledSphere.Ellipsoid(17, 9, 2);
    shuffledSphere.Scramble(true);
    // Where OrientParts gathers its part lists: in the spare block, in arrays
    // of its own when quads hold the spare block, or nowhere (it scans) when
    // memory has run out as well.
    enum Lists { InSpare, OwnArrays, Nowhere };
    struct Case {
        const char* name;
        MeshInput input;
        Lists lists;
        bool mixed; // some parts are turned and some are not
    };
    const Case cases[] = {
        {"many parts, faces shuffled", FromTriangles(many.points, many.triangles), InSpare, true},
        {"many parts, faces in body order", FromTriangles(inOrder.points, inOrder.triangles),
         InSpare, true},
        {"many parts, spare block taken", FromTriangles(many.points, many.triangles), OwnArrays,
         true},
        {"many parts, no memory left", FromTriangles(many.points, many.triangles), Nowhere, true},
        {"sphere", FromTriangles(sphere.points, sphere.triangles), InSpare, false},
        {"sphere, faces shuffled", FromTriangles(shuffledSphere.points, shuffledSphere.triangles),
         InSpare, false},
        {"part whose sum depends on the order of its faces", OrderSensitive(false), InSpare, true},
        {"degenerate faces", Degenerate(), InSpare, false},
        {"degenerate faces, no memory left", Degenerate(), Nowhere, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolyFacePtr scanned = Make(c.input);
        PolyFacePtr linear = Make(c.input);
        ASSERT_NE(scanned, nullptr);
        ASSERT_NE(linear, nullptr);
        AlignQuietly(*scanned);
        AlignQuietly(*linear);
        ASSERT_EQ(scanned->partCount, linear->partCount);
        ASSERT_GT(scanned->partCount, 0);
        const Snapshot aligned = Take(*scanned);

        CheckAndFlipEachPart(*scanned);
        if (c.lists != InSpare) {
            linear->spareUsed = linear->spareSize;
        }
        if (c.lists == Nowhere) {
            SetMemoryBudget(MemoryInUse());
        }
        linear->OrientParts();
        SetMemoryBudget(DefaultMemoryBudget);
        if (c.lists == InSpare && linear->partCount > 1) {
            // Part 0 starts with face 0, the first seed. A single part is
            // taken in table order, without gathering.
            EXPECT_EQ(reinterpret_cast<Face**>(linear->spare)[0], linear->faceTable[0]);
        }

        EXPECT_EQ(Differences(*scanned, *linear), 0);
        std::vector<int> turned(std::size_t(scanned->partCount), 0);
        for (std::int32_t f = 0; f < scanned->faceTable.count; ++f) {
            if (Corners(*scanned, f) != aligned.corners[f]) {
                turned[std::size_t(scanned->faceTable[f]->part)] = 1;
            }
        }
        if (c.mixed) {
            EXPECT_GT(std::count(turned.begin(), turned.end(), 1), 0);
            EXPECT_GT(std::count(turned.begin(), turned.end(), 0), 0);
        }
    }
}

// The order-sensitive mesh above is only a check of the summation order if
// the order really decides: the scan turns the strip with its faces reversed
// and keeps it in table order.
TEST(Direction, StripSumDependsOnFaceOrder) {
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "reversed" : "table order");
        PolyFacePtr object = Make(OrderSensitive(reversed));
        ASSERT_NE(object, nullptr);
        AlignQuietly(*object);
        ASSERT_EQ(object->partCount, 3);
        ASSERT_EQ(object->faceTable[0]->part, 0);
        object->ComputeNormals();
        EXPECT_EQ(object->faceTable[0]->normal.z, 1.0f);
        EXPECT_EQ(object->CheckDirection(0), !reversed);
    }
}

namespace {

std::uint32_t BigEndian32(const std::vector<unsigned char>& bytes, std::size_t at) {
    return (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) |
           (std::uint32_t(bytes[at + 2]) << 8) | std::uint32_t(bytes[at + 3]);
}
std::uint32_t BigEndian16(const std::vector<unsigned char>& bytes, std::size_t at) {
    return (std::uint32_t(bytes[at]) << 8) | std::uint32_t(bytes[at + 1]);
}

struct WrittenObject {
    std::vector<std::array<double, 3>> points;
    std::vector<std::vector<std::int32_t>> polygons;
};

// Reads PNTS and POLS back from an LWOB file.
bool ReadBack(const std::string& path, WrittenObject& object) {
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                     std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "FORM", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "LWOB", 4) != 0 ||
        BigEndian32(bytes, 4) + 8 != bytes.size()) {
        return false;
    }
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t size = BigEndian32(bytes, at + 4);
        const std::size_t body = at + 8;
        if (body + size > bytes.size()) {
            return false;
        }
        if (std::memcmp(bytes.data() + at, "PNTS", 4) == 0) {
            for (std::size_t p = body; p + 12 <= body + size; p += 12) {
                std::array<double, 3> point;
                for (int i = 0; i < 3; ++i) {
                    std::uint32_t bits = BigEndian32(bytes, p + 4 * std::size_t(i));
                    float value;
                    std::memcpy(&value, &bits, sizeof value);
                    point[std::size_t(i)] = value;
                }
                object.points.push_back(point);
            }
        } else if (std::memcmp(bytes.data() + at, "POLS", 4) == 0) {
            for (std::size_t p = body; p + 2 <= body + size;) {
                std::uint32_t count = BigEndian16(bytes, p);
                std::vector<std::int32_t> polygon;
                for (std::uint32_t i = 0; i < count; ++i) {
                    polygon.push_back(std::int32_t(BigEndian16(bytes, p + 2 + 2 * i)));
                }
                object.polygons.push_back(polygon);
                p += 2 + 2 * std::size_t(count) + 2; // indices, then the surface
            }
        }
        at = body + size + (size & 1);
    }
    return true;
}

// Six times the signed volume enclosed by triangles; positive when their
// right-handed normals point out.
double SixVolume(const std::vector<std::array<double, 3>>& p, std::int32_t a, std::int32_t b,
                 std::int32_t c) {
    const auto &u = p[std::size_t(a)], &v = p[std::size_t(b)], &w = p[std::size_t(c)];
    return u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) +
           u[2] * (v[0] * w[1] - v[1] * w[0]);
}

} // namespace

// The oracle is the signed volume of each closed body taken from the written
// file: it is positive only if the polygons, in the written coordinates, face
// out of the body, and it equals the body's volume only if no face is lost.
TEST(Direction, WrittenClosedBodiesFaceOutwards) {
    MeshMaker mesh = ManyParts(true);
    std::vector<std::array<double, 3>> input;
    for (const Vector& p : mesh.points) {
        input.push_back({p.x, p.y, p.z});
    }
    EdgeList edges;
    FaceEdgeList faceEdges;
    DeriveEdges(mesh.triangles, edges, faceEdges);
    PolyFacePtr object = Load(mesh.points, edges, faceEdges);
    ASSERT_NE(object, nullptr);

    const std::string path = testing::TempDir() + "DirectionWrittenOutwards.lwo";
    testing::internal::CaptureStdout();
    int complete;
    {
        LightWaveWriter writer(path.c_str(), *object, nullptr);
        complete = writer.complete;
    }
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(complete, 1);

    WrittenObject written;
    ASSERT_TRUE(ReadBack(path, written));
    std::remove(path.c_str());
    ASSERT_EQ(written.points.size(), mesh.points.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        ASSERT_EQ(written.points[i][0], input[i][0]);
        ASSERT_EQ(written.points[i][1], -input[i][1]);
        ASSERT_EQ(written.points[i][2], input[i][2]);
    }

    ASSERT_GT(mesh.closedBodies.size(), 10u);
    for (std::size_t b = 0; b < mesh.closedBodies.size(); ++b) {
        const MeshMaker::Body& body = mesh.closedBodies[b];
        SCOPED_TRACE("body " + std::to_string(b));
        auto inBody = [&](std::int32_t p) { return p >= body.firstPoint && p < body.endPoint; };
        // The body's own volume, whichever way its input triangles run: the
        // bodies are convex, so the tetrahedra from the centroid to the faces
        // fill it once.
        std::array<double, 3> centroid = {0, 0, 0};
        for (std::int32_t p = body.firstPoint; p < body.endPoint; ++p) {
            for (std::size_t i = 0; i < 3; ++i) {
                centroid[i] += input[std::size_t(p)][i] / (body.endPoint - body.firstPoint);
            }
        }
        std::vector<std::array<double, 3>> fromCentroid;
        for (const auto& p : input) {
            fromCentroid.push_back({p[0] - centroid[0], p[1] - centroid[1], p[2] - centroid[2]});
        }
        double expected = 0;
        for (const Corner3& t : mesh.triangles) {
            if (inBody(t[0])) {
                expected += std::fabs(SixVolume(fromCentroid, t[0], t[1], t[2]));
            }
        }
        double volume = 0;
        for (const auto& polygon : written.polygons) {
            if (!inBody(polygon[0])) {
                continue;
            }
            for (std::size_t i = 1; i + 1 < polygon.size(); ++i) {
                volume += SixVolume(written.points, polygon[0], polygon[i], polygon[i + 1]);
            }
        }
        EXPECT_GT(expected, 0);
        EXPECT_NEAR(volume, expected, 1e-4 * expected);
    }
}
