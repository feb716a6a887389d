// A whole converted file as one binary glTF 2.0 file (.glb): a node per object
// description, nested as the file nests them, a mesh per object with faces,
// one primitive per surface, a material per surface.
#pragma once

#include "mesh/Export.h"
#include "mesh/Scene.h"
#include "system/Failure.h"
#include "system/Writing.h"

#include <array>
#include <string>

namespace quadwise {

struct GlbOptions {
    // The illuminance with which Imagine's full light lights a face square to
    // it, in lux: the scale of every light's intensity (LampLux).
    double lampLux = DefaultLampLux;
};

// Writes scene to outputName. False with the reason in error, and its kind in
// kind when given (Write, or Memory), when the file cannot be written.
bool WriteGlbScene(const Scene& scene, const Destination& output, std::string& error,
                   FailureKind* kind = nullptr, const GlbOptions& options = {});

} // namespace quadwise
