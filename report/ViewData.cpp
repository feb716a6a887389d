#include "report/ViewData.h"

#include "mesh/BrushMap.h"
#include "mesh/Export.h"
#include "mesh/Object.h"
#include "system/Text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace quadwise {

namespace {

// Base64 with padding, as a data URL carries bytes, appended to out.
void AppendBase64(std::string& out, const std::uint8_t* bytes, std::size_t size) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::size_t start = out.size();
    out.resize(start + (size + 2) / 3 * 4);
    char* to = &out[start];
    std::size_t i = 0;
    for (; size - i >= 3; i += 3) {
        const std::uint32_t group =
            std::uint32_t(bytes[i]) << 16 | std::uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        *to++ = digits[group >> 18];
        *to++ = digits[(group >> 12) & 63];
        *to++ = digits[(group >> 6) & 63];
        *to++ = digits[group & 63];
    }
    if (i < size) {
        const bool two = size - i == 2;
        const std::uint32_t group =
            std::uint32_t(bytes[i]) << 16 | (two ? std::uint32_t(bytes[i + 1]) << 8 : 0u);
        *to++ = digits[group >> 18];
        *to++ = digits[(group >> 12) & 63];
        *to++ = two ? digits[(group >> 6) & 63] : '=';
        *to++ = '=';
    }
}

// Numbers go out as their bytes, little-endian as every browser's typed
// arrays read them, in base64: a fraction of the text of decimals and nothing
// to format, where formatting a million numbers cost more than the mesh.
// Each value is four bytes, or its low two where width is 2.
template <typename Number>
void AppendNumbers(std::string& out, const char* key, const std::vector<Number>& values,
                   std::size_t width = 4) {
    static_assert(sizeof(Number) == 4, "four-byte numbers");
    std::vector<std::uint8_t> bytes(width * values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint32_t word;
        std::memcpy(&word, &values[i], 4);
        for (std::size_t k = 0; k < width; ++k) {
            bytes[width * i + k] = std::uint8_t(word >> (8 * k));
        }
    }
    out += ",\"";
    out += key;
    out += "\":\"";
    AppendBase64(out, bytes.data(), bytes.size());
    out += '"';
}

// One value that every triangle shares goes out alone, under its own key.
void AppendShared(std::string& out, const char* each, const char* one,
                  const std::vector<std::uint32_t>& values, std::size_t width) {
    if (!values.empty() && std::all_of(values.begin(), values.end(),
                                       [&](std::uint32_t v) { return v == values[0]; })) {
        out += ",\"";
        out += one;
        out += "\":" + std::to_string(values[0]);
    } else {
        AppendNumbers(out, each, values, width);
    }
}

// A name as a JSON string: quotes, backslashes and control bytes escaped.
std::string Quoted(const std::string& name) {
    return nlohmann::json(Utf8FromLatin1(name)).dump();
}

// The page's name for how a direction of the picture is sampled.
const char* WrapName(PictureSampling sampling) {
    return sampling == PictureSampling::Repeat   ? "repeat"
           : sampling == PictureSampling::Mirror ? "mirror"
                                                 : "clamp";
}

// The kinds of picture the page draws, each as three.js's material takes
// it: the colour, the filter as opacity (alphaMap), relief as normals
// (normalMap); the first a surface has gives its texture coordinates.
constexpr BrushKind DrawnKinds[] = {BrushKind::Colour, BrushKind::Filter, BrushKind::Altitude};

const std::vector<std::uint8_t>& DrawnPicture(const SceneBrush& brush) {
    switch (brush.kind) {
    case BrushKind::Filter:
        return brush.opacityPng;
    case BrushKind::Altitude:
        return brush.gltfPng;
    case BrushKind::Colour:
    case BrushKind::Reflect:
    case BrushKind::Reflection:
        break;
    }
    return brush.png;
}

// The painted brushes the page draws as textures, each picture sent once
// however many surfaces it paints; for each brush its texture's index, or -1.
std::vector<std::int32_t> AppendTextures(std::string& out, const Scene& scene) {
    std::vector<std::int32_t> textureOf(scene.brushes.size(), -1);
    std::int32_t count = 0;
    for (std::size_t i = 0; i < scene.brushes.size(); ++i) {
        const SceneBrush& brush = scene.brushes[i];
        const bool drawn = std::find(std::begin(DrawnKinds), std::end(DrawnKinds), brush.kind) !=
                           std::end(DrawnKinds);
        const std::vector<std::uint8_t>& picture = DrawnPicture(brush);
        if (!brush.Painted() || !drawn || picture.empty()) {
            continue;
        }
        out += count == 0 ? "\"textures\":[" : ",";
        out += "{\"image\":\"data:image/png;base64,";
        AppendBase64(out, picture.data(), picture.size());
        out += "\",\"wrapS\":\"" + std::string(WrapName(SamplingAcross(brush))) +
               "\",\"wrapT\":\"" + WrapName(SamplingDown(brush)) + "\"";
        if (brush.kind != BrushKind::Colour) {
            // Numbers, not colours: the picture is taken as it stands.
            out += ",\"data\":true";
        }
        out += '}';
        textureOf[i] = count++;
    }
    if (count > 0) {
        out += "],";
    }
    return textureOf;
}

// What the page draws on a surface: the brush whose places are its texture
// coordinates, and the texture of each drawn kind placed alike, or -1.
struct SurfacePictures {
    const SceneBrush* placing = nullptr;
    std::array<std::int32_t, std::size(DrawnKinds)> textures{-1, -1, -1};
};

SurfacePictures PicturesOf(const Scene& scene, const SceneSurface& surface,
                           const std::vector<std::int32_t>& textureOf) {
    SurfacePictures pictures;
    for (std::size_t k = 0; k < std::size(DrawnKinds); ++k) {
        const std::int32_t brush = surface.Brush(DrawnKinds[k]);
        if (brush < 0 || std::size_t(brush) >= textureOf.size() ||
            textureOf[std::size_t(brush)] < 0) {
            continue;
        }
        const SceneBrush& drawn = scene.brushes[std::size_t(brush)];
        if (pictures.placing == nullptr) {
            pictures.placing = &drawn;
        } else if (!SamePlaces(*pictures.placing, drawn)) {
            continue;
        }
        pictures.textures[k] = textureOf[std::size_t(brush)];
    }
    return pictures;
}

// The polygons as written, as the 3D view and the "after" picture draw them:
// triangles facing front counter-clockwise in three.js's frame, the surface
// of each, u and v for each corner where a brush paints, and where the mesh
// is open or over-full.
void AppendWritten(std::string& out, const SceneObject& object,
                   const std::vector<SurfacePictures>& surfacePictures) {
    std::vector<std::uint32_t> triangles, surfaces;
    // Once a triangle is painted, u and v for each corner of every
    // triangle: three.js takes them per point, and a point that polygons
    // share may lie in another place on the picture for each.
    std::vector<float> coordinates;
    bool painted = false;
    for (const ScenePolygon& polygon : object.polygons) {
        std::array<std::uint32_t, 6> corners;
        const std::size_t count = MirroredTriangles(polygon, corners);
        triangles.insert(triangles.end(), corners.begin(),
                         corners.begin() + std::ptrdiff_t(3 * count));
        surfaces.insert(surfaces.end(), count, polygon.surface);
        const SceneBrush* placing = surfacePictures[polygon.surface].placing;
        if (placing == nullptr) {
            if (painted) {
                coordinates.insert(coordinates.end(), 6 * count, 0.0f);
            }
            continue;
        }
        if (!painted) {
            coordinates.assign(2 * (triangles.size() - 3 * count), 0.0f);
            painted = true;
        }
        // The same turn as the points', taken on the corners' places in the
        // polygon.
        ScenePolygon places = polygon;
        places.corners = {0, 1, 2, 3};
        std::array<std::uint32_t, 6> order;
        MirroredTriangles(places, order);
        const auto placed = PolygonTexCoords(*placing, object, polygon);
        for (std::size_t k = 0; k < 3 * count; ++k) {
            for (const float value : placed[order[k]]) {
                // A brush of no size places nothing: never NaN in the view.
                coordinates.push_back(std::isfinite(value) ? value : 0.0f);
            }
        }
    }
    const std::size_t width = IndexWidth(object.points.size());
    AppendNumbers(out, "triangles", triangles, width);
    AppendShared(out, "surfaces", "surface", surfaces, 4);
    if (painted) {
        AppendNumbers(out, "uvs", coordinates);
    }
    // Where the mesh is open or over-full, as pairs of points to draw.
    for (const auto& [key, edges] : {std::make_pair("holes", &object.holeEdges),
                                     std::make_pair("crowded", &object.crowdedEdges)}) {
        if (!edges->empty()) {
            std::vector<std::uint32_t> ends;
            ends.reserve(2 * edges->size());
            for (const auto& edge : *edges) {
                ends.insert(ends.end(), edge.begin(), edge.end());
            }
            AppendNumbers(out, key, ends, width);
        }
    }
}

} // namespace

std::size_t IndexWidth(std::size_t pointCount) {
    return pointCount <= 65536 ? 2 : 4;
}

std::string ViewDataScript(const std::string& id, const Scene& scene) {
    std::string out = "QuadwiseView.register(" + Quoted(id) + ", {";
    const std::vector<std::int32_t> textureOf = AppendTextures(out, scene);
    std::vector<SurfacePictures> surfacePictures;
    for (const SceneSurface& surface : scene.surfaces) {
        surfacePictures.push_back(PicturesOf(scene, surface, textureOf));
    }
    out += "\"surfaces\":[";
    for (std::size_t i = 0; i < scene.surfaces.size(); ++i) {
        const SceneSurface& surface = scene.surfaces[i];
        char colour[8];
        std::snprintf(colour, sizeof colour, "#%06x", unsigned(surface.colour & 0xFFFFFF));
        out += (i != 0 ? ",{\"name\":" : "{\"name\":") + Quoted(surface.name) + ",\"colour\":\"" +
               colour + "\"";
        const char* const keys[] = {"texture", "filter", "relief"};
        for (std::size_t k = 0; k < std::size(keys); ++k) {
            const std::int32_t texture = surfacePictures[i].textures[k];
            if (texture >= 0) {
                out += ",\"" + std::string(keys[k]) + "\":" + std::to_string(texture);
            }
        }
        out += '}';
    }
    out += "],\"objects\":[";
    bool first = true;
    for (const SceneObject& object : scene.objects) {
        if (!object.converted && object.loadedTriangles.empty()) {
            continue;
        }
        out += first ? "{\"name\":" : ",{\"name\":";
        first = false;
        out += Quoted(object.name);
        std::vector<float> points;
        points.reserve(3 * object.points.size());
        for (const auto& point : object.points) {
            const auto p = GltfFromLightWave(point);
            points.insert(points.end(), p.begin(), p.end());
        }
        AppendNumbers(out, "points", points);
        // As stored: the triangles as loaded, in their colours.
        if (!object.loadedTriangles.empty()) {
            std::vector<std::uint32_t> loaded;
            loaded.reserve(3 * object.loadedTriangles.size());
            for (const auto& triangle : object.loadedTriangles) {
                loaded.insert(loaded.end(), triangle.begin(), triangle.end());
            }
            AppendNumbers(out, "loaded", loaded, IndexWidth(object.points.size()));
            if (object.loadedColours.size() == object.loadedTriangles.size()) {
                AppendShared(out, "colours", "colour", object.loadedColours, 4);
            }
        }
        if (object.converted) {
            AppendWritten(out, object, surfacePictures);
        }
        out += '}';
    }
    out += "]});\n";
    return out;
}

bool WriteViewData(const std::string& path, const std::string& id, const Scene& scene) {
    // Straight into place: a file only a report row names, and no row names
    // one whose conversion did not finish.
    const std::string script = ViewDataScript(id, scene);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(script.data(), 1, script.size(), file) == script.size();
    return std::fclose(file) == 0 && written;
}

} // namespace quadwise
