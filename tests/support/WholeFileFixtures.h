// Whole-file fixtures: small files of several objects, nested, coloured and
// shaded every way the converter meets them, each with what converting it
// whole must give. Shared by the tests of every output format.
#pragma once

#include "TdddBuilder.h"

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace testsupport::wholefile {

TdddObject Named(TdddObject object, const std::string& name);
TdddObject Moved(TdddObject object, double a, double b, double c);
// A group node: a description with neither points nor faces.
TdddObject GroupNode(const std::string& name);
// A 2 × 2 grid whose squares are coloured by the given words, both triangles
// of a square alike. Squares 0 and 3 lie diagonally, as do 1 and 2.
TdddObject ColouredGrid(const std::vector<std::uint32_t>& squareColours);

struct Expected {
    std::string name;
    std::int32_t parent;
    bool converted;
};

struct ExpectedSurface {
    std::string name;
    std::array<int, 3> colour;
    int flag; // LWOB's FLAG: smoothing 4, double-sided 256
    int reflect, transmit;
    // glTF's roughness: 1 without property bytes; with them and hardness,
    // roughness and shininess all 0, the exponent 16 gives (2 / 18)^(1/4) = 1/√3.
    double roughness = 1.0;
};

constexpr double PropertiesOfZero = 0.57735026918962576;

struct Case {
    const char* title;
    std::vector<TdddNode> file;
    std::vector<Expected> objects;         // in file order
    std::vector<ExpectedSurface> surfaces; // in order of first use
    int quads;
};

constexpr int Smooth = 4;
constexpr int DoubleSided = 256;

std::vector<Case> Cases();

// What Imagine 3 and later write: a white "Floor" cube, an orange "Box" at
// brightness 128 (PRP2), a blue primitive sphere "Ball" flagged bright
// (SHP2), and SHP2 lamps above them: a point "Bulb", a round "Spot" and a
// parallel "Sun", both shining down, and a rectangular, flaring "Panel".
std::vector<TdddNode> Imagine3Lamps();

// The triangles of the file in the order the descriptions are converted, each
// as its set of points numbered across the whole file; points receives every
// point of the descriptions with faces, in the file's a, b, c.
std::multiset<std::set<std::uint32_t>> InputTriangles(const std::vector<TdddNode>& file,
                                                      std::vector<std::array<double, 3>>& points);

} // namespace testsupport::wholefile
