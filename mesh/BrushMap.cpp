#include "mesh/BrushMap.h"

#include <cmath>

namespace quadwise {

namespace {

constexpr double Pi = 3.14159265358979323846;

double Dot(const std::array<double, 3>& a, const std::array<float, 3>& b) {
    return a[0] * double(b[0]) + a[1] * double(b[1]) + a[2] * double(b[2]);
}

// A point's distance from the brush's centre, along its X, Y and Z.
std::array<double, 3> FromCentre(const SceneBrush& brush, const std::array<float, 3>& point,
                                 std::array<double, 3>& fromCorner) {
    const std::array<double, 3> d{double(point[0]) - double(brush.position[0]),
                                  double(point[1]) - double(brush.position[1]),
                                  double(point[2]) - double(brush.position[2])};
    std::array<double, 3> centred{};
    for (std::size_t axis = 0; axis < 3; ++axis) {
        fromCorner[axis] = Dot(d, brush.axes[axis]);
        centred[axis] = fromCorner[axis] - double(brush.size[axis]) / 2.0;
    }
    return centred;
}

} // namespace

const SceneBrush* PaintingBrush(const Scene& scene, const SceneSurface& surface, BrushKind kind) {
    const std::int32_t number = surface.Brush(kind);
    const auto brush = std::size_t(number);
    return number >= 0 && brush < scene.brushes.size() && scene.brushes[brush].Painted()
               ? &scene.brushes[brush]
               : nullptr;
}

bool SamePlaces(const SceneBrush& a, const SceneBrush& b) {
    constexpr std::uint16_t Placing = BrushWrapBits | BrushRepeat | BrushMirror;
    return a.position == b.position && a.axes == b.axes && a.size == b.size &&
           (a.wrapFlags & Placing) == (b.wrapFlags & Placing) && a.width == b.width &&
           a.height == b.height && a.left == b.left && a.top == b.top && a.across == b.across &&
           a.down == b.down;
}

bool WrapsAcross(const SceneBrush& brush) {
    return (brush.wrapFlags & BrushWrapX) != 0;
}
bool WrapsDown(const SceneBrush& brush) {
    return (brush.wrapFlags & BrushWrapZ) != 0;
}
bool RepeatsAcross(const SceneBrush& brush) {
    return !WrapsAcross(brush) && (brush.wrapFlags & BrushRepeat) != 0;
}
bool RepeatsDown(const SceneBrush& brush) {
    return !WrapsDown(brush) && (brush.wrapFlags & BrushRepeat) != 0;
}

namespace {

PictureSampling Sampling(const SceneBrush& brush, bool wraps, bool repeats) {
    if (repeats) {
        return (brush.wrapFlags & BrushMirror) != 0 ? PictureSampling::Mirror
                                                    : PictureSampling::Repeat;
    }
    return wraps ? PictureSampling::Repeat : PictureSampling::Clamp;
}

} // namespace

PictureSampling SamplingAcross(const SceneBrush& brush) {
    return Sampling(brush, WrapsAcross(brush), RepeatsAcross(brush));
}
PictureSampling SamplingDown(const SceneBrush& brush) {
    return Sampling(brush, WrapsDown(brush), RepeatsDown(brush));
}

bool PaintsBeyondAcross(const SceneBrush& brush) {
    return WrapsAcross(brush) || RepeatsAcross(brush);
}
bool PaintsBeyondDown(const SceneBrush& brush) {
    return WrapsDown(brush) || RepeatsDown(brush);
}

// The projection. A flat brush projects along its Y axis: the picture's
// width spans its X from the position over the X size, its height spans Z
// over the Z size, the position being the picture's lower-left corner and
// its top row at the Z size. Wrapping goes round the centre of the brush's
// box (position plus half its size on each axis), the picture's middle
// facing along -Y, towards the viewer of Imagine's front view:
//  - wrap X follows the horizontal contour: u goes once round the Z axis,
//    from the back (+Y) through -X, the front and +X to the back, the seam;
//  - wrap Z follows the vertical contour: v goes once round the X axis, from
//    the back through the top, the front and the bottom to the back;
//  - both wrap a sphere: u round Z as wrap X does, v from the top pole (0)
//    to the bottom pole (1).
std::array<double, 2> BrushPlace(const SceneBrush& brush, const std::array<float, 3>& point) {
    std::array<double, 3> corner{};
    const std::array<double, 3> c = FromCentre(brush, point, corner);
    const bool across = WrapsAcross(brush), down = WrapsDown(brush);
    double u =
        across ? 0.5 + std::atan2(c[0], -c[1]) / (2.0 * Pi) : corner[0] / double(brush.size[0]);
    double v = 0.0;
    if (across && down) {
        const double length = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        v = length > 0.0 ? 0.5 - std::asin(std::fmax(-1.0, std::fmin(1.0, c[2] / length))) / Pi
                         : 0.5;
    } else if (down) {
        v = 0.5 - std::atan2(c[2], -c[1]) / (2.0 * Pi);
    } else {
        v = 1.0 - corner[2] / double(brush.size[2]);
    }
    return {u, v};
}

std::array<std::array<float, 2>, 4>
PolygonTexCoords(const SceneBrush& brush, const SceneObject& object, const ScenePolygon& polygon) {
    const std::uint32_t count = polygon.cornerCount;
    std::array<std::array<double, 2>, 4> place{};
    std::array<bool, 4> atPole{};
    const bool across = WrapsAcross(brush), down = WrapsDown(brush);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::array<float, 3>& point = object.points[polygon.corners[i]];
        place[i] = BrushPlace(brush, point);
        if (across) {
            // On the wrap's axis the angle round it says nothing.
            std::array<double, 3> corner{};
            const std::array<double, 3> c = FromCentre(brush, point, corner);
            const double round = std::hypot(c[0], c[1]);
            atPole[i] = round <= 1e-6 * std::fmax(1.0, std::fabs(c[2]));
        }
    }
    // Each wrapped direction of the polygon is unwrapped against its first
    // corner off the pole: the others move by whole turns to within half a turn.
    for (std::size_t direction = 0; direction < 2; ++direction) {
        const bool wraps = direction == 0 ? across : down && !across;
        if (!wraps) {
            continue;
        }
        std::int32_t reference = -1;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!(direction == 0 && atPole[i])) {
                reference = std::int32_t(i);
                break;
            }
        }
        if (reference < 0) {
            continue;
        }
        const double base = place[std::size_t(reference)][direction];
        double sum = 0.0;
        std::uint32_t off = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (direction == 0 && atPole[i]) {
                continue;
            }
            place[i][direction] -= std::round(place[i][direction] - base);
            sum += place[i][direction];
            ++off;
        }
        if (direction == 0) {
            for (std::uint32_t i = 0; i < count; ++i) {
                if (atPole[i]) {
                    place[i][0] = sum / double(off);
                }
            }
        }
    }
    // Onto the stored picture: its rectangle within it.
    const std::array<std::uint32_t, 2> stored{brush.width, brush.height};
    const std::array<std::uint32_t, 2> start{brush.left, brush.top};
    const std::array<std::uint32_t, 2> span{brush.across, brush.down};
    std::array<std::array<float, 2>, 4> coords{};
    for (std::uint32_t i = 0; i < count; ++i) {
        for (std::size_t direction = 0; direction < 2; ++direction) {
            double value = place[i][direction];
            if (stored[direction] > 0) {
                value = (value * double(span[direction]) + double(start[direction])) /
                        double(stored[direction]);
            }
            coords[i][direction] = float(value);
        }
    }
    return coords;
}

} // namespace quadwise
