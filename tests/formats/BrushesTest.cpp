// Colour brushes as quadwise-batch paints them in every format. Small
// objects carry brushes whose places on the picture are worked out by hand
// from the brush's frame; each file is converted to glb, OBJ, LWOB and LWO2
// and read back by tinygltf, an OBJ reader here and the tests' LWOB and LWO2
// readers. A place is given on the picture as it is stored: u from its left
// edge, v from its top row. Frames: the file's a, b, c is glTF's and OBJ's
// a, c, -b and LightWave's a, c, b.
#include "IlbmBuilder.h"
#include "TdddBuilder.h"
#include "formats/AccessorValues.h"
#include "support/Lwo2Reader.h"
#include "support/LwobReader.h"
#include "support/RunProgram.h"
#include "support/TempFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quadwise::Lwo2Layer;
using quadwise::Lwo2Object;
using quadwise::LwobObject;
using testsupport::Bytes;
using testsupport::ReadFileBytes;
using testsupport::ReadFileText;
using testsupport::TempDirectory;
using testsupport::Values;
using Vec = std::array<double, 3>;

const std::string Batch = QUADWISE_BATCH_EXECUTABLE;
constexpr double Pi = 3.14159265358979323846;
constexpr double Pole = std::numeric_limits<double>::quiet_NaN();
constexpr int Clamp = TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
constexpr int Repeat = TINYGLTF_TEXTURE_WRAP_REPEAT;
constexpr int Mirror = TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT;
const char* const Formats[] = {"glb", "obj", "lwo", "lwo2"};

bool NeedsTools() {
    return std::getenv("QUADWISE_CI") != nullptr;
}

// ---- Objects and pictures --------------------------------------------------

// A rectangle in the file's a-c plane at b = 0, facing -b: two triangles.
TdddObject Plane(const std::string& name, double a0, double a1, double c0, double c1) {
    TdddObject plane;
    plane.name = name;
    plane.points = {{a0, 0, c0}, {a1, 0, c0}, {a1, 0, c1}, {a0, 0, c1}};
    plane.triangles = {{0, 2, 1}, {0, 3, 2}};
    return plane;
}

// Four sides round an axis, open at both ends: corners (x, y) round it
// at along = 0 and 1, placed by corner.
TdddObject Tube(const std::string& name, const std::function<Vec(double, double, double)>& corner) {
    TdddObject tube;
    tube.name = name;
    const double round[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (double along : {0.0, 1.0}) {
        for (const auto& xy : round) {
            tube.points.push_back(corner(xy[0], xy[1], along));
        }
    }
    for (int k = 0; k < 4; ++k) {
        const int n = (k + 1) % 4;
        tube.triangles.push_back({k, n, n + 4});
        tube.triangles.push_back({k, n + 4, k + 4});
    }
    return tube;
}

TdddObject Octahedron(const std::string& name) {
    TdddObject solid;
    solid.name = name;
    // Top, front, right, back, left, bottom.
    solid.points = {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, -1}};
    solid.triangles = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1},
                       {5, 2, 1}, {5, 3, 2}, {5, 4, 3}, {5, 1, 4}};
    return solid;
}

TdddBrush Brush(const std::string& picture, std::uint16_t flags, Vec position, Vec size) {
    TdddBrush brush;
    brush.name = picture;
    brush.wrapFlags = flags;
    brush.position = position;
    brush.size = size;
    return brush;
}

TdddNode Painted(TdddObject object, const TdddBrush& brush, std::uint32_t colour) {
    object.brushMaps = {brush};
    object.colour = colour;
    return {object, {}};
}

// A palette picture of 2 planes, packed.
Bytes Picture(int width, int height, const std::vector<std::uint8_t>& indices) {
    return testsupport::IlbmIndexed(width, height, 2, {0x102030, 0xFF0000, 0x00FF00, 0x0000FF},
                                    indices, true, false);
}

// A binary PPM of the pixels (0xRRGGBB, rows from the top).
Bytes Ppm(int width, int height, const std::vector<std::uint32_t>& pixels) {
    const std::string header =
        "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes bytes(header.begin(), header.end());
    for (std::uint32_t pixel : pixels) {
        bytes.insert(bytes.end(),
                     {std::uint8_t(pixel >> 16), std::uint8_t(pixel >> 8), std::uint8_t(pixel)});
    }
    return bytes;
}

// netpbm's ILBM of a PPM, with option ("-ham6", "-24force"); empty when
// ppmtoilbm fails or is missing.
Bytes Ppmtoilbm(const std::string& option, int width, int height,
                const std::vector<std::uint32_t>& pixels) {
    if (std::string(QUADWISE_PPMTOILBM).empty()) {
        return {};
    }
    testsupport::TempFile ppm(".ppm");
    if (!testsupport::WriteFileBytes(ppm.Path(), Ppm(width, height, pixels))) {
        return {};
    }
    const ProgramRun run = RunProgram(QUADWISE_PPMTOILBM, {option, ppm.Path()});
    return run.exitStatus == 0 ? Bytes(run.standardOutput.begin(), run.standardOutput.end())
                               : Bytes{};
}

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

Rgb Colour(std::uint32_t word) {
    return {int(word >> 16) & 0xFF, int(word >> 8) & 0xFF, int(word) & 0xFF};
}

// The average of a colour's channels, rounded, as a brush's level.
std::uint32_t Brightness(const Rgb& c) {
    return (std::uint32_t(c.r) + c.g + c.b + 1) / 3;
}

std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

struct Png {
    std::uint32_t width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb At(std::uint32_t x, std::uint32_t y) const { return pixels.at(y * width + x); }
};

// A PNG decoded by libpng to 8-bit RGB; empty on failure.
Png DecodePng(const Bytes& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Png decoded;
    if (bytes.empty() || !png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        return decoded;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> buffer(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) {
        return decoded;
    }
    decoded.width = image.width;
    decoded.height = image.height;
    for (std::size_t i = 0; i + 2 < buffer.size(); i += 3) {
        decoded.pixels.push_back({buffer[i], buffer[i + 1], buffer[i + 2]});
    }
    return decoded;
}

// ---- The cases ---------------------------------------------------------------

// A painted point of the file (a, b, c) and its place on the stored picture.
// At a pole of a sphere the angle round says nothing: u is NaN there and
// the corner takes the mean u of its polygon's other corners.
struct Place {
    Vec point;
    double u, v;
};

struct Pixel {
    std::uint32_t x, y, rgb;
};

struct LwobMap {
    std::array<float, 3> size, centre; // TSIZ and TCTR in LightWave's frame
};

struct BrushCase {
    std::string name; // the input's stem
    std::vector<TdddNode> objects;
    std::vector<std::pair<std::string, std::function<Bytes()>>> pictures;
    std::set<std::string> painted, plain; // objects by name
    std::vector<Place> places;
    // Directions that go round: compared modulo a turn, and no polygon may
    // span more than half of one.
    bool uTurns = false, vTurns = false;
    std::array<int, 2> sampler{Clamp, Clamp}; // glTF's wrapS, wrapT
    std::optional<LwobMap> lwob;              // none: LWOB cannot hold the brush
    std::string lwobWhy;
    std::uint32_t width = 0, height = 0; // of the stored picture
    std::vector<Pixel> pixels;
    std::string problem; // the start of why the brush paints nothing
    bool needsPpmtoilbm = false;
    // What the brush paints: 0 colour, 1 reflect, 2 filter, 3 altitude.
    int kind = 0;
};

// Where each format takes a kind of picture: MTL's statement, LWO2's
// channel and LWOB's texture.
const char* const MtlMaps[] = {"map_Kd", "map_refl", "map_d", "bump"};
const char* const Lwo2Channels[] = {"COLR", "REFL", "TRAN", "BUMP"};
const char* const LwobTextures[] = {"CTEX", "RTEX", "TTEX", "BTEX"};

constexpr std::uint32_t SurfaceColour = 0x3366CC;

// The picture of most cases: 4 x 2 pixels, colour 0 at the top left.
std::function<Bytes()> FourByTwo() {
    return [] { return Picture(4, 2, {0, 1, 2, 3, 3, 2, 1, 0}); };
}

std::vector<BrushCase> Cases() {
    std::vector<BrushCase> cases;
    {
        // The plane spans a 0..2, c 0..1; the brush from a = 0.5 over 1 and
        // from c = 0 over 1: u = a - 0.5 runs -0.5..1.5, v = 1 - c. The 4 x 2
        // picture is stored 8 x 4 with a border of 2 columns and 1 row each
        // side: u' = (4u + 2) / 8, v' = (2v + 1) / 4. So the plane spans the
        // whole stored width, the rectangle its middle half.
        BrushCase c;
        c.name = "flat";
        c.objects = {Painted(Plane("Flat", 0, 2, 0, 1),
                             Brush("Flat.iff", 0, {0.5, 0, 0}, {1, 1, 1}), SurfaceColour)};
        c.pictures = {{"Flat.iff", FourByTwo()}};
        c.painted = {"Flat"};
        c.places = {{{0, 0, 0}, 0.0, 0.75},
                    {{2, 0, 0}, 1.0, 0.75},
                    {{2, 0, 1}, 1.0, 0.25},
                    {{0, 0, 1}, 0.0, 0.25}};
        // Centre: the position plus half of X and Z, (1, 0, 0.5), in
        // LightWave (1, 0.5, 0); size 1 x 1 grown by 8/4 and 4/2, depth 1.
        c.lwob = LwobMap{{2, 2, 1}, {1, 0.5f, 0}};
        c.width = 8;
        c.height = 4;
        // Colour 0 is no more than a colour here; the border is the surface's.
        c.pixels = {{2, 1, 0x102030},      {3, 1, 0xFF0000},      {5, 1, 0x0000FF},
                    {2, 2, 0x0000FF},      {5, 2, 0x102030},      {0, 0, SurfaceColour},
                    {7, 3, SurfaceColour}, {1, 1, SurfaceColour}, {6, 2, SurfaceColour}};
        cases.push_back(c);
    }
    {
        // Borders that differ: a 5 x 3 picture is stored 8 x 8, from column 1
        // and row 2 (3 columns and 3 rows after it). The plane a 0..1, c 0..1
        // under a brush of 1 x 1 from the origin: u = a, v = 1 - c, so
        // u' = (5u + 1) / 8, v' = (3v + 2) / 8. LightWave centres the whole
        // picture: a pixel is 1/5 wide and 1/3 high, TSIZ (8/5, 8/3, 1), and
        // TCTR the rectangle's middle (0.5, 0.5) moved right by half a pixel
        // ((8 - 5) / 2 - 1 columns) and down by half a row ((8 - 3) / 2 - 2).
        BrushCase c;
        c.name = "uneven";
        c.objects = {Painted(Plane("Uneven", 0, 1, 0, 1),
                             Brush("Uneven.iff", 0, {0, 0, 0}, {1, 1, 1}), SurfaceColour)};
        c.pictures = {{"Uneven.iff", [] {
                           return Picture(5, 3, {1, 2, 3, 1, 2, 2, 3, 1, 2, 3, 3, 1, 2, 3, 1});
                       }}};
        c.painted = {"Uneven"};
        c.places = {{{0, 0, 0}, 1.0 / 8, 5.0 / 8},
                    {{1, 0, 0}, 6.0 / 8, 5.0 / 8},
                    {{1, 0, 1}, 6.0 / 8, 2.0 / 8},
                    {{0, 0, 1}, 1.0 / 8, 2.0 / 8}};
        c.lwob = LwobMap{{1.6f, float(8.0 / 3.0), 1}, {0.6f, float(1.0 / 3.0), 0}};
        c.width = 8;
        c.height = 8;
        c.pixels = {{1, 2, 0xFF0000},      {4, 2, 0xFF0000},      {5, 2, 0x00FF00},
                    {1, 4, 0x0000FF},      {0, 2, SurfaceColour}, {6, 2, SurfaceColour},
                    {1, 1, SurfaceColour}, {1, 5, SurfaceColour}};
        cases.push_back(c);
    }
    {
        // The plane at a = 0 spans b 0..2, c 0..1. The brush's X runs along
        // b, its Z along c, so it projects along -a: u = b / 2, v = 1 - c.
        // A 2 x 2 picture is stored 4 x 4, bordered by 1: u' = (2u + 1) / 4.
        BrushCase c;
        c.name = "turned";
        TdddObject wall;
        wall.name = "Wall";
        wall.points = {{0, 0, 0}, {0, 2, 0}, {0, 2, 1}, {0, 0, 1}};
        wall.triangles = {{0, 1, 2}, {0, 2, 3}};
        TdddBrush brush = Brush("Turned.iff", 0, {0, 0, 0}, {2, 1, 1});
        brush.axes = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
        c.objects = {Painted(wall, brush, SurfaceColour)};
        c.pictures = {{"Turned.iff", [] { return Picture(2, 2, {1, 2, 3, 1}); }}};
        c.painted = {"Wall"};
        c.places = {{{0, 0, 0}, 0.25, 0.75},
                    {{0, 2, 0}, 0.75, 0.75},
                    {{0, 2, 1}, 0.75, 0.25},
                    {{0, 0, 1}, 0.25, 0.25}};
        c.lwobWhy = "LWOB's image maps cannot hold a turned brush";
        c.width = 4;
        c.height = 4;
        c.pixels = {{1, 1, 0xFF0000}, {2, 1, 0x00FF00}, {1, 2, 0x0000FF}, {0, 0, SurfaceColour}};
        cases.push_back(c);
    }
    {
        // A tube round c through corners (+-1, +-1), c 0..1; the brush's box
        // from (-1, -1, 0) over (2, 2, 1) has its centre on the tube's axis.
        // u = 1/2 + atan2(a, -b) / 2pi: front left (-1, -1) at -pi/4, 3/8;
        // front right 5/8; back right (1, 1) at 3pi/4, 7/8; back left 1/8,
        // the back side crossing the seam. v = 1 - c is flat: the 4 x 2
        // picture is stretched across (already 4) and bordered down:
        // v' = (2v + 1) / 4.
        BrushCase c;
        c.name = "wrapx";
        c.objects = {Painted(Tube("Drum",
                                  [](double x, double y, double along) {
                                      return Vec{x, y, along};
                                  }),
                             Brush("WrapX.iff", 1, {-1, -1, 0}, {2, 2, 1}), SurfaceColour)};
        c.pictures = {{"WrapX.iff", FourByTwo()}};
        c.painted = {"Drum"};
        c.places = {{{-1, -1, 0}, 0.375, 0.75}, {{1, -1, 0}, 0.625, 0.75},
                    {{1, 1, 0}, 0.875, 0.75},   {{-1, 1, 0}, 0.125, 0.75},
                    {{-1, -1, 1}, 0.375, 0.25}, {{1, -1, 1}, 0.625, 0.25},
                    {{1, 1, 1}, 0.875, 0.25},   {{-1, 1, 1}, 0.125, 0.25}};
        c.uTurns = true;
        c.sampler = {Repeat, Clamp};
        c.lwobWhy = "LWOB's image maps cannot hold a wrapped brush";
        c.width = 4;
        c.height = 4;
        c.pixels = {{0, 1, 0x102030},
                    {3, 2, 0x102030},
                    {1, 1, 0xFF0000},
                    {0, 0, SurfaceColour},
                    {3, 3, SurfaceColour}};
        cases.push_back(c);
    }
    {
        // A tube round a through (b, c) = (+-1, +-1), a 0..1; the brush's box
        // from (0, -1, -1) over (1, 2, 2). v = 1/2 - atan2(c, -b) / 2pi:
        // front bottom (-1, -1) at -pi/4, 5/8; front top 3/8; back top
        // (1, 1) at 3pi/4, 1/8; back bottom 7/8, the back side crossing the
        // seam. u = a is flat: a 2 x 4 picture is bordered across,
        // u' = (2u + 1) / 4, and stretched down (already 4).
        BrushCase c;
        c.name = "wrapz";
        c.objects = {Painted(Tube("Roller",
                                  [](double x, double y, double along) {
                                      return Vec{along, x, y};
                                  }),
                             Brush("WrapZ.iff", 2, {0, -1, -1}, {1, 2, 2}), SurfaceColour)};
        c.pictures = {{"WrapZ.iff", [] { return Picture(2, 4, {1, 2, 2, 3, 3, 1, 1, 0}); }}};
        c.painted = {"Roller"};
        c.places = {{{0, -1, -1}, 0.25, 0.625}, {{0, 1, -1}, 0.25, 0.875},
                    {{0, 1, 1}, 0.25, 0.125},   {{0, -1, 1}, 0.25, 0.375},
                    {{1, -1, -1}, 0.75, 0.625}, {{1, 1, -1}, 0.75, 0.875},
                    {{1, 1, 1}, 0.75, 0.125},   {{1, -1, 1}, 0.75, 0.375}};
        c.vTurns = true;
        c.sampler = {Clamp, Repeat};
        c.lwobWhy = "LWOB's image maps cannot hold a wrapped brush";
        c.width = 4;
        c.height = 4;
        c.pixels = {{1, 0, 0xFF0000},
                    {2, 0, 0x00FF00},
                    {2, 3, 0x102030},
                    {0, 2, SurfaceColour},
                    {3, 0, SurfaceColour}};
        cases.push_back(c);
    }
    {
        // An octahedron about the brush box's centre, wrapped both ways:
        // u = 1/2 + atan2(a, -b) / 2pi, v = 1/2 - asin(c / |p|) / pi. Front
        // (0, -1, 0) 1/2; right 3/4; back on the seam, 1 (or 0); left 1/4;
        // the equator at v 1/2, the top pole at 0, the bottom one at 1.
        BrushCase c;
        c.name = "wrapboth";
        c.objects = {Painted(Octahedron("Gem"), Brush("Both.iff", 3, {-1, -1, -1}, {2, 2, 2}),
                             SurfaceColour)};
        c.pictures = {{"Both.iff", FourByTwo()}};
        c.painted = {"Gem"};
        c.places = {{{0, 0, 1}, Pole, 0.0}, {{0, -1, 0}, 0.5, 0.5},  {{1, 0, 0}, 0.75, 0.5},
                    {{0, 1, 0}, 1.0, 0.5},  {{-1, 0, 0}, 0.25, 0.5}, {{0, 0, -1}, Pole, 1.0}};
        c.uTurns = true;
        c.sampler = {Repeat, Repeat};
        c.lwobWhy = "LWOB's image maps cannot hold a wrapped brush";
        c.width = 4;
        c.height = 2;
        c.pixels = {{0, 0, 0x102030}, {1, 0, 0xFF0000}, {3, 1, 0x102030}};
        cases.push_back(c);
    }
    for (const bool mirror : {false, true}) {
        // The plane spans a 0..2, c 0..1; the brush from the origin over 1
        // and 0.5: u = a runs 0..2, v = 1 - 2c runs 1..-1, twice over the
        // picture each way. A 3 x 2 picture is stretched to 4 x 2, column x
        // from source column 3x/4 (0, 0, 1, 2), and spans it whole: u' = u.
        BrushCase c;
        c.name = mirror ? "mirror" : "repeat";
        const std::string picture = mirror ? "Mirror.iff" : "Repeat.iff";
        c.objects = {Painted(Plane("Tiles", 0, 2, 0, 1),
                             Brush(picture, mirror ? 0x18 : 0x08, {0, 0, 0}, {1, 1, 0.5}),
                             SurfaceColour)};
        c.pictures = {{picture, [] { return Picture(3, 2, {1, 2, 3, 3, 2, 1}); }}};
        c.painted = {"Tiles"};
        c.places = {{{0, 0, 0}, 0.0, 1.0},
                    {{2, 0, 0}, 2.0, 1.0},
                    {{2, 0, 1}, 2.0, -1.0},
                    {{0, 0, 1}, 0.0, -1.0}};
        c.sampler = {mirror ? Mirror : Repeat, mirror ? Mirror : Repeat};
        // Centre (0.5, 0, 0.25), in LightWave (0.5, 0.25, 0); no border.
        c.lwob = LwobMap{{1, 0.5f, 1}, {0.5f, 0.25f, 0}};
        c.width = 4;
        c.height = 2;
        c.pixels = {{0, 0, 0xFF0000}, {1, 0, 0xFF0000}, {2, 0, 0x00FF00}, {3, 0, 0x0000FF},
                    {0, 1, 0x0000FF}, {1, 1, 0x0000FF}, {2, 1, 0x00FF00}, {3, 1, 0xFF0000}};
        cases.push_back(c);
    }
    // The plane a 0..2, c 0..1 under a brush of its size from the origin:
    // u = a / 2, v = 1 - c; a 2 x 2 picture stored 4 x 4, bordered by 1:
    // u' = (2u + 1) / 4 = 1/4 .. 3/4, and so v'.
    const std::vector<Place> square = {{{0, 0, 0}, 0.25, 0.75},
                                       {{2, 0, 0}, 0.75, 0.75},
                                       {{2, 0, 1}, 0.75, 0.25},
                                       {{0, 0, 1}, 0.25, 0.25}};
    const LwobMap squareMap{{4, 2, 1}, {1, 0.5f, 0}};
    const auto squareCase = [&](const std::string& name, std::uint16_t flags,
                                std::function<Bytes()> picture) {
        BrushCase c;
        c.name = name;
        const std::string file = name + ".iff";
        c.objects = {Painted(Plane("Square", 0, 2, 0, 1), Brush(file, flags, {0, 0, 0}, {2, 1, 1}),
                             SurfaceColour)};
        c.pictures = {{file, std::move(picture)}};
        c.painted = {"Square"};
        c.places = square;
        c.lwob = squareMap;
        c.width = 4;
        c.height = 4;
        return c;
    };
    const auto twoByTwo = [] { return Picture(2, 2, {0, 1, 2, 3}); };
    {
        // Genlock: colour 0 (the colour map's first entry, not black) shows
        // the surface's colour.
        BrushCase c = squareCase("genlock", 0x40, twoByTwo);
        c.pixels = {{1, 1, SurfaceColour},
                    {2, 1, 0xFF0000},
                    {1, 2, 0x00FF00},
                    {2, 2, 0x0000FF},
                    {0, 0, SurfaceColour}};
        cases.push_back(c);
    }
    {
        // Inverse video turns the picture's colours, not the border's.
        BrushCase c = squareCase("inverse", 0x20, twoByTwo);
        c.pixels = {{1, 1, 0xEFDFCF},
                    {2, 1, 0x00FFFF},
                    {1, 2, 0xFF00FF},
                    {2, 2, 0xFFFF00},
                    {0, 0, SurfaceColour}};
        cases.push_back(c);
    }
    {
        // A picture of each other kind, by netpbm, placed as a colour brush
        // of the same frame: its border the surface's own reflection or
        // transmission, or no height.
        const struct {
            const char* name;
            int kind;
            std::uint32_t border;
        } kinds[] = {{"reflect", 1, 0x202020}, {"filter", 2, 0x101010}, {"altitude", 3, 0}};
        const std::vector<std::uint32_t> greys = {0x000000, 0x404040, 0xC0C0C0, 0xFFFFFF};
        for (const auto& kind : kinds) {
            BrushCase c =
                squareCase(kind.name, 0, [greys] { return Ppmtoilbm("-normal", 2, 2, greys); });
            c.kind = kind.kind;
            c.objects[0].object.brushMaps[0].type = std::uint16_t(kind.kind);
            c.objects[0].object.reflect = kind.kind == 1 ? kind.border : 0;
            c.objects[0].object.transmit = kind.kind == 2 ? kind.border : 0;
            c.pixels = {{1, 1, greys[0]}, {2, 1, greys[1]},    {1, 2, greys[2]},
                        {2, 2, greys[3]}, {0, 0, kind.border}, {3, 3, kind.border}};
            c.needsPpmtoilbm = true;
            cases.push_back(c);
        }
    }
    {
        // Hold-and-modify from netpbm: each row starts from a grey of its
        // colour map and a pixel changes one channel, so a colour is reached
        // within three pixels: runs of four, each exact at its last pixel.
        // The 16 x 2 picture is stored 32 x 4, bordered by 8 and 1:
        // u' = (16u + 8) / 32, the same places as the 2 x 2 pictures.
        BrushCase c = squareCase("ham6", 0, [] {
            const std::uint32_t colours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
            std::vector<std::uint32_t> pixels;
            for (int y = 0; y < 2; ++y) {
                for (int x = 0; x < 16; ++x) {
                    pixels.push_back(colours[(x / 4 + y) % 4]);
                }
            }
            return Ppmtoilbm("-ham6", 16, 2, pixels);
        });
        c.width = 32;
        c.height = 4;
        c.pixels = {{11, 1, 0xFF0000},     {15, 1, 0x00FF00},      {19, 1, 0x0000FF},
                    {23, 1, 0xFFFFFF},     {11, 2, 0x00FF00},      {23, 2, 0xFF0000},
                    {7, 1, SurfaceColour}, {24, 2, SurfaceColour}, {12, 0, SurfaceColour}};
        c.needsPpmtoilbm = true;
        cases.push_back(c);
    }
    {
        // The parent, a 0..2 by c 0..1, hands its brush to the child above
        // it, c 2..3. The brush from the origin over 2 and 4: u = a / 2,
        // v = 1 - c / 4. A 2 x 4 picture is stored 4 x 8, bordered by 1 and
        // 2: u' = (2u + 1) / 4, v' = (4v + 2) / 8.
        BrushCase c;
        c.name = "children";
        const TdddBrush brush = Brush("Children.iff", 0x04, {0, 0, 0}, {2, 1, 4});
        TdddNode parent = Painted(Plane("Parent", 0, 2, 0, 1), brush, SurfaceColour);
        TdddObject child = Plane("Child", 0, 2, 2, 3);
        child.colour = 0xCC9933;
        parent.children = {{child, {}}};
        c.objects = {parent};
        c.pictures = {{"Children.iff", [] { return Picture(2, 4, {1, 2, 3, 1, 2, 3, 1, 2}); }}};
        c.painted = {"Parent", "Child"};
        c.places = {{{0, 0, 0}, 0.25, 0.75},  {{2, 0, 0}, 0.75, 0.75}, {{2, 0, 1}, 0.75, 0.625},
                    {{0, 0, 1}, 0.25, 0.625}, {{0, 0, 2}, 0.25, 0.5},  {{2, 0, 2}, 0.75, 0.5},
                    {{2, 0, 3}, 0.75, 0.375}, {{0, 0, 3}, 0.25, 0.375}};
        // Centre (1, 0, 2), in LightWave (1, 2, 0); 2 x 4 grown by 4/2 and 8/4.
        c.lwob = LwobMap{{4, 8, 1}, {1, 2, 0}};
        c.width = 4;
        c.height = 8;
        c.pixels = {{1, 2, 0xFF0000}, {2, 5, 0x00FF00}, {0, 0, SurfaceColour}};
        cases.push_back(c);
        // Without the flag the brush paints its own object only.
        c.name = "ownonly";
        c.objects[0].object.brushMaps[0].wrapFlags = 0;
        c.painted = {"Parent"};
        c.plain = {"Child"};
        c.places.resize(4);
        cases.push_back(c);
    }
    {
        BrushCase c = squareCase("missing", 0, nullptr);
        c.objects[0].object.brushMaps[0].name = "Work:Brushes/Nowhere.iff";
        c.pictures.clear();
        c.painted.clear();
        c.plain = {"Square"};
        c.places.clear();
        c.problem = "not found";
        cases.push_back(c);
    }
    // Pictures of 64 x 64 pixels, packed and plain, whose file ends halfway
    // through, before its FORM does.
    for (const bool packed : {true, false}) {
        BrushCase c = squareCase(packed ? "cutpacked" : "cutplain", 0, [packed] {
            std::vector<std::uint8_t> indices(64 * 64);
            for (std::size_t i = 0; i < indices.size(); ++i) {
                indices[i] = std::uint8_t((i * 7 / 3 + i / 64) % 4);
            }
            Bytes whole = testsupport::IlbmIndexed(64, 64, 2, {0, 0xFF0000, 0xFF00, 0xFF}, indices,
                                                   packed, false);
            whole.resize(whole.size() / 2);
            return whole;
        });
        c.painted.clear();
        c.plain = {"Square"};
        c.places.clear();
        c.problem = "cannot be read: ";
        cases.push_back(c);
    }
    {
        // Whole as IFF, every size agreeing with the bytes, but the body holds
        // one row of the 64 its header promises: no picture either.
        BrushCase c = squareCase("shortbody", 0, [] {
            Bytes whole =
                testsupport::IlbmIndexed(64, 64, 2, {0, 0xFF0000, 0xFF00, 0xFF},
                                         std::vector<std::uint8_t>(64 * 64, 1), false, false);
            // Plain rows of 2 planes of 8 bytes; BODY comes last.
            const std::uint32_t row = 2 * 64 / 8;
            whole.resize(whole.size() - 63 * row);
            const auto form = std::uint32_t(whole.size() - 8);
            for (std::size_t k = 0; k < 4; ++k) {
                whole[4 + k] = std::uint8_t(form >> (24 - 8 * k));
                whole[whole.size() - row - 4 + k] = std::uint8_t(row >> (24 - 8 * k));
            }
            return whole;
        });
        c.painted.clear();
        c.plain = {"Square"};
        c.places.clear();
        c.problem = "cannot be read: ";
        cases.push_back(c);
    }
    return cases;
}

// ---- Reading back -------------------------------------------------------------

// A corner of a written polygon: its point in the file's frame and its
// place on the stored picture, none where it is not painted.
struct Corner {
    Vec point;
    std::optional<std::array<double, 2>> place;
};
using Polygon = std::vector<Corner>;
// Each object's polygons (glb: triangles), by object name.
using Polygons = std::map<std::string, std::vector<Polygon>>;

// The images stay as the buffer holds them: the test compares their bytes.
bool KeepImage(tinygltf::Image*, const int, std::string*, std::string*, int, int,
               const unsigned char*, int, void*) {
    return true;
}

tinygltf::Model ReadGlb(const std::string& path) {
    tinygltf::Model model;
    tinygltf::TinyGLTF reader;
    reader.SetImageLoader(KeepImage, nullptr);
    std::string error, warning;
    EXPECT_TRUE(reader.LoadBinaryFromFile(&model, &error, &warning, path)) << path << error;
    EXPECT_EQ(warning, "");
    return model;
}

// A node's point in its parent's frame: scaled, turned, then moved.
Vec FromNode(const tinygltf::Node& node, Vec p) {
    if (node.scale.size() == 3) {
        for (std::size_t k = 0; k < 3; ++k) {
            p[k] *= node.scale[k];
        }
    }
    if (node.rotation.size() == 4) {
        const Vec q{node.rotation[0], node.rotation[1], node.rotation[2]};
        const double w = node.rotation[3];
        // p + 2w (q x p) + 2 q x (q x p)
        const auto cross = [](const Vec& a, const Vec& b) {
            return Vec{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                       a[0] * b[1] - a[1] * b[0]};
        };
        const Vec t = cross(q, p);
        const Vec u = cross(q, t);
        for (std::size_t k = 0; k < 3; ++k) {
            p[k] += 2 * w * t[k] + 2 * u[k];
        }
    }
    if (node.translation.size() == 3) {
        for (std::size_t k = 0; k < 3; ++k) {
            p[k] += node.translation[k];
        }
    }
    EXPECT_TRUE(node.matrix.empty());
    return p;
}

Vec FileFromGltf(const Vec& p) {
    return {p[0], -p[2], p[1]};
}

// Every triangle of each mesh in the file's frame, by mesh name.
Polygons GlbTriangles(const tinygltf::Model& model) {
    std::vector<int> parent(model.nodes.size(), -1);
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
        for (int child : model.nodes[i].children) {
            parent.at(std::size_t(child)) = int(i);
        }
    }
    Polygons polygons;
    for (std::size_t i = 0; i < model.nodes.size(); ++i) {
        const tinygltf::Node& node = model.nodes[i];
        if (node.mesh < 0) {
            continue;
        }
        const tinygltf::Mesh& mesh = model.meshes.at(std::size_t(node.mesh));
        for (const tinygltf::Primitive& primitive : mesh.primitives) {
            const auto positions = Values<float>(model, primitive.attributes.at("POSITION"), 3);
            const auto indices = Values<std::uint32_t>(model, primitive.indices, 1);
            const auto coords = primitive.attributes.count("TEXCOORD_0") != 0
                                    ? Values<float>(model, primitive.attributes.at("TEXCOORD_0"), 2)
                                    : std::vector<float>{};
            for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
                Polygon triangle;
                for (std::size_t k = 0; k < 3; ++k) {
                    const std::size_t v = indices[t + k];
                    Vec p{positions.at(3 * v), positions.at(3 * v + 1), positions.at(3 * v + 2)};
                    for (int at = int(i); at >= 0; at = parent[std::size_t(at)]) {
                        p = FromNode(model.nodes[std::size_t(at)], p);
                    }
                    Corner corner{FileFromGltf(p), std::nullopt};
                    if (!coords.empty()) {
                        corner.place =
                            std::array<double, 2>{coords.at(2 * v), coords.at(2 * v + 1)};
                    }
                    triangle.push_back(corner);
                }
                polygons[mesh.name].push_back(triangle);
            }
        }
    }
    return polygons;
}

// An OBJ's faces by object, v as glTF's frame and vt with v running up.
Polygons ObjFaces(const std::string& text) {
    std::vector<Vec> points;
    std::vector<std::array<double, 2>> coords;
    Polygons polygons;
    std::string object;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "o") {
            std::getline(words >> std::ws, object);
        } else if (key == "v") {
            Vec p{};
            words >> p[0] >> p[1] >> p[2];
            points.push_back(FileFromGltf(p));
        } else if (key == "vt") {
            double s = 0, t = 0;
            words >> s >> t;
            coords.push_back({s, 1.0 - t});
        } else if (key == "f") {
            Polygon polygon;
            for (std::string corner; words >> corner;) {
                // point/coord/normal, the coord empty when there is none
                const std::size_t slash = corner.find('/');
                const std::size_t second = corner.find('/', slash + 1);
                Corner read{points.at(std::stoul(corner.substr(0, slash)) - 1), std::nullopt};
                const std::string coord = corner.substr(slash + 1, second - slash - 1);
                if (!coord.empty()) {
                    read.place = coords.at(std::stoul(coord) - 1);
                }
                polygon.push_back(read);
            }
            polygons[object].push_back(polygon);
        }
    }
    return polygons;
}

// The MTL's lines of each material.
std::map<std::string, std::vector<std::string>> MtlMaterials(const std::string& text) {
    std::map<std::string, std::vector<std::string>> materials;
    std::string current;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("newmtl ", 0) == 0) {
            current = line.substr(7);
        } else if (!current.empty() && !line.empty()) {
            materials[current].push_back(line);
        }
    }
    return materials;
}

// An LWO2 layer's polygons: each corner's place from the VMAD of its
// polygon where it has one, else from the VMAP of its point.
std::vector<Polygon> Lwo2Polygons(const Lwo2Layer& layer) {
    std::vector<Polygon> polygons;
    for (std::size_t i = 0; i < layer.polygons.size(); ++i) {
        Polygon polygon;
        for (std::uint32_t point : layer.polygons[i]) {
            const auto& p = layer.points.at(point);
            Corner corner{{p[0], p[2], p[1]}, std::nullopt};
            std::optional<std::array<float, 2>> value;
            for (const quadwise::Lwo2UvMap& map : layer.uvMaps) {
                if (map.points.count(point) != 0) {
                    value = map.points.at(point);
                }
            }
            for (const quadwise::Lwo2UvMap& map : layer.cornerUvMaps) {
                if (map.corners.count({point, std::uint32_t(i)}) != 0) {
                    value = map.corners.at({point, std::uint32_t(i)});
                }
            }
            if (value) {
                corner.place = std::array<double, 2>{(*value)[0], 1.0 - double((*value)[1])};
            }
            polygon.push_back(corner);
        }
        polygons.push_back(polygon);
    }
    return polygons;
}

// ---- Checking the places --------------------------------------------------------

double OffTurns(double value) {
    return std::fabs(value - std::round(value));
}

const Place* FindPlace(const BrushCase& c, const Vec& point) {
    for (const Place& place : c.places) {
        if (std::fabs(place.point[0] - point[0]) < 1e-4 &&
            std::fabs(place.point[1] - point[1]) < 1e-4 &&
            std::fabs(place.point[2] - point[2]) < 1e-4) {
            return &place;
        }
    }
    return nullptr;
}

std::string Show(const Vec& p) {
    std::ostringstream text;
    text << "(" << p[0] << ", " << p[1] << ", " << p[2] << ")";
    return text.str();
}

// Every corner of the painted objects at its place, the unpainted ones at
// none; a direction that goes round equal modulo a turn and no polygon
// spanning more than half of one; a pole's u the mean of its polygon's.
void CheckPlaces(const BrushCase& c, const Polygons& polygons) {
    for (const std::string& name : c.plain) {
        ASSERT_EQ(polygons.count(name), 1u) << name;
        for (const Polygon& polygon : polygons.at(name)) {
            for (const Corner& corner : polygon) {
                EXPECT_FALSE(corner.place) << name << " is painted at " << Show(corner.point);
            }
        }
    }
    std::set<const Place*> seen;
    for (const std::string& name : c.painted) {
        ASSERT_EQ(polygons.count(name), 1u) << name;
        for (const Polygon& polygon : polygons.at(name)) {
            double uSum = 0, uLow = 1e9, uHigh = -1e9, vLow = 1e9, vHigh = -1e9;
            int offPole = 0;
            for (const Corner& corner : polygon) {
                SCOPED_TRACE(name + " corner at " + Show(corner.point));
                ASSERT_TRUE(corner.place);
                const Place* place = FindPlace(c, corner.point);
                ASSERT_NE(place, nullptr) << "a point no case gives";
                seen.insert(place);
                const auto [u, v] = *corner.place;
                if (!std::isnan(place->u)) {
                    EXPECT_NEAR(c.uTurns ? OffTurns(u - place->u) : u - place->u, 0.0, 1e-5)
                        << "u " << u << ", expected " << place->u;
                    uSum += u;
                    ++offPole;
                    uLow = std::min(uLow, u);
                    uHigh = std::max(uHigh, u);
                }
                EXPECT_NEAR(c.vTurns ? OffTurns(v - place->v) : v - place->v, 0.0, 1e-5)
                    << "v " << v << ", expected " << place->v;
                vLow = std::min(vLow, v);
                vHigh = std::max(vHigh, v);
            }
            for (const Corner& corner : polygon) {
                const Place* place = FindPlace(c, corner.point);
                if (place != nullptr && std::isnan(place->u) && offPole > 0) {
                    EXPECT_NEAR((*corner.place)[0], uSum / offPole, 1e-5)
                        << "the pole at " << Show(corner.point);
                }
            }
            if (c.uTurns) {
                EXPECT_LE(uHigh - uLow, 0.5 + 1e-6) << name << ": a polygon across the seam";
            }
            if (c.vTurns) {
                EXPECT_LE(vHigh - vLow, 0.5 + 1e-6) << name << ": a polygon across the seam";
            }
        }
    }
    EXPECT_EQ(seen.size(), c.places.size()) << "places no corner has";
}

// ---- The drawn files ---------------------------------------------------------------

// A board of 4 x 4 cells of 8 x 8 pixels, cell (i, j) from the top left in
// colour (i + j) mod 4 of its four: a row shifted, turned or mirrored shows.
struct Board {
    std::string name; // the input's stem
    std::array<std::uint32_t, 4> colours;
    std::function<Bytes()> picture;
};

int BoardColour(int x, int y) {
    return (x / 8 + y / 8) % 4;
}

std::vector<std::uint32_t> BoardPixels(const std::array<std::uint32_t, 4>& colours) {
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            pixels.push_back(colours[std::size_t(BoardColour(x, y))]);
        }
    }
    return pixels;
}

std::vector<Board> Boards() {
    std::vector<Board> boards;
    // Hold-and-modify reaches each colour within a cell's first four pixels.
    const std::array<std::uint32_t, 4> primaries{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
    boards.push_back({"boardham6", primaries,
                      [primaries] { return Ppmtoilbm("-ham6", 32, 32, BoardPixels(primaries)); }});
    // Extra-half-brite: entries 35 and 36 are 3 and 4 at half brightness.
    boards.push_back({"boardehb", {0xFFFF00, 0x00FFFF, 0x7F007F, 0x7F7F7F}, [] {
                          std::vector<std::uint32_t> palette(32, 0);
                          palette[1] = 0xFFFF00;
                          palette[2] = 0x00FFFF;
                          palette[3] = 0xFF00FF;
                          palette[4] = 0xFFFFFF;
                          const std::uint8_t entries[4] = {1, 2, 35, 36};
                          std::vector<std::uint8_t> indices;
                          for (int y = 0; y < 32; ++y) {
                              for (int x = 0; x < 32; ++x) {
                                  indices.push_back(entries[BoardColour(x, y)]);
                              }
                          }
                          return testsupport::IlbmIndexed(32, 32, 6, palette, indices, true, true);
                      }});
    const std::array<std::uint32_t, 4> deep{0xE03010, 0x10E030, 0x3010E0, 0xE0E0E0};
    boards.push_back(
        {"board24", deep, [deep] { return Ppmtoilbm("-24force", 32, 32, BoardPixels(deep)); }});
    return boards;
}

// The boards on planes a 0..2 by c 0..2, each under a flat brush of its
// size; and a primitive sphere of radius 1 about the origin wrapped both
// ways in a picture whose left half is red and right half blue.
void WriteDrawnInputs(const std::string& folder, std::string& failure) {
    for (const Board& board : Boards()) {
        const std::string picture = board.name + ".iff";
        const Bytes bytes = board.picture();
        if (bytes.empty() && std::string(QUADWISE_PPMTOILBM).empty()) {
            continue; // its test says so
        }
        if (bytes.empty() || !testsupport::WriteFileBytes(folder + "/" + picture, bytes) ||
            !testsupport::WriteFileBytes(
                folder + "/" + board.name + ".iob",
                MakeTdddFile({Painted(Plane("Board", 0, 2, 0, 2),
                                      Brush(picture, 0, {0, 0, 0}, {2, 1, 2}), SurfaceColour)}))) {
            failure += "cannot make " + board.name + "; ";
        }
    }
    TdddObject sphere = PrimitiveSphere("Globe", {0, 0, 0}, 1.0);
    sphere.brushMaps = {Brush("Halves.iff", 3, {-1, -1, -1}, {2, 2, 2})};
    sphere.colour = SurfaceColour;
    std::vector<std::uint8_t> halves;
    for (int pixel = 0; pixel < 8; ++pixel) {
        const bool left = pixel % 4 < 2;
        halves.insert(halves.end(),
                      {std::uint8_t(left ? 255 : 0), 0, std::uint8_t(left ? 0 : 255)});
    }
    if (!testsupport::WriteFileBytes(folder + "/sphere.iob", MakeTddd(sphere)) ||
        !testsupport::WriteFileBytes(folder + "/Halves.iff",
                                     testsupport::Ilbm24(4, 2, halves, true))) {
        failure += "cannot make the sphere; ";
    }
}

// ---- The conversions ---------------------------------------------------------------

// The inputs, written once, and those asked for converted by quadwise-batch
// in every format, each once: a test run alone converts only its own.
struct Conversions {
    TempDirectory scratch;
    std::string input = scratch.Join("in");
    std::map<std::string, std::string> out;        // by format
    std::map<std::string, nlohmann::json> entries; // by format and input: "glb/flat"
    std::set<std::string> converted;               // inputs by stem
    std::string failure;                           // why nothing could be run
    std::string skip;                              // why the run is skipped
    int runs = 0;
};

Conversions& Inputs() {
    static std::unique_ptr<Conversions> written;
    if (written) {
        return *written;
    }
    written = std::make_unique<Conversions>();
    Conversions& run = *written;
    fs::create_directories(run.input);
    for (const char* format : Formats) {
        run.out[format] = run.scratch.Join(std::string("out-") + format);
    }
    if (std::string(QUADWISE_FFMPEG).empty()) {
        (NeedsTools() ? run.failure : run.skip) = "ffmpeg is missing";
        return run;
    }
    for (const BrushCase& c : Cases()) {
        if (c.needsPpmtoilbm && std::string(QUADWISE_PPMTOILBM).empty()) {
            continue;
        }
        if (!testsupport::WriteFileBytes(run.input + "/" + c.name + ".iob",
                                         MakeTdddFile(c.objects))) {
            run.failure = "cannot write " + c.name;
        }
        for (const auto& [file, picture] : c.pictures) {
            const Bytes bytes = picture();
            if (bytes.empty() || !testsupport::WriteFileBytes(run.input + "/" + file, bytes)) {
                run.failure = "cannot make the picture " + file;
            }
        }
    }
    WriteDrawnInputs(run.input, run.failure);
    return run;
}

// The inputs of stems (every one when empty) converted in every format.
const Conversions& Converted(const std::vector<std::string>& stems) {
    Conversions& run = Inputs();
    if (!run.failure.empty() || !run.skip.empty()) {
        return run;
    }
    std::vector<std::string> inputs;
    for (const auto& entry : fs::directory_iterator(run.input)) {
        const std::string stem = entry.path().stem().string();
        if (entry.path().extension() == ".iob" && run.converted.count(stem) == 0 &&
            (stems.empty() || std::find(stems.begin(), stems.end(), stem) != stems.end())) {
            inputs.push_back(entry.path().string());
            run.converted.insert(stem);
        }
    }
    if (inputs.empty()) {
        return run;
    }
    for (const char* format : Formats) {
        const std::string json = run.scratch.Join("run" + std::to_string(++run.runs) + ".json");
        std::vector<std::string> arguments = {"-q", "--no-report", "-j", "2", "-f", format};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        arguments.insert(arguments.end(), {"-o", run.out.at(format), "--json", json});
        const ProgramRun batch = RunProgram(Batch, arguments);
        if (batch.exitStatus != 0) {
            run.failure += std::string(format) + ": " + batch.standardOutput + batch.standardError;
            continue;
        }
        const nlohmann::json results = nlohmann::json::parse(ReadFileText(json));
        for (const nlohmann::json& entry : results["files"]) {
            const std::string stem = fs::path(entry["input"].get<std::string>()).stem().string();
            run.entries[std::string(format) + "/" + stem] = entry;
        }
    }
    return run;
}

class Brushes : public testing::TestWithParam<BrushCase> {};

void PrintTo(const BrushCase& c, std::ostream* out) {
    *out << c.name;
}

int LwobWrap(int sampler) {
    return sampler == Repeat ? 2 : sampler == Mirror ? 3 : 1;
}

int Lwo2Wrap(int sampler) {
    return sampler == Repeat ? 1 : sampler == Mirror ? 2 : 3;
}

TEST_P(Brushes, PaintEveryFormatAtTheirPlaces) {
    const BrushCase& c = GetParam();
    const Conversions& run = Converted({c.name});
    ASSERT_EQ(run.failure, "");
    if (!run.skip.empty()) {
        GTEST_SKIP() << run.skip;
    }
    if (c.needsPpmtoilbm && std::string(QUADWISE_PPMTOILBM).empty()) {
        if (NeedsTools()) {
            FAIL() << "ppmtoilbm is missing";
        }
        GTEST_SKIP() << "ppmtoilbm is missing";
    }
    const bool paints = c.problem.empty();
    const std::string picture = c.name + ".brush1.png";
    for (const char* format : Formats) {
        SCOPED_TRACE(format);
        const std::string key = std::string(format) + "/" + c.name;
        ASSERT_EQ(run.entries.count(key), 1u);
        const nlohmann::json& entry = run.entries.at(key);
        EXPECT_EQ(entry["status"], "converted") << entry.dump(1);
        if (paints) {
            EXPECT_EQ(entry["brushProblems"].size(), 0u) << entry.dump(1);
        } else {
            ASSERT_EQ(entry["brushProblems"].size(), 1u) << entry.dump(1);
            EXPECT_EQ(entry["brushProblems"][0]["name"], c.objects[0].object.brushMaps[0].name);
            EXPECT_EQ(entry["brushProblems"][0]["problem"].get<std::string>().rfind(c.problem, 0),
                      0u)
                << entry["brushProblems"][0]["problem"];
        }
        // Only LWOB leaves a brush out, and says why.
        bool saysWhy = false;
        for (const nlohmann::json& part : entry["leftOutParts"]) {
            saysWhy =
                saysWhy || (part["kind"] == "brush-map" && part.value("reason", "") == c.lwobWhy);
        }
        EXPECT_EQ(saysWhy, std::string(format) == "lwo" && paints && !c.lwob) << entry.dump(1);
        const std::string out = run.out.at(format);
        // A picture beside every output but the glb, which holds its own.
        EXPECT_EQ(fs::exists(out + "/" + picture), paints && std::string(format) != "glb");
    }
    Bytes png;
    Png decoded;
    if (paints) {
        png = ReadFileBytes(run.out.at("lwo2") + "/" + picture);
        EXPECT_EQ(ReadFileBytes(run.out.at("lwo") + "/" + picture), png);
        decoded = DecodePng(png);
        ASSERT_EQ(decoded.width, c.width);
        ASSERT_EQ(decoded.height, c.height);
        for (const Pixel& pixel : c.pixels) {
            EXPECT_EQ(decoded.At(pixel.x, pixel.y), Colour(pixel.rgb))
                << "pixel " << pixel.x << ", " << pixel.y;
        }
        // MTL's map_d takes a filter picture as opacity; every other picture
        // beside the OBJ is the one beside the LightWave objects.
        const Bytes besideObj = ReadFileBytes(run.out.at("obj") + "/" + picture);
        if (c.kind == 2) {
            const Png opacity = DecodePng(besideObj);
            ASSERT_EQ(opacity.width, c.width);
            for (const Pixel& pixel : c.pixels) {
                const std::uint32_t grey = 255 - Brightness(Colour(pixel.rgb));
                EXPECT_EQ(opacity.At(pixel.x, pixel.y), Colour(grey * 0x010101));
            }
        } else {
            EXPECT_EQ(besideObj, png);
        }
    }
    {
        SCOPED_TRACE("glb");
        const tinygltf::Model model = ReadGlb(run.out.at("glb") + "/" + c.name + ".glb");
        CheckPlaces(c, GlbTriangles(model));
        ASSERT_EQ(model.images.size(), paints ? 1u : 0u);
        ASSERT_EQ(model.textures.size(), model.images.size());
        if (paints) {
            const tinygltf::Image& image = model.images[0];
            EXPECT_EQ(image.mimeType, "image/png");
            const tinygltf::BufferView& view = model.bufferViews.at(std::size_t(image.bufferView));
            const auto& data = model.buffers.at(std::size_t(view.buffer)).data;
            ASSERT_LE(view.byteOffset + view.byteLength, data.size());
            const Bytes held(data.begin() + std::ptrdiff_t(view.byteOffset),
                             data.begin() + std::ptrdiff_t(view.byteOffset + view.byteLength));
            if (c.kind == 0) {
                EXPECT_EQ(held, png);
            } else {
                // The picture as glTF's material reads what it paints, pixel
                // for pixel at the same places.
                const Png glb = DecodePng(held);
                ASSERT_EQ(glb.width, c.width);
                ASSERT_EQ(glb.height, c.height);
                for (const Pixel& pixel : c.pixels) {
                    SCOPED_TRACE("pixel " + std::to_string(pixel.x) + ", " +
                                 std::to_string(pixel.y));
                    const std::uint32_t level = Brightness(Colour(pixel.rgb));
                    const Rgb at = glb.At(pixel.x, pixel.y);
                    if (c.kind == 1) {
                        // Metalness in blue, what is left of roughness in green.
                        EXPECT_EQ(at, Colour(0xFF0000 | (255 - level) << 8 | level));
                    } else if (c.kind == 2) {
                        EXPECT_EQ(at, Colour(level * 0x010101));
                    } else {
                        // The normals of heights: all within a unit's rounding.
                        const double x = at.r / 127.5 - 1, y = at.g / 127.5 - 1,
                                     z = at.b / 127.5 - 1;
                        EXPECT_NEAR(x * x + y * y + z * z, 1.0, 0.02);
                        EXPECT_GT(z, 0.0);
                    }
                }
            }
            const tinygltf::Sampler& sampler =
                model.samplers.at(std::size_t(model.textures[0].sampler));
            EXPECT_EQ(sampler.wrapS, c.sampler[0]);
            EXPECT_EQ(sampler.wrapT, c.sampler[1]);
            EXPECT_EQ(sampler.magFilter, TINYGLTF_TEXTURE_FILTER_NEAREST);
            EXPECT_EQ(model.textures[0].source, 0);
        }
        // A painted object's material takes the texture, white: the picture
        // carries the colour.
        for (const tinygltf::Node& node : model.nodes) {
            if (node.mesh < 0) {
                continue;
            }
            const tinygltf::Mesh& mesh = model.meshes[std::size_t(node.mesh)];
            for (const tinygltf::Primitive& primitive : mesh.primitives) {
                const tinygltf::Material& material =
                    model.materials.at(std::size_t(primitive.material));
                const auto& pbr = material.pbrMetallicRoughness;
                const bool painted = c.painted.count(mesh.name) != 0 && paints;
                // Where the picture goes: the colour, metalness and
                // roughness, the transmission, the normals.
                const int textures[] = {
                    pbr.baseColorTexture.index, pbr.metallicRoughnessTexture.index,
                    material.extensions.count("KHR_materials_transmission") != 0 &&
                            material.extensions.at("KHR_materials_transmission")
                                .Has("transmissionTexture")
                        ? material.extensions.at("KHR_materials_transmission")
                              .Get("transmissionTexture")
                              .Get("index")
                              .GetNumberAsInt()
                        : -1,
                    material.normalTexture.index};
                for (int kind = 0; kind < 4; ++kind) {
                    EXPECT_EQ(textures[kind], painted && kind == c.kind ? 0 : -1)
                        << mesh.name << " kind " << kind;
                }
                EXPECT_EQ(pbr.baseColorTexture.texCoord, 0);
                if (painted && c.kind == 0) {
                    EXPECT_EQ(pbr.baseColorFactor, (std::vector<double>{1, 1, 1, 1}));
                }
                // A normal map has the picture's directions along the surface.
                EXPECT_EQ(primitive.attributes.count("TANGENT"), painted && c.kind == 3 ? 1u : 0u);
            }
        }
    }
    {
        SCOPED_TRACE("obj");
        const std::string obj = ReadFileText(run.out.at("obj") + "/" + c.name + ".obj");
        CheckPlaces(c, ObjFaces(obj));
        const auto materials =
            MtlMaterials(ReadFileText(run.out.at("obj") + "/" + c.name + ".mtl"));
        for (const auto& [name, lines] : materials) {
            const bool painted = c.painted.count(name) != 0;
            const std::string statement = MtlMaps[c.kind];
            std::string map;
            for (const std::string& line : lines) {
                if (line.rfind(statement + " ", 0) == 0) {
                    map = line;
                }
            }
            // MTL clamps both ways or neither.
            const bool clamp = c.sampler[0] == Clamp && c.sampler[1] == Clamp;
            EXPECT_EQ(map, painted ? statement + (clamp ? " -clamp on " : " ") + picture : "")
                << name;
            if (painted && c.kind == 0) {
                EXPECT_NE(std::find(lines.begin(), lines.end(), "Kd 1.000000 1.000000 1.000000"),
                          lines.end());
            }
        }
    }
    {
        SCOPED_TRACE("lwo2");
        const Bytes bytes = ReadFileBytes(run.out.at("lwo2") + "/" + c.name + ".lwo");
        Lwo2Object lwo2;
        ASSERT_EQ(quadwise::ParseLwo2(bytes.data(), bytes.size(), lwo2), "");
        Polygons polygons;
        for (const Lwo2Layer& layer : lwo2.layers) {
            polygons[layer.name] = Lwo2Polygons(layer);
            const bool painted = c.painted.count(layer.name) != 0;
            ASSERT_EQ(layer.uvMaps.size(), painted ? 1u : 0u) << layer.name;
            if (!painted) {
                EXPECT_EQ(layer.cornerUvMaps.size(), 0u);
                continue;
            }
            EXPECT_EQ(layer.uvMaps[0].name, "Brush 1");
            EXPECT_EQ(layer.uvMaps[0].points.size(), layer.points.size());
            // A corner has a value of its own only across a seam, a whole
            // turn from its point's; with no seam there is none.
            std::size_t cornersOwn = 0;
            for (const quadwise::Lwo2UvMap& map : layer.cornerUvMaps) {
                EXPECT_EQ(map.name, "Brush 1");
                for (const auto& [corner, value] : map.corners) {
                    const auto& shared = layer.uvMaps[0].points.at(corner.first);
                    const auto& p = layer.points[corner.first];
                    const Place* place = FindPlace(c, {p[0], p[2], p[1]});
                    ASSERT_NE(place, nullptr);
                    if (std::isnan(place->u)) {
                        continue;
                    }
                    ++cornersOwn;
                    EXPECT_NEAR(OffTurns(value[0] - shared[0]), 0.0, 1e-5);
                    EXPECT_NEAR(OffTurns(value[1] - shared[1]), 0.0, 1e-5);
                    EXPECT_GT(std::fabs(value[0] - shared[0]) + std::fabs(value[1] - shared[1]),
                              0.5);
                }
            }
            EXPECT_EQ(cornersOwn > 0, c.uTurns || c.vTurns);
        }
        CheckPlaces(c, polygons);
        ASSERT_EQ(lwo2.clips.size(), paints ? 1u : 0u);
        if (paints) {
            EXPECT_EQ(lwo2.clips[0].index, 1u);
            EXPECT_EQ(lwo2.clips[0].still, picture);
        }
        for (const quadwise::Lwo2Surface& surface : lwo2.surfaces) {
            SCOPED_TRACE(surface.name);
            if (c.painted.count(surface.name) == 0) {
                EXPECT_EQ(surface.blocks.size(), 0u);
                continue;
            }
            ASSERT_EQ(surface.blocks.size(), 1u);
            const quadwise::Lwo2Block& block = surface.blocks[0];
            EXPECT_EQ(block.kind, "IMAP");
            EXPECT_EQ(block.ordinal, std::string(1, char(0x80 + c.kind)));
            EXPECT_EQ(block.channel, Lwo2Channels[c.kind]);
            EXPECT_EQ(block.enabled, 1);
            EXPECT_TRUE(block.mapped);
            EXPECT_EQ(block.projection, 5); // UV
            EXPECT_EQ(block.image, 1);
            EXPECT_EQ(block.wrap, (std::array<std::int32_t, 2>{Lwo2Wrap(c.sampler[0]),
                                                               Lwo2Wrap(c.sampler[1])}));
            EXPECT_EQ(block.uvMap, "Brush 1");
        }
    }
    {
        SCOPED_TRACE("lwo");
        LwobObject lwob;
        ASSERT_EQ(quadwise::ReadLwobFile(run.out.at("lwo") + "/" + c.name + ".lwo", lwob), "");
        ASSERT_EQ(lwob.surfaceChunks.size(), lwob.surfaces.size());
        for (const quadwise::LwobSurface& surface : lwob.surfaceChunks) {
            SCOPED_TRACE(surface.name);
            const bool painted = c.painted.count(surface.name) != 0 && c.lwob;
            ASSERT_EQ(surface.textures.size(), painted ? 1u : 0u);
            if (!painted) {
                continue;
            }
            const quadwise::LwobTexture& texture = surface.textures[0];
            EXPECT_EQ(texture.kind, LwobTextures[c.kind]);
            EXPECT_EQ(texture.type, "Planar Image Map");
            EXPECT_EQ(texture.image, picture);
            EXPECT_EQ(texture.flags & 7, 4) << "projected along Z";
            ASSERT_TRUE(texture.sizeGiven && texture.centreGiven);
            EXPECT_EQ(texture.size, c.lwob->size);
            EXPECT_EQ(texture.centre, c.lwob->centre);
            EXPECT_EQ(texture.wrap, (std::array<std::int32_t, 2>{LwobWrap(c.sampler[0]),
                                                                 LwobWrap(c.sampler[1])}));
            // LightWave's planar map along Z spans the picture over TSIZ about
            // TCTR, its v running up: every place as the other formats have it.
            for (const Place& place : c.places) {
                const double x = place.point[0], y = place.point[2];
                EXPECT_NEAR((x - texture.centre[0]) / texture.size[0] + 0.5, place.u, 1e-6);
                EXPECT_NEAR(0.5 - (y - texture.centre[1]) / texture.size[1], place.v, 1e-6);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Brushes, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<BrushCase>& info) {
                             return info.param.name;
                         });

// ---- The wrapped sphere -----------------------------------------------------------

// Twice the signed area of a polygon on the picture.
double TwiceArea(const Polygon& polygon) {
    double sum = 0;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const auto& p = *polygon[i].place;
        const auto& q = *polygon[(i + 1) % polygon.size()].place;
        sum += p[0] * q[1] - q[0] * p[1];
    }
    return sum;
}

// The primitive sphere about the brush box's centre, wrapped both ways:
// each corner at u = 1/2 + atan2(a, -b) / 2pi (modulo a turn; at a pole the
// mean of its polygon's others) and v = 1/2 - asin(c) / pi, the 4 x 2
// picture stored as it is. No polygon spans more than half a turn; the
// polygons cover the picture once, all turning one way, u spanning one turn
// and no more than a cell beyond it; in the glb the corners beside the seam
// are vertices twice, a turn apart.
void CheckSphere(const std::vector<Polygon>& polygons, bool vertices) {
    ASSERT_GT(polygons.size(), 100u);
    double uLow = 1e9, uHigh = -1e9, area = 0, signedArea = 0;
    std::map<std::array<long, 3>, std::set<float>> turns; // u at each point off the poles
    for (const Polygon& polygon : polygons) {
        double sum = 0, low = 1e9, high = -1e9;
        int offPole = 0;
        for (const Corner& corner : polygon) {
            ASSERT_TRUE(corner.place);
            const Vec& p = corner.point;
            const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            ASSERT_NEAR(length, 1.0, 1e-5);
            const auto [u, v] = *corner.place;
            EXPECT_NEAR(v, 0.5 - std::asin(p[2] / length) / Pi, 1e-5) << Show(p);
            if (std::hypot(p[0], p[1]) < 1e-6) {
                continue;
            }
            EXPECT_NEAR(OffTurns(u - (0.5 + std::atan2(p[0], -p[1]) / (2 * Pi))), 0.0, 1e-5)
                << Show(p);
            sum += u;
            ++offPole;
            low = std::min(low, u);
            high = std::max(high, u);
            turns[{std::lround(p[0] * 1e4), std::lround(p[1] * 1e4), std::lround(p[2] * 1e4)}]
                .insert(float(u));
        }
        ASSERT_GT(offPole, 0);
        for (const Corner& corner : polygon) {
            if (std::hypot(corner.point[0], corner.point[1]) < 1e-6) {
                if (vertices) {
                    // glb holds the triangles of each polygon, and a quad of
                    // two pole triangles gives both the quad's mean: it lies
                    // within the turns of either triangle's other corners.
                    EXPECT_GE((*corner.place)[0], low - 1e-5) << "a pole";
                    EXPECT_LE((*corner.place)[0], high + 1e-5) << "a pole";
                } else {
                    EXPECT_NEAR((*corner.place)[0], sum / offPole, 1e-5) << "a pole";
                }
            }
        }
        EXPECT_LE(high - low, 0.5) << "a polygon across the seam";
        uLow = std::min(uLow, low);
        uHigh = std::max(uHigh, high);
        area += std::fabs(TwiceArea(polygon)) / 2;
        signedArea += TwiceArea(polygon) / 2;
    }
    EXPECT_GE(uHigh - uLow, 1.0 - 1e-6);
    EXPECT_LE(uHigh - uLow, 1.0 + 0.05);
    // The cells at the poles are cut in half: a little less than the whole.
    EXPECT_GT(area, 0.9);
    EXPECT_LE(area, 1.0 + 1e-6);
    EXPECT_NEAR(std::fabs(signedArea), area, 1e-6) << "polygons folded over others";
    if (!vertices) {
        return;
    }
    std::size_t twice = 0;
    for (const auto& [point, values] : turns) {
        if (values.size() == 1) {
            continue;
        }
        ++twice;
        ASSERT_EQ(values.size(), 2u);
        EXPECT_NEAR(*values.rbegin() - *values.begin(), 1.0, 1e-5);
        // Beside the seam, at the back: two cells or less from -b's half
        // plane (46 cells round; a quad of two pole triangles spans two).
        EXPECT_GT(point[1], 0);
        EXPECT_GT(std::fabs(std::atan2(double(point[0]), -double(point[1]))), Pi - 0.3);
    }
    EXPECT_GT(twice, 10u) << "corners on the seam";
}

TEST(BrushSphere, WrapsOnceRoundWithItsSeamCornersTwice) {
    const Conversions& run = Converted({"sphere"});
    ASSERT_EQ(run.failure, "");
    if (!run.skip.empty()) {
        GTEST_SKIP() << run.skip;
    }
    {
        SCOPED_TRACE("glb");
        const Polygons glb = GlbTriangles(ReadGlb(run.out.at("glb") + "/sphere.glb"));
        ASSERT_EQ(glb.count("Globe"), 1u);
        CheckSphere(glb.at("Globe"), true);
    }
    {
        SCOPED_TRACE("obj");
        const Polygons obj = ObjFaces(ReadFileText(run.out.at("obj") + "/sphere.obj"));
        ASSERT_EQ(obj.count("Globe"), 1u);
        CheckSphere(obj.at("Globe"), false);
    }
    {
        SCOPED_TRACE("lwo2");
        const Bytes bytes = ReadFileBytes(run.out.at("lwo2") + "/sphere.lwo");
        Lwo2Object lwo2;
        ASSERT_EQ(quadwise::ParseLwo2(bytes.data(), bytes.size(), lwo2), "");
        ASSERT_EQ(lwo2.layers.size(), 1u);
        CheckSphere(Lwo2Polygons(lwo2.layers[0]), false);
    }
}

TEST(BrushFiles, KhronosValidatorFindsNoErrorAndNoWarning) {
    const fs::path script = fs::path(QUADWISE_SOURCE_DIR) / "tests/formats/validate.js";
    if (std::string(QUADWISE_NODE).empty() ||
        !fs::exists(script.parent_path() / "node_modules/gltf-validator")) {
        if (NeedsTools()) {
            FAIL() << "node or gltf-validator missing: run tools/install-test-packages.sh";
        }
        GTEST_SKIP() << "node or gltf-validator missing: run tools/install-test-packages.sh";
    }
    const Conversions& run = Converted({});
    ASSERT_EQ(run.failure, "");
    if (!run.skip.empty()) {
        GTEST_SKIP() << run.skip;
    }
    std::vector<std::string> arguments = {script.string()};
    for (const auto& entry : fs::directory_iterator(run.out.at("glb"))) {
        if (entry.path().extension() == ".glb") {
            arguments.push_back(entry.path().string());
        }
    }
    // A glb of every input, painted or not.
    ASSERT_EQ(arguments.size() - 1, run.converted.size());
    const ProgramRun validator = RunProgram(QUADWISE_NODE, arguments);
    ASSERT_EQ(validator.exitStatus, 0) << validator.standardError;
    std::istringstream lines(validator.standardOutput);
    std::size_t reports = 0;
    for (std::string line; std::getline(lines, line); ++reports) {
        const nlohmann::json report = nlohmann::json::parse(line);
        SCOPED_TRACE(report["file"].get<std::string>());
        EXPECT_EQ(report["errors"], 0) << report["messages"].dump(1);
        EXPECT_EQ(report["warnings"], 0) << report["messages"].dump(1);
    }
    EXPECT_EQ(reports, arguments.size() - 1);
}

// ---- Drawn by a glTF viewer ---------------------------------------------------------

// Why a glb cannot be drawn here; empty when it can.
std::string CannotDraw() {
    for (const char* program : {"/usr/bin/chromium", "/usr/bin/chromedriver"}) {
        if (!fs::exists(program)) {
            return std::string(program) + " is missing";
        }
    }
    if (RunProgram("/usr/bin/python3", {"-c", "import selenium"}).exitStatus != 0) {
        return "python3-selenium is missing";
    }
    return "";
}

// The glb drawn straight on, unlit, size x size pixels.
Png DrawFront(const std::string& glb, const std::string& picture, int size) {
    const std::string script = std::string(QUADWISE_SOURCE_DIR) + "/tools/render-glb.py";
    const ProgramRun drawn =
        RunProgram("/usr/bin/python3",
                   {script, "--front", glb, picture, std::to_string(size), std::to_string(size)});
    EXPECT_EQ(drawn.exitStatus, 0) << drawn.standardOutput << drawn.standardError;
    return DecodePng(ReadFileBytes(picture));
}

bool Near(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) <= 8 && std::abs(a.g - b.g) <= 8 && std::abs(a.b - b.b) <= 8;
}

#define SKIP_UNLESS_DRAWN()                                                                        \
    do {                                                                                           \
        if (const std::string why = CannotDraw(); !why.empty()) {                                  \
            if (NeedsTools()) {                                                                    \
                FAIL() << why;                                                                     \
            }                                                                                      \
            GTEST_SKIP() << why;                                                                   \
        }                                                                                          \
    } while (false)

// Each board fills the picture, the brush's rectangle exactly the plane:
// the centre of cell (i, j) is at ((i + 1/2) / 4, (j + 1/2) / 4) of the
// picture, and shows its colour (unlit, as stored).
TEST(BrushDrawing, EveryCellOfABoardShowsItsColourStraightOn) {
    SKIP_UNLESS_DRAWN();
    const Conversions& run = Converted({"boardham6", "boardehb", "board24"});
    ASSERT_EQ(run.failure, "");
    if (!run.skip.empty()) {
        GTEST_SKIP() << run.skip;
    }
    if (std::string(QUADWISE_PPMTOILBM).empty() && !NeedsTools()) {
        GTEST_SKIP() << "ppmtoilbm is missing";
    }
    constexpr int Size = 256;
    for (const Board& board : Boards()) {
        SCOPED_TRACE(board.name);
        const Png drawn = DrawFront(run.out.at("glb") + "/" + board.name + ".glb",
                                    run.scratch.Join(board.name + ".png"), Size);
        ASSERT_EQ(drawn.width, std::uint32_t(Size));
        ASSERT_EQ(drawn.height, std::uint32_t(Size));
        for (int j = 0; j < 4; ++j) {
            for (int i = 0; i < 4; ++i) {
                const Rgb want = Colour(board.colours[std::size_t(BoardColour(8 * i, 8 * j))]);
                const Rgb seen = drawn.At(std::uint32_t((2 * i + 1) * Size / 8),
                                          std::uint32_t((2 * j + 1) * Size / 8));
                EXPECT_TRUE(Near(seen, want))
                    << "cell " << i << ", " << j << ": " << seen << ", expected " << want;
            }
        }
    }
}

// From the front (-b, glTF's +Z) the sphere shows the middle of the picture:
// left of its centre (a < 0, u < 1/2) red, right of it blue, and along the
// equator the colour changes once. A picture wrapped twice round would show
// blue on the left.
TEST(BrushDrawing, AWrappedSphereShowsItsPictureOnceFromTheFront) {
    SKIP_UNLESS_DRAWN();
    const Conversions& run = Converted({"sphere"});
    ASSERT_EQ(run.failure, "");
    if (!run.skip.empty()) {
        GTEST_SKIP() << run.skip;
    }
    constexpr int Size = 256, Centre = Size / 2;
    const Png drawn =
        DrawFront(run.out.at("glb") + "/sphere.glb", run.scratch.Join("sphere.png"), Size);
    ASSERT_EQ(drawn.width, std::uint32_t(Size));
    const Rgb red{255, 0, 0}, blue{0, 0, 255};
    for (const auto& [across, down] : std::vector<std::array<int, 2>>{
             {30, 0}, {70, 0}, {105, 0}, {50, -60}, {50, 60}, {20, -100}, {20, 100}}) {
        const Rgb left = drawn.At(std::uint32_t(Centre - across), std::uint32_t(Centre + down));
        const Rgb right = drawn.At(std::uint32_t(Centre + across), std::uint32_t(Centre + down));
        EXPECT_TRUE(Near(left, red)) << across << " left, " << down << " down: " << left;
        EXPECT_TRUE(Near(right, blue)) << across << " right, " << down << " down: " << right;
    }
    int changes = 0;
    bool wasRed = true;
    for (int x = Centre - 115; x <= Centre + 115; ++x) {
        const Rgb seen = drawn.At(std::uint32_t(x), Centre);
        ASSERT_TRUE(Near(seen, red) || Near(seen, blue) || x == Centre || x == Centre - 1)
            << x << ": " << seen;
        const bool isRed = seen.r > seen.b;
        changes += isRed != wasRed;
        wasRed = isRed;
    }
    EXPECT_EQ(changes, 1);
}

// One object under a brush of every kind: a colour and a reflect brush of
// one frame, an altitude brush of half the size, and the surroundings.
TEST(BrushKinds, EveryKindOfOneObjectReachesEachFormatOrIsListedWhereItCannot) {
    if (std::string(QUADWISE_FFMPEG).empty()) {
        if (NeedsTools()) {
            FAIL() << "ffmpeg is missing";
        }
        GTEST_SKIP() << "ffmpeg is missing";
    }
    TempDirectory scratch;
    const std::string input = scratch.Join("in");
    fs::create_directories(input);
    TdddObject post = Plane("Post", 0, 2, 0, 1);
    post.colour = SurfaceColour;
    TdddBrush paint = Brush("Paint.iff", 0, {0, 0, 0}, {2, 1, 1});
    TdddBrush shine = Brush("Shine.iff", 0, {0, 0, 0}, {2, 1, 1});
    shine.type = 1;
    TdddBrush bumps = Brush("Bumps.iff", 0, {0, 0, 0}, {1, 1, 1});
    bumps.type = 3;
    TdddBrush sky = Brush("Sky.iff", 0, {0, 0, 0}, {2, 1, 1});
    sky.type = 4;
    post.brushMaps = {bumps, sky, shine, paint};
    ASSERT_TRUE(testsupport::WriteFileBytes(input + "/post.iob", MakeTddd(post)));
    for (const char* picture : {"Paint.iff", "Shine.iff", "Bumps.iff", "Sky.iff"}) {
        ASSERT_TRUE(
            testsupport::WriteFileBytes(input + "/" + picture, Picture(2, 2, {0, 1, 2, 3})));
    }
    // Numbered by kind: colour, reflect, altitude, reflection.
    const auto name = [](int brush) { return "post.brush" + std::to_string(brush) + ".png"; };
    std::map<std::string, nlohmann::json> entries;
    for (const char* format : Formats) {
        const std::string json = scratch.Join(std::string(format) + ".json");
        const ProgramRun run =
            RunProgram(Batch, {"-q", "--no-report", "-f", format, input, "-o",
                               scratch.Join(std::string("out-") + format), "--json", json});
        ASSERT_EQ(run.exitStatus, 0) << run.standardOutput << run.standardError;
        const nlohmann::json results = nlohmann::json::parse(ReadFileText(json));
        for (const nlohmann::json& file : results["files"]) {
            if (file["relative"] == "post.iob") {
                entries[format] = file;
            }
        }
        ASSERT_EQ(entries.count(format), 1u) << results.dump(1);
        EXPECT_EQ(entries[format]["brushProblems"].size(), 0u);
    }
    const auto listed = [&](const char* format) {
        std::vector<std::string> brushes;
        for (const nlohmann::json& part : entries[format]["leftOutParts"]) {
            brushes.push_back(part["name"].get<std::string>() + ": " +
                              part.value("reason", std::string()));
        }
        return brushes;
    };
    {
        SCOPED_TRACE("glb");
        EXPECT_EQ(listed("glb"),
                  (std::vector<std::string>{"Sky.iff: glTF has no per-material environment"}))
            << entries["glb"].dump(1);
        const tinygltf::Model model = ReadGlb(scratch.Join("out-glb/post.glb"));
        ASSERT_EQ(model.materials.size(), 1u);
        const tinygltf::Material& material = model.materials[0];
        const auto& pbr = material.pbrMetallicRoughness;
        // Each picture on a set of coordinates of its own.
        EXPECT_EQ(pbr.baseColorTexture.texCoord, 0);
        EXPECT_EQ(pbr.metallicRoughnessTexture.texCoord, 1);
        EXPECT_EQ(material.normalTexture.texCoord, 2);
        EXPECT_EQ(pbr.metallicFactor, 1.0);
        EXPECT_EQ(model.textures.size(), 3u);
        const tinygltf::Primitive& primitive = model.meshes.at(0).primitives.at(0);
        for (const char* attribute : {"TEXCOORD_0", "TEXCOORD_1", "TEXCOORD_2", "TANGENT"}) {
            EXPECT_EQ(primitive.attributes.count(attribute), 1u) << attribute;
        }
        // The relief's picture runs right along the brush's X, the file's a
        // (glTF's x), and up along its Z, the file's c (glTF's y): so a
        // normal map's x and y lean the surface that way.
        const auto normals = Values<float>(model, primitive.attributes.at("NORMAL"), 3);
        const auto tangents = Values<float>(model, primitive.attributes.at("TANGENT"), 4);
        ASSERT_EQ(normals.size() / 3, tangents.size() / 4);
        for (std::size_t v = 0; v < normals.size() / 3; ++v) {
            const float* n = &normals[3 * v];
            const float* t = &tangents[4 * v];
            EXPECT_NEAR(t[0], 1.0, 1e-6);
            EXPECT_NEAR(t[1], 0.0, 1e-6);
            EXPECT_NEAR(t[2], 0.0, 1e-6);
            const double up = (n[2] * t[0] - n[0] * t[2]) * t[3]; // (n x t).y w
            EXPECT_NEAR(up, 1.0, 1e-6);
        }
        // Both 2 x 2 pictures stored 4 x 4 from column 1: the colour's
        // u' = (2a / 2 + 1) / 4 over the plane's a, the altitude brush's,
        // half as wide, (2a + 1) / 4 = 2u' - 1/4.
        const auto colour = Values<float>(model, primitive.attributes.at("TEXCOORD_0"), 2);
        const auto relief = Values<float>(model, primitive.attributes.at("TEXCOORD_2"), 2);
        ASSERT_EQ(colour.size(), relief.size());
        ASSERT_FALSE(colour.empty());
        for (std::size_t k = 0; k < colour.size(); k += 2) {
            EXPECT_NEAR(relief[k], 2 * colour[k] - 0.25, 1e-6);
            EXPECT_NEAR(relief[k + 1], colour[k + 1], 1e-6);
        }
    }
    {
        SCOPED_TRACE("obj");
        EXPECT_EQ(listed("obj"),
                  (std::vector<std::string>{"Bumps.iff: OBJ places the pictures of a surface by "
                                            "one set of coordinates"}));
        const auto materials = MtlMaterials(ReadFileText(scratch.Join("out-obj/post.mtl")));
        const std::vector<std::string>& lines = materials.at("Post");
        for (const std::string& line :
             {"map_Kd -clamp on " + name(1), "map_refl -clamp on " + name(2),
              "refl -type sphere " + name(4)}) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
        }
        for (const std::string& line : lines) {
            EXPECT_NE(line.rfind("bump", 0), 0u) << line;
        }
    }
    {
        SCOPED_TRACE("lwo2");
        EXPECT_EQ(listed("lwo2"), std::vector<std::string>{});
        const Bytes bytes = ReadFileBytes(scratch.Join("out-lwo2/post.lwo"));
        Lwo2Object lwo2;
        ASSERT_EQ(quadwise::ParseLwo2(bytes.data(), bytes.size(), lwo2), "");
        ASSERT_EQ(lwo2.surfaces.size(), 1u);
        const quadwise::Lwo2Surface& surface = lwo2.surfaces[0];
        std::vector<std::string> channels, maps;
        for (const quadwise::Lwo2Block& block : surface.blocks) {
            channels.push_back(block.channel);
            maps.push_back(block.uvMap);
        }
        EXPECT_EQ(channels, (std::vector<std::string>{"COLR", "REFL", "BUMP"}));
        EXPECT_EQ(maps, (std::vector<std::string>{"Brush 1", "Brush 2", "Brush 3"}));
        EXPECT_EQ(surface.reflectionOptions, 2) << "a spherical reflection map";
        EXPECT_EQ(surface.reflectionImage, 4);
        ASSERT_EQ(lwo2.clips.size(), 4u);
        EXPECT_EQ(lwo2.clips[3].still, name(4));
        EXPECT_EQ(lwo2.layers.at(0).uvMaps.size(), 3u);
    }
    {
        SCOPED_TRACE("lwo");
        EXPECT_EQ(listed("lwo"), std::vector<std::string>{});
        LwobObject lwob;
        ASSERT_EQ(quadwise::ReadLwobFile(scratch.Join("out-lwo/post.lwo"), lwob), "");
        ASSERT_EQ(lwob.surfaceChunks.size(), 1u);
        const quadwise::LwobSurface& surface = lwob.surfaceChunks[0];
        std::vector<std::string> textures;
        for (const quadwise::LwobTexture& texture : surface.textures) {
            textures.push_back(texture.kind + " " + texture.image);
        }
        EXPECT_EQ(textures, (std::vector<std::string>{"CTEX " + name(1), "RTEX " + name(2),
                                                      "BTEX " + name(3)}));
        EXPECT_EQ(surface.reflectionMode, 2) << "a spherical reflection map";
        EXPECT_EQ(surface.reflectionImage, name(4));
    }
}

} // namespace
