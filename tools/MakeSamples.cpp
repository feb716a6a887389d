// Writes the sample objects of examples/: MakeSamples <directory>.
#include "TdddBuilder.h"

#include <cstdio>
#include <string>
#include <utility>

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
