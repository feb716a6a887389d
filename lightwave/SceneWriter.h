// A whole converted file as one LightWave LWOB object: the points of every
// object one after the other, their polygons with the point numbers shifted
// to match, and a SURF chunk for each surface with its colour, reflection,
// transmission, smoothing and sidedness.
#pragma once

#include "mesh/Scene.h"
#include "system/Failure.h"
#include "system/Writing.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quadwise {

// Polygons name points with 16-bit numbers; surface numbers are 16-bit and
// signed, a negative one marking detail polygons.
constexpr std::size_t LwobPointLimit = 65535;
constexpr std::size_t LwobSurfaceLimit = 32767;

// Writes scene to outputName: SRFS, PNTS, POLS, then one SURF per surface.
// False with the reason in error, and its kind in kind when given, when the
// scene does not fit one LWOB object (TooLarge; nothing is created then) or
// the file cannot be created or written (Write).
// A surface painted by a brush that LWOB's projection holds (LwobHoldsBrush)
// gets a colour texture naming its picture from pictureNames (by brush), a
// PNG beside the object.
bool WriteLwobScene(const Scene& scene, const Destination& output, std::string& error,
                    FailureKind* kind = nullptr,
                    const std::vector<std::string>* pictureNames = nullptr);

// Whether LWOB's planar image map holds the brush: a flat brush whose X and
// Z lie along LightWave's X and Y, so that it projects along Z. Why not
// otherwise.
bool LwobHoldsBrush(const SceneBrush& brush, std::string& why);

// A 0x00RRGGBB word's average as LWOB's 16-bit fraction, 256 for 100 %.
std::uint32_t LwobPercent(std::uint32_t rgb);

} // namespace quadwise
