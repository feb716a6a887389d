// OBJ shares glTF's frame and fronts: LightWave's x, y, z become x, y, -z, and
// each polygon is written in reverse to face front counter-clockwise. Indices
// count from 1 across the whole file.
#include "obj/ObjWriter.h"

#include "mesh/BrushMap.h"
#include "mesh/Export.h"
#include "mesh/Shading.h"
#include "system/Console.h"
#include "system/Text.h"
#include "system/Writing.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace quadwise {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool Close(File& file, const char* name, std::string& error) {
    const bool failed = std::ferror(file.get()) != 0;
    if (std::fclose(file.release()) != 0 || failed) {
        error = std::string("Cannot write '") + name + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

// The brush of that kind that paints surface, when its picture is beside the OBJ.
const SceneBrush* PaintedBy(const Scene& scene, const SceneSurface& surface, BrushKind kind,
                            const std::vector<std::string>& pictureNames) {
    const SceneBrush* brush = PaintingBrush(scene, surface, kind);
    const auto number = std::size_t(surface.Brush(kind));
    return brush != nullptr && number < pictureNames.size() && !pictureNames[number].empty()
               ? brush
               : nullptr;
}

// The brush whose places are the surface's texture coordinates, or none.
const SceneBrush* PlacingBrush(const Scene& scene, const SceneSurface& surface,
                               const std::vector<std::string>& pictureNames) {
    for (const BrushKind kind : PlacedKinds) {
        if (const SceneBrush* brush = PaintedBy(scene, surface, kind, pictureNames)) {
            return brush;
        }
    }
    return nullptr;
}

// The brush of that kind, when it lies on the surface by its coordinates.
const SceneBrush* PlacedBy(const Scene& scene, const SceneSurface& surface, BrushKind kind,
                           const std::vector<std::string>& pictureNames) {
    const SceneBrush* brush = PaintedBy(scene, surface, kind, pictureNames);
    const SceneBrush* placing = PlacingBrush(scene, surface, pictureNames);
    return brush != nullptr && placing != nullptr && SamePlaces(*brush, *placing) ? brush : nullptr;
}

void WriteMaterials(std::FILE* out, const Scene& scene,
                    const std::vector<std::string>& pictureNames) {
    std::fprintf(out, "# Materials of a file converted by Quadwise 1.0\n");
    for (const SceneSurface& surface : scene.surfaces) {
        const SceneBrush* brush = PlacedBy(scene, surface, BrushKind::Colour, pictureNames);
        const SceneBrush* filter = PlacedBy(scene, surface, BrushKind::Filter, pictureNames);
        // The picture carries the colour, its border the surface's own; the
        // filter picture, as opacity, how much of it shows.
        const std::uint32_t c = brush != nullptr ? 0xFFFFFF : surface.colour;
        const double transmission = filter != nullptr ? 0.0 : ColourAverage(surface.transmit);
        std::fprintf(out, "\nnewmtl %s\nKd %.6f %.6f %.6f\nd %.6f\n",
                     ObjToken(surface.name).c_str(), ((c >> 16) & 0xFF) / 255.0,
                     ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0, 1.0 - transmission);
        if (surface.specularGiven) {
            // MTL's exponent runs to 1000.
            const std::uint32_t s = surface.specular;
            std::fprintf(out, "Ks %.6f %.6f %.6f\nNs %.6f\n", ((s >> 16) & 0xFF) / 255.0,
                         ((s >> 8) & 0xFF) / 255.0, (s & 0xFF) / 255.0,
                         std::min(SpecularExponent(surface.properties.hardness), 1000.0));
        }
        if (RefractionShows(surface)) {
            std::fprintf(out, "Ni %.6f\n", RefractiveIndex(surface.properties.refraction));
        }
        if (surface.brightness != 0) {
            const double glow = Luminosity(surface);
            std::fprintf(out, "Ke %.6f %.6f %.6f\n", ((c >> 16) & 0xFF) / 255.0 * glow,
                         ((c >> 8) & 0xFF) / 255.0 * glow, (c & 0xFF) / 255.0 * glow);
        }
        if (surface.reflect != 0) {
            // The mirror as the physically based extension of MTL says it,
            // as glTF's metalness and roughness.
            std::fprintf(out, "Pm %.6f\nPr %.6f\n", GltfMetalness(surface), GltfRoughness(surface));
        }
        // MTL clamps both directions or neither: a picture that goes round or
        // repeats in either direction is not clamped, and MTL has no mirrored
        // repeat.
        const auto map = [&](const char* statement, BrushKind kind) {
            const SceneBrush* placed = PlacedBy(scene, surface, kind, pictureNames);
            if (placed == nullptr) {
                return;
            }
            const bool clamp = !WrapsAcross(*placed) && !WrapsDown(*placed) &&
                               !RepeatsAcross(*placed) && !RepeatsDown(*placed);
            std::fprintf(out, "%s%s %s\n", statement, clamp ? " -clamp on" : "",
                         pictureNames[std::size_t(surface.Brush(kind))].c_str());
        };
        map("map_Kd", BrushKind::Colour);
        if (surface.brightness != 0) {
            // The picture glows as it is coloured.
            map("map_Ke", BrushKind::Colour);
        }
        map("map_refl", BrushKind::Reflect);
        map("map_d", BrushKind::Filter);
        map("bump", BrushKind::Altitude);
        if (PaintedBy(scene, surface, BrushKind::Reflection, pictureNames) != nullptr) {
            std::fprintf(out, "refl -type sphere %s\n",
                         pictureNames[std::size_t(surface.Brush(BrushKind::Reflection))].c_str());
        }
    }
}

void WriteObjects(std::FILE* out, const Scene& scene, const std::string& mtlReference,
                  const std::vector<std::string>& pictureNames) {
    std::fprintf(out, "# Converted by Quadwise 1.0\nmtllib %s\n", mtlReference.c_str());
    std::size_t pointBase = 1;
    std::size_t normalBase = 1;
    std::size_t coordBase = 1;
    for (const SceneObject& object : scene.objects) {
        if (!object.converted || object.polygons.empty()) {
            continue;
        }
        const CornerNormals shading = ShadeObject(object, scene.surfaces);
        std::fprintf(out, "o %s\n", Utf8FromLatin1(object.name).c_str());
        for (const auto& point : object.points) {
            const auto p = GltfFromLightWave(point);
            std::fprintf(out, "v %.9g %.9g %.9g\n", double(p[0]), double(p[1]), double(p[2]));
        }
        for (const auto& normal : shading.normals) {
            const auto n = GltfFromLightWave(normal);
            std::fprintf(out, "vn %.9g %.9g %.9g\n", double(n[0]), double(n[1]), double(n[2]));
        }
        std::uint32_t surface = UINT32_MAX;
        std::size_t corner = 0;
        for (const ScenePolygon& polygon : object.polygons) {
            if (polygon.surface != surface) {
                surface = polygon.surface;
                std::fprintf(out, "usemtl %s\n", ObjToken(scene.surfaces[surface].name).c_str());
            }
            // A painted polygon's corners have coordinates of their own, so
            // that polygons on either side of a wrap's seam keep theirs; v runs
            // up in OBJ.
            const SceneBrush* brush = PlacingBrush(scene, scene.surfaces[surface], pictureNames);
            if (brush != nullptr) {
                const auto coords = PolygonTexCoords(*brush, object, polygon);
                for (std::uint32_t k = polygon.cornerCount; k-- > 0;) {
                    std::fprintf(out, "vt %.9g %.9g\n", double(coords[k][0]),
                                 1.0 - double(coords[k][1]));
                }
            }
            std::fputc('f', out);
            for (std::uint32_t k = polygon.cornerCount; k-- > 0;) {
                if (brush != nullptr) {
                    std::fprintf(out, " %zu/%zu/%zu", pointBase + polygon.corners[k], coordBase++,
                                 normalBase + shading.corners[corner + k]);
                } else {
                    std::fprintf(out, " %zu//%zu", pointBase + polygon.corners[k],
                                 normalBase + shading.corners[corner + k]);
                }
            }
            std::fputc('\n', out);
            corner += polygon.cornerCount;
        }
        pointBase += object.points.size();
        normalBase += shading.normals.size();
    }
}

} // namespace

bool ObjHoldsBrush(const Scene& scene, std::size_t number, std::string& why) {
    const SceneBrush& brush = scene.brushes[number];
    if (brush.kind == BrushKind::Reflection || !brush.Painted()) {
        return true;
    }
    // Every painted brush has a picture beside the OBJ, as far as this asks.
    const std::vector<std::string> beside(scene.brushes.size(), "picture");
    for (const SceneSurface& surface : scene.surfaces) {
        if (surface.Brush(brush.kind) == std::int32_t(number) &&
            PlacedBy(scene, surface, brush.kind, beside) == nullptr) {
            why = "OBJ places the pictures of a surface by one set of coordinates";
            return false;
        }
    }
    return true;
}

std::string ObjToken(const std::string& name) {
    // Control bytes are already visible stand-ins: only spaces remain to split a token.
    std::string token = name.empty() ? std::string("_") : Utf8FromLatin1(name);
    for (char& c : token) {
        if (c == ' ') {
            c = '_';
        }
    }
    return token;
}

namespace {

bool WriteFiles(const Scene& scene, const Destination& objOutput, const Destination& mtlOutput,
                const std::string& mtlReference, const std::vector<std::string>& pictureNames,
                std::string& error) {
    const char* objName = objOutput.name;
    const char* mtlName = mtlOutput.name;
    std::size_t polygons = 0;
    for (const SceneObject& object : scene.objects) {
        polygons += object.polygons.size();
    }
    Print("Writing %zu materials and %zu polygons\n", scene.surfaces.size(), polygons);
    errno = 0;
    File materials(mtlOutput.Open());
    if (!materials) {
        error = std::string("Cannot create '") + mtlName + "': " + std::strerror(errno);
        return false;
    }
    WriteMaterials(materials.get(), scene, pictureNames);
    if (!Close(materials, mtlName, error)) {
        return false;
    }
    errno = 0;
    File objects(objOutput.Open());
    if (!objects) {
        error = std::string("Cannot create '") + objName + "': " + std::strerror(errno);
        return false;
    }
    WriteObjects(objects.get(), scene, mtlReference, pictureNames);
    return Close(objects, objName, error);
}

} // namespace

bool WriteObjScene(const Scene& scene, const Destination& objOutput, const Destination& mtlOutput,
                   const std::string& mtlReference, const std::vector<std::string>& pictureNames,
                   std::string& error, FailureKind* kind) {
    return WriteWithoutThrowing(objOutput.name, error, kind, [&](FailureKind&) {
        return WriteFiles(scene, objOutput, mtlOutput, mtlReference, pictureNames, error);
    });
}

} // namespace quadwise
