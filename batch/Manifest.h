// What a run of quadwise-batch wrote into its output folder, kept there for
// the next run with --update: the settings that shape the outputs, and for
// each converted input its size, modification time and content hash, with its
// report as it was made (outcome, console text, report files).
#pragma once

#include "report/FileReport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quadwise {

// Beside the outputs, hidden: OUTDIR/.quadwise-batch.json.
constexpr const char* ManifestName = ".quadwise-batch.json";

// What a file was when it was converted.
struct InputStamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0; // nanoseconds since the epoch
    std::string hash;          // of the contents: XXH3, 16 hex digits; empty when not taken
};

struct ManifestEntry {
    // The output's path below the output folder, however that was spelled:
    // what the entry is known by.
    std::string name;
    InputStamp input;
    FileReport report; // report.output names the output, report.path the input
};

struct Manifest {
    // The program and every option that shapes an output, as one text: an
    // entry is reused only under the same settings.
    std::string settings;
    std::vector<ManifestEntry> entries;
};

// A short name made of text (16 hex digits of its hash), the same in every
// run: the report files of the output named text are called by it.
std::string FileKey(const std::string& text);

// The size and modification time of path, and with withHash its contents'
// hash. False when it cannot be read.
bool StampInput(const std::string& path, bool withHash, InputStamp& stamp);

// False when there is no manifest at path (warning empty), or with warning
// set when it is damaged or another program's: then nothing is reused.
bool ReadManifest(const std::string& path, Manifest& manifest, std::string& warning);

// Written whole or not at all; false with the reason in error.
bool WriteManifest(const std::string& path, const Manifest& manifest, std::string& error);

} // namespace quadwise
