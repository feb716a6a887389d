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
#include <sstream>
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

// The picture glTF takes of a brush: a colour brush's own, the others' in
// the form glTF's materials read; none of a reflection brush.
const std::vector<std::uint8_t>* GltfPicture(const SceneBrush& brush) {
    switch (brush.kind) {
    case BrushKind::Colour:
        return &brush.png;
    case BrushKind::Reflect:
    case BrushKind::Filter:
    case BrushKind::Altitude:
        return brush.gltfPng.empty() ? nullptr : &brush.gltfPng;
    case BrushKind::Reflection:
        break;
    }
    return nullptr;
}

// Each painted brush's picture as an image in the buffer, its sampler and its
// texture; the texture of each brush, -1 for one that paints nothing here.
std::vector<int> AddPictures(const Scene& scene, Packer& packer, tinygltf::Model& model) {
    std::vector<int> textures(scene.brushes.size(), -1);
    for (std::size_t i = 0; i < scene.brushes.size(); ++i) {
        const SceneBrush& brush = scene.brushes[i];
        const std::vector<std::uint8_t>* picture = GltfPicture(brush);
        if (!brush.Painted() || picture == nullptr) {
            continue;
        }
        tinygltf::Image image;
        image.name = Utf8FromLatin1(brush.name);
        image.mimeType = "image/png";
        image.bufferView = packer.AddView(*picture);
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

// The brushes that place a picture on surface, in the order of their
// texture coordinate sets.
std::vector<const SceneBrush*> PlacingBrushes(const Scene& scene, const SceneSurface& surface) {
    std::vector<const SceneBrush*> brushes;
    for (const BrushKind kind : PlacedKinds) {
        const SceneBrush* brush = PaintingBrush(scene, surface, kind);
        if (brush != nullptr && GltfPicture(*brush) != nullptr) {
            brushes.push_back(brush);
        }
    }
    return brushes;
}

// The texture of the surface's brush of that kind and the set of texture
// coordinates it is placed by; false where none paints the surface here.
bool TextureOf(const Scene& scene, const SceneSurface& surface, BrushKind kind,
               const std::vector<int>& textures, int& texture, int& set) {
    const std::vector<const SceneBrush*> placing = PlacingBrushes(scene, surface);
    for (std::size_t k = 0; k < placing.size(); ++k) {
        if (placing[k]->kind == kind) {
            texture = textures[std::size_t(placing[k] - scene.brushes.data())];
            set = int(k);
            return texture >= 0;
        }
    }
    return false;
}

tinygltf::Value TextureInfo(int texture, int set) {
    tinygltf::Value::Object info;
    info["index"] = tinygltf::Value(texture);
    if (set != 0) {
        info["texCoord"] = tinygltf::Value(set);
    }
    return tinygltf::Value(info);
}

tinygltf::Material MakeMaterial(const Scene& scene, const SceneSurface& surface,
                                const std::vector<int>& textures) {
    tinygltf::Material material;
    material.name = Utf8FromLatin1(surface.name);
    const std::array<double, 3> base = GltfBaseColour(surface);
    material.pbrMetallicRoughness.baseColorFactor = {base[0], base[1], base[2], 1.0};
    int texture = -1, set = 0;
    if (TextureOf(scene, surface, BrushKind::Colour, textures, texture, set)) {
        // The picture carries the colour, its border the surface's own.
        material.pbrMetallicRoughness.baseColorFactor = {1.0, 1.0, 1.0, 1.0};
        material.pbrMetallicRoughness.baseColorTexture.index = texture;
        material.pbrMetallicRoughness.baseColorTexture.texCoord = set;
    }
    if (surface.brightness != 0) {
        // The surface lights itself in its own colour, or its picture's.
        const double glow = Luminosity(surface);
        const auto& colour = material.pbrMetallicRoughness.baseColorFactor;
        material.emissiveFactor = {colour[0] * glow, colour[1] * glow, colour[2] * glow};
        if (material.pbrMetallicRoughness.baseColorTexture.index >= 0) {
            material.emissiveTexture.index = texture;
            material.emissiveTexture.texCoord = set;
        }
    }
    material.pbrMetallicRoughness.metallicFactor = GltfMetalness(surface);
    material.pbrMetallicRoughness.roughnessFactor = GltfRoughness(surface);
    if (TextureOf(scene, surface, BrushKind::Reflect, textures, texture, set)) {
        // The picture says how much reflects, pixel by pixel, and smooths
        // the surface's roughness as much.
        material.pbrMetallicRoughness.metallicFactor = 1.0;
        material.pbrMetallicRoughness.roughnessFactor = GltfRoughness(surface, false);
        material.pbrMetallicRoughness.metallicRoughnessTexture.index = texture;
        material.pbrMetallicRoughness.metallicRoughnessTexture.texCoord = set;
    }
    if (TextureOf(scene, surface, BrushKind::Altitude, textures, texture, set)) {
        material.normalTexture.index = texture;
        material.normalTexture.texCoord = set;
    }
    material.doubleSided = surface.doubleSided;
    const bool filtered = TextureOf(scene, surface, BrushKind::Filter, textures, texture, set);
    if (surface.transmit != 0 || filtered) {
        tinygltf::Value::Object transmission;
        transmission["transmissionFactor"] =
            tinygltf::Value(filtered ? 1.0 : ColourAverage(surface.transmit));
        if (filtered) {
            transmission["transmissionTexture"] = TextureInfo(texture, set);
        }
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

// Tangents of the vertices for a normal map placed by the coordinates of
// set: each the direction in which the picture's u grows, along the surface,
// with w saying whether the picture's up (v falling) lies at n × t or
// against it; summed over the triangles of a vertex (their coordinates as
// the vertices hold them), and any direction along the surface where the
// picture gives none.
std::vector<float> Tangents(const std::vector<float>& positions, const std::vector<float>& normals,
                            const std::vector<float>& coords, std::size_t sets, std::size_t set,
                            const std::vector<std::uint32_t>& indices) {
    using Vec = std::array<double, 3>;
    const std::size_t vertices = positions.size() / 3;
    std::vector<Vec> alongU(vertices, Vec{}), alongV(vertices, Vec{});
    const auto at = [&](const std::vector<float>& values, std::uint32_t vertex) {
        return Vec{double(values[3 * vertex]), double(values[3 * vertex + 1]),
                   double(values[3 * vertex + 2])};
    };
    const auto uv = [&](std::uint32_t vertex, std::size_t k) {
        return double(coords[(vertex * sets + set) * 2 + k]);
    };
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const std::uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        const Vec p0 = at(positions, a), p1 = at(positions, b), p2 = at(positions, c);
        const double du1 = uv(b, 0) - uv(a, 0), dv1 = uv(b, 1) - uv(a, 1);
        const double du2 = uv(c, 0) - uv(a, 0), dv2 = uv(c, 1) - uv(a, 1);
        const double area = du1 * dv2 - du2 * dv1;
        if (!(std::fabs(area) > 1e-20)) {
            continue;
        }
        Vec u{}, v{};
        for (std::size_t i = 0; i < 3; ++i) {
            const double e1 = p1[i] - p0[i], e2 = p2[i] - p0[i];
            u[i] = (e1 * dv2 - e2 * dv1) / area;
            v[i] = (e2 * du1 - e1 * du2) / area;
        }
        for (const std::uint32_t vertex : {a, b, c}) {
            for (std::size_t i = 0; i < 3; ++i) {
                alongU[vertex][i] += u[i];
                alongV[vertex][i] += v[i];
            }
        }
    }
    std::vector<float> tangents;
    tangents.reserve(vertices * 4);
    for (std::uint32_t vertex = 0; vertex < vertices; ++vertex) {
        const Vec n = at(normals, vertex);
        Vec t = alongU[vertex];
        const auto along = [&n](Vec& w) {
            const double d = w[0] * n[0] + w[1] * n[1] + w[2] * n[2];
            for (std::size_t i = 0; i < 3; ++i) {
                w[i] -= d * n[i];
            }
            return std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        };
        double length = along(t);
        if (!(length > 1e-12)) {
            // Any direction along the surface: across the normal's smallest part.
            const std::size_t least =
                std::fabs(n[0]) <= std::fabs(n[1]) && std::fabs(n[0]) <= std::fabs(n[2])
                    ? 0
                    : (std::fabs(n[1]) <= std::fabs(n[2]) ? 1 : 2);
            t = Vec{};
            t[least] = 1.0;
            length = along(t);
        }
        const Vec& v = alongV[vertex];
        const Vec cross{n[1] * t[2] - n[2] * t[1], n[2] * t[0] - n[0] * t[2],
                        n[0] * t[1] - n[1] * t[0]};
        const double up = -(cross[0] * v[0] + cross[1] * v[1] + cross[2] * v[2]);
        for (std::size_t i = 0; i < 3; ++i) {
            tangents.push_back(float(t[i] / length));
        }
        tangents.push_back(up < 0.0 ? -1.0f : 1.0f);
    }
    return tangents;
}

// One primitive of the object's polygons of one surface.
// With brushes, one primitive's vertex is a point, a normal and a place on
// each picture: corners on either side of a wrap's seam are vertices apart.
tinygltf::Primitive MakePrimitive(const SceneObject& object, const Placement& place,
                                  const CornerNormals& shading, std::uint32_t surface,
                                  const std::vector<const SceneBrush*>& brushes,
                                  const std::vector<std::uint32_t>& firstCorner, Packer& packer,
                                  tinygltf::Model& model) {
    const std::size_t sets = brushes.size();
    // A place on each picture: u and v of each set of coordinates.
    using Places = std::array<float, 2 * std::size(PlacedKinds)>;
    using Key = std::tuple<std::uint32_t, std::uint32_t, Places>;
    std::map<Key, std::uint32_t> vertexOf;
    std::vector<float> positions, normals, coords;
    std::vector<std::uint32_t> indices;
    auto vertex = [&](std::uint32_t point, std::uint32_t normal, const Places& places) {
        auto [at, added] =
            vertexOf.emplace(Key{point, normal, places}, std::uint32_t(vertexOf.size()));
        if (added) {
            const auto p = place.Local(GltfFromLightWave(object.points[point]), false);
            const auto n = place.Local(GltfFromLightWave(shading.normals[normal]), true);
            positions.insert(positions.end(), p.begin(), p.end());
            normals.insert(normals.end(), n.begin(), n.end());
            coords.insert(coords.end(), places.begin(), places.begin() + std::ptrdiff_t(2 * sets));
        }
        return at->second;
    };
    std::vector<std::array<std::array<float, 2>, 4>> corners(sets);
    for (std::size_t i = 0; i < object.polygons.size(); ++i) {
        const ScenePolygon& polygon = object.polygons[i];
        if (polygon.surface != surface) {
            continue;
        }
        for (std::size_t k = 0; k < sets; ++k) {
            corners[k] = PolygonTexCoords(*brushes[k], object, polygon);
        }
        // Each corner a vertex of its point and normal; the polygon's points
        // stand for its corners while it is cut into mirrored triangles.
        ScenePolygon vertices = polygon;
        for (std::uint32_t c = 0; c < polygon.cornerCount; ++c) {
            Places places{};
            for (std::size_t k = 0; k < sets; ++k) {
                places[2 * k] = corners[k][c][0];
                places[2 * k + 1] = corners[k][c][1];
            }
            vertices.corners[c] =
                vertex(polygon.corners[c], shading.corners[firstCorner[i] + c], places);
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
    for (std::size_t k = 0; k < sets; ++k) {
        std::vector<float> set;
        set.reserve(vertices * 2);
        for (std::size_t v = 0; v < vertices; ++v) {
            set.push_back(coords[(v * sets + k) * 2]);
            set.push_back(coords[(v * sets + k) * 2 + 1]);
        }
        primitive.attributes["TEXCOORD_" + std::to_string(k)] =
            packer.Add(set.data(), set.size() * sizeof(float), TINYGLTF_TARGET_ARRAY_BUFFER,
                       TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, vertices);
        if (brushes[k]->kind == BrushKind::Altitude) {
            // A normal map needs the picture's directions along the surface.
            const std::vector<float> tangents =
                Tangents(positions, normals, coords, sets, k, indices);
            primitive.attributes["TANGENT"] = packer.Add(
                tangents.data(), tangents.size() * sizeof(float), TINYGLTF_TARGET_ARRAY_BUFFER,
                TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, vertices);
        }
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
                                                PlacingBrushes(scene, scene.surfaces[surface]),
                                                firstCorner, packer, model));
    }
    return mesh;
}

bool WriteModel(const Scene& scene, const Destination& output, std::string& error,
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
        model.materials.push_back(MakeMaterial(scene, surface, textures));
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
    if (output.bytes != nullptr) {
        std::ostringstream stream;
        if (!writer.WriteGltfSceneToStream(&model, stream, false, true)) {
            error = std::string("Cannot write '") + output.name + "'";
            return false;
        }
        const std::string written = stream.str();
        output.bytes->assign(written.begin(), written.end());
        return true;
    }
    if (!writer.WriteGltfSceneToFile(&model, output.name, true, true, false, true)) {
        error = std::string("Cannot write '") + output.name + "'" +
                (errno != 0 ? std::string(": ") + std::strerror(errno) : std::string());
        return false;
    }
    return true;
}

} // namespace

bool WriteGlbScene(const Scene& scene, const Destination& output, std::string& error,
                   FailureKind* kind, const GlbOptions& options) {
    // tinygltf and its JSON library report with exceptions: a name that is no
    // UTF-8, a number JSON cannot hold, a buffer beyond its sizes.
    return WriteWithoutThrowing(output.name, error, kind, [&](FailureKind&) {
        return WriteModel(scene, output, error, options);
    });
}

} // namespace quadwise
