// The document is put together in tinygltf's model and written by tinygltf:
// glTF has no quads, so every written polygon goes back to the triangles it
// joined, and a vertex is a point with one of its corner normals.
#include "gltf/GlbWriter.h"

#include "mesh/BrushMap.h"
#include "mesh/Export.h"
#include "mesh/Shading.h"
#include "system/Console.h"
#include "system/Text.h"
#include "system/Writing.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace quadwise {

namespace {

constexpr const char* Generator = "Quadwise 1.0";
constexpr const char* Transmission = "KHR_materials_transmission";
constexpr const char* Specular = "KHR_materials_specular";
constexpr const char* Refraction = "KHR_materials_ior";
constexpr const char* Lights = "KHR_lights_punctual";

// Imagine gives no cone angle: glTF's own default half-angle, 45°.
constexpr double SpotConeAngle = 0.7853981633974483;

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

    // Bytes of no accessor, a picture's: a view alone, the buffer padded
    // after it so that every accessor's data stays aligned to four bytes.
    int AddView(const std::vector<std::uint8_t>& bytes) {
        std::vector<unsigned char>& buffer = model.buffers[0].data;
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = buffer.size();
        view.byteLength = bytes.size();
        buffer.insert(buffer.end(), bytes.begin(), bytes.end());
        buffer.resize((buffer.size() + 3) / 4 * 4, 0);
        model.bufferViews.push_back(view);
        return int(model.bufferViews.size() - 1);
    }

  private:
    tinygltf::Model& model;
};

int SamplerWrap(PictureSampling sampling) {
    switch (sampling) {
    case PictureSampling::Repeat:
        return TINYGLTF_TEXTURE_WRAP_REPEAT;
    case PictureSampling::Mirror:
        return TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT;
    case PictureSampling::Clamp:
        break;
    }
    return TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
}

// Each painted brush's picture as an image in the buffer, its sampler and its
// texture; the texture of each brush, -1 for one that paints nothing.
std::vector<int> AddPictures(const Scene& scene, Packer& packer, tinygltf::Model& model) {
    std::vector<int> textures(scene.brushes.size(), -1);
    for (std::size_t i = 0; i < scene.brushes.size(); ++i) {
        const SceneBrush& brush = scene.brushes[i];
        if (!brush.Painted()) {
            continue;
        }
        tinygltf::Image image;
        image.name = Utf8FromLatin1(brush.name);
        image.mimeType = "image/png";
        image.bufferView = packer.AddView(brush.png);
        model.images.push_back(image);
        // A brush's pixels stay square close up, as Imagine paints them.
        tinygltf::Sampler sampler;
        sampler.magFilter = TINYGLTF_TEXTURE_FILTER_NEAREST;
        sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
        sampler.wrapS = SamplerWrap(SamplingAcross(brush));
        sampler.wrapT = SamplerWrap(SamplingDown(brush));
        model.samplers.push_back(sampler);
        tinygltf::Texture texture;
        texture.source = int(model.images.size() - 1);
        texture.sampler = int(model.samplers.size() - 1);
        model.textures.push_back(texture);
        textures[i] = int(model.textures.size() - 1);
    }
    return textures;
}

tinygltf::Material MakeMaterial(const SceneSurface& surface, int texture) {
    tinygltf::Material material;
    material.name = Utf8FromLatin1(surface.name);
    material.pbrMetallicRoughness.baseColorFactor = {LinearFromSrgb((surface.colour >> 16) & 0xFF),
                                                     LinearFromSrgb((surface.colour >> 8) & 0xFF),
                                                     LinearFromSrgb(surface.colour & 0xFF), 1.0};
    if (texture >= 0) {
        // The picture carries the colour, its border the surface's own.
        material.pbrMetallicRoughness.baseColorFactor = {1.0, 1.0, 1.0, 1.0};
        material.pbrMetallicRoughness.baseColorTexture.index = texture;
    }
    if (surface.brightness != 0) {
        // The surface lights itself in its own colour, or its picture's.
        const double glow = Luminosity(surface);
        const auto& base = material.pbrMetallicRoughness.baseColorFactor;
        material.emissiveFactor = {base[0] * glow, base[1] * glow, base[2] * glow};
        if (texture >= 0) {
            material.emissiveTexture.index = texture;
        }
    }
    material.pbrMetallicRoughness.metallicFactor = 0.0;
    material.pbrMetallicRoughness.roughnessFactor = GltfRoughness(surface);
    material.doubleSided = surface.doubleSided;
    if (surface.transmit != 0) {
        tinygltf::Value::Object transmission;
        transmission["transmissionFactor"] = tinygltf::Value(ColourAverage(surface.transmit));
        material.extensions[Transmission] = tinygltf::Value(transmission);
    }
    if (surface.specularGiven) {
        const std::uint32_t c = surface.specular;
        tinygltf::Value::Object specular;
        specular["specularColorFactor"] = tinygltf::Value(
            tinygltf::Value::Array{tinygltf::Value(LinearFromSrgb((c >> 16) & 0xFF)),
                                   tinygltf::Value(LinearFromSrgb((c >> 8) & 0xFF)),
                                   tinygltf::Value(LinearFromSrgb(c & 0xFF))});
        material.extensions[Specular] = tinygltf::Value(specular);
    }
    if (RefractionShows(surface)) {
        tinygltf::Value::Object refraction;
        refraction["ior"] = tinygltf::Value(RefractiveIndex(surface.properties.refraction));
        material.extensions[Refraction] = tinygltf::Value(refraction);
    }
    return material;
}

tinygltf::Light MakeLight(const SceneObject& object, const GlbOptions& options) {
    tinygltf::Light light;
    light.name = Utf8FromLatin1(object.name);
    light.color = {object.light.colour[0], object.light.colour[1], object.light.colour[2]};
    light.intensity = PhotometricIntensity(object.light, options.lampLux);
    switch (object.light.kind) {
    case LightKind::Directional:
    case LightKind::None:
        light.type = "directional";
        break;
    case LightKind::Point:
        light.type = "point";
        break;
    case LightKind::Spot:
        light.type = "spot";
        light.spot.innerConeAngle = 0.0;
        light.spot.outerConeAngle = SpotConeAngle;
        break;
    }
    return light;
}

using Rotation = std::array<std::array<double, 3>, 3>;

constexpr Rotation NoRotation{{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};

// Each node's place in the world: its points and normals are held in its own
// frame, and its translation and rotation are relative to its parent's.
struct Placement {
    std::array<double, 3> origin;
    Rotation rotation;
    bool world; // the world's own frame

    explicit Placement(const SceneFrame& frame)
        : origin(GltfOrigin(frame)), rotation(GltfRotation(frame)),
          world(origin == std::array<double, 3>{0.0, 0.0, 0.0} && rotation == NoRotation) {}

    // A world point or direction in the node's frame: Rᵀ (p - origin); in the
    // world's own frame, exactly p, signs of zeros included.
    std::array<float, 3> Local(const std::array<float, 3>& p, bool direction) const {
        if (world) {
            return p;
        }
        std::array<float, 3> local{};
        for (std::size_t j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (std::size_t i = 0; i < 3; ++i) {
                sum += rotation[i][j] * (double(p[i]) - (direction ? 0.0 : origin[i]));
            }
            local[j] = float(sum);
        }
        return local;
    }
};

// The unit quaternion x, y, z, w of a rotation matrix, from its largest
// diagonal term for precision.
std::vector<double> Quaternion(const Rotation& m) {
    const double trace = m[0][0] + m[1][1] + m[2][2];
    double x, y, z, w;
    if (trace > 0.0) {
        const double s = 2.0 * std::sqrt(1.0 + trace);
        w = s / 4.0;
        x = (m[2][1] - m[1][2]) / s;
        y = (m[0][2] - m[2][0]) / s;
        z = (m[1][0] - m[0][1]) / s;
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const double s = 2.0 * std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]);
        w = (m[2][1] - m[1][2]) / s;
        x = s / 4.0;
        y = (m[0][1] + m[1][0]) / s;
        z = (m[0][2] + m[2][0]) / s;
    } else if (m[1][1] > m[2][2]) {
        const double s = 2.0 * std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]);
        w = (m[0][2] - m[2][0]) / s;
        x = (m[0][1] + m[1][0]) / s;
        y = s / 4.0;
        z = (m[1][2] + m[2][1]) / s;
    } else {
        const double s = 2.0 * std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]);
        w = (m[1][0] - m[0][1]) / s;
        x = (m[0][2] + m[2][0]) / s;
        y = (m[1][2] + m[2][1]) / s;
        z = s / 4.0;
    }
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    return {x / length, y / length, z / length, w / length};
}

// The node's translation and rotation within its parent's frame.
void PlaceNode(tinygltf::Node& node, const Placement& own, const Placement* parent) {
    Placement relative = own;
    if (parent != nullptr) {
        for (std::size_t i = 0; i < 3; ++i) {
            relative.origin[i] = 0.0;
            for (std::size_t j = 0; j < 3; ++j) {
                relative.origin[i] += parent->rotation[j][i] * (own.origin[j] - parent->origin[j]);
                relative.rotation[i][j] = 0.0;
                for (std::size_t k = 0; k < 3; ++k) {
                    relative.rotation[i][j] += parent->rotation[k][i] * own.rotation[k][j];
                }
            }
        }
    }
    if (relative.origin != std::array<double, 3>{0.0, 0.0, 0.0}) {
        node.translation = {relative.origin[0], relative.origin[1], relative.origin[2]};
    }
    if (relative.rotation != NoRotation) {
        node.rotation = Quaternion(relative.rotation);
    }
}

// One primitive of the object's polygons of one surface.
// With a brush, one primitive's vertex is a point, a normal and a place on
// the picture: corners on either side of a wrap's seam are vertices apart.
tinygltf::Primitive MakePrimitive(const SceneObject& object, const Placement& place,
                                  const CornerNormals& shading, std::uint32_t surface,
                                  const SceneBrush* brush,
                                  const std::vector<std::uint32_t>& firstCorner, Packer& packer,
                                  tinygltf::Model& model) {
    using Key = std::tuple<std::uint32_t, std::uint32_t, float, float>;
    std::map<Key, std::uint32_t> vertexOf;
    std::vector<float> positions, normals, coords;
    std::vector<std::uint32_t> indices;
    auto vertex = [&](std::uint32_t point, std::uint32_t normal, std::array<float, 2> coord) {
        auto [at, added] = vertexOf.emplace(Key{point, normal, coord[0], coord[1]},
                                            std::uint32_t(vertexOf.size()));
        if (added) {
            const auto p = place.Local(GltfFromLightWave(object.points[point]), false);
            const auto n = place.Local(GltfFromLightWave(shading.normals[normal]), true);
            positions.insert(positions.end(), p.begin(), p.end());
            normals.insert(normals.end(), n.begin(), n.end());
            coords.insert(coords.end(), coord.begin(), coord.end());
        }
        return at->second;
    };
    for (std::size_t i = 0; i < object.polygons.size(); ++i) {
        const ScenePolygon& polygon = object.polygons[i];
        if (polygon.surface != surface) {
            continue;
        }
        std::array<std::array<float, 2>, 4> corners{};
        if (brush != nullptr) {
            corners = PolygonTexCoords(*brush, object, polygon);
        }
        // Each corner a vertex of its point and normal; the polygon's points
        // stand for its corners while it is cut into mirrored triangles.
        ScenePolygon vertices = polygon;
        for (std::uint32_t k = 0; k < polygon.cornerCount; ++k) {
            vertices.corners[k] =
                vertex(polygon.corners[k], shading.corners[firstCorner[i] + k], corners[k]);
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
    if (brush != nullptr) {
        primitive.attributes["TEXCOORD_0"] =
            packer.Add(coords.data(), coords.size() * sizeof(float), TINYGLTF_TARGET_ARRAY_BUFFER,
                       TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, vertices);
    }
    primitive.indices =
        packer.Add(indices.data(), indices.size() * sizeof(std::uint32_t),
                   TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                   TINYGLTF_TYPE_SCALAR, indices.size());
    return primitive;
}

tinygltf::Mesh MakeMesh(const Scene& scene, const SceneObject& object, const Placement& place,
                        Packer& packer, tinygltf::Model& model) {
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
        mesh.primitives.push_back(MakePrimitive(object, place, shading, surface,
                                                PaintingBrush(scene, scene.surfaces[surface]),
                                                firstCorner, packer, model));
    }
    return mesh;
}

bool WriteModel(const Scene& scene, const char* outputName, std::string& error,
                const GlbOptions& options) {
    tinygltf::Model model;
    model.asset.version = "2.0";
    model.asset.generator = Generator;
    Packer packer(model);
    auto use = [&model](const char* extension) {
        if (std::find(model.extensionsUsed.begin(), model.extensionsUsed.end(), extension) ==
            model.extensionsUsed.end()) {
            model.extensionsUsed.push_back(extension);
        }
    };
    const std::vector<int> textures = AddPictures(scene, packer, model);
    for (const SceneSurface& surface : scene.surfaces) {
        model.materials.push_back(MakeMaterial(surface, PaintingBrush(scene, surface) != nullptr
                                                            ? textures[std::size_t(surface.brush)]
                                                            : -1));
        for (const auto& extension : model.materials.back().extensions) {
            use(extension.first.c_str());
        }
    }
    tinygltf::Scene root;
    std::size_t triangles = 0;
    std::vector<Placement> places;
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
        const SceneObject& object = scene.objects[i];
        places.emplace_back(object.frame);
        tinygltf::Node node;
        node.name = Utf8FromLatin1(object.name);
        PlaceNode(node, places.back(),
                  object.parent < 0 ? nullptr : &places[std::size_t(object.parent)]);
        if (object.converted && !object.polygons.empty()) {
            model.meshes.push_back(MakeMesh(scene, object, places.back(), packer, model));
            node.mesh = int(model.meshes.size() - 1);
            for (const ScenePolygon& polygon : object.polygons) {
                triangles += polygon.cornerCount - 2;
            }
        }
        if (object.light.kind != LightKind::None) {
            // A light shines down its node's -z: the lamp's own Y axis.
            model.lights.push_back(MakeLight(object, options));
            tinygltf::Value::Object light;
            light["light"] = tinygltf::Value(int(model.lights.size() - 1));
            node.extensions[Lights] = tinygltf::Value(light);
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
    if (model.lights.empty()) {
        Print("Writing %zu nodes, %zu meshes, %zu materials and %zu triangles\n",
              model.nodes.size(), model.meshes.size(), model.materials.size(), triangles);
    } else {
        Print("Writing %zu nodes, %zu meshes, %zu materials, %zu lights and %zu triangles\n",
              model.nodes.size(), model.meshes.size(), model.materials.size(), model.lights.size(),
              triangles);
    }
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
                   FailureKind* kind, const GlbOptions& options) {
    // tinygltf and its JSON library report with exceptions: a name that is no
    // UTF-8, a number JSON cannot hold, a buffer beyond its sizes.
    return WriteWithoutThrowing(outputName, error, kind,
                                [&](FailureKind&) { return WriteModel(scene, outputName, error, options); });
}

} // namespace quadwise
