#include "convert/Primitives.h"

#include "mesh/Export.h"
#include "mesh/Sphere.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quadwise {

namespace {

// Single-precision rows that left Orthonormalize of unit length and square to
// each other; a row of zero length stays zero there.
bool IsFrame(const Matrix& dir) {
    const Vector* rows[3] = {&dir.x, &dir.y, &dir.z};
    constexpr double Slack = 1e-3;
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(double(Length(*rows[i])) - 1.0) > Slack) {
            return false;
        }
        for (int j = i + 1; j < 3; ++j) {
            if (std::fabs(double(Dot(*rows[i], *rows[j]))) > Slack) {
                return false;
            }
        }
    }
    return true;
}

std::array<float, 3> LightWaveOf(const Vector& v) {
    return LightWaveFromLoaded(v.x, v.y, v.z);
}

// FRACT coordinates run from -32768 to just under 32768.
constexpr double CoordinateLimit = 32768.0;

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

bool FrameOf(const Object& object, SceneFrame& frame) {
    frame.origin = LightWaveOf(object.axis.org);
    if (!object.axis.dirGiven) {
        return true;
    }
    if (!IsFrame(object.axis.dir)) {
        return false;
    }
    frame.axes = {LightWaveOf(object.axis.dir.x), LightWaveOf(object.axis.dir.y),
                  LightWaveOf(object.axis.dir.z)};
    return true;
}

std::string SphereProblem(const Object& object) {
    const double radius = double(object.axis.size.x);
    if (radius <= 0.0) {
        return "radius " + Number(radius);
    }
    const Vector& c = object.axis.org;
    double farthest = 0.0;
    for (double coordinate : {double(c.x), double(c.y), double(c.z)}) {
        farthest = std::max(farthest, std::fabs(coordinate));
        if (std::fabs(coordinate) + radius > CoordinateLimit) {
            return "radius " + Number(radius) + " reaches beyond the coordinate range";
        }
    }
    // Neighbouring points of the mesh stand about a fiftieth of the radius
    // apart near the poles; far from the origin, single precision must still
    // tell them apart.
    if (radius * 4096.0 < farthest) {
        return "radius " + Number(radius) + " too small to draw " + Number(farthest) +
               " from the origin";
    }
    return "";
}

bool MakeSphere(Object& object, bool frameGiven) {
    // The file's own axes as the loader holds them (a, -c, b): its poles on c.
    const Matrix world{{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f}};
    // An Imagine sphere is smooth whatever its phong byte says.
    object.smooth = true;
    return TessellateSphere(object, object.axis.org,
                            frameGiven && object.axis.dirGiven ? object.axis.dir : world,
                            double(object.axis.size.x));
}

bool IsLamp(const Object& object) {
    // In both words the low two bits say what light it is; none is no lamp.
    return (object.lampBits & LampKindBits) != 0;
}

std::string LampProblem(const Object& object, bool frameGiven) {
    const std::uint32_t kind = object.lampBits & LampKindBits;
    bool directed = false;
    if (object.lampWord == LampWord::Shp2) {
        if (kind == (Lamp2PointSource | Lamp2Parallel)) {
            return "is both a point source and parallel rays";
        }
        directed = kind == Lamp2Parallel || (object.lampBits & Lamp2ShapeBits) != 0;
    } else {
        if (kind != LampSunlike && kind != LampFalloff) {
            return "kind " + std::to_string(kind) + " is reserved";
        }
        directed = kind == LampSunlike || (object.lampBits & LampSourceBits) == LampConical;
    }
    if (object.intensityGiven) {
        for (float channel : object.intensity) {
            if (!std::isfinite(channel) || channel < 0.0f) {
                return "intensity " + Number(double(channel));
            }
        }
    }
    if (directed && !frameGiven) {
        return "axes give no direction";
    }
    return "";
}

namespace {

// The older lamp word: sun-like lamps shine in parallel, the others fall off
// from a point; a conical source is a spot, and glTF has no cylinders.
void KindOfShapLamp(std::uint32_t bits, SceneLight& light) {
    const std::uint32_t source = bits & LampSourceBits;
    if (source == LampConical) {
        light.kind = LightKind::Spot;
    } else {
        light.kind =
            (bits & LampKindBits) == LampSunlike ? LightKind::Directional : LightKind::Point;
    }
    light.cylindrical = source == LampCylindrical;
    light.shadows = (bits & LampShadows) != 0;
}

// Imagine's own lamp word: a point source without a shape is a point light,
// a shaped one a spot, parallel rays a directional light. What today's
// lights cannot say is named: the rectangle of a beam, a round beam of
// parallel rays, fall-off other than the inverse square that point lights
// have (Imagine's controlled fall-off stands closest to it) and any fall-off
// of parallel rays, and the lens flare that Imagine draws unless told not to.
void KindOfShp2Lamp(std::uint32_t bits, SceneLight& light) {
    const bool parallel = (bits & LampKindBits) == Lamp2Parallel;
    const std::uint32_t shape = bits & Lamp2ShapeBits;
    if (parallel) {
        light.kind = LightKind::Directional;
        light.cylindrical = shape == Lamp2Round;
    } else {
        light.kind = shape == 0 ? LightKind::Point : LightKind::Spot;
    }
    if (shape == Lamp2Rectangular || shape == Lamp2ShapeBits) {
        light.leftOut.push_back("rectangular beam");
    } else if (parallel && shape == Lamp2Round) {
        light.leftOut.push_back("round beam of parallel rays");
    }
    const std::uint32_t falloff = bits & Lamp2FalloffBits;
    if (parallel) {
        if (falloff != 0) {
            light.leftOut.push_back("fall-off of parallel rays");
        }
    } else if (falloff == 0) {
        light.leftOut.push_back("no fall-off");
    } else if (falloff == Lamp2Diminishing) {
        light.leftOut.push_back("fall-off as 1/R");
    } else if (falloff != Lamp2Controlled) {
        light.leftOut.push_back("reserved fall-off");
    }
    if ((bits & Lamp2NoFlare) == 0) {
        light.leftOut.push_back("lens flare");
    }
    light.shadows = (bits & Lamp2Shadows) != 0;
}

} // namespace

SceneLight LightOf(const Object& object) {
    SceneLight light;
    if (object.lampWord == LampWord::Shp2) {
        KindOfShp2Lamp(object.lampBits, light);
    } else {
        KindOfShapLamp(object.lampBits, light);
    }
    // An intensity of 255 is Imagine's full light; 1 here.
    constexpr double FullIntensity = 255.0;
    if (object.intensityGiven && object.intensity[0] == object.intensity[1] &&
        object.intensity[1] == object.intensity[2]) {
        // One value for all three channels ("INTS", or "INT1" in grey): the
        // colour is the object's.
        light.intensity = double(object.intensity[0]) / FullIntensity;
    } else if (object.intensityGiven) {
        // Red, green and blue intensities are the light's colour and strength.
        const double strongest =
            double(std::max({object.intensity[0], object.intensity[1], object.intensity[2]}));
        light.intensity = strongest / FullIntensity;
        for (int i = 0; i < 3; ++i) {
            light.colour[std::size_t(i)] = double(object.intensity[std::size_t(i)]) / strongest;
        }
        return light;
    }
    light.colour = {LinearFromSrgb((object.colour >> 16) & 0xFF),
                    LinearFromSrgb((object.colour >> 8) & 0xFF),
                    LinearFromSrgb(object.colour & 0xFF)};
    return light;
}

std::uint8_t BrightnessOf(const Object& object) {
    if (object.lampWord == LampWord::Shp2 && (object.lampBits & Lamp2Bright) != 0) {
        return 255;
    }
    return object.brightness;
}

void SetLampReach(Scene& scene) {
    // The box around every point of the converted meshes, in world coordinates.
    std::array<double, 3> low{}, high{};
    bool any = false;
    for (const SceneObject& object : scene.objects) {
        for (const auto& point : object.points) {
            for (std::size_t i = 0; i < 3; ++i) {
                const double value = double(point[i]);
                low[i] = any ? std::min(low[i], value) : value;
                high[i] = any ? std::max(high[i], value) : value;
            }
            any = true;
        }
    }
    double halfDiagonal = 0.0;
    std::array<double, 3> centre{};
    for (std::size_t i = 0; i < 3; ++i) {
        centre[i] = (low[i] + high[i]) / 2.0;
        halfDiagonal += (high[i] - low[i]) * (high[i] - low[i]) / 4.0;
    }
    halfDiagonal = std::sqrt(halfDiagonal);
    for (SceneObject& object : scene.objects) {
        if (object.light.kind == LightKind::None) {
            continue;
        }
        double distance = 0.0;
        for (std::size_t i = 0; i < 3; ++i) {
            const double d = double(object.frame.origin[i]) - centre[i];
            distance += d * d;
        }
        distance = std::sqrt(distance);
        // A lamp amid the objects lights them across their size; a scene of
        // no size is lit at the unit distance.
        if (!(distance >= halfDiagonal / 2.0)) {
            distance = halfDiagonal / 2.0;
        }
        object.light.reach = distance > 0.0 ? distance : 1.0;
    }
}

namespace {

std::string BrushTypeName(std::uint16_t type) {
    switch (type) {
    case 0:
        return "colour";
    case 1:
        return "reflect";
    case 2:
        return "filter";
    case 3:
        return "altitude";
    case 4:
        return "reflection";
    default:
        break;
    }
    return "type " + std::to_string(type);
}

// Why a brush makes no projection; empty when it makes one. A flat direction
// spans its size, which must be more than nothing; a wrapped one goes round
// and needs none.
std::string BrushProblem(const BrushMap& brush) {
    if (!IsFrame(brush.axes)) {
        return "axes that are no frame";
    }
    const bool across = (brush.wrapFlags & BrushWrapX) != 0;
    const bool down = (brush.wrapFlags & BrushWrapZ) != 0;
    if ((!across && !(brush.size.x > 0.0f)) || (!down && !(brush.size.z > 0.0f))) {
        return "size " + Number(double(brush.size.x)) + " by " + Number(double(brush.size.z));
    }
    return "";
}

} // namespace

ChosenBrushes ChooseBrushes(const Object& object, std::vector<LeftOutPart>& parts) {
    ChosenBrushes chosen{};
    for (const BrushMap& brush : object.brushes) {
        if (brush.type > BrushReflection) {
            parts.push_back(
                {PartKind::BrushMap, brush.name, BrushTypeName(brush.type) + " brush", 1});
            continue;
        }
        const BrushMap*& slot = chosen[brush.type];
        // A reflection picture surrounds the object: it is not projected.
        const std::string problem = brush.type == BrushReflection ? "" : BrushProblem(brush);
        if (slot != nullptr) {
            // glTF and OBJ take one picture of a kind a surface.
            parts.push_back({PartKind::BrushMap, brush.name,
                             "a second " + BrushTypeName(brush.type) + " brush", 1});
        } else if (!problem.empty()) {
            parts.push_back({PartKind::BadValue, brush.name, "brush with " + problem, 1});
        } else {
            slot = &brush;
        }
    }
    return chosen;
}

SceneBrush SceneBrushOf(const BrushMap& brush, const Object& object) {
    SceneBrush scene;
    scene.name = brush.name;
    scene.kind = BrushKind(brush.type);
    scene.wrapFlags = brush.wrapFlags;
    scene.position = LightWaveOf(brush.position);
    scene.axes = {LightWaveOf(brush.axes.x), LightWaveOf(brush.axes.y), LightWaveOf(brush.axes.z)};
    scene.size = {brush.size.x, brush.size.y, brush.size.z};
    switch (scene.kind) {
    case BrushKind::Colour:
        scene.colour = object.colour;
        break;
    case BrushKind::Reflect:
        scene.colour = object.reflect;
        break;
    case BrushKind::Filter:
        scene.colour = object.transmit;
        break;
    case BrushKind::Altitude:
    case BrushKind::Reflection:
        scene.colour = 0; // no height
        break;
    }
    return scene;
}

void AddLeftOut(const Object& object, std::vector<LeftOutPart>& parts) {
    for (const std::string& texture : object.textures) {
        parts.push_back({PartKind::ProceduralTexture, texture, "", 1});
    }
    if (object.faceSubgroups > 0) {
        parts.push_back({PartKind::FaceSubgroups, object.name, "", object.faceSubgroups});
    }
    if (object.states > 0) {
        parts.push_back({PartKind::States, object.name, "", object.states});
    }
    for (const std::uint32_t id : object.unreadChunks) {
        const char text[4] = {char(id >> 24), char(id >> 16), char(id >> 8), char(id)};
        parts.push_back({PartKind::UnreadChunk, std::string(text, 4), "", 1});
    }
    if (object.faces.count > 0 || IsLamp(object)) {
        return;
    }
    if (object.forms) {
        parts.push_back({PartKind::Forms, object.name, "", 1});
    } else if (object.shape == ShapeGround) {
        parts.push_back({PartKind::Ground, object.name, "", 1});
    } else if (object.shape != ShapeSphere && object.shape != ShapeAxis) {
        parts.push_back(
            {PartKind::OtherShape, object.name, "shape " + std::to_string(object.shape), 1});
    }
}

} // namespace quadwise
