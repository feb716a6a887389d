// Where a brush's picture lands: flat, turned and wrapped brushes on points
// whose places on the picture are worked out by hand, and the corners of
// polygons across a wrap's seam, at a pole and on a stored picture.
#include "mesh/BrushMap.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace {

using namespace quadwise;

// A brush as a file's unrotated frame converts: its X along LightWave's x,
// its Y (the projection) along z and its Z (the picture's height) along y.
// Its box is 2 wide, 2 deep and 4 high from the origin, so its centre is
// (1, 2, 1) in LightWave's frame.
SceneBrush Upright(std::uint16_t wrapFlags) {
    SceneBrush brush;
    brush.wrapFlags = wrapFlags;
    brush.axes = {{{1, 0, 0}, {0, 0, 1}, {0, 1, 0}}};
    brush.size = {2, 2, 4};
    return brush;
}

TEST(BrushMap, PointsFallWhereTheProjectionPutsThem) {
    struct Case {
        const char* title;
        std::uint16_t wrap;
        std::array<float, 3> point; // LightWave's x, y, z
        double u, v;
    };
    const double e = 1.0 / 8.0; // 45° of a turn
    const Case cases[] = {
        // Flat: the position is the picture's lower-left corner, its top row
        // at the Z size; depth along the projection changes nothing.
        {"flat, lower left", BrushFlat, {0, 0, 0}, 0.0, 1.0},
        {"flat, upper right", BrushFlat, {2, 4, 0}, 1.0, 0.0},
        {"flat, middle, deep", BrushFlat, {1, 2, 7}, 0.5, 0.5},
        {"flat, beyond the right edge", BrushFlat, {3, 1, 0}, 1.5, 0.75},
        // Wrap X: once round the Z axis through the box's centre, the
        // picture's middle facing -Y (LightWave's -z), u growing towards +X.
        {"wrap X, front", BrushWrapX, {1, 2, 0}, 0.5, 0.5},
        {"wrap X, right", BrushWrapX, {2, 2, 1}, 0.75, 0.5},
        {"wrap X, left", BrushWrapX, {0, 2, 1}, 0.25, 0.5},
        {"wrap X, front right, low", BrushWrapX, {2, 1, 0}, 0.5 + e, 0.75},
        // Wrap Z: once round the X axis, the top a quarter turn before the front.
        {"wrap Z, front", BrushWrapZ, {1, 2, 0}, 0.5, 0.5},
        {"wrap Z, top", BrushWrapZ, {0, 3, 1}, 0.0, 0.25},
        {"wrap Z, bottom", BrushWrapZ, {2, 1, 1}, 1.0, 0.75},
        // Both: longitude as wrap X, latitude from the top pole to the bottom.
        {"both, front equator", BrushWrapX | BrushWrapZ, {1, 2, 0}, 0.5, 0.5},
        {"both, front, 45° up", BrushWrapX | BrushWrapZ, {1, 3, 0}, 0.5, 0.25},
        {"both, right, 45° down", BrushWrapX | BrushWrapZ, {2, 1, 1}, 0.75, 0.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const std::array<double, 2> place = BrushPlace(Upright(c.wrap), c.point);
        EXPECT_NEAR(place[0], c.u, 1e-12);
        EXPECT_NEAR(place[1], c.v, 1e-12);
    }
}

TEST(BrushMap, ATurnedBrushProjectsAlongItsOwnAxes) {
    // Its X along LightWave's -z, its Y along x, its Z along y; 2 by 2 from
    // (0, 0, 1): the picture spans z from 1 down to -1 and y from 0 to 2.
    SceneBrush brush;
    brush.axes = {{{0, 0, -1}, {1, 0, 0}, {0, 1, 0}}};
    brush.position = {0, 0, 1};
    brush.size = {2, 5, 2};
    const std::array<double, 2> middle = BrushPlace(brush, {9, 1, 0});
    EXPECT_NEAR(middle[0], 0.5, 1e-12);
    EXPECT_NEAR(middle[1], 0.5, 1e-12);
    const std::array<double, 2> corner = BrushPlace(brush, {-3, 2, -1});
    EXPECT_NEAR(corner[0], 1.0, 1e-12);
    EXPECT_NEAR(corner[1], 0.0, 1e-12);
}

// One object of the given points and a polygon of its first corners.
SceneObject OnePolygon(const std::vector<std::array<float, 3>>& points) {
    SceneObject object;
    object.points = points;
    ScenePolygon polygon;
    polygon.cornerCount = std::uint32_t(points.size());
    for (std::uint32_t k = 0; k < polygon.cornerCount; ++k) {
        polygon.corners[k] = k;
    }
    object.polygons = {polygon};
    return object;
}

TEST(BrushMap, CornersAcrossTheSeamStayOnOneSideOfIt) {
    // Behind the wrap X axis (LightWave's z = 2, beyond the centre's 1), a
    // triangle from a little left of the back to a little right of it: u
    // runs 1 - 1/16 ... 1/16 round the seam at the back.
    const SceneBrush brush = Upright(BrushWrapX);
    const double offset = std::tan(3.14159265358979323846 / 8.0); // 1/16 of a turn
    const SceneObject object = OnePolygon(
        {{float(1 - offset), 1, 2}, {float(1 + offset), 1, 2}, {float(1 + offset), 3, 2}});
    const auto coords = PolygonTexCoords(brush, object, object.polygons[0]);
    // The first corner keeps its place; the others move by a whole turn.
    EXPECT_NEAR(coords[0][0], 1.0 / 16.0, 1e-6);
    EXPECT_NEAR(coords[1][0], -1.0 / 16.0, 1e-6);
    EXPECT_NEAR(coords[2][0], -1.0 / 16.0, 1e-6);
    // Down the picture nothing wraps: v is as the flat height gives it.
    EXPECT_NEAR(coords[0][1], 0.75, 1e-6);
    EXPECT_NEAR(coords[2][1], 0.25, 1e-6);
}

TEST(BrushMap, ACornerAtAPoleTakesTheUOfTheOthers) {
    const SceneBrush brush = Upright(BrushWrapX | BrushWrapZ);
    // The top pole, then two points on the equator a quarter turn apart,
    // front and right: u 0.5 and 0.75.
    const SceneObject object = OnePolygon({{1, 4, 1}, {1, 2, 0}, {2, 2, 1}});
    const auto coords = PolygonTexCoords(brush, object, object.polygons[0]);
    EXPECT_NEAR(coords[0][0], 0.625, 1e-6);
    EXPECT_NEAR(coords[0][1], 0.0, 1e-6);
    EXPECT_NEAR(coords[1][0], 0.5, 1e-6);
    EXPECT_NEAR(coords[2][0], 0.75, 1e-6);
}

TEST(BrushMap, CoordinatesLandInTheRectangleOfTheStoredPicture) {
    // A 4 x 2 picture bordered into 8 x 8: columns 2 to 5, rows 3 and 4.
    SceneBrush brush = Upright(BrushFlat);
    brush.width = brush.height = 8;
    brush.left = 2;
    brush.top = 3;
    brush.across = 4;
    brush.down = 2;
    const SceneObject object = OnePolygon({{0, 4, 0}, {2, 4, 0}, {2, 0, 0}, {0, 0, 0}});
    const auto coords = PolygonTexCoords(brush, object, object.polygons[0]);
    const std::array<std::array<float, 2>, 4> expected{
        {{2.0f / 8, 3.0f / 8}, {6.0f / 8, 3.0f / 8}, {6.0f / 8, 5.0f / 8}, {2.0f / 8, 5.0f / 8}}};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(coords[k][0], expected[k][0]) << k;
        EXPECT_FLOAT_EQ(coords[k][1], expected[k][1]) << k;
    }
}

TEST(BrushMap, SamplingFollowsWrapRepeatAndMirror) {
    struct Case {
        std::uint16_t wrap;
        PictureSampling across, down;
    };
    const Case cases[] = {
        {BrushFlat, PictureSampling::Clamp, PictureSampling::Clamp},
        {BrushRepeat, PictureSampling::Repeat, PictureSampling::Repeat},
        {BrushRepeat | BrushMirror, PictureSampling::Mirror, PictureSampling::Mirror},
        // Mirroring alone repeats nothing.
        {BrushMirror, PictureSampling::Clamp, PictureSampling::Clamp},
        // A wrapped direction goes round whatever the flags; the other follows them.
        {BrushWrapX, PictureSampling::Repeat, PictureSampling::Clamp},
        {BrushWrapZ | BrushRepeat | BrushMirror, PictureSampling::Mirror, PictureSampling::Repeat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("flags " + std::to_string(c.wrap));
        const SceneBrush brush = Upright(c.wrap);
        EXPECT_EQ(SamplingAcross(brush), c.across);
        EXPECT_EQ(SamplingDown(brush), c.down);
        EXPECT_EQ(PaintsBeyondAcross(brush), c.across != PictureSampling::Clamp);
        EXPECT_EQ(PaintsBeyondDown(brush), c.down != PictureSampling::Clamp);
    }
}

} // namespace
