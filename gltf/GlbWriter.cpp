// The document is put together in tinygltf's model and written by tinygltf:
// glTF has no quads, so every written polygon goes back to the triangles it
// joined, and a vertex is a point with one of its corner normals.
#include "gltf/GlbWriter.h"

#include "mesh/Export.h"
#include "mesh/Shading.h"
#include "system/Console.h"
#include "system/Text.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <stdexcept>
#include <utility>

namespace quadwise {

namespace {

constexpr const char* Generator = "Quadwise 1.0";
constexpr const char* Transmission = "KHR_materials_transmission";

// Appends bytes to the one buffer and gives them a view and an accessor.
class Packer {
  public:
    explicit Packer(tinygltf::Model& model) : model(model) { model.buffers.emplace_back(); }

    int Add(const void* data, std::size_t bytes, int target, int componentType, int type,
            std::size_t count) {
        std::vector<unsigned char>& buffer = model.buffers[0].data;
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = buffer.size();
        view.byteLength = bytes;
        view.target = target;
        const auto* begin = static_cast<const unsigned char*>(data);
        buffer.insert(buffer.end(), begin, begin + bytes);
        model.bufferViews.push_back(view);
        tinygltf::Accessor accessor;
        accessor.bufferView = int(model.bufferViews.size() - 1);
        accessor.componentType = componentType;
        accessor.type = type;
        accessor.count = count;
        model.accessors.push_back(accessor);
        return int(model.accessors.size() - 1);
    }

  private:
    tinygltf::Model& model;
};

tinygltf::Material MakeMaterial(const SceneSurface& surface) {
    tinygltf::Material material;
    material.name = Utf8FromLatin1(surface.name);
    material.pbrMetallicRoughness.baseColorFactor = {LinearFromSrgb((surface.colour >> 16) & 0xFF),
                                                     LinearFromSrgb((surface.colour >> 8) & 0xFF),
                                                     LinearFromSrgb(surface.colour & 0xFF), 1.0};
    material.pbrMetallicRoughness.metallicFactor = 0.0;
    material.pbrMetallicRoughness.roughnessFactor = 1.0;
    material.doubleSided = surface.doubleSided;
    if (surface.transmit != 0) {
        tinygltf::Value::Object transmission;
        transmission["transmissionFactor"] = tinygltf::Value(ColourAverage(surface.transmit));
        material.extensions[Transmission] = tinygltf::Value(transmission);
    }
    return material;
}

// One primitive of the object's polygons of one surface.
tinygltf::Primitive MakePrimitive(const SceneObject& object, const CornerNormals& shading,
                                  std::uint32_t surface,
                                  const std::vector<std::uint32_t>& firstCorner, Packer& packer,
                                  tinygltf::Model& model) {
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> vertexOf;
    std::vector<float> positions, normals;
    std::vector<std::uint32_t> indices;
    auto vertex = [&](std::uint32_t point, std::uint32_t normal) {
        auto [at, added] =
            vertexOf.emplace(std::make_pair(point, normal), std::uint32_t(vertexOf.size()));
        if (added) {
            const auto p = GltfFromLightWave(object.points[point]);
            const auto n = GltfFromLightWave(shading.normals[normal]);
            positions.insert(positions.end(), p.begin(), p.end());
            normals.insert(normals.end(), n.begin(), n.end());
        }
        return at->second;
    };
    for (std::size_t i = 0; i < object.polygons.size(); ++i) {
        const ScenePolygon& polygon = object.polygons[i];
        if (polygon.surface != surface) {
            continue;
        }
        // Each corner a vertex of its point and normal; the polygon's points
        // stand for its corners while it is cut into mirrored triangles.
        ScenePolygon vertices = polygon;
        for (std::uint32_t k = 0; k < polygon.cornerCount; ++k) {
            vertices.corners[k] = vertex(polygon.corners[k], shading.corners[firstCorner[i] + k]);
        }
        std::array<std::uint32_t, 6> triangles;
        const std::size_t count = MirroredTriangles(vertices, triangles);
        indices.insert(indices.end(), triangles.begin(),
                       triangles.begin() + std::ptrdiff_t(3 * count));
    }
    const std::size_t vertices = positions.size() / 3;
    tinygltf::Primitive primitive;
    primitive.mode = TINYGLTF_MODE_TRIANGLES;
    primitive.material = int(surface);
    const int position =
        packer.Add(positions.data(), positions.size() * sizeof(float), TINYGLTF_TARGET_ARRAY_BUFFER,
                   TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, vertices);
    tinygltf::Accessor& bounds = model.accessors[std::size_t(position)];
    bounds.minValues = {positions[0], positions[1], positions[2]};
    bounds.maxValues = bounds.minValues;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        bounds.minValues[i % 3] = std::min(bounds.minValues[i % 3], double(positions[i]));
        bounds.maxValues[i % 3] = std::max(bounds.maxValues[i % 3], double(positions[i]));
    }
    primitive.attributes["POSITION"] = position;
    primitive.attributes["NORMAL"] =
        packer.Add(normals.data(), normals.size() * sizeof(float), TINYGLTF_TARGET_ARRAY_BUFFER,
                   TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, vertices);
    primitive.indices =
        packer.Add(indices.data(), indices.size() * sizeof(std::uint32_t),
                   TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                   TINYGLTF_TYPE_SCALAR, indices.size());
    return primitive;
}

tinygltf::Mesh MakeMesh(const Scene& scene, const SceneObject& object, Packer& packer,
                        tinygltf::Model& model) {
    const CornerNormals shading = ShadeObject(object, scene.surfaces);
    std::vector<std::uint32_t> firstCorner;
    std::vector<std::uint32_t> surfaces; // in order of first use
    std::uint32_t corners = 0;
    for (const ScenePolygon& polygon : object.polygons) {
        firstCorner.push_back(corners);
        corners += polygon.cornerCount;
        if (std::find(surfaces.begin(), surfaces.end(), polygon.surface) == surfaces.end()) {
            surfaces.push_back(polygon.surface);
        }
    }
    tinygltf::Mesh mesh;
    mesh.name = Utf8FromLatin1(object.name);
    for (std::uint32_t surface : surfaces) {
        mesh.primitives.push_back(
            MakePrimitive(object, shading, surface, firstCorner, packer, model));
    }
    return mesh;
}

bool WriteModel(const Scene& scene, const char* outputName, std::string& error) {
    tinygltf::Model model;
    model.asset.version = "2.0";
    model.asset.generator = Generator;
    Packer packer(model);
    for (const SceneSurface& surface : scene.surfaces) {
        model.materials.push_back(MakeMaterial(surface));
        if (surface.transmit != 0 &&
            std::find(model.extensionsUsed.begin(), model.extensionsUsed.end(), Transmission) ==
                model.extensionsUsed.end()) {
            model.extensionsUsed.push_back(Transmission);
        }
    }
    tinygltf::Scene root;
    std::size_t triangles = 0;
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
        const SceneObject& object = scene.objects[i];
        tinygltf::Node node;
        node.name = Utf8FromLatin1(object.name);
        if (object.converted && !object.polygons.empty()) {
            model.meshes.push_back(MakeMesh(scene, object, packer, model));
            node.mesh = int(model.meshes.size() - 1);
            for (const ScenePolygon& polygon : object.polygons) {
                triangles += polygon.cornerCount - 2;
            }
        }
        model.nodes.push_back(node);
        if (object.parent < 0) {
            root.nodes.push_back(int(i));
        } else {
            model.nodes[std::size_t(object.parent)].children.push_back(int(i));
        }
    }
    model.buffers[0].name = "geometry";
    model.scenes.push_back(root);
    model.defaultScene = 0;
    Print("Writing %zu nodes, %zu meshes, %zu materials and %zu triangles\n", model.nodes.size(),
          model.meshes.size(), model.materials.size(), triangles);
    tinygltf::TinyGLTF writer;
    errno = 0;
    if (!writer.WriteGltfSceneToFile(&model, outputName, true, true, false, true)) {
        error = std::string("Cannot write '") + outputName + "'" +
                (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
        return false;
    }
    return true;
}

} // namespace

bool WriteGlbScene(const Scene& scene, const char* outputName, std::string& error,
                   FailureKind* kind) {
    FailureKind failure = FailureKind::Write;
    // tinygltf and its JSON library report with exceptions: a name that is no
    // UTF-8, a number JSON cannot hold, a buffer beyond its sizes. Every one
    // ends as this file's failure with its reason.
    try {
        if (WriteModel(scene, outputName, error)) {
            return true;
        }
    } catch (const std::bad_alloc&) {
        error = std::string("Out of memory writing '") + outputName + "'";
        failure = FailureKind::Memory;
    } catch (const std::exception& exception) {
        error = std::string("Cannot write '") + outputName + "': " + exception.what();
    }
    if (kind != nullptr) {
        *kind = failure;
    }
    return false;
}

} // namespace quadwise
