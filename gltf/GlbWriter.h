// A whole converted file as one binary glTF 2.0 file (.glb): a node per object
// description, nested as the file nests them, a mesh per object with faces,
// one primitive per surface, a material per surface.
#pragma once

#include "mesh/Scene.h"

#include <array>
#include <string>

namespace quadwise {

// glTF is right-handed with +Y up: LightWave's x, y, z (the file's a, c, b)
// become x, y, -z, the file's a, c, -b. The mirror turns every polygon's
// winding, so triangles are written reversed to face front counter-clockwise.
inline std::array<float, 3> GltfFromLightWave(const std::array<float, 3>& point) {
    return {point[0], point[1], -point[2]};
}

// An sRGB channel (0 to 255) as the linear value glTF's colour factors take.
double LinearFromSrgb(std::uint32_t channel);

// Writes scene to outputName. False with the reason in error when the file
// cannot be written.
bool WriteGlbScene(const Scene& scene, const char* outputName, std::string& error);

} // namespace quadwise
