// Thumbnail drawing: which side of a face shows, the depth buffer, framing,
// pictures painted on faces, damaged meshes, and PNG output read back
// through libpng.
#include "preview/Image.h"
#include "preview/Mesh.h"
#include "preview/PngWriter.h"
#include "preview/Rasteriser.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace quadwise {
namespace {

constexpr int TestWidth = 160;
constexpr int TestHeight = 120;

// Front shades are neutral greys; back shades are warm, red far above blue.
bool IsFrontShade(const Rgb& c) {
    return c.r == c.g && c.g == c.b;
}
bool IsBackShade(const Rgb& c) {
    return c.r >= c.b + 80;
}

struct Census {
    int background = 0;
    int front = 0;
    int back = 0;
    int other = 0;
    std::set<std::tuple<int, int, int>> frontShades;
};

Census Count(const Image& image) {
    Census census;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const Rgb c = PixelAt(image, x, y);
            if (c == BackgroundColour) {
                ++census.background;
            } else if (IsFrontShade(c)) {
                ++census.front;
                census.frontShades.insert({c.r, c.g, c.b});
            } else if (IsBackShade(c)) {
                ++census.back;
            } else {
                ++census.other;
            }
        }
    }
    return census;
}

std::vector<bool> Coverage(const Image& image) {
    std::vector<bool> covered;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            covered.push_back(PixelAt(image, x, y) != BackgroundColour);
        }
    }
    return covered;
}

bool SameImage(const Image& a, const Image& b) {
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

void ExpectCornersAreBackground(const Image& image) {
    EXPECT_EQ(PixelAt(image, 0, 0), BackgroundColour);
    EXPECT_EQ(PixelAt(image, image.width - 1, 0), BackgroundColour);
    EXPECT_EQ(PixelAt(image, 0, image.height - 1), BackgroundColour);
    EXPECT_EQ(PixelAt(image, image.width - 1, image.height - 1), BackgroundColour);
}

void Reverse(std::vector<std::uint32_t>& polygon) {
    std::reverse(polygon.begin(), polygon.end());
}

// In the z = 0 plane, wound so the normal is (0, 0, -1): towards the viewer,
// who looks from the -Z side.
PreviewMesh FacingTriangle() {
    return {{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{0, 1, 2}}};
}

PreviewMesh FacingSquare() {
    return {{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 1, 2, 3}}};
}

PreviewMesh FacingPentagon() {
    return {{{0, 0, 0}, {0, 1, 0}, {0.6f, 1.5f, 0}, {1.2f, 1, 0}, {1.2f, 0, 0}}, {{0, 1, 2, 3, 4}}};
}

// Point i is the corner (i & 1, i >> 1 & 1, i >> 2 & 1); faces in the order
// -Z, +Z, -X, +X, -Y, +Y, each wound with its normal out of the body.
PreviewMesh OutwardCube() {
    PreviewMesh cube;
    for (int i = 0; i < 8; ++i) {
        cube.points.push_back({static_cast<float>(i & 1), static_cast<float>((i >> 1) & 1),
                               static_cast<float>((i >> 2) & 1)});
    }
    cube.polygons = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 4, 6, 2},
                     {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}};
    return cube;
}

// Six times the enclosed volume, positive when every face is wound outward.
double SignedVolumeTimesSix(const PreviewMesh& mesh) {
    double sum = 0.0;
    for (const std::vector<std::uint32_t>& polygon : mesh.polygons) {
        const std::array<float, 3>& a = mesh.points[polygon[0]];
        for (std::size_t i = 1; i + 1 < polygon.size(); ++i) {
            const std::array<float, 3>& b = mesh.points[polygon[i]];
            const std::array<float, 3>& c = mesh.points[polygon[i + 1]];
            sum += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                   a[2] * (b[0] * c[1] - b[1] * c[0]);
        }
    }
    return sum;
}

TEST(RenderPreview, CubeFixtureIsWoundOutward) {
    EXPECT_EQ(SignedVolumeTimesSix(OutwardCube()), 6.0);
}

TEST(RenderPreview, PolygonFacingTheViewerShowsOneFrontShadeAndReversedOneBackShade) {
    const struct {
        const char* name;
        PreviewMesh mesh;
    } cases[] = {
        {"triangle", FacingTriangle()},
        {"square", FacingSquare()},
        {"pentagon", FacingPentagon()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Image front = RenderPreview(c.mesh, TestWidth, TestHeight);
        ASSERT_EQ(front.width, TestWidth);
        ASSERT_EQ(front.height, TestHeight);
        ASSERT_EQ(front.pixels.size(), static_cast<std::size_t>(TestWidth * TestHeight * 3));
        const Census frontCensus = Count(front);
        EXPECT_GT(frontCensus.front, TestWidth * TestHeight / 8);
        EXPECT_EQ(frontCensus.back, 0);
        EXPECT_EQ(frontCensus.other, 0);
        EXPECT_EQ(frontCensus.frontShades.size(), 1u) << "one flat shade per face";
        EXPECT_TRUE(IsFrontShade(PixelAt(front, TestWidth / 2, TestHeight / 2)))
            << "centre covered";
        ExpectCornersAreBackground(front);

        PreviewMesh reversed = c.mesh;
        Reverse(reversed.polygons[0]);
        const Image back = RenderPreview(reversed, TestWidth, TestHeight);
        const Census backCensus = Count(back);
        EXPECT_EQ(backCensus.front, 0);
        EXPECT_EQ(backCensus.other, 0);
        EXPECT_EQ(backCensus.back, frontCensus.front);
        EXPECT_EQ(Coverage(back), Coverage(front)) << "winding changes colour, not coverage";
        // Both sides take the same headlight: each base colour is scaled
        // alike, the back's in its stripes of two.
        const int y = TestHeight / 2;
        const int x =
            TestWidth / 2 + (2 * BackStripeWidth - (TestWidth / 2 + y) % (2 * BackStripeWidth)) %
                                (2 * BackStripeWidth);
        ASSERT_NE(PixelAt(front, x + BackStripeWidth, y), BackgroundColour);
        const Rgb frontShade = PixelAt(front, x, y);
        const Rgb backShade = PixelAt(back, x, y);
        const Rgb stripeShade = PixelAt(back, x + BackStripeWidth, y);
        EXPECT_NEAR(frontShade.r * BackColour.r, backShade.r * FrontColour.r, FrontColour.r);
        EXPECT_NEAR(frontShade.g * BackStripeColour.g, stripeShade.g * FrontColour.g,
                    FrontColour.g);
    }
}

// A front face shows its own colour, shaded; its back shows the stripes, so
// that a red object never passes for one seen from behind.
TEST(RenderPreview, ColouredFrontsKeepTheirHueAndBacksTheirStripes) {
    PreviewMesh red = FacingSquare();
    red.colours = {0xD01010};
    const Image front = RenderPreview(red, TestWidth, TestHeight);
    std::set<std::tuple<int, int, int>> frontShades;
    for (int y = 0; y < TestHeight; ++y) {
        for (int x = 0; x < TestWidth; ++x) {
            const Rgb c = PixelAt(front, x, y);
            if (c != BackgroundColour) {
                frontShades.insert({c.r, c.g, c.b});
                EXPECT_GT(c.r, 4 * c.b);
                EXPECT_EQ(c.g, c.b);
            }
        }
    }
    EXPECT_EQ(frontShades.size(), 1u) << "one flat shade, no stripes, on a front face";

    Reverse(red.polygons[0]);
    const Image back = RenderPreview(red, TestWidth, TestHeight);
    std::set<std::tuple<int, int, int>> backShades;
    for (int y = 0; y < TestHeight; ++y) {
        for (int x = 0; x < TestWidth; ++x) {
            const Rgb c = PixelAt(back, x, y);
            if (c != BackgroundColour) {
                backShades.insert({c.r, c.g, c.b});
            }
        }
    }
    EXPECT_EQ(backShades.size(), 2u) << "the back shows two stripe shades, not its colour";
}

TEST(RenderPreview, FramingFillsThePictureWithASmallMarginWhateverTheScale) {
    const Image image = RenderPreview(FacingSquare(), TestWidth, TestHeight);
    int left = TestWidth, right = -1, top = TestHeight, bottom = -1;
    for (int y = 0; y < TestHeight; ++y) {
        for (int x = 0; x < TestWidth; ++x) {
            if (PixelAt(image, x, y) != BackgroundColour) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // The tighter axis is filled up to the margin on both sides, the other is
    // centred.
    const bool fillsAcross =
        left > 0 && right < TestWidth - 1 && right - left >= TestWidth * 8 / 10;
    const bool fillsUp = top > 0 && bottom < TestHeight - 1 && bottom - top >= TestHeight * 8 / 10;
    EXPECT_TRUE(fillsAcross || fillsUp) << left << ".." << right << " x " << top << ".." << bottom;
    EXPECT_LE(std::abs((left + right) - (TestWidth - 1)), 2);
    EXPECT_LE(std::abs((top + bottom) - (TestHeight - 1)), 2);
}

TEST(RenderPreview, OutwardCubeShowsThreeFrontFacesAndNoBackAtAnySize) {
    // The hidden faces are seen from their backs; the depth buffer must keep
    // them behind the front faces, also along the silhouette where they meet.
    const std::pair<int, int> sizes[] = {{TestWidth, TestHeight}, {37, 23}, {64, 64}, {301, 199}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const Census census = Count(RenderPreview(OutwardCube(), width, height));
        EXPECT_EQ(census.back, 0);
        EXPECT_EQ(census.other, 0);
        EXPECT_EQ(census.frontShades.size(), 3u) << "the oblique view shows three faces";
    }
}

TEST(RenderPreview, CubeWithOneFaceReversedShowsBackOnlyWhereThatFaceIsSeen) {
    const PreviewMesh outward = OutwardCube();
    const Image outwardImage = RenderPreview(outward, TestWidth, TestHeight);
    const struct {
        const char* name;
        bool seen;
    } faces[] = {{"-Z", true}, {"+Z", false}, {"-X", false},
                 {"+X", true}, {"-Y", false}, {"+Y", true}};
    for (std::size_t face = 0; face < 6; ++face) {
        SCOPED_TRACE(faces[face].name);
        PreviewMesh cube = outward;
        Reverse(cube.polygons[face]);
        const Image image = RenderPreview(cube, TestWidth, TestHeight);
        if (faces[face].seen) {
            const Census census = Count(image);
            EXPECT_GT(census.back, TestWidth * TestHeight / 30);
            EXPECT_EQ(census.frontShades.size(), 2u);
            EXPECT_EQ(Coverage(image), Coverage(outwardImage));
        } else {
            // Now facing the viewer but behind the near faces: nothing changes.
            EXPECT_TRUE(SameImage(image, outwardImage));
        }
    }
}

TEST(RenderPreview, NearestFaceWinsWhateverTheDrawingOrder) {
    // Turned inside out, the near faces are seen from their backs and must
    // still hide the far faces, which now face the viewer.
    PreviewMesh insideOut = OutwardCube();
    for (std::vector<std::uint32_t>& polygon : insideOut.polygons) {
        Reverse(polygon);
    }
    const Census census = Count(RenderPreview(insideOut, TestWidth, TestHeight));
    EXPECT_EQ(census.front, 0);
    EXPECT_EQ(census.other, 0);
    EXPECT_GT(census.back, TestWidth * TestHeight / 4);

    PreviewMesh cube = OutwardCube();
    Reverse(cube.polygons[0]);
    PreviewMesh backwards = cube;
    std::reverse(backwards.polygons.begin(), backwards.polygons.end());
    EXPECT_TRUE(SameImage(RenderPreview(cube, TestWidth, TestHeight),
                          RenderPreview(backwards, TestWidth, TestHeight)));
}

TEST(RenderPreview, FaceStoredWithBothWindingsShowsItsFront) {
    // At equal depth a back face must not cover a front face: the same tie
    // decides every pixel along a silhouette.
    PreviewMesh twice = FacingSquare();
    twice.polygons.push_back(twice.polygons[0]);
    Reverse(twice.polygons[0]);
    const Image frontOnly = RenderPreview(FacingSquare(), TestWidth, TestHeight);
    EXPECT_TRUE(SameImage(RenderPreview(twice, TestWidth, TestHeight), frontOnly));
    std::swap(twice.polygons[0], twice.polygons[1]);
    EXPECT_TRUE(SameImage(RenderPreview(twice, TestWidth, TestHeight), frontOnly));
}

TEST(RenderPreview, PixelCentresOnSharedEdgesLeaveNoCrack) {
    // A 2 x 2 grid of quads spanned by (8, 0, 5), which runs across the screen,
    // and (0, 1, 0), which runs up it. With odd sides the grid's middle lines
    // run through pixel centres, which one of the two faces must take. The
    // bottom row is pushed away from the viewer, which moves it along the line
    // of sight only, so that it takes another shade.
    PreviewMesh grid;
    for (int j = 0; j < 3; ++j) {
        const float away = j == 0 ? 0.25f : 0.0f;
        for (int i = 0; i < 3; ++i) {
            grid.points.push_back({static_cast<float>(i) - away,
                                   0.5f * static_cast<float>(j) - 1.2f * away,
                                   0.625f * static_cast<float>(i) + 1.6f * away});
        }
    }
    for (std::uint32_t j = 0; j < 2; ++j) {
        for (std::uint32_t i = 0; i < 2; ++i) {
            const std::uint32_t corner = j * 3 + i;
            grid.polygons.push_back({corner, corner + 3, corner + 4, corner + 1});
        }
    }
    const int width = 161;
    const int height = 121;
    const Image image = RenderPreview(grid, width, height);
    int left = width, right = -1, top = height, bottom = -1, covered = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (PixelAt(image, x, y) != BackgroundColour) {
                EXPECT_TRUE(IsFrontShade(PixelAt(image, x, y)));
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                ++covered;
            }
        }
    }
    EXPECT_EQ(covered, (right - left + 1) * (bottom - top + 1)) << "a solid rectangle";
    // The grid is wider than the picture's proportions: it spans 6 to 155,
    // the margin being 121 / 20 = 6, and is centred on row 60.
    EXPECT_EQ(left, 6);
    EXPECT_EQ(right, 154);
    EXPECT_EQ(top + bottom, 120);
    // Row 60 lies on the middle line: the top edge of the lower faces.
    EXPECT_NE(PixelAt(image, 40, 59), PixelAt(image, 40, 61));
    EXPECT_EQ(PixelAt(image, 40, 60), PixelAt(image, 40, 61));
}

TEST(RenderPreview, PolygonWithMoreCornersTakesItsNewellNormal) {
    const struct {
        const char* name;
        PreviewMesh mesh;
    } cases[] = {
        // The two fan triangles lean differently; shaded apart they would differ.
        {"non-planar quad", {{{0, 0, 0}, {0, 1, 0}, {1, 1, 0.5f}, {1, 0, 0}}, {{0, 1, 2, 3}}}},
        // Wound to face the viewer, but its first three corners, around the
        // notch, turn the other way.
        {"notched quad", {{{0, 0, 0}, {0.7f, 0.3f, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 1, 2, 3}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Census census = Count(RenderPreview(c.mesh, TestWidth, TestHeight));
        EXPECT_GT(census.front, 0);
        EXPECT_EQ(census.back, 0);
        EXPECT_EQ(census.frontShades.size(), 1u);
    }
}

TEST(RenderPreview, DamagedMeshesGiveAValidPicture) {
    enum class Expect { SameAsTriangle, BackgroundOnly, FrontOnly };
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float huge = std::ldexp(1.0f, 100); // about 1.3e30; scales exactly
    const float tiny = std::ldexp(1.0f, -100);
    const auto withTriangle = [](std::vector<std::array<float, 3>> extraPoints,
                                 std::vector<std::vector<std::uint32_t>> extraPolygons) {
        PreviewMesh mesh = FacingTriangle();
        mesh.points.insert(mesh.points.end(), extraPoints.begin(), extraPoints.end());
        mesh.polygons.insert(mesh.polygons.end(), extraPolygons.begin(), extraPolygons.end());
        return mesh;
    };
    const struct {
        const char* name;
        PreviewMesh mesh;
        Expect expect;
    } cases[] = {
        {"empty mesh", {}, Expect::BackgroundOnly},
        {"points without polygons", {{{0, 0, 0}, {1, 2, 3}}, {}}, Expect::BackgroundOnly},
        {"all points equal",
         {{{2, 2, 2}, {2, 2, 2}, {2, 2, 2}}, {{0, 1, 2}}},
         Expect::BackgroundOnly},
        {"corner repeated", {{{0, 0, 0}, {0, 1, 0}}, {{0, 1, 1}}}, Expect::BackgroundOnly},
        {"collinear corners",
         {{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {{0, 1, 2}}},
         Expect::BackgroundOnly},
        {"only a polygon with an index out of range",
         {{{0, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}},
         Expect::BackgroundOnly},
        {"only a polygon with a NaN corner",
         {{{0, 0, 0}, {0, 1, 0}, {nan, 0, 0}}, {{0, 1, 2}}},
         Expect::BackgroundOnly},
        {"index equal to the point count", withTriangle({}, {{0, 1, 3}}), Expect::SameAsTriangle},
        {"index far out of range", withTriangle({}, {{0, 0xFFFFFFFFu, 1}}), Expect::SameAsTriangle},
        {"two-point polygon", withTriangle({}, {{0, 1}}), Expect::SameAsTriangle},
        {"polygon without corners", withTriangle({}, {{}}), Expect::SameAsTriangle},
        {"NaN corner", withTriangle({{0, nan, 0}}, {{0, 1, 3}}), Expect::SameAsTriangle},
        {"infinite corner", withTriangle({{-inf, 0, 0}}, {{3, 1, 0}}), Expect::SameAsTriangle},
        {"far point no polygon uses", withTriangle({{1e30f, -1e30f, 1e30f}}, {}),
         Expect::SameAsTriangle},
        {"coordinates near 1e30",
         {{{0, 0, 0}, {0, huge, 0}, {huge, 0, 0}}, {{0, 1, 2}}},
         Expect::SameAsTriangle},
        {"coordinates near 1e-30",
         {{{0, 0, 0}, {0, tiny, 0}, {tiny, 0, 0}}, {{0, 1, 2}}},
         Expect::SameAsTriangle},
        {"coordinates at the float limit",
         {{{-FLT_MAX, -FLT_MAX, 0}, {-FLT_MAX, FLT_MAX, 0}, {FLT_MAX, -FLT_MAX, 0}}, {{0, 1, 2}}},
         Expect::FrontOnly},
    };
    const Image triangle = RenderPreview(FacingTriangle(), TestWidth, TestHeight);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Image image = RenderPreview(c.mesh, TestWidth, TestHeight);
        ASSERT_EQ(image.width, TestWidth);
        ASSERT_EQ(image.height, TestHeight);
        ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(TestWidth * TestHeight * 3));
        const Census census = Count(image);
        switch (c.expect) {
        case Expect::SameAsTriangle:
            EXPECT_TRUE(SameImage(image, triangle));
            break;
        case Expect::BackgroundOnly:
            EXPECT_EQ(census.background, TestWidth * TestHeight);
            break;
        case Expect::FrontOnly:
            EXPECT_GT(census.front, 0);
            EXPECT_EQ(census.back + census.other, 0);
            break;
        }
    }
}

TEST(RenderPreview, SizeOutsideTheLimitsGivesAnEmptyPicture) {
    const struct {
        int width;
        int height;
        bool valid;
    } cases[] = {
        {0, TestHeight, false},         {TestWidth, 0, false},          {-1, TestHeight, false},
        {MaxPreviewSide + 1, 1, false}, {1, MaxPreviewSide + 1, false}, {1, 1, true},
        {MaxPreviewSide, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const Image image = RenderPreview(OutwardCube(), c.width, c.height);
        if (c.valid) {
            EXPECT_EQ(image.width, c.width);
            EXPECT_EQ(image.height, c.height);
            EXPECT_EQ(image.pixels.size(), static_cast<std::size_t>(c.width) * c.height * 3);
        } else {
            EXPECT_EQ(image.width, 0);
            EXPECT_EQ(image.height, 0);
            EXPECT_TRUE(image.pixels.empty());
        }
    }
}

// A 2 x 2 picture of four colours that stay apart when shaded: row 0 red
// and green, row 1 blue and yellow.
PreviewTexture FourColours(TextureWrap across, TextureWrap down) {
    PreviewTexture texture;
    texture.picture = {2, 2, {200, 40, 40, 40, 200, 40, 40, 40, 200, 220, 200, 40}};
    texture.wrapAcross = across;
    texture.wrapDown = down;
    return texture;
}

// FacingSquare, its point (x, y) at u = uFrom + (uTo - uFrom) x and
// v = vFrom + (vTo - vFrom) (1 - y): u runs along x, v down y.
PreviewMesh PaintedSquare(const PreviewTexture& texture, float uFrom, float uTo, float vFrom,
                          float vTo) {
    PreviewMesh mesh = FacingSquare();
    mesh.textures = {texture};
    mesh.polygonTextures = {0};
    mesh.textureCoordinates.emplace_back();
    for (const std::uint32_t corner : mesh.polygons[0]) {
        const std::array<float, 3>& p = mesh.points[corner];
        mesh.textureCoordinates[0].push_back(
            {uFrom + (uTo - uFrom) * p[0], vFrom + (vTo - vFrom) * (1.0f - p[1])});
    }
    return mesh;
}

// The square cut into columns.size() x rows.size() flat quads, the one in
// column i from the left and row j from the top coloured as the picture's
// pixel (columns[i], rows[j]).
PreviewMesh FlatTiles(const Image& picture, const std::vector<int>& columns,
                      const std::vector<int>& rows) {
    PreviewMesh mesh;
    const std::size_t across = columns.size(), down = rows.size();
    for (std::size_t j = 0; j <= down; ++j) {
        for (std::size_t i = 0; i <= across; ++i) {
            mesh.points.push_back({static_cast<float>(i) / static_cast<float>(across),
                                   1.0f - static_cast<float>(j) / static_cast<float>(down), 0.0f});
        }
    }
    for (std::size_t j = 0; j < down; ++j) {
        for (std::size_t i = 0; i < across; ++i) {
            // Wound as FacingSquare: low x and low y first, up, across, down.
            const auto at = [&](std::size_t column, std::size_t row) {
                return static_cast<std::uint32_t>(row * (across + 1) + column);
            };
            mesh.polygons.push_back({at(i, j + 1), at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            const Rgb c = PixelAt(picture, columns[i], rows[j]);
            mesh.colours.push_back(std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b);
        }
    }
    return mesh;
}

// Every pixel of image is one its reference shows in the 3 x 3 pixels around
// it, and the very same wherever those are all alike: tiles' borders run
// through pixel centres which either side may take, nowhere else.
void ExpectSameAwayFromBorders(const Image& image, const Image& reference) {
    ASSERT_EQ(image.width, reference.width);
    ASSERT_EQ(image.height, reference.height);
    int inside = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            bool alike = true, near = false;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = std::clamp(x + dx, 0, image.width - 1);
                    const int ny = std::clamp(y + dy, 0, image.height - 1);
                    alike = alike && PixelAt(reference, nx, ny) == PixelAt(reference, x, y);
                    near = near || PixelAt(reference, nx, ny) == PixelAt(image, x, y);
                }
            }
            if (alike) {
                ++inside;
                ASSERT_EQ(PixelAt(image, x, y), PixelAt(reference, x, y)) << x << ", " << y;
            } else {
                ASSERT_TRUE(near) << x << ", " << y;
            }
        }
    }
    EXPECT_GT(inside, image.width * image.height / 2);
}

// Each pixel of the picture lands where its texture coordinates put it,
// shaded as a flat colour would be; beyond 0 to 1 each direction clamps,
// repeats or mirrors on its own. Half a unit of u or v is one pixel.
TEST(RenderPreview, PaintedPolygonShowsEachPixelOfItsPictureWhereItsCoordinatesPutIt) {
    using W = TextureWrap;
    const struct {
        const char* name;
        W across, down;
        float uFrom, uTo, vFrom, vTo;
        std::vector<int> columns, rows; // of the picture, tile by tile
    } cases[] = {
        {"once, each colour in its quarter",
         W::ClampToEdge,
         W::ClampToEdge,
         0,
         1,
         0,
         1,
         {0, 1},
         {0, 1}},
        {"clamped across", W::ClampToEdge, W::ClampToEdge, -1, 2, 0, 1, {0, 0, 0, 1, 1, 1}, {0, 1}},
        {"repeated across", W::Repeat, W::ClampToEdge, -1, 2, 0, 1, {0, 1, 0, 1, 0, 1}, {0, 1}},
        {"mirrored across",
         W::MirroredRepeat,
         W::ClampToEdge,
         -1,
         2,
         0,
         1,
         {1, 0, 0, 1, 1, 0},
         {0, 1}},
        {"repeated down only",
         W::ClampToEdge,
         W::Repeat,
         -1,
         2,
         -1,
         2,
         {0, 0, 0, 1, 1, 1},
         {0, 1, 0, 1, 0, 1}},
        {"mirrored down, repeated across",
         W::Repeat,
         W::MirroredRepeat,
         0,
         1,
         -1,
         2,
         {0, 1},
         {1, 0, 0, 1, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PreviewTexture texture = FourColours(c.across, c.down);
        const Image painted = RenderPreview(PaintedSquare(texture, c.uFrom, c.uTo, c.vFrom, c.vTo),
                                            TestWidth, TestHeight);
        const Image tiles =
            RenderPreview(FlatTiles(texture.picture, c.columns, c.rows), TestWidth, TestHeight);
        ExpectSameAwayFromBorders(painted, tiles);
    }
}

// Whatever cannot paint leaves the polygon in its colour, read past nothing;
// and a painted polygon seen from behind shows the warning stripes.
TEST(RenderPreview, PolygonsNoPictureCanPaintShowTheirColour) {
    const PreviewMesh painted =
        PaintedSquare(FourColours(TextureWrap::Repeat, TextureWrap::Repeat), 0, 1, 0, 1);
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        void (*change)(PreviewMesh&);
    } cases[] = {
        {"no picture", [](PreviewMesh& m) { m.polygonTextures = {-1}; }},
        {"index past the pictures", [](PreviewMesh& m) { m.polygonTextures = {1}; }},
        {"no index", [](PreviewMesh& m) { m.polygonTextures.clear(); }},
        {"a coordinate short", [](PreviewMesh& m) { m.textureCoordinates[0].pop_back(); }},
        {"no coordinates", [](PreviewMesh& m) { m.textureCoordinates.clear(); }},
        {"pixels short of the size",
         [](PreviewMesh& m) { m.textures[0].picture.pixels.pop_back(); }},
        {"an empty picture", [](PreviewMesh& m) { m.textures[0].picture = {}; }},
        {"a negative width",
         [](PreviewMesh& m) {
             m.textures[0].picture.width = -2;
             m.textures[0].picture.height = -2;
         }},
    };
    PreviewMesh grey = FacingSquare();
    grey.colours = {0x336699};
    const Image colour = RenderPreview(grey, TestWidth, TestHeight);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewMesh mesh = painted;
        mesh.colours = grey.colours;
        c.change(mesh);
        EXPECT_TRUE(SameImage(RenderPreview(mesh, TestWidth, TestHeight), colour));
    }

    PreviewMesh behind = painted;
    Reverse(behind.polygons[0]);
    std::reverse(behind.textureCoordinates[0].begin(), behind.textureCoordinates[0].end());
    PreviewMesh plainBehind = FacingSquare();
    Reverse(plainBehind.polygons[0]);
    EXPECT_TRUE(SameImage(RenderPreview(behind, TestWidth, TestHeight),
                          RenderPreview(plainBehind, TestWidth, TestHeight)));

    // Coordinates that are no number still sample the picture, and only it.
    const auto shades = [](const Image& image) {
        std::set<std::tuple<int, int, int>> found;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const Rgb c = PixelAt(image, x, y);
                found.insert({c.r, c.g, c.b});
            }
        }
        return found;
    };
    PreviewMesh lost = painted;
    lost.textureCoordinates[0][2] = {nan, -nan};
    const auto lostShades = shades(RenderPreview(lost, TestWidth, TestHeight));
    const auto paintedShades = shades(RenderPreview(painted, TestWidth, TestHeight));
    EXPECT_EQ(paintedShades.size(), 5u) << "four colours and the background";
    EXPECT_TRUE(std::includes(paintedShades.begin(), paintedShades.end(), lostShades.begin(),
                              lostShades.end()));
}

// A fresh folder under the system's temporary folder, removed afterwards.
class PngWriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "quadwise-preview-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
};

std::vector<unsigned char> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Chunk types in file order, walked by their length fields.
std::vector<std::string> ChunkTypes(const std::vector<unsigned char>& bytes) {
    std::vector<std::string> types;
    std::size_t at = 8;
    while (bytes.size() - at >= 12) {
        const std::uint32_t length = (std::uint32_t{bytes[at]} << 24) |
                                     (std::uint32_t{bytes[at + 1]} << 16) |
                                     (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
        types.emplace_back(bytes.begin() + at + 4, bytes.begin() + at + 8);
        if (length > bytes.size() - at - 12) {
            types.push_back("truncated");
            break;
        }
        at += 12 + length;
    }
    return types;
}

Image Gradient(int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.pixels.push_back(static_cast<std::uint8_t>(x * 40));
            image.pixels.push_back(static_cast<std::uint8_t>(y * 70));
            image.pixels.push_back(static_cast<std::uint8_t>(255 - x * y * 9));
        }
    }
    return image;
}

TEST_F(PngWriterTest, ReadsBackAsTheSamePixelsInAReproducibleFile) {
    const Image image = Gradient(5, 3);
    const std::filesystem::path path = folder / "gradient.png";
    std::string error;
    ASSERT_TRUE(WritePng(image, path.string(), error)) << error;
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));

    png_image read{};
    read.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&read, path.string().c_str()), 0) << read.message;
    EXPECT_EQ(read.width, 5u);
    EXPECT_EQ(read.height, 3u);
    EXPECT_EQ(read.format, static_cast<png_uint_32>(PNG_FORMAT_RGB));
    read.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(read));
    ASSERT_NE(png_image_finish_read(&read, nullptr, pixels.data(), 0, nullptr), 0) << read.message;
    EXPECT_EQ(pixels, image.pixels);

    const std::vector<unsigned char> bytes = ReadBytes(path);
    const std::vector<std::string> types = ChunkTypes(bytes);
    ASSERT_GE(types.size(), 3u);
    EXPECT_EQ(types.front(), "IHDR");
    EXPECT_EQ(types.back(), "IEND");
    for (std::size_t i = 1; i + 1 < types.size(); ++i) {
        EXPECT_EQ(types[i], "IDAT") << "no time, text or other chunk";
    }
    ASSERT_GE(bytes.size(), 26u);
    EXPECT_EQ(bytes[24], 8) << "bit depth";
    EXPECT_EQ(bytes[25], 2) << "colour type RGB";

    // Written again over the first file: same bytes.
    ASSERT_TRUE(WritePng(image, path.string(), error)) << error;
    EXPECT_EQ(ReadBytes(path), bytes);
}

TEST_F(PngWriterTest, FailuresReturnFalseWithAReasonAndLeaveNoFile) {
    const Image good = Gradient(4, 4);
    Image mismatched = good;
    mismatched.pixels.pop_back();
    const std::filesystem::path existingFolder = folder / "taken";
    std::filesystem::create_directory(existingFolder);
    const struct {
        const char* name;
        Image image;
        std::filesystem::path path;
    } cases[] = {
        {"folder does not exist", good, folder / "missing" / "out.png"},
        {"path is a folder", good, existingFolder},
        {"empty image", Image{}, folder / "empty.png"},
        {"pixels do not match the size", mismatched, folder / "short.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(WritePng(c.image, c.path.string(), error));
        EXPECT_NE(error.find(c.path.string()), std::string::npos) << error;
        EXPECT_FALSE(std::filesystem::exists(c.path.string() + ".tmp"));
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "empty.png"));
    EXPECT_FALSE(std::filesystem::exists(folder / "short.png"));
    EXPECT_TRUE(std::filesystem::is_directory(existingFolder));
}

} // namespace
} // namespace quadwise
