#include "picture/IlbmPixels.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace quadwise {

namespace {

std::uint32_t U32(const std::string& bytes, std::size_t at) {
    return std::uint32_t(std::uint8_t(bytes[at])) << 24 |
           std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 |
           std::uint32_t(std::uint8_t(bytes[at + 3]));
}

// The body of the first chunk id within an ILBM's FORM: where it starts and
// how many of its bytes are there. False when there is none.
bool FindChunk(const std::string& bytes, const char* id, std::size_t& body, std::size_t& size) {
    if (bytes.size() < 12 || bytes.compare(0, 4, "FORM") != 0 || bytes.compare(8, 4, "ILBM") != 0) {
        return false;
    }
    const std::size_t end = std::min<std::size_t>(bytes.size(), std::size_t(U32(bytes, 4)) + 8);
    for (std::size_t at = 12; at + 8 <= end;) {
        const std::size_t declared = U32(bytes, at + 4);
        if (bytes.compare(at, 4, id) == 0) {
            body = at + 8;
            size = std::min(declared, end - body);
            return true;
        }
        if (declared > end - at - 8) {
            return false;
        }
        at += 8 + declared + (declared & 1);
    }
    return false;
}

std::uint32_t U16At(const std::string& bytes, std::size_t at) {
    return std::uint32_t(std::uint8_t(bytes[at])) << 8 | std::uint32_t(std::uint8_t(bytes[at + 1]));
}

} // namespace

bool IlbmColourZero(const std::string& bytes, Rgb& colour) {
    std::size_t body = 0, size = 0;
    if (!FindChunk(bytes, "CMAP", body, size) || size < 3) {
        return false;
    }
    colour = {std::uint8_t(bytes[body]), std::uint8_t(bytes[body + 1]),
              std::uint8_t(bytes[body + 2])};
    return true;
}

bool IlbmBodyWhole(const std::string& bytes, std::string& error) {
    std::size_t header = 0, headerSize = 0, body = 0, size = 0;
    if (!FindChunk(bytes, "BMHD", header, headerSize) || headerSize < 20) {
        error = "it has no whole picture header (BMHD)";
        return false;
    }
    if (!FindChunk(bytes, "BODY", body, size)) {
        error = "it has no picture data (BODY)";
        return false;
    }
    const std::uint64_t width = U16At(bytes, header), height = U16At(bytes, header + 2);
    const std::uint64_t planes = std::uint8_t(bytes[header + 8]);
    const auto masking = std::uint8_t(bytes[header + 9]);
    const auto compression = std::uint8_t(bytes[header + 10]);
    if (width == 0 || height == 0 || planes == 0) {
        error = "its header gives no pixels";
        return false;
    }
    // Each row holds every plane, and a mask plane where the picture has
    // one, each padded to a whole 16-bit word.
    const std::uint64_t rowBytes = (width + 15) / 16 * 2;
    const std::uint64_t expected = rowBytes * (planes + (masking == 1 ? 1 : 0)) * height;
    std::uint64_t held = 0;
    if (compression == 0) {
        held = size;
    } else if (compression == 1) {
        // ByteRun1: n < 128 copies n + 1 bytes, n > 128 repeats the next
        // byte 257 - n times, 128 does nothing.
        // Only bytes that are there count.
        for (std::size_t at = body, end = body + size; at < end && held < expected;) {
            const auto n = std::uint8_t(bytes[at]);
            const std::size_t after = end - at - 1;
            if (n < 128) {
                held += std::min<std::uint64_t>(std::uint64_t(n) + 1, after);
                at += std::size_t(n) + 2;
            } else if (n > 128) {
                held += after > 0 ? 257 - std::uint64_t(n) : 0;
                at += 2;
            } else {
                at += 1;
            }
        }
    } else {
        // Packings other than ByteRun1 are for the decoder to judge.
        return true;
    }
    if (held < expected) {
        error = "its picture data ends early (" + std::to_string(held) + " of " +
                std::to_string(expected) + " bytes)";
        return false;
    }
    return true;
}

namespace {

// ByteRun1 into a plane's row of size bytes, from bytes[at] on: n < 128
// copies the next n + 1 bytes, n > 128 repeats the next byte 257 - n times,
// 128 does nothing. A run longer than what is left of the row is cut there,
// its bytes passed over; a row the data does not fill ends in zeros.
std::size_t Unpack(const std::string& bytes, std::size_t at, std::size_t end, std::uint8_t* row,
                   std::size_t size) {
    std::size_t x = 0;
    while (x < size && at < end) {
        const auto n = std::uint8_t(bytes[at++]);
        if (n < 128) {
            const std::size_t run = std::size_t(n) + 1;
            const std::size_t taken = std::min({run, size - x, end - at});
            std::memcpy(row + x, bytes.data() + at, taken);
            at += std::min(run, end - at);
            x += taken;
        } else if (n > 128) {
            const std::size_t run = std::min<std::size_t>(257 - std::size_t(n), size - x);
            if (at < end) {
                std::memset(row + x, std::uint8_t(bytes[at++]), run);
            }
            x += run;
        }
    }
    std::memset(row + x, 0, size - x);
    return at;
}

} // namespace

bool DecodeIlbmPixels(const std::string& bytes, Image& picture, std::string& error) {
    std::size_t header = 0, headerSize = 0, body = 0, bodySize = 0;
    if (!FindChunk(bytes, "BMHD", header, headerSize) || headerSize < 20 ||
        !FindChunk(bytes, "BODY", body, bodySize)) {
        error = "it has no whole picture header (BMHD) or no picture data (BODY)";
        return false;
    }
    const std::uint32_t width = U16At(bytes, header), height = U16At(bytes, header + 2);
    const unsigned planes = std::uint8_t(bytes[header + 8]);
    const unsigned masking = std::uint8_t(bytes[header + 9]);
    const unsigned compression = std::uint8_t(bytes[header + 10]);
    if (width == 0 || height == 0 || std::uint64_t(width) * height > MostBrushPixels) {
        error = "it has no pixels, or more than " + std::to_string(MostBrushPixels);
        return false;
    }
    if (compression > 1 || !(planes <= 8 || planes == 24) || planes == 0) {
        error = "its kind (" + std::to_string(planes) + " planes, packing " +
                std::to_string(compression) + ") is not one of a brush";
        return false;
    }
    std::uint32_t viewModes = 0;
    std::size_t modes = 0, modesSize = 0;
    if (FindChunk(bytes, "CAMG", modes, modesSize) && modesSize >= 4) {
        viewModes = U32(bytes, modes);
    }
    const bool ham = (viewModes & 0x800) != 0 && (planes == 6 || planes == 8);
    const bool halfBrite = !ham && (viewModes & 0x80) != 0 && planes == 6;
    // The colour map: what CMAP gives, black beyond it; without a colour
    // of it, a ramp of greys over the entries (of HAM's base colours), and
    // 8 planes are grey levels themselves.
    std::uint32_t palette[256] = {};
    std::size_t map = 0, mapSize = 0;
    const unsigned entries = planes <= 8 ? 1u << (ham ? planes - 2 : planes) : 0u;
    const unsigned given =
        FindChunk(bytes, "CMAP", map, mapSize) ? std::min<unsigned>(entries, mapSize / 3) : 0;
    for (unsigned i = 0; i < given; ++i) {
        palette[i] = std::uint32_t(std::uint8_t(bytes[map + 3 * i])) << 16 |
                     std::uint32_t(std::uint8_t(bytes[map + 3 * i + 1])) << 8 |
                     std::uint8_t(bytes[map + 3 * i + 2]);
    }
    if (given == 0) {
        const unsigned bits = ham ? planes - 2 : planes;
        for (unsigned i = 0; i < entries; ++i) {
            palette[i] = (bits == 8 ? i : (i * 255) >> bits) * 0x010101u;
        }
    }
    // Extra half-brite darkens the first 32 colours into the next 32, where
    // the map gives them.
    if (halfBrite && given >= 32) {
        for (unsigned i = 0; i < 32; ++i) {
            palette[i + 32] = (palette[i] & 0xFEFEFE) >> 1;
        }
    }
    const std::size_t rowBytes = (std::size_t(width) + 15) / 16 * 2;
    const unsigned storedPlanes = planes + (masking == 1 ? 1 : 0);
    std::vector<std::uint8_t> row(rowBytes * storedPlanes);
    std::vector<std::uint32_t> values(width);
    picture.width = int(width);
    picture.height = int(height);
    picture.pixels.assign(std::size_t(width) * height * 3, 0);
    const std::size_t end = body + bodySize;
    std::size_t at = body;
    const unsigned holdBits = planes == 8 ? 6 : 4;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (unsigned plane = 0; plane < storedPlanes; ++plane) {
            std::uint8_t* into = row.data() + plane * rowBytes;
            if (compression == 1) {
                at = Unpack(bytes, at, end, into, rowBytes);
            } else {
                const std::size_t taken = at < end ? std::min(rowBytes, end - at) : 0;
                std::memcpy(into, bytes.data() + at, taken);
                std::memset(into + taken, 0, rowBytes - taken);
                at += rowBytes;
            }
        }
        std::fill(values.begin(), values.end(), 0u);
        for (unsigned plane = 0; plane < planes; ++plane) {
            const std::uint8_t* bits = row.data() + plane * rowBytes;
            for (std::uint32_t x = 0; x < width; ++x) {
                values[x] |= std::uint32_t((bits[x >> 3] >> (7 - (x & 7))) & 1) << plane;
            }
        }
        std::uint8_t* out = picture.pixels.data() + std::size_t(y) * width * 3;
        std::uint32_t held = palette[0];
        for (std::uint32_t x = 0; x < width; ++x, out += 3) {
            std::uint32_t rgb = 0;
            if (planes == 24) {
                rgb = (values[x] & 0xFF) << 16 | (values[x] & 0xFF00) | (values[x] >> 16 & 0xFF);
            } else if (ham) {
                const std::uint32_t control = values[x] >> holdBits;
                const std::uint32_t level = values[x] & ((1u << holdBits) - 1);
                const std::uint32_t wide = holdBits == 4 ? level * 17 : (level << 2 | level >> 4);
                switch (control) {
                case 0:
                    held = palette[level];
                    break;
                case 1: // blue
                    held = (held & 0xFFFF00) | wide;
                    break;
                case 2: // red
                    held = (held & 0x00FFFF) | wide << 16;
                    break;
                default: // green
                    held = (held & 0xFF00FF) | wide << 8;
                    break;
                }
                rgb = held;
            } else {
                rgb = palette[values[x] & 0xFF];
            }
            out[0] = std::uint8_t(rgb >> 16);
            out[1] = std::uint8_t(rgb >> 8);
            out[2] = std::uint8_t(rgb);
        }
    }
    return true;
}

} // namespace quadwise
