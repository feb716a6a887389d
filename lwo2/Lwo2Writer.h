// A whole converted file as one LightWave 6 object (FORM LWO2): a layer per
// object description, in file order, nested as the file nests them, each with
// its pivot at the object's position, its own points and its polygons, tagged
// with their surface and their object's name. Points and polygons are the
// LWOB's, object by object.
#pragma once

#include "mesh/Scene.h"
#include "system/Failure.h"
#include "system/Writing.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quadwise {

// What LWO2 numbers with 16 bits: layers (0xFFFF is no parent) and tags (the
// surface and object names together). Points and polygons are numbered with
// variable-length indices, up to 2^24 - 1 in each layer.
constexpr std::size_t Lwo2LayerLimit = 65535;
constexpr std::size_t Lwo2TagLimit = 65536;

// Writes scene to outputName. False with the reason in error, and its kind in
// kind when given, when the scene has more layers or tags than LWO2 numbers
// (TooLarge; nothing is created then) or the file cannot be created or
// written (Write).
// A surface painted by a brush gets an image texture on the brush's UV map
// ("TXUV", per layer, with per-polygon values where a wrap's seam parts a
// point's corners), naming its picture from pictureNames (by brush), a PNG
// beside the object.
bool WriteLwo2Scene(const Scene& scene, const Destination& output, std::string& error,
                    FailureKind* kind = nullptr,
                    const std::vector<std::string>* pictureNames = nullptr);

// The name of the UV map of brush number brush (from 0).
std::string Lwo2UvMapName(std::size_t brush);

// A variable-length index: two bytes below 0xFF00, else four with the first
// 0xFF. Returns the bytes written into bytes (2 or 4).
std::size_t PutIndex(std::uint8_t* bytes, std::uint32_t index);

} // namespace quadwise
