#include "support/WholeFileFixtures.h"

namespace testsupport::wholefile {

TdddObject Named(TdddObject object, const std::string& name) {
    object.name = name;
    return object;
}

TdddObject Moved(TdddObject object, double a, double b, double c) {
    for (auto& point : object.points) {
        point[0] += a;
        point[1] += b;
        point[2] += c;
    }
    return object;
}

TdddObject GroupNode(const std::string& name) {
    TdddObject axis;
    axis.name = name;
    return axis;
}

// Grid writes a square's two triangles one after another.
TdddObject ColouredGrid(const std::vector<std::uint32_t>& squareColours) {
    TdddObject grid = Named(Grid(2, 2), "Grid");
    for (std::uint32_t colour : squareColours) {
        grid.colours.push_back(colour);
        grid.colours.push_back(colour);
    }
    return grid;
}

std::vector<TdddNode> Imagine3Lamps() {
    TdddObject floor = Named(Cube(4.0), "Floor");
    TdddObject box = Named(Moved(Cube(1.0), 0.5, 0.5, 4.0), "Box");
    box.colour = 0xFF8000;
    box.properties = std::array<std::uint8_t, 8>{128, 40, 0, 0, 0, 0, 0, 0};
    box.propertiesId = "PRP2";
    TdddObject ball = PrimitiveSphere("Ball", {3, 3, 5}, 1.0);
    ball.colour = 0x0000FF;
    ball.shape = std::array<int, 2>{0, 0x8000};
    ball.shapeId = "SHP2";
    const std::array<std::array<double, 3>, 3> down{{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}};
    TdddObject bulb = Lamp2("Bulb", 1 | 0x10 | 0x40, {2, 2, 10}, 255);
    TdddObject spot = Lamp2("Spot", 1 | 4 | 0x10 | 0x40, {1, 1, 12}, 200);
    spot.axes = down;
    TdddObject sun = Lamp2("Sun", 2 | 0x10 | 0x80, {0, 0, 50}, 255);
    sun.axes = down;
    TdddObject panel = Lamp2("Panel", 1 | 8 | 0x40, {-3, 2, 8}, 100);
    panel.axes = down;
    return {{floor, {}}, {box, {}}, {ball, {}}, {bulb, {}}, {spot, {}}, {sun, {}}, {panel, {}}};
}

std::vector<Case> Cases() {
    TdddNode car{Named(Cube(2.0), "Body"), {}};
    for (int i = 0; i < 4; ++i) {
        car.children.push_back(
            {Named(Moved(Cube(0.5), i & 1 ? 2.0 : -0.5, 0, i & 2 ? 2.0 : -0.5), "Wheel"), {}});
    }
    TdddNode deep{Named(Cube(1.0), "Level0"), {}};
    for (int level = 1; level < 5; ++level) {
        deep = TdddNode{Named(Moved(Cube(1.0), 2.0 * level, 0, 0), "Level" + std::to_string(level)),
                        {deep}};
    }
    TdddObject flat = Named(Cube(1.0), "Flat");
    flat.phong = 0;
    TdddObject phong = Named(Moved(Cube(1.0), 3, 0, 0), "Phong");
    phong.phong = 1;
    TdddObject red = Named(Cube(1.0), "Twin");
    red.colour = 0xFF0000;
    TdddObject redAgain = Named(Moved(Cube(1.0), 3, 0, 0), "Twin");
    redAgain.colour = 0xFF0000;
    TdddObject blue = Named(Moved(Cube(1.0), 6, 0, 0), "Twin");
    blue.colour = 0x0000FF;
    TdddObject mismatched = Named(Cube(1.0), "Short");
    mismatched.colour = 0x336699;
    mismatched.colours.assign(11, 0xFF0000); // one entry short of the 12 faces
    // Objects on axes of their own, below a group at a position of its own.
    TdddObject rig = GroupNode("Rig");
    rig.position = std::array<double, 3>{1.0, 2.0, 3.0};
    TdddObject turned = Named(Moved(Cube(1.0), 3, 0, 0), "Turned");
    turned.position = std::array<double, 3>{3.5, 0.5, 0.5};
    turned.axes = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
    TdddObject tilted = Named(Moved(Cube(1.0), 0, 3, 0), "Tilted");
    tilted.position = std::array<double, 3>{0.5, 3.5, 0.5};
    tilted.axes = {{{1, 0, 0}, {0, 0.8660254, 0.5}, {0, -0.5, 0.8660254}}};
    // A lamp, a sphere and a glossy box: the box's surface takes the
    // specular colour and property bytes, the lamp makes no mesh.
    TdddObject glossy = Named(Cube(1.0), "Glossy");
    glossy.specular = 0xFFFFFF;
    glossy.properties = std::array<std::uint8_t, 8>{0, 255, 0, 0, 50, 0, 1, 0};
    TdddObject wide = ColouredGrid({0x112233, 0x445566, 0x445566, 0x112233});
    wide.widths = AllWide;
    wide.reflects.assign(8, 0x808080);
    wide.transmits.assign(8, 0xFFFFFF);
    // Alternate triangles in two colours: no two neighbours in a square match.
    TdddObject checker = Named(Grid(2, 2), "Checker");
    for (int i = 0; i < 8; ++i) {
        checker.colours.push_back(i % 2 ? 0x00FF00 : 0xFF00FF);
    }
    // One colour everywhere; squares 0 and 3 reflect (or transmit) and 1 and 2 do not.
    TdddObject reflecting = ColouredGrid({0x336699, 0x336699, 0x336699, 0x336699});
    TdddObject transmitting = reflecting;
    for (std::uint32_t word : {0x808080u, 0u, 0u, 0x808080u}) {
        reflecting.reflects.insert(reflecting.reflects.end(), 2, word);
        transmitting.transmits.insert(transmitting.transmits.end(), 2, word);
    }
    const int cubeSmooth = Smooth;
    const int sheetFlag = Smooth | DoubleSided;

    return {
        {"a car whose wheels are children",
         {car},
         {{"Body", -1, true},
          {"Wheel", 0, true},
          {"Wheel", 0, true},
          {"Wheel", 0, true},
          {"Wheel", 0, true}},
         {{"Body", {255, 255, 255}, cubeSmooth, 0, 0},
          {"Wheel", {255, 255, 255}, cubeSmooth, 0, 0}},
         30},
        {"a group node as the root",
         {{GroupNode("Group"),
           {{Named(Cube(1.0), "Box"), {}}, {Named(Moved(Grid(2, 2), 3, 0, 0), "Sheet"), {}}}}},
         {{"Group", -1, false}, {"Box", 0, true}, {"Sheet", 0, true}},
         {{"Box", {255, 255, 255}, cubeSmooth, 0, 0}, {"Sheet", {255, 255, 255}, sheetFlag, 0, 0}},
         10},
        {"two top-level objects",
         {{Named(Cube(1.0), "First"), {}}, {Named(Moved(Cube(1.0), 3, 0, 0), "Second"), {}}},
         {{"First", -1, true}, {"Second", -1, true}},
         {{"First", {255, 255, 255}, cubeSmooth, 0, 0},
          {"Second", {255, 255, 255}, cubeSmooth, 0, 0}},
         12},
        {"deep nesting",
         {deep},
         {{"Level4", -1, true},
          {"Level3", 0, true},
          {"Level2", 1, true},
          {"Level1", 2, true},
          {"Level0", 3, true}},
         {{"Level4", {255, 255, 255}, cubeSmooth, 0, 0},
          {"Level3", {255, 255, 255}, cubeSmooth, 0, 0},
          {"Level2", {255, 255, 255}, cubeSmooth, 0, 0},
          {"Level1", {255, 255, 255}, cubeSmooth, 0, 0},
          {"Level0", {255, 255, 255}, cubeSmooth, 0, 0}},
         30},
        {"a coplanar grid whose squares differ in colour",
         {{ColouredGrid({0xFF0000, 0x00FF00, 0x0000FF, 0xFF0000}), {}}},
         {{"Grid", -1, true}},
         {{"Grid", {255, 0, 0}, sheetFlag, 0, 0},
          {"Grid 2", {0, 255, 0}, sheetFlag, 0, 0},
          {"Grid 3", {0, 0, 255}, sheetFlag, 0, 0}},
         4},
        {"neighbouring triangles of different colours",
         {{checker, {}}},
         {{"Checker", -1, true}},
         {{"Checker", {255, 0, 255}, sheetFlag, 0, 0}, {"Checker 2", {0, 255, 0}, sheetFlag, 0, 0}},
         0},
        {"a colour list whose count does not match",
         {{mismatched, {}}},
         {{"Short", -1, true}},
         {{"Short", {0x33, 0x66, 0x99}, cubeSmooth, 0, 0}},
         6},
        {"32-bit colour, reflection and transmission lists",
         {{wide, {}}},
         {{"Grid", -1, true}},
         {{"Grid", {0x11, 0x22, 0x33}, sheetFlag, 129, 256},
          {"Grid 2", {0x44, 0x55, 0x66}, sheetFlag, 129, 256}},
         4},
        {"faces of one colour that differ only in reflection",
         {{reflecting, {}}},
         {{"Grid", -1, true}},
         {{"Grid", {0x33, 0x66, 0x99}, sheetFlag, 129, 0},
          {"Grid 2", {0x33, 0x66, 0x99}, sheetFlag, 0, 0}},
         4},
        {"faces of one colour that differ only in transmission",
         {{transmitting, {}}},
         {{"Grid", -1, true}},
         {{"Grid", {0x33, 0x66, 0x99}, sheetFlag, 0, 129},
          {"Grid 2", {0x33, 0x66, 0x99}, sheetFlag, 0, 0}},
         4},
        {"objects of one name share a surface of one look",
         {{red, {}}, {redAgain, {}}, {blue, {}}},
         {{"Twin", -1, true}, {"Twin", -1, true}, {"Twin", -1, true}},
         {{"Twin", {255, 0, 0}, cubeSmooth, 0, 0}, {"Twin 2", {0, 0, 255}, cubeSmooth, 0, 0}},
         18},
        {"objects on axes of their own",
         {{rig, {{turned, {}}, {tilted, {}}}}},
         {{"Rig", -1, false}, {"Turned", 0, true}, {"Tilted", 0, true}},
         {{"Turned", {255, 255, 255}, cubeSmooth, 0, 0},
          {"Tilted", {255, 255, 255}, cubeSmooth, 0, 0}},
         12},
        {"a glossy box beside a lamp",
         {{glossy, {}}, {Lamp("Lamp", 2, {0, 0, 5}, 255), {}}},
         {{"Glossy", -1, true}, {"Lamp", -1, false}},
         {{"Glossy", {255, 255, 255}, cubeSmooth, 0, 0, 0.2101215804453098}},
         6},
        {"phong off and on",
         {{flat, {}}, {phong, {}}},
         {{"Flat", -1, true}, {"Phong", -1, true}},
         {{"Flat", {255, 255, 255}, 0, 0, 0, PropertiesOfZero},
          {"Phong", {255, 255, 255}, cubeSmooth, 0, 0, PropertiesOfZero}},
         12},
    };
}

std::multiset<std::set<std::uint32_t>> InputTriangles(const std::vector<TdddNode>& file,
                                                      std::vector<std::array<double, 3>>& points) {
    std::multiset<std::set<std::uint32_t>> triangles;
    std::vector<const TdddNode*> pending;
    for (auto it = file.rbegin(); it != file.rend(); ++it) {
        pending.push_back(&*it);
    }
    while (!pending.empty()) {
        const TdddNode* node = pending.back();
        pending.pop_back();
        const auto base = std::uint32_t(points.size());
        if (!node->object.triangles.empty()) {
            for (const auto& triangle : node->object.triangles) {
                triangles.insert({base + std::uint32_t(triangle[0]),
                                  base + std::uint32_t(triangle[1]),
                                  base + std::uint32_t(triangle[2])});
            }
            points.insert(points.end(), node->object.points.begin(), node->object.points.end());
        }
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) {
            pending.push_back(&*it);
        }
    }
    return triangles;
}

} // namespace testsupport::wholefile
