// Folders are walked the way fd and ripgrep do it: entries sorted by name so
// that two runs see the same order, symbolic links followed, and a link back
// to a folder on the current path reported as a loop once and not entered.
#include "batch/Inputs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace quadwise {

namespace {

using FileKey = std::pair<dev_t, ino_t>;

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string BaseName(const std::string& path) {
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/') {
        trimmed.pop_back();
    }
    std::size_t slash = trimmed.rfind('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

class Walker {
  public:
    WalkResult result;

    void Folder(const std::string& path, const std::string& relative,
                std::vector<FileKey>& ancestors) {
        DIR* folder = ::opendir(path.c_str());
        if (folder == nullptr) {
            result.warnings.push_back("cannot read folder '" + path + "': " + std::strerror(errno));
            return;
        }
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(folder)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                names.emplace_back(entry->d_name);
            }
        }
        ::closedir(folder);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            Entry(Join(path, name), Join(relative, name), ancestors);
        }
    }

    void Entry(const std::string& path, const std::string& relative,
               std::vector<FileKey>& ancestors) {
        struct stat status;
        if (::stat(path.c_str(), &status) != 0) {
            // A dangling link, or an entry that went away while walking.
            result.warnings.push_back("cannot read '" + path + "': " + std::strerror(errno));
            return;
        }
        if (S_ISDIR(status.st_mode)) {
            FileKey key{status.st_dev, status.st_ino};
            if (std::find(ancestors.begin(), ancestors.end(), key) != ancestors.end()) {
                result.warnings.push_back("symbolic link loop at '" + path + "', not entered");
                return;
            }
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
        input.isObject = IsTdddFile(path);
        result.files.push_back(std::move(input));
    }
};

} // namespace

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
        if (::stat(input.c_str(), &status) != 0) {
            walker.result.warnings.push_back("cannot read '" + input +
                                             "': " + std::strerror(errno));
            ++walker.result.missingInputs;
            continue;
        }
        std::vector<FileKey> ancestors;
        if (S_ISDIR(status.st_mode)) {
            ancestors.push_back({status.st_dev, status.st_ino});
            walker.Folder(input, "", ancestors);
        } else {
            walker.Entry(input, BaseName(input), ancestors);
        }
    }

    WalkResult& result = walker.result;
    std::map<std::string, std::vector<std::size_t>> byOutput;
    std::set<FileKey> inputFiles;
    for (std::size_t i = 0; i < result.files.size(); ++i) {
        BatchInput& file = result.files[i];
        struct stat status;
        if (::stat(file.path.c_str(), &status) == 0) {
            inputFiles.insert({status.st_dev, status.st_ino});
        }
        if (file.isObject) {
            file.output = OutputPathFor(outputFolder, file.relative, extension);
            byOutput[file.output].push_back(i);
        }
    }
    for (const auto& [output, users] : byOutput) {
        if (users.size() > 1) {
            for (std::size_t user : users) {
                std::string others;
                for (std::size_t other : users) {
                    if (other != user) {
                        others += (others.empty() ? "'" : ", '") + result.files[other].path + "'";
                    }
                }
                result.files[user].problem =
                    "output '" + output + "' would also be written from " + others;
            }
            continue;
        }
        std::vector<std::string> written = {output};
        if (!companionExtension.empty()) {
            written.push_back(
                OutputPathFor(outputFolder, result.files[users[0]].relative, companionExtension));
        }
        for (const std::string& path : written) {
            struct stat status;
            if (::stat(path.c_str(), &status) == 0 &&
                inputFiles.count({status.st_dev, status.st_ino}) != 0) {
                result.files[users[0]].problem =
                    "output '" + path + "' is an input file and is not replaced";
            }
        }
    }
    return result;
}

} // namespace quadwise
