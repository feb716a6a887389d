#include "batch/ViewData.h"

#include "batch/Report.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>

namespace quadwise {

std::string ViewDataScript(std::size_t number, const Scene& scene) {
    nlohmann::json data;
    data["surfaces"] = nlohmann::json::array();
    for (const SceneSurface& surface : scene.surfaces) {
        char colour[8];
        std::snprintf(colour, sizeof colour, "#%06x", unsigned(surface.colour & 0xFFFFFF));
        data["surfaces"].push_back({{"name", Utf8(surface.name)}, {"colour", colour}});
    }
    data["objects"] = nlohmann::json::array();
    for (const SceneObject& object : scene.objects) {
        if (!object.converted) {
            continue;
        }
        std::vector<float> points;
        for (const auto& point : object.points) {
            points.insert(points.end(), {point[0], point[1], -point[2]});
        }
        // Mirrored in z, each triangle is written the other way round.
        std::vector<std::uint32_t> triangles, surfaces;
        for (const ScenePolygon& polygon : object.polygons) {
            const auto& v = polygon.corners;
            if (polygon.cornerCount == 4) {
                triangles.insert(triangles.end(), {v[0], v[3], v[1], v[1], v[3], v[2]});
                surfaces.insert(surfaces.end(), {polygon.surface, polygon.surface});
            } else {
                triangles.insert(triangles.end(), {v[0], v[2], v[1]});
                surfaces.push_back(polygon.surface);
            }
        }
        data["objects"].push_back({{"name", Utf8(object.name)},
                                   {"points", points},
                                   {"triangles", triangles},
                                   {"surfaces", surfaces}});
    }
    return "QuadwiseView.register(" + std::to_string(number) + ", " + data.dump() + ");\n";
}

bool WriteViewData(const std::string& path, std::size_t number, const Scene& scene) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary);
        out << ViewDataScript(number, scene);
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace quadwise
