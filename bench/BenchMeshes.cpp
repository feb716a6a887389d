/*
 * Builds the benchmark meshes and writes a mesh's points and triangles as an OFF file.
 * MakeBenchMesh picks a builder by shape name and its dimensions from a four-entry table by size
 * index; Torus and Fans are built here, while Sphere, Grid and SeparateTriangles are only called.
 * A name ending in "-scrambled" builds the base shape through a recursive call, then passes it
 * through Scrambled. A BenchMesh with zero faces marks an unknown shape, and callers test for it.
 */
#include "BenchMeshes.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>

TdddObject Torus(int columns, int rows) {
    TdddObject torus;
    torus.name = "Torus";
    const double pi = 3.14159265358979323846;
    for (int r = 0; r < rows; ++r) {
        double around = 2.0 * pi * r / rows;
        for (int c = 0; c < columns; ++c) {
            double tube = 2.0 * pi * c / columns;
            // The tube is a circle of radius 30 swept around a centre circle of radius 100, so
            // every point lies 70 to 130 units from the axis.
            double radius = 100.0 + 30.0 * std::cos(tube);
            torus.points.push_back(
                {radius * std::cos(around), radius * std::sin(around), 30.0 * std::sin(tube)});
        }
    }
    // The modulo wraps the last column and row onto the first, which closes the surface: with 16
    // columns, at(16, r) equals at(0, r).
    auto at = [&](int c, int r) { return (r % rows) * columns + (c % columns); };
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            // The two triangles of each square share the diagonal from (c, r) to (c + 1, r + 1).
            torus.triangles.push_back({at(c, r), at(c + 1, r), at(c + 1, r + 1)});
            torus.triangles.push_back({at(c, r), at(c + 1, r + 1), at(c, r + 1)});
        }
    }
    return torus;
}

TdddObject Fans(int count, int spokes) {
    TdddObject fans;
    fans.name = "Fans";
    const double pi = 3.14159265358979323846;
    for (int f = 0; f < count; ++f) {
        // Each fan in a plane of its own, tilted by its position.
        double x0 = 3.0 * (f % 128), y0 = 3.0 * (f / 128);
        // Tilt takes seven values from 0 to 0.6; z = tilt × dx keeps each disc flat but inclined.
        double tilt = 0.1 * (f % 7);
        int centre = int(fans.points.size());
        fans.points.push_back({x0, y0, 0.0});
        for (int s = 0; s < spokes; ++s) {
            double angle = 2.0 * pi * s / spokes;
            double dx = std::cos(angle), dy = std::sin(angle);
            fans.points.push_back({x0 + dx, y0 + dy, tilt * dx});
        }
        for (int s = 0; s < spokes; ++s) {
            // The modulo joins the last spoke back to the first, closing the disc.
            fans.triangles.push_back({centre, centre + 1 + s, centre + 1 + (s + 1) % spokes});
        }
    }
    return fans;
}

TdddObject Scrambled(TdddObject object) {
    // A fixed linear congruential sequence: the same file on every run.
    std::uint32_t state = 12345;
    auto next = [&state] {
        // Unsigned arithmetic wraps modulo 2^32; dropping the low 8 bits keeps the better-mixed
        // high bits.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    auto& triangles = object.triangles;
    // Each step swaps position i - 1 with a random position below i, shuffling every triangle
    // once.
    for (std::size_t i = triangles.size(); i > 1; --i) {
        std::swap(triangles[i - 1], triangles[next() % i]);
    }
    for (auto& triangle : triangles) {
        // Swapping the second and third corners reverses the triangle's winding.
        if (next() % 2 != 0) {
            std::swap(triangle[1], triangle[2]);
        }
    }
    object.edgeDirection = EdgeDirection::Alternating;
    object.faceEdgeOrder = FaceEdgeOrder::Mixed;
    return object;
}

namespace {

BenchMesh Named(const std::string& shape, TdddObject object) {
    std::int32_t faces = std::int32_t(object.triangles.size());
    return BenchMesh{shape, faces, std::move(object)};
}

} // namespace

BenchMesh MakeBenchMesh(const std::string& shape, int sizeIndex) {
    // The largest of each shape stays within 65,535 edges: a closed mesh has
    // 1.5 edges per face, a grid nearly so, separate triangles three.
    if (shape == "sphere") {
        return Named(shape, Sphere(3 + sizeIndex)); // 512 .. 32,768 faces
    }
    if (shape == "torus") {
        // The largest torus, 112 × 195, has 3 × 21,840 = 65,520 edges.
        static const int sizes[BenchSizes][2] = {{16, 32}, {32, 64}, {64, 128}, {112, 195}};
        return Named(shape, Torus(sizes[sizeIndex][0], sizes[sizeIndex][1]));
    }
    if (shape == "separate") {
        // 21,845 separate triangles have 3 × 21,845 = 65,535 edges, exactly the limit.
        static const int sizes[BenchSizes] = {1024, 4096, 16384, 21845};
        return Named(shape, SeparateTriangles(sizes[sizeIndex]));
    }
    if (shape == "grid") {
        static const int sizes[BenchSizes][2] = {{16, 32}, {32, 64}, {64, 128}, {128, 169}};
        return Named(shape, Grid(sizes[sizeIndex][0], sizes[sizeIndex][1]));
    }
    if (shape == "fans") {
        // 16 spokes: 16 faces, 17 points and 32 edges per fan.
        static const int sizes[BenchSizes] = {64, 256, 1024, 2047};
        return Named(shape, Fans(sizes[sizeIndex], 16));
    }
    // "torus-scrambled" and the like: the shape as years of editing leave it.
    const std::string suffix = "-scrambled";
    if (shape.size() > suffix.size() &&
        shape.compare(shape.size() - suffix.size(), suffix.size(), suffix) == 0) {
        BenchMesh mesh = MakeBenchMesh(shape.substr(0, shape.size() - suffix.size()), sizeIndex);
        // An unknown base shape leaves faces at zero, so the scrambled name is unknown too.
        if (mesh.faces == 0) {
            return BenchMesh{};
        }
        return BenchMesh{shape, mesh.faces, Scrambled(std::move(mesh.object))};
    }
    return BenchMesh{};
}

std::vector<std::string> BenchShapes() {
    return {"sphere",           "torus",           "separate",      "grid", "fans",
            "sphere-scrambled", "torus-scrambled", "grid-scrambled"};
}

bool WriteOff(const std::string& path, const TdddObject& object) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        return false;
    }
    // The third count, edges, is written as 0.
    std::fprintf(file, "OFF\n%zu %zu 0\n", object.points.size(), object.triangles.size());
    for (const auto& p : object.points) {
        std::fprintf(file, "%.17g %.17g %.17g\n", p[0], p[1], p[2]);
    }
    for (const auto& t : object.triangles) {
        std::fprintf(file, "3 %d %d %d\n", t[0], t[1], t[2]);
    }
    // Checking fclose reports a buffered write that failed only on flushing.
    return std::fclose(file) == 0;
}
