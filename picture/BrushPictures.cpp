/*
 * Turns the Amiga paths of a scene's brushes into baked PNG pictures. FindBrushPicture splits a
 * path into parts and walks each folder with MatchEntry, a case-blind lookup by Folded names, and
 * keeps only a regular file that Inside shows lies within that folder. PaintBrushes asks a
 * PictureFinder for each brush; FolderPictureFinder's finder wraps FindBrushPicture and
 * ReadIlbmFile. PaintBrushes decodes each found key once through a map, BakeBrushPicture lays the
 * picture out at power-of-two sizes with LayOut, and EncodePngBytes and DeriveBrushPictures fill
 * the brush's PNGs. libpng reports a failure by a long jump from OnPngError back to the setjmp in
 * EncodePngBytes.
 */
#include "picture/BrushPictures.h"

#include "mesh/BrushMap.h"
#include "picture/DerivedPictures.h"
#include "picture/IlbmDecoder.h"
#include "system/Text.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <sys/stat.h>

namespace quadwise {

namespace {

// Names as UTF-8 with ASCII and Latin-1 capitals made small, byte by byte:
// U+00C0 to U+00DE (but U+00D7, the multiplication sign) are C3 80 to C3 9E.
std::string Folded(std::string name) {
    // Only bytes are compared, so the name must already be UTF-8: "É" (C3 89) becomes "é" (C3 A9),
    // and characters with any other lead byte stay as they are.
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte >= 'A' && byte <= 'Z') {
            name[i] = char(byte + 0x20);
        } else if (byte == 0xC3 && i + 1 < name.size()) {
            const auto next = static_cast<unsigned char>(name[i + 1]);
            if (next >= 0x80 && next <= 0x9E && next != 0x97) {
                name[i + 1] = char(next + 0x20);
            }
            // The second byte has been dealt with, so it is stepped over.
            ++i;
        }
    }
    return name;
}

bool IsRegularFile(const std::string& path) {
    struct stat status {};
    // stat follows links, so a link to a regular file counts as one.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Whether path, its links followed, lies inside folder, its links followed:
// a name from a file must not reach, through a link, what lies beyond the
// folders the user gave.
bool Inside(const std::string& path, const std::string& folder) {
    char* real = ::realpath(path.c_str(), nullptr);
    char* base = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    bool inside = false;
    if (real != nullptr && base != nullptr) {
        // A root of "/" becomes empty, so the test below needs only a leading '/'.
        const std::string file = real, root = std::string(base) == "/" ? "" : base;
        // The byte after the root must be '/'. With root "/home/a", "/home/ab/x" fails and
        // "/home/a/x" passes. The folder itself, with no byte after the root, is never inside.
        inside = file.size() > root.size() + 1 && file.compare(0, root.size(), root) == 0 &&
                 file[root.size()] == '/';
    }
    std::free(real);
    std::free(base);
    return inside;
}

// The entry of folder whose name is part: the same bytes if there is one,
// else the first in byte order of those that match without regard to case.
std::string MatchEntry(const std::string& folder, const std::string& part) {
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) {
        return "";
    }
    // The wanted part is Latin-1 and the entries are system text, so both are made UTF-8 before
    // folding, and the same letter then compares equal.
    const std::string wanted = Folded(Utf8FromLatin1(part));
    std::string best;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        // An exact byte match ends the search at once, ahead of any case-blind match already kept.
        if (name == part) {
            best = name;
            break;
        }
        // Among case-blind matches the smallest name in byte order is kept, so the choice does not
        // depend on the order readdir gives.
        if (Folded(Utf8FromSystemText(name)) == wanted && (best.empty() || name < best)) {
            best = name;
        }
    }
    ::closedir(directory);
    return best;
}

std::string Joined(const std::string& folder, const std::string& name) {
    // An empty folder yields the bare name, a path relative to the working folder.
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

void OnPngError(png_structp png, png_const_charp message) {
    auto* said = static_cast<std::string*>(png_get_error_ptr(png));
    *said = message;
    // png_longjmp does not return: control resumes at the setjmp in EncodePngBytes, which then
    // returns false.
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void AppendPng(png_structp png, png_bytep data, png_size_t length) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    // Each chunk libpng writes is appended, so the vector holds the whole PNG once png_write_end
    // returns.
    bytes->insert(bytes->end(), data, data + length);
}

void FlushPng(png_structp) {}

} // namespace

std::string FindBrushPicture(const std::string& amigaPath,
                             const std::vector<std::string>& folders) {
    const std::size_t colon = amigaPath.rfind(':');
    // Only the text after the last colon is kept: "Work:Brushes/Wood.iff" gives
    // "Brushes/Wood.iff".
    const std::string path = colon == std::string::npos ? amigaPath : amigaPath.substr(colon + 1);
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The "<=" also yields the last part of a path with no slash. start passes the size only after
    // that last part. "Brushes/Wood.iff" gives Brushes and Wood.iff; an empty path gives no parts,
    // and nothing is found.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            slash = path.size();
        }
        const std::string part = path.substr(start, slash - start);
        if (!part.empty() && part != "." && part != "..") {
            parts.push_back(part);
        }
        start = slash + 1;
    }
    for (const std::string& folder : folders) {
        // first picks the tail to try, longest first, so a folder's fullest matching path wins
        // over a bare file name.
        for (std::size_t first = 0; first < parts.size(); ++first) {
            std::string at = folder;
            bool found = true;
            for (std::size_t i = first; i < parts.size() && found; ++i) {
                // An empty folder is searched as the working folder.
                const std::string entry = MatchEntry(at.empty() ? "." : at, parts[i]);
                found = !entry.empty();
                at = Joined(at, entry);
            }
            // A tail whose parts all match may still end at a folder, or reach outside through a
            // link; then the next tail is tried.
            if (found && IsRegularFile(at) && Inside(at, folder)) {
                return at;
            }
        }
    }
    return "";
}

namespace {

std::uint32_t PowerOfTwoFrom(std::uint32_t size) {
    // 0 and 1 give 1; 5 gives 8.
    std::uint32_t power = 1;
    while (power < size) {
        power *= 2;
    }
    return power;
}

// One direction of the stored picture from size source pixels: a direction
// painted beyond the rectangle is stretched to a power of two, pixel by
// nearest pixel; one painted only within it keeps its pixels and is bordered
// on both sides up to a power of two. source gives the source pixel of each
// stored one, or -1 for the border.
void LayOut(std::uint32_t size, bool paintsBeyond, std::uint32_t& stored, std::uint32_t& start,
            std::uint32_t& span, std::vector<std::int64_t>& source) {
    // For 100 bordered pixels, 102 rounds up to 128 and start is 14, so source[14] to source[113]
    // are pixels 0 to 99, with 14 border pixels on each side. The added 2 keeps a border pixel on
    // each side, so 128 bordered pixels are stored in 256.
    stored = PowerOfTwoFrom(paintsBeyond ? size : size + 2);
    start = paintsBeyond ? 0 : (stored - size) / 2;
    span = paintsBeyond ? stored : size;
    source.assign(stored, -1);
    for (std::uint32_t i = 0; i < span; ++i) {
        // Stretching 100 pixels over 128, stored pixel i takes source i*100/128, rounded down, so
        // pixel 127 takes 99. The product is formed in 64 bits.
        source[start + i] = std::int64_t(std::uint64_t(i) * size / span);
    }
}

} // namespace

void BakeBrushPicture(SceneBrush& brush, const Image& picture, Rgb colourZero) {
    std::vector<std::int64_t> column, row;
    LayOut(std::uint32_t(picture.width), PaintsBeyondAcross(brush), brush.width, brush.left,
           brush.across, column);
    LayOut(std::uint32_t(picture.height), PaintsBeyondDown(brush), brush.height, brush.top,
           brush.down, row);
    // brush.colour holds red, green and blue in bits 16, 8 and 0 upward.
    const std::uint8_t surface[3] = {std::uint8_t(brush.colour >> 16),
                                     std::uint8_t(brush.colour >> 8), std::uint8_t(brush.colour)};
    brush.rgb.assign(std::size_t(brush.width) * brush.height * 3, 0);
    for (std::uint32_t y = 0; y < brush.height; ++y) {
        for (std::uint32_t x = 0; x < brush.width; ++x) {
            std::uint8_t* out = &brush.rgb[(std::size_t(y) * brush.width + x) * 3];
            // A border pixel, where either direction has no source, takes the surface colour.
            if (column[x] < 0 || row[y] < 0) {
                std::copy(surface, surface + 3, out);
                continue;
            }
            const Rgb pixel = PixelAt(picture, int(column[x]), int(row[y]));
            // Genlock is tested first, so a pixel of colour zero shows the surface colour unturned
            // even under inverse video.
            if ((brush.wrapFlags & BrushGenlock) != 0 && pixel == colourZero) {
                std::copy(surface, surface + 3, out);
            } else if ((brush.wrapFlags & BrushInverse) != 0) {
                out[0] = std::uint8_t(255 - pixel.r);
                out[1] = std::uint8_t(255 - pixel.g);
                out[2] = std::uint8_t(255 - pixel.b);
            } else {
                out[0] = pixel.r;
                out[1] = pixel.g;
                out[2] = pixel.b;
            }
        }
    }
}

bool EncodePngBytes(const Image& image, std::vector<std::uint8_t>& png, std::string& error) {
    // Cleared first, so png holds only this image, and nothing after a failure.
    png.clear();
    png_structp writer =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
    png_infop info = writer != nullptr ? png_create_info_struct(writer) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&writer, nullptr);
        error = "cannot start the PNG encoder";
        return false;
    }
    // Any libpng call below may jump back here. The structures are freed and png emptied before
    // returning false, with error holding libpng's message.
    if (setjmp(png_jmpbuf(writer))) {
        png_destroy_write_struct(&writer, &info);
        png.clear();
        return false;
    }
    png_set_write_fn(writer, &png, AppendPng, FlushPng);
    png_set_IHDR(writer, info, png_uint_32(image.width), png_uint_32(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(writer, info);
    // image.pixels must hold width*height*3 bytes, row after row.
    const std::size_t rowBytes = std::size_t(image.width) * 3;
    for (int row = 0; row < image.height; ++row) {
        png_write_row(writer, image.pixels.data() + std::size_t(row) * rowBytes);
    }
    png_write_end(writer, nullptr);
    png_destroy_write_struct(&writer, &info);
    return true;
}

bool DeriveBrushPictures(SceneBrush& brush, std::string& error) {
    switch (brush.kind) {
    case BrushKind::Reflect:
        // These read the baked picture in brush.rgb, so BakeBrushPicture must come first.
        return EncodePngBytes(MetalAndRoughness(brush), brush.gltfPng, error);
    case BrushKind::Filter:
        // If the first encoding fails, the second is not tried, and error keeps the first reason.
        return EncodePngBytes(FilterBrightness(brush), brush.gltfPng, error) &&
               EncodePngBytes(FilterOpacity(brush), brush.opacityPng, error);
    case BrushKind::Altitude:
        return EncodePngBytes(AltitudeNormals(brush), brush.gltfPng, error);
    case BrushKind::Colour:
    // Colour and reflection brushes paint with brush.png alone.
    case BrushKind::Reflection:
        break;
    }
    return true;
}

PictureFinder FolderPictureFinder(const std::string& inputPath,
                                  const std::vector<std::string>& brushFolders) {
    std::vector<std::string> folders;
    if (!inputPath.empty()) {
        const std::size_t slash = inputPath.rfind('/');
        // The input's folder keeps its trailing slash; an input name with no slash lies in ".".
        // That folder is searched before brushFolders.
        folders.push_back(slash == std::string::npos ? "." : inputPath.substr(0, slash + 1));
    }
    folders.insert(folders.end(), brushFolders.begin(), brushFolders.end());
    // The lambda captures folders by value, so the finder outlives its arguments.
    return [folders](const std::string& amigaPath, FoundPicture& found) {
        // The found path is the key, so two Amiga paths that reach one file share a decode in
        // PaintBrushes.
        found.key = FindBrushPicture(amigaPath, folders);
        if (found.key.empty()) {
            return false;
        }
        // A file that is found but cannot be read still gives true, with the reason in
        // found.error, so the brush is reported as unreadable rather than not found.
        ReadIlbmFile(found.key, found.bytes, found.error);
        return true;
    };
}

void PaintBrushes(Scene& scene, const PictureFinder& find) {
    // Brushes of one picture decode it once.
    struct Decoded {
        bool read = false;
        Image picture;
        Rgb colourZero{0, 0, 0};
        std::string error;
    };
    std::map<std::string, Decoded> decoded;
    for (SceneBrush& brush : scene.brushes) {
        FoundPicture found;
        if (!find(brush.name, found)) {
            brush.problem = "not found";
            continue;
        }
        // Only the first brush of a key reads and decodes; later brushes reuse that result,
        // failure included.
        auto [at, added] = decoded.try_emplace(found.key);
        Decoded& picture = at->second;
        if (added) {
            picture.error = found.error;
            // A read error skips decoding, and picture.error keeps that reason; otherwise
            // DecodeIlbmBytes fills picture.error when it fails.
            picture.read =
                found.error.empty() &&
                DecodeIlbmBytes(found.bytes, picture.picture, picture.colourZero, picture.error);
        }
        if (!picture.read) {
            brush.problem = "cannot be read: " + picture.error;
            continue;
        }
        std::string error;
        BakeBrushPicture(brush, picture.picture, picture.colourZero);
        Image baked{int(brush.width), int(brush.height), brush.rgb};
        // A failure in either encoding clears every picture of the brush and zeroes its size, so
        // no output paints with a partial brush.
        if (!EncodePngBytes(baked, brush.png, error) || !DeriveBrushPictures(brush, error)) {
            brush.problem = "cannot be encoded as PNG: " + error;
            brush.rgb.clear();
            brush.png.clear();
            brush.gltfPng.clear();
            brush.opacityPng.clear();
            brush.width = brush.height = 0;
        }
    }
}

} // namespace quadwise
