// Structural checks of a written LWOB file, shared by the regression tests and
// the fuzz targets: they read the file back byte by byte and never use the
// writer's own code, so a wrong size, a stray index or a missing chunk shows up
// whatever input produced it. No test framework here: the fuzz targets link it.
#pragma once

#include "mesh/Object.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>

namespace testsupport {

// What a well-formed LWOB holds.
struct LwobSummary {
    std::uint32_t pointCount = 0;
    std::uint32_t triangleCount = 0;
    std::uint32_t quadCount = 0;
    std::string surfaceName;
};

// Empty when data is a complete LWOB as a successful conversion writes it:
// "FORM", its size equal to the file size less 8, type "LWOB", then exactly the
// chunks SRFS, PNTS and POLS in that order, their sizes filling the FORM; one
// zero-terminated surface name padded to even length; PNTS a whole number of
// 12-byte points; POLS a sequence of polygons of 3 or 4 vertices, every index
// below the point count and every surface number 1. Otherwise the first fault
// found. summary, when given, is filled for a file that passes.
std::string CheckLwob(const std::uint8_t* data, std::size_t size, LwobSummary* summary = nullptr);

// True for the file a stopped conversion leaves: "FORM", size 4, "LWOB".
bool IsEmptyLwob(const std::uint8_t* data, std::size_t size);

// Empty when a well-formed LWOB written without a surface prefix agrees with
// the root object loaded from the same input (before any stage touched it):
// the surface named after the object, one output point per
// loaded point with the same coordinates (the file's a, b, c leave as a, c, b,
// so the loaded x, -y, z bit for bit), and every loaded face written once,
// either as a triangle or as half of a quad. Otherwise the first disagreement.
std::string CheckLwobAgainstSource(const std::uint8_t* data, std::size_t size,
                                   const quadwise::Object& source);

// The bits of every point that a "PNTS" or "PNT2" count and its data inside
// the input give, decoded without the loader, as an LWOB holds them: the
// file's a, b, c as a, c, b.
using PointBits = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;
std::set<PointBits> InputPoints(const std::uint8_t* input, std::size_t inputSize);

// The bits of every point that a "PNTS" or "PNT2" count and its data inside
// the input give, decoded without the loader, as an LWOB holds them: the
// file's a, b, c as a, c, b.
using PointBits = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>;
std::set<PointBits> InputPoints(const std::uint8_t* input, std::size_t inputSize);

// Empty when everything a well-formed LWOB (written without a surface prefix)
// holds can be found in the input's own bytes, decoded without the loader:
// every point is one that a "PNTS" or "PNT2" count and its data inside the
// input give (a, b, c as a, c, b), the polygons stand for as many faces as
// some "FACE" or "FAC2" count inside the input promises, and the surface name is "Default" or bytes
// of the input. Otherwise the first thing that the input does not hold.
std::string CheckLwobAgainstInputBytes(const std::uint8_t* data, std::size_t size,
                                       const std::uint8_t* input, std::size_t inputSize);

} // namespace testsupport
