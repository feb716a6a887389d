#include "batch/Thumbnails.h"

#include "preview/PngWriter.h"
#include "preview/Rasteriser.h"
#include "report/FileReport.h"

#include <utility>

namespace quadwise {

namespace {

bool Draw(const PreviewMesh& mesh, const std::string& path) {
    std::string error;
    return WritePng(RenderPreview(mesh, PictureWidth, PictureHeight), path, error);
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
        }
    }
    return Draw(mesh, path);
}

} // namespace quadwise
