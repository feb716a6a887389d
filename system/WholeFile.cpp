/*
 * Writes a file by way of a temporary beside it. The caller's writer fills the temporary, then
 * fclose flushes it, and only a temporary that was fully written and closed is renamed over the
 * path. Every failure removes the temporary and leaves a message in error.
 */
#include "system/WholeFile.h"

#include <cerrno>
#include <cstring>

namespace quadwise {

std::string WholeFileTemporary(const std::string& path) {
    return path + ".tmp";
}

bool WriteWholeFile(const std::string& path,
                    const std::function<bool(std::FILE* file, std::string& why)>& write,
                    std::string& error) {
    const std::string temporary = WholeFileTemporary(path);
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot create '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::string why;
    // errno is cleared so that a nonzero value after the write and the close came from them, not
    // from an earlier call.
    errno = 0;
    const bool written = write(file, why) && std::ferror(file) == 0;
    // Data still buffered is written by fclose, so its result counts too.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        // The writer's own reason comes first, then errno, then a generic text when neither tells
        // anything.
        error = "cannot write '" + path + "': " +
                (!why.empty() ? why
                 : errno != 0 ? std::strerror(errno)
                              : "write failed");
        std::remove(temporary.c_str());
        return false;
    }
    // The rename is the only step that touches path, so until it succeeds the old file stays as it
    // was.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot replace '" + path + "': " + std::strerror(errno);
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string& error) {
    return WriteWholeFile(
        path,
        [&bytes](std::FILE* file, std::string&) {
            // Success needs fwrite to take every byte. An empty string writes nothing and yields
            // an empty file.
            return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        },
        error);
}

} // namespace quadwise
