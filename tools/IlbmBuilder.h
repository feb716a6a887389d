// Writes IFF ILBM pictures byte by byte from a description small enough to check
// by hand, so that tests can use pictures whose decoded pixels are known
// exactly: palette pictures of 1 to 8 planes, Extra-Half-Brite and 24-bit, with
// the BODY stored plain or packed with ByteRun1.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

// A palette picture: BMHD, CAMG, CMAP, BODY. palette holds 0xRRGGBB words, one
// CMAP entry each; indices one per pixel, row by row from the top. Every index
// must name a palette entry; with ehb, planes must be 6, the palette must hold
// 32 entries, and indices 32 to 63 show entries 0 to 31 at half brightness (each
// channel shifted right by one). Throws std::invalid_argument otherwise.
std::vector<std::uint8_t> IlbmIndexed(int width, int height, int planes,
                                      const std::vector<std::uint32_t>& palette,
                                      const std::vector<std::uint8_t>& indices, bool compressed,
                                      bool ehb);

// A 24-bit picture: BMHD and BODY only, 24 planes holding red bits 0 to 7, then
// green, then blue. rgb holds 3 bytes per pixel, row by row from the top.
// Throws std::invalid_argument when the sizes disagree.
std::vector<std::uint8_t> Ilbm24(int width, int height, const std::vector<std::uint8_t>& rgb,
                                 bool compressed);

} // namespace testsupport
