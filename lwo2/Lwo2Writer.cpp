// The layout is LightWave 6's object format (the SDK's "LWO2"): FORM LWO2
// holding TAGS (every name a polygon tag may refer to), then per layer LAYR
// { number U2, flags U2, pivot VEC12, name S0, parent U2 }, PNTS { VEC12 * },
// BBOX { min VEC12, max VEC12 }, POLS { FACE, (count U2, vertex VX * count) * }
// and PTAG { SURF or PART, (polygon VX, tag U2) * }; last, a SURF { name S0,
// source S0, sub-chunks } for each surface, whose sub-chunks have 16-bit
// sizes. Strings (S0) end with a zero byte and are padded to even length;
// numbers are big-endian, FP4 IEEE single precision, angles in radians.
#include "lwo2/Lwo2Writer.h"

#include "iff/IffStream.h"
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

void WriteSurface(IffStream& out, const SceneSurface& surface) {
    WriteString(out, surface.name);
    WriteString(out, ""); // no source surface
    const std::uint32_t c = surface.colour;
    out.WriteU32(FourCC("COLR"));
    out.WriteU16(14);
    for (std::uint32_t channel : {(c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}) {
        out.WriteU32(Bits(float(double(channel) / 255.0)));
    }
    out.WriteU16(0);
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
                const std::map<std::string, std::uint32_t>& tagOf) {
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
}

bool WriteFile(const Scene& scene, const char* outputName, std::string& error,
               FailureKind& failure) {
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
    if (bytes > 0x7FFFFFFFu) {
        error = "The objects need more than 2 GiB; an IFF file of this writer holds less";
        failure = FailureKind::TooLarge;
        return false;
    }
    IffStream out;
    if (!out.CreateForm(outputName, FourCC("LWO2"))) {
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
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
        WriteLayer(out, scene, i, tagOf);
    }
    for (const SceneSurface& surface : scene.surfaces) {
        out.BeginChunk(FourCC("SURF"));
        WriteSurface(out, surface);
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

bool WriteLwo2Scene(const Scene& scene, const char* outputName, std::string& error,
                    FailureKind* kind) {
    return WriteWithoutThrowing(outputName, error, kind, [&](FailureKind& failure) {
        return WriteFile(scene, outputName, error, failure);
    });
}

} // namespace quadwise
