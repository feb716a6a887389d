// What a run of quadwise-batch wrote into its output folder, kept there for
// the next run with --update: the settings that shape the outputs, and for
// each converted input its size, modification time and content hash, with its
// report as it was made (outcome, console text, report files).
#pragma once

#include "report/FileReport.h"

#include <cstdint>
#include <cstdio>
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

// The manifest of a run, written entry by entry as files finish, so that a
// library of any size holds none of them in memory: under a temporary name
// until Finish puts it in place, whole; gone if the run ends before.
class ManifestWriter {
  public:
    ManifestWriter(std::string path, const std::string& settings);
    ~ManifestWriter();
    ManifestWriter(const ManifestWriter&) = delete;
    ManifestWriter& operator=(const ManifestWriter&) = delete;

    void Add(const ManifestEntry& entry);
    // False with the reason in error when it could not be written whole.
    bool Finish(std::string& error);

  private:
    void Put(const std::string& text);

    std::string path;
    std::string temporary;
    std::FILE* file = nullptr;
    bool first = true;
    std::string reason; // why writing failed; empty while it has not
};

} // namespace quadwise
