/*
 * Reads glb bytes and OBJ/MTL text back on their own terms and returns the first inconsistency
 * found as a text, or an empty text when none is found. CheckGlb has tinygltf parse the bytes,
 * then walks nodes, materials and meshes, passing each primitive to CheckPrimitive. CheckPrimitive
 * uses AccessorBytes to locate position, normal and index data inside their buffers before reading
 * them. CheckObj first gathers material names from the MTL, then scans the OBJ line by line,
 * counting points and normals so each face corner can be checked against what came before it. Both
 * paths share UnitLength for normals.
 */
#include "formats/FormatCheck.h"

#include "system/Text.h"

#include <tiny_gltf.h>

#include <cmath>
#include <cstring>
#include <set>
#include <sstream>

namespace testsupport {

namespace {

// Accepts a vector whose length is within 1e-5 of one, such as (0.6, 0.8, 0); a NaN or infinite
// component makes the comparison false, so such a vector fails too.
bool UnitLength(double x, double y, double z) {
    return std::fabs(std::sqrt(x * x + y * y + z * z) - 1.0) < 1e-5;
}

// The bytes of an accessor of count elements of size bytes each, or an empty
// text and false when they do not lie inside its view and buffer.
const unsigned char* AccessorBytes(const tinygltf::Model& model, int index, int componentType,
                                   int type, std::size_t elementBytes, std::size_t& count,
                                   std::string& fault) {
    // On any failure this returns nullptr and puts the reason in fault. count is written from the
    // accessor before the range test, so callers should trust it only when the pointer is not
    // null.
    if (index < 0 || std::size_t(index) >= model.accessors.size()) {
        fault = "accessor " + std::to_string(index) + " does not exist";
        return nullptr;
    }
    const tinygltf::Accessor& accessor = model.accessors[std::size_t(index)];
    if (accessor.componentType != componentType || accessor.type != type) {
        fault = "accessor " + std::to_string(index) + " has the wrong type";
        return nullptr;
    }
    if (accessor.bufferView < 0 || std::size_t(accessor.bufferView) >= model.bufferViews.size()) {
        fault = "accessor " + std::to_string(index) + " has no view";
        return nullptr;
    }
    const tinygltf::BufferView& view = model.bufferViews[std::size_t(accessor.bufferView)];
    if (view.buffer < 0 || std::size_t(view.buffer) >= model.buffers.size()) {
        fault = "a view has no buffer";
        return nullptr;
    }
    const std::vector<unsigned char>& data = model.buffers[std::size_t(view.buffer)].data;
    count = accessor.count;
    // Each subtraction is guarded by the test before it, so no size_t wraps, and dividing rather
    // than multiplying count keeps a huge count from overflowing. For a 36-byte view at offset 0
    // with 12-byte elements, at most 3 elements fit.
    if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset ||
        accessor.byteOffset > view.byteLength ||
        count > (view.byteLength - accessor.byteOffset) / elementBytes) {
        fault = "accessor " + std::to_string(index) + " runs past its view or buffer";
        return nullptr;
    }
    return data.data() + view.byteOffset + accessor.byteOffset;
}

std::string CheckPrimitive(const tinygltf::Model& model, const tinygltf::Primitive& primitive) {
    if (primitive.material < 0 || std::size_t(primitive.material) >= model.materials.size()) {
        return "a primitive without a material";
    }
    if (primitive.mode != TINYGLTF_MODE_TRIANGLES) {
        return "a primitive of other than triangles";
    }
    const auto position = primitive.attributes.find("POSITION");
    const auto normal = primitive.attributes.find("NORMAL");
    if (position == primitive.attributes.end() || normal == primitive.attributes.end()) {
        return "a primitive without positions or normals";
    }
    std::string fault;
    std::size_t vertices = 0, normals = 0, indices = 0;
    // The three lookups are chained so that fault keeps the first failure and later accessors are
    // not examined. A primitive with no index accessor has indices -1 and fails as a missing
    // accessor.
    const unsigned char* p = AccessorBytes(model, position->second, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                           TINYGLTF_TYPE_VEC3, 12, vertices, fault);
    const unsigned char* n =
        p == nullptr ? nullptr
                     : AccessorBytes(model, normal->second, TINYGLTF_COMPONENT_TYPE_FLOAT,
                                     TINYGLTF_TYPE_VEC3, 12, normals, fault);
    const unsigned char* i =
        n == nullptr ? nullptr
                     : AccessorBytes(model, primitive.indices, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                                     TINYGLTF_TYPE_SCALAR, 4, indices, fault);
    if (i == nullptr) {
        return fault;
    }
    if (normals != vertices) {
        return "a primitive with " + std::to_string(normals) + " normals for " +
               std::to_string(vertices) + " positions";
    }
    // Triangle lists take three indices per triangle, so 9 passes and 7 is rejected.
    if (indices % 3 != 0) {
        return "a primitive of " + std::to_string(indices) + " indices";
    }
    for (std::size_t v = 0; v < vertices; ++v) {
        float xyz[3], nxyz[3];
        // memcpy copies the floats out of the byte buffer, which need not be aligned for float.
        std::memcpy(xyz, p + 12 * v, 12);
        std::memcpy(nxyz, n + 12 * v, 12);
        for (int k = 0; k < 3; ++k) {
            if (!std::isfinite(xyz[k]) || !std::isfinite(nxyz[k])) {
                return "vertex " + std::to_string(v) + " is not finite";
            }
        }
        if (!UnitLength(nxyz[0], nxyz[1], nxyz[2])) {
            return "the normal of vertex " + std::to_string(v) + " is not of unit length";
        }
    }
    for (std::size_t k = 0; k < indices; ++k) {
        std::uint32_t index;
        std::memcpy(&index, i + 4 * k, 4);
        // Indices are zero-based, so with 4 vertices the largest allowed index is 3.
        if (index >= vertices) {
            return "index " + std::to_string(index) + " of a primitive of " +
                   std::to_string(vertices) + " vertices";
        }
    }
    return "";
}

} // namespace

std::string CheckGlb(const std::vector<std::uint8_t>& bytes) {
    tinygltf::Model model;
    tinygltf::TinyGLTF reader;
    std::string error, warning;
    // The byte count is narrowed to unsigned for the tinygltf call.
    if (!reader.LoadBinaryFromMemory(&model, &error, &warning, bytes.data(),
                                     unsigned(bytes.size()))) {
        return "tinygltf cannot read it: " + error;
    }
    // Any warning counts as a failure, not only a load error.
    if (!warning.empty()) {
        return "tinygltf warns: " + warning;
    }
    for (const auto& node : model.nodes) {
        if (!quadwise::IsUtf8(node.name)) {
            return "a node name that is not UTF-8";
        }
        // A negative mesh means the node carries no mesh, which is allowed.
        if (node.mesh >= 0 && std::size_t(node.mesh) >= model.meshes.size()) {
            return "a node names mesh " + std::to_string(node.mesh);
        }
    }
    for (const auto& material : model.materials) {
        if (!quadwise::IsUtf8(material.name)) {
            return "a material name that is not UTF-8";
        }
    }
    for (const auto& mesh : model.meshes) {
        if (!quadwise::IsUtf8(mesh.name)) {
            return "a mesh name that is not UTF-8";
        }
        for (const auto& primitive : mesh.primitives) {
            // Only the first failing primitive is reported, prefixed by the name of its mesh.
            if (std::string fault = CheckPrimitive(model, primitive); !fault.empty()) {
                return "mesh '" + mesh.name + "': " + fault;
            }
        }
    }
    return "";
}

std::string CheckObj(const std::string& obj, const std::string& mtl) {
    if (!quadwise::IsUtf8(obj)) {
        return "the OBJ text is not UTF-8";
    }
    if (!quadwise::IsUtf8(mtl)) {
        return "the MTL text is not UTF-8";
    }
    // Material names are gathered first so every usemtl in the OBJ can be looked up. A newmtl line
    // without a name adds nothing.
    std::set<std::string> materials;
    std::istringstream mtlLines(mtl);
    for (std::string line; std::getline(mtlLines, line);) {
        std::istringstream words(line);
        std::string kind, name;
        if (words >> kind && kind == "newmtl" && words >> name) {
            materials.insert(name);
        }
    }
    // points and normals count the v and vn lines read so far, which is what limits a face to data
    // given before it. lineNumber is one-based in the messages.
    std::size_t points = 0, normals = 0, lineNumber = 0;
    std::istringstream lines(obj);
    for (std::string line; std::getline(lines, line);) {
        ++lineNumber;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        std::istringstream words(line);
        std::string kind;
        // Blank lines leave kind empty and, like comment lines or any other keyword, match no
        // branch and are skipped.
        words >> kind;
        if (kind == "v") {
            // A point's coordinates are counted, not parsed.
            ++points;
        } else if (kind == "vn") {
            double x = 0, y = 0, z = 0;
            // A vn line with fewer than three numbers fails here in the same way as a normal of
            // the wrong length.
            if (!(words >> x >> y >> z) || !UnitLength(x, y, z)) {
                return where + "a normal that is not of unit length";
            }
            ++normals;
        } else if (kind == "usemtl") {
            std::string name;
            if (!(words >> name) || materials.count(name) == 0) {
                return where + "a material the MTL does not hold";
            }
        } else if (kind == "f") {
            std::size_t corners = 0;
            for (std::string corner; words >> corner; ++corners) {
                // Only the point//normal form is accepted. For 5//2 the point is 5 and the normal
                // 2, both one-based, so it needs at least five v lines and two vn lines above it.
                const std::size_t slashes = corner.find("//");
                if (slashes == std::string::npos) {
                    return where + "a corner without its normal";
                }
                const unsigned long point = std::stoul(corner.substr(0, slashes));
                const unsigned long normal = std::stoul(corner.substr(slashes + 2));
                if (point < 1 || point > points || normal < 1 || normal > normals) {
                    return where + "a corner names what is not given before it";
                }
            }
            // The loop increment advances corners once per word, so a bare f gives 0 and is
            // rejected, as is a face with five corners.
            if (corners != 3 && corners != 4) {
                return where + "a face of " + std::to_string(corners) + " corners";
            }
        }
    }
    return "";
}

} // namespace testsupport
