// The output formats of quadwise-batch, one row each: its name for --format,
// its extension, the companion file it writes beside the output (if any) and
// its writer. Adding a format is one row here and its writer's folder.
#pragma once

#include "mesh/Export.h"
#include "mesh/Scene.h"
#include "system/Failure.h"

#include <string>
#include <vector>

namespace quadwise {

// Where a writer puts a scene: the output, and the companion beside it
// (empty when the format has none) with the name the output gives it.
// The name each brush's picture has beside the output, by brush (empty for
// a brush that paints nothing, and for a format that holds its pictures).
struct OutputFiles {
    std::string output;
    std::string companion;
    std::string companionName;
    std::vector<std::string> pictureNames;
};

// What shapes an output beyond the scene: the scale of glb's lights.
struct WriteSettings {
    double lampLux = DefaultLampLux;
};

// Writes scene into files. False with the reason in error and its kind in kind.
using FormatWriter = bool (*)(const Scene& scene, const OutputFiles& files,
                              const WriteSettings& settings, std::string& error, FailureKind& kind);

struct OutputFormat {
    const char* name;               // as --format takes it
    const char* extension;          // of the output, with its dot
    const char* companionExtension; // of the file beside it; "" for none
    const char* description;        // for --help
    FormatWriter write;
    // Why lamps are left out, for a format without lights; none for one with
    // them, whose lights lack what the lamp lists (SceneLight::leftOut).
    const char* noLights;
    // Whether brush pictures are PNG files beside the output; glb holds its own.
    bool picturesBeside;
    // Whether the format holds brush number of the scene, and why not; none
    // for a format that holds every brush.
    bool (*holdsBrush)(const Scene& scene, std::size_t brush, std::string& why);
    // The picture of a brush the format takes beside it, where it is not the
    // brush's own; none for a format that takes every brush's own.
    const std::vector<std::uint8_t>& (*pictureBeside)(const SceneBrush& brush);
};

// Every format; the first is the default.
const std::vector<OutputFormat>& OutputFormats();
// The format of that name, or none.
const OutputFormat* FindOutputFormat(const std::string& name);

} // namespace quadwise
