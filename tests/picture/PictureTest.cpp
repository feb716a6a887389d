// Brush pictures: found from the Amiga paths objects give, decoded from every
// kind of ILBM exactly (our own writer's pictures and netpbm's), refused
// cleanly when damaged, and baked into the picture every output paints with.
#include "picture/BrushPictures.h"
#include "picture/DerivedPictures.h"
#include "picture/IlbmDecoder.h"

#include "IlbmBuilder.h"
#include "mesh/Object.h"
#include "support/RunProgram.h"
#include "support/TempFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace quadwise;
using namespace testsupport;

std::string Text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Programs the tests need: skipped where missing, except in CI.
bool Missing(const char* program) {
    if (program[0] != '\0') {
        return false;
    }
    if (std::getenv("QUADWISE_CI") != nullptr) {
        ADD_FAILURE() << "a program the picture checks need is not installed";
    }
    return true;
}

TEST(BrushPicture, AmigaPathsFindTheirPictureInEachFolderInTurn) {
    TempDirectory scratch;
    namespace fs = std::filesystem;
    const std::string objects = scratch.Join("objects"), library = scratch.Join("library");
    fs::create_directories(objects + "/Brushes");
    fs::create_directories(library + "/Planets");
    fs::create_directories(library + "/Dir.iff");
    fs::create_directories(scratch.Join("outside"));
    for (const std::string& file :
         {objects + "/Brushes/Wood.IFF", objects + "/Logo.iff", library + "/Logo.iff",
          library + "/Planets/Earth.ilbm", library + "/\xC3\x9Cmlaut.iff",
          scratch.Join("outside/secret.iff")}) {
        ASSERT_TRUE(WriteFileBytes(file, {1}));
    }
    // Links: one within the library, one to a folder and one to a file
    // outside every folder given.
    fs::create_symlink("Planets/Earth.ilbm", library + "/Home.iff");
    fs::create_symlink("../outside", library + "/Away");
    fs::create_symlink("../outside/secret.iff", objects + "/Escape.iff");
    const std::vector<std::string> folders{objects, library};
    struct Case {
        const char* amiga;
        std::string found;
    };
    const Case cases[] = {
        {"Work:Brushes/Wood.iff", objects + "/Brushes/Wood.IFF"},
        // A longer path than the folders hold: its tail is found.
        {"DH0:Art/Brushes/WOOD.IFF", objects + "/Brushes/Wood.IFF"},
        // The object's own folder first.
        {"Logo.iff", objects + "/Logo.iff"},
        {"Work:Pics/planets/earth.ILBM", library + "/Planets/Earth.ilbm"},
        // A Latin-1 capital matches its small letter in a UTF-8 name.
        {"Work:\xFCmlaut.iff", library + "/\xC3\x9Cmlaut.iff"},
        {"Dir.iff", ""},
        {"home.iff", library + "/Home.iff"},
        {"Work:Away/secret.iff", ""},
        {"Escape.iff", ""},
        {"Work:../outside/secret.iff", ""},
        {"Work://outside/secret.iff", ""},
        {"Work:", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amiga);
        EXPECT_EQ(FindBrushPicture(c.amiga, folders), c.found);
    }
}

TEST(BrushPicture, PpmFromTheDecoderIsReadWholeOrNotAtAll) {
    struct Case {
        const char* title;
        std::string bytes;
        bool read;
        std::vector<std::uint8_t> pixels;
    };
    const Case cases[] = {
        {"two pixels",
         std::string("P6\n2 1\n255\n", 11) + "\x01\x02\x03\xFD\xFE\xFF",
         true,
         {1, 2, 3, 253, 254, 255}},
        {"a comment, 4-bit values widened",
         std::string("P6 # HAM\n1 1 15\n") + std::string("\x0F\x08\x00", 3),
         true,
         {255, 136, 0}},
        {"two bytes a channel",
         std::string("P6\n1 1\n65535\n") + std::string("\xFF\xFF\x80\x00\x00\x01", 6),
         true,
         {255, 128, 0}},
        {"a value above the largest",
         std::string("P6\n1 1\n15\n") + std::string("\x10\x00\x00", 3),
         false,
         {}},
        {"cut short", std::string("P6\n2 1\n255\n") + "\x01\x02\x03", false, {}},
        {"bytes left over", std::string("P6\n1 1\n255\n") + "\x01\x02\x03\x04", false, {}},
        {"no pixels", "P6\n0 1\n255\n", false, {}},
        {"more pixels than a brush may have", "P6\n5000 5000\n255\n", false, {}},
        {"not binary", "P3\n1 1\n255\n1 2 3\n", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Image picture;
        EXPECT_EQ(ParsePpm(c.bytes, picture), c.read);
        if (c.read) {
            EXPECT_EQ(picture.pixels, c.pixels);
        }
    }
}

// Every kind of ILBM, against the pixels it was made from.
struct Fixture {
    std::string title;
    Bytes ilbm;
    int width, height;
    std::vector<std::uint8_t> rgb;
    int tolerance; // a HAM8 encoder's rounding; 0 elsewhere
};

std::vector<std::uint8_t> PaletteRgb(const std::vector<std::uint32_t>& palette,
                                     const std::vector<std::uint8_t>& indices, bool ehb) {
    std::vector<std::uint8_t> rgb;
    for (std::uint8_t index : indices) {
        const std::uint32_t colour = palette[index % 32];
        const int shift = ehb && index >= 32 ? 1 : 0;
        for (int s : {16, 8, 0}) {
            rgb.push_back(std::uint8_t(((colour >> s) & 0xFF) >> shift));
        }
    }
    return rgb;
}

std::vector<Fixture> OwnFixtures() {
    // 5 x 3: a width no whole number of plane words.
    const std::vector<std::uint32_t> sixteen{
        0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF,
        0x808080, 0x804000, 0x008040, 0x400080, 0x123456, 0x654321, 0xFEDCBA, 0xABCDEF};
    std::vector<std::uint8_t> indices;
    for (int i = 0; i < 15; ++i) {
        indices.push_back(std::uint8_t((i * 7) % 16));
    }
    std::vector<std::uint32_t> thirtyTwo = sixteen;
    for (std::uint32_t colour : sixteen) {
        thirtyTwo.push_back(colour ^ 0x7F7F7F);
    }
    std::vector<std::uint8_t> ehbIndices;
    for (int i = 0; i < 15; ++i) {
        ehbIndices.push_back(std::uint8_t((i * 13) % 64));
    }
    std::vector<std::uint8_t> deep;
    for (int i = 0; i < 15 * 3; ++i) {
        deep.push_back(std::uint8_t(i * 37 + 11));
    }
    std::vector<Fixture> fixtures;
    for (const bool packed : {false, true}) {
        const std::string how = packed ? ", packed" : ", plain";
        fixtures.push_back({"16 colours" + how,
                            IlbmIndexed(5, 3, 4, sixteen, indices, packed, false), 5, 3,
                            PaletteRgb(sixteen, indices, false), 0});
        fixtures.push_back({"extra half-brite" + how,
                            IlbmIndexed(5, 3, 6, thirtyTwo, ehbIndices, packed, true), 5, 3,
                            PaletteRgb(thirtyTwo, ehbIndices, true), 0});
        fixtures.push_back({"24-bit" + how, Ilbm24(5, 3, deep, packed), 5, 3, deep, 0});
    }
    return fixtures;
}

// ppmtoilbm's pictures of a PPM of 16 x 4 pixels.
std::vector<Fixture> NetpbmFixtures(const TempDirectory& scratch) {
    std::vector<Fixture> fixtures;
    // Greys of HAM6's palette (multiples of 17) round trip exactly, and
    // HAM8's within its encoder's rounding to 6 bits; colours change more
    // than one channel a pixel, which only 24 bits keep.
    std::vector<std::uint8_t> grey, ramp, colour;
    for (int i = 0; i < 64; ++i) {
        const auto level = std::uint8_t((i % 16) * 17);
        grey.insert(grey.end(), {level, level, level});
        ramp.insert(ramp.end(), {std::uint8_t(i * 4), std::uint8_t(i * 4), std::uint8_t(i * 4)});
        colour.insert(colour.end(), {std::uint8_t(i * 4), std::uint8_t(255 - i * 4), 128});
    }
    const auto ppm = [&](const std::vector<std::uint8_t>& rgb) {
        const std::string path = scratch.Join("source.ppm");
        std::string text = "P6\n16 4\n255\n";
        text.append(rgb.begin(), rgb.end());
        EXPECT_TRUE(WriteFileBytes(path, Bytes(text.begin(), text.end())));
        return path;
    };
    const struct {
        const char* option;
        const std::vector<std::uint8_t>* rgb;
        int tolerance;
    } kinds[] = {{"-ham6", &grey, 0}, {"-ham8", &ramp, 3}, {"-24force", &colour, 0}};
    for (const auto& kind : kinds) {
        const ProgramRun run = RunProgram(QUADWISE_PPMTOILBM, {kind.option, ppm(*kind.rgb)});
        EXPECT_EQ(run.exitStatus, 0) << run.standardError;
        fixtures.push_back({std::string("ppmtoilbm ") + kind.option,
                            Bytes(run.standardOutput.begin(), run.standardOutput.end()), 16, 4,
                            *kind.rgb, kind.tolerance});
    }
    return fixtures;
}

TEST(BrushPicture, EveryKindOfIlbmDecodesToItsPixels) {
    if (Missing(QUADWISE_FFMPEG) || Missing(QUADWISE_PPMTOILBM)) {
        GTEST_SKIP() << "needs ffmpeg and ppmtoilbm";
    }
    TempDirectory scratch;
    std::vector<Fixture> fixtures = OwnFixtures();
    for (Fixture& fixture : NetpbmFixtures(scratch)) {
        fixtures.push_back(std::move(fixture));
    }
    for (const Fixture& fixture : fixtures) {
        SCOPED_TRACE(fixture.title);
        const std::string path = scratch.Join("picture.iff");
        ASSERT_TRUE(WriteFileBytes(path, fixture.ilbm));
        Image picture;
        Rgb zero{1, 2, 3};
        std::string error;
        ASSERT_TRUE(DecodeIlbm(path, picture, zero, error)) << error;
        ASSERT_EQ(picture.width, fixture.width);
        ASSERT_EQ(picture.height, fixture.height);
        ASSERT_EQ(picture.pixels.size(), fixture.rgb.size());
        int worst = 0;
        for (std::size_t i = 0; i < fixture.rgb.size(); ++i) {
            worst = std::max(worst, std::abs(int(picture.pixels[i]) - int(fixture.rgb[i])));
        }
        EXPECT_LE(worst, fixture.tolerance);
    }
}

// The ILBM with the body of chunk id replaced (removed when body is none),
// its FORM size kept right.
Bytes WithChunk(const Bytes& ilbm, const char* id, const Bytes* body) {
    Bytes out(ilbm.begin(), ilbm.begin() + 12);
    for (std::size_t at = 12; at + 8 <= ilbm.size();) {
        const std::size_t size = std::size_t(ilbm[at + 4]) << 24 | std::size_t(ilbm[at + 5]) << 16 |
                                 std::size_t(ilbm[at + 6]) << 8 | ilbm[at + 7];
        const std::size_t next = at + 8 + size + (size & 1);
        if (std::equal(id, id + 4, ilbm.begin() + std::ptrdiff_t(at))) {
            if (body != nullptr) {
                out.insert(out.end(), ilbm.begin() + std::ptrdiff_t(at),
                           ilbm.begin() + std::ptrdiff_t(at + 4));
                for (int shift : {24, 16, 8, 0}) {
                    out.push_back(std::uint8_t(body->size() >> shift));
                }
                out.insert(out.end(), body->begin(), body->end());
                if (body->size() & 1) {
                    out.push_back(0);
                }
            }
        } else {
            out.insert(out.end(), ilbm.begin() + std::ptrdiff_t(at),
                       ilbm.begin() + std::ptrdiff_t(std::min(next, ilbm.size())));
        }
        at = next;
    }
    const std::size_t form = out.size() - 8;
    for (int k = 0; k < 4; ++k) {
        out[4 + std::size_t(k)] = std::uint8_t(form >> (24 - 8 * k));
    }
    return out;
}

// The body of chunk id, or none.
Bytes ChunkBody(const Bytes& ilbm, const char* id) {
    const std::string text = Text(ilbm);
    const std::size_t at = text.find(id, 12);
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t size = std::size_t(ilbm[at + 4]) << 24 | std::size_t(ilbm[at + 5]) << 16 |
                             std::size_t(ilbm[at + 6]) << 8 | ilbm[at + 7];
    return Bytes(ilbm.begin() + std::ptrdiff_t(at + 8),
                 ilbm.begin() + std::ptrdiff_t(at + 8 + size));
}

// Pictures of every kind, and of what FFmpeg makes of odd ones; the decoder
// of our own must give FFmpeg's pixels for each, so that a page (which
// cannot start FFmpeg) paints as the programs do.
TEST(BrushPicture, TheDecoderOfOurOwnGivesFfmpegsPixels) {
    if (Missing(QUADWISE_FFMPEG) || Missing(QUADWISE_PPMTOILBM)) {
        GTEST_SKIP() << "needs ffmpeg and ppmtoilbm";
    }
    TempDirectory scratch;
    std::vector<std::pair<std::string, Bytes>> pictures;
    for (Fixture& fixture : OwnFixtures()) {
        pictures.emplace_back(fixture.title, std::move(fixture.ilbm));
    }
    for (Fixture& fixture : NetpbmFixtures(scratch)) {
        pictures.emplace_back(fixture.title, std::move(fixture.ilbm));
    }
    // Random indices of 6 and 8 planes, read as they stand and, with the
    // view mode saying so, as HAM6 and HAM8 and as extra half-brite.
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (const int width : {1, 5, 17, 33}) {
        for (const int planes : {1, 3, 6, 8}) {
            std::vector<std::uint32_t> palette(std::size_t(1) << planes);
            for (std::uint32_t& colour : palette) {
                colour = (next() << 8 ^ next()) & 0xFFFFFF;
            }
            std::vector<std::uint8_t> indices(std::size_t(width) * 3);
            for (std::uint8_t& index : indices) {
                index = std::uint8_t(next() % palette.size());
            }
            for (const bool packed : {false, true}) {
                const std::string title = std::to_string(width) + " wide, " +
                                          std::to_string(planes) + " planes" +
                                          (packed ? ", packed" : "");
                const Bytes ilbm = IlbmIndexed(width, 3, planes, palette, indices, packed, false);
                const Bytes ham{0, 0, 0x08, 0x00}, halfBrite{0, 0, 0, 0x80};
                std::vector<std::pair<std::string, Bytes>> modes{{title, ilbm}};
                if (planes == 6 || planes == 8) {
                    modes.emplace_back(title + ", HAM", WithChunk(ilbm, "CAMG", &ham));
                }
                if (planes == 6) {
                    modes.emplace_back(title + ", half-brite", WithChunk(ilbm, "CAMG", &halfBrite));
                }
                // Each with a colour map of five colours, and with none at all.
                Bytes shortMap = ChunkBody(ilbm, "CMAP");
                shortMap.resize(std::min<std::size_t>(shortMap.size(), 15));
                for (const auto& [mode, picture] : modes) {
                    pictures.emplace_back(mode, picture);
                    pictures.emplace_back(mode + ", 5 colours",
                                          WithChunk(picture, "CMAP", &shortMap));
                    pictures.emplace_back(mode + ", no colours",
                                          WithChunk(picture, "CMAP", nullptr));
                }
            }
        }
    }
    // A mask plane after each row's planes, which shows nothing.
    {
        const int width = 17, planes = 2;
        const std::vector<std::uint8_t> indices{0, 1, 2, 3, 3, 2, 1, 0, 1, 1, 2, 2, 3, 3, 0, 0, 1,
                                                3, 3, 3, 2, 2, 2, 1, 1, 1, 0, 0, 0, 3, 2, 1, 0, 3};
        const Bytes ilbm = IlbmIndexed(width, 2, planes, {0x102030, 0xFF0000, 0x00FF00, 0x0000FF},
                                       indices, false, false);
        const Bytes body = ChunkBody(ilbm, "BODY");
        const std::size_t rowBytes = 4;
        Bytes masked;
        for (std::size_t row = 0; row < 2; ++row) {
            masked.insert(masked.end(), body.begin() + std::ptrdiff_t(row * planes * rowBytes),
                          body.begin() + std::ptrdiff_t((row + 1) * planes * rowBytes));
            masked.insert(masked.end(), {0xFF, 0x00, 0xAA, 0x55});
        }
        Bytes header = ChunkBody(ilbm, "BMHD");
        header[9] = 1;
        pictures.emplace_back("a mask plane",
                              WithChunk(WithChunk(ilbm, "BODY", &masked), "BMHD", &header));
    }
    for (const auto& [title, ilbm] : pictures) {
        SCOPED_TRACE(title);
        const std::string bytes = Text(ilbm);
        Image expected, own;
        Rgb zero{};
        std::string error, ownError;
        ASSERT_TRUE(DecodeIlbmBytes(bytes, expected, zero, error)) << error;
        ASSERT_TRUE(DecodeIlbmPixels(bytes, own, ownError)) << ownError;
        EXPECT_EQ(own.width, expected.width);
        EXPECT_EQ(own.height, expected.height);
        EXPECT_EQ(own.pixels, expected.pixels);
    }
}

TEST(BrushPicture, ColourZeroIsTheFirstEntryOfTheColourMap) {
    Rgb colour{9, 9, 9};
    EXPECT_TRUE(IlbmColourZero(
        Text(IlbmIndexed(2, 1, 1, {0x102030, 0xFFFFFF}, {0, 1}, false, false)), colour));
    EXPECT_EQ(colour, (Rgb{0x10, 0x20, 0x30}));
    // A 24-bit picture has no colour map; a cut one has none to read.
    EXPECT_FALSE(IlbmColourZero(Text(Ilbm24(1, 1, {1, 2, 3}, false)), colour));
    const Bytes whole = IlbmIndexed(2, 1, 1, {0x102030, 0xFFFFFF}, {0, 1}, false, false);
    const std::string cut = Text(whole).substr(0, Text(whole).find("CMAP") + 9);
    EXPECT_FALSE(IlbmColourZero(cut, colour));
}

TEST(BrushPicture, DamagedAndForeignPicturesAreRefusedWithAReason) {
    if (Missing(QUADWISE_FFMPEG)) {
        GTEST_SKIP() << "needs ffmpeg";
    }
    TempDirectory scratch;
    std::vector<std::uint8_t> deep(64 * 64 * 3, 0x5A);
    const Bytes whole = Ilbm24(64, 64, deep, false);
    Bytes huge = IlbmIndexed(2, 1, 1, {0, 0xFFFFFF}, {0, 1}, false, false);
    // The header's width and height (BMHD's first words) at their largest.
    const std::size_t header = Text(huge).find("BMHD") + 8;
    for (std::size_t k = 0; k < 4; ++k) {
        huge[header + k] = 0xFF;
    }
    // A body of the first bytes of its rows only, its chunk and FORM sizes
    // saying so: nothing is cut, the rows are missing.
    const auto shortBody = [](bool packed, std::size_t keep, Bytes replaced = {}) {
        std::vector<std::uint8_t> indices(64 * 64);
        for (std::size_t i = 0; i < indices.size(); ++i) {
            indices[i] = std::uint8_t(i % 4);
        }
        Bytes ilbm = IlbmIndexed(64, 64, 2, {0, 0xFF0000, 0xFF00, 0xFF}, indices, packed, false);
        const std::size_t body = Text(ilbm).find("BODY") + 8;
        ilbm.resize(body + keep);
        std::copy(replaced.begin(), replaced.end(), ilbm.begin() + std::ptrdiff_t(body));
        const auto put = [&ilbm](std::size_t at, std::size_t value) {
            for (std::size_t k = 0; k < 4; ++k) {
                ilbm[at + k] = std::uint8_t(value >> (24 - 8 * k));
            }
        };
        put(body - 4, keep);
        put(4, ilbm.size() - 8);
        return ilbm;
    };
    struct Case {
        const char* title;
        Bytes bytes;
        const char* says; // part of the reason
    };
    const Case cases[] = {
        {"a plain body of one row", shortBody(false, 16),
         "its picture data ends early (16 of 1024"},
        {"a packed body of a few rows", shortBody(true, 40), "its picture data ends early"},
        // Seven literal runs of 128 bytes (896 of the 1,024), then one
        // that promises 128 more and holds 2.
        {"a packed body whose last run is cut",
         shortBody(true, 7 * 129 + 3,
                   [] {
                       Bytes runs;
                       for (int run = 0; run < 8; ++run) {
                           runs.push_back(127);
                           runs.insert(runs.end(), run < 7 ? 128 : 2, 0x55);
                       }
                       return runs;
                   }()),
         "its picture data ends early (898 of 1024"},
        {"cut in half", Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() / 2)), ""},
        {"65535 x 65535 pixels", huge, ""},
        {"a sound, not a picture",
         {'F', 'O', 'R', 'M', 0, 0, 0, 4, '8', 'S', 'V', 'X'},
         "not an IFF ILBM picture"},
        {"empty", {}, "not an IFF ILBM picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string path = scratch.Join("damaged.iff");
        ASSERT_TRUE(WriteFileBytes(path, c.bytes));
        Image picture;
        Rgb zero{};
        std::string error;
        EXPECT_FALSE(DecodeIlbm(path, picture, zero, error));
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    Image picture;
    Rgb zero{};
    std::string error;
    EXPECT_FALSE(DecodeIlbm(scratch.Join("absent.iff"), picture, zero, error));
    EXPECT_EQ(error, "No such file or directory");
}

// A 3 x 2 picture: red, green, blue over colour zero (black), white, black.
Image Small() {
    return Image{3, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0}};
}

TEST(BrushPicture, BakingBordersFlatSidesAndStretchesRepeatsToPowersOfTwo) {
    constexpr std::uint32_t Surface = 0x336699;
    const Rgb surface{0x33, 0x66, 0x99};
    SceneBrush flat;
    flat.colour = Surface;
    BakeBrushPicture(flat, Small(), Rgb{0, 0, 0});
    // 3 + 2 -> 8 wide, the picture from column 2; 2 + 2 -> 4 high, from row 1.
    EXPECT_EQ(flat.width, 8u);
    EXPECT_EQ(flat.height, 4u);
    EXPECT_EQ(flat.left, 2u);
    EXPECT_EQ(flat.top, 1u);
    EXPECT_EQ(flat.across, 3u);
    EXPECT_EQ(flat.down, 2u);
    const Image baked{8, 4, flat.rgb};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            EXPECT_EQ(PixelAt(baked, x, y), inside ? PixelAt(Small(), x - 2, y - 1) : surface)
                << x << ", " << y;
        }
    }

    // Repeating across: 3 columns stretched to 4 (0, 0, 1, 2); down stays
    // bordered. Genlock shows the surface where colour zero was; inverse
    // video turns the rest.
    SceneBrush repeated;
    repeated.colour = Surface;
    repeated.wrapFlags = BrushRepeat | BrushGenlock | BrushInverse;
    BakeBrushPicture(repeated, Small(), Rgb{0, 0, 0});
    EXPECT_EQ(repeated.width, 4u);
    EXPECT_EQ(repeated.left, 0u);
    EXPECT_EQ(repeated.across, 4u);
    EXPECT_EQ(repeated.height, 2u);
    EXPECT_EQ(repeated.down, 2u);
    const Image turned{4, 2, repeated.rgb};
    const Rgb cyan{0, 255, 255}, magenta{255, 0, 255}, yellow{255, 255, 0}, black{0, 0, 0};
    const Rgb expected[2][4] = {{cyan, cyan, magenta, yellow}, {surface, surface, black, surface}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(PixelAt(turned, x, y), expected[y][x]) << x << ", " << y;
        }
    }
}

TEST(BrushPicture, AnAltitudePictureOfARaisedSquareTiltsNormalsOutwardAtItsEdges) {
    // Heights of 8 x 8 pixels, a white square from (2, 2) to (5, 5) on black.
    SceneBrush brush;
    brush.kind = BrushKind::Altitude;
    brush.width = brush.height = 8;
    brush.rgb.assign(8 * 8 * 3, 0);
    for (std::uint32_t y = 2; y <= 5; ++y) {
        for (std::uint32_t x = 2; x <= 5; ++x) {
            for (std::uint32_t k = 0; k < 3; ++k) {
                brush.rgb[(y * 8 + x) * 3 + k] = 255;
            }
        }
    }
    const Image normals = AltitudeNormals(brush);
    ASSERT_EQ(normals.width, 8);
    ASSERT_EQ(normals.height, 8);
    struct Tilt {
        int x, y;
        int right, up; // the sign of the normal's x and y: -1, 0 or 1
    };
    // The normal leans away from the square at its sides (up the picture at
    // its top rows) and stands straight out on the square and the ground.
    const Tilt tilts[] = {
        {1, 4, -1, 0}, {2, 4, -1, 0}, {5, 4, 1, 0},  {6, 4, 1, 0},  {4, 1, 0, 1},
        {4, 2, 0, 1},  {4, 5, 0, -1}, {4, 6, 0, -1}, {3, 3, 0, 0},  {4, 4, 0, 0},
        {0, 0, 0, 0},  {7, 7, 0, 0},  {0, 4, 0, 0},  {2, 2, -1, 1}, {5, 5, 1, -1},
    };
    const auto sign = [](int value) { return value > 128 ? 1 : (value < 127 ? -1 : 0); };
    for (const Tilt& tilt : tilts) {
        SCOPED_TRACE(std::to_string(tilt.x) + ", " + std::to_string(tilt.y));
        const Rgb n = PixelAt(normals, tilt.x, tilt.y);
        EXPECT_EQ(sign(n.r), tilt.right);
        EXPECT_EQ(sign(n.g), tilt.up);
        EXPECT_GT(n.b, 128);
        if (tilt.right == 0 && tilt.up == 0) {
            EXPECT_EQ(n, (Rgb{128, 128, 255})) << "straight out";
        }
    }
    // A step of the whole range between neighbours leans the normal by
    // atan(1/2) at the steepness chosen.
    const Rgb edge = PixelAt(normals, 1, 4);
    EXPECT_NEAR(std::atan2(-(edge.r / 127.5 - 1), edge.b / 127.5 - 1), std::atan(0.5), 0.01);
}

} // namespace
