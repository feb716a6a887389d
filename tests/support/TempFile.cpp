#include "support/TempFile.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace testsupport {

namespace {

std::string TemplateIn(const std::string& tail) {
    return (std::filesystem::temp_directory_path() / ("quadwise-test-XXXXXX" + tail)).string();
}

} // namespace

TempFile::TempFile(const std::string& suffix) {
    std::string name = TemplateIn(suffix);
    int descriptor = mkstemps(name.data(), int(suffix.size()));
    if (descriptor < 0) {
        throw std::runtime_error("cannot create a temporary file from " + name);
    }
    close(descriptor);
    path = name;
}

TempFile::~TempFile() {
    std::remove(path.c_str());
}

TempDirectory::TempDirectory() {
    std::string name = TemplateIn("");
    if (mkdtemp(name.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary directory from " + name);
    }
    path = name;
}

TempDirectory::~TempDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

bool WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace testsupport
