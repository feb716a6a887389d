#include "IlbmBuilder.h"

#include "TdddBuilder.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>

namespace testsupport {

namespace {

// Packs one plane row: a repeat run for three or more equal bytes, literal runs
// between them, neither longer than 128 bytes. Rows are packed on their own so
// that no run crosses from one plane row into the next.
void PackByteRun1(const std::uint8_t* row, std::size_t count, std::vector<std::uint8_t>& out) {
    std::size_t i = 0;
    while (i < count) {
        std::size_t run = 1;
        while (i + run < count && run < 128 && row[i + run] == row[i]) {
            ++run;
        }
        if (run >= 3) {
            out.push_back(std::uint8_t(257 - run)); // -(run - 1) as a signed byte
            out.push_back(row[i]);
            i += run;
            continue;
        }
        std::size_t start = i;
        while (i < count && i - start < 128) {
            if (i + 2 < count && row[i] == row[i + 1] && row[i] == row[i + 2]) {
                break;
            }
            ++i;
        }
        out.push_back(std::uint8_t(i - start - 1));
        out.insert(out.end(), row + start, row + i);
    }
}

void CheckSize(int width, int height) {
    if (width < 1 || width > 0xFFFF || height < 1 || height > 0xFFFF) {
        throw std::invalid_argument("picture size " + std::to_string(width) + " x " +
                                    std::to_string(height) + " does not fit a BMHD");
    }
}

void WriteBmhd(IffBuilder& iff, int width, int height, int planes, bool compressed) {
    std::size_t size = iff.Begin("BMHD");
    iff.U16(std::uint32_t(width));
    iff.U16(std::uint32_t(height));
    iff.U16(0); // x
    iff.U16(0); // y
    iff.U8(std::uint32_t(planes));
    iff.U8(0); // no mask plane
    iff.U8(compressed ? 1 : 0);
    iff.U8(0);  // pad
    iff.U16(0); // transparent colour
    iff.U8(10); // pixel aspect, x : y
    iff.U8(11);
    iff.U16(std::uint32_t(width)); // page size
    iff.U16(std::uint32_t(height));
    iff.End(size);
}

// Interleaved bitplanes: for each row, plane 0 to the last, each plane row a
// whole number of 16-bit words with the leftmost pixel in the top bit. Bit p of
// a pixel's value lies in plane p; the padding bits are zero.
void WriteBody(IffBuilder& iff, int width, int height, int planes, bool compressed,
               const std::function<std::uint32_t(std::size_t)>& pixelValue) {
    const std::size_t rowBytes = std::size_t((width + 15) / 16) * 2;
    std::vector<std::uint8_t> planeRow(rowBytes);
    std::vector<std::uint8_t> body;
    for (int y = 0; y < height; ++y) {
        for (int plane = 0; plane < planes; ++plane) {
            std::fill(planeRow.begin(), planeRow.end(), std::uint8_t(0));
            for (int x = 0; x < width; ++x) {
                std::uint32_t value =
                    pixelValue(std::size_t(y) * std::size_t(width) + std::size_t(x));
                if ((value >> plane) & 1) {
                    planeRow[std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
                }
            }
            if (compressed) {
                PackByteRun1(planeRow.data(), planeRow.size(), body);
            } else {
                body.insert(body.end(), planeRow.begin(), planeRow.end());
            }
        }
    }
    iff.Chunk("BODY", body);
}

} // namespace

std::vector<std::uint8_t> IlbmIndexed(int width, int height, int planes,
                                      const std::vector<std::uint32_t>& palette,
                                      const std::vector<std::uint8_t>& indices, bool compressed,
                                      bool ehb) {
    CheckSize(width, height);
    if (planes < 1 || planes > 8) {
        throw std::invalid_argument("a palette picture has 1 to 8 planes, not " +
                                    std::to_string(planes));
    }
    if (ehb && (planes != 6 || palette.size() != 32)) {
        throw std::invalid_argument("Extra-Half-Brite needs 6 planes and 32 palette entries");
    }
    if (palette.empty() || palette.size() > (std::size_t(1) << planes)) {
        throw std::invalid_argument(std::to_string(palette.size()) + " palette entries for " +
                                    std::to_string(planes) + " planes");
    }
    if (indices.size() != std::size_t(width) * std::size_t(height)) {
        throw std::invalid_argument("one index per pixel is needed");
    }
    // Half-brite indices name the upper 32 colours, which the CMAP does not hold.
    const std::size_t colourCount = ehb ? 64 : palette.size();
    for (std::uint8_t index : indices) {
        if (index >= colourCount) {
            throw std::invalid_argument("index " + std::to_string(index) +
                                        " names no palette entry");
        }
    }

    IffBuilder iff;
    std::size_t form = iff.Begin("FORM");
    iff.Id("ILBM");
    WriteBmhd(iff, width, height, planes, compressed);
    std::size_t camg = iff.Begin("CAMG");
    iff.U32(ehb ? 0x80 : 0);
    iff.End(camg);
    std::size_t cmap = iff.Begin("CMAP");
    for (std::uint32_t colour : palette) {
        iff.U8(colour >> 16);
        iff.U8(colour >> 8);
        iff.U8(colour);
    }
    iff.End(cmap);
    WriteBody(iff, width, height, planes, compressed,
              [&](std::size_t pixel) { return std::uint32_t(indices[pixel]); });
    iff.End(form);
    return iff.bytes;
}

std::vector<std::uint8_t> Ilbm24(int width, int height, const std::vector<std::uint8_t>& rgb,
                                 bool compressed) {
    CheckSize(width, height);
    if (rgb.size() != std::size_t(width) * std::size_t(height) * 3) {
        throw std::invalid_argument("three bytes per pixel are needed");
    }
    IffBuilder iff;
    std::size_t form = iff.Begin("FORM");
    iff.Id("ILBM");
    WriteBmhd(iff, width, height, 24, compressed);
    WriteBody(iff, width, height, 24, compressed, [&](std::size_t pixel) {
        const std::uint8_t* p = &rgb[pixel * 3];
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
    });
    iff.End(form);
    return iff.bytes;
}

} // namespace testsupport
