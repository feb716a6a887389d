// A primitive sphere's mesh against the true sphere: every point on it, every
// face facing one way round a closed surface, and no point of the sphere
// farther from the mesh than the tolerance, sampled where the gap is widest
// (above each face's circumcentre) and at random.
#include "mesh/Sphere.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace {

using namespace quadwise;
using Point = std::array<double, 3>;

Point Minus(const Point& a, const Point& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
double Dot(const Point& a, const Point& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Point Cross(const Point& a, const Point& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Point Plus(const Point& a, const Point& b, double scale = 1.0) {
    return {a[0] + scale * b[0], a[1] + scale * b[1], a[2] + scale * b[2]};
}

// The distance from p to the triangle abc (closest point by regions).
double DistanceToTriangle(const Point& p, const Point& a, const Point& b, const Point& c) {
    const Point ab = Minus(b, a), ac = Minus(c, a), ap = Minus(p, a);
    const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    auto distance = [&p](const Point& q) { return std::sqrt(Dot(Minus(p, q), Minus(p, q))); };
    if (d1 <= 0 && d2 <= 0) {
        return distance(a);
    }
    const Point bp = Minus(p, b);
    const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) {
        return distance(b);
    }
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) {
        return distance(Plus(a, ab, d1 / (d1 - d3)));
    }
    const Point cp = Minus(p, c);
    const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) {
        return distance(c);
    }
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) {
        return distance(Plus(a, ac, d2 / (d2 - d6)));
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        return distance(Plus(b, Minus(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
    }
    const double denominator = 1.0 / (va + vb + vc);
    return distance(Plus(Plus(a, ab, vb * denominator), ac, vc * denominator));
}

TEST(Sphere, EveryPointOfTheTrueSphereLiesWithinTheToleranceOfTheMesh) {
    const Point centre{3.0, -1.5, 0.25};
    const double radius = 2.5;
    // Axes turned about every direction, as an AXIS chunk gives them.
    const double c = std::cos(0.4), s = std::sin(0.4);
    const Matrix axes{{float(c), float(s), 0.0f},
                      {float(-s * c), float(c * c), float(s)},
                      {float(s * s), float(-c * s), float(c)}};
    Object object;
    ASSERT_TRUE(TessellateSphere(object, Vector{3.0f, -1.5f, 0.25f}, axes, radius));
    ASSERT_EQ(object.points.count, 2 + (SphereRings() - 1) * SphereSegments());
    EXPECT_EQ(SphereSegments(), 2 * SphereRings());

    std::vector<Point> points;
    for (std::int32_t i = 0; i < object.points.count; ++i) {
        const Vector& v = *object.points[i];
        points.push_back({v.x, v.y, v.z});
        EXPECT_NEAR(std::sqrt(Dot(Minus(points.back(), centre), Minus(points.back(), centre))),
                    radius, 1e-6 * 4.0);
    }
    // Closed: every edge is shared by exactly two faces; and faces chain.
    std::vector<int> uses(std::size_t(object.edges.count), 0);
    std::vector<std::array<Point, 3>> triangles;
    for (std::int32_t i = 0; i < object.faces.count; ++i) {
        const IndexedFace& face = *object.faces[i];
        for (std::int32_t edge : {face.edge0, face.edge1, face.edge2}) {
            ASSERT_GE(edge, 0);
            ASSERT_LT(edge, object.edges.count);
            ++uses[std::size_t(edge)];
        }
        const IndexedEdge& first = *object.edges[face.edge0];
        const IndexedEdge& second = *object.edges[face.edge1];
        ASSERT_EQ(first.point1, second.point0);
        triangles.push_back({points[std::size_t(first.point0)], points[std::size_t(first.point1)],
                             points[std::size_t(second.point1)]});
    }
    EXPECT_TRUE(std::all_of(uses.begin(), uses.end(), [](int n) { return n == 2; }));
    EXPECT_EQ(object.points.count - object.edges.count + object.faces.count, 2);

    // The widest gaps lie above the faces' circumcentres; random points besides.
    std::vector<Point> samples;
    for (const auto& t : triangles) {
        const Point ab = Minus(t[1], t[0]), ac = Minus(t[2], t[0]);
        const Point n = Cross(ab, ac);
        // Circumcentre: a + (|ac|² (n × ab) + |ab|² (ac × n)) / (2 |n|²).
        const Point numerator =
            Plus(Plus(Point{0, 0, 0}, Cross(n, ab), Dot(ac, ac)), Cross(ac, n), Dot(ab, ab));
        const Point circumcentre = Plus(t[0], numerator, 1.0 / (2.0 * Dot(n, n)));
        const Point out = Minus(circumcentre, centre);
        samples.push_back(Plus(centre, out, radius / std::sqrt(Dot(out, out))));
    }
    std::mt19937 random(7);
    std::normal_distribution<double> normal;
    for (int i = 0; i < 2000; ++i) {
        const Point direction{normal(random), normal(random), normal(random)};
        samples.push_back(Plus(centre, direction, radius / std::sqrt(Dot(direction, direction))));
    }
    double widest = 0;
    for (const Point& p : samples) {
        double nearest = INFINITY;
        for (const auto& t : triangles) {
            nearest = std::min(nearest, DistanceToTriangle(p, t[0], t[1], t[2]));
        }
        widest = std::max(widest, nearest);
    }
    EXPECT_LE(widest, SphereTolerance * radius);
    // Not finer than it needs to be: the widest gap is most of the tolerance.
    EXPECT_GT(widest, 0.8 * SphereTolerance * radius);
}

} // namespace
