// Where the converted file meets its outputs and pictures, stated once: the
// frames (LightWave's, and glTF's that OBJ and three.js share), the winding a
// mirror needs, colours as today's formats take them, the smoothing angle and
// LightWave's name limit. Every writer, the 3D data and the pictures use these.
#pragma once

#include "mesh/Scene.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace quadwise {

// A loaded point in LightWave's frame, as LightWave stores it: y runs the
// other way (negation flips the sign bit only, so +0.0 becomes -0.0).
inline std::array<float, 3> LightWaveFromLoaded(float x, float y, float z) {
    return {x, -y, z};
}

// glTF is right-handed with +Y up: LightWave's x, y, z (the file's a, c, b)
// become x, y, -z, the file's a, c, -b. The mirror turns every polygon's
// winding, so polygons are written the other way round to face front
// counter-clockwise.
inline std::array<float, 3> GltfFromLightWave(const std::array<float, 3>& point) {
    return {point[0], point[1], -point[2]};
}

// The triangles a polygon joined, each turned for the mirrored frame: their
// points in corners, three a triangle. Returns the number of triangles.
inline std::size_t MirroredTriangles(const ScenePolygon& polygon,
                                     std::array<std::uint32_t, 6>& corners) {
    const auto& v = polygon.corners;
    if (polygon.cornerCount == 4) {
        corners = {v[0], v[3], v[1], v[1], v[3], v[2]};
        return 2;
    }
    corners = {v[0], v[2], v[1], 0, 0, 0};
    return 1;
}

// An sRGB channel (0 to 255) as the linear value glTF's colour factors take.
inline double LinearFromSrgb(std::uint32_t channel) {
    const double c = double(channel) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The red, green and blue of a 0x00RRGGBB word added up, and their average
// from 0 to 1: the one figure of a reflection or transmission colour.
inline std::uint32_t ChannelSum(std::uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF);
}
inline double ColourAverage(std::uint32_t rgb) {
    return double(ChannelSum(rgb)) / (3 * 255.0);
}

// Polygons of one smooth surface that meet at an edge within this angle share
// their normals there; the same angle LightWave's SMAN is given.
constexpr double SmoothingDegrees = 89.5;

// An object's frame as a glTF node takes it, in glTF's frame: its origin,
// and its axes as a rotation (rows of the matrix). The node's own frame is
// glTF's frame built on the object's axes as the world's is on the file's:
// its x is the object's X, its y the object's Z, its z the object's -Y; so
// the world's axes give the identity, and a node's -z is its object's Y.
inline std::array<double, 3> GltfOrigin(const SceneFrame& frame) {
    const auto o = GltfFromLightWave(frame.origin);
    return {double(o[0]), double(o[1]), double(o[2])};
}
inline std::array<std::array<double, 3>, 3> GltfRotation(const SceneFrame& frame) {
    // The object's X, Y and Z in glTF's frame. The frame holds them in
    // LightWave's, as the file's a, c, b: glTF's a, c, -b negates the third.
    std::array<std::array<double, 3>, 3> axis{};
    for (std::size_t j = 0; j < 3; ++j) {
        const auto g = GltfFromLightWave(frame.axes[j]);
        axis[j] = {double(g[0]), double(g[1]), double(g[2])};
    }
    std::array<std::array<double, 3>, 3> rotation{};
    for (std::size_t i = 0; i < 3; ++i) {
        rotation[i] = {axis[0][i], axis[2][i], -axis[1][i]};
    }
    return rotation;
}

// How Imagine's surface values become today's, stated once.
// Hardness (0 a broad soft highlight, 255 a tight hot one) as a Phong
// exponent, even in its logarithm over LightWave's glossiness from low (16)
// to maximum (1024).
inline double SpecularExponent(std::uint8_t hardness) {
    return 16.0 * std::pow(64.0, double(hardness) / 255.0);
}
// The index byte holds 100 × (index - 1).
inline double RefractiveIndex(std::uint8_t refraction) {
    return 1.0 + double(refraction) / 100.0;
}
// The index only shows where light passes through: elsewhere an index of 1
// (air, the byte's zero) would take every highlight away in glTF.
inline bool RefractionShows(const SceneSurface& surface) {
    return surface.properties.given &&
           (surface.transmit != 0 || surface.Brush(BrushKind::Filter) >= 0);
}

// Imagine's mirror (REFL, RLST) in glTF's terms: the reflection's average m
// is the metalness; a metal reflects in its base colour, which goes from the
// surface's colour towards the reflection's hue (its channels over the
// strongest) as m grows, so that a full mirror reflects in the reflection's
// own colour; and the surface is smoother by m (GltfRoughness).
inline double GltfMetalness(const SceneSurface& surface) {
    return ColourAverage(surface.reflect);
}
inline std::array<double, 3> GltfBaseColour(const SceneSurface& surface) {
    const std::uint32_t c = surface.colour, r = surface.reflect;
    std::array<double, 3> base{LinearFromSrgb((c >> 16) & 0xFF), LinearFromSrgb((c >> 8) & 0xFF),
                               LinearFromSrgb(c & 0xFF)};
    const double m = GltfMetalness(surface);
    if (m > 0.0) {
        const std::array<double, 3> hue{LinearFromSrgb((r >> 16) & 0xFF),
                                        LinearFromSrgb((r >> 8) & 0xFF), LinearFromSrgb(r & 0xFF)};
        const double strongest = std::fmax(hue[0], std::fmax(hue[1], hue[2]));
        for (std::size_t i = 0; i < 3; ++i) {
            base[i] = base[i] * (1.0 - m) + hue[i] / strongest * m;
        }
    }
    return base;
}
// glTF's roughness: the exponent n as a microfacet width α = √(2 / (n + 2)),
// roughness = √α; Imagine's roughness byte roughens it further towards 1, and
// shininess smooths it towards 0. Without property bytes, 1: matte, as the
// surface was before. The reflection smooths it by its average m, to nothing
// for a full mirror; without reflection it is the rest of the roughness
// that a reflectivity picture takes away pixel by pixel.
inline double GltfRoughness(const SceneSurface& surface, bool reflection = true) {
    const SurfaceProperties& bytes = surface.properties;
    double roughness = 1.0;
    if (bytes.given) {
        roughness = std::pow(2.0 / (SpecularExponent(bytes.hardness) + 2.0), 0.25);
        roughness += (1.0 - roughness) * double(bytes.roughness) / 255.0;
        roughness *= 1.0 - double(bytes.shininess) / 255.0;
    }
    const double m = reflection ? GltfMetalness(surface) : 0.0;
    return m > 0.0 ? roughness * (1.0 - m) : roughness;
}

// How brightly a surface lights itself, as a part of its own colour: the
// brightness byte over 255, as LightWave's luminosity, glTF's emission (the
// colour made linear, times this) and MTL's Ke take it.
inline double Luminosity(const SceneSurface& surface) {
    return double(surface.brightness) / 255.0;
}

// Lamps in photometric units, as glTF gives lights: Imagine's full light
// (intensity 255) lights a white face square to it with lampLux lux, at the
// light's reach for a light that falls off. glTF's intensity is in lux for
// a directional light and in candela (lux at a metre, one unit here) for
// point and spot lights, which fall off by the inverse square. The default
// is chosen for Blender's importer, which reads 683 lux as 1 W/m².
constexpr double DefaultLampLux = 1600.0;
inline double PhotometricIntensity(const SceneLight& light, double lampLux) {
    const double lux = light.intensity * lampLux;
    return light.kind == LightKind::Directional ? lux : lux * light.reach * light.reach;
}

// LightWave reads names of at most this many bytes.
constexpr std::size_t LightWaveNameLimit = 255;

} // namespace quadwise
