// The whole-file conversion on hostile input, through the public library from
// memory: every object of the file through the stages, the scene written in
// every format to memory, each the same bytes as the writer puts in a file,
// and each read back. The plain data must hold every index within its table. The LWOB
// must come from the input: every point one that a points table of the input
// holds, or for a primitive sphere one on its sphere; every
// surface's colour, reflection, transmission and specular colour three bytes
// of the input or the default; every polygon's corners and surface within
// their tables. The glb must read in tinygltf with every index within its
// primitive, finite positions and unit normals, a material for every
// primitive; the OBJ and MTL must be UTF-8 whose faces name only points,
// normals and materials given; the LWO2 must parse, every size, string and
// index within bounds, with a layer per object holding that object's points
// and polygons. No writer may fail on a scene it was given.
// Each input is converted with Quadwise's greedy merge and with the best
// pairing into quads, and the best pairing's polygons must hold the triangles
// the stages made, each exactly once.
// Every brush is given a small picture before the writers run, so that each
// takes its painted path, and what each writes of the pictures must read
// back (fuzz/PaintedCheck.h): every painted polygon's coordinates finite.
// The report's data of the scene, converted or stopped in a stage, must read
// as the page reads it, every index within its object's points.
#include "FuzzSupport.h"
#include "PaintedCheck.h"
#include "formats/FormatCheck.h"
#include "support/LwobCheck.h"

#include "api/Formats.h"
#include "api/Internals.h"
#include "convert/ConvertFile.h"
#include "gltf/GlbWriter.h"
#include "lightwave/SceneWriter.h"
#include "lwo2/Lwo2Writer.h"
#include "obj/ObjWriter.h"
#include "quads/BestPairing.h"
#include "report/ViewData.h"
#include "support/Lwo2Reader.h"
#include "support/LwobReader.h"
#include "support/ViewDataReader.h"
#include "system/System.h"
#include "system/WholeFile.h"

#include <quadwise/quadwise.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace quadwise;
namespace api = quadwise::api;

namespace {

std::uint32_t Bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// True when the word's red, green and blue stand one after another in the input.
bool InInput(std::uint32_t rgb, const std::uint8_t* data, std::size_t size) {
    const std::uint8_t bytes[3] = {std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8),
                                   std::uint8_t(rgb)};
    for (std::size_t at = 0; size >= 3 && at <= size - 3; ++at) {
        if (std::memcmp(data + at, bytes, 3) == 0) {
            return true;
        }
    }
    return false;
}

void CheckSurfaces(const Scene& scene, const std::uint8_t* data, std::size_t size) {
    for (const SceneSurface& surface : scene.surfaces) {
        if (surface.colour > 0xFFFFFF || surface.reflect > 0xFFFFFF ||
            surface.transmit > 0xFFFFFF) {
            fuzzsupport::Fail("surface '" + surface.name + "' has a word beyond 24 bits");
        }
        if (surface.colour != 0xFFFFFF && !InInput(surface.colour, data, size)) {
            fuzzsupport::Fail("surface '" + surface.name + "' has a colour the input lacks");
        }
        if (surface.reflect != 0 && !InInput(surface.reflect, data, size)) {
            fuzzsupport::Fail("surface '" + surface.name + "' has a reflection the input lacks");
        }
        if (surface.transmit != 0 && !InInput(surface.transmit, data, size)) {
            fuzzsupport::Fail("surface '" + surface.name + "' has a transmission the input lacks");
        }
        if (surface.specularGiven && !InInput(surface.specular, data, size)) {
            fuzzsupport::Fail("surface '" + surface.name +
                              "' has a specular colour the input lacks");
        }
    }
}

void CheckWritten(const Scene& scene, const std::vector<std::string>& pictures,
                  const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> bytes;
    if (!fuzzsupport::ReadFile(fuzzsupport::OutputPath(), bytes)) {
        fuzzsupport::Fail("the conversion succeeded but wrote no file");
    }
    if (const std::string fault = fuzzsupport::CheckPaintedLwob(scene, pictures, bytes);
        !fault.empty()) {
        fuzzsupport::Fail("the written LWOB's textures: " + fault);
    }
    LwobObject written;
    if (const std::string fault = ParseLwob(bytes.data(), bytes.size(), written); !fault.empty()) {
        fuzzsupport::Fail("the written LWOB does not parse: " + fault);
    }
    if (written.surfaces.size() != scene.surfaces.size()) {
        fuzzsupport::Fail("SRFS does not name every surface");
    }
    const auto filePoints = testsupport::InputPoints(data, size);
    std::size_t i = 0;
    for (const SceneObject& object : scene.objects) {
        for (std::size_t k = 0; k < object.points.size() && i < written.points.size(); ++k, ++i) {
            const auto& point = written.points[i];
            if (object.sphere) {
                // On the sphere to single precision, about its position.
                double squared = 0, scale = object.radius;
                for (std::size_t c = 0; c < 3; ++c) {
                    const double d = double(point[c]) - double(object.frame.origin[c]);
                    squared += d * d;
                    scale = std::max(scale, std::fabs(double(object.frame.origin[c])));
                }
                if (!(std::fabs(std::sqrt(squared) - object.radius) <= 1e-6 * scale)) {
                    fuzzsupport::Fail("point " + std::to_string(i) + " is off its sphere");
                }
            } else if (filePoints.count({Bits(point[0]), Bits(point[1]), Bits(point[2])}) == 0) {
                fuzzsupport::Fail("point " + std::to_string(i) +
                                  " is in no points table of the input");
            }
        }
    }
    if (i != written.points.size()) {
        fuzzsupport::Fail("PNTS holds other points than the objects");
    }
    for (const LwobPolygon& polygon : written.polygons) {
        if (polygon.surface < 1 || std::size_t(polygon.surface) > written.surfaces.size()) {
            fuzzsupport::Fail("a polygon names surface " + std::to_string(polygon.surface));
        }
        if (polygon.vertices.size() != 3 && polygon.vertices.size() != 4) {
            fuzzsupport::Fail("a polygon of " + std::to_string(polygon.vertices.size()) +
                              " corners");
        }
        for (std::uint16_t corner : polygon.vertices) {
            if (corner >= written.points.size()) {
                fuzzsupport::Fail("a polygon names point " + std::to_string(corner));
            }
        }
    }
}

std::string ReadText(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!fuzzsupport::ReadFile(path, bytes)) {
        fuzzsupport::Fail("the writer succeeded but wrote no " + path);
    }
    return std::string(bytes.begin(), bytes.end());
}

void CheckLwo2(const Scene& scene, const std::vector<std::string>& pictures) {
    const std::string path = fuzzsupport::ScratchPath("output2.lwo");
    std::string error;
    if (!WriteLwo2Scene(scene, path.c_str(), error, nullptr, &pictures)) {
        fuzzsupport::Fail("the LWO2 writer failed: " + error);
    }
    std::vector<std::uint8_t> bytes;
    if (!fuzzsupport::ReadFile(path, bytes)) {
        fuzzsupport::Fail("the LWO2 writer succeeded but wrote no file");
    }
    Lwo2Object written;
    if (const std::string fault = ParseLwo2(bytes.data(), bytes.size(), written); !fault.empty()) {
        fuzzsupport::Fail("the written LWO2: " + fault);
    }
    if (const std::string fault = fuzzsupport::CheckPaintedLwo2(scene, pictures, bytes);
        !fault.empty()) {
        fuzzsupport::Fail("the written LWO2's pictures: " + fault);
    }
    if (written.layers.size() != scene.objects.size() ||
        written.surfaces.size() != scene.surfaces.size()) {
        fuzzsupport::Fail("the LWO2 holds other layers or surfaces than the scene");
    }
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
        const SceneObject& object = scene.objects[i];
        const Lwo2Layer& layer = written.layers[i];
        if (layer.parent != object.parent || layer.points.size() != object.points.size() ||
            layer.polygons.size() != object.polygons.size()) {
            fuzzsupport::Fail("layer " + std::to_string(i) + " is not its object");
        }
        for (std::size_t k = 0; k < object.points.size(); ++k) {
            for (std::size_t c = 0; c < 3; ++c) {
                if (Bits(layer.points[k][c]) != Bits(object.points[k][c])) {
                    fuzzsupport::Fail("layer " + std::to_string(i) + " moves a point");
                }
            }
        }
        for (std::size_t k = 0; k < object.polygons.size(); ++k) {
            const ScenePolygon& polygon = object.polygons[k];
            const auto& read = layer.polygons[k];
            if (read.size() != polygon.cornerCount ||
                !std::equal(read.begin(), read.end(), polygon.corners.begin()) ||
                layer.surfaceTags[k] < 0 ||
                written.tags[std::size_t(layer.surfaceTags[k])] !=
                    scene.surfaces[polygon.surface].name) {
                fuzzsupport::Fail("layer " + std::to_string(i) + " changes a polygon");
            }
        }
    }
}

void CheckTodaysFormats(const Scene& scene, const std::vector<std::string>& pictures) {
    const std::string glb = fuzzsupport::ScratchPath("output.glb");
    std::string error;
    if (!WriteGlbScene(scene, glb.c_str(), error)) {
        fuzzsupport::Fail("the glb writer failed: " + error);
    }
    std::vector<std::uint8_t> bytes;
    if (!fuzzsupport::ReadFile(glb, bytes)) {
        fuzzsupport::Fail("the glb writer succeeded but wrote no file");
    }
    if (const std::string fault = testsupport::CheckGlb(bytes); !fault.empty()) {
        fuzzsupport::Fail("the written glb: " + fault);
    }
    if (const std::string fault = fuzzsupport::CheckPaintedGlb(scene, bytes); !fault.empty()) {
        fuzzsupport::Fail("the written glb's pictures: " + fault);
    }
    const std::string obj = fuzzsupport::ScratchPath("output.obj");
    const std::string mtl = fuzzsupport::ScratchPath("output.mtl");
    if (!WriteObjScene(scene, obj.c_str(), mtl.c_str(), "output.mtl", {}, error)) {
        fuzzsupport::Fail("the OBJ writer failed: " + error);
    }
    if (const std::string fault = testsupport::CheckObj(ReadText(obj), ReadText(mtl));
        !fault.empty()) {
        fuzzsupport::Fail("the written OBJ: " + fault);
    }
    // Once more with the pictures beside it, when there are any: faces then
    // give a texture coordinate per corner.
    if (std::all_of(pictures.begin(), pictures.end(),
                    [](const std::string& name) { return name.empty(); })) {
        return;
    }
    if (!WriteObjScene(scene, obj.c_str(), mtl.c_str(), "output.mtl", pictures, error)) {
        fuzzsupport::Fail("the OBJ writer failed with pictures: " + error);
    }
    if (const std::string fault =
            fuzzsupport::CheckPaintedObj(scene, pictures, ReadText(obj), ReadText(mtl));
        !fault.empty()) {
        fuzzsupport::Fail("the written OBJ with pictures: " + fault);
    }
}

// The points of a triangle, as a set.
std::array<std::uint32_t, 3> Sorted(std::array<std::uint32_t, 3> corners) {
    std::sort(corners.begin(), corners.end());
    return corners;
}

using Triangles = std::vector<std::array<std::uint32_t, 3>>;

// The triangles of every converted object as point sets, in order; a quad
// stands for the two it was joined from, corners 0, 1, 3 and 1, 2, 3.
std::vector<Triangles> Covered(const Scene& scene) {
    std::vector<Triangles> objects;
    for (const SceneObject& object : scene.objects) {
        if (!object.converted) {
            continue;
        }
        Triangles written;
        for (const ScenePolygon& polygon : object.polygons) {
            const auto& q = polygon.corners;
            if (polygon.cornerCount == 3) {
                written.push_back(Sorted({q[0], q[1], q[2]}));
            } else {
                written.push_back(Sorted({q[0], q[1], q[3]}));
                written.push_back(Sorted({q[1], q[2], q[3]}));
            }
        }
        std::sort(written.begin(), written.end());
        objects.push_back(std::move(written));
    }
    return objects;
}

const char* JoinNone(const std::vector<QuadPair>&, std::vector<QuadPair>& chosen) {
    chosen.clear();
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::SetUp();
    return 0;
}

// The report's data as the page reads it: every array whole, every index of
// a point within the object's points, the triangles' surfaces and the
// texture coordinates one for each.
void CheckViewData(const Scene& scene) {
    const nlohmann::json data = testsupport::RegisteredData(ViewDataScript("k", scene));
    if (!data.is_object() || !data["objects"].is_array() || !data["surfaces"].is_array()) {
        fuzzsupport::Fail("the report's data does not read");
    }
    for (const nlohmann::json& object : data["objects"]) {
        std::vector<float> points;
        if (!testsupport::DecodeNumbers(object["points"], points) || points.size() % 3 != 0) {
            fuzzsupport::Fail("the report's data has no whole points");
        }
        const std::size_t count = points.size() / 3;
        std::size_t triangles = 0;
        for (const char* key : {"loaded", "triangles", "holes", "crowded"}) {
            if (!object.contains(key)) {
                continue;
            }
            const std::vector<std::uint32_t> indices = testsupport::Indices(object[key], count);
            if (indices.empty() || indices.size() % (key[0] == 'l' || key[0] == 't' ? 3 : 2) != 0 ||
                std::any_of(indices.begin(), indices.end(),
                            [&](std::uint32_t i) { return i >= count; })) {
                fuzzsupport::Fail(std::string("the report's data has its ") + key +
                                  " outside its points");
            }
            if (key[0] == 't') {
                triangles = indices.size() / 3;
            }
        }
        if (object.contains("triangles") &&
            (object.contains("surfaces")
                 ? testsupport::Numbers<std::uint32_t>(object["surfaces"]).size() != triangles
                 : !object["surface"].is_number_unsigned())) {
            fuzzsupport::Fail("the report's data has not one surface a triangle");
        }
        if (object.contains("uvs")) {
            const auto uvs = testsupport::Numbers<float>(object["uvs"]);
            if (uvs.size() != 6 * triangles ||
                !std::all_of(uvs.begin(), uvs.end(), [](float v) { return std::isfinite(v); })) {
                fuzzsupport::Fail("the report's data has texture coordinates amiss");
            }
        }
    }
}

namespace {

// The plain data as a caller copies it: every index within its table, a
// normal and texture coordinates for every corner.
void CheckPublicScene(const api::Scene& scene) {
    for (const api::Object& object : scene.objects) {
        if (object.parent >= std::int32_t(scene.objects.size()) ||
            object.parent >= std::int32_t(&object - scene.objects.data())) {
            fuzzsupport::Fail("an object's parent is not an earlier object");
        }
        std::size_t corners = 0;
        for (const api::Polygon& polygon : object.polygons) {
            if ((polygon.cornerCount != 3 && polygon.cornerCount != 4) ||
                polygon.surface >= scene.surfaces.size()) {
                fuzzsupport::Fail("a polygon of the plain data is amiss");
            }
            for (std::uint32_t k = 0; k < polygon.cornerCount; ++k) {
                if (polygon.corners[k] >= object.points.size()) {
                    fuzzsupport::Fail("a polygon's corner lies outside its points");
                }
            }
            corners += polygon.cornerCount;
        }
        if (object.hasMesh && object.cornerNormals.size() != corners) {
            fuzzsupport::Fail("not one normal a corner");
        }
        for (const std::uint32_t normal : object.cornerNormals) {
            if (normal >= object.normals.size()) {
                fuzzsupport::Fail("a corner's normal lies outside the normals");
            }
        }
        for (const api::TexCoordSet& set : object.texCoords) {
            if (set.brush >= scene.brushes.size() || set.corners.size() != corners) {
                fuzzsupport::Fail("a texture coordinate set is amiss");
            }
        }
    }
    for (const api::Surface& surface : scene.surfaces) {
        for (const std::int32_t brush : surface.brushes) {
            if (brush >= std::int32_t(scene.brushes.size())) {
                fuzzsupport::Fail("a surface's brush lies outside the brushes");
            }
        }
    }
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    const std::string text = ReadText(path);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Every format written to memory through the library: it fails only where
// the scene is too large for the format, and its bytes, and those of the
// file beside it, are what the format's writer puts in files.
void CheckWrittenInMemory(const api::Conversion& conversion) {
    const Scene& scene = *api::InternalScene(conversion);
    for (std::size_t row = 0; row < OutputFormats().size(); ++row) {
        const OutputFormat& format = OutputFormats()[row];
        const std::string output = fuzzsupport::OutputPath() + format.extension;
        const api::Written written = api::Write(conversion, api::Format(row), output);
        if (!written) {
            if (written.failure != api::Failure::TooLarge || written.error.empty()) {
                fuzzsupport::Fail(std::string("writing ") + format.name +
                                  " to memory failed: " + written.error);
            }
            continue;
        }
        OutputFiles files;
        files.output = output;
        if (*format.companionExtension != 0) {
            files.companion = CompanionName(output, format.companionExtension);
            files.companionName = files.companion.substr(files.companion.rfind('/') + 1);
        }
        files.pictureNames.assign(scene.brushes.size(), "");
        std::string error;
        FailureKind kind = FailureKind::None;
        if (!format.write(scene, files, WriteSettings{}, error, kind)) {
            fuzzsupport::Fail(std::string("the ") + format.name +
                              " writer failed on a file where memory did not: " + error);
        }
        if (ReadBytes(output) != written.output ||
            (!files.companion.empty() &&
             (written.beside.empty() || ReadBytes(files.companion) != written.beside[0].bytes))) {
            fuzzsupport::Fail(std::string("the ") + format.name +
                              " written to memory differs from the file");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::WriteInput(data, size);
    const std::uint64_t held = MemoryInUse();
    // The triangles as the stages leave them, joined into nothing: the best
    // pairing must cover each once. (Quadwise's greedy merge, kept as it is,
    // may join a face with a neighbour that lacks the side's points when a
    // damaged face's corners are not its edges' ends.)
    std::vector<Triangles> unjoined;
    {
        const FileConversion conversion =
            ConvertFileBytes(data, size, nullptr, QuadMerge{CoplanarAgreement, JoinNone, true});
        unjoined = Covered(conversion.scene);
    }
    for (const api::QuadPairing pairing : {api::QuadPairing::Greedy, api::QuadPairing::Best}) {
        fuzzsupport::RemoveOutput();
        api::LoadOptions options;
        options.quads = pairing;
        // No picture is looked for: the brushes are painted below, baked
        // as the library bakes them, without starting a decoder.
        options.pictures = [](std::string_view) { return std::nullopt; };
        const api::Conversion conversion = api::Load(data, size, options);
        if (conversion.converted == nullptr) {
            fuzzsupport::Fail("a load without a conversion behind it: " + conversion.error);
        }
        CheckPublicScene(conversion.scene);
        if (conversion) {
            CheckWrittenInMemory(conversion);
            Scene scene = *api::InternalScene(conversion);
            CheckSurfaces(scene, data, size);
            if (pairing == api::QuadPairing::Best && Covered(scene) != unjoined) {
                fuzzsupport::Fail("the best pairing does not cover every triangle once");
            }
            for (SceneBrush& brush : scene.brushes) {
                brush.problem.clear();
            }
            const std::vector<std::string> pictures =
                fuzzsupport::PaintForFuzzing(scene, data, size);
            if (const std::string fault = fuzzsupport::CheckTexCoords(scene); !fault.empty()) {
                fuzzsupport::Fail("texture coordinates: " + fault);
            }
            CheckViewData(scene);
            std::string error;
            if (WriteLwobScene(scene, fuzzsupport::OutputPath().c_str(), error, nullptr,
                               &pictures)) {
                CheckWritten(scene, pictures, data, size);
            }
            // The LWOB alone may fail, for more points than it can number.
            CheckLwo2(scene, pictures);
            CheckTodaysFormats(scene, pictures);
        } else if (conversion.error.empty()) {
            fuzzsupport::Fail("a failed conversion without a reason");
        } else {
            CheckViewData(*api::InternalScene(conversion));
        }
    }
    if (MemoryInUse() != held) {
        fuzzsupport::Fail("the conversion kept " + std::to_string(MemoryInUse() - held) +
                          " bytes of the memory budget");
    }
    return 0;
}
