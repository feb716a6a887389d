// CgalOrient <shape> <size 0..3> [repeats]: what CGAL takes to orient the
// same benchmark mesh that Quadwise repairs, as a yardstick for Quadwise's
// winding and outward-orientation work.
//
// The mesh is written once as an OFF file, with the points and triangles
// exactly as the benchmark object holds them. Each run then reads that file
// into a polygon soup, makes the winding consistent within each connected part
// (orient_polygon_soup), builds a Surface_mesh from the soup and, when the mesh
// is closed, turns every part outward (orient_to_bound_a_volume). The median
// of each stage and of the whole run over `repeats` runs is printed in
// microseconds. Quad merging and LightWave output have no counterpart here.
#include "BenchMeshes.h"

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/IO/polygon_soup_io.h>
#include <CGAL/Polygon_mesh_processing/orient_polygon_soup.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Polygon_mesh_processing/polygon_soup_to_polygon_mesh.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/helpers.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Point = Kernel::Point_3;
using Mesh = CGAL::Surface_mesh<Point>;
namespace PMP = CGAL::Polygon_mesh_processing;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 != 0 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::micro>(to - from).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "Usage: CgalOrient <shape> <size 0..%d> [repeats]\n", BenchSizes - 1);
        return 2;
    }
    const std::string shape = argv[1];
    const int size = std::atoi(argv[2]);
    const int repeats = argc == 4 ? std::atoi(argv[3]) : 21;
    if (size < 0 || size >= BenchSizes || repeats < 1) {
        std::fprintf(stderr, "Size must be 0..%d and repeats at least 1\n", BenchSizes - 1);
        return 2;
    }
    BenchMesh mesh = MakeBenchMesh(shape, size);
    if (mesh.faces == 0) {
        std::fprintf(stderr, "Unknown shape '%s'\n", shape.c_str());
        return 2;
    }

    // read_polygon_soup picks the format by the file name's extension.
    char name[] = "/tmp/cgal-orient-XXXXXX.off";
    int descriptor = mkstemps(name, 4);
    if (descriptor < 0) {
        std::perror("mkstemps");
        return 1;
    }
    close(descriptor);
    const std::string path = name;
    if (!WriteOff(path, mesh.object)) {
        std::fprintf(stderr, "Cannot write %s\n", path.c_str());
        std::remove(path.c_str());
        return 1;
    }

    std::vector<double> readTimes, soupTimes, meshTimes, volumeTimes, totals;
    bool closed = false, soupKeptPoints = false;
    Mesh last;
    for (int run = 0; run < repeats; ++run) {
        std::vector<Point> points;
        std::vector<std::array<std::size_t, 3>> polygons;
        Mesh result;

        Clock::time_point start = Clock::now();
        if (!CGAL::IO::read_polygon_soup(path, points, polygons)) {
            std::fprintf(stderr, "CGAL cannot read %s\n", path.c_str());
            std::remove(path.c_str());
            return 1;
        }
        Clock::time_point read = Clock::now();
        // False when it had to duplicate points to make the soup orientable.
        soupKeptPoints = PMP::orient_polygon_soup(points, polygons);
        Clock::time_point soup = Clock::now();
        PMP::polygon_soup_to_polygon_mesh(points, polygons, result);
        Clock::time_point built = Clock::now();
        closed = CGAL::is_closed(result);
        if (closed) {
            PMP::orient_to_bound_a_volume(result);
        }
        Clock::time_point end = Clock::now();

        readTimes.push_back(Microseconds(start, read));
        soupTimes.push_back(Microseconds(read, soup));
        meshTimes.push_back(Microseconds(soup, built));
        volumeTimes.push_back(Microseconds(built, end));
        totals.push_back(Microseconds(start, end));
        last = std::move(result);
    }
    std::remove(path.c_str());
    // Checked outside the timed runs: that the work was done, not only timed.
    const char* outward = "";
    if (closed) {
        outward = PMP::is_outward_oriented(last) ? ", outward" : ", NOT outward";
    }

    std::printf("%s %d: %d faces, %zu points; median of %d runs\n", shape.c_str(), size,
                int(mesh.faces), mesh.object.points.size(), repeats);
    std::printf("read OFF       %10.0f us\n", Median(readTimes));
    std::printf("orient soup    %10.0f us\n", Median(soupTimes));
    std::printf("to mesh        %10.0f us\n", Median(meshTimes));
    std::printf("orient volume  %10.0f us%s\n", Median(volumeTimes),
                closed ? "" : " (not closed: the check only)");
    std::printf("total          %10.0f us\n", Median(totals));
    std::printf("result: %zu faces, %zu vertices, %s%s; soup oriented %s\n",
                std::size_t(last.number_of_faces()), std::size_t(last.number_of_vertices()),
                closed ? "closed" : "not closed", outward,
                soupKeptPoints ? "without duplicating points" : "by duplicating points");
    return 0;
}
