#include "report/ViewData.h"

#include "mesh/Export.h"
#include "system/Text.h"
#include "system/WholeFile.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdio>
#include <fstream>

namespace quadwise {

namespace {

// Numbers go out as text of their own, the shortest that reads back the same:
// building a JSON tree of a million numbers first costs more than the mesh.
void AppendNumbers(std::string& out, const char* key, const float* values, std::size_t count) {
    out += '"';
    out += key;
    out += "\":[";
    char text[32];
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) {
            out += ',';
        }
        const auto end = std::to_chars(text, text + sizeof text, values[i]).ptr;
        out.append(text, end);
    }
    out += ']';
}

void AppendNumbers(std::string& out, const char* key, const std::vector<std::uint32_t>& values) {
    out += '"';
    out += key;
    out += "\":[";
    char text[16];
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0) {
            out += ',';
        }
        const auto end = std::to_chars(text, text + sizeof text, values[i]).ptr;
        out.append(text, end);
    }
    out += ']';
}

// A name as a JSON string: quotes, backslashes and control bytes escaped.
std::string Quoted(const std::string& name) {
    return nlohmann::json(Utf8FromLatin1(name)).dump();
}

} // namespace

std::string ViewDataScript(std::size_t number, const Scene& scene) {
    std::string out = "QuadwiseView.register(" + std::to_string(number) + ", {\"surfaces\":[";
    for (std::size_t i = 0; i < scene.surfaces.size(); ++i) {
        const SceneSurface& surface = scene.surfaces[i];
        char colour[8];
        std::snprintf(colour, sizeof colour, "#%06x", unsigned(surface.colour & 0xFFFFFF));
        out += (i != 0 ? ",{\"name\":" : "{\"name\":") + Quoted(surface.name) + ",\"colour\":\"" +
               colour + "\"}";
    }
    out += "],\"objects\":[";
    bool first = true;
    for (const SceneObject& object : scene.objects) {
        if (!object.converted) {
            continue;
        }
        std::vector<float> points;
        points.reserve(3 * object.points.size());
        for (const auto& point : object.points) {
            const auto p = GltfFromLightWave(point);
            points.insert(points.end(), p.begin(), p.end());
        }
        std::vector<std::uint32_t> triangles, surfaces;
        for (const ScenePolygon& polygon : object.polygons) {
            std::array<std::uint32_t, 6> corners;
            const std::size_t count = MirroredTriangles(polygon, corners);
            triangles.insert(triangles.end(), corners.begin(),
                             corners.begin() + std::ptrdiff_t(3 * count));
            surfaces.insert(surfaces.end(), count, polygon.surface);
        }
        out += first ? "{\"name\":" : ",{\"name\":";
        first = false;
        out += Quoted(object.name) + ",";
        AppendNumbers(out, "points", points.data(), points.size());
        out += ',';
        AppendNumbers(out, "triangles", triangles);
        out += ',';
        AppendNumbers(out, "surfaces", surfaces);
        out += '}';
    }
    out += "]});\n";
    return out;
}

bool WriteViewData(const std::string& path, std::size_t number, const Scene& scene) {
    std::string error;
    return WriteWholeFile(path, ViewDataScript(number, scene), error);
}

} // namespace quadwise
