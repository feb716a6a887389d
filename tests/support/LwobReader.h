// Reads a LightWave LWOB object back: its surface names, points and polygons.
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

struct LwobObject {
    std::vector<std::string> surfaces;
    std::vector<std::array<float, 3>> points; // x, y, z as in the file
    std::vector<LwobPolygon> polygons;
};

// Parses a whole LWOB file held in memory into object. Chunks other than SRFS,
// PNTS and POLS are skipped; the detail polygons that follow a polygon with a
// negative surface number are read as polygons of their own. Returns an empty
// text on success, else what is wrong (object is then incomplete).
std::string ParseLwob(const std::uint8_t* data, std::size_t size, LwobObject& object);

// Reads the file at path and parses it; an error text when it cannot be read.
std::string ReadLwobFile(const std::string& path, LwobObject& object);

} // namespace quadwise
