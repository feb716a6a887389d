/*
 * Builds a sphere as index-based points, edges and faces in an Object. The number of rings comes
 * from SphereTolerance, and there are twice as many segments. The triangles are laid out first and
 * turned into deduplicated edges; only then are the tables sized and filled. Each face takes the
 * object's colour, reflect and transmit.
 */
#include "mesh/Sphere.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace quadwise {

std::int32_t SphereRings() {
    constexpr double Pi = 3.14159265358979323846;
    // An acos of 0.1 radians, for example, gives ceil(3.1416 / 0.1414) = ceil(22.2) = 23 rings and
    // 46 segments.
    return std::int32_t(std::ceil(Pi / (std::sqrt(2.0) * std::acos(1.0 - SphereTolerance))));
}

std::int32_t SphereSegments() {
    return 2 * SphereRings();
}

bool TessellateSphere(Object& object, const Vector& centre, const Matrix& axes, double radius) {
    constexpr double Pi = 3.14159265358979323846;
    const std::int32_t rings = SphereRings();
    const std::int32_t segments = SphereSegments();
    // Two poles plus rings - 1 inner rings of segments points each: 2 rings and 4 segments give 2
    // + 4 = 6 points.
    const std::int32_t pointCount = 2 + (rings - 1) * segments;
    // Point 0 is the pole on +z, then each ring from it, then the pole on -z.
    auto pointAt = [&](std::int32_t ring, std::int32_t segment) {
        if (ring == 0) {
            return 0;
        }
        if (ring == rings) {
            return pointCount - 1;
        }
        // segment % segments wraps segment == segments back to 0, closing each ring.
        return 1 + (ring - 1) * segments + segment % segments;
    };
    std::vector<std::array<std::int32_t, 3>> triangles;
    for (std::int32_t ring = 0; ring < rings; ++ring) {
        for (std::int32_t segment = 0; segment < segments; ++segment) {
            const std::int32_t a = pointAt(ring, segment), b = pointAt(ring + 1, segment);
            const std::int32_t c = pointAt(ring + 1, segment + 1), d = pointAt(ring, segment + 1);
            // At ring 0, a and d are both the top pole, so a, b, d would be degenerate.
            if (ring > 0) {
                triangles.push_back({a, b, d});
            }
            // On the last ring, b and c are both the bottom pole.
            if (ring < rings - 1) {
                triangles.push_back({b, c, d});
            }
        }
    }
    // Each edge once, from its lower point to its higher: a face's edges then
    // chain from its lowest point through its middle one. Numbered as they
    // are first met; each point lists the few edges that start at it.
    std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> edgesFrom(
        static_cast<std::size_t>(pointCount));
    std::vector<std::pair<std::int32_t, std::int32_t>> edges;
    // Searches only the edges starting at the lower point, so each edge is numbered once however
    // many faces share it.
    auto edgeOf = [&](std::int32_t p, std::int32_t q) {
        const auto key = std::minmax(p, q);
        auto& listed = edgesFrom[std::size_t(key.first)];
        for (const auto& [to, number] : listed) {
            if (to == key.second) {
                return number;
            }
        }
        const auto number = std::int32_t(edges.size());
        listed.emplace_back(key.second, number);
        edges.push_back(key);
        return number;
    };
    std::vector<std::array<std::int32_t, 3>> faces;
    for (auto triangle : triangles) {
        std::sort(triangle.begin(), triangle.end());
        faces.push_back({edgeOf(triangle[0], triangle[1]), edgeOf(triangle[1], triangle[2]),
                         edgeOf(triangle[0], triangle[2])});
    }
    // Returns false as soon as a table cannot be sized; nothing has been written by then.
    if (!object.points.SetSize(pointCount) || !object.edges.SetSize(std::int32_t(edges.size())) ||
        !object.faces.SetSize(std::int32_t(faces.size()))) {
        return false;
    }
    for (std::int32_t ring = 0; ring <= rings; ++ring) {
        // theta runs from 0 at the +z pole to pi at the -z pole; each pole is written once, as
        // segment 0.
        const double theta = Pi * ring / rings;
        for (std::int32_t segment = 0; segment < ((ring == 0 || ring == rings) ? 1 : segments);
             ++segment) {
            const double phi = 2 * Pi * segment / segments;
            const double u = std::sin(theta) * std::cos(phi), v = std::sin(theta) * std::sin(phi);
            const double w = std::cos(theta);
            auto coordinate = [&](float c, float x, float y, float z) {
                // Coordinate = centre + radius * (u*X + v*Y + w*Z), where x, y, z are this
                // component of the three axes.
                return float(double(c) + radius * (u * double(x) + v * double(y) + w * double(z)));
            };
            *object.points[pointAt(ring, segment)] =
                Vector{coordinate(centre.x, axes.x.x, axes.y.x, axes.z.x),
                       coordinate(centre.y, axes.x.y, axes.y.y, axes.z.y),
                       coordinate(centre.z, axes.x.z, axes.y.z, axes.z.z)};
        }
    }
    for (std::size_t i = 0; i < edges.size(); ++i) {
        *object.edges[std::int32_t(i)] = IndexedEdge{edges[i].first, edges[i].second};
    }
    for (std::size_t i = 0; i < faces.size(); ++i) {
        *object.faces[std::int32_t(i)] = IndexedFace{
            faces[i][0], faces[i][1], faces[i][2], object.colour, object.reflect, object.transmit};
    }
    object.faceLists = 0;
    return true;
}

} // namespace quadwise
