// The output formats, one row each: its name for quadwise-batch's --format,
// its extension, the companion file it writes beside the output (if any) and
// its writer. Adding a format is one row here and its writer's folder.
#pragma once

#include "mesh/Export.h"
#include "mesh/Scene.h"
#include "system/Failure.h"
#include "system/Writing.h"

#include <string>
#include <vector>

namespace quadwise {

// Where a writer puts a scene: the output, and the companion beside it
// (empty when the format has none) with the name the output gives it.
// The name each brush's picture has beside the output, by brush (empty for
// a brush that paints nothing, and for a format that holds its pictures).
// With outputBytes (and companionBytes) the writer writes to memory, and the
// names only name the outputs in messages.
struct OutputFiles {
    std::string output;
    std::string companion;
    std::string companionName;
    std::vector<std::string> pictureNames;
    std::vector<std::uint8_t>* outputBytes = nullptr;
    std::vector<std::uint8_t>* companionBytes = nullptr;

    Destination Output() const {
        return outputBytes != nullptr ? Destination(output.c_str(), *outputBytes)
                                      : Destination(output.c_str());
    }
    Destination Companion() const {
        return companionBytes != nullptr ? Destination(companion.c_str(), *companionBytes)
                                         : Destination(companion.c_str());
    }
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

// The name of the picture of brush number brush (from 0) beside output:
// "car.lwo" has "car.brush1.png".
std::string BrushPictureName(const std::string& output, std::size_t brush);
// The name of the companion with extension beside output: "car.obj" has "car.mtl".
std::string CompanionName(const std::string& output, const std::string& extension);

// What the format leaves out of scene beyond its own left-out parts: its
// lamps in a format without lights, else what its lights cannot hold of each;
// the brushes it cannot place (those whose picture was found).
std::vector<LeftOutPart> LampsLeftOut(const Scene& scene, const OutputFormat& format);
std::vector<LeftOutPart> BrushesLeftOut(const Scene& scene, const OutputFormat& format);

// Every format; the first is the default.
const std::vector<OutputFormat>& OutputFormats();
// The format of that name, or none.
const OutputFormat* FindOutputFormat(const std::string& name);

} // namespace quadwise
