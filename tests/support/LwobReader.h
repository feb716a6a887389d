// Reads a LightWave LWOB object back: its surface names, points, polygons and
// the textures of each surface.
// The program never reads LWOB; this serves the tests and the fuzz targets,
// which check what was written by reading it back. Every size and index is checked against the
// bytes that are there: a damaged file gives an error text, never a read past
// its end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quadwise {

struct LwobPolygon {
    std::vector<std::uint16_t> vertices; // indices into points
    std::int16_t surface = 0;            // counts SRFS names from 1
};

// A texture of a SURF: the sub-chunk that starts it (CTEX for colour, DTEX,
// STEX and so on), its type name, and the texture sub-chunks that follow it
// up to the next texture.
struct LwobTexture {
    std::string kind;        // "CTEX", "DTEX", ...
    std::string type;        // "Planar Image Map", ...
    std::string image;       // TIMG; empty when not given
    std::int32_t flags = -1; // TFLG
    bool sizeGiven = false, centreGiven = false;
    std::array<float, 3> size{};              // TSIZ
    std::array<float, 3> centre{};            // TCTR
    std::array<std::int32_t, 2> wrap{-1, -1}; // TWRP: width, height
};

struct LwobSurface {
    std::string name;
    std::vector<LwobTexture> textures; // in the order the SURF gives them
    std::int32_t reflectionMode = -1;  // RFLT
    std::string reflectionImage;       // RIMG; empty when not given
};

struct LwobObject {
    std::vector<std::string> surfaces;
    std::vector<std::array<float, 3>> points; // x, y, z as in the file
    std::vector<LwobPolygon> polygons;
    std::vector<LwobSurface> surfaceChunks; // one per SURF, in file order
};

// Parses a whole LWOB file held in memory into object. Chunks other than SRFS,
// PNTS, POLS and SURF are skipped, and of a SURF only its textures are kept;
// the detail polygons that follow a polygon with a negative surface number
// are read as polygons of their own. A SURF must name a surface of SRFS, each
// of its sub-chunks fit it, a known one be of its exact size, and a texture
// sub-chunk follow the one that starts a texture. Returns an empty text on
// success, else what is wrong (object is then incomplete).
std::string ParseLwob(const std::uint8_t* data, std::size_t size, LwobObject& object);

// Reads the file at path and parses it; an error text when it cannot be read.
std::string ReadLwobFile(const std::string& path, LwobObject& object);

} // namespace quadwise
