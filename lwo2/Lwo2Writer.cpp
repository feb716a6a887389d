// The layout is LightWave 6's object format (the SDK's "LWO2"): FORM LWO2
// holding TAGS (every name a polygon tag may refer to), then per layer LAYR
// { number U2, flags U2, pivot VEC12, name S0, parent U2 }, PNTS { VEC12 * },
// BBOX { min VEC12, max VEC12 }, POLS { FACE, (count U2, vertex VX * count) * }
// and PTAG { SURF or PART, (polygon VX, tag U2) * }; last, a SURF { name S0,
// source S0, sub-chunks } for each surface, whose sub-chunks have 16-bit
// sizes. Strings (S0) end with a zero byte and are padded to even length;
// numbers are big-endian, FP4 IEEE single precision, angles in radians.
// Pictures are CLIP { index U4, STIL { name FNAM0 } } after TAGS; a layer's
// UV map VMAP { TXUV, 2, name S0, (point VX, u F4, v F4) * } follows its
// points, and VMAD { TXUV, 2, name S0, (point VX, polygon VX, u F4, v F4) * }
// its polygons; the surface's BLOK holds the image map on it.
#include "lwo2/Lwo2Writer.h"

#include "iff/IffStream.h"
#include "mesh/BrushMap.h"
#include "mesh/Export.h"
#include "system/Console.h"
#include "system/Writing.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace quadwise {

namespace {

// LAYR has no parent: the field is left out.
constexpr std::uint16_t SideFront = 1;
constexpr std::uint16_t SideBoth = 3;

std::uint32_t Bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void WriteString(IffStream& out, const std::string& text) {
    out.WriteBytes(text.c_str(), std::int32_t(text.size()) + 1);
    out.PadEven();
}

void WriteVector(IffStream& out, const std::array<float, 3>& v) {
    for (float c : v) {
        out.WriteU32(Bits(c));
    }
}

void WriteIndex(IffStream& out, std::uint32_t index) {
    std::uint8_t bytes[4];
    out.WriteBytes(bytes, std::int32_t(PutIndex(bytes, index)));
}

// A SURF sub-chunk of one FP4 and, where the format asks for one, the
// envelope index 0 (none).
void SubChunkFloat(IffStream& out, const char (&id)[5], float value, bool envelope) {
    out.WriteU32(FourCC(id));
    out.WriteU16(envelope ? 6 : 4);
    out.WriteU32(Bits(value));
    if (envelope) {
        out.WriteU16(0);
    }
}

// The brushes whose pictures are beside the object, by brush; none for others.
struct Pictures {
    const Scene& scene;
    const std::vector<std::string>* names;

    const SceneBrush* Of(const SceneSurface& surface, BrushKind kind) const {
        const SceneBrush* brush = PaintingBrush(scene, surface, kind);
        const auto number = std::size_t(surface.Brush(kind));
        return brush != nullptr && names != nullptr && number < names->size() &&
                       !(*names)[number].empty()
                   ? brush
                   : nullptr;
    }
    // Whether brush number places its picture on surface by a UV map.
    bool Places(const SceneSurface& surface, std::int32_t number) const {
        for (const BrushKind kind : PlacedKinds) {
            if (surface.Brush(kind) == number && Of(surface, kind) != nullptr) {
                return true;
            }
        }
        return false;
    }
};

// Sub-chunks with 16-bit sizes, nested, built in memory before they are
// written: a block's size is known only at its end.
class SubChunks {
  public:
    std::vector<std::uint8_t> bytes;

    void U16(std::uint32_t value) {
        bytes.push_back(std::uint8_t(value >> 8));
        bytes.push_back(std::uint8_t(value));
    }
    void U32(std::uint32_t value) {
        U16(value >> 16);
        U16(value & 0xFFFF);
    }
    void Text(const std::string& text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
        if (bytes.size() % 2 != 0) {
            bytes.push_back(0);
        }
    }
    void Vector(const std::array<float, 3>& v) {
        for (float c : v) {
            U32(Bits(c));
        }
    }
    // Opens a sub-chunk; Close patches its size.
    std::size_t Open(const char (&id)[5]) {
        U32(FourCC(id));
        U16(0);
        return bytes.size();
    }
    void Close(std::size_t body) {
        const std::size_t size = bytes.size() - body;
        bytes[body - 2] = std::uint8_t(size >> 8);
        bytes[body - 1] = std::uint8_t(size);
    }
    void U16s(const char (&id)[5], std::initializer_list<std::uint32_t> values) {
        const std::size_t body = Open(id);
        for (std::uint32_t value : values) {
            U16(value);
        }
        Close(body);
    }
    // A VEC12 and the envelope 0.
    void VectorEnvelope(const char (&id)[5], const std::array<float, 3>& v) {
        const std::size_t body = Open(id);
        Vector(v);
        U16(0);
        Close(body);
    }
};

// The image map: the picture of CLIP brush + 1 on the channel it paints
// (colour, reflection, transparency, bump), on the brush's UV map, wrapping
// as the brush does. The texture mapping is the identity, which a UV map
// needs none of but readers expect. Blocks of one surface are ordered by
// kind.
void WriteImageMap(IffStream& out, const SceneBrush& brush, std::size_t number) {
    constexpr std::uint32_t Channels[] = {FourCC("COLR"), FourCC("REFL"), FourCC("TRAN"),
                                          FourCC("BUMP")};
    const auto kind = std::size_t(brush.kind) < std::size(Channels) ? std::size_t(brush.kind) : 0;
    constexpr std::uint32_t ProjectionUv = 5;
    const auto wrap = [](PictureSampling sampling) {
        constexpr std::uint32_t WrapRepeat = 1, WrapMirror = 2, WrapEdge = 3;
        return sampling == PictureSampling::Repeat   ? WrapRepeat
               : sampling == PictureSampling::Mirror ? WrapMirror
                                                     : WrapEdge;
    };
    SubChunks block;
    const std::size_t blok = block.Open("BLOK");
    const std::size_t header = block.Open("IMAP");
    block.Text(std::string(1, char(0x80 + kind)));
    const std::size_t channel = block.Open("CHAN");
    block.U32(Channels[kind]);
    block.Close(channel);
    block.U16s("ENAB", {1});
    block.Close(header);
    const std::size_t mapping = block.Open("TMAP");
    block.VectorEnvelope("CNTR", {0.0f, 0.0f, 0.0f});
    block.VectorEnvelope("SIZE", {1.0f, 1.0f, 1.0f});
    block.VectorEnvelope("ROTA", {0.0f, 0.0f, 0.0f});
    block.U16s("CSYS", {0});
    block.Close(mapping);
    block.U16s("PROJ", {ProjectionUv});
    block.U16s("AXIS", {2});
    const std::size_t image = block.Open("IMAG");
    std::uint8_t index[4];
    const std::size_t indexBytes = PutIndex(index, std::uint32_t(number + 1));
    block.bytes.insert(block.bytes.end(), index, index + indexBytes);
    block.Close(image);
    block.U16s("WRAP", {wrap(SamplingAcross(brush)), wrap(SamplingDown(brush))});
    const std::size_t map = block.Open("VMAP");
    block.Text(Lwo2UvMapName(number));
    block.Close(map);
    block.Close(blok);
    out.WriteBytes(block.bytes.data(), std::int32_t(block.bytes.size()));
}

void WriteSurface(IffStream& out, const SceneSurface& surface, const Pictures& pictures) {
    WriteString(out, surface.name);
    WriteString(out, ""); // no source surface
    const std::uint32_t c = surface.colour;
    out.WriteU32(FourCC("COLR"));
    out.WriteU16(14);
    for (std::uint32_t channel : {(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}) {
        out.WriteU32(Bits(float(double(channel) / 255.0)));
    }
    out.WriteU16(0);
    if (surface.brightness != 0) {
        SubChunkFloat(out, "LUMI", float(Luminosity(surface)), true);
    }
    SubChunkFloat(out, "DIFF", 1.0f, true);
    SubChunkFloat(out, "SPEC", float(surface.specularGiven ? ColourAverage(surface.specular) : 0.0),
                  true);
    if (surface.specularGiven) {
        // LightWave's exponent is 2^(10 g + 2) for a glossiness g.
        const double glossiness =
            (std::log2(SpecularExponent(surface.properties.hardness)) - 2.0) / 10.0;
        SubChunkFloat(out, "GLOS", float(glossiness), true);
    }
    SubChunkFloat(out, "REFL", float(ColourAverage(surface.reflect)), true);
    SubChunkFloat(out, "TRAN", float(ColourAverage(surface.transmit)), true);
    if (RefractionShows(surface)) {
        SubChunkFloat(out, "RIND", float(RefractiveIndex(surface.properties.refraction)), true);
    }
    if (surface.smooth) {
        constexpr double Pi = 3.14159265358979323846;
        SubChunkFloat(out, "SMAN", float(SmoothingDegrees * Pi / 180.0), false);
    }
    out.WriteU32(FourCC("SIDE"));
    out.WriteU16(2);
    out.WriteU16(surface.doubleSided ? SideBoth : SideFront);
    if (pictures.Of(surface, BrushKind::Reflection) != nullptr) {
        // The surroundings as a spherical reflection map: its CLIP.
        constexpr std::uint32_t SphericalMap = 2;
        out.WriteU32(FourCC("RFOP"));
        out.WriteU16(2);
        out.WriteU16(SphericalMap);
        std::uint8_t index[4];
        const std::size_t indexBytes =
            PutIndex(index, std::uint32_t(surface.Brush(BrushKind::Reflection) + 1));
        out.WriteU32(FourCC("RIMG"));
        out.WriteU16(std::uint32_t(indexBytes));
        out.WriteBytes(index, std::int32_t(indexBytes));
    }
    for (const BrushKind kind : PlacedKinds) {
        if (const SceneBrush* brush = pictures.Of(surface, kind)) {
            WriteImageMap(out, *brush, std::size_t(surface.Brush(kind)));
        }
    }
}

// The UV maps of a layer's painted polygons: per brush, each point's value
// from the first corner on it, and every corner whose value differs (across
// a seam) as a value of its polygon. LightWave's v runs up.
void WriteUvMaps(IffStream& out, const SceneObject& object, const Pictures& pictures,
                 bool perPolygon) {
    std::vector<std::int32_t> brushes;
    for (const ScenePolygon& polygon : object.polygons) {
        const SceneSurface& surface = pictures.scene.surfaces[polygon.surface];
        for (const BrushKind kind : PlacedKinds) {
            const std::int32_t number = surface.Brush(kind);
            if (pictures.Of(surface, kind) != nullptr &&
                std::find(brushes.begin(), brushes.end(), number) == brushes.end()) {
                brushes.push_back(number);
            }
        }
    }
    for (const std::int32_t number : brushes) {
        const SceneBrush& brush = pictures.scene.brushes[std::size_t(number)];
        std::vector<std::array<float, 2>> pointValue(object.points.size());
        std::vector<bool> given(object.points.size(), false);
        out.BeginChunk(FourCC(perPolygon ? "VMAD" : "VMAP"));
        out.WriteU32(FourCC("TXUV"));
        out.WriteU16(2);
        WriteString(out, Lwo2UvMapName(std::size_t(number)));
        for (std::size_t i = 0; i < object.polygons.size(); ++i) {
            const ScenePolygon& polygon = object.polygons[i];
            if (!pictures.Places(pictures.scene.surfaces[polygon.surface], number)) {
                continue;
            }
            const auto coords = PolygonTexCoords(brush, object, polygon);
            for (std::uint32_t k = 0; k < polygon.cornerCount; ++k) {
                const std::uint32_t point = polygon.corners[k];
                // A point a polygon names twice has one value of that polygon.
                if (std::find(polygon.corners.begin(), polygon.corners.begin() + k, point) !=
                    polygon.corners.begin() + k) {
                    continue;
                }
                const std::array<float, 2> value{coords[k][0], float(1.0 - double(coords[k][1]))};
                if (!given[point]) {
                    given[point] = true;
                    pointValue[point] = value;
                    if (!perPolygon) {
                        WriteIndex(out, point);
                        out.WriteU32(Bits(value[0]));
                        out.WriteU32(Bits(value[1]));
                    }
                } else if (perPolygon && value != pointValue[point]) {
                    WriteIndex(out, point);
                    WriteIndex(out, std::uint32_t(i));
                    out.WriteU32(Bits(value[0]));
                    out.WriteU32(Bits(value[1]));
                }
            }
        }
        out.EndChunk();
    }
}

// The tags: every surface name, then every object name not already one,
// each once (a layer without polygons keeps its name in LAYR, and in TAGS
// for readers that list parts); tagOf gives a name's number.
std::vector<std::string> Tags(const Scene& scene, std::map<std::string, std::uint32_t>& tagOf) {
    std::vector<std::string> tags;
    auto add = [&](const std::string& name) {
        if (tagOf.emplace(name, std::uint32_t(tags.size())).second) {
            tags.push_back(name);
        }
    };
    for (const SceneSurface& surface : scene.surfaces) {
        add(surface.name);
    }
    for (const SceneObject& object : scene.objects) {
        add(object.name);
    }
    return tags;
}

void WriteLayer(IffStream& out, const Scene& scene, std::size_t number,
                const std::map<std::string, std::uint32_t>& tagOf, const Pictures& pictures) {
    const SceneObject& object = scene.objects[number];
    out.BeginChunk(FourCC("LAYR"));
    out.WriteU16(std::uint32_t(number));
    out.WriteU16(0);
    WriteVector(out, object.frame.origin);
    WriteString(out, object.name);
    if (object.parent >= 0) {
        out.WriteU16(std::uint32_t(object.parent));
    }
    out.EndChunk();
    if (object.points.empty()) {
        return;
    }
    out.BeginChunk(FourCC("PNTS"));
    std::array<float, 3> low = object.points[0], high = object.points[0];
    for (const auto& point : object.points) {
        WriteVector(out, point);
        for (std::size_t k = 0; k < 3; ++k) {
            low[k] = std::min(low[k], point[k]);
            high[k] = std::max(high[k], point[k]);
        }
    }
    out.EndChunk();
    out.BeginChunk(FourCC("BBOX"));
    WriteVector(out, low);
    WriteVector(out, high);
    out.EndChunk();
    if (object.polygons.empty()) {
        return;
    }
    WriteUvMaps(out, object, pictures, false);
    out.BeginChunk(FourCC("POLS"));
    out.WriteU32(FourCC("FACE"));
    for (const ScenePolygon& polygon : object.polygons) {
        out.WriteU16(polygon.cornerCount);
        for (std::uint32_t k = 0; k < polygon.cornerCount; ++k) {
            WriteIndex(out, polygon.corners[k]);
        }
    }
    out.EndChunk();
    out.BeginChunk(FourCC("PTAG"));
    out.WriteU32(FourCC("SURF"));
    for (std::size_t i = 0; i < object.polygons.size(); ++i) {
        WriteIndex(out, std::uint32_t(i));
        out.WriteU16(tagOf.at(scene.surfaces[object.polygons[i].surface].name));
    }
    out.EndChunk();
    out.BeginChunk(FourCC("PTAG"));
    out.WriteU32(FourCC("PART"));
    const std::uint32_t part = tagOf.at(object.name);
    for (std::size_t i = 0; i < object.polygons.size(); ++i) {
        WriteIndex(out, std::uint32_t(i));
        out.WriteU16(part);
    }
    out.EndChunk();
    WriteUvMaps(out, object, pictures, true);
}

bool WriteFile(const Scene& scene, const Destination& output, std::string& error,
               FailureKind& failure, const Pictures& pictures) {
    if (scene.objects.size() > Lwo2LayerLimit) {
        error = "The file holds " + std::to_string(scene.objects.size()) +
                " objects; one LWO2 object holds at most " + std::to_string(Lwo2LayerLimit) +
                " layers";
        failure = FailureKind::TooLarge;
        return false;
    }
    std::map<std::string, std::uint32_t> tagOf;
    const std::vector<std::string> tags = Tags(scene, tagOf);
    if (tags.size() > Lwo2TagLimit) {
        error = "The objects need " + std::to_string(tags.size()) +
                " surface and object names; one LWO2 object holds at most " +
                std::to_string(Lwo2TagLimit);
        failure = FailureKind::TooLarge;
        return false;
    }
    // IFF sizes here are counted in 31 bits: a bound on the bytes before any are written.
    std::uint64_t bytes = 1024;
    for (const SceneObject& object : scene.objects) {
        bytes += 64 + object.name.size() + 12 * std::uint64_t(object.points.size()) +
                 30 * std::uint64_t(object.polygons.size());
    }
    for (const std::string& tag : tags) {
        bytes += 2 + tag.size() + 160;
    }
    // A painted polygon's corners in the UV maps, each at most a point and
    // polygon index and two values, in VMAP and in VMAD; each picture's texture.
    for (const SceneObject& object : scene.objects) {
        bytes += 64 + 2 * 4 * 16 * std::uint64_t(object.polygons.size());
    }
    bytes += 512 * std::uint64_t(scene.brushes.size());
    if (bytes > 0x7FFFFFFFu) {
        error = "The objects need more than 2 GiB; an IFF file of this writer holds less";
        failure = FailureKind::TooLarge;
        return false;
    }
    const char* outputName = output.name;
    IffStream out;
    errno = 0;
    if (!out.CreateForm(output.Open(), FourCC("LWO2"))) {
        error =
            std::string("Cannot create '") + outputName + "': " + std::strerror(out.failureCode);
        failure = FailureKind::Write;
        return false;
    }
    std::size_t points = 0, polygons = 0;
    for (const SceneObject& object : scene.objects) {
        points += object.points.size();
        polygons += object.polygons.size();
    }
    Print("Writing %zu layers, %zu surfaces, %zu points and %zu polygons\n", scene.objects.size(),
          scene.surfaces.size(), points, polygons);
    out.BeginChunk(FourCC("TAGS"));
    for (const std::string& tag : tags) {
        WriteString(out, tag);
    }
    out.EndChunk();
    for (std::size_t i = 0; pictures.names != nullptr && i < scene.brushes.size(); ++i) {
        const std::string& name = i < pictures.names->size() ? (*pictures.names)[i] : "";
        if (name.empty() || !scene.brushes[i].Painted()) {
            continue;
        }
        out.BeginChunk(FourCC("CLIP"));
        out.WriteU32(std::uint32_t(i + 1));
        out.WriteU32(FourCC("STIL"));
        out.WriteU16(std::uint32_t((name.size() + 2) / 2 * 2));
        WriteString(out, name);
        out.EndChunk();
    }
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
        WriteLayer(out, scene, i, tagOf, pictures);
    }
    for (const SceneSurface& surface : scene.surfaces) {
        out.BeginChunk(FourCC("SURF"));
        WriteSurface(out, surface, pictures);
        out.EndChunk();
    }
    if (!out.FinishForm()) {
        error = std::string("Cannot write '") + outputName + "': " + std::strerror(out.failureCode);
        failure = FailureKind::Write;
        return false;
    }
    return true;
}

} // namespace

std::size_t PutIndex(std::uint8_t* bytes, std::uint32_t index) {
    if (index < 0xFF00) {
        bytes[0] = std::uint8_t(index >> 8);
        bytes[1] = std::uint8_t(index);
        return 2;
    }
    bytes[0] = 0xFF;
    bytes[1] = std::uint8_t(index >> 16);
    bytes[2] = std::uint8_t(index >> 8);
    bytes[3] = std::uint8_t(index);
    return 4;
}

std::string Lwo2UvMapName(std::size_t brush) {
    return "Brush " + std::to_string(brush + 1);
}

bool WriteLwo2Scene(const Scene& scene, const Destination& output, std::string& error,
                    FailureKind* kind, const std::vector<std::string>* pictureNames) {
    const Pictures pictures{scene, pictureNames};
    return WriteWithoutThrowing(output.name, error, kind, [&](FailureKind& failure) {
        return WriteFile(scene, output, error, failure, pictures);
    });
}

} // namespace quadwise
