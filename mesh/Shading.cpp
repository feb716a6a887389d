// Around each point, the polygons of a smooth surface that share an edge there
// (one that is not flagged sharp, between polygons within the smoothing angle)
// are put into groups, each with one normal: the sum of its polygons' area
// normals, so that a large polygon counts for more than a sliver.
#include "mesh/Shading.h"

#include "mesh/DisjointSets.h"

#include <cmath>
#include <map>
#include <set>
#include <utility>

namespace quadwise {

namespace {

using Normal = std::array<double, 3>;

// Newell's normal: twice the area vector of the polygon, planar or not.
Normal AreaNormal(const SceneObject& object, const ScenePolygon& polygon) {
    Normal sum{0, 0, 0};
    for (std::uint32_t k = 0; k < polygon.cornerCount; ++k) {
        const auto& a = object.points[polygon.corners[k]];
        const auto& b = object.points[polygon.corners[(k + 1) % polygon.cornerCount]];
        sum[0] += (double(a[1]) - b[1]) * (double(a[2]) + b[2]);
        sum[1] += (double(a[2]) - b[2]) * (double(a[0]) + b[0]);
        sum[2] += (double(a[0]) - b[0]) * (double(a[1]) + b[1]);
    }
    return sum;
}

double Length(const Normal& n) {
    return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
}

struct Corner {
    std::uint32_t polygon;
    std::uint32_t position; // of the corner in the flat list of all corners
    std::uint32_t previous; // the points before and after it in its polygon
    std::uint32_t next;
};

std::uint64_t EdgeKey(std::uint32_t a, std::uint32_t b) {
    return a < b ? (std::uint64_t(a) << 32) | b : (std::uint64_t(b) << 32) | a;
}

} // namespace

CornerNormals ShadeObject(const SceneObject& object, const std::vector<SceneSurface>& surfaces) {
    const std::size_t polygonCount = object.polygons.size();
    std::vector<Normal> area(polygonCount);
    std::vector<Normal> unit(polygonCount);
    std::vector<std::vector<Corner>> atPoint(object.points.size());
    std::uint32_t cornerCount = 0;
    for (std::uint32_t p = 0; p < polygonCount; ++p) {
        const ScenePolygon& polygon = object.polygons[p];
        area[p] = AreaNormal(object, polygon);
        const double length = Length(area[p]);
        unit[p] = length > 0 ? Normal{area[p][0] / length, area[p][1] / length, area[p][2] / length}
                             : Normal{0, 0, 0};
        const std::uint32_t n = polygon.cornerCount;
        for (std::uint32_t k = 0; k < n; ++k) {
            atPoint[polygon.corners[k]].push_back(
                {p, cornerCount++, polygon.corners[(k + n - 1) % n], polygon.corners[(k + 1) % n]});
        }
    }
    std::set<std::uint64_t> sharp;
    for (const auto& edge : object.sharpEdges) {
        sharp.insert(EdgeKey(edge[0], edge[1]));
    }
    const double agreement = std::cos(SmoothingDegrees * 3.14159265358979323846 / 180.0);
    auto smooth = [&](std::uint32_t p) { return surfaces[object.polygons[p].surface].smooth; };

    CornerNormals result;
    result.corners.assign(cornerCount, 0);
    std::map<std::array<float, 3>, std::uint32_t> listed;
    auto listNormal = [&](const Normal& sum) {
        const double length = Length(sum);
        const std::array<float, 3> normal =
            length > 0 ? std::array<float, 3>{float(sum[0] / length), float(sum[1] / length),
                                              float(sum[2] / length)}
                       : std::array<float, 3>{0.0f, 1.0f, 0.0f};
        auto [at, added] = listed.emplace(normal, std::uint32_t(result.normals.size()));
        if (added) {
            result.normals.push_back(normal);
        }
        return at->second;
    };
    for (std::uint32_t point = 0; point < atPoint.size(); ++point) {
        const std::vector<Corner>& corners = atPoint[point];
        DisjointSets groups(corners.size());
        // The corners whose polygons leave this point along each edge.
        std::map<std::uint32_t, std::vector<std::size_t>> byEdge;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            if (!smooth(corners[i].polygon)) {
                continue;
            }
            for (std::uint32_t other : {corners[i].previous, corners[i].next}) {
                if (sharp.count(EdgeKey(point, other)) == 0) {
                    byEdge[other].push_back(i);
                }
            }
        }
        for (const auto& [other, sharing] : byEdge) {
            for (std::size_t a = 0; a < sharing.size(); ++a) {
                for (std::size_t b = a + 1; b < sharing.size(); ++b) {
                    const Corner& first = corners[sharing[a]];
                    const Corner& second = corners[sharing[b]];
                    const Normal& u = unit[first.polygon];
                    const Normal& v = unit[second.polygon];
                    const bool sameSurface = object.polygons[first.polygon].surface ==
                                             object.polygons[second.polygon].surface;
                    if (sameSurface && u[0] * v[0] + u[1] * v[1] + u[2] * v[2] >= agreement) {
                        groups.Join(sharing[a], sharing[b]);
                    }
                }
            }
        }
        std::map<std::size_t, Normal> sums;
        for (std::size_t i = 0; i < corners.size(); ++i) {
            Normal& sum = sums[groups.Find(i)];
            const Normal& part = area[corners[i].polygon];
            sum = {sum[0] + part[0], sum[1] + part[1], sum[2] + part[2]};
        }
        for (std::size_t i = 0; i < corners.size(); ++i) {
            result.corners[corners[i].position] = listNormal(sums[groups.Find(i)]);
        }
    }
    return result;
}

} // namespace quadwise
