// Reads a LightWave 6 object (FORM LWO2) back: its tags, still pictures,
// layers with their points, polygons, polygon tags and UV maps, and surfaces
// with their texture blocks. The program never reads
// LWO2; this serves the tests and the fuzz target, which check what was
// written by reading it back. Every size is checked against the bytes that
// are there, strings must end and be padded as the format says, every index
// must lie within its table: a damaged file gives an error text, never a
// read past its end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quadwise {

// A UV map (VMAP or VMAD of type TXUV): u and v of each point, or of each
// point as a corner of one polygon.
struct Lwo2UvMap {
    std::string name;
    std::map<std::uint32_t, std::array<float, 2>> points;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::array<float, 2>>
        corners; // point, polygon
};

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
    std::vector<Lwo2UvMap> uvMaps;       // VMAP TXUV
    std::vector<Lwo2UvMap> cornerUvMaps; // VMAD TXUV
};

// A texture block of a surface (BLOK): its header's kind and fields, how it
// maps and which picture and UV map it takes. -1 where not given.
struct Lwo2Block {
    std::string kind;    // the header's ID: "IMAP", "PROC", ...
    std::string ordinal; // the header's ordinal string
    std::string channel; // CHAN: "COLR", ...
    std::int32_t enabled = -1;
    bool mapped = false; // TMAP given
    std::array<float, 3> centre{}, size{}, rotation{};
    std::int32_t coordinates = -1;            // TMAP's CSYS
    std::int32_t projection = -1;             // PROJ
    std::int32_t axis = -1;                   // AXIS
    std::int64_t image = -1;                  // IMAG: a CLIP's index
    std::array<std::int32_t, 2> wrap{-1, -1}; // WRAP: width, height
    std::string uvMap;                        // VMAP
};

// A still picture (CLIP with STIL).
struct Lwo2Clip {
    std::uint32_t index = 0;
    std::string still;
};

struct Lwo2Surface {
    std::string name;
    std::string source;
    std::array<float, 3> colour{-1, -1, -1};
    // -1 where the sub-chunk is missing; the smoothing angle in radians.
    float diffuse = -1, specular = -1, glossiness = -1, reflection = -1, transmission = -1,
          smoothing = -1, refraction = -1, luminosity = -1;
    std::int32_t side = -1;
    std::int32_t reflectionOptions = -1; // RFOP
    std::int32_t reflectionImage = -1;   // RIMG: a CLIP's index
    std::vector<Lwo2Block> blocks;
};

struct Lwo2Object {
    std::vector<std::string> tags;
    std::vector<Lwo2Clip> clips;
    std::vector<Lwo2Layer> layers;
    std::vector<Lwo2Surface> surfaces;
};

// Parses a whole LWO2 file held in memory. A UV map must give each point (or
// corner) once, name points of its layer and, per polygon, a polygon that
// has the point; a block's picture must be a CLIP and its UV map one of the
// file's. Returns an empty text on success, else what is wrong (object is
// then incomplete).
std::string ParseLwo2(const std::uint8_t* data, std::size_t size, Lwo2Object& object);

} // namespace quadwise
