// Around each point, the polygons of a smooth object that share an edge there
// (one that is not flagged sharp, between polygons within the smoothing angle)
// are put into groups, whatever their surfaces, each with one normal: the
// sum of its polygons' normals, each weighted by its angle at the point, so
// that a sliver counts for little and joining triangles into quads changes
// no normal. A corner alone in its group takes its polygon's own normal.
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

// The angle of a polygon at its corner k, between the sides to the corners
// before and after it: a quad's is the sum of its triangles' there, so the
// weight does not change as triangles join into quads.
double CornerAngle(const SceneObject& object, const ScenePolygon& polygon, std::uint32_t k) {
    const std::uint32_t n = polygon.cornerCount;
    const auto& at = object.points[polygon.corners[k]];
    const auto& before = object.points[polygon.corners[(k + n - 1) % n]];
    const auto& after = object.points[polygon.corners[(k + 1) % n]];
    Normal u{}, v{};
    for (std::size_t i = 0; i < 3; ++i) {
        u[i] = double(before[i]) - double(at[i]);
        v[i] = double(after[i]) - double(at[i]);
    }
    const double lengths = Length(u) * Length(v);
    if (!(lengths > 0)) {
        return 0.0;
    }
    const double cosine = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / lengths;
    return std::acos(cosine < -1.0 ? -1.0 : (cosine > 1.0 ? 1.0 : cosine));
}

struct Corner {
    std::uint32_t polygon;
    std::uint32_t index;    // of the corner in its polygon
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
            atPoint[polygon.corners[k]].push_back({p, k, cornerCount++,
                                                   polygon.corners[(k + n - 1) % n],
                                                   polygon.corners[(k + 1) % n]});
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
                    // Colour is paint, not shape: an object is smoothed across
                    // its surfaces, as Imagine smooths it.
                    const Normal& u = unit[first.polygon];
                    const Normal& v = unit[second.polygon];
                    if (u[0] * v[0] + u[1] * v[1] + u[2] * v[2] >= agreement) {
                        groups.Join(sharing[a], sharing[b]);
                    }
                }
            }
        }
        // Sums and sizes of the groups, by the corner that stands for each.
        std::vector<Normal> sums(corners.size(), Normal{0, 0, 0});
        std::vector<std::uint32_t> members(corners.size(), 0);
        for (std::size_t i = 0; i < corners.size(); ++i) {
            ++members[groups.Find(i)];
        }
        for (std::size_t i = 0; i < corners.size(); ++i) {
            const std::size_t group = groups.Find(i);
            Normal& sum = sums[group];
            if (members[group] == 1) {
                sum = area[corners[i].polygon];
                continue;
            }
            const Normal& unitPart = unit[corners[i].polygon];
            const double angle =
                CornerAngle(object, object.polygons[corners[i].polygon], corners[i].index);
            sum = {sum[0] + unitPart[0] * angle, sum[1] + unitPart[1] * angle,
                   sum[2] + unitPart[2] * angle};
        }
        for (std::size_t i = 0; i < corners.size(); ++i) {
            result.corners[corners[i].position] = listNormal(sums[groups.Find(i)]);
        }
    }
    return result;
}

} // namespace quadwise
