// A program built on libquadwise: reads the Imagine object file named on its
// command line into memory, loads it, prints its tree of objects and writes
// it as binary glTF in memory, saving that when a second name is given.
//
//   imagine-tree car.iob [car.glb]
#include <quadwise/quadwise.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

namespace qw = quadwise::api;

namespace {

// Prints each object whose parent index equals parent, indented two spaces per level, with its
// children right below it; main starts with -1 for the top level. Each call scans the whole list,
// so the work grows with the square of the object count.
void PrintTree(const qw::Scene& scene, std::int32_t parent, int depth) {
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
        const qw::Object& object = scene.objects[i];
        if (object.parent != parent) {
            continue;
        }
        // The %*s field pads the empty string to depth*2 spaces, so depth 2 indents by 4.
        std::printf("%*s%s", depth * 2, "", object.name.c_str());
        // A mesh shows its counts; an object without one shows "a lamp" only when its light has a
        // kind, otherwise just its name.
        if (object.hasMesh) {
            std::printf(": %zu points, %zu polygons, %d quads", object.points.size(),
                        object.polygons.size(), object.quads);
        } else if (object.light.kind != qw::LightKind::None) {
            std::printf(": a lamp");
        }
        std::printf("\n");
        PrintTree(scene, std::int32_t(i), depth + 1);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s OBJECT.iob [OUTPUT.glb]\n", argv[0]);
        return 2;
    }
    std::ifstream input(argv[1], std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(input),
                                          std::istreambuf_iterator<char>()};
    // A file that will not open leaves the stream failed without end-of-file and the vector empty;
    // a complete read sets end-of-file and passes this test.
    if (!input.good() && !input.eof()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const qw::Conversion file = qw::Load(bytes.data(), bytes.size());
    if (!file) {
        std::fprintf(stderr, "%s: %s (%s)\n", argv[1], file.error.c_str(),
                     qw::FailureName(file.failure));
        return 1;
    }
    PrintTree(file.scene, -1, 0);
    if (!file.scene.leftOutText.empty()) {
        std::printf("left out: %s\n", file.scene.leftOutText.c_str());
    }
    // Write gets an output name either way, but its bytes stay in memory and reach disk only
    // below, when a second name was given.
    const qw::Written glb = qw::Write(file, qw::Format::Glb, argc == 3 ? argv[2] : "object.glb");
    if (!glb) {
        std::fprintf(stderr, "%s\n", glb.error.c_str());
        return 1;
    }
    std::printf("glb: %zu bytes\n", glb.output.size());
    if (argc == 3) {
        std::ofstream output(argv[2], std::ios::binary);
        output.write(reinterpret_cast<const char*>(glb.output.data()),
                     std::streamsize(glb.output.size()));
        // flush returns the stream, which tests false if the write or the flush failed.
        if (!output.flush()) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
    }
    return 0;
}
