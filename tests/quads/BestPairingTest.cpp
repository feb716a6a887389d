// The best pairing of triangles into quads (quadwise-batch --quads best), on
// whole files converted through ConvertFile: as many quads as the candidates
// allow, the squarest of them, no concave or nearly triangular quad, no quad
// of two colours. Whatever the merge, the written polygons must cover every
// loaded triangle once, each the way round the stages turned it.
#include "quads/BestPairing.h"
#include "BenchMeshes.h"
#include "TdddBuilder.h"
#include "convert/ConvertFile.h"
#include "support/TempFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace quadwise;

constexpr double Pi = 3.14159265358979323846;

// The agreement of normals at most degrees apart; 0 keeps Quadwise's.
double Agreement(double degrees) {
    return degrees > 0 ? std::cos(degrees * Pi / 180) : CoplanarAgreement;
}

QuadMerge Best(double degrees = 0, bool goodShapesOnly = true) {
    QuadMerge merge;
    merge.agreement = Agreement(degrees);
    merge.pairing = BestPairing;
    merge.goodShapesOnly = goodShapesOnly;
    return merge;
}

QuadMerge Greedy(double degrees = 0) {
    QuadMerge merge;
    merge.agreement = Agreement(degrees);
    return merge;
}

// The object written as a file and converted whole; the stages' messages
// are kept off the test's output.
FileConversion Convert(const TdddObject& object, const QuadMerge& merge) {
    testsupport::TempFile input(".iob");
    EXPECT_TRUE(WriteBytesToFile(input.Path(), MakeTddd(object)));
    testing::internal::CaptureStdout();
    FileConversion conversion = ConvertFile(input.CPath(), nullptr, merge);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(conversion.failure, ConvertFailure::None) << conversion.error;
    EXPECT_EQ(conversion.scene.objects.size(), 1u);
    return conversion;
}

using Point3 = std::array<double, 3>;

Point3 Minus(const Point3& a, const Point3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Point3 Cross(const Point3& u, const Point3& w) {
    return {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
}
double Dot(const Point3& u, const Point3& w) {
    return u[0] * w[0] + u[1] * w[1] + u[2] * w[2];
}

std::vector<Point3> CornerPoints(const SceneObject& object, const ScenePolygon& polygon) {
    std::vector<Point3> corners;
    for (std::uint32_t k = 0; k < polygon.cornerCount; ++k) {
        const auto& point = object.points[polygon.corners[k]];
        corners.push_back({double(point[0]), double(point[1]), double(point[2])});
    }
    return corners;
}

// Newell's normal: the polygon's area as a vector, for bent quads too.
Point3 AreaNormal(const std::vector<Point3>& corners) {
    Point3 normal{0, 0, 0};
    for (std::size_t k = 0; k < corners.size(); ++k) {
        const Point3 c = Cross(corners[k], corners[(k + 1) % corners.size()]);
        for (int i = 0; i < 3; ++i) {
            normal[i] += c[i];
        }
    }
    return normal;
}

// The inner angle at each corner in degrees, seen from the polygon's own
// side: over 180 at a corner that turns back (a concave quad).
std::vector<double> InnerAngles(const std::vector<Point3>& corners) {
    const Point3 normal = AreaNormal(corners);
    const double length = std::sqrt(Dot(normal, normal));
    std::vector<double> angles;
    for (std::size_t k = 0; k < corners.size(); ++k) {
        const Point3 in = Minus(corners[k], corners[(k + corners.size() - 1) % corners.size()]);
        const Point3 out = Minus(corners[(k + 1) % corners.size()], corners[k]);
        const double turn = std::atan2(Dot(Cross(in, out), normal) / length, Dot(in, out));
        angles.push_back(180.0 - turn * 180.0 / Pi);
    }
    return angles;
}

// A quad that any pairing may make: convex, no corner within a few degrees
// of straight, none near zero.
bool ClearlyGoodShape(const std::vector<Point3>& corners, double straightest) {
    for (double angle : InnerAngles(corners)) {
        if (!(angle < straightest && angle > 1.0)) {
            return false;
        }
    }
    return true;
}

std::array<std::uint32_t, 3> Sorted(std::array<std::uint32_t, 3> triangle) {
    std::sort(triangle.begin(), triangle.end());
    return triangle;
}

// Whether b runs round the same three points as a in the same direction.
bool SameTurn(const std::array<std::uint32_t, 3>& a, const std::array<std::uint32_t, 3>& b) {
    for (int turn = 0; turn < 3; ++turn) {
        if (a[0] == b[turn] && a[1] == b[(turn + 1) % 3] && a[2] == b[(turn + 2) % 3]) {
            return true;
        }
    }
    return false;
}

struct Polygons {
    int quads = 0;
    int triangles = 0;
    std::vector<std::vector<Point3>> quadCorners;
};

// What every conversion must hold, whatever merged it: each loaded triangle
// covered by exactly one written polygon (a quad q0 q1 q2 q3 covering q0 q1
// q3 and q1 q2 q3), turned round exactly where the stages flipped it, so that
// a quad runs the way its triangles do; no side walked twice the same way,
// as a quad turned against its neighbours would; and every triangle in its
// own colour, so no quad of two.
Polygons CheckPolygons(const Scene& scene, const SceneObject& object) {
    Polygons found;
    std::map<std::array<std::uint32_t, 3>, std::size_t> loaded;
    for (std::size_t i = 0; i < object.loadedTriangles.size(); ++i) {
        EXPECT_TRUE(loaded.emplace(Sorted(object.loadedTriangles[i]), i).second)
            << "the fixture repeats a triangle";
    }
    std::vector<int> covered(object.loadedTriangles.size(), 0);
    std::set<std::pair<std::uint32_t, std::uint32_t>> sides;
    int turnedRound = 0;
    for (const ScenePolygon& polygon : object.polygons) {
        const auto& q = polygon.corners;
        std::vector<std::array<std::uint32_t, 3>> halves;
        if (polygon.cornerCount == 4) {
            ++found.quads;
            found.quadCorners.push_back(CornerPoints(object, polygon));
            halves = {{q[0], q[1], q[3]}, {q[1], q[2], q[3]}};
        } else {
            EXPECT_EQ(polygon.cornerCount, 3u);
            ++found.triangles;
            halves = {{q[0], q[1], q[2]}};
        }
        for (std::uint32_t k = 0; k < polygon.cornerCount; ++k) {
            EXPECT_TRUE(sides.insert({q[k], q[(k + 1) % polygon.cornerCount]}).second)
                << "side " << q[k] << "-" << q[(k + 1) % polygon.cornerCount]
                << " walked twice the same way";
        }
        for (const auto& half : halves) {
            const auto at = loaded.find(Sorted(half));
            if (at == loaded.end()) {
                ADD_FAILURE() << "polygon covers " << half[0] << " " << half[1] << " " << half[2]
                              << ", which was never loaded";
                continue;
            }
            ++covered[at->second];
            turnedRound += !SameTurn(object.loadedTriangles[at->second], half);
            EXPECT_EQ(scene.surfaces[polygon.surface].colour, object.loadedColours[at->second])
                << "triangle " << at->second;
        }
    }
    for (std::size_t i = 0; i < covered.size(); ++i) {
        EXPECT_EQ(covered[i], 1) << "loaded triangle " << i;
    }
    EXPECT_EQ(turnedRound, object.flippedFaces);
    EXPECT_EQ(found.quads, object.quads);
    return found;
}

Polygons ConvertAndCheck(const TdddObject& object, const QuadMerge& merge) {
    const FileConversion conversion = Convert(object, merge);
    if (conversion.scene.objects.empty()) {
        return {};
    }
    return CheckPolygons(conversion.scene, conversion.scene.objects[0]);
}

bool Everywhere(int, int) {
    return true;
}

// Whether the quad is one of a sheet's unit squares: in LightWave's frame
// the file's a and b are x and z.
bool IsSheetSquare(const std::vector<Point3>& corners) {
    double x = corners[0][0], z = corners[0][2];
    for (const Point3& corner : corners) {
        x = std::min(x, corner[0]);
        z = std::min(z, corner[2]);
    }
    std::set<std::pair<double, double>> got, square{{x, z}, {x + 1, z}, {x + 1, z + 1}, {x, z + 1}};
    for (const Point3& corner : corners) {
        got.insert({corner[0], corner[2]});
    }
    return got == square;
}

// An open fan: triangles around (0, 0, 0) to points on a circle of radius 1,
// stepDegrees apart, from the a axis on.
TdddObject Fan(int triangles, double stepDegrees) {
    TdddObject fan;
    fan.name = "Fan";
    fan.points.push_back({0, 0, 0});
    for (int k = 0; k <= triangles; ++k) {
        const double angle = k * stepDegrees * Pi / 180;
        fan.points.push_back({std::cos(angle), std::sin(angle), 0});
    }
    for (int k = 1; k <= triangles; ++k) {
        fan.triangles.push_back({0, k, k + 1});
    }
    return fan;
}

// Two triangles in the plane c = 0 sharing the side from bottom to top, with
// left (-1, 0) and right (1, 0) on either side: their union the quad left, bottom,
// right, top.
TdddObject Kite(std::array<double, 2> bottom, std::array<double, 2> top) {
    TdddObject kite;
    kite.name = "Kite";
    kite.points = {{-1, 0, 0}, {bottom[0], bottom[1], 0}, {1, 0, 0}, {top[0], top[1], 0}};
    kite.triangles = {{0, 1, 3}, {1, 2, 3}};
    return kite;
}

// The unit square split along P-R, with S turned about that diagonal by
// degrees: the normals of its two triangles are that far apart.
TdddObject FoldedSquare(double degrees) {
    const double angle = degrees * Pi / 180;
    TdddObject square;
    square.name = "Folded";
    square.points = {{0, 0, 0},
                     {1, 0, 0},
                     {1, 1, 0},
                     {0.5 - 0.5 * std::cos(angle), 0.5 + 0.5 * std::cos(angle),
                      std::sin(angle) / std::sqrt(2.0)}};
    square.triangles = {{0, 1, 2}, {0, 2, 3}};
    return square;
}

// A band of 2 × steps triangles round a cylinder of radius 10 about the
// file's c axis, its upper edge half a step ahead of the lower: each triangle
// leans a few degrees from its neighbours, and the band is one path of
// neighbours from end to end.
TdddObject Band(int steps, double stepDegrees) {
    TdddObject band;
    band.name = "Band";
    const double step = stepDegrees * Pi / 180;
    for (int i = 0; i <= steps; ++i) {
        band.points.push_back({10 * std::cos(i * step), 10 * std::sin(i * step), 0});
        band.points.push_back(
            {10 * std::cos((i + 0.5) * step), 10 * std::sin((i + 0.5) * step), 1});
    }
    for (int i = 0; i < steps; ++i) {
        const int bottom = 2 * i, top = 2 * i + 1;
        band.triangles.push_back({bottom, bottom + 2, top});
        band.triangles.push_back({top, bottom + 2, top + 2});
    }
    return band;
}

// A unit square split along its rising diagonal, a triangle on its left side
// and one on its right, each making a skewed quad with the square's half
// beside it: two such quads are more than the square alone.
TdddObject FlankedSquare() {
    TdddObject flanked;
    flanked.name = "Flanked";
    flanked.points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, -0.5, 0}, {2, 1.5, 0}};
    flanked.triangles = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {1, 5, 2}};
    return flanked;
}

TEST(BestPairing, SmallMeshesPairAsFarAsTheCandidatesAllow) {
    const std::uint32_t red = 0xCC0000, green = 0x00CC00, blue = 0x0000CC;
    // Three squares, each triangle coloured like its neighbour across the
    // next square's side and unlike its own square's other half: only the
    // parallelograms across the squares' sides are of one colour.
    TdddObject coloured = SplitSquares(3, 1, Everywhere, Everywhere);
    coloured.colours = {red, green, blue, red, green, blue};
    // Twelve of sixteen squares in an L, diagonals changing from square to square.
    TdddObject ell = SplitSquares(
        4, 4, [](int c, int r) { return c < 2 || r < 2; },
        [](int c, int r) { return (c + r) % 2; });
    const struct {
        const char* title;
        TdddObject object;
        double degrees; // 0: Quadwise's agreement
        int quads;
        int triangles;
        bool sheetSquares; // every quad is one of the sheet's squares
    } cases[] = {
        {"sheet, every diagonal rising", SplitSquares(4, 3, Everywhere, Everywhere), 0, 12, 0,
         true},
        {"sheet, diagonals in a chequer",
         SplitSquares(5, 4, Everywhere, [](int c, int r) { return (c + r) % 2 == 0; }), 0, 20, 0,
         true},
        {"sheet, diagonals changing by column",
         SplitSquares(4, 2, Everywhere, [](int c, int) { return c % 2 == 0; }), 0, 8, 0, true},
        {"L-shaped sheet", ell, 0, 12, 0, true},
        {"fan of five: one left over", Fan(5, 36), 0, 2, 1, false},
        {"open fan of seven: one left over", Fan(7, 45), 0, 3, 1, false},
        {"pair whose union is concave", Kite({0, 0.5}, {0, 1}), 0, 0, 2, false},
        {"pair whose union is a triangle with a point on its side", Kite({0, 0}, {0, 1}), 0, 0, 2,
         false},
        {"pair with a corner of 176 degrees", Kite({0, -std::tan(2 * Pi / 180)}, {0, 1}), 0, 0, 2,
         false},
        {"pair with a corner of 174 degrees", Kite({0, -std::tan(3 * Pi / 180)}, {0, 1}), 0, 1, 0,
         false},
        {"square flanked by two triangles", FlankedSquare(), 0, 2, 0, false},
        {"squares of two colours each", coloured, 0, 2, 2, false},
        {"square folded by 3 degrees, joined within 2.9", FoldedSquare(3), 2.9, 0, 2, false},
        {"square folded by 3 degrees, joined within 3.1", FoldedSquare(3), 3.1, 1, 0, false},
        {"curved band at Quadwise's angle", Band(8, 6), 0, 0, 16, false},
        {"curved band within 15 degrees", Band(8, 6), 15, 8, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const Polygons polygons = ConvertAndCheck(c.object, Best(c.degrees));
        EXPECT_EQ(polygons.quads, c.quads);
        EXPECT_EQ(polygons.triangles, c.triangles);
        for (const auto& quad : polygons.quadCorners) {
            EXPECT_TRUE(ClearlyGoodShape(quad, 175.0));
            if (c.sheetSquares) {
                EXPECT_TRUE(IsSheetSquare(quad))
                    << "quad from (" << quad[0][0] << ", " << quad[0][2] << ") is no square";
            }
        }
    }
}

// Diagonals in a chequer give every inner triangle three neighbours in its
// plane: greedy finds no face with a single one and leaves the sheet as it
// was, while best pairs it all into its squares.
TEST(BestPairing, AFlatSheetBecomesAllSquaresWhereGreedyLeavesTriangles) {
    const TdddObject sheet =
        SplitSquares(6, 6, Everywhere, [](int c, int r) { return (c + r) % 2 == 0; });
    const Polygons greedy = ConvertAndCheck(sheet, Greedy());
    const Polygons best = ConvertAndCheck(sheet, Best());
    EXPECT_EQ(best.quads, 36);
    for (const auto& quad : best.quadCorners) {
        EXPECT_TRUE(IsSheetSquare(quad));
    }
    EXPECT_LT(greedy.quads, best.quads);
    EXPECT_GT(greedy.triangles, 0);
}

// A seeded heightfield over a sheet of rectangles: a tilted base plane that
// bumps leave at some points, so that coplanar regions of every shape remain
// around them; diagonals either way, triangles wound either way and shuffled,
// edge records and face edges in any order, and in places two colours.
TdddObject RandomHeightfield(std::uint32_t seed) {
    std::mt19937 random(seed);
    auto below = [&random](std::uint32_t n) { return int(random() % n); };
    const int columns = 3 + below(14), rows = 3 + below(14);
    const double width = below(2) ? 1.0 : 1.5;
    const double slopeA = 0.25 * (below(5) - 2), slopeB = 0.25 * (below(3) - 1);
    const int bumpPercent = std::array<int, 4>{0, 5, 15, 40}[std::size_t(below(4))];
    TdddObject field;
    field.name = "Field" + std::to_string(seed);
    for (int r = 0; r <= rows; ++r) {
        for (int c = 0; c <= columns; ++c) {
            const double a = c * width, b = r;
            const double bump = below(100) < bumpPercent ? 0.25 * (1 + below(4)) : 0.0;
            field.points.push_back({a, b, slopeA * a + slopeB * b + bump});
        }
    }
    const int colouring = below(3); // none, by square, by triangle
    const std::uint32_t colours[] = {0xCC0000, 0x0000CC};
    std::vector<std::pair<std::array<int, 3>, std::uint32_t>> faces;
    auto at = [&](int c, int r) { return r * (columns + 1) + c; };
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            std::array<int, 3> first, second;
            if (below(2)) {
                first = {at(c, r), at(c + 1, r), at(c + 1, r + 1)};
                second = {at(c, r), at(c + 1, r + 1), at(c, r + 1)};
            } else {
                first = {at(c, r), at(c + 1, r), at(c, r + 1)};
                second = {at(c + 1, r), at(c + 1, r + 1), at(c, r + 1)};
            }
            const std::uint32_t squareColour = colours[below(2)];
            for (auto triangle : {first, second}) {
                if (below(2)) {
                    std::swap(triangle[1], triangle[2]);
                }
                faces.push_back({triangle, colouring == 2 ? colours[below(2)] : squareColour});
            }
        }
    }
    std::shuffle(faces.begin(), faces.end(), random);
    for (const auto& [triangle, colour] : faces) {
        field.triangles.push_back(triangle);
        if (colouring != 0) {
            field.colours.push_back(colour);
        }
    }
    field.edgeDirection = EdgeDirection(below(3));
    field.faceEdgeOrder = FaceEdgeOrder(below(4));
    return field;
}

// What best must give beside greedy on any mesh. A maximum matching is never
// smaller than greedy's, which is one: with every shape allowed, best has at
// least greedy's quads. In one plane, with the bad shapes left out, it has at
// least greedy's clearly good ones, and none concave or nearly a triangle
// (a bent quad's corners depend on the view). Returns how many more quads
// best made.
int ExpectNoFewerQuadsThanGreedy(const TdddObject& object, double degrees = 0) {
    const Polygons greedy = ConvertAndCheck(object, Greedy(degrees));
    const Polygons best = ConvertAndCheck(object, Best(degrees));
    const Polygons anyShape = ConvertAndCheck(object, Best(degrees, false));
    EXPECT_GE(anyShape.quads, greedy.quads);
    EXPECT_GE(anyShape.quads, best.quads);
    if (degrees > 0) {
        return best.quads - greedy.quads; // a bent quad's corners depend on the view
    }
    const auto goodGreedy = std::count_if(
        greedy.quadCorners.begin(), greedy.quadCorners.end(),
        [](const std::vector<Point3>& quad) { return ClearlyGoodShape(quad, 174.0); });
    EXPECT_GE(best.quads, goodGreedy);
    for (const auto& quad : best.quadCorners) {
        const std::vector<double> angles = InnerAngles(quad);
        EXPECT_LE(*std::max_element(angles.begin(), angles.end()), 175.01)
            << "corner at (" << quad[0][0] << ", " << quad[0][1] << ", " << quad[0][2] << ")";
    }
    return best.quads - greedy.quads;
}

// Every polygon of a heightfield faces the same way up or down.
void ExpectFacingOneWay(const TdddObject& object, const QuadMerge& merge) {
    const FileConversion conversion = Convert(object, merge);
    ASSERT_FALSE(conversion.scene.objects.empty());
    const SceneObject& converted = conversion.scene.objects[0];
    int up = 0, down = 0;
    for (const ScenePolygon& polygon : converted.polygons) {
        // The file's c is LightWave's y.
        const double rise = AreaNormal(CornerPoints(converted, polygon))[1];
        up += rise > 0;
        down += rise < 0;
    }
    EXPECT_TRUE(up == 0 || down == 0) << up << " up, " << down << " down";
}

TEST(BestPairing, NeverFewerQuadsThanGreedyOnGeneratedHeightfields) {
    int faces = 0, gained = 0;
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        const TdddObject field = RandomHeightfield(seed);
        SCOPED_TRACE(field.name + ", " + std::to_string(field.triangles.size()) + " triangles");
        faces += int(field.triangles.size());
        gained += ExpectNoFewerQuadsThanGreedy(field);
        ExpectFacingOneWay(field, Best());
        // At a wider angle the gentler slopes around the bumps join too.
        if (seed % 4 == 0) {
            ExpectNoFewerQuadsThanGreedy(field, 10);
        }
    }
    EXPECT_GT(faces, 2000) << "the generated meshes are too small to say much";
    EXPECT_GT(gained, 0) << "no generated mesh tells best from greedy";
}

TEST(BestPairing, NeverFewerQuadsThanGreedyOnTheBenchmarkShapes) {
    for (const std::string& shape : BenchShapes()) {
        SCOPED_TRACE(shape);
        ExpectNoFewerQuadsThanGreedy(MakeBenchMesh(shape, 0).object);
    }
}

// However a flat sheet's squares are split, its triangles shuffled, wound
// and their edges written, the best pairing is every square whole.
TEST(BestPairing, AnyFlatSheetPairsIntoItsSquaresWhateverTheFileOrder) {
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const int columns = 2 + int(random() % 9), rows = 2 + int(random() % 9);
        TdddObject sheet = SplitSquares(columns, rows, Everywhere,
                                        [&random](int, int) { return random() % 2 == 0; });
        for (auto& triangle : sheet.triangles) {
            if (random() % 2) {
                std::swap(triangle[0], triangle[1]);
            }
        }
        std::shuffle(sheet.triangles.begin(), sheet.triangles.end(), random);
        sheet.edgeDirection = EdgeDirection(random() % 3);
        sheet.faceEdgeOrder = FaceEdgeOrder(random() % 4);
        const Polygons best = ConvertAndCheck(sheet, Best());
        EXPECT_EQ(best.quads, columns * rows);
        EXPECT_EQ(best.triangles, 0);
        for (const auto& quad : best.quadCorners) {
            EXPECT_TRUE(IsSheetSquare(quad));
        }
    }
}

} // namespace
