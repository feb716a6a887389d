// Files written whole or not at all: the bytes go under a temporary name
// beside the file (its name and ".tmp"), which is renamed to it only when
// complete, so the file never holds half of what was meant (the pattern of
// rsync and install). On failure the file is as it was and no temporary is left.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace quadwise {

// The temporary name WriteWholeFile uses for path.
std::string WholeFileTemporary(const std::string& path);

// write puts the file's bytes into the open temporary and returns false when
// it could not, with its reason in why (empty: the system's errno tells).
// False with the reason in error when the file cannot be created, written or
// renamed into place.
bool WriteWholeFile(const std::string& path,
                    const std::function<bool(std::FILE* file, std::string& why)>& write,
                    std::string& error);
bool WriteWholeFile(const std::string& path, const std::string& bytes, std::string& error);

} // namespace quadwise
