#include "report/FileReport.h"

#include "mesh/LeftOut.h"

#include <algorithm>
#include <vector>

namespace quadwise {

namespace {

std::string Plural(std::int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

struct ConsoleLine {
    std::string text;
    bool overwritten; // ended by a carriage return: the next line takes its place
};

std::vector<ConsoleLine> ConsoleLines(const std::string& text) {
    std::vector<ConsoleLine> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n' || c == '\r') {
            lines.push_back({line, c == '\r'});
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) {
        lines.push_back({line, false});
    }
    return lines;
}

} // namespace

const char* StatusText(FileStatus status) {
    switch (status) {
    case FileStatus::Converted:
        return "converted";
    case FileStatus::Failed:
        return "failed";
    case FileStatus::Skipped:
        break;
    }
    return "skipped";
}

namespace {

// Each class as the page and the JSON name it, and as the page's filters key it.
struct ClassNames {
    const char* text;
    const char* key;
};

ClassNames NamesOf(MeshClass meshClass) {
    switch (meshClass) {
    case ClosedVolume:
        return {"closed volume", "closed"};
    case OpenSurface:
        return {"open surface", "open"};
    case Ambiguous:
        break;
    }
    return {"ambiguous", "ambiguous"};
}

} // namespace

const char* ClassText(const Outcome& outcome) {
    return outcome.classified ? NamesOf(outcome.meshClass).text : "";
}

const char* ClassKey(const Outcome& outcome) {
    return outcome.classified ? NamesOf(outcome.meshClass).key : "";
}

std::string LeftOut(const Outcome& outcome) {
    // A conversion as Quadwise's counts what it drops; a whole file names it.
    if (outcome.coloursLeftOut < 0) {
        return DescribeLeftOut(outcome.leftOutParts);
    }
    std::vector<std::string> parts;
    if (outcome.objects > 1) {
        parts.push_back(Plural(outcome.objects - 1, "other object", "other objects"));
    }
    if (outcome.coloursLeftOut > 0) {
        parts.push_back(Plural(outcome.coloursLeftOut, "colour", "colours"));
    }
    if (parts.empty()) {
        return "";
    }
    return (parts.size() == 2 ? parts[0] + " and " + parts[1] : parts[0]) + " not converted";
}

std::string Messages(const FileReport& file) {
    std::string text;
    const std::vector<ConsoleLine> lines = ConsoleLines(file.standardOutput);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The last of a run shows until a line of its own comes after it.
        const bool replaced =
            lines[i].overwritten && (i + 1 == lines.size() || lines[i + 1].overwritten);
        if (!replaced && !lines[i].text.empty()) {
            text += lines[i].text + "\n";
        }
    }
    const std::vector<ConsoleLine> errors = ConsoleLines(file.standardError);
    for (std::size_t i = std::min(file.bannerLines, errors.size()); i < errors.size(); ++i) {
        text += errors[i].text + "\n";
    }
    return text;
}

} // namespace quadwise
