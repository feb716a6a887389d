// Writes one OFF mesh as a TDDD file of one object, for measuring the merge
// into quads on real models:
//
//   OffToTddd INPUT.off OUTPUT.iob [STORED.off]
//
// The points and triangles are taken as the OFF file stores them: no point is
// welded to another, no face dropped or reordered. A polygon of more than
// three corners is cut into a fan of triangles around its first corner (the
// count of such polygons is printed). Vertex colours and face colours of COFF
// files are ignored.
//
// Imagine stores coordinates as 16.16 fixed point, 1/65536 apart and at most
// ±32,768: a model a few millimetres across keeps only a handful of distinct
// positions, and one of a few kilometres does not fit. Every mesh is therefore
// centred on its bounding box and scaled uniformly so that its largest extent
// is 100 units (which keeps the faces' angles), then rounded to 1/65536: the
// steps are 1.5e-7 of the model, and every stored value up to ±50 is also
// exact in the converter's single precision. With STORED.off the same points,
// as stored, and the triangles are written back as OFF, so that another
// program can be given exactly what the converter reads.
//
// Exit status: 0 written, 1 unreadable or malformed input or an unwritable
// output, 2 usage, 3 skipped because the mesh does not fit the format's
// 65,535 points, edges and faces (a closed triangle mesh runs out of edges
// first, at about 43,690 faces).
#include "BenchMeshes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double LargestExtent = 100.0;
constexpr std::size_t MostRecords = 65535;

constexpr int ExitWritten = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
constexpr int ExitTooLarge = 3;

struct OffMesh {
    std::vector<std::array<double, 3>> points;
    std::vector<std::array<int, 3>> triangles;
    std::size_t polygons = 0; // as the file lists them
    std::size_t fanned = 0;   // polygons of more than three corners
    std::size_t leftOut = 0;  // polygons of fewer than three corners
};

// The next line with something on it besides a comment, or false at the end.
bool NextLine(std::istream& in, std::istringstream& line) {
    std::string text;
    while (std::getline(in, text)) {
        const std::size_t comment = text.find('#');
        if (comment != std::string::npos) {
            text.erase(comment);
        }
        if (text.find_first_not_of(" \t\r") != std::string::npos) {
            line.clear();
            line.str(text);
            return true;
        }
    }
    return false;
}

// Reads an OFF, COFF, NOFF or similar file in three dimensions. None on
// success, or what is wrong with it.
const char* ReadOff(const char* path, OffMesh& mesh) {
    std::ifstream in(path);
    if (!in) {
        return "cannot be opened";
    }
    std::istringstream line;
    if (!NextLine(in, line)) {
        return "is empty";
    }
    std::string keyword;
    line >> keyword;
    const std::size_t off = keyword.rfind("OFF");
    if (off == std::string::npos || off + 3 != keyword.size() ||
        keyword.find_first_of("4n") != std::string::npos) {
        return "is not an OFF file of three dimensions";
    }
    // The counts may follow the keyword on its line.
    long points = -1, faces = -1;
    if (!(line >> points) && (!NextLine(in, line) || !(line >> points))) {
        return "has no counts";
    }
    if (!(line >> faces) || points < 0 || faces < 0) {
        return "has no counts";
    }
    mesh.points.reserve(std::size_t(points));
    for (long i = 0; i < points; ++i) {
        std::array<double, 3> point{};
        if (!NextLine(in, line) || !(line >> point[0] >> point[1] >> point[2])) {
            return "ends or breaks off in its points";
        }
        if (!std::isfinite(point[0]) || !std::isfinite(point[1]) || !std::isfinite(point[2])) {
            return "has a point that is not a finite number";
        }
        mesh.points.push_back(point);
    }
    std::vector<int> corners;
    for (long i = 0; i < faces; ++i) {
        long count = 0;
        if (!NextLine(in, line) || !(line >> count) || count < 0) {
            return "ends or breaks off in its faces";
        }
        corners.clear();
        for (long k = 0; k < count; ++k) {
            long corner = -1;
            if (!(line >> corner) || corner < 0 || corner >= points) {
                return "has a face with a corner that is not one of its points";
            }
            corners.push_back(int(corner));
        }
        ++mesh.polygons;
        if (count < 3) {
            ++mesh.leftOut;
            continue;
        }
        if (count > 3) {
            ++mesh.fanned;
        }
        for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
            mesh.triangles.push_back({corners[0], corners[k], corners[k + 1]});
        }
    }
    return nullptr;
}

// Centres the points on their bounding box and scales them to LargestExtent,
// then rounds them to the 1/65536 steps that the file stores. The scale factor.
double PlaceInBox(std::vector<std::array<double, 3>>& points) {
    if (points.empty()) {
        return 1.0;
    }
    std::array<double, 3> low = points.front(), high = points.front();
    for (const auto& point : points) {
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], point[axis]);
            high[axis] = std::max(high[axis], point[axis]);
        }
    }
    double extent = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        extent = std::max(extent, high[axis] - low[axis]);
    }
    const double scale = extent > 0.0 ? LargestExtent / extent : 1.0;
    for (auto& point : points) {
        for (int axis = 0; axis < 3; ++axis) {
            const double centred = (point[axis] - (low[axis] + high[axis]) / 2) * scale;
            point[axis] = double(std::llround(centred * 65536.0)) / 65536.0;
        }
    }
    return scale;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "Usage: OffToTddd INPUT.off OUTPUT.iob [STORED.off]\n");
        return ExitUsage;
    }
    const char* input = argv[1];
    OffMesh mesh;
    if (const char* failure = ReadOff(input, mesh)) {
        std::fprintf(stderr, "%s %s\n", input, failure);
        return ExitFailed;
    }
    TdddObject object;
    object.points = std::move(mesh.points);
    object.triangles = std::move(mesh.triangles);
    object.DeriveEdges();
    const std::size_t points = object.points.size(), edges = object.edges.size(),
                      faces = object.faces.size();
    if (points > MostRecords || edges > MostRecords || faces > MostRecords) {
        std::fprintf(stderr,
                     "%s skipped: %zu points, %zu edges, %zu triangles; an object holds at most "
                     "%zu of each\n",
                     input, points, edges, faces, MostRecords);
        return ExitTooLarge;
    }
    const double scale = PlaceInBox(object.points);
    if (!WriteBytesToFile(argv[2], MakeTddd(object))) {
        std::fprintf(stderr, "Cannot write %s\n", argv[2]);
        return ExitFailed;
    }
    if (argc == 4 && !WriteOff(argv[3], object)) {
        std::fprintf(stderr, "Cannot write %s\n", argv[3]);
        return ExitFailed;
    }
    std::printf("%s: %zu points, %zu edges, %zu triangles from %zu polygons (%zu fanned, %zu "
                "with fewer than 3 corners left out), scaled by %.6g to a largest extent of %g\n",
                input, points, edges, faces, mesh.polygons, mesh.fanned, mesh.leftOut, scale,
                LargestExtent);
    return ExitWritten;
}
