// Orthographic flat-shaded drawing with a depth buffer. Corners are snapped to
// 1/256 pixel and coverage is decided by integer edge functions, so the same
// mesh always gives the same pixels and triangles sharing an edge leave no
// crack and draw no pixel twice. Geometry is worked in double precision so
// coordinates near the single-precision limit still square without overflow.
#include "preview/Rasteriser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace quadwise {
namespace {

struct Vec3 {
    double x;
    double y;
    double z;
};

Vec3 Subtract(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Dot(const Vec3& a, const Vec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 Scale(const Vec3& a, double factor) {
    return {a.x * factor, a.y * factor, a.z * factor};
}

Vec3 Normalised(const Vec3& a) {
    return Scale(a, 1.0 / std::sqrt(Dot(a, a)));
}

Vec3 ToVec3(const std::array<float, 3>& p) {
    return {p[0], p[1], p[2]};
}

// Screen axes of the fixed view; right x up = towardsViewer, so the picture
// is not mirrored.
struct View {
    Vec3 towardsViewer;
    Vec3 right;
    Vec3 up;
};

View MakeView() {
    View view;
    view.towardsViewer = Normalised({1.0, 1.2, -1.6});
    const Vec3 forward = Scale(view.towardsViewer, -1.0);
    view.right = Normalised(Cross(forward, {0.0, 1.0, 0.0}));
    view.up = Cross(view.right, forward);
    return view;
}

constexpr int SubpixelBits = 8;
constexpr std::int64_t SubpixelsPerPixel = std::int64_t{1} << SubpixelBits;
constexpr std::int64_t HalfPixel = SubpixelsPerPixel / 2;

// A back face must be nearer than a front face by this share of the depth
// range to cover it: at a silhouette the two meet at equal depth, and rounding
// must not let the hidden back face show along the edge.
constexpr double BackFaceDepthBias = 1e-6;

// Position in subpixels (x right, y down) and depth, 0 nearest to 1 farthest.
struct ScreenPoint {
    std::int64_t x;
    std::int64_t y;
    double depth;
};

struct Target {
    Image& image;
    std::vector<double>& depthBuffer;
};

bool IsFinite(const std::array<float, 3>& p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

bool IsDrawable(const std::vector<std::uint32_t>& polygon, const std::vector<char>& finitePoints) {
    if (polygon.size() < 3) {
        return false;
    }
    for (const std::uint32_t index : polygon) {
        if (index >= finitePoints.size() || !finitePoints[index]) {
            return false;
        }
    }
    return true;
}

// The Newell normal, summed as a fan of cross products from the first corner;
// for a triangle it is exactly (p1 - p0) x (p2 - p0).
Vec3 PolygonNormal(const PreviewMesh& mesh, const std::vector<std::uint32_t>& polygon) {
    const Vec3 p0 = ToVec3(mesh.points[polygon[0]]);
    Vec3 normal{0.0, 0.0, 0.0};
    for (std::size_t i = 1; i + 1 < polygon.size(); ++i) {
        const Vec3 a = Subtract(ToVec3(mesh.points[polygon[i]]), p0);
        const Vec3 b = Subtract(ToVec3(mesh.points[polygon[i + 1]]), p0);
        const Vec3 c = Cross(a, b);
        normal = {normal.x + c.x, normal.y + c.y, normal.z + c.z};
    }
    return normal;
}

Rgb Shade(const Rgb& base, double headlight) {
    const double factor = 0.55 + 0.45 * headlight;
    const auto channel = [factor](std::uint8_t value) {
        const long scaled = std::lround(value * factor);
        return static_cast<std::uint8_t>(std::clamp(scaled, 0L, 255L));
    };
    return {channel(base.r), channel(base.g), channel(base.b)};
}

// Twice the signed area of a, b, p; positive when p is inside of edge a -> b
// for a triangle wound with positive area.
std::int64_t EdgeFunction(const ScreenPoint& a, const ScreenPoint& b, std::int64_t px,
                          std::int64_t py) {
    return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// A pixel centre exactly on an edge belongs to the triangle only when the edge
// is a top edge (horizontal, inside below) or a left edge (inside to its right).
std::int64_t TopLeftBias(const ScreenPoint& a, const ScreenPoint& b) {
    const std::int64_t dx = b.x - a.x;
    const std::int64_t dy = b.y - a.y;
    return (dy < 0 || (dy == 0 && dx > 0)) ? 0 : -1;
}

std::int64_t FloorDivide(std::int64_t numerator, std::int64_t denominator) {
    std::int64_t quotient = numerator / denominator;
    if (numerator % denominator != 0 && numerator < 0) {
        --quotient;
    }
    return quotient;
}

// A box in subpixels, narrowed to the columns and rows of the pixels whose
// centres (x * 256 + 128) it holds; false when it holds none.
struct PixelBox {
    std::int64_t minX, maxX, minY, maxY;

    bool ClipToCentres(const Image& image) {
        minX = std::max<std::int64_t>(0, -FloorDivide(HalfPixel - minX, SubpixelsPerPixel));
        maxX = std::min<std::int64_t>(image.width - 1,
                                      FloorDivide(maxX - HalfPixel, SubpixelsPerPixel));
        minY = std::max<std::int64_t>(0, -FloorDivide(HalfPixel - minY, SubpixelsPerPixel));
        maxY = std::min<std::int64_t>(image.height - 1,
                                      FloorDivide(maxY - HalfPixel, SubpixelsPerPixel));
        return minX <= maxX && minY <= maxY;
    }
};

// The column (or row) of a picture count pixels across that a texture
// coordinate falls on, the picture spanning 0 to 1 once. Coordinates that are
// not finite take the first pixel rather than any undefined one.
int TexelIndex(double t, int count, TextureWrap wrap) {
    if (!std::isfinite(t)) {
        t = 0.0;
    }
    switch (wrap) {
    case TextureWrap::ClampToEdge:
        t = std::clamp(t, 0.0, 1.0);
        break;
    case TextureWrap::Repeat:
        t -= std::floor(t);
        break;
    case TextureWrap::MirroredRepeat:
        // Every odd copy runs backwards, so its edges meet the even copies'.
        t -= 2.0 * std::floor(t * 0.5);
        if (t > 1.0) {
            t = 2.0 - t;
        }
        break;
    }
    // t is 0 to 1 now; 1 itself, and a remainder that rounds up to 1, is the
    // last pixel.
    return std::min(static_cast<int>(t * count), count - 1);
}

// Nearest rather than blended: brushes are small paletted pictures, and a
// thumbnail shows their pixels as they were painted.
Rgb Texel(const Image& picture, const PreviewTexture& texture, double u, double v) {
    return PixelAt(picture, TexelIndex(u, picture.width, texture.wrapAcross),
                   TexelIndex(v, picture.height, texture.wrapDown));
}

// What fills a triangle's pixels: its colour; or, given a stripe colour,
// every other diagonal band of pixels in it instead, a pattern no flat
// surface colour can pass for; or, given a texture, the picture at the
// corners' texture coordinates, shaded by the headlight.
struct Paint {
    Rgb colour{};
    const Rgb* stripeColour = nullptr;
    const PreviewTexture* texture = nullptr;
    double headlight = 0.0;
    std::array<std::array<double, 2>, 3> coordinates{};
};

// The view is orthographic, so texture coordinates interpolate linearly
// across the screen as depth does.
void DrawTriangle(Target& target, const ScreenPoint& a, ScreenPoint b, ScreenPoint c,
                  double depthBias, Paint paint) {
    std::int64_t area = EdgeFunction(a, b, c.x, c.y);
    if (area == 0) {
        return;
    }
    if (area < 0) {
        std::swap(b, c);
        std::swap(paint.coordinates[1], paint.coordinates[2]);
        area = -area;
    }
    const Image& image = target.image;
    PixelBox box{std::min({a.x, b.x, c.x}), std::max({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}),
                 std::max({a.y, b.y, c.y})};
    if (!box.ClipToCentres(image)) {
        return;
    }
    const std::int64_t firstColumn = box.minX, lastColumn = box.maxX;
    const std::int64_t firstRow = box.minY, lastRow = box.maxY;

    // Each edge function changes by a fixed step from one pixel centre to the
    // next; being exact integers, stepping gives the values computing afresh
    // would, and each row's covered columns follow from the three edges.
    const ScreenPoint* const corners[3] = {&a, &b, &c};
    std::int64_t rowStart[3], stepColumn[3], stepRow[3], bias[3];
    const std::int64_t firstX = firstColumn * SubpixelsPerPixel + HalfPixel;
    const std::int64_t firstY = firstRow * SubpixelsPerPixel + HalfPixel;
    for (int e = 0; e < 3; ++e) {
        // Edge e is the one opposite corner e, from corner e + 1 to e + 2.
        const ScreenPoint& from = *corners[(e + 1) % 3];
        const ScreenPoint& to = *corners[(e + 2) % 3];
        rowStart[e] = EdgeFunction(from, to, firstX, firstY);
        stepColumn[e] = -(to.y - from.y) * SubpixelsPerPixel;
        stepRow[e] = (to.x - from.x) * SubpixelsPerPixel;
        bias[e] = TopLeftBias(from, to);
    }
    const std::int64_t columns = lastColumn - firstColumn + 1;
    const double inverseArea = 1.0 / static_cast<double>(area);
    for (std::int64_t row = firstRow; row <= lastRow; ++row) {
        // Inside edge e at column offset k: rowStart + k * step + bias >= 0.
        std::int64_t from = 0, to = columns - 1;
        for (int e = 0; e < 3; ++e) {
            const std::int64_t need = -(rowStart[e] + bias[e]);
            if (stepColumn[e] > 0) {
                from = std::max(from, -FloorDivide(-need, stepColumn[e]));
            } else if (stepColumn[e] < 0) {
                to = std::min(to, FloorDivide(-need, -stepColumn[e]));
            } else if (need > 0) {
                to = -1;
            }
        }
        for (std::int64_t k = from; k <= to; ++k) {
            const std::int64_t weightA = rowStart[0] + k * stepColumn[0];
            const std::int64_t weightB = rowStart[1] + k * stepColumn[1];
            const std::int64_t weightC = rowStart[2] + k * stepColumn[2];
            const std::int64_t column = firstColumn + k;
            const double depth =
                (static_cast<double>(weightA) * a.depth + static_cast<double>(weightB) * b.depth +
                 static_cast<double>(weightC) * c.depth) *
                    inverseArea +
                depthBias;
            const std::size_t pixel =
                static_cast<std::size_t>(row) * static_cast<std::size_t>(image.width) +
                static_cast<std::size_t>(column);
            if (!(depth < target.depthBuffer[pixel])) {
                continue;
            }
            target.depthBuffer[pixel] = depth;
            Rgb drawn = paint.colour;
            if (paint.texture != nullptr) {
                const auto& t = paint.coordinates;
                const double u = (static_cast<double>(weightA) * t[0][0] +
                                  static_cast<double>(weightB) * t[1][0] +
                                  static_cast<double>(weightC) * t[2][0]) *
                                 inverseArea;
                const double v = (static_cast<double>(weightA) * t[0][1] +
                                  static_cast<double>(weightB) * t[1][1] +
                                  static_cast<double>(weightC) * t[2][1]) *
                                 inverseArea;
                drawn = Shade(Texel(paint.texture->picture, *paint.texture, u, v), paint.headlight);
            } else if (paint.stripeColour != nullptr && (row + column) / BackStripeWidth % 2 != 0) {
                drawn = *paint.stripeColour;
            }
            target.image.pixels[pixel * 3] = drawn.r;
            target.image.pixels[pixel * 3 + 1] = drawn.g;
            target.image.pixels[pixel * 3 + 2] = drawn.b;
        }
        for (int e = 0; e < 3; ++e) {
            rowStart[e] += stepRow[e];
        }
    }
}

// The picture that paints polygon i, or null when it shows its colour.
const PreviewTexture* PolygonTexture(const PreviewMesh& mesh, std::size_t i) {
    if (i >= mesh.polygonTextures.size() || i >= mesh.textureCoordinates.size() ||
        mesh.textureCoordinates[i].size() != mesh.polygons[i].size()) {
        return nullptr;
    }
    const std::int32_t index = mesh.polygonTextures[i];
    if (index < 0 || static_cast<std::size_t>(index) >= mesh.textures.size()) {
        return nullptr;
    }
    const PreviewTexture& texture = mesh.textures[static_cast<std::size_t>(index)];
    const Image& picture = texture.picture;
    if (picture.width < 1 || picture.height < 1 ||
        picture.pixels.size() != static_cast<std::size_t>(picture.width) *
                                     static_cast<std::size_t>(picture.height) * 3) {
        return nullptr;
    }
    return &texture;
}

} // namespace

Image RenderPreview(const PreviewMesh& mesh, int width, int height) {
    Image image;
    if (width < 1 || height < 1 || width > MaxPreviewSide || height > MaxPreviewSide) {
        return image;
    }
    image.width = width;
    image.height = height;
    const std::size_t pixelCount =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    image.pixels.resize(pixelCount * 3);
    // One row of background, then whole-row copies of it.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    for (std::size_t column = 0; column < static_cast<std::size_t>(width); ++column) {
        image.pixels[column * 3] = BackgroundColour.r;
        image.pixels[column * 3 + 1] = BackgroundColour.g;
        image.pixels[column * 3 + 2] = BackgroundColour.b;
    }
    for (std::size_t row = 1; row < static_cast<std::size_t>(height); ++row) {
        std::copy_n(image.pixels.begin(), rowBytes, image.pixels.begin() + row * rowBytes);
    }

    const std::size_t pointCount = mesh.points.size();
    std::vector<char> finitePoints(pointCount);
    for (std::size_t i = 0; i < pointCount; ++i) {
        finitePoints[i] = IsFinite(mesh.points[i]) ? 1 : 0;
    }
    std::vector<std::size_t> drawable;
    std::vector<char> usedPoints(pointCount, 0);
    for (std::size_t i = 0; i < mesh.polygons.size(); ++i) {
        if (IsDrawable(mesh.polygons[i], finitePoints)) {
            drawable.push_back(i);
            for (const std::uint32_t index : mesh.polygons[i]) {
                usedPoints[index] = 1;
            }
        }
    }
    if (drawable.empty()) {
        return image;
    }

    // Fit the view-space box of the used points: right and up across the
    // picture, distance from the viewer into the depth buffer.
    const View view = MakeView();
    constexpr double Infinity = std::numeric_limits<double>::infinity();
    double minRight = Infinity, maxRight = -Infinity;
    double minUp = Infinity, maxUp = -Infinity;
    double minDistance = Infinity, maxDistance = -Infinity;
    for (std::size_t i = 0; i < pointCount; ++i) {
        if (!usedPoints[i]) {
            continue;
        }
        const Vec3 p = ToVec3(mesh.points[i]);
        const double right = Dot(p, view.right);
        const double up = Dot(p, view.up);
        const double distance = -Dot(p, view.towardsViewer);
        minRight = std::min(minRight, right);
        maxRight = std::max(maxRight, right);
        minUp = std::min(minUp, up);
        maxUp = std::max(maxUp, up);
        minDistance = std::min(minDistance, distance);
        maxDistance = std::max(maxDistance, distance);
    }
    const int margin = std::min(width, height) / 20;
    const double roomAcross = width - 2 * margin;
    const double roomUp = height - 2 * margin;
    const double extentAcross = maxRight - minRight;
    const double extentUp = maxUp - minUp;
    double pixelsPerUnit = 0.0; // every point on one spot: nothing has area
    if (extentAcross > 0.0 && extentUp > 0.0) {
        pixelsPerUnit = std::min(roomAcross / extentAcross, roomUp / extentUp);
    } else if (extentAcross > 0.0) {
        pixelsPerUnit = roomAcross / extentAcross;
    } else if (extentUp > 0.0) {
        pixelsPerUnit = roomUp / extentUp;
    }
    const double centreRight = minRight + extentAcross * 0.5;
    const double centreUp = minUp + extentUp * 0.5;
    const double depthRange = maxDistance - minDistance;

    std::vector<ScreenPoint> screen(pointCount);
    for (std::size_t i = 0; i < pointCount; ++i) {
        if (!usedPoints[i]) {
            continue;
        }
        const Vec3 p = ToVec3(mesh.points[i]);
        const double x = width * 0.5 + (Dot(p, view.right) - centreRight) * pixelsPerUnit;
        const double y = height * 0.5 - (Dot(p, view.up) - centreUp) * pixelsPerUnit;
        const double distance = -Dot(p, view.towardsViewer);
        screen[i].x = std::llround(x * SubpixelsPerPixel);
        screen[i].y = std::llround(y * SubpixelsPerPixel);
        screen[i].depth = depthRange > 0.0 ? (distance - minDistance) / depthRange : 0.0;
    }

    std::vector<double> depthBuffer(pixelCount, Infinity);
    Target target{image, depthBuffer};
    for (const std::size_t i : drawable) {
        const std::vector<std::uint32_t>& polygon = mesh.polygons[i];
        // Most polygons of a dense mesh hold no pixel centre at thumbnail size:
        // they are passed over before any shading.
        PixelBox box{screen[polygon[0]].x, screen[polygon[0]].x, screen[polygon[0]].y,
                     screen[polygon[0]].y};
        for (const std::uint32_t corner : polygon) {
            box.minX = std::min(box.minX, screen[corner].x);
            box.maxX = std::max(box.maxX, screen[corner].x);
            box.minY = std::min(box.minY, screen[corner].y);
            box.maxY = std::max(box.maxY, screen[corner].y);
        }
        if (!box.ClipToCentres(image)) {
            continue;
        }
        const Vec3 normal = PolygonNormal(mesh, polygon);
        const double length = std::sqrt(Dot(normal, normal));
        if (!(length > 0.0) || !std::isfinite(length)) {
            continue; // no area, so no side to show
        }
        const double facing = Dot(normal, view.towardsViewer) / length;
        const bool front = facing > 0.0;
        Rgb frontColour = FrontColour;
        if (i < mesh.colours.size()) {
            const std::uint32_t word = mesh.colours[i];
            frontColour =
                Rgb{std::uint8_t(word >> 16), std::uint8_t(word >> 8), std::uint8_t(word)};
        }
        const Rgb stripe = front ? Rgb{} : Shade(BackStripeColour, std::fabs(facing));
        Paint paint;
        paint.colour = Shade(front ? frontColour : BackColour, std::fabs(facing));
        paint.stripeColour = front ? nullptr : &stripe;
        // The picture paints the front alone: a back keeps its warning stripes.
        paint.texture = front ? PolygonTexture(mesh, i) : nullptr;
        paint.headlight = std::fabs(facing);
        const double depthBias = front ? 0.0 : BackFaceDepthBias;
        const ScreenPoint& first = screen[polygon[0]];
        for (std::size_t corner = 1; corner + 1 < polygon.size(); ++corner) {
            if (paint.texture != nullptr) {
                const auto& coordinates = mesh.textureCoordinates[i];
                for (std::size_t k = 0; k < 3; ++k) {
                    const std::array<float, 2>& t = coordinates[k == 0 ? 0 : corner + k - 1];
                    paint.coordinates[k] = {t[0], t[1]};
                }
            }
            DrawTriangle(target, first, screen[polygon[corner]], screen[polygon[corner + 1]],
                         depthBias, paint);
        }
    }
    return image;
}

} // namespace quadwise
