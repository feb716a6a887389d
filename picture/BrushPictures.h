// The pictures of a converted file's brushes: found on disk from the
// Amiga paths the objects give, decoded, and made into the one picture that
// every output paints with.
#pragma once

#include "mesh/Scene.h"
#include "picture/Image.h"

#include <functional>
#include <string>
#include <vector>

namespace quadwise {

// Where the picture named by an Amiga path ("Work:Brushes/Wood.iff", Latin-1)
// lies: in each folder in turn, the path without its volume, then each
// shorter tail of it ("Brushes/Wood.iff", "Wood.iff"), every part matched
// without regard to case, as Amiga file systems match names. Parts that are
// empty, "." or ".." are passed over, and a match that a symbolic link takes
// out of its folder is none, so that no name leads out of a folder. Empty when
// no regular file matches.
std::string FindBrushPicture(const std::string& amigaPath, const std::vector<std::string>& folders);

// The picture as every output takes it: inverse video turns its colours,
// genlock shows the surface's colour where the picture has its colour zero.
// Its width and height become powers of two, which every viewer samples as
// they are (WebGL 1 viewers would otherwise stretch them, mipmapped, to the
// power below): a direction the brush paints only within its rectangle is
// bordered by the surface's colour, at least a pixel on each side, its
// pixels kept; a direction that wraps or repeats is stretched, nearest pixel
// for pixel. Sets brush's picture, its size and its rectangle in it.
void BakeBrushPicture(SceneBrush& brush, const Image& picture, Rgb colourZero);

// The pictures a baked brush also needs where a format takes what it paints
// in another form (SceneBrush::gltfPng, opacityPng), as PNG; false with the
// reason in error when one cannot be encoded.
bool DeriveBrushPictures(SceneBrush& brush, std::string& error);

// A picture found for an Amiga path: its bytes, or why they cannot be read,
// and a key that two paths to one picture share, so that it decodes once.
struct FoundPicture {
    std::string key;
    std::string bytes;
    std::string error;
};
// Finds the picture an Amiga path names; false when there is none.
using PictureFinder = std::function<bool(const std::string& amigaPath, FoundPicture& found)>;

// A finder that looks beside the input (inputPath; none for an input that is
// no file) and then in brushFolders, as FindBrushPicture does.
PictureFinder FolderPictureFinder(const std::string& inputPath,
                                  const std::vector<std::string>& brushFolders);

// Finds, decodes and bakes the picture of every brush of scene, and encodes
// it as PNG. A brush whose picture is not found or cannot be read keeps none,
// with the reason in its problem: the surfaces it paints keep their colour.
void PaintBrushes(Scene& scene, const PictureFinder& find);

// image as an 8-bit RGB PNG in memory; false when libpng fails.
bool EncodePngBytes(const Image& image, std::vector<std::uint8_t>& png, std::string& error);

} // namespace quadwise
