// Real files for tests that need them: a unique temporary file or directory that
// is removed again when the test ends, and whole-file byte I/O for fixtures and
// for re-reading what the program wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

// A new empty file with a unique name in the system's temporary directory; the
// name ends with suffix. The file is removed by the destructor.
class TempFile {
  public:
    explicit TempFile(const std::string& suffix = "");
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& Path() const { return path; }
    const char* CPath() const { return path.c_str(); }

  private:
    std::string path;
};

// A new empty directory with a unique name; removed with all its contents by
// the destructor.
class TempDirectory {
  public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::string& Path() const { return path; }
    // The path of name inside the directory (nothing is created).
    std::string Join(const std::string& name) const { return path + "/" + name; }

  private:
    std::string path;
};

// Replaces the file's contents with bytes; false when the file cannot be written.
bool WriteFileBytes(const std::string& path, const Bytes& bytes);
// The whole file; empty when it cannot be read.
Bytes ReadFileBytes(const std::string& path);
// The whole file as text; empty when it cannot be read.
std::string ReadFileText(const std::string& path);

} // namespace testsupport
