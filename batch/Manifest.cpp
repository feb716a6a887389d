/*
 * Keeps a record of a batch run as one JSON document and reads it back. Text that need not be
 * UTF-8 is stored as lowercase hexadecimal through Hex and FromHex, while sizes, times, the input
 * hash, the view data and the key go in as they are. ReadManifest parses the whole file into a
 * local Manifest and hands it over only when every entry decoded, so a damaged file leaves the
 * caller's manifest untouched. ManifestWriter writes the head of the object and an open "files"
 * array in its constructor, one entry per Add, and the closing brackets in Finish, which then
 * renames its temporary file onto the manifest's path. Every failure on the way is held in reason,
 * and only the first is reported.
 */
#include "batch/Manifest.h"

#include "report/Outcome.h"
#include "system/WholeFile.h"

#include <nlohmann/json.hpp>
#include <xxhash.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <utility>

namespace quadwise {

namespace {

// ReadManifest rejects any file whose kind or version differ from these, so a manifest with
// another version is treated as another program's and everything is converted again.
constexpr const char* ManifestKind = "quadwise-batch manifest";
constexpr int ManifestVersion = 2;

// Bytes that need not be UTF-8 (outcomes, console text, Latin-1 names in
// paths) as hexadecimal text, and back.
std::string Hex(const std::string& bytes) {
    // Each byte becomes two lowercase digits, high half first: byte 163 is 10 and 3, so "a3". The
    // text is always twice as long as the bytes.
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * bytes.size());
    for (const unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// The inverse of Hex. An odd length, or any character outside 0-9 and a-f (uppercase included),
// makes it return false, with bytes then holding only what was decoded so far.
bool FromHex(const std::string& text, std::string& bytes) {
    if (text.size() % 2 != 0) {
        return false;
    }
    const auto value = [](char digit) {
        return digit >= '0' && digit <= '9'   ? digit - '0'
               : digit >= 'a' && digit <= 'f' ? digit - 'a' + 10
                                              : -1;
    };
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = value(text[i]);
        const int low = value(text[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        // "a3" gives 10 * 16 + 3 = 163, stored as one char.
        bytes += char(high * 16 + low);
    }
    return true;
}

} // namespace

// %016llx zero-pads to exactly 16 digits, so the 17-byte buffer holds them and the terminator. A
// hash of 255 prints as fourteen zeros followed by "ff".
std::string FileKey(const std::string& text) {
    char key[17];
    std::snprintf(key, sizeof key, "%016llx",
                  static_cast<unsigned long long>(XXH3_64bits(text.data(), text.size())));
    return key;
}

bool StampInput(const std::string& path, bool withHash, InputStamp& stamp) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        return false;
    }
    stamp.size = std::uint64_t(status.st_size);
    // Seconds and nanoseconds of st_mtim are joined into one count: 2 s and 5 ns give 2000000005,
    // so two stamps compare as single integers.
    stamp.modified = std::int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    // Cleared first, so a stamp taken without withHash never keeps the hash from an earlier call.
    stamp.hash.clear();
    if (!withHash) {
        return true;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    // The contents are fed to XXH3 in 64 KiB pieces, so a file of any size is hashed without being
    // held in memory. An empty file still gets the digest of no bytes.
    XXH3_state_t* state = XXH3_createState();
    bool read = state != nullptr && XXH3_64bits_reset(state) == XXH_OK;
    char buffer[1 << 16];
    // fread returns 0 both at end of file and on a read error, and either ends the loop; ferror
    // below tells the two apart. A failed update also stops the loop.
    for (std::size_t got; read && (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        read = XXH3_64bits_update(state, buffer, got) == XXH_OK;
    }
    read = read && std::ferror(file) == 0;
    std::fclose(file);
    // On any failure stamp.hash stays empty while size and modified are already set, and false is
    // returned.
    if (read) {
        char hash[17];
        std::snprintf(hash, sizeof hash, "%016llx",
                      static_cast<unsigned long long>(XXH3_64bits_digest(state)));
        stamp.hash = hash;
    }
    XXH3_freeState(state);
    return read;
}

bool ReadManifest(const std::string& path, Manifest& manifest, std::string& warning) {
    warning.clear();
    // A file that cannot be opened returns false with warning left empty, which the caller takes
    // as no manifest.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    Manifest read;
    try {
        // parse throws on malformed JSON, at on absent members and get on wrong types. All of them
        // land in the catch below and are reported as a damaged manifest.
        const nlohmann::json json = nlohmann::json::parse(text);
        if (json.at("kind") != ManifestKind || json.at("version") != ManifestVersion) {
            warning =
                "'" + path + "' is not a manifest of this quadwise-batch; converting everything";
            return false;
        }
        if (!FromHex(json.at("settings").get<std::string>(), read.settings)) {
            throw std::invalid_argument("damaged settings");
        }
        for (const nlohmann::json& item : json.at("files")) {
            ManifestEntry entry;
            std::string outcome;
            entry.input.size = item.at("size").get<std::uint64_t>();
            entry.input.modified = item.at("modified").get<std::int64_t>();
            entry.input.hash = item.at("hash").get<std::string>();
            FileReport& report = entry.report;
            if (!FromHex(item.at("name").get<std::string>(), entry.name) ||
                !FromHex(item.at("input").get<std::string>(), report.path) ||
                !FromHex(item.at("relative").get<std::string>(), report.relative) ||
                !FromHex(item.at("output").get<std::string>(), report.output) ||
                !FromHex(item.at("outcome").get<std::string>(), outcome) ||
                !DecodeOutcome(outcome, report.outcome) ||
                !FromHex(item.at("standardOutput").get<std::string>(), report.standardOutput) ||
                !FromHex(item.at("standardError").get<std::string>(), report.standardError)) {
                throw std::invalid_argument("a damaged entry");
            }
            // The status is not stored in an entry, so every entry read back is marked Converted.
            report.status = FileStatus::Converted;
            report.bannerLines = item.at("bannerLines").get<std::size_t>();
            report.viewData = item.at("view").get<std::string>();
            report.key = item.at("key").get<std::string>();
            read.entries.push_back(std::move(entry));
        }
    } catch (const std::exception&) {
        warning = "'" + path + "' is damaged; converting everything";
        return false;
    }
    // Reached only when every entry decoded, so a damaged file never leaves a half-filled manifest
    // in the caller.
    manifest = std::move(read);
    return true;
}

namespace {

// The member names here are the ones ReadManifest looks up, so the two must change together. Text
// fields are hexadecimal; view and key are stored as they are.
nlohmann::json EntryJson(const ManifestEntry& entry) {
    const FileReport& report = entry.report;
    return {
        {"name", Hex(entry.name)},
        {"input", Hex(report.path)},
        {"relative", Hex(report.relative)},
        {"output", Hex(report.output)},
        {"size", entry.input.size},
        {"modified", entry.input.modified},
        {"hash", entry.input.hash},
        {"outcome", Hex(EncodeOutcome(report.outcome))},
        {"standardOutput", Hex(report.standardOutput)},
        {"standardError", Hex(report.standardError)},
        {"bannerLines", report.bannerLines},
        {"view", report.viewData},
        {"key", report.key},
    };
}

} // namespace

ManifestWriter::ManifestWriter(std::string path, const std::string& settings)
    : path(std::move(path)), temporary(WholeFileTemporary(this->path)) {
    // If the temporary cannot be opened, reason is set and file stays null. Put then writes
    // nothing, and Finish reports the error.
    file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        reason = std::strerror(errno);
        return;
    }
    // The members one by one, as the manifest's reader takes them in any order.
    const nlohmann::json head = {{"kind", ManifestKind}, {"version", ManifestVersion}};
    std::string text = head.dump();
    // dump() ends the head with its closing brace. Dropping that brace lets the settings and the
    // still open files array follow, and Finish closes both with "]}".
    text.pop_back();
    text += ",\"settings\":\"" + Hex(settings) + "\",\"files\":[";
    Put(text);
}

ManifestWriter::~ManifestWriter() {
    // The file is still open only when Finish was not called, so a run that stops early leaves no
    // partial manifest behind.
    if (file != nullptr) {
        std::fclose(file);
        std::remove(temporary.c_str());
    }
}

void ManifestWriter::Put(const std::string& text) {
    // Once reason is set, later writes are skipped, so the error reported is the first one.
    if (file != nullptr && reason.empty() &&
        std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
        reason = std::strerror(errno);
    }
}

void ManifestWriter::Add(const ManifestEntry& entry) {
    // The first entry follows the opening bracket after a bare newline and later ones after a
    // comma. This keeps the array valid JSON with one entry per line.
    Put((first ? "\n" : ",\n") + EntryJson(entry).dump());
    first = false;
}

bool ManifestWriter::Finish(std::string& error) {
    Put("]}\n");
    if (file != nullptr) {
        // Data still buffered is written by fclose, so its result counts too.
        if (std::fclose(file) != 0 && reason.empty()) {
            reason = std::strerror(errno);
        }
        file = nullptr;
        // The rename is tried only when every write and the close succeeded. When anything failed,
        // the temporary is removed and whatever stood at path before is left as it was.
        if (reason.empty() && std::rename(temporary.c_str(), path.c_str()) != 0) {
            reason = std::strerror(errno);
        }
        if (!reason.empty()) {
            std::remove(temporary.c_str());
        }
    }
    if (!reason.empty()) {
        error = "cannot write '" + path + "': " + reason;
        return false;
    }
    return true;
}

} // namespace quadwise
