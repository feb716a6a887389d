/*
 * Makes, from a brush's baked RGB picture in brush.rgb, pictures of the same size for glTF and MTL
 * to read. Blank gives a black picture of the brush's size. PerPixel fills it from each pixel's
 * Brightness alone. AltitudeNormals instead compares each pixel with neighbours that Neighbour
 * finds by how the brush samples each direction, and Channel stores each normal component as a
 * byte.
 */
#include "picture/DerivedPictures.h"

#include "mesh/BrushMap.h"

#include <cmath>
#include <cstddef>

namespace quadwise {

namespace {

Image Blank(const SceneBrush& brush) {
    Image image;
    image.width = int(brush.width);
    image.height = int(brush.height);
    image.pixels.assign(std::size_t(brush.width) * brush.height * 3, 0);
    return image;
}

template <typename Each> Image PerPixel(const SceneBrush& brush, Each each) {
    Image image = Blank(brush);
    // Stops at the shorter of the two buffers, so a brush whose rgb does not match its size leaves
    // the rest black.
    for (std::size_t at = 0; at + 3 <= brush.rgb.size() && at + 3 <= image.pixels.size(); at += 3) {
        each(Brightness(&brush.rgb[at]), &image.pixels[at]);
    }
    return image;
}

std::uint8_t Channel(double value) {
    // Maps -1 to 1 onto 0 to 255: 0 gives round(127.5) = 128, -1 gives 0, 1 gives 255, and values
    // beyond are clamped.
    const double scaled = std::round((value + 1.0) / 2.0 * 255.0);
    return std::uint8_t(scaled < 0.0 ? 0.0 : (scaled > 255.0 ? 255.0 : scaled));
}

// The neighbour of i at step (-1 or +1) in a direction of size pixels:
// round the edge where the picture goes on, else the edge pixel itself.
std::uint32_t Neighbour(std::uint32_t i, int step, std::uint32_t size, PictureSampling sampling) {
    if (step < 0 && i == 0) {
        // With i 0, step -1 and size 8, the result is 7 when repeating and 0 otherwise.
        return sampling == PictureSampling::Repeat ? size - 1 : 0;
    }
    if (step > 0 && i + 1 == size) {
        return sampling == PictureSampling::Repeat ? 0 : i;
    }
    return step < 0 ? i - 1 : i + 1;
}

} // namespace

std::uint8_t Brightness(const std::uint8_t* rgb) {
    // Adding 1 rounds the average to nearest: (1, 2, 2) sums to 5 and gives 6/3 = 2. White gives
    // 766/3 = 255.
    return std::uint8_t((unsigned(rgb[0]) + rgb[1] + rgb[2] + 1) / 3);
}

Image MetalAndRoughness(const SceneBrush& brush) {
    return PerPixel(brush, [](std::uint8_t reflect, std::uint8_t* out) {
        // Red is set to 255; glTF's metallic-roughness texture does not read it.
        out[0] = 255;
        out[1] = std::uint8_t(255 - reflect);
        out[2] = reflect;
    });
}

Image FilterBrightness(const SceneBrush& brush) {
    return PerPixel(
        brush, [](std::uint8_t filter, std::uint8_t* out) { out[0] = out[1] = out[2] = filter; });
}

Image FilterOpacity(const SceneBrush& brush) {
    return PerPixel(brush, [](std::uint8_t filter, std::uint8_t* out) {
        out[0] = out[1] = out[2] = std::uint8_t(255 - filter);
    });
}

Image AltitudeNormals(const SceneBrush& brush) {
    Image image = Blank(brush);
    // Without one RGB triple per pixel the heights cannot be read, so the picture stays black.
    if (brush.rgb.size() != image.pixels.size()) {
        return image;
    }
    const auto height = [&](std::uint32_t x, std::uint32_t y) {
        return double(Brightness(&brush.rgb[(std::size_t(y) * brush.width + x) * 3])) / 255.0;
    };
    // At an edge that does not repeat, the neighbour is the pixel itself, so the difference there
    // is one-sided and halved.
    const PictureSampling across = SamplingAcross(brush), down = SamplingDown(brush);
    for (std::uint32_t y = 0; y < brush.height; ++y) {
        for (std::uint32_t x = 0; x < brush.width; ++x) {
            // Slopes to the right and down the picture, in heights a pixel.
            const double right = (height(Neighbour(x, 1, brush.width, across), y) -
                                  height(Neighbour(x, -1, brush.width, across), y)) /
                                 2.0 * AltitudeSteepness;
            const double lower = (height(x, Neighbour(y, 1, brush.height, down)) -
                                  height(x, Neighbour(y, -1, brush.height, down))) /
                                 2.0 * AltitudeSteepness;
            // Rising to the right tilts the normal left; rising down the
            // picture tilts it up the picture.
            const double length = std::sqrt(right * right + lower * lower + 1.0);
            std::uint8_t* out = &image.pixels[(std::size_t(y) * brush.width + x) * 3];
            // A flat picture gives (128, 128, 255). A pixel with a white right neighbour and a
            // black left one has right 0.5 and length about 1.118, so x is Channel(-0.447) = 70.
            out[0] = Channel(-right / length);
            out[1] = Channel(lower / length);
            out[2] = Channel(1.0 / length);
        }
    }
    return image;
}

} // namespace quadwise
