// Writes the sample objects of examples/: MakeSamples <directory>.
#include "IlbmBuilder.h"
#include "TdddBuilder.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

// The same cube as later Imagine versions save it, in 32-bit chunks.
TdddObject WideCube() {
    TdddObject cube = MixedCube(2.0);
    cube.widths = AllWide;
    return cube;
}

// An open sheet of 2 × 2 squares: eight triangles that merge into four quads.
TdddObject Sheet() {
    TdddObject sheet = Grid(2, 2);
    sheet.name = "Sheet";
    return sheet;
}

// Two separate closed parts: a cube and a tetrahedron wound inward.
TdddObject TwoParts() {
    TdddObject both = Cube(1.0);
    both.name = "TwoParts";
    int base = int(both.points.size());
    both.points.push_back({3.0, 0.0, 0.0});
    both.points.push_back({4.0, 0.0, 0.0});
    both.points.push_back({3.0, 1.0, 0.0});
    both.points.push_back({3.0, 0.0, 1.0});
    both.triangles.push_back({base + 0, base + 1, base + 2});
    both.triangles.push_back({base + 0, base + 3, base + 1});
    both.triangles.push_back({base + 0, base + 2, base + 3});
    both.triangles.push_back({base + 1, base + 3, base + 2});
    return both;
}

// A globe: a primitive sphere of radius 1 under a brush wrapped both ways
// round its box, painted with the world of WorldPicture.
TdddObject Globe() {
    TdddObject globe = PrimitiveSphere("Globe", {0.0, 0.0, 0.0}, 1.0);
    globe.colour = 0x2050A0;
    globe.properties = std::array<std::uint8_t, 8>{0, 160, 40, 0, 0, 0, 1, 0};
    globe.specular = 0x808080;
    TdddBrush world;
    world.name = "Work:Brushes/World.iff";
    world.wrapFlags = 3; // wrap X and Z: longitude and latitude
    world.position = {-1.0, -1.0, -1.0};
    world.size = {2.0, 2.0, 2.0};
    globe.brushMaps = {world};
    return globe;
}

// A made-up world of 64 x 32 pixels in 8 colours, longitude across and
// latitude down: seas, continents of green and sand, ice at the poles, and a
// red marker on the equator at the picture's middle, which faces the front.
std::vector<std::uint8_t> WorldPicture() {
    const std::vector<std::uint32_t> palette{0x183C80, 0x2050A0, 0x3C8C3C, 0x2E6E2E,
                                             0xC8A050, 0xF0F0F0, 0xD02020, 0x000000};
    // Continents: longitude, latitude and reach, in radians.
    const double continents[][3] = {{-2.0, 0.6, 0.5},  {-1.7, -0.4, 0.45}, {0.2, 0.7, 0.55},
                                    {0.5, -0.2, 0.45}, {1.8, 0.5, 0.6},    {2.4, -0.5, 0.4},
                                    {-0.7, 0.2, 0.25}};
    constexpr int Width = 64, Height = 32;
    constexpr double Pi = 3.14159265358979323846;
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < Height; ++y) {
        const double latitude = (0.5 - (y + 0.5) / Height) * Pi;
        for (int x = 0; x < Width; ++x) {
            const double longitude = ((x + 0.5) / Width - 0.5) * 2.0 * Pi;
            double land = 0.0;
            for (const auto& c : continents) {
                double across = std::remainder(longitude - c[0], 2.0 * Pi) * std::cos(latitude);
                double down = latitude - c[1];
                land += std::exp(-(across * across + down * down) / (c[2] * c[2]));
            }
            std::uint8_t colour = land > 0.9 ? 3 : land > 0.5 ? 2 : land > 0.35 ? 1 : 0;
            if (colour >= 2 && std::fabs(std::fabs(latitude) - 0.4) < 0.12) {
                colour = 4;
            }
            if (std::fabs(latitude) > 1.2) {
                colour = 5;
            }
            if ((x == Width / 2 - 1 || x == Width / 2) &&
                (y == Height / 2 - 1 || y == Height / 2)) {
                colour = 6;
            }
            indices.push_back(colour);
        }
    }
    return testsupport::IlbmIndexed(Width, Height, 3, palette, indices, true, false);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: MakeSamples <directory>\n");
        return 2;
    }
    const std::string directory = argv[1];
    const std::pair<const char*, TdddObject> samples[] = {
        {"cube.iob", MixedCube(2.0)},
        {"cube32.iob", WideCube()},
        {"sheet.iob", Sheet()},
        {"twoparts.iob", TwoParts()},
    };
    const std::pair<const char*, TdddNode> files[] = {
        {"car.iob", ColouredCar()},
        {"molecule.iob", Molecule()},
    };
    const std::pair<const char*, TdddObject> painted[] = {{"globe.iob", Globe()}};
    std::error_code failure;
    std::filesystem::create_directories(directory + "/Brushes", failure);
    const std::string world = directory + "/Brushes/World.iff";
    if (failure || !WriteBytesToFile(world, WorldPicture())) {
        std::fprintf(stderr, "Cannot write %s\n", world.c_str());
        return 1;
    }
    for (const auto& [file, object] : painted) {
        const std::string path = directory + "/" + file;
        if (!WriteBytesToFile(path, MakeTddd(object))) {
            std::fprintf(stderr, "Cannot write %s\n", path.c_str());
            return 1;
        }
    }
    for (const auto& [file, node] : files) {
        const std::string path = directory + "/" + file;
        if (!WriteBytesToFile(path, MakeTdddFile({node}))) {
            std::fprintf(stderr, "Cannot write %s\n", path.c_str());
            return 1;
        }
    }
    for (const auto& [file, object] : samples) {
        std::string path = directory + "/" + file;
        if (!WriteBytesToFile(path, MakeTddd(object))) {
            std::fprintf(stderr, "Cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
