/*
 * Holds the table of output formats that quadwise-batch chooses from. Each row pairs a name, an
 * extension and a companion extension with a small adapter that unpacks OutputFiles and
 * WriteSettings into the call its format's writer takes, plus optional checks on which brushes the
 * format holds and which picture it puts beside the output. The table is built on the first call,
 * and FindOutputFormat returns pointers into it by exact name.
 */
#include "batch/Formats.h"

#include "gltf/GlbWriter.h"
#include "lightwave/SceneWriter.h"
#include "lwo2/Lwo2Writer.h"
#include "obj/ObjWriter.h"

namespace quadwise {

namespace {

// LWOB and LWO2 ignore both the companion and the settings, and take the picture names by address.
bool WriteLwob(const Scene& scene, const OutputFiles& files, const WriteSettings&,
               std::string& error, FailureKind& kind) {
    return WriteLwobScene(scene, files.output.c_str(), error, &kind, &files.pictureNames);
}

bool WriteLwo2(const Scene& scene, const OutputFiles& files, const WriteSettings&,
               std::string& error, FailureKind& kind) {
    return WriteLwo2Scene(scene, files.output.c_str(), error, &kind, &files.pictureNames);
}

bool WriteGlb(const Scene& scene, const OutputFiles& files, const WriteSettings& settings,
              std::string& error, FailureKind& kind) {
    // Only lampLux reaches the glb writer; every other GlbOptions field keeps its default.
    GlbOptions options;
    options.lampLux = settings.lampLux;
    return WriteGlbScene(scene, files.output.c_str(), error, &kind, options);
}

bool WriteObj(const Scene& scene, const OutputFiles& files, const WriteSettings&,
              std::string& error, FailureKind& kind) {
    // OBJ gets the companion path to write its MTL to, and companionName as the name the OBJ
    // refers to it by.
    return WriteObjScene(scene, files.output.c_str(), files.companion.c_str(), files.companionName,
                         files.pictureNames, error, &kind);
}

bool LwobHolds(const Scene& scene, std::size_t brush, std::string& why) {
    return LwobHoldsBrush(scene.brushes[brush], why);
}

bool GlbHolds(const Scene& scene, std::size_t brush, std::string& why) {
    // Only a reflection brush is refused, with its reason in why; every other kind is held.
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

const std::vector<OutputFormat>& OutputFormats() {
    // A function-local static is built once and lives for the whole program, so the pointers
    // FindOutputFormat returns stay valid.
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

const OutputFormat* FindOutputFormat(const std::string& name) {
    // A linear, case-sensitive exact match; an unknown or empty name yields nullptr.
    for (const OutputFormat& format : OutputFormats()) {
        if (name == format.name) {
            return &format;
        }
    }
    return nullptr;
}

} // namespace quadwise
