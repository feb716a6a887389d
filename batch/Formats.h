// The output formats of quadwise-batch, one row each: its name for --format,
// its extension, the companion file it writes beside the output (if any) and
// its writer. Adding a format is one row here and its writer's folder.
#pragma once

#include "mesh/Scene.h"
#include "system/Failure.h"

#include <string>
#include <vector>

namespace quadwise {

// Where a writer puts a scene: the output, and the companion beside it
// (empty when the format has none) with the name the output gives it.
struct OutputFiles {
    std::string output;
    std::string companion;
    std::string companionName;
};

// Writes scene into files. False with the reason in error and its kind in kind.
using FormatWriter = bool (*)(const Scene& scene, const OutputFiles& files, std::string& error,
                              FailureKind& kind);

struct OutputFormat {
    const char* name;               // as --format takes it
    const char* extension;          // of the output, with its dot
    const char* companionExtension; // of the file beside it; "" for none
    const char* description;        // for --help
    FormatWriter write;
    // Why lamps are left out, for a format without lights; none for one with them.
    const char* noLights;
};

// Every format; the first is the default.
const std::vector<OutputFormat>& OutputFormats();
// The format of that name, or none.
const OutputFormat* FindOutputFormat(const std::string& name);

} // namespace quadwise
