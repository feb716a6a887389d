/*
 * Gives a fuzzed scene's brushes small pictures and names, then checks what the glb, OBJ with MTL,
 * LWO2 and LWOB writers produced against that scene. PaintForFuzzing must run first: it bakes and
 * encodes each brush's picture and returns one name per brush, empty for those left unnamed. The
 * Check functions take those names to know which pictures an output should hold. Each one reads
 * its output back, compares textures, maps and per-corner coordinates with PolygonTexCoords of the
 * painting brush, and returns an empty string when all agree or a sentence naming the first
 * difference.
 */
#include "PaintedCheck.h"

#include "FuzzSupport.h"

#include "lightwave/SceneWriter.h"
#include "lwo2/Lwo2Writer.h"
#include "mesh/BrushMap.h"
#include "picture/BrushPictures.h"
#include "support/Lwo2Reader.h"
#include "support/LwobReader.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <utility>

using namespace quadwise;

namespace fuzzsupport {

namespace {

// A place on a picture; -0 and 0 are one place, as the writers compare them.
using Place = std::pair<float, float>;
Place PlaceOf(float u, float v) {
    // Adding +0 turns -0 into +0 and leaves any other float as it is, so PlaceOf(-0.0f, 0.5f) and
    // PlaceOf(0.0f, 0.5f) are one key in a std::set<Place>.
    return {u + 0.0f, v + 0.0f};
}

// The brush of kind that paints surface in an output given names: none where
// its picture is not named.
const SceneBrush* NamedBrush(const Scene& scene, const std::vector<std::string>& names,
                             std::uint32_t surface, BrushKind kind) {
    const SceneSurface& look = scene.surfaces[surface];
    const SceneBrush* brush = PaintingBrush(scene, look, kind);
    // The brush's number on the surface indexes names, one entry per brush; a number past names,
    // or an empty name, leaves the picture unnamed, so the brush counts as absent even where it
    // paints.
    const auto number = std::size_t(look.Brush(kind));
    return brush != nullptr && number < names.size() && !names[number].empty() ? brush : nullptr;
}

// The brush whose places are an OBJ surface's texture coordinates: its first
// named one of the placed kinds.
const SceneBrush* ObjPlacing(const Scene& scene, const std::vector<std::string>& names,
                             std::uint32_t surface) {
    // The first kind in PlacedKinds with a named brush wins, so an unnamed earlier kind passes the
    // placing to a later one.
    for (const BrushKind kind : PlacedKinds) {
        if (const SceneBrush* brush = NamedBrush(scene, names, surface, kind)) {
            return brush;
        }
    }
    return nullptr;
}

// The picture glb holds of a brush: a colour brush's own, the others' as
// glTF's materials take them; none of a reflection brush.
const std::vector<std::uint8_t>* GlbPicture(const SceneBrush& brush) {
    // CheckPaintedGlb numbers textures over exactly the brushes for which this is non-null.
    if (!brush.Painted() || brush.kind == BrushKind::Reflection) {
        return nullptr;
    }
    const std::vector<std::uint8_t>& picture =
        brush.kind == BrushKind::Colour ? brush.png : brush.gltfPng;
    // An empty encoding counts as no picture, so such a brush gets no texture number either.
    return picture.empty() ? nullptr : &picture;
}

std::string PolygonName(std::size_t object, std::size_t polygon) {
    return "object " + std::to_string(object) + ", polygon " + std::to_string(polygon);
}

// ---- glb ----------------------------------------------------------------------

// The bytes of a buffer view, or null when they are not in its buffer.
const unsigned char* ViewBytes(const tinygltf::Model& model, int index, std::size_t& length) {
    if (index < 0 || std::size_t(index) >= model.bufferViews.size()) {
        return nullptr;
    }
    const tinygltf::BufferView& view = model.bufferViews[std::size_t(index)];
    if (view.buffer < 0 || std::size_t(view.buffer) >= model.buffers.size()) {
        return nullptr;
    }
    const std::vector<unsigned char>& data = model.buffers[std::size_t(view.buffer)].data;
    // The offset is checked first so data.size() - byteOffset cannot wrap, and the length is
    // compared with what remains rather than added to the offset. Example: 100 bytes, offset 90,
    // length 20 fails since 20 > 10.
    if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset) {
        return nullptr;
    }
    // length is set only on success; callers start it at 0.
    length = view.byteLength;
    return data.data() + view.byteOffset;
}

// The places an accessor of texture coordinates holds, and their count.
std::string ReadPlaces(const tinygltf::Model& model, int index, std::set<Place>& places,
                       std::size_t& count) {
    if (index < 0 || std::size_t(index) >= model.accessors.size()) {
        return "a TEXCOORD names no accessor";
    }
    const tinygltf::Accessor& accessor = model.accessors[std::size_t(index)];
    if (accessor.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT ||
        accessor.type != TINYGLTF_TYPE_VEC2) {
        return "a TEXCOORD is no pair of floats";
    }
    std::size_t length = 0;
    const unsigned char* bytes = ViewBytes(model, accessor.bufferView, length);
    if (bytes == nullptr || accessor.byteOffset > length) {
        return "a TEXCOORD runs past its view";
    }
    const std::size_t stride = model.bufferViews[std::size_t(accessor.bufferView)].byteStride;
    // A stride of 0 means the pairs are packed, one 8-byte float pair after another.
    const std::size_t step = stride != 0 ? stride : 8;
    const std::size_t room = length - accessor.byteOffset;
    // count is the accessor's count, not the number of distinct places; CheckPrimitive matches it
    // against POSITION's.
    count = accessor.count;
    // The last pair starts (count - 1) * step bytes in and needs 8, so it fits when count - 1 <=
    // (room - 8) / step, and the division keeps the product from overflowing. Example: room 24 and
    // step 8 allow up to 3 pairs. A step under 8 would let pairs overlap; a count of 0 reads
    // nothing and passes.
    if (step < 8 || (count > 0 && (room < 8 || count - 1 > (room - 8) / step))) {
        return "a TEXCOORD runs past its view";
    }
    for (std::size_t i = 0; i < count; ++i) {
        float uv[2];
        // Copying the 8 bytes avoids reading floats from an address that need not be aligned.
        std::memcpy(uv, bytes + accessor.byteOffset + i * step, 8);
        if (!std::isfinite(uv[0]) || !std::isfinite(uv[1])) {
            return "a texture coordinate that is not finite";
        }
        // Only distinct places are kept, so repeated or reordered coordinates read the same.
        places.insert(PlaceOf(uv[0], uv[1]));
    }
    return "";
}

// The texture a material gives the pictures of kind, and its coordinate set:
// -1 for none.
std::pair<int, int> MaterialTexture(const tinygltf::Material& material, BrushKind kind) {
    const auto& pbr = material.pbrMetallicRoughness;
    // The kinds map to glTF slots as follows: Colour to baseColor, Reflect to metallicRoughness,
    // Altitude to the normal texture, and Filter to the transmission extension's texture.
    // Reflection has none. The second value is the coordinate set, 0 where the extension leaves
    // texCoord out.
    switch (kind) {
    case BrushKind::Colour:
        return {pbr.baseColorTexture.index, pbr.baseColorTexture.texCoord};
    case BrushKind::Reflect:
        return {pbr.metallicRoughnessTexture.index, pbr.metallicRoughnessTexture.texCoord};
    case BrushKind::Altitude:
        return {material.normalTexture.index, material.normalTexture.texCoord};
    case BrushKind::Filter: {
        const auto found = material.extensions.find("KHR_materials_transmission");
        if (found == material.extensions.end() || !found->second.Has("transmissionTexture")) {
            return {-1, 0};
        }
        const tinygltf::Value& info = found->second.Get("transmissionTexture");
        return {info.Get("index").GetNumberAsInt(),
                info.Has("texCoord") ? info.Get("texCoord").GetNumberAsInt() : 0};
    }
    case BrushKind::Reflection:
        break;
    }
    return {-1, 0};
}

std::string CheckPrimitive(const Scene& scene, const tinygltf::Model& model,
                           const std::vector<int>& textureOf, std::size_t objectNumber,
                           const tinygltf::Primitive& primitive) {
    const SceneObject& object = scene.objects[objectNumber];
    // The material index serves as both the surface number and the material number, so material s
    // must be surface s's.
    if (primitive.material < 0 || std::size_t(primitive.material) >= scene.surfaces.size() ||
        std::size_t(primitive.material) >= model.materials.size()) {
        return "a primitive of no surface";
    }
    const auto surface = std::uint32_t(primitive.material);
    const SceneSurface& look = scene.surfaces[surface];
    const tinygltf::Material& material = model.materials[surface];
    // Each placed kind's brush that glb holds, a set of coordinates each.
    std::size_t sets = 0;
    for (const BrushKind kind : PlacedKinds) {
        const SceneBrush* brush = PaintingBrush(scene, look, kind);
        // textureOf is indexed by brush number as CheckPaintedGlb built it; with no painting
        // brush, or one glb holds no picture of, the material must show -1.
        const int texture = brush != nullptr ? textureOf[std::size_t(look.Brush(kind))] : -1;
        const std::string name = "TEXCOORD_" + std::to_string(sets);
        const auto [shown, set] = MaterialTexture(material, kind);
        // Sets go to textured kinds in PlacedKinds order. With the first and third kinds textured
        // and the second not, the first must use set 0 and the third set 1. A kind without a
        // texture must show index -1, and its set then goes unchecked.
        if (shown != texture || (texture >= 0 && set != int(sets))) {
            return "material " + std::to_string(surface) + " shows texture " +
                   std::to_string(shown) + " of set " + std::to_string(set) + " for " +
                   std::to_string(texture) + " of set " + std::to_string(sets);
        }
        if (texture < 0) {
            continue;
        }
        const auto coords = primitive.attributes.find(name);
        if (coords == primitive.attributes.end()) {
            return "a painted primitive without " + name;
        }
        // sets grows only after the name was built, so that name is the set this brush should use.
        ++sets;
        std::set<Place> read;
        std::size_t count = 0;
        if (std::string fault = ReadPlaces(model, coords->second, read, count); !fault.empty()) {
            return fault;
        }
        // One coordinate per vertex, so the TEXCOORD accessor's count must equal POSITION's.
        const auto position = primitive.attributes.find("POSITION");
        if (position == primitive.attributes.end() || position->second < 0 ||
            std::size_t(position->second) >= model.accessors.size() ||
            model.accessors[std::size_t(position->second)].count != count) {
            return name + " of another count than POSITION";
        }
        // Expected places come from every corner of this object's polygons on this surface;
        // comparing sets makes vertex order and repeats irrelevant.
        std::set<Place> expected;
        for (const ScenePolygon& polygon : object.polygons) {
            if (polygon.surface != surface) {
                continue;
            }
            const auto corners = PolygonTexCoords(*brush, object, polygon);
            for (std::uint32_t k = 0; k < polygon.cornerCount; ++k) {
                expected.insert(PlaceOf(corners[k][0], corners[k][1]));
            }
        }
        if (read != expected) {
            return name + " of surface " + std::to_string(surface) + " holds " +
                   std::to_string(read.size()) + " places, its polygons " +
                   std::to_string(expected.size()) + " others";
        }
    }
    // With n sets used, TEXCOORD_n must not exist. For example, two textured kinds allow
    // TEXCOORD_0 and TEXCOORD_1 and refuse TEXCOORD_2.
    if (primitive.attributes.count("TEXCOORD_" + std::to_string(sets)) != 0) {
        return "a TEXCOORD of no picture";
    }
    return "";
}

// ---- OBJ ----------------------------------------------------------------------

struct ObjCorner {
    // All three are 1-based indices as written in the OBJ.
    unsigned long point = 0, coord = 0, normal = 0; // coord 0: none
};

struct ObjFace {
    std::size_t line = 0;
    std::vector<ObjCorner> corners;
};

// "p//n" or "p/t/n", each number from 1 and within the counts before it.
bool ReadCorner(const std::string& text, std::size_t points, std::size_t coords,
                std::size_t normals, ObjCorner& corner) {
    const std::size_t first = text.find('/');
    // Both slashes are required, so a bare point or point/coord is refused; searching past the
    // first slash lets "//" yield an empty middle.
    const std::size_t second = first == std::string::npos ? first : text.find('/', first + 1);
    if (second == std::string::npos) {
        return false;
    }
    auto number = [](const std::string& digits, unsigned long& value) {
        // Nine digits at most keeps the value below 10^9, within any unsigned long; signs, spaces
        // and empty parts are refused.
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        value = std::strtoul(digits.c_str(), nullptr, 10);
        return true;
    };
    const std::string coord = text.substr(first + 1, second - first - 1);
    // Each index must lie between 1 and the count read before the face. Example: with 3 points and
    // 2 normals read, "3//2" passes and leaves coord 0, while "3/0/2" is refused.
    return number(text.substr(0, first), corner.point) && corner.point >= 1 &&
           corner.point <= points && (coord.empty() || number(coord, corner.coord)) &&
           (coord.empty() || (corner.coord >= 1 && corner.coord <= coords)) &&
           number(text.substr(second + 1), corner.normal) && corner.normal >= 1 &&
           corner.normal <= normals;
}

} // namespace

std::vector<std::string> PaintForFuzzing(Scene& scene, const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < scene.brushes.size(); ++i) {
        SceneBrush& brush = scene.brushes[i];
        // The seed at (7 * i) % size sets the size: width 1 + seed % 5 and height 1 + seed / 5 %
        // 4, so seed 23 gives 4 by 1. With no data every seed and pixel is 0, giving a 1 by 1
        // black picture.
        const std::uint8_t seed = size > 0 ? data[(7 * i) % size] : 0;
        Image picture;
        picture.width = 1 + seed % 5;
        picture.height = 1 + seed / 5 % 4;
        picture.pixels.resize(std::size_t(picture.width) * std::size_t(picture.height) * 3);
        for (std::size_t k = 0; k < picture.pixels.size(); ++k) {
            // Pixel bytes start at offset i, wrapping round data, so neighbouring brushes differ.
            picture.pixels[k] = size > 0 ? data[(k + i) % size] : 0;
        }
        BakeBrushPicture(brush, picture,
                         Rgb{picture.pixels[0], picture.pixels[1], picture.pixels[2]});
        std::string error;
        // The PNG is encoded from the brush's width, height and rgb as baking left them, not from
        // picture.
        if (!EncodePngBytes(Image{int(brush.width), int(brush.height), brush.rgb}, brush.png,
                            error) ||
            !DeriveBrushPictures(brush, error)) {
            Fail("a baked picture of " + std::to_string(brush.width) + " by " +
                 std::to_string(brush.height) + " does not encode: " + error);
        }
        // Every third brush (i = 2, 5, …) is left unnamed, so outputs are also checked where a
        // painting brush's picture has no name. The others are named brush1.png, brush2.png,
        // brush4.png and so on.
        names.push_back(i % 3 == 2 ? std::string() : "brush" + std::to_string(i + 1) + ".png");
    }
    return names;
}

std::string CheckTexCoords(const Scene& scene) {
    // The picture's edges to within what a float rounds.
    constexpr double Slack = 1e-5;
    for (std::size_t o = 0; o < scene.objects.size(); ++o) {
        const SceneObject& object = scene.objects[o];
        for (std::size_t i = 0; i < object.polygons.size(); ++i) {
            const ScenePolygon& polygon = object.polygons[i];
            for (const BrushKind kind : PlacedKinds) {
                const SceneBrush* brush =
                    PaintingBrush(scene, scene.surfaces[polygon.surface], kind);
                if (brush == nullptr) {
                    continue;
                }
                // Only on an axis the brush wraps must the point fall on the picture and the
                // corners stay within one turn; other axes are checked for finiteness alone.
                const bool wraps[2] = {WrapsAcross(*brush), WrapsDown(*brush)};
                const auto coords = PolygonTexCoords(*brush, object, polygon);
                for (std::uint32_t k = 0; k < polygon.cornerCount; ++k) {
                    const auto place = BrushPlace(*brush, object.points[polygon.corners[k]]);
                    for (std::size_t d = 0; d < 2; ++d) {
                        if (!std::isfinite(coords[k][d])) {
                            return PolygonName(o, i) + " has a corner off its picture's plane";
                        }
                        if (!wraps[d]) {
                            continue;
                        }
                        // The negated comparison also refuses NaN; 1.000005 passes and 1.0001 does
                        // not.
                        if (!(place[d] >= -Slack && place[d] <= 1.0 + Slack)) {
                            return PolygonName(o, i) + " wraps a point to " +
                                   std::to_string(place[d]);
                        }
                        // Each corner is measured against corner 0: with u 0.9 there and 2.0 here,
                        // the gap of 1.1 exceeds 1 + Slack.
                        if (!(std::fabs(double(coords[k][d]) - double(coords[0][d])) <=
                              1.0 + Slack)) {
                            return PolygonName(o, i) + " spans more than a turn of its wrap";
                        }
                    }
                }
            }
        }
    }
    return "";
}

std::string CheckPaintedGlb(const Scene& scene, const std::vector<std::uint8_t>& glb) {
    tinygltf::Model model;
    tinygltf::TinyGLTF reader;
    std::string error, warning;
    if (!reader.LoadBinaryFromMemory(&model, &error, &warning, glb.data(), unsigned(glb.size()))) {
        return "tinygltf cannot read it: " + error;
    }
    std::vector<int> textureOf(scene.brushes.size(), -1);
    int painted = 0;
    // Texture numbers go, in brush order, to brushes with a glb picture. If brushes 0 and 2 have
    // one and brush 1 is a reflection brush, textureOf is {0, -1, 1} and two textures are
    // expected.
    for (std::size_t i = 0; i < scene.brushes.size(); ++i) {
        if (GlbPicture(scene.brushes[i]) != nullptr) {
            textureOf[i] = painted++;
        }
    }
    if (model.textures.size() != std::size_t(painted)) {
        return std::to_string(model.textures.size()) + " textures for " + std::to_string(painted) +
               " painted brushes";
    }
    for (std::size_t i = 0; i < scene.brushes.size(); ++i) {
        if (textureOf[i] < 0) {
            continue;
        }
        const SceneBrush& brush = scene.brushes[i];
        const tinygltf::Texture& texture = model.textures[std::size_t(textureOf[i])];
        if (texture.source < 0 || std::size_t(texture.source) >= model.images.size() ||
            texture.sampler < 0 || std::size_t(texture.sampler) >= model.samplers.size()) {
            return "texture " + std::to_string(textureOf[i]) + " without its image or sampler";
        }
        const tinygltf::Image& image = model.images[std::size_t(texture.source)];
        std::size_t length = 0;
        const unsigned char* bytes = ViewBytes(model, image.bufferView, length);
        // The dereference holds because textureOf[i] is set only where GlbPicture was non-null.
        const std::vector<std::uint8_t>& png = *GlbPicture(brush);
        // Lengths are compared first, so memcmp never reads past either side.
        if (bytes == nullptr || length != png.size() ||
            std::memcmp(bytes, png.data(), length) != 0) {
            return "the image of brush " + std::to_string(i) + " is not its PNG";
        }
        if (image.width != int(brush.width) || image.height != int(brush.height)) {
            return "the image of brush " + std::to_string(i) + " decodes to " +
                   std::to_string(image.width) + " by " + std::to_string(image.height);
        }
    }
    // Node i pairs with object i, which CheckPrimitive relies on to find the object's polygons.
    if (model.nodes.size() != scene.objects.size()) {
        return std::to_string(model.nodes.size()) + " nodes for " +
               std::to_string(scene.objects.size()) + " objects";
    }
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
        const int mesh = model.nodes[i].mesh;
        if (mesh < 0) {
            continue;
        }
        if (std::size_t(mesh) >= model.meshes.size()) {
            return "node " + std::to_string(i) + " names no mesh";
        }
        for (const tinygltf::Primitive& primitive : model.meshes[std::size_t(mesh)].primitives) {
            if (std::string fault = CheckPrimitive(scene, model, textureOf, i, primitive);
                !fault.empty()) {
                return "node " + std::to_string(i) + ": " + fault;
            }
        }
    }
    return "";
}

std::string CheckPaintedObj(const Scene& scene, const std::vector<std::string>& names,
                            const std::string& obj, const std::string& mtl) {
    // The statement of each placed kind, and how many the MTL has of each.
    const char* const statements[] = {"map_Kd", "map_refl", "map_d", "bump"};
    // maps counts what the MTL has per statement and named what the scene calls for; a statement
    // seen nowhere is a key in neither.
    std::map<std::string, std::size_t> maps, named;
    std::istringstream mtlLines(mtl);
    for (std::string line; std::getline(mtlLines, line);) {
        std::istringstream words(line);
        std::string kind, word, last;
        if (!(words >> kind) ||
            std::find(std::begin(statements), std::end(statements), kind) == std::end(statements)) {
            continue;
        }
        // The file name is the last word, after any options the statement carries.
        while (words >> word) {
            last = word;
        }
        // A statement with nothing after it leaves last empty and is refused, as is a name
        // PaintForFuzzing did not give.
        if (std::find(names.begin(), names.end(), last) == names.end() || last.empty()) {
            return kind + " names '" + last + "', no picture given";
        }
        ++maps[kind];
    }
    // A picture lies on a surface by its one set of coordinates only where
    // its brush places it as the brush that gives them does.
    for (std::uint32_t s = 0; s < scene.surfaces.size(); ++s) {
        // placing is non-null wherever brush below is, since ObjPlacing returns the first named
        // brush over the same kinds.
        const SceneBrush* placing = ObjPlacing(scene, names, s);
        for (std::size_t k = 0; k < std::size(PlacedKinds); ++k) {
            const SceneBrush* brush = NamedBrush(scene, names, s, PlacedKinds[k]);
            if (brush != nullptr && SamePlaces(*brush, *placing)) {
                ++named[statements[k]];
            }
        }
    }
    if (maps != named) {
        return "the MTL's maps are not one per surface and picture that lies on it";
    }
    // The counts grow as lines are read, so each face is checked against what precedes it.
    std::size_t points = 0, normals = 0, lineNumber = 0;
    std::vector<std::pair<double, double>> coords;
    std::vector<ObjFace> faces;
    std::istringstream lines(obj);
    for (std::string line; std::getline(lines, line);) {
        ++lineNumber;
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "v") {
            ++points;
        } else if (kind == "vn") {
            ++normals;
        } else if (kind == "vt") {
            double u = 0, v = 0;
            // A third number after u and v is ignored.
            if (!(words >> u >> v) || !std::isfinite(u) || !std::isfinite(v)) {
                return "line " + std::to_string(lineNumber) + ": a vt that is no finite pair";
            }
            coords.emplace_back(u, v);
        } else if (kind == "f") {
            ObjFace face;
            face.line = lineNumber;
            for (std::string corner; words >> corner;) {
                face.corners.emplace_back();
                if (!ReadCorner(corner, points, coords.size(), normals, face.corners.back())) {
                    return "line " + std::to_string(lineNumber) + ": corner '" + corner +
                           "' names what is not given before it";
                }
            }
            faces.push_back(face);
        }
    }
    // The faces are the converted objects' polygons in order, each corner
    // written last first.
    std::size_t face = 0, pointBase = 1;
    // pointBase is the OBJ number of the object's first point. It advances only past written
    // objects, because skipped ones continue before it grows.
    for (std::size_t o = 0; o < scene.objects.size(); ++o) {
        const SceneObject& object = scene.objects[o];
        if (!object.converted || object.polygons.empty()) {
            continue;
        }
        for (std::size_t i = 0; i < object.polygons.size(); ++i, ++face) {
            const ScenePolygon& polygon = object.polygons[i];
            // A missing face, or one with another corner count, fails here before its corners are
            // indexed.
            if (face >= faces.size() || faces[face].corners.size() != polygon.cornerCount) {
                return PolygonName(o, i) + " is not the face it should be";
            }
            const SceneBrush* brush = ObjPlacing(scene, names, polygon.surface);
            // expected stays zero where no brush places the surface, and is then never read.
            std::array<std::array<float, 2>, 4> expected{};
            if (brush != nullptr) {
                expected = PolygonTexCoords(*brush, object, polygon);
            }
            const std::string where = "line " + std::to_string(faces[face].line) + ": ";
            for (std::uint32_t c = 0; c < polygon.cornerCount; ++c) {
                // Face corner c is polygon corner cornerCount - 1 - c, so a triangle a, b, c is
                // written c, b, a.
                const std::uint32_t k = polygon.cornerCount - 1 - c;
                const ObjCorner& corner = faces[face].corners[c];
                if (corner.point != pointBase + polygon.corners[k]) {
                    return where + "a corner on another point than its polygon's";
                }
                // A corner has a vt exactly when its surface has a placing brush.
                if ((corner.coord != 0) != (brush != nullptr)) {
                    return where + (brush != nullptr ? "a painted corner without its vt"
                                                     : "a vt on a corner no picture paints");
                }
                if (brush == nullptr) {
                    continue;
                }
                // u as the float it is; v as 1 - v to the nine digits written.
                const auto [u, v] = coords[corner.coord - 1];
                // The tolerance is 1e-8 times |down| but never below 1e-8, so 0.75 written as
                // 0.750000001 passes.
                const double down = 1.0 - double(expected[k][1]);
                if (float(u) != expected[k][0] ||
                    !(std::fabs(v - down) <= 1e-8 * std::fmax(1.0, std::fabs(down)))) {
                    return where + "a corner's vt is not its polygon's place on the picture";
                }
            }
        }
        pointBase += object.points.size();
    }
    // face counts the polygons of written objects; any extra or missing faces are refused.
    if (face != faces.size()) {
        return std::to_string(faces.size()) + " faces for " + std::to_string(face) + " polygons";
    }
    return "";
}

std::string CheckPaintedLwo2(const Scene& scene, const std::vector<std::string>& names,
                             const std::vector<std::uint8_t>& bytes) {
    Lwo2Object written;
    if (const std::string fault = ParseLwo2(bytes.data(), bytes.size(), written); !fault.empty()) {
        return fault;
    }
    // Each CLIP index maps to its still's name; a repeated index keeps the first.
    std::map<std::uint32_t, std::string> clips, expectedClips;
    for (const Lwo2Clip& clip : written.clips) {
        clips.emplace(clip.index, clip.still);
    }
    // Brush i, painted and named, expects CLIP i + 1 with its name. With names brush1.png,
    // brush2.png and an empty third, all painted, the clips are {1: brush1.png, 2: brush2.png}.
    for (std::size_t i = 0; i < scene.brushes.size() && i < names.size(); ++i) {
        if (scene.brushes[i].Painted() && !names[i].empty()) {
            expectedClips.emplace(std::uint32_t(i + 1), names[i]);
        }
    }
    if (clips != expectedClips) {
        return std::to_string(clips.size()) + " CLIP for " + std::to_string(expectedClips.size()) +
               " named pictures, or another name";
    }
    if (written.layers.size() != scene.objects.size()) {
        return std::to_string(written.layers.size()) + " layers for " +
               std::to_string(scene.objects.size()) + " objects";
    }
    for (std::size_t o = 0; o < scene.objects.size(); ++o) {
        const SceneObject& object = scene.objects[o];
        const Lwo2Layer& layer = written.layers[o];
        // maps holds the UV map names the object's polygons need, one per named brush that paints
        // them.
        std::set<std::string> maps, pointMaps, cornerMaps;
        for (const ScenePolygon& polygon : object.polygons) {
            for (const BrushKind kind : PlacedKinds) {
                if (NamedBrush(scene, names, polygon.surface, kind) != nullptr) {
                    maps.insert(
                        Lwo2UvMapName(std::size_t(scene.surfaces[polygon.surface].Brush(kind))));
                }
            }
        }
        for (const Lwo2UvMap& map : layer.uvMaps) {
            pointMaps.insert(map.name);
        }
        for (const Lwo2UvMap& map : layer.cornerUvMaps) {
            cornerMaps.insert(map.name);
        }
        // Comparing sizes as well as sets refuses a map name written twice.
        if (pointMaps != maps || cornerMaps != maps || layer.uvMaps.size() != maps.size() ||
            layer.cornerUvMaps.size() != maps.size()) {
            return "layer " + std::to_string(o) + " has " + std::to_string(layer.uvMaps.size()) +
                   " VMAP and " + std::to_string(layer.cornerUvMaps.size()) + " VMAD TXUV for " +
                   std::to_string(maps.size()) + " brushes";
        }
        // The dereference relies on the check above, since every name looked up is in maps, which
        // both lists equal.
        const auto named = [](const std::vector<Lwo2UvMap>& all, const std::string& name) {
            return *std::find_if(all.begin(), all.end(),
                                 [&name](const Lwo2UvMap& map) { return map.name == name; });
        };
        for (std::size_t i = 0; i < object.polygons.size(); ++i) {
            const ScenePolygon& polygon = object.polygons[i];
            for (const BrushKind kind : PlacedKinds) {
                const SceneBrush* brush = NamedBrush(scene, names, polygon.surface, kind);
                if (brush == nullptr) {
                    continue;
                }
                const std::string map =
                    Lwo2UvMapName(std::size_t(scene.surfaces[polygon.surface].Brush(kind)));
                const Lwo2UvMap points = named(layer.uvMaps, map);
                const Lwo2UvMap corners = named(layer.cornerUvMaps, map);
                const auto coords = PolygonTexCoords(*brush, object, polygon);
                for (std::uint32_t k = 0; k < polygon.cornerCount; ++k) {
                    const std::uint32_t point = polygon.corners[k];
                    // A reader takes the polygon's own value, else the point's.
                    const auto own = corners.corners.find({point, std::uint32_t(i)});
                    const auto shared = points.points.find(point);
                    if (own == corners.corners.end() && shared == points.points.end()) {
                        return PolygonName(o, i) + " has a corner without a TXUV value";
                    }
                    const std::array<float, 2> value =
                        own != corners.corners.end() ? own->second : shared->second;
                    if (!std::isfinite(value[0]) || !std::isfinite(value[1])) {
                        return PolygonName(o, i) + " has a TXUV value that is not finite";
                    }
                    // The written v is flipped: 1 - v is computed in double and then rounded to
                    // float, and PlaceOf lets -0 match 0.
                    if (PlaceOf(value[0], value[1]) !=
                        PlaceOf(coords[k][0], float(1.0 - double(coords[k][1])))) {
                        return PolygonName(o, i) + " reads back another place on its picture";
                    }
                }
            }
        }
    }
    return "";
}

std::string CheckPaintedLwob(const Scene& scene, const std::vector<std::string>& names,
                             const std::vector<std::uint8_t>& bytes) {
    LwobObject written;
    if (const std::string fault = ParseLwob(bytes.data(), bytes.size(), written); !fault.empty()) {
        return fault;
    }
    // SURF chunks pair with surfaces in order.
    if (written.surfaceChunks.size() != scene.surfaces.size()) {
        return std::to_string(written.surfaceChunks.size()) + " SURF for " +
               std::to_string(scene.surfaces.size()) + " surfaces";
    }
    for (std::size_t number = 0; number < scene.surfaces.size(); ++number) {
        const std::string where = "SURF " + std::to_string(number) + ": ";
        const std::vector<LwobTexture>& textures = written.surfaceChunks[number].textures;
        for (const LwobTexture& texture : textures) {
            // Finiteness is checked before sizeGiven, so an infinite or NaN value fails first.
            for (float v : {texture.size[0], texture.size[1], texture.size[2], texture.centre[0],
                            texture.centre[1], texture.centre[2]}) {
                if (!std::isfinite(v)) {
                    return where + "a TSIZ or TCTR that is not finite";
                }
            }
        }
        // A texture of each placed kind LWOB holds, in that order.
        const char* const ids[] = {"CTEX", "RTEX", "TTEX", "BTEX"};
        // Entries read "ID name" and are compared as ordered lists, so order, count and names must
        // all agree.
        std::vector<std::string> expected, found;
        for (std::size_t k = 0; k < std::size(PlacedKinds); ++k) {
            std::string why;
            const SceneBrush* brush =
                NamedBrush(scene, names, std::uint32_t(number), PlacedKinds[k]);
            // why is not reported; a brush LwobHoldsBrush refuses simply expects no texture.
            if (brush != nullptr && LwobHoldsBrush(*brush, why)) {
                expected.push_back(
                    std::string(ids[k]) + " " +
                    names[std::size_t(scene.surfaces[number].Brush(PlacedKinds[k]))]);
            }
        }
        for (const LwobTexture& texture : textures) {
            // A texture missing its size or centre fails, even if the list would otherwise match.
            if (!texture.sizeGiven || !texture.centreGiven) {
                return where + "a texture without its size or centre";
            }
            found.push_back(texture.kind + " " + texture.image);
        }
        if (found != expected) {
            return where + "textures that are not those of its pictures LWOB holds";
        }
    }
    return "";
}

} // namespace fuzzsupport
