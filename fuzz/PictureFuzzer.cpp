// The picture layer on hostile bytes. The first byte of an input chooses what
// the rest is:
//  0  the decoder's output for ParsePpm: a picture only when whole, its pixel
//     count its width times height, and a second reading of it (written back
//     at maxval 255) the same pixels; one byte more or less is no picture;
//  1  an ILBM for IlbmColourZero, a colour only from a "CMAP" of the bytes,
//     and for IlbmBodyWhole, whole only when its BODY's runs give every byte
//     of the rows its BMHD promises; a whole one decoded by DecodeIlbmPixels
//     into exactly its width times height pixels, or refused with a reason;
//  2  an Amiga path (at most the 255 bytes of a brush's name) looked up by
//     FindBrushPicture in a small tree made at start-up: nothing, or a
//     regular file whose real path lies inside the tree, named like the
//     path's last part, and never nothing for a name the tree holds;
//  3  a picture of up to 64 by 64 pixels and a brush's flags and colours for
//     BakeBrushPicture: powers of two, the rectangle inside, a flat direction
//     bordered by the surface's colour with the pixels kept, a stretched one
//     taking each pixel from its neighbourhood in the picture; then its PNG.
#include "FuzzSupport.h"

#include "mesh/BrushMap.h"
#include "mesh/Object.h"
#include "picture/BrushPictures.h"
#include "picture/IlbmDecoder.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace quadwise;

namespace {

// ---- PPM --------------------------------------------------------------------

void FuzzPpm(const std::string& bytes) {
    Image picture;
    const bool parsed = ParsePpm(bytes, picture);
    if (!parsed) {
        return;
    }
    if (bytes.compare(0, 2, "P6") != 0) {
        fuzzsupport::Fail("ParsePpm took bytes that do not start with P6");
    }
    if (picture.width < 1 || picture.height < 1 ||
        std::uint64_t(picture.width) * std::uint64_t(picture.height) > MostBrushPixels) {
        fuzzsupport::Fail("ParsePpm gave a picture of " + std::to_string(picture.width) + " by " +
                          std::to_string(picture.height));
    }
    const std::size_t samples = std::size_t(picture.width) * std::size_t(picture.height) * 3;
    if (picture.pixels.size() != samples || bytes.size() < samples) {
        fuzzsupport::Fail("ParsePpm gave " + std::to_string(picture.pixels.size()) +
                          " samples for " + std::to_string(samples));
    }
    // The same picture at maxval 255 reads back as it is.
    const std::string again = "P6\n" + std::to_string(picture.width) + " " +
                              std::to_string(picture.height) + "\n255\n" +
                              std::string(picture.pixels.begin(), picture.pixels.end());
    Image reread;
    if (!ParsePpm(again, reread) || reread.width != picture.width ||
        reread.height != picture.height || reread.pixels != picture.pixels) {
        fuzzsupport::Fail("a picture written back at maxval 255 does not read back the same");
    }
    // Whole or not at all: a byte more or a byte less is no picture.
    Image other;
    if (ParsePpm(bytes + '\0', other)) {
        fuzzsupport::Fail("ParsePpm took a picture with a byte after its pixels");
    }
    if (ParsePpm(bytes.substr(0, bytes.size() - 1), other)) {
        fuzzsupport::Fail("ParsePpm took a picture short of its last byte");
    }
}

// ---- ILBM bytes ---------------------------------------------------------------

void FuzzColourZero(const std::string& bytes) {
    Rgb colour{1, 2, 3};
    if (!IlbmColourZero(bytes, colour)) {
        return;
    }
    if (bytes.size() < 12 || bytes.compare(0, 4, "FORM") != 0 || bytes.compare(8, 4, "ILBM") != 0) {
        fuzzsupport::Fail("a colour zero from what is no FORM ILBM");
    }
    // The colour is the first three bytes of the body of a "CMAP" in the file.
    for (std::size_t at = 12; at + 11 <= bytes.size(); ++at) {
        if (bytes.compare(at, 4, "CMAP") == 0 && std::uint8_t(bytes[at + 8]) == colour.r &&
            std::uint8_t(bytes[at + 9]) == colour.g && std::uint8_t(bytes[at + 10]) == colour.b) {
            return;
        }
    }
    fuzzsupport::Fail("a colour zero that no CMAP of the bytes begins with");
}

std::uint32_t BigEndian(const std::string& bytes, std::size_t at, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value = value << 8 | std::uint8_t(bytes[at + i]);
    }
    return value;
}

// For an ILBM with a BMHD and a ByteRun1 BODY, the first of each in its FORM:
// the bytes its rows take (every plane and a mask plane, each row of each
// padded to a 16-bit word) and those its BODY gives from the bytes that are
// there. False for any other bytes.
bool RowBytes(const std::string& bytes, std::uint64_t& expected, std::uint64_t& held) {
    if (bytes.size() < 12 || bytes.compare(0, 4, "FORM") != 0 || bytes.compare(8, 4, "ILBM") != 0) {
        return false;
    }
    const std::size_t end = std::min<std::size_t>(bytes.size(), BigEndian(bytes, 4, 4) + 8ull);
    std::size_t header = 0, headerSize = 0, body = 0, bodySize = 0;
    for (std::size_t at = 12; at + 8 <= end;) {
        const std::size_t size = BigEndian(bytes, at + 4, 4);
        if (header == 0 && bytes.compare(at, 4, "BMHD") == 0) {
            header = at + 8;
            headerSize = std::min(size, end - header);
        }
        if (body == 0 && bytes.compare(at, 4, "BODY") == 0) {
            body = at + 8;
            bodySize = std::min(size, end - body);
        }
        if (size > end - at - 8) {
            break;
        }
        at += 8 + size + (size & 1);
    }
    if (header == 0 || headerSize < 20 || body == 0 || bytes[header + 10] != 1) {
        return false;
    }
    const std::uint64_t width = BigEndian(bytes, header, 2),
                        height = BigEndian(bytes, header + 2, 2);
    const std::uint64_t planes = std::uint8_t(bytes[header + 8]) + (bytes[header + 9] == 1 ? 1 : 0);
    expected = (width + 15) / 16 * 2 * planes * height;
    held = 0;
    // n below 128 copies the n + 1 bytes after it, above 128 repeats the next
    // byte 257 - n times, and 128 does nothing; a run counts what is there.
    const std::size_t bodyEnd = body + bodySize;
    for (std::size_t at = body; at < bodyEnd && held < expected;) {
        const auto n = std::uint8_t(bytes[at]);
        if (n < 128) {
            held += std::min<std::uint64_t>(n + 1, bodyEnd - at - 1);
            at += std::size_t(n) + 2;
        } else if (n > 128) {
            if (bodyEnd - at < 2) {
                break;
            }
            held += 257 - std::uint64_t(n);
            at += 2;
        } else {
            at += 1;
        }
    }
    return true;
}

void FuzzBodyWhole(const std::string& bytes) {
    std::string error;
    if (!IlbmBodyWhole(bytes, error)) {
        if (error.empty()) {
            fuzzsupport::Fail("IlbmBodyWhole refused a body without a reason");
        }
        return;
    }
    if (bytes.size() < 12 || bytes.compare(0, 4, "FORM") != 0 || bytes.compare(8, 4, "ILBM") != 0 ||
        bytes.find("BMHD", 12) == std::string::npos ||
        bytes.find("BODY", 12) == std::string::npos) {
        fuzzsupport::Fail("IlbmBodyWhole took what is no ILBM with a BMHD and a BODY");
    }
    std::uint64_t expected = 0, held = 0;
    if (RowBytes(bytes, expected, held) && held < expected) {
        fuzzsupport::Fail("IlbmBodyWhole took a ByteRun1 BODY that gives " + std::to_string(held) +
                          " of the " + std::to_string(expected) + " bytes of its rows");
    }
    Image picture;
    if (!DecodeIlbmPixels(bytes, picture, error)) {
        if (error.empty()) {
            fuzzsupport::Fail("DecodeIlbmPixels refused a picture without a reason");
        }
        return;
    }
    if (picture.width <= 0 || picture.height <= 0 ||
        std::uint64_t(picture.width) * std::uint64_t(picture.height) > MostBrushPixels ||
        picture.pixels.size() != std::size_t(picture.width) * std::size_t(picture.height) * 3) {
        fuzzsupport::Fail("DecodeIlbmPixels gave no whole picture");
    }
}

// ---- Finding a picture ------------------------------------------------------

// The tree FindBrushPicture searches, and a folder beside it that its symbolic
// links point into.
std::string base, tree, treeReal;
std::vector<std::string> folders;

void MakeFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fputs("FORM", file) < 0 || std::fclose(file) != 0) {
        fuzzsupport::Fail("cannot make " + path);
    }
}

void MakeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0) {
        fuzzsupport::Fail("cannot make the folder " + path);
    }
}

void MakeLink(const std::string& target, const std::string& path) {
    if (::symlink(target.c_str(), path.c_str()) != 0) {
        fuzzsupport::Fail("cannot make the link " + path);
    }
}

void RemoveTree() {
    std::error_code ignored;
    std::filesystem::remove_all(base, ignored);
}

void MakeTree() {
    const char* temporary = std::getenv("TMPDIR");
    std::string pattern =
        std::string(temporary != nullptr && *temporary != 0 ? temporary : "/tmp") +
        "/quadwise-pictures-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (::mkdtemp(name.data()) == nullptr) {
        fuzzsupport::Fail("cannot make a folder from " + pattern);
    }
    base = name.data();
    std::atexit(RemoveTree);
    tree = base + "/tree";
    const std::string outside = base + "/outside", brushes = tree + "/Brushes";
    for (const std::string& folder : {tree, outside, brushes, brushes + "/Sub",
                                      brushes + "/Folder.iff", brushes + "/\303\234ber"}) {
        MakeFolder(folder);
    }
    for (const std::string& file :
         {tree + "/Top.iff", brushes + "/Wood.iff", brushes + "/wood.IFF",
          // Ä in UTF-8, and Ö as an Amiga (Latin-1) name would be on disk.
          brushes + "/\xC3\x84pfel.iff", brushes + "/\xD6l.iff", brushes + "/Sub/Deep.ilbm",
          brushes + "/Folder.iff/Inner.iff", brushes + "/\303\234ber/Stern.iff",
          outside + "/secret.iff", outside + "/wood.iff"}) {
        MakeFile(file);
    }
    // A loop inside the tree, links that lead out of it, and one to nothing.
    MakeLink("..", brushes + "/Sub/Loop");
    MakeLink("../../outside/secret.iff", brushes + "/Escape.iff");
    MakeLink("../../outside", brushes + "/Away");
    MakeLink("Missing.iff", brushes + "/Dangling.iff");
    char real[PATH_MAX];
    if (::realpath(tree.c_str(), real) == nullptr) {
        fuzzsupport::Fail("cannot resolve " + tree);
    }
    treeReal = std::string(real) + "/";
    folders = {tree + "/", brushes};
}

// ASCII and Latin-1 capitals made small, as the Amiga compares names.
std::string Latin1Folded(std::string name) {
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 0xC0 && byte <= 0xDE && byte != 0xD7)) {
            c = char(byte + 0x20);
        }
    }
    return name;
}

// A path as a report can show it: bytes other than printable ASCII as \xNN.
std::string Escaped(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            shown += c;
        } else {
            shown += std::string("\\x") + digits[byte >> 4] + digits[byte & 15];
        }
    }
    return shown;
}

bool PrintableAscii(const std::string& text) {
    for (const char c : text) {
        if (c < 0x20 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

void FuzzFind(std::string amigaPath) {
    // A brush's name is at most 255 bytes.
    if (amigaPath.size() > 255) {
        amigaPath.resize(255);
    }
    const std::string found = FindBrushPicture(amigaPath, folders);
    // The last part of the path: after the volume, skipping empty parts and
    // those that would climb out of a folder.
    const std::size_t colon = amigaPath.rfind(':');
    const std::string path = colon == std::string::npos ? amigaPath : amigaPath.substr(colon + 1);
    std::string last;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        const std::string part = path.substr(start, slash - start);
        if (!part.empty() && part != "." && part != "..") {
            last = part;
        }
        start = slash + 1;
    }
    const std::string folded = Latin1Folded(last);
    if (found.empty()) {
        // Names that a folder of the tree holds as a regular file.
        for (const char* held : {"wood.iff", "top.iff", "\xE4pfel.iff", "\xF6l.iff"}) {
            if (folded == held) {
                fuzzsupport::Fail("'" + Escaped(amigaPath) +
                                  "' finds nothing, but the tree holds " + Escaped(held));
            }
        }
        return;
    }
    struct stat status {};
    if (::stat(found.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        fuzzsupport::Fail("'" + Escaped(amigaPath) + "' finds " + Escaped(found) +
                          ", which is no regular file");
    }
    char real[PATH_MAX];
    if (::realpath(found.c_str(), real) == nullptr ||
        std::string(real).compare(0, treeReal.size(), treeReal) != 0) {
        fuzzsupport::Fail("'" + Escaped(amigaPath) + "' finds " + Escaped(found) +
                          ", outside the tree");
    }
    if (found.compare(0, folders[0].size(), folders[0]) != 0 &&
        found.compare(0, folders[1].size(), folders[1]) != 0) {
        fuzzsupport::Fail("'" + Escaped(amigaPath) + "' finds " + Escaped(found) +
                          ", in no folder it was given");
    }
    if (PrintableAscii(last)) {
        const std::string name = found.substr(found.rfind('/') + 1);
        if (Latin1Folded(name) != folded) {
            fuzzsupport::Fail("'" + Escaped(amigaPath) + "' finds " + Escaped(found) +
                              ", another name");
        }
    }
}

// ---- Baking -----------------------------------------------------------------

bool PowerOfTwo(std::uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

Rgb Stored(const SceneBrush& brush, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* at = &brush.rgb[(std::size_t(y) * brush.width + x) * 3];
    return {at[0], at[1], at[2]};
}

// What a picture's pixel shows once baked: the surface for genlock's colour
// zero, else the pixel, turned by inverse video.
Rgb Shown(const SceneBrush& brush, Rgb pixel, Rgb colourZero, Rgb surface) {
    if ((brush.wrapFlags & BrushGenlock) != 0 && pixel == colourZero) {
        return surface;
    }
    if ((brush.wrapFlags & BrushInverse) != 0) {
        return {std::uint8_t(255 - pixel.r), std::uint8_t(255 - pixel.g),
                std::uint8_t(255 - pixel.b)};
    }
    return pixel;
}

// One direction of the baked picture against the picture's size: a power of
// two, the rectangle inside; spanning it all where the brush paints beyond,
// else the pixels as they are with at least a pixel of border either side.
void CheckLayout(const char* direction, std::uint32_t size, bool beyond, std::uint32_t stored,
                 std::uint32_t start, std::uint32_t span) {
    const std::string what = std::string(direction) + ": " + std::to_string(size) +
                             " pixels stored as " + std::to_string(stored) + ", from " +
                             std::to_string(start) + " over " + std::to_string(span);
    if (!PowerOfTwo(stored) || start > stored || span > stored - start) {
        fuzzsupport::Fail(what);
    }
    if (beyond ? start != 0 || span != stored || stored < size
               : span != size || start < 1 || stored - start - span < 1) {
        fuzzsupport::Fail(what);
    }
}

// The source pixels a stored one may come from: the one it shows as it is,
// or for a stretched direction the nearest by scale and its neighbours.
void Candidates(std::uint32_t at, std::uint32_t start, std::uint32_t span, std::uint32_t size,
                bool beyond, std::int64_t& low, std::int64_t& high) {
    if (!beyond) {
        low = high = std::int64_t(at) - std::int64_t(start);
        return;
    }
    const std::int64_t scaled = std::int64_t(std::uint64_t(at) * size / span);
    low = scaled > 0 ? scaled - 1 : 0;
    high = scaled + 1 < std::int64_t(size) ? scaled + 1 : std::int64_t(size) - 1;
}

void FuzzBake(const std::uint8_t* data, std::size_t size) {
    if (size < 10) {
        return;
    }
    SceneBrush brush;
    brush.wrapFlags = std::uint16_t(data[0] << 8 | data[1]);
    brush.colour = std::uint32_t(data[2]) << 16 | std::uint32_t(data[3]) << 8 | data[4];
    const Rgb colourZero{data[5], data[6], data[7]};
    Image picture;
    picture.width = 1 + data[8] % 64;
    picture.height = 1 + data[9] % 64;
    // The pixels from the rest, over and over, black where there is none.
    data += 10;
    size -= 10;
    picture.pixels.resize(std::size_t(picture.width) * std::size_t(picture.height) * 3);
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        picture.pixels[i] = size > 0 ? data[i % size] : 0;
    }
    BakeBrushPicture(brush, picture, colourZero);
    const bool across = PaintsBeyondAcross(brush), down = PaintsBeyondDown(brush);
    CheckLayout("across", std::uint32_t(picture.width), across, brush.width, brush.left,
                brush.across);
    CheckLayout("down", std::uint32_t(picture.height), down, brush.height, brush.top, brush.down);
    if (brush.rgb.size() != std::size_t(brush.width) * brush.height * 3) {
        fuzzsupport::Fail("a baked picture of " + std::to_string(brush.rgb.size()) + " bytes for " +
                          std::to_string(brush.width) + " by " + std::to_string(brush.height));
    }
    const Rgb surface{std::uint8_t(brush.colour >> 16), std::uint8_t(brush.colour >> 8),
                      std::uint8_t(brush.colour)};
    for (std::uint32_t y = 0; y < brush.height; ++y) {
        for (std::uint32_t x = 0; x < brush.width; ++x) {
            const Rgb pixel = Stored(brush, x, y);
            const bool inside = x >= brush.left && x - brush.left < brush.across &&
                                y >= brush.top && y - brush.top < brush.down;
            if (!inside) {
                if (pixel != surface) {
                    fuzzsupport::Fail("the border at " + std::to_string(x) + ", " +
                                      std::to_string(y) + " is not the surface's colour");
                }
                continue;
            }
            std::int64_t x0, x1, y0, y1;
            Candidates(x, brush.left, brush.across, std::uint32_t(picture.width), across, x0, x1);
            Candidates(y, brush.top, brush.down, std::uint32_t(picture.height), down, y0, y1);
            bool matched = false;
            for (std::int64_t sy = y0; sy <= y1 && !matched; ++sy) {
                for (std::int64_t sx = x0; sx <= x1 && !matched; ++sx) {
                    matched = Shown(brush, PixelAt(picture, int(sx), int(sy)), colourZero,
                                    surface) == pixel;
                }
            }
            if (!matched) {
                fuzzsupport::Fail("the baked pixel at " + std::to_string(x) + ", " +
                                  std::to_string(y) + " is no pixel of the picture near it");
            }
        }
    }
    // Its PNG: the signature and a header of the baked size.
    std::vector<std::uint8_t> png;
    std::string error;
    const Image baked{int(brush.width), int(brush.height), brush.rgb};
    if (!EncodePngBytes(baked, png, error)) {
        fuzzsupport::Fail("the baked picture does not encode: " + error);
    }
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto u32 = [&png](std::size_t at) {
        return std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 |
               std::uint32_t(png[at + 2]) << 8 | png[at + 3];
    };
    if (png.size() < 33 || std::memcmp(png.data(), signature, 8) != 0 ||
        std::memcmp(png.data() + 12, "IHDR", 4) != 0 || u32(16) != brush.width ||
        u32(20) != brush.height) {
        fuzzsupport::Fail("the PNG of the baked picture has not its size");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::SetUp();
    MakeTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] & 3) {
    case 0:
        FuzzPpm(rest);
        break;
    case 1:
        FuzzColourZero(rest);
        FuzzBodyWhole(rest);
        break;
    case 2:
        FuzzFind(rest);
        break;
    default:
        FuzzBake(data + 1, size - 1);
        break;
    }
    return 0;
}
