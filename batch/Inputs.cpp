// Folders are walked the way fd and ripgrep do it: entries sorted by name so
// that two runs see the same order, symbolic links followed, and a link back
// to a folder on the current path reported as a loop once and not entered.
#include "batch/Inputs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <utility>

namespace quadwise {

// Trailing slashes are dropped, but a lone "/" is kept: "a/b//" gives "b", "/" gives "/", and
// "name" comes back unchanged.
std::string BaseName(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

namespace {

using FileKey = std::pair<dev_t, ino_t>;

// An empty folder returns the name alone, which is the case for relative paths at the top of a
// walk, and a folder that already ends in '/' gets no second slash: Join("out/", "x") gives
// "out/x".
std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Collects files and warnings into result across recursive Folder and Entry calls; ancestors is
// the stack of device and inode pairs of the folders on the current path.
class Walker {
  public:
    WalkResult result;

    void Folder(const std::string& path, const std::string& relative,
                std::vector<FileKey>& ancestors) {
        // An unreadable folder becomes a warning, and the walk goes on with its siblings.
        DIR* folder = ::opendir(path.c_str());
        if (folder == nullptr) {
            result.warnings.push_back("cannot read folder '" + path + "': " + std::strerror(errno));
            return;
        }
        // All names are read and the folder closed before recursing, so only one DIR is open at a
        // time, however deep the tree.
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(folder)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                names.emplace_back(entry->d_name);
            }
        }
        ::closedir(folder);
        // Strings compare byte by byte, so "B" sorts before "a".
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            Entry(Join(path, name), Join(relative, name), ancestors);
        }
    }

    void Entry(const std::string& path, const std::string& relative,
               std::vector<FileKey>& ancestors) {
        struct stat status;
        // stat follows symbolic links, so a link is treated as whatever it points to.
        if (::stat(path.c_str(), &status) != 0) {
            // A dangling link, or an entry that went away while walking.
            result.warnings.push_back("cannot read '" + path + "': " + std::strerror(errno));
            return;
        }
        if (S_ISDIR(status.st_mode)) {
            // Only folders on the current path are checked, so a folder reached through two
            // sibling links is walked once for each link.
            FileKey key{status.st_dev, status.st_ino};
            if (std::find(ancestors.begin(), ancestors.end(), key) != ancestors.end()) {
                result.warnings.push_back("symbolic link loop at '" + path + "', not entered");
                return;
            }
            // Pushing before and popping after the recursion keeps ancestors equal to the current
            // path.
            ancestors.push_back(key);
            Folder(path, relative, ancestors);
            ancestors.pop_back();
            return;
        }
        if (!S_ISREG(status.st_mode)) {
            return; // devices, pipes and sockets are no objects
        }
        BatchInput input;
        input.path = path;
        input.relative = relative;
        // Files that are not objects are still listed, with isObject false.
        input.isObject = IsTdddFile(path);
        result.files.push_back(std::move(input));
    }
};

} // namespace

// An object starts with "FORM" in bytes 0–3 and "TDDD" in bytes 8–11; bytes 4–7 are not checked,
// and a file that is unreadable or shorter than 12 bytes is not an object.
bool IsTdddFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    unsigned char header[12];
    const bool whole = std::fread(header, 1, sizeof header, file) == sizeof header;
    std::fclose(file);
    return whole && std::memcmp(header, "FORM", 4) == 0 && std::memcmp(header + 8, "TDDD", 4) == 0;
}

std::string OutputPathFor(const std::string& outputFolder, const std::string& relative,
                          const std::string& extension) {
    std::string path = relative;
    std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    // A leading dot names a hidden file, not an extension.
    std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // Only a dot inside the last component, and not at its start, begins an extension: with folder
    // "out", "sub/ship.iob" and ".lwo" give "out/sub/ship.lwo", ".hidden" gives "out/.hidden.lwo",
    // and "a.b/c" keeps its dot.
    if (dot != std::string::npos && dot > nameStart) {
        path.erase(dot);
    }
    return Join(outputFolder, path + extension);
}

WalkResult FindInputs(const std::vector<std::string>& inputs, const std::string& outputFolder,
                      const std::string& extension, const std::string& companionExtension) {
    Walker walker;
    for (const std::string& input : inputs) {
        struct stat status;
        // A missing input is counted and warned about, and the remaining inputs are still walked.
        if (::stat(input.c_str(), &status) != 0) {
            walker.result.warnings.push_back("cannot read '" + input +
                                             "': " + std::strerror(errno));
            ++walker.result.missingInputs;
            continue;
        }
        std::vector<FileKey> ancestors;
        if (S_ISDIR(status.st_mode)) {
            // The top folder itself is an ancestor, so a link inside it that points back to it is
            // reported as a loop.
            ancestors.push_back({status.st_dev, status.st_ino});
            walker.Folder(input, "", ancestors);
        } else {
            // A file named directly gets its base name as its relative path, so its output lands
            // at the top of the output folder.
            walker.Entry(input, BaseName(input), ancestors);
        }
    }

    // Sorted lists rather than maps: a library of thousands walks in little memory.
    WalkResult& result = walker.result;
    std::vector<FileKey> inputFiles;
    std::vector<std::size_t> objects;
    inputFiles.reserve(result.files.size());
    objects.reserve(result.files.size());
    for (std::size_t i = 0; i < result.files.size(); ++i) {
        BatchInput& file = result.files[i];
        struct stat status;
        // Inputs are recorded by device and inode, so an output that is the same file as an input
        // under another name or through a link is still caught; a file that can no longer be
        // stat'ed is left out.
        if (::stat(file.path.c_str(), &status) == 0) {
            inputFiles.push_back({status.st_dev, status.st_ino});
        }
        if (file.isObject) {
            file.output = OutputPathFor(outputFolder, file.relative, extension);
            objects.push_back(i);
        }
    }
    std::sort(inputFiles.begin(), inputFiles.end());
    // A path that does not exist yet is never an input.
    auto isInput = [&inputFiles](const std::string& path) {
        struct stat status;
        return ::stat(path.c_str(), &status) == 0 &&
               std::binary_search(inputFiles.begin(), inputFiles.end(),
                                  FileKey{status.st_dev, status.st_ino});
    };
    // Objects of one output stand together, each group in walking order.
    std::stable_sort(objects.begin(), objects.end(), [&result](std::size_t a, std::size_t b) {
        return result.files[a].output < result.files[b].output;
    });
    for (std::size_t first = 0; first < objects.size();) {
        const std::string& output = result.files[objects[first]].output;
        std::size_t end = first + 1;
        while (end < objects.size() && result.files[objects[end]].output == output) {
            ++end;
        }
        // Every member of a clash is marked with the others' paths: "ship.iob" and "ship.tdd" both
        // map to "out/ship.lwo", so each names the other.
        if (end - first > 1) {
            for (std::size_t k = first; k < end; ++k) {
                std::string others;
                for (std::size_t j = first; j < end; ++j) {
                    if (j != k) {
                        others +=
                            (others.empty() ? "'" : ", '") + result.files[objects[j]].path + "'";
                    }
                }
                result.files[objects[k]].problem =
                    "output '" + output + "' would also be written from " + others;
            }
        } else {
            BatchInput& file = result.files[objects[first]];
            std::vector<std::string> written = {output};
            if (!companionExtension.empty()) {
                written.push_back(OutputPathFor(outputFolder, file.relative, companionExtension));
            }
            // Both the output and any companion are checked; if both are inputs, the companion's
            // message is the one that remains.
            for (const std::string& path : written) {
                if (isInput(path)) {
                    file.problem = "output '" + path + "' is an input file and is not replaced";
                }
            }
        }
        first = end;
    }
    // The walker goes with this call: its list moves out instead of being copied.
    return std::move(result);
}

} // namespace quadwise
