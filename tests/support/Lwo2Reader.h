// Reads a LightWave 6 object (FORM LWO2) back: its tags, layers with their
// points, polygons and polygon tags, and surfaces. The program never reads
// LWO2; this serves the tests and the fuzz target, which check what was
// written by reading it back. Every size is checked against the bytes that
// are there, strings must end and be padded as the format says, every index
// must lie within its table: a damaged file gives an error text, never a
// read past its end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quadwise {

struct Lwo2Layer {
    std::uint32_t number = 0;
    std::uint32_t flags = 0;
    std::array<float, 3> pivot{};
    std::string name;
    std::int32_t parent = -1; // -1 when LAYR gives none
    std::vector<std::array<float, 3>> points;
    bool boxed = false; // a BBOX was given, and holds every point
    std::vector<std::vector<std::uint32_t>> polygons;
    // Per polygon, its tag of each kind; -1 where no PTAG named it.
    std::vector<std::int32_t> surfaceTags;
    std::vector<std::int32_t> partTags;
};

struct Lwo2Surface {
    std::string name;
    std::string source;
    std::array<float, 3> colour{-1, -1, -1};
    // -1 where the sub-chunk is missing; the smoothing angle in radians.
    float diffuse = -1, specular = -1, glossiness = -1, reflection = -1, transmission = -1,
          smoothing = -1, refraction = -1;
    std::int32_t side = -1;
};

struct Lwo2Object {
    std::vector<std::string> tags;
    std::vector<Lwo2Layer> layers;
    std::vector<Lwo2Surface> surfaces;
};

// Parses a whole LWO2 file held in memory. Returns an empty text on success,
// else what is wrong (object is then incomplete).
std::string ParseLwo2(const std::uint8_t* data, std::size_t size, Lwo2Object& object);

} // namespace quadwise
