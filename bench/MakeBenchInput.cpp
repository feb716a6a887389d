// Writes one benchmark mesh as a TDDD file: MakeBenchInput <shape> <size 0..3> <file>.
// The shape "empty" is an object without points, edges or faces: what a
// conversion costs before any mesh.
#include "BenchMeshes.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "Usage: MakeBenchInput <shape> <size 0..%d> <file>\n", BenchSizes - 1);
        return 2;
    }
    const std::string shape = argv[1];
    const int size = std::atoi(argv[2]);
    if (size < 0 || size >= BenchSizes) {
        std::fprintf(stderr, "Size must be 0..%d\n", BenchSizes - 1);
        return 2;
    }
    BenchMesh mesh =
        shape == "empty" ? BenchMesh{shape, 0, TdddObject{}} : MakeBenchMesh(shape, size);
    if (mesh.faces == 0 && shape != "empty") {
        std::fprintf(stderr, "Unknown shape '%s'\n", shape.c_str());
        return 2;
    }
    if (!WriteBytesToFile(argv[3], MakeTddd(mesh.object))) {
        std::fprintf(stderr, "Cannot write %s\n", argv[3]);
        return 1;
    }
    std::printf("%s %d: %d faces\n", shape.c_str(), size, int(mesh.faces));
    return 0;
}
