// An 8-bit RGB picture held in memory, rows from top to bottom.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quadwise {

struct Rgb {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
};

inline bool operator==(const Rgb& a, const Rgb& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}
inline bool operator!=(const Rgb& a, const Rgb& b) {
    return !(a == b);
}

// pixels holds width * height * 3 bytes, red first; an empty image has no
// pixels and a width and height of 0.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// The colour at column x, row y; the caller keeps both inside the image.
inline Rgb PixelAt(const Image& image, int x, int y) {
    assert(x >= 0 && x < image.width && y >= 0 && y < image.height);
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                            static_cast<std::size_t>(x)) *
                           3;
    return {image.pixels[at], image.pixels[at + 1], image.pixels[at + 2]};
}

} // namespace quadwise
