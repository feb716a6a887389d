// Points and polygons go out exactly as Quadwise writes them for one object,
// so a file of one object in one look gives the same SRFS, PNTS and POLS.
#include "lightwave/SceneWriter.h"

#include "iff/IffStream.h"
#include "lightwave/ChunkWriters.h"
#include "mesh/BrushMap.h"
#include "mesh/Export.h"
#include "system/Console.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace quadwise {

namespace {

constexpr std::uint16_t FlagSmoothing = 4;
constexpr std::uint16_t FlagDoubleSided = 256;
// Wider than any angle between two faces that meet at a hard corner by
// design, so smoothing rounds the curves and leaves those corners hard.
constexpr float SmoothingAngle = float(SmoothingDegrees);
static_assert(double(SmoothingAngle) == SmoothingDegrees, "SMAN must hold the angle exactly");

// A SURF sub-chunk: ID, 16-bit size, the data (even in size here).
void SubChunkU16(IffStream& out, const char (&id)[5], std::uint32_t value) {
    out.WriteU32(FourCC(id));
    out.WriteU16(2);
    out.WriteU16(value);
}

void SubChunkVector(IffStream& out, const char (&id)[5], const std::array<float, 3>& v) {
    out.WriteU32(FourCC(id));
    out.WriteU16(12);
    for (float c : v) {
        out.WriteU32(FloatBits(c));
    }
}

void SubChunkText(IffStream& out, std::uint32_t id, const std::string& text) {
    const std::size_t bytes = (text.size() + 2) / 2 * 2;
    out.WriteU32(id);
    out.WriteU16(std::uint32_t(bytes));
    out.WriteBytes(text.c_str(), std::int32_t(text.size()) + 1);
    out.PadEven();
}

constexpr std::uint16_t TextureAxisZ = 4;
// TWRP's modes.
constexpr std::uint16_t WrapClamp = 1;
constexpr std::uint16_t WrapRepeat = 2;
constexpr std::uint16_t WrapMirror = 3;

std::uint16_t TextureWrap(PictureSampling sampling) {
    switch (sampling) {
    case PictureSampling::Repeat:
        return WrapRepeat;
    case PictureSampling::Mirror:
        return WrapMirror;
    case PictureSampling::Clamp:
        break;
    }
    return WrapClamp;
}

// The brush as a planar image map along Z. Imagine's picture spans the
// brush's X over its X size from the position, and its Z over the Z size;
// LightWave's whole stored picture spans TSIZ's x and y about TCTR. So TSIZ
// is each size grown by the picture's border (the stored picture's width over
// the rectangle's), the Y size passing as the depth, and TCTR the middle of
// the stored picture: the position plus half of each size along the brush's X
// and Z, moved by half the difference of the borders where they differ (the
// left and top ones are the smaller), rows counting down Z.
void WriteTexture(IffStream& out, const SceneBrush& brush, const std::string& picture) {
    // A texture block opens with what it textures: colour, reflection,
    // transparency or bump.
    constexpr std::uint32_t Textures[] = {FourCC("CTEX"), FourCC("RTEX"), FourCC("TTEX"),
                                          FourCC("BTEX")};
    const auto kind = std::size_t(brush.kind);
    const double across = double(brush.size[0]) / double(brush.across); // a pixel's width
    const double down = double(brush.size[2]) / double(brush.down);
    const double right = (double(brush.width - brush.across) / 2.0 - double(brush.left)) * across;
    const double lower = (double(brush.height - brush.down) / 2.0 - double(brush.top)) * down;
    std::array<float, 3> centre{}, size{};
    for (std::size_t k = 0; k < 3; ++k) {
        centre[k] = float(double(brush.position[k]) +
                          double(brush.axes[0][k]) * (double(brush.size[0]) / 2.0 + right) +
                          double(brush.axes[2][k]) * (double(brush.size[2]) / 2.0 - lower));
    }
    size[0] = float(across * double(brush.width));
    size[1] = float(down * double(brush.height));
    size[2] = brush.size[1];
    SubChunkText(out, Textures[kind < std::size(Textures) ? kind : 0], "Planar Image Map");
    SubChunkText(out, FourCC("TIMG"), picture);
    // No pixel blending: a brush's pixels stay square, as Imagine paints them.
    SubChunkU16(out, "TFLG", TextureAxisZ);
    SubChunkVector(out, "TSIZ", size);
    SubChunkVector(out, "TCTR", centre);
    out.WriteU32(FourCC("TWRP"));
    out.WriteU16(4);
    out.WriteU16(TextureWrap(SamplingAcross(brush)));
    out.WriteU16(TextureWrap(SamplingDown(brush)));
    if (brush.kind == BrushKind::Altitude) {
        // The picture's full range raises the surface by its own amplitude.
        out.WriteU32(FourCC("TAMP"));
        out.WriteU16(4);
        out.WriteU32(FloatBits(1.0f));
    }
}

// The picture of each kind of brush that LWOB holds for a surface, by kind;
// an empty name for none.
using SurfacePictures = std::array<std::pair<const SceneBrush*, std::string>, BrushKinds>;

void WriteSurface(IffStream& out, const SceneSurface& surface, const SurfacePictures& pictures) {
    const std::string& name = surface.name;
    out.WriteBytes(name.c_str(), std::int32_t(name.size()) + 1);
    out.PadEven();
    const std::uint8_t colour[4] = {std::uint8_t(surface.colour >> 16),
                                    std::uint8_t(surface.colour >> 8), std::uint8_t(surface.colour),
                                    0};
    out.WriteU32(FourCC("COLR"));
    out.WriteU16(4);
    out.WriteBytes(colour, 4);
    SubChunkU16(out, "FLAG",
                (surface.smooth ? FlagSmoothing : 0) | (surface.doubleSided ? FlagDoubleSided : 0));
    if (surface.brightness != 0) {
        // Of 256, rounded to nearest.
        SubChunkU16(out, "LUMI", (std::uint32_t(surface.brightness) * 256 + 127) / 255);
    }
    SubChunkU16(out, "DIFF", 256);
    if (surface.specularGiven) {
        SubChunkU16(out, "SPEC", LwobPercent(surface.specular));
    }
    SubChunkU16(out, "REFL", LwobPercent(surface.reflect));
    SubChunkU16(out, "TRAN", LwobPercent(surface.transmit));
    if (surface.specularGiven) {
        // LightWave's glossiness is the highlight's exponent, 16 to 1024.
        SubChunkU16(out, "GLOS",
                    std::uint32_t(std::lround(SpecularExponent(surface.properties.hardness))));
    }
    if (const auto& [reflection, picture] = pictures[std::size_t(BrushKind::Reflection)];
        reflection != nullptr) {
        // The surroundings as a spherical reflection map.
        constexpr std::uint32_t SphericalMap = 2;
        SubChunkU16(out, "RFLT", SphericalMap);
        SubChunkText(out, FourCC("RIMG"), picture);
    }
    if (RefractionShows(surface)) {
        out.WriteU32(FourCC("RIND"));
        out.WriteU16(4);
        out.WriteU32(FloatBits(float(RefractiveIndex(surface.properties.refraction))));
    }
    if (surface.smooth) {
        out.WriteU32(FourCC("SMAN"));
        out.WriteU16(4);
        out.WriteU32(FloatBits(SmoothingAngle));
    }
    for (const BrushKind kind :
         {BrushKind::Colour, BrushKind::Reflect, BrushKind::Filter, BrushKind::Altitude}) {
        const auto& [brush, picture] = pictures[std::size_t(kind)];
        if (brush != nullptr) {
            WriteTexture(out, *brush, picture);
        }
    }
}

} // namespace

bool LwobHoldsBrush(const SceneBrush& brush, std::string& why) {
    if (brush.kind == BrushKind::Reflection) {
        return true; // a reflection map surrounds the object, unplaced
    }
    if ((brush.wrapFlags & BrushWrapBits) != BrushFlat) {
        why = "LWOB's image maps cannot hold a wrapped brush";
        return false;
    }
    constexpr float Slack = 1e-5f;
    const auto along = [&](const std::array<float, 3>& axis, std::size_t k) {
        for (std::size_t i = 0; i < 3; ++i) {
            if (std::fabs(axis[i] - (i == k ? 1.0f : 0.0f)) > Slack) {
                return false;
            }
        }
        return true;
    };
    if (!along(brush.axes[0], 0) || !along(brush.axes[2], 1)) {
        why = "LWOB's image maps cannot hold a turned brush";
        return false;
    }
    return true;
}

std::uint32_t LwobPercent(std::uint32_t rgb) {
    // The sum / 765 of 256, rounded to nearest.
    return (ChannelSum(rgb) * 256 + 382) / 765;
}

bool WriteLwobScene(const Scene& scene, const Destination& output, std::string& error,
                    FailureKind* kind, const std::vector<std::string>* pictureNames) {
    FailureKind unused;
    FailureKind& failure = kind != nullptr ? *kind : unused;
    std::size_t pointCount = 0;
    std::size_t polygonCount = 0;
    for (const SceneObject& object : scene.objects) {
        pointCount += object.points.size();
        polygonCount += object.polygons.size();
    }
    if (pointCount > LwobPointLimit) {
        error = "The objects hold " + std::to_string(pointCount) +
                " points in all; one LWOB object holds at most " + std::to_string(LwobPointLimit);
        failure = FailureKind::TooLarge;
        return false;
    }
    if (scene.surfaces.size() > LwobSurfaceLimit) {
        error = "The objects use " + std::to_string(scene.surfaces.size()) +
                " surfaces in all; one LWOB object holds at most " +
                std::to_string(LwobSurfaceLimit);
        failure = FailureKind::TooLarge;
        return false;
    }
    const char* outputName = output.name;
    IffStream out;
    errno = 0;
    if (!out.CreateForm(output.Open(), FourCC("LWOB"))) {
        error =
            std::string("Cannot create '") + outputName + "': " + std::strerror(out.failureCode);
        failure = FailureKind::Write;
        return false;
    }
    Print("Writing %zu surfaces, %zu points and %zu polygons\n", scene.surfaces.size(), pointCount,
          polygonCount);
    out.BeginChunk(FourCC("SRFS"));
    for (const SceneSurface& surface : scene.surfaces) {
        out.WriteBytes(surface.name.c_str(), std::int32_t(surface.name.size()) + 1);
        out.PadEven();
    }
    out.EndChunk();

    out.BeginChunk(FourCC("PNTS"));
    for (const SceneObject& object : scene.objects) {
        for (const auto& point : object.points) {
            std::uint8_t record[12];
            PutBlockU32(record, FloatBits(point[0]));
            PutBlockU32(record + 4, FloatBits(point[1]));
            PutBlockU32(record + 8, FloatBits(point[2]));
            out.WriteBytes(record, 12);
        }
    }
    out.EndChunk();

    out.BeginChunk(FourCC("POLS"));
    std::uint32_t base = 0;
    for (const SceneObject& object : scene.objects) {
        for (const ScenePolygon& polygon : object.polygons) {
            std::uint8_t record[12];
            PutBlockU16(record, polygon.cornerCount);
            for (std::uint32_t k = 0; k < polygon.cornerCount; ++k) {
                PutBlockU16(record + 2 + 2 * k, base + polygon.corners[k]);
            }
            PutBlockU16(record + 2 + 2 * polygon.cornerCount, polygon.surface + 1);
            out.WriteBytes(record, std::int32_t(4 + 2 * polygon.cornerCount));
        }
        base += std::uint32_t(object.points.size());
    }
    out.EndChunk();

    for (const SceneSurface& surface : scene.surfaces) {
        out.BeginChunk(FourCC("SURF"));
        SurfacePictures pictures{};
        for (std::size_t kind = 0; kind < BrushKinds; ++kind) {
            const SceneBrush* brush = PaintingBrush(scene, surface, BrushKind(kind));
            const auto number = std::size_t(surface.brushes[kind]);
            std::string why;
            if (brush != nullptr && pictureNames != nullptr && number < pictureNames->size() &&
                !(*pictureNames)[number].empty() && LwobHoldsBrush(*brush, why)) {
                pictures[kind] = {brush, (*pictureNames)[number]};
            }
        }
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

} // namespace quadwise
