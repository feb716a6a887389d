/*
 * Fills in the format table from the header and the helpers that read it. Each row pairs a small
 * adapter, which turns the shared FormatWriter call into the one its writer takes, with optional
 * checks for the brushes and pictures that format accepts. LampsLeftOut and BrushesLeftOut read
 * those rows to list what a format drops before anything is written. The name helpers derive every
 * file placed beside an output from the output's stem. The Format values in Library.cpp are
 * indexes into these rows, so row order is also the public numbering.
 */
#include "api/Formats.h"

#include "gltf/GlbWriter.h"
#include "lightwave/SceneWriter.h"
#include "lwo2/Lwo2Writer.h"
#include "obj/ObjWriter.h"

namespace quadwise {

namespace {

// LWOB ignores the settings, but it gets the per-brush picture names so the object can refer to
// the PNGs written beside it.
bool WriteLwob(const Scene& scene, const OutputFiles& files, const WriteSettings&,
               std::string& error, FailureKind& kind) {
    return WriteLwobScene(scene, files.Output(), error, &kind, &files.pictureNames);
}

// LWO2 takes the same inputs as LWOB, with a different writer.
bool WriteLwo2(const Scene& scene, const OutputFiles& files, const WriteSettings&,
               std::string& error, FailureKind& kind) {
    return WriteLwo2Scene(scene, files.Output(), error, &kind, &files.pictureNames);
}

// glb is the only writer that reads WriteSettings: lampLux is passed on to scale its lights.
bool WriteGlb(const Scene& scene, const OutputFiles& files, const WriteSettings& settings,
              std::string& error, FailureKind& kind) {
    GlbOptions options;
    options.lampLux = settings.lampLux;
    return WriteGlbScene(scene, files.Output(), error, &kind, options);
}

// OBJ writes two streams: the output and the MTL companion, whose bare name (companionName) it
// also receives.
bool WriteObj(const Scene& scene, const OutputFiles& files, const WriteSettings&,
              std::string& error, FailureKind& kind) {
    return WriteObjScene(scene, files.Output(), files.Companion(), files.companionName,
                         files.pictureNames, error, &kind);
}

bool LwobHolds(const Scene& scene, std::size_t brush, std::string& why) {
    return LwobHoldsBrush(scene.brushes[brush], why);
}

// glb rejects only reflection brushes and accepts every other kind.
bool GlbHolds(const Scene& scene, std::size_t brush, std::string& why) {
    if (scene.brushes[brush].kind == BrushKind::Reflection) {
        why = "glTF has no per-material environment";
        return false;
    }
    return true;
}

// MTL's map_d takes a filter picture as opacity.
const std::vector<std::uint8_t>& ObjPicture(const SceneBrush& brush) {
    return brush.kind == BrushKind::Filter ? brush.opacityPng : brush.png;
}

} // namespace

namespace {

// Everything before the extension of the output's own name.
std::string Stem(const std::string& output) {
    // The dot must come after the last slash. "out/car.lwo" gives "out/car", while "my.dir/car"
    // and "car" stay whole.
    const std::size_t dot = output.rfind('.');
    const std::size_t slash = output.rfind('/');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash)
               ? output.substr(0, dot)
               : output;
}

} // namespace

std::string BrushPictureName(const std::string& output, std::size_t brush) {
    return Stem(output) + ".brush" + std::to_string(brush + 1) + ".png";
}

std::string CompanionName(const std::string& output, const std::string& extension) {
    return Stem(output) + extension;
}

// A lit object in a format without lights yields one Lamp part carrying the format's noLights
// reason. Otherwise it yields one LampProperty part for each entry its light cannot hold.
std::vector<LeftOutPart> LampsLeftOut(const Scene& scene, const OutputFormat& format) {
    std::vector<LeftOutPart> parts;
    for (const SceneObject& object : scene.objects) {
        if (object.light.kind == LightKind::None) {
            continue;
        }
        if (format.noLights != nullptr) {
            parts.push_back({PartKind::Lamp, object.name, format.noLights, 1});
            continue;
        }
        for (const std::string& property : object.light.leftOut) {
            parts.push_back({PartKind::LampProperty, object.name, property, 1});
        }
    }
    return parts;
}

// Only brushes with an empty problem are tested, and only when the row has a holdsBrush check.
// Each brush it rejects yields one BrushMap part with the check's reason.
std::vector<LeftOutPart> BrushesLeftOut(const Scene& scene, const OutputFormat& format) {
    std::vector<LeftOutPart> parts;
    for (std::size_t number = 0; number < scene.brushes.size(); ++number) {
        std::string why;
        if (scene.brushes[number].problem.empty() && format.holdsBrush != nullptr &&
            !format.holdsBrush(scene, number, why)) {
            parts.push_back({PartKind::BrushMap, scene.brushes[number].name, why, 1});
        }
    }
    return parts;
}

const std::vector<OutputFormat>& OutputFormats() {
    // Built once, on first call. The position of a row is its Format value, and the first row is
    // the default.
    static const std::vector<OutputFormat> formats = {
        {"lwo", ".lwo", "", "LightWave LWOB", WriteLwob, "LWOB has no lights", true, LwobHolds,
         nullptr},
        {"lwo2", ".lwo", "", "LightWave 6 LWO2, a layer per object", WriteLwo2,
         "LWO2 has no lights", true, nullptr, nullptr},
        {"glb", ".glb", "", "binary glTF 2.0", WriteGlb, nullptr, false, GlbHolds, nullptr},
        {"obj", ".obj", ".mtl", "Wavefront OBJ with an MTL file of the same name", WriteObj,
         "OBJ has no lights", true, ObjHoldsBrush, ObjPicture},
    };
    return formats;
}

// The returned pointer points into the static table, so it stays valid. The first row whose name
// matches exactly wins.
const OutputFormat* FindOutputFormat(const std::string& name) {
    for (const OutputFormat& format : OutputFormats()) {
        if (name == format.name) {
            return &format;
        }
    }
    return nullptr;
}

} // namespace quadwise
