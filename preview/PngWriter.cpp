// PNG output through libpng. libpng reports a failure by longjmp, so all of
// its work happens in one frame holding no object with a destructor; the
// caller owns the file and the strings.
#include "preview/PngWriter.h"

#include "system/WholeFile.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace quadwise {
namespace {

constexpr std::size_t MessageSize = 256;

// libpng's error handler: keep the message for the caller, then jump back to
// the setjmp in EncodePng. It must not return.
void OnPngError(png_structp png, png_const_charp message) {
    char* buffer = static_cast<char*>(png_get_error_ptr(png));
    std::snprintf(buffer, MessageSize, "%s", message);
    png_longjmp(png, 1);
}

// Warnings do not stop the picture and nobody would read them.
void OnPngWarning(png_structp, png_const_charp) {}

// Encodes image into file; on failure returns false with libpng's reason in
// message, which holds MessageSize bytes.
bool EncodePng(std::FILE* file, const Image& image, char* message) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, message, OnPngError, OnPngWarning);
    if (png == nullptr) {
        std::snprintf(message, MessageSize, "cannot start the PNG encoder");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(message, MessageSize, "cannot start the PNG encoder");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
                 static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Thumbnails are flat-shaded areas on a flat background, whose repeated
    // pixels the fastest zlib level finds unfiltered: smaller files than with
    // the left-neighbour filter, in about two thirds of the time. A smaller
    // match table than zlib's default costs nothing in size and spares
    // clearing it for every picture.
    png_set_compression_level(png, 1);
    png_set_compression_mem_level(png, 6);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 3;
    for (int row = 0; row < image.height; ++row) {
        png_write_row(png, image.pixels.data() + static_cast<std::size_t>(row) * rowBytes);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool WritePng(const Image& image, const std::string& path, std::string& error) {
    if (image.width < 1 || image.height < 1) {
        error = "cannot write '" + path + "': the image is empty";
        return false;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(image.width) * 3;
    if (image.pixels.size() % rowBytes != 0 ||
        image.pixels.size() / rowBytes != static_cast<std::size_t>(image.height)) {
        error = "cannot write '" + path + "': the pixels do not match " +
                std::to_string(image.width) + " x " + std::to_string(image.height);
        return false;
    }

    return WriteWholeFile(
        path,
        [&image](std::FILE* file, std::string& why) {
            char message[MessageSize] = "";
            if (!EncodePng(file, image, message)) {
                why = message;
                return false;
            }
            return true;
        },
        error);
}

} // namespace quadwise
