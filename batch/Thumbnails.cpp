#include "batch/Thumbnails.h"

#include "mesh/BrushMap.h"
#include "mesh/Object.h"
#include "preview/PngWriter.h"
#include "preview/Rasteriser.h"
#include "report/FileReport.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

namespace quadwise {

namespace {

// LightWave's frame is left-handed and the rasteriser's right-handed: its
// picture of LightWave's points is the view turned over left to right, which
// turning its columns round sets right (a brush's lettering reads as it should).
bool Draw(const PreviewMesh& mesh, const std::string& path) {
    Image picture = RenderPreview(mesh, PictureWidth, PictureHeight);
    const auto width = std::size_t(picture.width);
    for (std::size_t row = 0; width > 0 && row < std::size_t(picture.height); ++row) {
        std::uint8_t* pixels = picture.pixels.data() + row * width * 3;
        for (std::size_t left = 0, right = width - 1; left < right; ++left, --right) {
            std::swap_ranges(pixels + 3 * left, pixels + 3 * left + 3, pixels + 3 * right);
        }
    }
    std::string error;
    return WritePng(picture, path, error);
}

// The preview's name for how a direction of the picture is sampled.
TextureWrap WrapOf(PictureSampling sampling) {
    return sampling == PictureSampling::Repeat   ? TextureWrap::Repeat
           : sampling == PictureSampling::Mirror ? TextureWrap::MirroredRepeat
                                                 : TextureWrap::ClampToEdge;
}

// The pictures of the painted brushes as textures, and for each brush its
// texture's index, or -1 for one without a picture.
std::vector<std::int32_t> AddTextures(const Scene& scene, PreviewMesh& mesh) {
    std::vector<std::int32_t> textureOf(scene.brushes.size(), -1);
    constexpr auto largest = std::uint32_t(std::numeric_limits<int>::max());
    for (std::size_t i = 0; i < scene.brushes.size(); ++i) {
        const SceneBrush& brush = scene.brushes[i];
        if (!brush.Painted() || brush.width > largest || brush.height > largest) {
            continue;
        }
        PreviewTexture texture;
        texture.picture = {int(brush.width), int(brush.height), brush.rgb};
        texture.wrapAcross = WrapOf(SamplingAcross(brush));
        texture.wrapDown = WrapOf(SamplingDown(brush));
        textureOf[i] = std::int32_t(mesh.textures.size());
        mesh.textures.push_back(std::move(texture));
    }
    return textureOf;
}

} // namespace

bool DrawLoaded(const Scene& scene, const std::string& path) {
    PreviewMesh mesh;
    for (const SceneObject& object : scene.objects) {
        const auto base = std::uint32_t(mesh.points.size());
        mesh.points.insert(mesh.points.end(), object.points.begin(), object.points.end());
        for (const auto& triangle : object.loadedTriangles) {
            mesh.polygons.push_back({base + triangle[0], base + triangle[1], base + triangle[2]});
        }
        mesh.colours.insert(mesh.colours.end(), object.loadedColours.begin(),
                            object.loadedColours.end());
    }
    return Draw(mesh, path);
}

bool DrawWritten(const Scene& scene, const std::string& path, bool inColour) {
    PreviewMesh mesh;
    const std::vector<std::int32_t> textureOf =
        inColour ? AddTextures(scene, mesh) : std::vector<std::int32_t>{};
    const bool painted = !mesh.textures.empty();
    for (const SceneObject& object : scene.objects) {
        const auto base = std::uint32_t(mesh.points.size());
        mesh.points.insert(mesh.points.end(), object.points.begin(), object.points.end());
        for (const ScenePolygon& polygon : object.polygons) {
            std::vector<std::uint32_t> corners;
            for (std::uint32_t k = 0; k < polygon.cornerCount; ++k) {
                corners.push_back(base + polygon.corners[k]);
            }
            mesh.polygons.push_back(std::move(corners));
            if (inColour) {
                mesh.colours.push_back(scene.surfaces[polygon.surface].colour);
            }
            if (!painted) {
                continue;
            }
            const std::int32_t brush = scene.surfaces[polygon.surface].brush;
            const std::int32_t texture = brush >= 0 && std::size_t(brush) < textureOf.size()
                                             ? textureOf[std::size_t(brush)]
                                             : -1;
            mesh.polygonTextures.push_back(texture);
            mesh.textureCoordinates.emplace_back();
            if (texture >= 0) {
                const auto coordinates =
                    PolygonTexCoords(scene.brushes[std::size_t(brush)], object, polygon);
                mesh.textureCoordinates.back().assign(coordinates.begin(),
                                                      coordinates.begin() + polygon.cornerCount);
            }
        }
    }
    return Draw(mesh, path);
}

} // namespace quadwise
