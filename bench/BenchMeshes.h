// The meshes the benchmarks and the comparison script convert: every shape at
// four sizes, from about a thousand faces up to the largest that the format's
// 65,535 points, edges and faces allow for that shape.
#pragma once

#include "TdddBuilder.h"

#include <cstdint>
#include <string>
#include <vector>

// A closed, connected torus of columns × rows squares, each split into two
// triangles: 2 × columns × rows faces, 3 × columns × rows edges.
TdddObject Torus(int columns, int rows);
// count planar fans of spokes triangles, each a closed disc around its own
// centre point. Every triangle has two neighbours in its plane, so merging
// meets an ambiguous choice at nearly every face.
TdddObject Fans(int count, int spokes);

// The object with its faces shuffled, about half of them flipped, its edges
// pointing either way and its face edges in mixed order, all from a fixed
// seed: the shape that real files have after years of editing.
TdddObject Scrambled(TdddObject object);

struct BenchMesh {
    std::string shape; // sphere, torus, separate, grid, fans; any of them "-scrambled"
    std::int32_t faces;
    TdddObject object;
};

// The shape's four sizes, smallest first; sizeIndex 0..3.
constexpr int BenchSizes = 4;
BenchMesh MakeBenchMesh(const std::string& shape, int sizeIndex);
// Every shape name that MakeBenchMesh knows.
std::vector<std::string> BenchShapes();

// The points and triangles of object as an OFF file, for other programs to
// read: every coordinate in 17 digits, so that they read back the very values
// Quadwise gets. False when the file cannot be written.
bool WriteOff(const std::string& path, const TdddObject& object);
