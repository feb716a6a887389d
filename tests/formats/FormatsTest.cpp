// The glb and OBJ outputs of whole files. Each fixture is converted, written,
// and read back: the glb by tinygltf, the OBJ and its MTL by a small reader
// here. What must hold: the file's points in glTF's frame (a, c, -b), every
// input triangle once, each material's colour, the nesting of the objects,
// closed objects facing outward (a positive signed volume with
// counter-clockwise fronts), and normals smooth, flat or split as the object
// asks. Khronos' glTF-Validator and Assimp read the same files independently.
#include "api/Formats.h"
#include "TdddBuilder.h"
#include "convert/ConvertFile.h"
#include "formats/AccessorValues.h"
#include "formats/FormatCheck.h"
#include "gltf/GlbWriter.h"
#include "lightwave/SceneWriter.h"
#include "lwo2/Lwo2Writer.h"
#include "mesh/Shading.h"
#include "obj/ObjWriter.h"
#include "support/Lwo2Reader.h"
#include "support/LwobReader.h"
#include "support/RunProgram.h"
#include "support/TempFile.h"
#include "support/WholeFileFixtures.h"
#include "system/Text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quadwise;
using namespace testsupport::wholefile;
using testsupport::TempDirectory;
using testsupport::Values;
using Vec = std::array<double, 3>;
using Triangles = std::multiset<std::set<std::uint32_t>>;

FileConversion ConvertBytes(const TempDirectory& scratch, const std::vector<std::uint8_t>& bytes) {
    const std::string input = scratch.Join("in.iob");
    EXPECT_TRUE(testsupport::WriteFileBytes(input, bytes));
    testing::internal::CaptureStdout();
    FileConversion conversion = ConvertFile(input.c_str(), nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(conversion.failure, ConvertFailure::None) << conversion.error;
    return conversion;
}

std::string WriteGlb(const TempDirectory& scratch, const Scene& scene, const std::string& name) {
    const std::string path = scratch.Join(name + ".glb");
    std::string error;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(WriteGlbScene(scene, path.c_str(), error)) << error;
    testing::internal::GetCapturedStdout();
    return path;
}

std::string WriteLwo2(const TempDirectory& scratch, const Scene& scene, const std::string& name) {
    const std::string path = scratch.Join(name + ".lwo");
    std::string error;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(WriteLwo2Scene(scene, path.c_str(), error)) << error;
    testing::internal::GetCapturedStdout();
    return path;
}

// The LWO2 at path, read back by the test reader, which must find no fault.
Lwo2Object ReadLwo2(const std::string& path) {
    const std::vector<std::uint8_t> bytes = testsupport::ReadFileBytes(path);
    Lwo2Object object;
    EXPECT_EQ(ParseLwo2(bytes.data(), bytes.size(), object), "");
    return object;
}

std::string WriteObj(const TempDirectory& scratch, const Scene& scene, const std::string& name) {
    const std::string path = scratch.Join(name + ".obj");
    std::string error;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(WriteObjScene(scene, path.c_str(), scratch.Join(name + ".mtl").c_str(),
                              name + ".mtl", {}, error))
        << error;
    testing::internal::GetCapturedStdout();
    return path;
}

// A file point a, b, c in glTF's frame.
Vec Gltf(const std::array<double, 3>& file) {
    return {float(file[0]), float(file[2]), -double(float(file[1]))};
}

// Six times the volume enclosed by triangles, positive when they turn
// counter-clockwise seen from outside.
double SixVolume(const std::vector<std::array<Vec, 3>>& triangles) {
    double sum = 0;
    for (const auto& [a, b, c] : triangles) {
        sum += a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) +
               a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
    return sum;
}

double Linear(int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

const ExpectedSurface* FindSurface(const Case& c, const std::string& name) {
    for (const ExpectedSurface& surface : c.surfaces) {
        if (surface.name == name) {
            return &surface;
        }
    }
    return nullptr;
}

tinygltf::Model ReadGlb(const std::string& path) {
    tinygltf::Model model;
    tinygltf::TinyGLTF reader;
    std::string error, warning;
    EXPECT_TRUE(reader.LoadBinaryFromFile(&model, &error, &warning, path)) << error;
    EXPECT_EQ(warning, "");
    return model;
}

// Where each object's points begin in the file-wide numbering of InputTriangles.
std::vector<std::uint32_t> PointBases(const Scene& scene) {
    std::vector<std::uint32_t> bases;
    std::uint32_t base = 0;
    for (const SceneObject& object : scene.objects) {
        bases.push_back(base);
        if (object.converted) {
            base += std::uint32_t(object.points.size());
        }
    }
    return bases;
}

std::string FileText(const std::string& path);

using Matrix4 = std::array<std::array<double, 4>, 4>;

Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 product{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            for (int k = 0; k < 4; ++k) {
                product[i][j] += a[i][k] * b[k][j];
            }
        }
    }
    return product;
}

// A node's transform within its parent, from its translation and its
// rotation quaternion (x, y, z, w), as a viewer composes them.
Matrix4 NodeMatrix(const tinygltf::Node& node) {
    Matrix4 m{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    if (node.rotation.size() == 4) {
        const double x = node.rotation[0], y = node.rotation[1], z = node.rotation[2],
                     w = node.rotation[3];
        EXPECT_NEAR(x * x + y * y + z * z + w * w, 1.0, 1e-9);
        m[0] = {1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w), 0};
        m[1] = {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w), 0};
        m[2] = {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y), 0};
    }
    if (node.translation.size() == 3) {
        for (int i = 0; i < 3; ++i) {
            m[std::size_t(i)][3] = node.translation[std::size_t(i)];
        }
    }
    return m;
}

// Every node's place in the world, parents before children.
std::vector<Matrix4> WorldMatrices(const tinygltf::Model& model) {
    std::vector<Matrix4> world(model.nodes.size());
    std::vector<std::pair<int, Matrix4>> pending;
    for (int root : model.scenes.at(0).nodes) {
        pending.push_back(
            {root, Matrix4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}});
    }
    while (!pending.empty()) {
        auto [node, parent] = pending.back();
        pending.pop_back();
        world[std::size_t(node)] = Multiply(parent, NodeMatrix(model.nodes[std::size_t(node)]));
        for (int child : model.nodes[std::size_t(node)].children) {
            pending.push_back({child, world[std::size_t(node)]});
        }
    }
    return world;
}

Vec Apply(const Matrix4& m, const Vec& p, double w = 1.0) {
    Vec out{};
    for (std::size_t i = 0; i < 3; ++i) {
        out[i] = m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2] + m[i][3] * w;
    }
    return out;
}

TEST(Formats, GlbHoldsEveryObjectAsTheFileNestsAndColoursIt) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.title);
        TempDirectory scratch;
        const FileConversion conversion = ConvertBytes(scratch, MakeTdddFile(c.file));
        const Scene& scene = conversion.scene;
        const tinygltf::Model model = ReadGlb(WriteGlb(scratch, scene, "case"));
        EXPECT_NE(model.asset.generator.find("Quadwise"), std::string::npos);
        EXPECT_EQ(model.asset.version, "2.0");

        // A node per description, named after it and nested as in the file.
        ASSERT_EQ(model.nodes.size(), c.objects.size());
        std::vector<int> roots;
        for (std::size_t i = 0; i < c.objects.size(); ++i) {
            EXPECT_EQ(model.nodes[i].name, c.objects[i].name);
            std::vector<int> children;
            for (std::size_t k = 0; k < c.objects.size(); ++k) {
                if (c.objects[k].parent == int(i)) {
                    children.push_back(int(k));
                }
            }
            EXPECT_EQ(model.nodes[i].children, children) << i;
            EXPECT_EQ(model.nodes[i].mesh >= 0, c.objects[i].converted) << i;
            if (c.objects[i].parent < 0) {
                roots.push_back(int(i));
            }
        }
        ASSERT_EQ(model.scenes.size(), 1u);
        EXPECT_EQ(model.scenes[0].nodes, roots);

        std::vector<std::array<double, 3>> filePoints;
        const Triangles expected = InputTriangles(c.file, filePoints);
        const std::vector<std::uint32_t> bases = PointBases(scene);
        // A node in the world's frame holds the file's points exactly; one on
        // axes of its own, once placed, to single precision.
        const std::vector<Matrix4> world = WorldMatrices(model);
        const Matrix4 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        Triangles found;
        for (std::size_t i = 0; i < model.nodes.size(); ++i) {
            if (model.nodes[i].mesh < 0) {
                continue;
            }
            SCOPED_TRACE(model.nodes[i].name);
            auto inWorld = [&](Vec p) {
                if (world[i] == identity) {
                    return p;
                }
                p = Apply(world[i], p);
                for (std::uint32_t k = 0; k < scene.objects[i].points.size(); ++k) {
                    const Vec q = Gltf(filePoints[bases[i] + k]);
                    if (std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]) < 1e-5) {
                        return q;
                    }
                }
                return p;
            };
            // The object's points by their place in glTF's frame.
            std::map<Vec, std::uint32_t> pointAt;
            for (std::uint32_t k = 0; k < scene.objects[i].points.size(); ++k) {
                pointAt[Gltf(filePoints[bases[i] + k])] = bases[i] + k;
            }
            std::vector<std::array<Vec, 3>> triangles;
            const tinygltf::Mesh& mesh = model.meshes[std::size_t(model.nodes[i].mesh)];
            for (const tinygltf::Primitive& primitive : mesh.primitives) {
                EXPECT_EQ(primitive.mode, TINYGLTF_MODE_TRIANGLES);
                const int position = primitive.attributes.at("POSITION");
                const auto positions = Values<float>(model, position, 3);
                const auto normals = Values<float>(model, primitive.attributes.at("NORMAL"), 3);
                ASSERT_EQ(normals.size(), positions.size());
                const auto indices = Values<std::uint32_t>(model, primitive.indices, 1);
                const tinygltf::Accessor& bounds = model.accessors[std::size_t(position)];
                ASSERT_EQ(bounds.minValues.size(), 3u);
                ASSERT_EQ(bounds.maxValues.size(), 3u);
                for (std::size_t v = 0; v < positions.size(); ++v) {
                    EXPECT_GE(positions[v], bounds.minValues[v % 3]);
                    EXPECT_LE(positions[v], bounds.maxValues[v % 3]);
                }
                for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
                    std::array<Vec, 3> triangle;
                    std::set<std::uint32_t> corners;
                    for (int k = 0; k < 3; ++k) {
                        const std::size_t at = 3 * std::size_t(indices[t + std::size_t(k)]);
                        triangle[std::size_t(k)] =
                            inWorld({positions[at], positions[at + 1], positions[at + 2]});
                        ASSERT_EQ(pointAt.count(triangle[std::size_t(k)]), 1u)
                            << "a position that is no point of the object";
                        corners.insert(pointAt[triangle[std::size_t(k)]]);
                    }
                    found.insert(corners);
                    triangles.push_back(triangle);
                }
                // The material: the surface's colour made linear, its sides.
                const tinygltf::Material& material =
                    model.materials.at(std::size_t(primitive.material));
                const ExpectedSurface* surface = FindSurface(c, material.name);
                ASSERT_NE(surface, nullptr) << material.name;
                // A reflecting surface is that much metal, its base colour
                // and roughness told apart below; the others as they are.
                const auto& factor = material.pbrMetallicRoughness.baseColorFactor;
                ASSERT_EQ(factor.size(), 4u);
                EXPECT_EQ(factor[3], 1.0);
                const double metal = material.pbrMetallicRoughness.metallicFactor;
                EXPECT_NEAR(metal, surface->reflect / 256.0, 1.0 / 256.0);
                if (surface->reflect == 0) {
                    for (int k = 0; k < 3; ++k) {
                        EXPECT_NEAR(factor[std::size_t(k)], Linear(surface->colour[std::size_t(k)]),
                                    1e-9);
                    }
                    EXPECT_EQ(metal, 0.0);
                    EXPECT_NEAR(material.pbrMetallicRoughness.roughnessFactor, surface->roughness,
                                1e-12);
                }
                EXPECT_EQ(material.doubleSided, (surface->flag & DoubleSided) != 0);
                EXPECT_EQ(material.extensions.count("KHR_materials_transmission") != 0,
                          surface->transmit != 0);
            }
            if (scene.objects[i].meshClass == ClosedVolume) {
                EXPECT_GT(SixVolume(triangles), 0) << "a closed object facing inward";
            }
        }
        EXPECT_EQ(found, expected);
    }
}

// An OBJ file and its MTL as a reader sees them.
struct ObjFile {
    std::vector<Vec> points;
    std::vector<Vec> normals;
    struct Face {
        std::vector<std::size_t> points; // 0-based
        std::vector<std::size_t> normals;
        std::string material;
        std::string object;
    };
    std::vector<Face> faces;
    std::vector<std::string> objects;
    std::map<std::string, Vec> diffuse;
    std::map<std::string, double> dissolve;
};

ObjFile ReadObj(const std::string& path) {
    ObjFile obj;
    std::ifstream in(path);
    std::string line, material, object, library;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "v" || kind == "vn") {
            Vec value;
            words >> value[0] >> value[1] >> value[2];
            (kind == "v" ? obj.points : obj.normals).push_back(value);
        } else if (kind == "mtllib") {
            words >> library;
        } else if (kind == "o") {
            object = line.substr(2);
            obj.objects.push_back(object);
        } else if (kind == "usemtl") {
            words >> material;
        } else if (kind == "f") {
            ObjFile::Face face{{}, {}, material, object};
            for (std::string corner; words >> corner;) {
                const std::size_t slashes = corner.find("//");
                EXPECT_NE(slashes, std::string::npos) << corner;
                face.points.push_back(std::stoul(corner.substr(0, slashes)) - 1);
                face.normals.push_back(std::stoul(corner.substr(slashes + 2)) - 1);
            }
            obj.faces.push_back(face);
        }
    }
    EXPECT_FALSE(library.empty());
    std::ifstream materials(fs::path(path).parent_path() / library);
    EXPECT_TRUE(materials.good()) << library;
    while (std::getline(materials, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "newmtl") {
            words >> material;
        } else if (kind == "Kd") {
            Vec kd;
            words >> kd[0] >> kd[1] >> kd[2];
            obj.diffuse[material] = kd;
        } else if (kind == "d") {
            words >> obj.dissolve[material];
        }
    }
    return obj;
}

TEST(Formats, ObjHoldsEveryObjectWithItsQuadsAndMaterials) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.title);
        TempDirectory scratch;
        const FileConversion conversion = ConvertBytes(scratch, MakeTdddFile(c.file));
        const ObjFile obj = ReadObj(WriteObj(scratch, conversion.scene, "case"));

        std::vector<std::array<double, 3>> filePoints;
        const Triangles expected = InputTriangles(c.file, filePoints);
        ASSERT_EQ(obj.points.size(), filePoints.size());
        for (std::size_t i = 0; i < filePoints.size(); ++i) {
            EXPECT_EQ(obj.points[i], Gltf(filePoints[i])) << i;
        }
        std::vector<std::string> names;
        for (const Expected& object : c.objects) {
            if (object.converted) {
                names.push_back(object.name);
            }
        }
        EXPECT_EQ(obj.objects, names);

        Triangles found;
        int quads = 0;
        std::map<std::string, std::vector<std::array<Vec, 3>>> byObject;
        for (const ObjFile::Face& face : obj.faces) {
            const auto& p = face.points;
            ASSERT_TRUE(p.size() == 3 || p.size() == 4);
            for (std::size_t k = 0; k < p.size(); ++k) {
                ASSERT_LT(p[k], obj.points.size());
                ASSERT_LT(face.normals[k], obj.normals.size());
            }
            // A reader fans a polygon from its first corner.
            for (std::size_t k = 1; k + 1 < p.size(); ++k) {
                found.insert({std::uint32_t(p[0]), std::uint32_t(p[k]), std::uint32_t(p[k + 1])});
                byObject[face.object].push_back(
                    {obj.points[p[0]], obj.points[p[k]], obj.points[p[k + 1]]});
            }
            quads += p.size() == 4;
            const std::string name = face.material;
            ASSERT_EQ(obj.diffuse.count(name), 1u) << name;
            const ExpectedSurface* surface = nullptr;
            for (const ExpectedSurface& candidate : c.surfaces) {
                if (ObjToken(candidate.name) == name) {
                    surface = &candidate;
                }
            }
            ASSERT_NE(surface, nullptr) << name;
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(obj.diffuse.at(name)[std::size_t(k)],
                            surface->colour[std::size_t(k)] / 255.0, 1e-6);
            }
            EXPECT_NEAR(obj.dissolve.at(name), 1.0 - surface->transmit / 256.0, 0.01);
        }
        EXPECT_EQ(found, expected);
        EXPECT_EQ(quads, c.quads);
        for (const SceneObject& object : conversion.scene.objects) {
            // Objects of one name share their faces here: judge them together.
            if (object.converted && object.meshClass == ClosedVolume) {
                EXPECT_GT(SixVolume(byObject[object.name]), 0) << object.name;
            }
        }
        for (const Vec& normal : obj.normals) {
            EXPECT_NEAR(
                std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]),
                1.0, 1e-6);
        }
    }
}

// Every vertex of the one mesh of the one node: its position and normal.
struct Vertex {
    Vec position, normal;
};

std::vector<Vertex> Vertices(const tinygltf::Model& model) {
    std::vector<Vertex> vertices;
    for (const tinygltf::Mesh& mesh : model.meshes) {
        for (const tinygltf::Primitive& primitive : mesh.primitives) {
            const auto positions = Values<float>(model, primitive.attributes.at("POSITION"), 3);
            const auto normals = Values<float>(model, primitive.attributes.at("NORMAL"), 3);
            for (std::size_t i = 0; i + 2 < positions.size(); i += 3) {
                vertices.push_back({{positions[i], positions[i + 1], positions[i + 2]},
                                    {normals[i], normals[i + 1], normals[i + 2]}});
            }
        }
    }
    return vertices;
}

double Dot(const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A ridge: two slopes of two triangles each, 53 degrees apart, the ridge
// running from point 2 to point 3.
TdddObject Roof() {
    TdddObject roof;
    roof.name = "Roof";
    roof.points = {{0, 0, 0}, {2, 0, 0}, {0, 1, 0.5}, {2, 1, 0.5}, {0, 2, 0}, {2, 2, 0}};
    roof.triangles = {{0, 1, 3}, {0, 3, 2}, {2, 3, 5}, {2, 5, 4}};
    return roof;
}

TEST(Formats, GlbNodesCarryEachObjectsFrameAndEveryPointStaysWhereItWas) {
    // The car of the samples, its wheels at their hubs and the far ones turned
    // round; below one of them a nut on its own tilted axis, and a box with
    // no axis of its own.
    TdddNode car = ColouredCar();
    TdddObject nut = Named(Moved(Cube(0.1), 0.9, -0.2, 0.45), "Nut");
    nut.position = std::array<double, 3>{0.95, -0.15, 0.5};
    const double c = std::cos(0.5), s = std::sin(0.5);
    nut.axes = {{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}};
    car.children[2].children.push_back({nut, {}});
    TempDirectory scratch;
    const FileConversion conversion =
        ConvertBytes(scratch, MakeTdddFile({car, {Named(Cube(1.0), "Loose"), {}}}));
    const Scene& scene = conversion.scene;
    const tinygltf::Model model = ReadGlb(WriteGlb(scratch, scene, "car"));
    ASSERT_EQ(model.nodes.size(), scene.objects.size());
    const std::vector<Matrix4> world = WorldMatrices(model);
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
        SCOPED_TRACE(scene.objects[i].name + " " + std::to_string(i));
        const tinygltf::Node& node = model.nodes[i];
        // The node's origin is the object's position, in glTF's frame.
        const auto& origin = scene.objects[i].frame.origin;
        const Vec at = Apply(world[i], {0, 0, 0});
        EXPECT_NEAR(at[0], origin[0], 1e-6);
        EXPECT_NEAR(at[1], origin[1], 1e-6);
        EXPECT_NEAR(at[2], -double(origin[2]), 1e-6);
        if (node.mesh < 0) {
            continue;
        }
        // Every vertex, placed by its node, is a point of the object as
        // converted in the world.
        std::vector<Vec> points;
        for (const auto& p : scene.objects[i].points) {
            points.push_back({p[0], p[1], -double(p[2])});
        }
        for (const tinygltf::Primitive& primitive :
             model.meshes[std::size_t(node.mesh)].primitives) {
            const auto positions = Values<float>(model, primitive.attributes.at("POSITION"), 3);
            const auto normals = Values<float>(model, primitive.attributes.at("NORMAL"), 3);
            for (std::size_t v = 0; v + 2 < positions.size(); v += 3) {
                const Vec placed =
                    Apply(world[i], {positions[v], positions[v + 1], positions[v + 2]});
                double nearest = INFINITY;
                for (const Vec& p : points) {
                    nearest = std::min(
                        nearest, std::hypot(p[0] - placed[0], p[1] - placed[1], p[2] - placed[2]));
                }
                EXPECT_LT(nearest, 1e-5);
                const Vec normal =
                    Apply(world[i], {normals[v], normals[v + 1], normals[v + 2]}, 0.0);
                EXPECT_NEAR(std::hypot(normal[0], normal[1], normal[2]), 1.0, 1e-5);
            }
        }
    }
    // The hubs by name: the first wheel turns about (0.9, 0.1, 0.45) of the
    // file, the third, turned round, about (3.1, 0.1, 0.45); a box without
    // an axis keeps the world's.
    const Vec hub = Apply(world[3], {0, 0, 0});
    EXPECT_NEAR(hub[0], 0.9, 1e-4);
    EXPECT_NEAR(hub[1], 0.45, 1e-4);
    EXPECT_NEAR(hub[2], -0.1, 1e-4);
    const Vec turned = Apply(world[7], {1, 0, 0}, 0.0);
    EXPECT_NEAR(turned[0], -1.0, 1e-6);
    // The nut's node: its x is the nut's X axis, its y the nut's Z axis, in
    // glTF's frame (a, c, -b): X = (cos, 0, -sin) and Z = (sin, 0, cos) of the
    // file become (cos, -sin, 0) and (sin, cos, 0).
    std::size_t nutNode = 0;
    while (nutNode < model.nodes.size() && model.nodes[nutNode].name != "Nut") {
        ++nutNode;
    }
    ASSERT_LT(nutNode, model.nodes.size());
    const Vec nutX = Apply(world[nutNode], {1, 0, 0}, 0.0);
    const Vec nutY = Apply(world[nutNode], {0, 1, 0}, 0.0);
    const Vec expectedX{c, -s, 0}, expectedY{s, c, 0};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(nutX[k], expectedX[k], 1e-4);
        EXPECT_NEAR(nutY[k], expectedY[k], 1e-4);
    }
    EXPECT_TRUE(model.nodes.back().translation.empty());
    EXPECT_TRUE(model.nodes.back().rotation.empty());
}

TEST(Formats, SpheresAreClosedOutwardSmoothAndOfTheirRadiusInGlbAndObj) {
    // The molecule of the samples: an oxygen of radius 1 at the origin and
    // two hydrogens of radius 0.6 at (±0.76, 0, 0.59) of the file.
    struct Atom {
        std::string name;
        Vec centre; // in glTF's frame
        double radius;
    };
    const Atom atoms[] = {{"Oxygen", {0, 0, 0}, 1.0},
                          {"Hydrogen", {-0.76, 0.59, 0}, 0.6},
                          {"Hydrogen", {0.76, 0.59, 0}, 0.6}};
    constexpr double Pi = 3.14159265358979;
    auto sixVolume = [&](double radius) { return 8.0 * Pi * radius * radius * radius; };
    TempDirectory scratch;
    const FileConversion conversion = ConvertBytes(scratch, MakeTdddFile({Molecule()}));
    const tinygltf::Model model = ReadGlb(WriteGlb(scratch, conversion.scene, "molecule"));
    const std::vector<Matrix4> world = WorldMatrices(model);
    std::size_t atom = 0;
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
        if (model.nodes[i].mesh < 0) {
            continue;
        }
        ASSERT_LT(atom, std::size(atoms));
        const Atom& expected = atoms[atom++];
        SCOPED_TRACE(expected.name + " " + std::to_string(atom));
        EXPECT_EQ(model.nodes[i].name, expected.name);
        std::vector<std::array<Vec, 3>> triangles;
        for (const tinygltf::Primitive& primitive :
             model.meshes[std::size_t(model.nodes[i].mesh)].primitives) {
            const auto positions = Values<float>(model, primitive.attributes.at("POSITION"), 3);
            const auto normals = Values<float>(model, primitive.attributes.at("NORMAL"), 3);
            const auto indices = Values<std::uint32_t>(model, primitive.indices, 1);
            std::vector<Vec> placed;
            for (std::size_t v = 0; v + 2 < positions.size(); v += 3) {
                placed.push_back(
                    Apply(world[i], {positions[v], positions[v + 1], positions[v + 2]}));
                const Vec out = {placed.back()[0] - expected.centre[0],
                                 placed.back()[1] - expected.centre[1],
                                 placed.back()[2] - expected.centre[2]};
                const double distance = std::sqrt(Dot(out, out));
                EXPECT_NEAR(distance, expected.radius, 2e-5);
                // Smooth: every normal points away from the centre.
                const Vec normal =
                    Apply(world[i], {normals[v], normals[v + 1], normals[v + 2]}, 0.0);
                EXPECT_GT(Dot(normal, out) / distance, 0.99);
            }
            for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
                triangles.push_back(
                    {placed[indices[t]], placed[indices[t + 1]], placed[indices[t + 2]]});
            }
        }
        // Closed and outward: the volume of the sphere, less the slivers the
        // mesh cuts off.
        EXPECT_GT(SixVolume(triangles), 0.98 * sixVolume(expected.radius));
        EXPECT_LT(SixVolume(triangles), sixVolume(expected.radius));
    }
    EXPECT_EQ(atom, std::size(atoms));

    // OBJ: the oxygen alone, the hydrogens by their shared name together.
    const ObjFile obj = ReadObj(WriteObj(scratch, conversion.scene, "molecule"));
    EXPECT_EQ(obj.objects, (std::vector<std::string>{"Oxygen", "Hydrogen", "Hydrogen"}));
    std::map<std::string, std::vector<std::array<Vec, 3>>> byObject;
    std::size_t quads = 0;
    for (const ObjFile::Face& face : obj.faces) {
        const auto& p = face.points;
        quads += p.size() == 4;
        for (std::size_t k = 1; k + 1 < p.size(); ++k) {
            byObject[face.object].push_back(
                {obj.points[p[0]], obj.points[p[k]], obj.points[p[k + 1]]});
        }
    }
    EXPECT_GT(quads, 0u);
    EXPECT_NEAR(SixVolume(byObject["Oxygen"]), 0.99 * sixVolume(1.0), 0.01 * sixVolume(1.0));
    EXPECT_NEAR(SixVolume(byObject["Hydrogen"]), 0.99 * 2 * sixVolume(0.6),
                0.01 * 2 * sixVolume(0.6));
}

TEST(Formats, LampsBecomeGltfLightsOfTheirKindColourAndIntensity) {
    // Imagine's full light is 1,600 lux on a face square to it, for a light
    // that falls off at its distance from the middle of the objects (here the
    // unit cube's, 8.75 squared from the lamp at 1, 2, 3), or a quarter of
    // their diagonal for a lamp amid them.
    constexpr double Full = 1600.0;
    const std::array<double, 3> away{1, 2, 3}, amid{0.5, 0.5, 0.5};
    struct LampCase {
        const char* title;
        int bits;
        std::array<double, 3> position;
        double intensity;                  // INTS, or -1
        std::array<double, 3> intensities; // INT1 when intensity is -1
        const char* type;
        std::array<double, 3> colour;
        double strength;
    };
    const LampCase cases[] = {
        {"sun-like", 1, away, 255, {}, "directional", {1, 1, 1}, Full},
        {"falling off", 2, away, 510, {}, "point", {1, 1, 1}, 2 * Full * 8.75},
        {"conical", 2 | 16, away, 127.5, {}, "spot", {1, 1, 1}, 0.5 * Full * 8.75},
        {"cylindrical sun", 1 | 8, away, 255, {}, "directional", {1, 1, 1}, Full},
        {"coloured", 2, away, -1, {255, 127.5, 0}, "point", {1, 0.5, 0}, Full * 8.75},
        {"amid the objects", 2, amid, 255, {}, "point", {1, 1, 1}, Full * 3.0 / 16.0},
    };
    for (const LampCase& c : cases) {
        SCOPED_TRACE(c.title);
        TdddObject lamp = Lamp("Lamp", c.bits, c.position, c.intensity);
        if (c.intensity < 0) {
            lamp.intensity.reset();
            lamp.intensities = c.intensities;
        }
        // Shining down its own Y axis, here the file's -c: glTF's -y.
        lamp.axes = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}};
        TempDirectory scratch;
        const FileConversion conversion =
            ConvertBytes(scratch, MakeTdddFile({{Named(Cube(1.0), "Box"), {}}, {lamp, {}}}));
        const tinygltf::Model model = ReadGlb(WriteGlb(scratch, conversion.scene, "lamp"));
        ASSERT_EQ(model.lights.size(), 1u);
        const tinygltf::Light& light = model.lights[0];
        EXPECT_EQ(light.type, c.type);
        EXPECT_EQ(light.name, "Lamp");
        ASSERT_EQ(light.color.size(), 3u);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_NEAR(light.color[k], c.colour[k], 1e-6);
        }
        EXPECT_NEAR(light.intensity, c.strength, 1e-9 * c.strength);
        if (light.type == "spot") {
            EXPECT_NEAR(light.spot.outerConeAngle, 0.78539816, 1e-8);
        }
        if (c.position != away) {
            continue;
        }
        const tinygltf::Node& node = model.nodes.at(1);
        ASSERT_EQ(node.extensions.count("KHR_lights_punctual"), 1u);
        EXPECT_EQ(node.extensions.at("KHR_lights_punctual").Get("light").GetNumberAsInt(), 0);
        EXPECT_EQ(node.mesh, -1);
        const Matrix4 place = WorldMatrices(model)[1];
        const Vec position = Apply(place, {0, 0, 0});
        EXPECT_NEAR(position[0], 1, 1e-6);
        EXPECT_NEAR(position[1], 3, 1e-6);
        EXPECT_NEAR(position[2], -2, 1e-6);
        const Vec direction = Apply(place, {0, 0, -1}, 0.0);
        EXPECT_NEAR(direction[1], -1, 1e-6);
    }
}

TEST(Formats, BrightSurfacesGlowInTheirColourInGlbLwo2AndMtl) {
    TempDirectory scratch;
    const FileConversion conversion = ConvertBytes(scratch, MakeTdddFile(Imagine3Lamps()));
    ASSERT_EQ(conversion.failure, ConvertFailure::None) << conversion.error;
    // The box glows at brightness 128 of 255 in its orange; the ball, a
    // bright object, fully in its blue; the plain floor not at all.
    const tinygltf::Model model = ReadGlb(WriteGlb(scratch, conversion.scene, "glow"));
    std::map<std::string, std::vector<double>> emission;
    for (const tinygltf::Material& material : model.materials) {
        emission[material.name] = material.emissiveFactor;
    }
    const double half = 128.0 / 255.0;
    const std::vector<double> box = emission.at("Box"), ball = emission.at("Ball");
    ASSERT_EQ(box.size(), 3u);
    EXPECT_NEAR(box[0], half, 1e-12);
    EXPECT_NEAR(box[1], Linear(128) * half, 1e-12);
    EXPECT_NEAR(box[2], 0.0, 1e-12);
    ASSERT_EQ(ball.size(), 3u);
    EXPECT_NEAR(ball[0], 0.0, 1e-12);
    EXPECT_NEAR(ball[1], 0.0, 1e-12);
    EXPECT_NEAR(ball[2], 1.0, 1e-12);
    EXPECT_EQ(emission.at("Floor"), (std::vector<double>{0.0, 0.0, 0.0}));

    const Lwo2Object lwo2 = ReadLwo2(WriteLwo2(scratch, conversion.scene, "glow"));
    std::map<std::string, float> luminosity;
    for (const Lwo2Surface& surface : lwo2.surfaces) {
        luminosity[surface.name] = surface.luminosity;
    }
    EXPECT_FLOAT_EQ(luminosity.at("Box"), float(half));
    EXPECT_FLOAT_EQ(luminosity.at("Ball"), 1.0f);
    EXPECT_EQ(luminosity.at("Floor"), -1.0f);

    WriteObj(scratch, conversion.scene, "glow");
    const std::string mtl = FileText(scratch.Join("glow.mtl"));
    EXPECT_NE(mtl.find("newmtl Box\nKd 1.000000 0.501961 0.000000\nd 1.000000\nKe 0.501961 "
                       "0.251965 0.000000\n"),
              std::string::npos)
        << mtl;
    EXPECT_NE(mtl.find("Ke 0.000000 0.000000 1.000000\n"), std::string::npos) << mtl;
    EXPECT_EQ(mtl.find("newmtl Floor\nKd 1.000000 1.000000 1.000000\nd 1.000000\n\n"),
              mtl.find("newmtl Floor"))
        << mtl;
}

TEST(Formats, SpecularGlossAndRefractionReachGlbAndMtl) {
    TdddObject glass = Named(Cube(1.0), "Glass");
    glass.specular = 0xFF8000;
    glass.properties = std::array<std::uint8_t, 8>{0, 255, 0, 0, 50, 0, 1, 0};
    glass.transmit = 0x808080;
    TdddObject mirror = Named(Moved(Cube(1.0), 3, 0, 0), "Mirror");
    mirror.specular = 0xFFFFFF;
    mirror.properties = std::array<std::uint8_t, 8>{0, 0, 255, 51, 0, 0, 1, 0};
    TempDirectory scratch;
    const FileConversion conversion =
        ConvertBytes(scratch, MakeTdddFile({{glass, {}}, {mirror, {}}}));
    const tinygltf::Model model = ReadGlb(WriteGlb(scratch, conversion.scene, "glossy"));
    ASSERT_EQ(model.materials.size(), 2u);
    const tinygltf::Material& first = model.materials[0];
    const auto& specular = first.extensions.at("KHR_materials_specular");
    EXPECT_NEAR(specular.Get("specularColorFactor").Get(0).GetNumberAsDouble(), 1.0, 1e-12);
    EXPECT_NEAR(specular.Get("specularColorFactor").Get(1).GetNumberAsDouble(), Linear(128), 1e-12);
    EXPECT_NEAR(specular.Get("specularColorFactor").Get(2).GetNumberAsDouble(), 0.0, 1e-12);
    EXPECT_NEAR(first.extensions.at("KHR_materials_ior").Get("ior").GetNumberAsDouble(), 1.5,
                1e-12);
    // Hardness 255: exponent 1024, roughness (2 / 1026)^(1/4).
    EXPECT_NEAR(first.pbrMetallicRoughness.roughnessFactor, std::pow(2.0 / 1026.0, 0.25), 1e-12);
    // Roughness 255 makes it fully rough, and shininess 51 smooths a fifth of that away.
    const tinygltf::Material& second = model.materials[1];
    EXPECT_NEAR(second.pbrMetallicRoughness.roughnessFactor, 0.8, 1e-12);
    EXPECT_EQ(second.extensions.count("KHR_materials_ior"), 0u);
    for (const char* used :
         {"KHR_materials_specular", "KHR_materials_ior", "KHR_materials_transmission"}) {
        EXPECT_NE(std::find(model.extensionsUsed.begin(), model.extensionsUsed.end(), used),
                  model.extensionsUsed.end())
            << used;
    }

    WriteObj(scratch, conversion.scene, "glossy");
    const std::string mtl = FileText(scratch.Join("glossy.mtl"));
    EXPECT_NE(mtl.find("newmtl Glass\nKd 1.000000 1.000000 1.000000\nd 0.498039\nKs 1.000000 "
                       "0.501961 0.000000\nNs 1000.000000\nNi 1.500000\n"),
              std::string::npos)
        << mtl;
    EXPECT_NE(mtl.find("newmtl Mirror\nKd 1.000000 1.000000 1.000000\nd 1.000000\nKs 1.000000 "
                       "1.000000 1.000000\nNs 16.000000\n"),
              std::string::npos)
        << mtl;
}

TEST(Formats, Lwo2HoldsALayerPerObjectWithTheLwobsPointsAndPolygons) {
    constexpr double Pi = 3.14159265358979323846;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.title);
        TempDirectory scratch;
        const FileConversion conversion = ConvertBytes(scratch, MakeTdddFile(c.file));
        const Scene& scene = conversion.scene;
        const Lwo2Object lwo2 = ReadLwo2(WriteLwo2(scratch, scene, "case"));
        const std::string lwobPath = scratch.Join("case-lwob.lwo");
        std::string error;
        testing::internal::CaptureStdout();
        ASSERT_TRUE(WriteLwobScene(scene, lwobPath.c_str(), error)) << error;
        testing::internal::GetCapturedStdout();
        LwobObject lwob;
        ASSERT_EQ(ReadLwobFile(lwobPath, lwob), "");

        // A layer per description in file order, numbered so, named after it,
        // under its parent's layer, its pivot at the object's position.
        ASSERT_EQ(lwo2.layers.size(), c.objects.size());
        std::size_t point = 0, polygon = 0;
        for (std::size_t i = 0; i < c.objects.size(); ++i) {
            const Lwo2Layer& layer = lwo2.layers[i];
            SCOPED_TRACE(layer.name + " " + std::to_string(i));
            EXPECT_EQ(layer.number, i);
            EXPECT_EQ(layer.name, c.objects[i].name);
            EXPECT_EQ(layer.parent, c.objects[i].parent);
            EXPECT_EQ(layer.pivot, scene.objects[i].frame.origin);
            // The LWOB's points and polygons, object by object, numbered from
            // the layer's first point; each polygon tagged with its LWOB
            // surface's name and its object's name.
            ASSERT_LE(point + layer.points.size(), lwob.points.size());
            for (std::size_t k = 0; k < layer.points.size(); ++k) {
                EXPECT_EQ(layer.points[k], lwob.points[point + k]) << k;
            }
            ASSERT_LE(polygon + layer.polygons.size(), lwob.polygons.size());
            for (std::size_t k = 0; k < layer.polygons.size(); ++k) {
                const LwobPolygon& expected = lwob.polygons[polygon + k];
                ASSERT_EQ(layer.polygons[k].size(), expected.vertices.size());
                for (std::size_t v = 0; v < expected.vertices.size(); ++v) {
                    EXPECT_EQ(layer.polygons[k][v] + point, expected.vertices[v]);
                }
                ASSERT_GE(layer.surfaceTags[k], 0);
                EXPECT_EQ(lwo2.tags[std::size_t(layer.surfaceTags[k])],
                          lwob.surfaces[std::size_t(expected.surface - 1)]);
                ASSERT_GE(layer.partTags[k], 0);
                EXPECT_EQ(lwo2.tags[std::size_t(layer.partTags[k])], layer.name);
            }
            EXPECT_EQ(!layer.polygons.empty(), c.objects[i].converted);
            point += layer.points.size();
            polygon += layer.polygons.size();
        }
        EXPECT_EQ(point, lwob.points.size());
        EXPECT_EQ(polygon, lwob.polygons.size());
        // TAGS: every surface name and every object name, each once.
        std::set<std::string> names(lwo2.tags.begin(), lwo2.tags.end());
        EXPECT_EQ(names.size(), lwo2.tags.size());
        for (const Expected& object : c.objects) {
            EXPECT_EQ(names.count(object.name), 1u) << object.name;
        }
        for (const ExpectedSurface& surface : c.surfaces) {
            EXPECT_EQ(names.count(surface.name), 1u) << surface.name;
        }

        // A SURF per surface: colour, full diffuse, transmission, smoothing
        // in radians, and the sides that show.
        ASSERT_EQ(lwo2.surfaces.size(), c.surfaces.size());
        for (std::size_t i = 0; i < c.surfaces.size(); ++i) {
            const ExpectedSurface& expected = c.surfaces[i];
            const Lwo2Surface& surface = lwo2.surfaces[i];
            SCOPED_TRACE(expected.name);
            EXPECT_EQ(surface.name, expected.name);
            for (std::size_t k = 0; k < 3; ++k) {
                EXPECT_FLOAT_EQ(surface.colour[k], float(expected.colour[k] / 255.0));
            }
            EXPECT_EQ(surface.diffuse, 1.0f);
            EXPECT_NEAR(surface.transmission, expected.transmit / 256.0, 0.005);
            EXPECT_EQ(surface.side, (expected.flag & DoubleSided) != 0 ? 3 : 1);
            if ((expected.flag & Smooth) != 0) {
                EXPECT_FLOAT_EQ(surface.smoothing, float(89.5 * Pi / 180.0));
            } else {
                EXPECT_EQ(surface.smoothing, -1.0f);
            }
        }
    }
}

TEST(Formats, Lwo2NumbersPointsAndPolygonsPastSixteenBitsAndHoldsWhatLwobCannot) {
    // Indices below 0xFF00 take two bytes, the rest four beginning with 0xFF.
    const struct {
        std::uint32_t index;
        std::vector<std::uint8_t> bytes;
    } indices[] = {{0, {0, 0}},
                   {0xFEFF, {0xFE, 0xFF}},
                   {0xFF00, {0xFF, 0x00, 0xFF, 0x00}},
                   {0xFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}}};
    for (const auto& [index, bytes] : indices) {
        std::uint8_t written[4] = {};
        const std::size_t length = PutIndex(written, index);
        EXPECT_EQ(std::vector<std::uint8_t>(written, written + length), bytes) << index;
    }

    // A layer of more points and polygons than two bytes number, as a scene
    // may hold though no one file description does: a strip of triangles.
    Scene strip;
    strip.surfaces.push_back(SceneSurface{});
    strip.surfaces[0].name = "Strip";
    strip.objects.emplace_back();
    SceneObject& object = strip.objects[0];
    object.name = "Strip";
    object.converted = true;
    constexpr std::uint32_t Points = 0xFF00 + 300;
    for (std::uint32_t k = 0; k < Points; ++k) {
        object.points.push_back({float(k / 2), float(k % 2), 0.0f});
    }
    for (std::uint32_t k = 0; k + 2 < Points; ++k) {
        ScenePolygon polygon;
        polygon.corners = {k, k + 1, k + 2, 0};
        object.polygons.push_back(polygon);
    }
    TempDirectory scratch;
    const Lwo2Object wide = ReadLwo2(WriteLwo2(scratch, strip, "strip"));
    ASSERT_EQ(wide.layers.size(), 1u);
    ASSERT_EQ(wide.layers[0].points.size(), std::size_t(Points));
    ASSERT_EQ(wide.layers[0].polygons.size(), object.polygons.size());
    for (std::size_t k = 0; k < object.polygons.size(); ++k) {
        const auto& corners = object.polygons[k].corners;
        EXPECT_EQ(wide.layers[0].polygons[k],
                  (std::vector<std::uint32_t>{corners[0], corners[1], corners[2]}));
        EXPECT_EQ(wide.layers[0].surfaceTags[k], 0);
    }

    // Seventy spheres hold 70,980 points: too many for one LWOB, a layer each in LWO2.
    std::vector<TdddNode> spheres;
    for (int i = 0; i < 70; ++i) {
        spheres.push_back({PrimitiveSphere("Ball", {3.0 * i, 0, 0}, 1), {}});
    }
    const FileConversion many = ConvertBytes(scratch, MakeTdddFile(spheres));
    std::string error;
    FailureKind kind = FailureKind::None;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(WriteLwobScene(many.scene, scratch.Join("many.lwo").c_str(), error, &kind));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(kind, FailureKind::TooLarge);
    const Lwo2Object layers = ReadLwo2(WriteLwo2(scratch, many.scene, "many"));
    ASSERT_EQ(layers.layers.size(), 70u);
    for (const Lwo2Layer& layer : layers.layers) {
        EXPECT_EQ(layer.points.size(), 1014u);
    }
}

// Flags the roof's ridge sharp (0x80 in EFLG), its other edges not.
void FlagRidgeSharp(TdddObject& roof) {
    roof.DeriveEdges();
    roof.edgeFlags.assign(roof.edges.size(), 0);
    for (std::size_t i = 0; i < roof.edges.size(); ++i) {
        const auto& edge = roof.edges[i];
        if (std::set<std::uint32_t>{edge[0], edge[1]} == std::set<std::uint32_t>{2, 3}) {
            roof.edgeFlags[i] = 0x80;
        }
    }
}

TEST(Formats, NormalsAreSmoothFlatOrSplitAsTheObjectAsks) {
    TempDirectory scratch;
    // A smooth sphere: one vertex a point, its normal pointing away from the
    // centre, as nearly as the facets allow.
    TdddObject sphere = Sphere(3);
    const auto sphereModel =
        ReadGlb(WriteGlb(scratch, ConvertBytes(scratch, MakeTddd(sphere)).scene, "sphere"));
    const auto sphereVertices = Vertices(sphereModel);
    EXPECT_EQ(sphereVertices.size(), sphere.points.size());
    for (const Vertex& vertex : sphereVertices) {
        const double length = std::sqrt(Dot(vertex.position, vertex.position));
        EXPECT_GT(Dot(vertex.position, vertex.normal) / length, 0.99);
        EXPECT_NEAR(Dot(vertex.normal, vertex.normal), 1.0, 1e-6);
    }

    // A cube, flat or smooth: its right-angled corners are hard either way, so
    // every corner takes its face's normal, four vertices a side.
    for (const int phong : {0, 1}) {
        SCOPED_TRACE(phong ? "smooth cube" : "flat cube");
        TdddObject cube = Cube(2.0);
        cube.phong = phong;
        const Scene cubeScene = ConvertBytes(scratch, MakeTddd(cube)).scene;
        EXPECT_EQ(ShadeObject(cubeScene.objects[0], cubeScene.surfaces).normals.size(), 6u);
        const auto cubeModel = ReadGlb(WriteGlb(scratch, cubeScene, "cube"));
        const auto cubeVertices = Vertices(cubeModel);
        EXPECT_EQ(cubeVertices.size(), 24u);
        for (const Vertex& vertex : cubeVertices) {
            int axes = 0;
            for (int k = 0; k < 3; ++k) {
                const double n = vertex.normal[std::size_t(k)];
                EXPECT_TRUE(n == 0 || std::fabs(n) == 1) << n;
                axes += n != 0;
                // The normal points out of the cube: away from its centre at 1, 1, -1.
                const double centre = k == 2 ? -1.0 : 1.0;
                if (n != 0) {
                    EXPECT_GT(n * (vertex.position[std::size_t(k)] - centre), 0);
                }
            }
            EXPECT_EQ(axes, 1);
        }
    }

    // A smooth roof shares its ridge normals; flagged sharp, the ridge splits.
    for (const bool sharp : {false, true}) {
        SCOPED_TRACE(sharp ? "sharp ridge" : "soft ridge");
        TdddObject roof = Roof();
        if (sharp) {
            FlagRidgeSharp(roof);
        }
        const auto model =
            ReadGlb(WriteGlb(scratch, ConvertBytes(scratch, MakeTddd(roof)).scene, "roof"));
        const auto vertices = Vertices(model);
        EXPECT_EQ(vertices.size(), sharp ? 8u : 6u);
        for (const Vertex& vertex : vertices) {
            if (vertex.position[1] == 0.5) {
                // On the ridge: straight up when shared, tilted down a slope when split.
                EXPECT_EQ(std::fabs(vertex.normal[1]) > 0.999, !sharp);
            }
        }
    }
}

// Every normal a point of the file is given in glb and in OBJ, by the point's
// position (rounded to a micro-unit, in glTF's frame).
using PointNormals = std::map<std::array<long, 3>, std::vector<Vec>>;

std::array<long, 3> PointKey(const Vec& p) {
    return {std::lround(p[0] * 1e6), std::lround(p[1] * 1e6), std::lround(p[2] * 1e6)};
}

std::pair<PointNormals, PointNormals> NormalsAtPoints(const TempDirectory& scratch,
                                                      const Scene& scene) {
    PointNormals glb, obj;
    for (const Vertex& vertex : Vertices(ReadGlb(WriteGlb(scratch, scene, "normals")))) {
        glb[PointKey(vertex.position)].push_back(vertex.normal);
    }
    const ObjFile file = ReadObj(WriteObj(scratch, scene, "normals"));
    for (const ObjFile::Face& face : file.faces) {
        for (std::size_t k = 0; k < face.points.size(); ++k) {
            obj[PointKey(file.points[face.points[k]])].push_back(file.normals[face.normals[k]]);
        }
    }
    return {glb, obj};
}

double DegreesApart(const Vec& a, const Vec& b) {
    return std::acos(std::min(1.0, Dot(a, b) / std::sqrt(Dot(a, a) * Dot(b, b)))) * 180.0 /
           3.14159265358979323846;
}

TEST(Formats, ASmoothObjectIsSmoothAcrossTheBordersOfItsColours) {
    TempDirectory scratch;
    // A smooth sphere, blue with every fifth face red, and the same in blue.
    TdddObject plain = Sphere(3);
    TdddObject painted = plain;
    for (std::size_t i = 0; i < plain.triangles.size(); ++i) {
        painted.colours.push_back(i % 5 == 0 ? 0xFF0000 : 0x0000FF);
    }
    const Scene one = ConvertBytes(scratch, MakeTddd(plain)).scene;
    const Scene two = ConvertBytes(scratch, MakeTddd(painted)).scene;
    ASSERT_EQ(two.surfaces.size(), 2u);
    const auto [oneGlb, oneObj] = NormalsAtPoints(scratch, one);
    const auto [twoGlb, twoObj] = NormalsAtPoints(scratch, two);
    for (const auto* pair : {&oneGlb, &twoGlb, &oneObj, &twoObj}) {
        EXPECT_EQ(pair->size(), plain.points.size());
    }
    const std::pair<const PointNormals*, const PointNormals*> formats[] = {{&oneGlb, &twoGlb},
                                                                           {&oneObj, &twoObj}};
    for (const auto& [single, coloured] : formats) {
        for (const auto& [point, normals] : *coloured) {
            // One normal at every point, borders of colour included, and
            // the one the sphere has in one colour.
            const Vec& expected = single->at(point).front();
            for (const Vec& normal : normals) {
                EXPECT_LT(DegreesApart(normal, expected), 0.5);
            }
        }
    }
    // A roof in two colours, one a slope: its ridge is shared, unless flagged sharp.
    for (const bool sharp : {false, true}) {
        SCOPED_TRACE(sharp ? "sharp ridge" : "soft ridge");
        TdddObject roof = Roof();
        roof.colours = {0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00};
        if (sharp) {
            FlagRidgeSharp(roof);
        }
        const auto [glb, obj] =
            NormalsAtPoints(scratch, ConvertBytes(scratch, MakeTddd(roof)).scene);
        for (const PointNormals* normals : {&glb, &obj}) {
            for (const auto& [point, at] : *normals) {
                if (point[1] != 500000) {
                    continue;
                }
                // On the ridge: straight up when shared, down a slope when split.
                for (const Vec& normal : at) {
                    EXPECT_EQ(std::fabs(normal[1]) > 0.999, !sharp);
                }
            }
        }
    }
    // A coloured cube's corners stay hard: three normals a corner.
    TdddObject cube = Cube(2.0);
    for (std::size_t i = 0; i < cube.triangles.size(); ++i) {
        cube.colours.push_back(i < 6 ? 0xFF0000 : 0x0000FF);
    }
    const auto [glb, obj] = NormalsAtPoints(scratch, ConvertBytes(scratch, MakeTddd(cube)).scene);
    for (const PointNormals* normals : {&glb, &obj}) {
        for (const auto& [point, at] : *normals) {
            std::set<std::array<long, 3>> distinct;
            for (const Vec& normal : at) {
                distinct.insert(PointKey(normal));
            }
            EXPECT_EQ(distinct.size(), 3u);
        }
    }
}

// Names as an Amiga wrote them (Latin-1 bytes) and the characters every
// format that speaks UTF-8 must show for them. LWOB keeps the bytes; an empty
// name is the loader's "Default".
struct NameCase {
    const char* title;
    std::string bytes;
    std::string shown;
};

const std::vector<NameCase>& NameCases() {
    static const std::vector<NameCase> cases = {
        {"ASCII", "Wheel 2", "Wheel 2"},
        {"German",
         "W\xFCrfel Gr\xF6\xDF"
         "e",
         "W\u00FCrfel Gr\u00F6\u00DFe"},
        {"French and Nordic", "\xC9t\xE9 \xC5r\xF8 \xC6\xE6",
         "\u00C9t\u00E9 \u00C5r\u00F8 \u00C6\u00E6"},
        {"signs", "\xA9\xB0\xBD\xD7 \xA0nbsp", "\u00A9\u00B0\u00BD\u00D7 \u00A0nbsp"},
        {"the last byte", "y\xFF", "y\u00FF"},
        {"control bytes",
         "a\x01"
         "b\tc\nd\x1B\x7F",
         "a\u2401b\u2409c\u240Ad\u241B\u2421"},
        {"C1 bytes", "x\x80\x9By", "x\uFFFD\uFFFDy"},
        {"markup", "<b>&amp;\"'", "<b>&amp;\"'"},
        {"empty", "", "Default"},
    };
    return cases;
}

std::vector<std::uint8_t> NamedCubeFile(const NameCase& name) {
    TdddObject cube = Cube(2.0);
    cube.name = name.bytes;
    if (name.bytes.empty()) {
        // A NAME chunk of nothing but its terminating zero.
        cube.extraChunks.push_back({"NAME", {0}});
    }
    return MakeTddd(cube);
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Fixture files and samples written as glb and OBJ for the independent readers.
struct Written {
    std::string name;
    std::string glb, obj, lwo2;
    std::size_t nodes = 0, roots = 0, primitives = 0, triangles = 0, lights = 0;
    std::size_t polygons = 0, surfaces = 0;
    std::size_t objNames = 0, objMeshes = 0; // distinct names, distinct (name, look)
};

std::vector<Written> WriteEverything(const TempDirectory& scratch) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> inputs;
    for (const Case& c : Cases()) {
        inputs.emplace_back(c.title, MakeTdddFile(c.file));
    }
    for (const NameCase& name : NameCases()) {
        inputs.emplace_back(std::string("named: ") + name.title, NamedCubeFile(name));
    }
    // Glass with a specular colour and an index of refraction, and a spot.
    TdddObject glass = Named(Cube(1.0), "Glass");
    glass.specular = 0xFF8000;
    glass.properties = std::array<std::uint8_t, 8>{0, 255, 0, 0, 50, 0, 1, 0};
    glass.transmit = 0x808080;
    TdddObject spot = Lamp("Spot", 2 | 16, {0, 0, 3}, 300);
    spot.axes = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}};
    inputs.emplace_back("glass under a spot", MakeTdddFile({{glass, {}}, {spot, {}}}));
    inputs.emplace_back("Imagine 3 lamps and a glowing box", MakeTdddFile(Imagine3Lamps()));
    for (const auto& entry : fs::directory_iterator(fs::path(QUADWISE_SOURCE_DIR) / "examples")) {
        if (entry.is_regular_file()) {
            inputs.emplace_back(entry.path().filename().string(),
                                testsupport::ReadFileBytes(entry.path().string()));
        }
    }
    std::vector<Written> written;
    int n = 0;
    for (const auto& [name, bytes] : inputs) {
        const FileConversion conversion = ConvertBytes(scratch, bytes);
        const Scene& scene = conversion.scene;
        const std::string base = "file" + std::to_string(n++);
        Written file{name, WriteGlb(scratch, scene, base), WriteObj(scratch, scene, base),
                     WriteLwo2(scratch, scene, base)};
        ReadLwo2(file.lwo2);
        file.surfaces = scene.surfaces.size();
        EXPECT_EQ(testsupport::CheckGlb(testsupport::ReadFileBytes(file.glb)), "") << name;
        EXPECT_EQ(testsupport::CheckObj(FileText(file.obj), FileText(scratch.Join(base + ".mtl"))),
                  "")
            << name;
        std::set<std::string> names;
        // Read as it stands, the glb has a mesh per primitive: per object and
        // surface. Assimp's processing joins the OBJ's meshes of materials
        // that differ in nothing but their names: surfaces that differ only in
        // what the format does not carry (sides) are one mesh to it.
        std::set<std::tuple<std::string, std::uint32_t, std::uint32_t, std::uint32_t>> meshes;
        for (const SceneObject& object : scene.objects) {
            ++file.nodes;
            file.roots += object.parent < 0;
            file.lights += object.light.kind != LightKind::None;
            std::set<std::uint32_t> surfaces;
            for (const ScenePolygon& polygon : object.polygons) {
                const SceneSurface& surface = scene.surfaces[polygon.surface];
                surfaces.insert(polygon.surface);
                meshes.insert({object.name, surface.colour, surface.transmit, surface.reflect});
                file.triangles += polygon.cornerCount - 2;
                ++file.polygons;
            }
            file.primitives += surfaces.size();
            if (object.converted) {
                names.insert(object.name);
            }
        }
        file.objNames = names.size();
        file.objMeshes = meshes.size();
        written.push_back(file);
    }
    return written;
}

bool NeedsTools() {
    return std::getenv("QUADWISE_CI") != nullptr;
}

TEST(Formats, KhronosValidatorFindsNoErrorAndNoWarning) {
    const fs::path script = fs::path(QUADWISE_SOURCE_DIR) / "tests/formats/validate.js";
    const fs::path module = script.parent_path() / "node_modules/gltf-validator";
    if (std::string(QUADWISE_NODE).empty() || !fs::exists(module)) {
        if (NeedsTools()) {
            FAIL() << "node or gltf-validator missing: run tools/install-test-packages.sh";
        }
        GTEST_SKIP() << "node or gltf-validator missing: run tools/install-test-packages.sh";
    }
    TempDirectory scratch;
    const std::vector<Written> written = WriteEverything(scratch);
    std::vector<std::string> arguments = {script.string()};
    for (const Written& file : written) {
        arguments.push_back(file.glb);
    }
    const ProgramRun run = RunProgram(QUADWISE_NODE, arguments);
    ASSERT_EQ(run.exitStatus, 0) << run.standardError;
    std::istringstream lines(run.standardOutput);
    std::size_t reports = 0;
    for (std::string line; std::getline(lines, line); ++reports) {
        const nlohmann::json report = nlohmann::json::parse(line);
        ASSERT_LT(reports, written.size());
        SCOPED_TRACE(written[reports].name);
        EXPECT_EQ(report["errors"], 0) << report["messages"].dump(1);
        EXPECT_EQ(report["warnings"], 0) << report["messages"].dump(1);
    }
    EXPECT_EQ(reports, written.size());
}

// The counts "assimp info" prints for a file.
// Raw: without the post-processing that makes instances of meshes alike in
// their own frames, such as a car's four wheels.
std::map<std::string, std::size_t> AssimpCounts(const std::string& path, bool raw) {
    std::vector<std::string> arguments = {"info", path};
    if (raw) {
        arguments.push_back("--raw");
    }
    const ProgramRun run = RunProgram(QUADWISE_ASSIMP, arguments);
    EXPECT_EQ(run.exitStatus, 0) << run.standardOutput << run.standardError;
    std::map<std::string, std::size_t> counts;
    std::istringstream lines(run.standardOutput);
    for (std::string line; std::getline(lines, line);) {
        for (const char* key : {"Nodes:", "Meshes:", "Faces:", "Lights:", "Materials:"}) {
            // The first line of each: a table that follows reuses "Meshes:".
            if (line.rfind(key, 0) == 0 && counts.count(key) == 0) {
                counts[key] = std::stoul(line.substr(std::string(key).size()));
            }
        }
    }
    return counts;
}

TEST(Formats, AssimpReadsTheNodesMeshesAndTrianglesWritten) {
    if (std::string(QUADWISE_ASSIMP).empty()) {
        if (NeedsTools()) {
            FAIL() << "assimp missing: install assimp-utils";
        }
        GTEST_SKIP() << "assimp missing: install assimp-utils";
    }
    TempDirectory scratch;
    for (const Written& file : WriteEverything(scratch)) {
        SCOPED_TRACE(file.name);
        // Assimp gives a scene of several top-level nodes a root of its own,
        // and a mesh to each primitive.
        const auto glb = AssimpCounts(file.glb, true);
        EXPECT_EQ(glb.at("Nodes:"), file.nodes + (file.roots > 1 ? 1 : 0));
        EXPECT_EQ(glb.at("Meshes:"), file.primitives);
        EXPECT_EQ(glb.at("Faces:"), file.triangles);
        EXPECT_EQ(glb.at("Lights:"), file.lights);
        // OBJ has no hierarchy: a node per object name below a root, a mesh
        // per name and material, every quad read as two triangles.
        // LWO2: Assimp gives each layer a node below a node of its pivot (and
        // several top-level layers a root), a mesh per layer and surface, a
        // material per surface, and read as it stands a face per polygon.
        const auto lwo2 = AssimpCounts(file.lwo2, true);
        EXPECT_EQ(lwo2.at("Nodes:"), 2 * file.nodes + (file.roots > 1 ? 1 : 0));
        EXPECT_EQ(lwo2.at("Meshes:"), file.primitives);
        EXPECT_EQ(lwo2.at("Faces:"), file.polygons);
        EXPECT_EQ(lwo2.at("Materials:"), file.surfaces);
        const auto obj = AssimpCounts(file.obj, false);
        EXPECT_EQ(obj.at("Nodes:"), file.objNames + 1);
        EXPECT_EQ(obj.at("Meshes:"), file.objMeshes);
        EXPECT_EQ(obj.at("Faces:"), file.triangles);
    }
}

// A node of the tree "assimp info --verbose" prints: its name, its depth, and
// where its origin lies in the world, from the translations of the node and
// those above it (the trees checked here turn no node but the far wheels,
// whose own origins are not moved by their turn).
struct AssimpNode {
    std::string name;
    std::size_t depth;
    Vec world;
};

std::vector<AssimpNode> AssimpTree(const std::string& path) {
    const ProgramRun run = RunProgram(QUADWISE_ASSIMP, {"info", path, "--raw", "--verbose"});
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    std::vector<AssimpNode> nodes;
    std::vector<Vec> above; // the world origin at each depth
    const std::size_t start = run.standardOutput.find("Node hierarchy");
    if (start == std::string::npos) {
        ADD_FAILURE() << run.standardOutput;
        return nodes;
    }
    std::istringstream lines(run.standardOutput.substr(start));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        // The tree is drawn two characters a level; a name starts at the
        // first ASCII letter, a transform line at its "R:" or "T:".
        std::size_t at = 0, characters = 0;
        while (at < line.size() && !std::isalpha(static_cast<unsigned char>(line[at]))) {
            characters += (static_cast<unsigned char>(line[at]) & 0xC0) != 0x80;
            ++at;
        }
        if (at == line.size()) {
            continue;
        }
        if (line.compare(at, 3, "T:[") == 0 && !nodes.empty()) {
            Vec t{};
            std::istringstream(line.substr(at + 3)) >> t[0] >> t[1] >> t[2];
            for (std::size_t k = 0; k < 3; ++k) {
                nodes.back().world[k] += t[k];
            }
            above[nodes.back().depth] = nodes.back().world;
        } else if (line.compare(at, 2, "R:") != 0) {
            const std::size_t depth = characters / 2;
            const std::size_t end = line.find(" (", at);
            above.resize(depth + 1);
            const Vec origin = depth == 0 ? Vec{0, 0, 0} : above[depth - 1];
            nodes.push_back(
                {line.substr(at, end == std::string::npos ? end : end - at), depth, origin});
            above[depth] = origin;
        }
    }
    return nodes;
}

// Each material's name and diffuse colour as "assimp dump -x" writes them.
std::map<std::string, Vec> AssimpColours(const TempDirectory& scratch, const std::string& path) {
    const std::string dump = scratch.Join("dump.xml");
    const ProgramRun run = RunProgram(QUADWISE_ASSIMP, {"dump", path, dump, "-x"});
    EXPECT_EQ(run.exitStatus, 0) << run.standardError;
    std::map<std::string, Vec> colours;
    std::istringstream xml(FileText(dump));
    std::string line, name;
    for (std::string key; std::getline(xml, line);) {
        if (line.find("key=\"") != std::string::npos) {
            key = line.substr(line.find("key=\"") + 5);
            key = key.substr(0, key.find('"'));
        } else if (line.find('=') != std::string::npos) {
            continue; // the property's type and usage
        } else if (key == "?mat.name" && line.find('"') != std::string::npos) {
            name = line.substr(line.find('"') + 1);
            name = name.substr(0, name.rfind('"'));
            key.clear();
        } else if (key == "$clr.diffuse" && line.find_first_of("0123456789") != std::string::npos) {
            Vec colour{};
            std::istringstream(line) >> colour[0] >> colour[1] >> colour[2];
            colours[name] = colour;
            key.clear();
        }
    }
    return colours;
}

void ExpectColours(const std::map<std::string, Vec>& colours, const Scene& scene) {
    ASSERT_EQ(colours.size(), scene.surfaces.size());
    for (const SceneSurface& surface : scene.surfaces) {
        SCOPED_TRACE(surface.name);
        ASSERT_EQ(colours.count(surface.name), 1u);
        const Vec& colour = colours.at(surface.name);
        EXPECT_NEAR(colour[0], ((surface.colour >> 16) & 0xFF) / 255.0, 1e-5);
        EXPECT_NEAR(colour[1], ((surface.colour >> 8) & 0xFF) / 255.0, 1e-5);
        EXPECT_NEAR(colour[2], (surface.colour & 0xFF) / 255.0, 1e-5);
    }
}

TEST(Formats, AssimpReadsEveryLwo2LayerBelowItsParentWithItsSurfaceColours) {
    if (std::string(QUADWISE_ASSIMP).empty()) {
        if (NeedsTools()) {
            FAIL() << "assimp missing: install assimp-utils";
        }
        GTEST_SKIP() << "assimp missing: install assimp-utils";
    }
    // The whole-file cases and the samples (names of letters, which the
    // tree's drawing leaves readable).
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> inputs;
    for (const Case& c : Cases()) {
        inputs.emplace_back(c.title, MakeTdddFile(c.file));
    }
    for (const auto& entry : fs::directory_iterator(fs::path(QUADWISE_SOURCE_DIR) / "examples")) {
        if (entry.is_regular_file()) {
            inputs.emplace_back(entry.path().filename().string(),
                                testsupport::ReadFileBytes(entry.path().string()));
        }
    }
    TempDirectory scratch;
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        const FileConversion conversion = ConvertBytes(scratch, bytes);
        const Scene& scene = conversion.scene;
        const std::string path = WriteLwo2(scratch, scene, "layers");
        // Each layer's node, and the nearest layer above it (its pivot's
        // node between them), as the file nests the objects.
        std::multiset<std::pair<std::string, std::string>> expected, found;
        for (const SceneObject& object : scene.objects) {
            expected.insert({object.name, object.parent < 0
                                              ? ""
                                              : scene.objects[std::size_t(object.parent)].name});
        }
        std::vector<std::string> layerAt; // the layer names above, by depth
        for (const AssimpNode& node : AssimpTree(path)) {
            layerAt.resize(node.depth + 1);
            if (node.name.rfind("Pivot-", 0) == 0) {
                layerAt[node.depth] = node.depth == 0 ? "" : layerAt[node.depth - 1];
                continue;
            }
            // A root Assimp adds above several top-level layers (its
            // "<LWORoot>") stands for no layer.
            if (node.depth == 0) {
                layerAt[0] = "";
                continue;
            }
            layerAt[node.depth] = node.name;
            found.insert({node.name, layerAt[node.depth - 1]});
        }
        EXPECT_EQ(found, expected);
        ExpectColours(AssimpColours(scratch, path), scene);
    }
}

TEST(Formats, AssimpPlacesEveryWheelOfTheCarAtItsHubInGlbAndLwo2) {
    if (std::string(QUADWISE_ASSIMP).empty()) {
        if (NeedsTools()) {
            FAIL() << "assimp missing: install assimp-utils";
        }
        GTEST_SKIP() << "assimp missing: install assimp-utils";
    }
    TempDirectory scratch;
    const FileConversion conversion = ConvertBytes(scratch, MakeTdddFile({ColouredCar()}));
    // The hubs of the file, (a, b, c) = (0.9 or 3.1, 0.1 or 1.9, 0.45), in
    // glTF's frame, which Assimp takes for LightWave's too.
    const std::set<std::array<long, 3>> hubs = {
        {90, 45, -10}, {90, 45, -190}, {310, 45, -10}, {310, 45, -190}};
    auto centimetres = [](const Vec& v) {
        return std::array<long, 3>{std::lround(v[0] * 100), std::lround(v[1] * 100),
                                   std::lround(v[2] * 100)};
    };
    // glb: a node per object, each wheel's origin at its hub below the car.
    // LWO2: a node per layer below a node at its pivot; the wheels' pivot
    // nodes below the car's layer, at the hubs.
    const struct {
        const char* format;
        std::string path;
        const char* wheel;
        const char* car;
    } files[] = {
        {"glb", WriteGlb(scratch, conversion.scene, "car"), "Wheel", "Car"},
        {"lwo2", WriteLwo2(scratch, conversion.scene, "car"), "Pivot-Wheel", "Car"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.format);
        const std::vector<AssimpNode> tree = AssimpTree(file.path);
        std::set<std::array<long, 3>> found;
        std::size_t carDepth = 0;
        for (const AssimpNode& node : tree) {
            if (node.name == file.car) {
                carDepth = node.depth;
            }
            if (node.name == file.wheel) {
                EXPECT_EQ(node.depth, carDepth + 1) << "a wheel not below the car";
                found.insert(centimetres(node.world));
            }
        }
        EXPECT_EQ(found, hubs);
    }

    // Every surface's colour, as Assimp reads the LWO2's materials.
    ExpectColours(AssimpColours(scratch, files[1].path), conversion.scene);
}

TEST(Formats, OsgconvReadsEveryLwo2WithEveryTriangle) {
    if (std::string(QUADWISE_OSGCONV).empty()) {
        if (NeedsTools()) {
            FAIL() << "osgconv missing: install openscenegraph";
        }
        GTEST_SKIP() << "osgconv missing: install openscenegraph";
    }
    TempDirectory scratch;
    for (const Written& file : WriteEverything(scratch)) {
        SCOPED_TRACE(file.name);
        // osgconv writes OBJ with each quad as two triangles.
        const std::string obj = scratch.Join("osg.obj");
        fs::remove(obj);
        const ProgramRun run = RunProgram(QUADWISE_OSGCONV, {file.lwo2, obj});
        ASSERT_EQ(run.exitStatus, 0) << run.standardOutput << run.standardError;
        std::istringstream lines(FileText(obj));
        std::size_t faces = 0;
        for (std::string line; std::getline(lines, line);) {
            faces += line.rfind("f ", 0) == 0;
        }
        EXPECT_EQ(faces, file.triangles);
    }
}

TEST(Formats, ObjTokensHaveNoSpaces) {
    EXPECT_EQ(ObjToken("Grid 2"), "Grid_2");
    EXPECT_EQ(ObjToken("a\tb\nc"), "a\u2409b\u240Ac");
    EXPECT_EQ(ObjToken(""), "_");
    EXPECT_EQ(ObjToken("Wheel"), "Wheel");
}

// An OBJ or MTL token for a shown name.
std::string Token(const std::string& shown) {
    std::string token = shown.empty() ? "_" : shown;
    std::replace(token.begin(), token.end(), ' ', '_');
    return token;
}

// The node names of "assimp info"'s hierarchy, without the tree drawing and
// the mesh list, and the names of its materials.
void AssimpNames(const std::string& path, std::vector<std::string>& nodes,
                 std::vector<std::string>& materials) {
    const ProgramRun run = RunProgram(QUADWISE_ASSIMP, {"info", path});
    EXPECT_EQ(run.exitStatus, 0) << run.standardOutput << run.standardError;
    std::istringstream lines(run.standardOutput);
    bool hierarchy = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "Node hierarchy:") {
            hierarchy = true;
        } else if (hierarchy && !line.empty()) {
            const std::size_t tree = line.find("\xE2\x95\xB4"); // "╴"
            std::string name = tree == std::string::npos ? line : line.substr(tree + 3);
            const std::size_t mesh = name.rfind(" (mesh");
            nodes.push_back(mesh == std::string::npos ? name : name.substr(0, mesh));
        } else if (const std::size_t end = line.find("' (prop)");
                   line.compare(0, 5, "    '") == 0 && end != std::string::npos) {
            materials.push_back(line.substr(5, end - 5));
        }
    }
}

TEST(Formats, NamesShowAsTheSameCharactersInEveryFormatAndLwobKeepsTheBytes) {
    const bool assimp = !std::string(QUADWISE_ASSIMP).empty();
    for (const NameCase& name : NameCases()) {
        SCOPED_TRACE(name.title);
        ASSERT_TRUE(IsUtf8(name.shown));
        const std::string kept = name.bytes.empty() ? "Default" : name.bytes;
        EXPECT_EQ(Utf8FromLatin1(kept), name.shown);
        TempDirectory scratch;
        const Scene scene = ConvertBytes(scratch, NamedCubeFile(name)).scene;
        ASSERT_EQ(scene.objects.size(), 1u);
        ASSERT_EQ(scene.surfaces.size(), 1u);

        // glTF: the node, its mesh and the material of its one surface.
        const std::string glb = WriteGlb(scratch, scene, "names");
        const tinygltf::Model model = ReadGlb(glb);
        ASSERT_EQ(model.nodes.size(), 1u);
        EXPECT_EQ(model.nodes[0].name, name.shown);
        ASSERT_EQ(model.meshes.size(), 1u);
        EXPECT_EQ(model.meshes[0].name, name.shown);
        ASSERT_EQ(model.materials.size(), 1u);
        EXPECT_EQ(model.materials[0].name, name.shown);

        // OBJ and MTL: UTF-8 text, the object on its "o" line, the material a token.
        const std::string objPath = WriteObj(scratch, scene, "names");
        EXPECT_TRUE(IsUtf8(FileText(objPath)));
        EXPECT_TRUE(IsUtf8(FileText(scratch.Join("names.mtl"))));
        const ObjFile obj = ReadObj(objPath);
        EXPECT_EQ(obj.objects, std::vector<std::string>{name.shown});
        ASSERT_FALSE(obj.faces.empty());
        EXPECT_EQ(obj.faces[0].material, Token(name.shown));
        EXPECT_EQ(obj.diffuse.count(Token(name.shown)), 1u);

        // LWOB keeps the file's bytes: LightWave's names are 8-bit.
        const std::string lwo = scratch.Join("names.lwo");
        std::string error;
        testing::internal::CaptureStdout();
        EXPECT_TRUE(WriteLwobScene(scene, lwo.c_str(), error)) << error;
        testing::internal::GetCapturedStdout();
        LwobObject written;
        ASSERT_EQ(ReadLwobFile(lwo, written), "");
        EXPECT_EQ(written.surfaces, std::vector<std::string>{kept});

        if (!assimp) {
            continue;
        }
        std::vector<std::string> nodes, materials;
        AssimpNames(glb, nodes, materials);
        EXPECT_EQ(nodes, std::vector<std::string>{name.shown});
        EXPECT_NE(std::find(materials.begin(), materials.end(), name.shown), materials.end());
        nodes.clear();
        materials.clear();
        AssimpNames(objPath, nodes, materials);
        // Assimp names an OBJ object by the first word of its "o" line.
        const std::string word = name.shown.substr(0, name.shown.find(' '));
        EXPECT_NE(std::find(nodes.begin(), nodes.end(), word), nodes.end());
        EXPECT_NE(std::find(materials.begin(), materials.end(), Token(name.shown)),
                  materials.end());
    }
}

// Every format's writer puts the same bytes in memory as in a file: the
// library writes to memory, the frozen paths and the tests to files.
TEST(Formats, EveryWriterPutsTheSameBytesInMemoryAsInAFile) {
    std::vector<std::vector<TdddNode>> files;
    for (const Case& c : Cases()) {
        files.push_back(c.file);
    }
    files.push_back(Imagine3Lamps());
    for (const auto& file : files) {
        TempDirectory scratch;
        const FileConversion conversion = ConvertBytes(scratch, MakeTdddFile(file));
        for (const OutputFormat& format : OutputFormats()) {
            SCOPED_TRACE(format.name);
            OutputFiles onDisk;
            onDisk.output = scratch.Join(std::string("out") + format.extension);
            if (*format.companionExtension != 0) {
                onDisk.companion = scratch.Join(std::string("out") + format.companionExtension);
                onDisk.companionName = std::string("out") + format.companionExtension;
            }
            // Named pictures, so that the writers take their painted paths' names too.
            onDisk.pictureNames.assign(conversion.scene.brushes.size(), "picture.png");
            OutputFiles inMemory = onDisk;
            std::vector<std::uint8_t> output, companion;
            inMemory.outputBytes = &output;
            inMemory.companionBytes = &companion;
            std::string error;
            FailureKind kind = FailureKind::None;
            testing::internal::CaptureStdout();
            const bool toFile =
                format.write(conversion.scene, onDisk, WriteSettings{}, error, kind);
            const std::string fileMessages = testing::internal::GetCapturedStdout();
            testing::internal::CaptureStdout();
            const bool toMemory =
                format.write(conversion.scene, inMemory, WriteSettings{}, error, kind);
            const std::string memoryMessages = testing::internal::GetCapturedStdout();
            ASSERT_TRUE(toFile && toMemory) << error;
            EXPECT_FALSE(output.empty());
            EXPECT_EQ(output, testsupport::ReadFileBytes(onDisk.output));
            EXPECT_EQ(memoryMessages, fileMessages);
            if (!onDisk.companion.empty()) {
                EXPECT_EQ(companion, testsupport::ReadFileBytes(onDisk.companion));
            }
        }
    }
}

} // namespace
