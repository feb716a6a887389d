/*
 * Keeps what every fuzzer shares: a private temporary directory with fixed input and output paths,
 * scratch paths that are removed at exit, and a copy of standard error for reports. SetUp must run
 * first, from LLVMFuzzerInitialize, because it fills in the paths and silences standard output.
 * Each run then writes its input with WriteInput, removes the old output, converts, and hands the
 * status to CheckConversion. CheckConversion reads the output back and judges it against a second
 * load and against the raw input bytes. Fail reports on the saved descriptor and aborts, so
 * libFuzzer keeps the input.
 */
#include "FuzzSupport.h"

#include "app/Convert.h"
#include "imagine/ImagineLoader.h"
#include "mesh/PolyFace.h"
#include "support/LwobCheck.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace quadwise;

namespace fuzzsupport {

namespace {

// Empty until SetUp succeeds; RemoveFiles then skips the rmdir.
std::string directory;
std::string inputPath;
std::string outputPath;
std::vector<std::string> scratchPaths;
// Standard error as it was at start-up: with -close_fd_mask=2 libFuzzer
// discards what the converter prints there, but a failed check must be seen.
int reportFd = 2;

// Registered with atexit; the files go first because rmdir removes only an empty directory.
void RemoveFiles() {
    std::remove(inputPath.c_str());
    std::remove(outputPath.c_str());
    for (const std::string& path : scratchPaths) {
        std::remove(path.c_str());
    }
    if (!directory.empty()) {
        ::rmdir(directory.c_str());
    }
}

} // namespace

void SetUp() {
    // Runs before libFuzzer closes standard error.
    reportFd = ::dup(2);
    if (reportFd < 0) {
        reportFd = 2;
    }
    // The stages print a line per step and one per part; the fuzzer's own
    // reports go to standard error.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::fprintf(stderr, "cannot send standard output to /dev/null\n");
        std::abort();
    }
    const char* temporary = std::getenv("TMPDIR");
    // TMPDIR is used when it is set and not empty, otherwise /tmp.
    std::string pattern =
        std::string(temporary != nullptr && *temporary != 0 ? temporary : "/tmp") +
        "/quadwise-fuzz-XXXXXX";
    // mkdtemp rewrites the six X characters in place, so it needs a writable, null-terminated
    // buffer rather than the string's own storage.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (::mkdtemp(name.data()) == nullptr) {
        std::fprintf(stderr, "cannot create a directory from %s\n", pattern.c_str());
        std::abort();
    }
    directory = name.data();
    inputPath = directory + "/input.iob";
    outputPath = directory + "/output.lwo";
    std::atexit(RemoveFiles);
}

const std::string& InputPath() {
    return inputPath;
}
const std::string& OutputPath() {
    return outputPath;
}
// A name is recorded only once, so asking for the same scratch file on every run does not grow the
// list.
std::string ScratchPath(const std::string& name) {
    const std::string path = directory + "/" + name;
    if (std::find(scratchPaths.begin(), scratchPaths.end(), path) == scratchPaths.end()) {
        scratchPaths.push_back(path);
    }
    return path;
}

// The fclose result is checked too, since a buffered write can fail only when the file is closed.
void WriteInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(inputPath.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        Fail("cannot write the input file " + inputPath);
    }
}

// Returns false only when the file cannot be opened, leaving bytes empty; a read error just ends
// the loop early.
bool ReadFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    std::uint8_t buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    std::fclose(file);
    return true;
}

// Run before each conversion, so that a file left by an earlier input cannot pass as this one's
// output.
void RemoveOutput() {
    std::remove(outputPath.c_str());
}

// The leading newline keeps the report off any half-written line; abort makes libFuzzer save the
// failing input.
void Fail(const std::string& what) {
    ::dprintf(reportFd, "\n*** Quadwise fuzz check failed: %s\n", what.c_str());
    std::abort();
}

// ExitWritten needs an output file that passes both checks; ExitFailed allows no file or the empty
// FORM; any other status fails.
void CheckConversion(int status) {
    std::vector<std::uint8_t> output;
    const bool written = ReadFile(outputPath, output);
    if (status == ExitWritten) {
        if (!written) {
            Fail("status 0 without an output file");
        }
        ImagineLoader loader;
        loader.createObject = CreatePolyFace;
        Object* source = loader.Load(inputPath.c_str());
        if (source == nullptr) {
            Fail("converted, but a second load of the same input fails");
        }
        std::string fault =
            testsupport::CheckLwobAgainstSource(output.data(), output.size(), *source);
        // The source is freed before the fault is acted on, so a passing run does not keep it.
        delete source;
        if (!fault.empty()) {
            Fail("written LWOB: " + fault);
        }
        // The load agreeing with itself proves nothing about bytes it invented.
        std::vector<std::uint8_t> input;
        if (!ReadFile(inputPath, input)) {
            Fail("cannot read the input back");
        }
        // Compares the output against the raw input bytes, independently of the loader.
        fault = testsupport::CheckLwobAgainstInputBytes(output.data(), output.size(), input.data(),
                                                        input.size());
        if (!fault.empty()) {
            Fail("written LWOB holds what the input does not: " + fault);
        }
    } else if (status == ExitFailed) {
        // A load error creates nothing; a stage that stopped leaves an empty FORM.
        if (written && !testsupport::IsEmptyLwob(output.data(), output.size())) {
            Fail("status 1 with an output of " + std::to_string(output.size()) +
                 " bytes that is not the empty FORM");
        }
    } else {
        Fail("Convert returned " + std::to_string(status));
    }
}

} // namespace fuzzsupport
