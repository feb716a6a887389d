// The 3D view's data: brushes' pictures as data URLs with their wraps, and
// texture coordinates that follow each triangle's corners; a file without
// brushes keeps the script it had.
#include "report/ViewData.h"
#include "mesh/BrushMap.h"
#include "support/ViewDataReader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace quadwise;
using nlohmann::json;
using testsupport::Numbers;

// What the script registers, read as JSON.
json Registered(const std::string& script) {
    const std::string head = "QuadwiseView.register(\"7\", ";
    const std::string tail = ");\n";
    EXPECT_EQ(script.compare(0, head.size(), head), 0) << script.substr(0, 40);
    EXPECT_GE(script.size(), head.size() + tail.size());
    EXPECT_EQ(script.compare(script.size() - tail.size(), tail.size(), tail), 0);
    return json::parse(script.substr(head.size(), script.size() - head.size() - tail.size()));
}

std::set<std::string> Keys(const json& object) {
    std::set<std::string> keys;
    for (const auto& item : object.items()) {
        keys.insert(item.key());
    }
    return keys;
}

// A slab in LightWave's y = 0 plane: a unit quad in the surface "Painted"
// and beside it a triangle in "Plain"; one flat brush lies on the quad, its
// X and Z along the world's, so u runs with x and v against z.
Scene Slab() {
    Scene scene;
    SceneObject slab;
    slab.name = "Slab";
    slab.converted = true;
    slab.points = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {2, 0, 0}};
    ScenePolygon quad;
    quad.corners = {0, 1, 2, 3};
    quad.cornerCount = 4;
    quad.surface = 0;
    ScenePolygon triangle;
    triangle.corners = {1, 4, 2, 0};
    triangle.cornerCount = 3;
    triangle.surface = 1;
    slab.polygons = {quad, triangle};
    scene.objects = {slab};
    SceneSurface painted;
    painted.name = "Painted";
    painted.colour = 0x804020;
    painted.brushes[0] = 0;
    SceneSurface plain;
    plain.name = "Plain";
    scene.surfaces = {painted, plain};
    SceneBrush brush;
    brush.name = "Work:tiles.iff";
    brush.axes = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    brush.size = {1, 1, 1};
    // 2 x 2 pixels within the border of surface colour a flat brush has.
    brush.width = 4;
    brush.height = 4;
    brush.left = brush.top = 1;
    brush.across = brush.down = 2;
    brush.rgb.assign(4 * 4 * 3, 0x80);
    brush.png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    scene.brushes = {brush};
    return scene;
}

TEST(ViewData, PaintedTrianglesCarryTheCoordinatesOfTheirOwnCorners) {
    // The plain triangle after the painted quad, and before it.
    for (const bool plainFirst : {false, true}) {
        SCOPED_TRACE(plainFirst ? "plain first" : "painted first");
        Scene scene = Slab();
        SceneObject& slab = scene.objects[0];
        if (plainFirst) {
            std::swap(slab.polygons[0], slab.polygons[1]);
        }
        const json data = Registered(ViewDataScript("7", scene));
        ASSERT_EQ(data["textures"].size(), 1u);
        EXPECT_EQ(data["textures"][0]["image"], "data:image/png;base64,iVBORw0KGgo=");
        EXPECT_EQ(data["surfaces"][0]["texture"], 0);
        EXPECT_FALSE(data["surfaces"][1].contains("texture"));
        EXPECT_EQ(data["surfaces"][0]["colour"], "#804020");

        const json& object = data["objects"][0];
        const auto triangles = Numbers<std::uint16_t>(object["triangles"]);
        const auto surfaces = Numbers<std::uint32_t>(object["surfaces"]);
        const auto uvs = Numbers<float>(object["uvs"]);
        ASSERT_EQ(triangles.size(), 9u);
        ASSERT_EQ(uvs.size(), 2 * triangles.size());
        const ScenePolygon& quad = slab.polygons[plainFirst ? 1 : 0];
        const auto placed = PolygonTexCoords(scene.brushes[0], slab, quad);
        // Whatever order the winding puts the corners in, each takes the
        // coordinates of its own point; the plain triangle's are zero.
        std::set<std::uint32_t> seen;
        for (std::size_t k = 0; k < triangles.size(); ++k) {
            const std::uint32_t point = triangles[k];
            SCOPED_TRACE("corner " + std::to_string(k) + ", point " + std::to_string(point));
            if (surfaces[k / 3] == 1) {
                EXPECT_EQ(uvs[2 * k], 0.0);
                EXPECT_EQ(uvs[2 * k + 1], 0.0);
                continue;
            }
            seen.insert(point);
            EXPECT_EQ(uvs[2 * k], placed[point][0]);
            EXPECT_EQ(uvs[2 * k + 1], placed[point][1]);
        }
        EXPECT_EQ(seen.size(), 4u);
        // Worked by hand: the picture's 2 pixels sit in the middle of 4, the
        // quad's corner at the brush's position bottom left, its far corner
        // top right.
        EXPECT_EQ(placed[0][0], 0.25f);
        EXPECT_EQ(placed[0][1], 0.75f);
        EXPECT_EQ(placed[2][0], 0.75f);
        EXPECT_EQ(placed[2][1], 0.25f);
    }

    // A brush of no size places nothing, and the script stays one JSON reads.
    Scene flat = Slab();
    flat.brushes[0].size = {0, 0, 0};
    const json lost = Registered(ViewDataScript("7", flat));
    const auto lostUvs = Numbers<float>(lost["objects"][0]["uvs"]);
    ASSERT_EQ(lostUvs.size(), 18u);
    for (const float value : lostUvs) {
        EXPECT_TRUE(std::isfinite(value));
    }
}

// Each painted picture goes out once, in the order of the brushes, however
// many surfaces it paints; a brush whose picture was not found paints none.
TEST(ViewData, EachPictureGoesOutOnceWithHowItWraps) {
    const struct {
        const char* name;
        std::uint16_t flags;
        std::vector<std::uint8_t> png; // empty: not found
        const char* wrapS;
        const char* wrapT;
        const char* base64;
    } brushes[] = {
        {"flat", BrushFlat, {'M'}, "clamp", "clamp", "TQ=="},
        {"not found", BrushRepeat, {}, "", "", ""},
        {"repeated", BrushRepeat, {'M', 'a'}, "repeat", "repeat", "TWE="},
        {"mirrored", BrushRepeat | BrushMirror, {'M', 'a', 'n'}, "mirror", "mirror", "TWFu"},
        {"mirror without repeat", BrushMirror, {0xFB, 0xFF}, "clamp", "clamp", "+/8="},
        {"wrapped across", BrushWrapX | BrushMirror, {'M'}, "repeat", "clamp", "TQ=="},
        {"wrapped down, repeated",
         BrushWrapZ | BrushRepeat | BrushMirror,
         {'M'},
         "mirror",
         "repeat",
         "TQ=="},
        {"wrapped both ways", BrushWrapX | BrushWrapZ, {'M'}, "repeat", "repeat", "TQ=="},
    };
    Scene scene = Slab();
    const SceneSurface plain = scene.surfaces[1];
    scene.surfaces.clear();
    scene.brushes.clear();
    for (const auto& b : brushes) {
        SceneBrush brush = Slab().brushes[0];
        brush.wrapFlags = b.flags;
        brush.png = b.png;
        SceneSurface surface = plain;
        surface.name = b.name;
        surface.brushes[0] = std::int32_t(scene.brushes.size());
        scene.surfaces.push_back(surface);
        scene.brushes.push_back(brush);
    }
    // A second surface painted by the first brush.
    scene.surfaces.push_back(scene.surfaces[0]);

    const json data = Registered(ViewDataScript("7", scene));
    const json& textures = data["textures"];
    ASSERT_EQ(textures.size(), std::size(brushes) - 1);
    std::size_t texture = 0;
    for (std::size_t i = 0; i < std::size(brushes); ++i) {
        const auto& b = brushes[i];
        SCOPED_TRACE(b.name);
        const json& surface = data["surfaces"][i];
        if (b.png.empty()) {
            EXPECT_FALSE(surface.contains("texture"));
            continue;
        }
        EXPECT_EQ(surface["texture"], texture);
        EXPECT_EQ(textures[texture]["image"], std::string("data:image/png;base64,") + b.base64);
        EXPECT_EQ(textures[texture]["wrapS"], b.wrapS);
        EXPECT_EQ(textures[texture]["wrapT"], b.wrapT);
        ++texture;
    }
    EXPECT_EQ(data["surfaces"].back()["texture"], 0);
}

TEST(ViewData, FiltersAndReliefGoOutWhereTheyLieAsTheSurfacesOtherPictures) {
    // The quad under a colour, a filter and a relief brush of one frame, and
    // a second relief brush of another frame; a reflect brush is not drawn.
    Scene scene = Slab();
    const SceneBrush colour = scene.brushes[0];
    const auto kindOf = [&](BrushKind kind, std::uint8_t mark) {
        SceneBrush brush = colour;
        brush.kind = kind;
        brush.png = {mark};
        brush.gltfPng = {std::uint8_t(mark + 1)};
        brush.opacityPng = {std::uint8_t(mark + 2)};
        return brush;
    };
    scene.brushes = {colour, kindOf(BrushKind::Filter, 'F'), kindOf(BrushKind::Altitude, 'A'),
                     kindOf(BrushKind::Reflect, 'R')};
    scene.surfaces[0].brushes = {0, 3, 1, 2, -1};
    // The plain triangle's only picture is relief of a brush twice as large.
    SceneBrush larger = kindOf(BrushKind::Altitude, 'L');
    larger.size = {2, 1, 2};
    scene.brushes.push_back(larger);
    scene.surfaces[1].brushes = {-1, -1, -1, 4, -1};
    const json data = Registered(ViewDataScript("7", scene));
    // The colour picture as it is; the filter as opacity; relief as normals.
    const json& textures = data["textures"];
    ASSERT_EQ(textures.size(), 4u);
    EXPECT_EQ(textures[1]["image"], "data:image/png;base64,SA=="); // 'F' + 2
    EXPECT_EQ(textures[2]["image"], "data:image/png;base64,Qg=="); // 'A' + 1
    EXPECT_EQ(textures[1]["data"], true);
    EXPECT_FALSE(textures[0].contains("data"));
    const json& painted = data["surfaces"][0];
    EXPECT_EQ(painted["texture"], 0);
    EXPECT_EQ(painted["filter"], 1);
    EXPECT_EQ(painted["relief"], 2);
    const json& plain = data["surfaces"][1];
    EXPECT_FALSE(plain.contains("texture"));
    EXPECT_EQ(plain["relief"], 3);
    // Its coordinates are the larger brush's: half as far across.
    const json& object = data["objects"][0];
    const auto uvs = Numbers<float>(object["uvs"]);
    const auto triangles = Numbers<std::uint16_t>(object["triangles"]);
    ASSERT_EQ(uvs.size(), 2 * triangles.size());
    bool sawPlain = false;
    for (std::size_t corner = 0; corner < triangles.size(); ++corner) {
        if (triangles[corner] == 4) {
            // The point at x = 2: u' = (2 * 2 / 2 + 1) / 4 on the larger
            // brush, where the quad's brush would put it at (2 * 2 + 1) / 4.
            EXPECT_FLOAT_EQ(uvs[2 * corner], 0.75f);
            sawPlain = true;
        }
    }
    EXPECT_TRUE(sawPlain);
}

// Without a painted brush the script is the one it was before brushes: the
// same keys, and the same bytes whether a brush waits for its picture or the
// file has none.
TEST(ViewData, FilesWithoutPaintedBrushesKeepTheirScript) {
    Scene none = Slab();
    none.brushes.clear();
    none.surfaces[0].brushes[0] = -1;
    const std::string script = ViewDataScript("7", none);
    const json data = Registered(script);
    EXPECT_EQ(Keys(data), (std::set<std::string>{"surfaces", "objects"}));
    for (const json& surface : data["surfaces"]) {
        EXPECT_EQ(Keys(surface), (std::set<std::string>{"name", "colour"}));
    }
    EXPECT_EQ(Keys(data["objects"][0]),
              (std::set<std::string>{"name", "points", "triangles", "surfaces"}));

    Scene notFound = Slab();
    notFound.brushes[0].png.clear();
    EXPECT_EQ(ViewDataScript("7", notFound), script);

    // Painted, the same script gains the texture, its name and the
    // coordinates, and keeps every other byte in its place.
    std::string painted = ViewDataScript("7", Slab());
    const std::size_t textures = painted.find("\"textures\":[");
    ASSERT_NE(textures, std::string::npos);
    painted.erase(textures, painted.find("\"surfaces\":[") - textures);
    const std::string named = ",\"texture\":0";
    ASSERT_NE(painted.find(named), std::string::npos);
    painted.erase(painted.find(named), named.size());
    const std::size_t uvs = painted.find(",\"uvs\":\"");
    ASSERT_NE(uvs, std::string::npos);
    painted.erase(uvs, painted.find('"', uvs + 8) + 1 - uvs);
    EXPECT_EQ(painted, script);

    // A painted file's object that nothing paints has no coordinates.
    Scene two = Slab();
    two.objects.push_back(two.objects[0]);
    two.objects[1].name = "Bare";
    for (ScenePolygon& polygon : two.objects[1].polygons) {
        polygon.surface = 1;
    }
    const json both = Registered(ViewDataScript("7", two));
    EXPECT_TRUE(both["objects"][0].contains("uvs"));
    EXPECT_FALSE(both["objects"][1].contains("uvs"));
}

// Every object loaded with triangles goes out as stored, in its colours,
// whether or not it converted; one with neither (an axis) not at all. The
// numbers read back exactly, points turned into three.js's frame, indices in
// two bytes up to 65,536 points and four past them, edges in pairs, and a
// colour or surface that every triangle shares alone.
TEST(ViewData, EveryLoadedObjectGoesOutAsStoredAndConvertedOnesAsWritten) {
    Scene scene = Slab();
    scene.brushes.clear();
    scene.surfaces[0].brushes[0] = -1;
    SceneObject& slab = scene.objects[0];
    slab.points[2] = {0.1f, -2.5f, 1e-7f};
    slab.loadedTriangles = {{0, 1, 2}, {2, 3, 0}, {1, 4, 2}};
    slab.loadedColours = {0x112233, 0x445566, 0xFFFFFF};
    slab.holeEdges = {{0, 1}};
    slab.crowdedEdges = {{1, 2}, {2, 4}};
    SceneObject stopped = slab;
    stopped.name = "Stopped";
    stopped.converted = false;
    stopped.loadedColours.pop_back(); // not one a triangle: none go out
    stopped.holeEdges.clear();
    stopped.crowdedEdges.clear();
    SceneObject plain = stopped;
    plain.name = "Plain";
    plain.converted = true;
    plain.loadedColours = {0x808080, 0x808080, 0x808080};
    for (ScenePolygon& polygon : plain.polygons) {
        polygon.surface = 1;
    }
    SceneObject big = stopped;
    big.name = "Big";
    big.points.resize(70000, {1, 2, 3});
    big.loadedTriangles = {{0, 69999, 1}};
    SceneObject axis;
    axis.name = "Axis";
    scene.objects.push_back(stopped);
    scene.objects.push_back(axis);
    scene.objects.push_back(plain);
    scene.objects.push_back(big);

    const json data = Registered(ViewDataScript("7", scene));
    ASSERT_EQ(data["objects"].size(), 4u);
    const json& written = data["objects"][0];
    const json& stored = data["objects"][1];
    EXPECT_EQ(written["name"], "Slab");
    EXPECT_EQ(stored["name"], "Stopped");
    EXPECT_EQ(Keys(written), (std::set<std::string>{"name", "points", "loaded", "colours",
                                                    "triangles", "surfaces", "holes", "crowded"}));
    EXPECT_EQ(Keys(stored), (std::set<std::string>{"name", "points", "loaded"}));

    const auto points = Numbers<float>(written["points"]);
    ASSERT_EQ(points.size(), 15u);
    EXPECT_EQ(points[6], 0.1f);
    EXPECT_EQ(points[7], -2.5f);
    EXPECT_EQ(points[8], -1e-7f);
    EXPECT_EQ(Numbers<std::uint16_t>(written["loaded"]),
              (std::vector<std::uint16_t>{0, 1, 2, 2, 3, 0, 1, 4, 2}));
    EXPECT_EQ(Numbers<std::uint32_t>(written["colours"]),
              (std::vector<std::uint32_t>{0x112233, 0x445566, 0xFFFFFF}));
    EXPECT_EQ(Numbers<std::uint16_t>(written["holes"]), (std::vector<std::uint16_t>{0, 1}));
    EXPECT_EQ(Numbers<std::uint16_t>(written["crowded"]), (std::vector<std::uint16_t>{1, 2, 2, 4}));
    // The quad and the triangle: three triangles, each in its surface.
    EXPECT_EQ(Numbers<std::uint16_t>(written["triangles"]).size(), 9u);
    EXPECT_EQ(Numbers<std::uint32_t>(written["surfaces"]), (std::vector<std::uint32_t>{0, 0, 1}));
    EXPECT_EQ(Numbers<float>(stored["points"]), points);

    const json& shared = data["objects"][2];
    EXPECT_EQ(Keys(shared), (std::set<std::string>{"name", "points", "loaded", "colour",
                                                   "triangles", "surface"}));
    EXPECT_EQ(shared["colour"], 0x808080);
    EXPECT_EQ(shared["surface"], 1);
    EXPECT_EQ(Numbers<std::uint32_t>(data["objects"][3]["loaded"]),
              (std::vector<std::uint32_t>{0, 69999, 1}));
}

} // namespace
