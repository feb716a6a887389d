/*
 * Turns the outcome of each conversion into a FileReport and presents the reports.
 * DescribeConversion reads the worker's exit and its console text, taking a failure reason from
 * the first "Error: " line or from the last line a stage printed. ReadStageMessages takes the
 * class and quad counts from the stage lines. Tally adds a report into the BatchSummary, which
 * WriteSummary prints with the failures grouped by reason, and FinishedLine gives the single
 * progress line. WriteHtmlReport and WriteJsonResults write the same reports as a filterable page
 * and as JSON. A negative count is treated as absent: blank on the page, null in JSON and zero in
 * the tallies.
 */
#include "batch/Report.h"

#include "batch/ReportPage.h"

#include "system/Text.h"

#include <cctype>
#include <nlohmann/json.hpp>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <map>
#include <sstream>

namespace quadwise {

namespace {

// Both '\n' and '\r' end a line, so "a\r\nb" gives "a", "" and "b". Text after the last break is
// kept, but no empty line is added at the end.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        // "Aligning part" lines end in a carriage return to overwrite each other.
        if (c == '\n' || c == '\r') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) {
        lines.push_back(line);
    }
    return lines;
}

// Standard error less the three banner lines that every run prints.
std::vector<std::string> ErrorLines(const std::string& standardError) {
    std::vector<std::string> lines = Lines(standardError);
    // The banner is dropped only when the first line starts with "Quadwise version". When there
    // are fewer than three lines, all of them go.
    if (!lines.empty() && lines[0].rfind("Quadwise version", 0) == 0) {
        lines.erase(lines.begin(), lines.begin() + long(std::min<std::size_t>(3, lines.size())));
    }
    return lines;
}

// A file of several objects takes the class of its least sound one, and the
// quads and ambiguous pairs of them all.
void ReadStageMessages(FileReport& report) {
    // worst is an index into classes and only grows, in the order closed volume, open surface,
    // ambiguous, so the least sound object decides the class.
    int worst = -1;
    static const char* const classes[] = {"closed volume", "open surface", "ambiguous"};
    for (const std::string& line : Lines(report.standardOutput)) {
        // The converter's texts, spelling included.
        if (line == "Object is a closed volume") {
            worst = std::max(worst, 0);
        } else if (line == "Object is an open surface") {
            worst = std::max(worst, 1);
        } else if (line.rfind("Object is ambigous", 0) == 0) {
            worst = 2;
        }
        long merged = 0, ambiguous = 0;
        if (std::sscanf(line.c_str(), "Merged %ld faces,%ld were ambigous", &merged, &ambiguous) ==
            2) {
            // Each count starts from 0 even when it held a negative value, then adds up over
            // objects. "Merged 10 faces,2 were ambigous" followed by "Merged 5 faces,0 were
            // ambigous" gives 15 quads and 2 pairs.
            report.quadsMerged = std::max<std::int64_t>(report.quadsMerged, 0) + merged;
            report.ambiguousPairs = std::max<std::int64_t>(report.ambiguousPairs, 0) + ambiguous;
        }
    }
    // With no class line the classification keeps whatever it had before.
    if (worst >= 0) {
        report.classification = classes[worst];
    }
}

std::string Plural(std::int64_t count, const char* one, const char* many) {
    // 1 gives "1 colour"; 0 and 2 give "0 colours" and "2 colours".
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// What Quadwise's conversion of the file leaves out.
std::string LeftOut(const ConversionResult& result) {
    // Only a conversion as Quadwise's counts what it drops.
    if (result.coloursLeftOut < 0) {
        return "";
    }
    std::vector<std::string> parts;
    // With 3 objects and 1 colour left out this gives "2 other objects and 1 colour not
    // converted". One object and no colours left out gives an empty text.
    if (result.objects > 1) {
        parts.push_back(Plural(result.objects - 1, "other object", "other objects"));
    }
    if (result.coloursLeftOut > 0) {
        parts.push_back(Plural(result.coloursLeftOut, "colour", "colours"));
    }
    if (parts.empty()) {
        return "";
    }
    return (parts.size() == 2 ? parts[0] + " and " + parts[1] : parts[0]) + " not converted";
}

void Fail(FileReport& report, const std::string& reason, const std::string& detail) {
    // Sets all three failure fields together, so every failed report has both a reason and a
    // detail.
    report.status = FileStatus::Failed;
    report.reason = reason;
    report.detail = detail;
}

std::string StatusText(FileStatus status) {
    // Skipped breaks out of the switch to the return below, which gives "skipped".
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

// Text for the page: UTF-8, with the characters HTML gives meaning escaped.
std::string Escape(const std::string& text) {
    // Both element text and double-quoted attribute values pass through here. Escaping both quote
    // characters keeps a path from ending an attribute early.
    std::string escaped;
    for (char c : Utf8FromSystemText(text)) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string Count(std::int64_t value) {
    // A negative count prints as nothing, so a cell with an unknown input count reads " / 12".
    return value < 0 ? "" : std::to_string(value);
}

// The console text a reader wants: the stage lines, the last "Aligning part"
// only, and the errors without the banner.
std::string Messages(const FileReport& file) {
    std::string text;
    std::string aligning;
    for (const std::string& line : Lines(file.standardOutput)) {
        // Each "Aligning part" line replaces the one before it and is written out only when
        // another line follows, so a run of them shows as its last.
        if (line.rfind("Aligning part ", 0) == 0) {
            aligning = line;
            continue;
        }
        if (!aligning.empty()) {
            text += aligning + "\n";
            aligning.clear();
        }
        // Empty output lines are left out, while error lines are copied as they are.
        if (!line.empty()) {
            text += line + "\n";
        }
    }
    for (const std::string& line : ErrorLines(file.standardError)) {
        text += line + "\n";
    }
    return text;
}

nlohmann::json Number(std::int64_t value) {
    // Negative values become JSON null rather than a number.
    return value < 0 ? nlohmann::json(nullptr) : nlohmann::json(value);
}

} // namespace

// A file that is not an object is skipped and gets no output path. An object that reaches here
// carries the problem FindInputs gave it and fails as an output collision, with that problem as
// the detail.
FileReport DescribeUnconverted(const BatchInput& input) {
    FileReport report;
    report.path = input.path;
    report.relative = input.relative;
    if (!input.isObject) {
        report.status = FileStatus::Skipped;
        report.reason = "not a TDDD object";
        return report;
    }
    report.output = input.output;
    Fail(report, "output collision", input.problem);
    return report;
}

FileReport DescribeConversion(const BatchInput& input, const ConversionResult& result,
                              double timeoutSeconds, const std::string& beforePicture,
                              const std::string& afterPicture) {
    FileReport report;
    report.path = input.path;
    report.relative = input.relative;
    report.output = input.output;
    report.standardOutput = result.standardOutput;
    report.standardError = result.standardError;
    report.pointsIn = result.pointsIn;
    report.facesIn = result.facesIn;
    report.pointsOut = result.pointsOut;
    report.polygonsOut = result.polygonsOut;
    report.objects = result.objects;
    report.objectsOut = result.objectsOut;
    report.surfacesOut = result.surfacesOut;
    report.leftOut = LeftOut(result);
    report.flippedFaces = result.flippedFaces;
    // A picture path is kept only when the worker reports drawing that picture, so the page links
    // no picture that was not drawn.
    report.beforePicture = result.beforeDrawn ? beforePicture : "";
    report.afterPicture = result.afterDrawn ? afterPicture : "";
    ReadStageMessages(report);

    std::string error;
    // Takes the first "Error: " line after the banner, less its seven-character prefix: "Error:
    // Cannot write 'a.lwo'" gives "Cannot write 'a.lwo'".
    for (const std::string& line : ErrorLines(result.standardError)) {
        if (line.rfind("Error: ", 0) == 0) {
            error = line.substr(7);
            break;
        }
    }
    // The last non-empty output line, used when a stage stops without an error line.
    std::string lastLine;
    for (const std::string& line : Lines(result.standardOutput)) {
        if (!line.empty()) {
            lastLine = line;
        }
    }
    // The checks run in this order, so a worker that never started, timed out or was signalled is
    // reported as such whatever its exit status and text. Exit status 1 is read from the
    // converter's error text, and any other non-zero status counts as a failed worker.
    if (!result.started) {
        Fail(report, "worker not started", result.standardError);
    } else if (result.timedOut) {
        std::ostringstream detail;
        detail << "no result after " << timeoutSeconds << " s";
        Fail(report, "timed out", detail.str());
    } else if (result.signal != 0) {
        Fail(report, "crashed",
             "the conversion ended by signal " + std::to_string(result.signal) + " (" +
                 strsignal(result.signal) + ")");
    } else if (result.exitStatus == 0) {
        report.status = FileStatus::Converted;
    } else if (result.exitStatus != 1) {
        Fail(report, "worker failed",
             "the worker ended with exit status " + std::to_string(result.exitStatus));
    } else if (!error.empty()) {
        // "Out of memory" counts anywhere in the line, "Not enough memory" only at its start.
        const bool memory = error.find("Out of memory") != std::string::npos ||
                            error.rfind("Not enough memory", 0) == 0;
        const bool writing = error.rfind("Cannot create", 0) == 0 ||
                             error.rfind("Cannot write", 0) == 0 ||
                             error.rfind("Cannot rename", 0) == 0;
        const bool empty = error.rfind("No object in this file has faces", 0) == 0;
        const bool tooLarge = error.find("one LWOB object holds at most") != std::string::npos;
        // The first test that matches names the reason: an error starting with "Cannot create"
        // gives "output not written", and one matching none of them gives "load error".
        Fail(report,
             memory     ? "out of memory"
             : writing  ? "output not written"
             : empty    ? "nothing to convert"
             : tooLarge ? "too large for LWOB"
                        : "load error",
             error);
    } else {
        // A stage stopped; its text is the last line it printed, naming the
        // object when the file has several.
        Fail(report, lastLine.rfind("Out of memory", 0) == 0 ? "out of memory" : "stage stopped",
             lastLine);
    }
    return report;
}

void Tally(BatchSummary& summary, const FileReport& file) {
    // The comparisons add 0 or 1, so a converted file counts in at most one class, and negative
    // counts add nothing.
    switch (file.status) {
    case FileStatus::Converted:
        ++summary.converted;
        summary.closed += file.classification == "closed volume";
        summary.open += file.classification == "open surface";
        summary.ambiguous += file.classification == "ambiguous";
        summary.quadsMerged += std::max<std::int64_t>(file.quadsMerged, 0);
        summary.ambiguousPairs += std::max<std::int64_t>(file.ambiguousPairs, 0);
        summary.objectsOut += std::max<std::int64_t>(file.objectsOut, 0);
        summary.surfacesOut += std::max<std::int64_t>(file.surfacesOut, 0);
        summary.withLeftOut += !file.leftOut.empty();
        summary.withFlipped += file.flippedFaces > 0;
        break;
    case FileStatus::Failed:
        ++summary.failed;
        break;
    case FileStatus::Skipped:
        ++summary.skipped;
        break;
    }
}

void WriteSummary(std::ostream& out, const std::vector<FileReport>& files,
                  const BatchSummary& summary) {
    // Each row is indented two spaces, with its label left-aligned in 24 columns and its value
    // right-aligned in 10.
    auto row = [&out](const std::string& label, const std::string& value) {
        out << "  " << std::left << std::setw(24) << label << std::right << std::setw(10) << value
            << "\n";
    };
    out << "Summary\n";
    row("converted", std::to_string(summary.converted));
    row("failed", std::to_string(summary.failed));
    // std::map keeps the reasons in alphabetical order, each with its failures in the order of
    // files.
    std::map<std::string, std::vector<const FileReport*>> byReason;
    for (const FileReport& file : files) {
        if (file.status == FileStatus::Failed) {
            byReason[file.reason].push_back(&file);
        }
    }
    for (const auto& [reason, failures] : byReason) {
        row("  " + reason, std::to_string(failures.size()));
        for (const FileReport* file : failures) {
            out << "      " << file->path << ": " << file->detail << "\n";
        }
    }
    row("skipped (not TDDD)", std::to_string(summary.skipped));
    row("closed volumes", std::to_string(summary.closed));
    row("open surfaces", std::to_string(summary.open));
    row("ambiguous objects", std::to_string(summary.ambiguous));
    row("objects written", std::to_string(summary.objectsOut));
    row("surfaces written", std::to_string(summary.surfacesOut));
    if (summary.withLeftOut > 0) {
        row("with parts left out", std::to_string(summary.withLeftOut));
    }
    row("quads merged", std::to_string(summary.quadsMerged));
    row("ambiguous pairs", std::to_string(summary.ambiguousPairs));
    std::ostringstream time, rate;
    time << std::fixed << std::setprecision(2) << summary.seconds << " s";
    // Skipped files are not part of the rate: 30 files attempted in 12 s give 2.5. A time of zero
    // gives 0.0.
    const std::size_t attempted = summary.converted + summary.failed;
    rate << std::fixed << std::setprecision(1)
         << (summary.seconds > 0 ? double(attempted) / summary.seconds : 0.0);
    row("wall time", time.str());
    row("files per second", rate.str());
    if (!summary.warnings.empty()) {
        row("walk warnings", std::to_string(summary.warnings.size()));
        for (const std::string& warning : summary.warnings) {
            out << "      " << warning << "\n";
        }
    }
}

std::string FinishedLine(const FileReport& file) {
    // Every status but Converted gets the FAILED form with reason and detail.
    if (file.status == FileStatus::Converted) {
        return "converted  " + file.path + " -> " + file.output;
    }
    return "FAILED     " + file.path + ": " + file.reason + ": " + file.detail;
}

namespace {

// Short keys for the rows' data-class and the class filter buttons; an unknown or empty
// classification gives "".
const char* ClassKey(const std::string& classification) {
    if (classification == "closed volume") {
        return "closed";
    }
    if (classification == "open surface") {
        return "open";
    }
    return classification == "ambiguous" ? "ambiguous" : "";
}

// The names of the objects converted, as the stages announced them.
std::vector<std::string> ObjectNames(const FileReport& file) {
    std::vector<std::string> names;
    const std::string prefix = "Initializing object '";
    for (const std::string& line : Lines(file.standardOutput)) {
        // Only a line that starts with the prefix and ends with a quote counts, and the length
        // check keeps that closing quote outside the prefix. "Initializing object 'Cube'" gives
        // Cube.
        if (line.rfind(prefix, 0) == 0 && line.size() > prefix.size() && line.back() == '\'') {
            names.push_back(
                Utf8FromLatin1(line.substr(prefix.size(), line.size() - prefix.size() - 1)));
        }
    }
    return names;
}

std::string Lower(std::string text) {
    for (char& c : text) {
        // The cast keeps bytes above 127 from becoming negative values, which std::tolower does
        // not accept.
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// What a reader must look at: errors and warnings, the loader's word on faces
// whose edges do not chain, a stage that stopped, and what was left out.
std::vector<std::pair<std::string, std::string>> Attention(const FileReport& file) {
    std::vector<std::pair<std::string, std::string>> items;
    if (file.status == FileStatus::Failed) {
        items.push_back({"error", file.reason + ": " + file.detail});
    }
    // Warnings are taken from the whole standard error, banner included, not through ErrorLines.
    for (const std::string& line : Lines(file.standardError)) {
        if (line.rfind("Warning: ", 0) == 0) {
            items.push_back({"warning", line});
        }
    }
    std::size_t faceMessages = 0;
    std::string firstFaceMessage;
    for (const std::string& line : Lines(file.standardOutput)) {
        if (line.rfind("Imagine Loader : ", 0) == 0) {
            // Only the first loader line is kept and the others are counted: four such lines give
            // the first followed by " (and 3 more)".
            firstFaceMessage = faceMessages++ == 0 ? line : firstFaceMessage;
        }
    }
    if (faceMessages > 0) {
        items.push_back(
            {"warning",
             firstFaceMessage +
                 (faceMessages > 1 ? " (and " + std::to_string(faceMessages - 1) + " more)" : "")});
    }
    if (!file.leftOut.empty()) {
        items.push_back({"warning", file.leftOut});
    }
    if (file.flippedFaces > 0) {
        items.push_back(
            {"note", std::to_string(file.flippedFaces) + " faces turned round to face outward"});
    }
    return items;
}

void FilterButton(std::ostream& html, const char* filter, const char* label, std::size_t count) {
    html << "<button type=\"button\" data-filter=\"" << filter << "\" aria-pressed=\"false\">"
         << label << " <b>" << count << "</b></button>\n";
}

} // namespace

bool WriteHtmlReport(const std::string& reportFolder, const std::vector<FileReport>& files,
                     const BatchSummary& summary, bool three, std::string& error) {
    // three only adds data-three to the body element.
    const std::string path = reportFolder + "/index.html";
    // The page is written under .tmp and renamed, so a failed write leaves any earlier index.html
    // as it was.
    const std::string temporary = path + ".tmp";
    std::ofstream html(temporary, std::ios::binary);
    if (!html) {
        error = "cannot create '" + path + "': " + std::strerror(errno);
        return false;
    }
    // Skipped files get no row, so this count matches the rows written below.
    std::size_t objects = 0;
    for (const FileReport& file : files) {
        objects += file.status != FileStatus::Skipped;
    }
    html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<title>Quadwise batch report</title>\n<style>"
         << ReportStyle << "</style>\n</head>\n<body" << (three ? " data-three=\"yes\"" : "")
         << ">\n<h1>Quadwise batch report</h1>\n<section id=\"summary\">\n<p>" << objects
         << " object files; " << summary.skipped << " other files skipped (not TDDD). "
         << summary.objectsOut << " objects and " << summary.surfacesOut << " surfaces written, "
         << summary.quadsMerged << " quads merged, " << summary.ambiguousPairs
         << " ambiguous pairs.</p>\n<p>Show only:\n";
    FilterButton(html, "status:converted", "converted", summary.converted);
    FilterButton(html, "status:failed", "failed", summary.failed);
    FilterButton(html, "class:closed", "closed volumes", summary.closed);
    FilterButton(html, "class:open", "open surfaces", summary.open);
    FilterButton(html, "class:ambiguous", "ambiguous", summary.ambiguous);
    FilterButton(html, "flag:flipped", "with flipped faces before repair", summary.withFlipped);
    FilterButton(html, "flag:left-out", "with objects or colours left out", summary.withLeftOut);
    html << "<button type=\"button\" data-filter=\"all\">show all</button></p>\n"
            "<p><input type=\"search\" id=\"search\" placeholder=\"Search paths and object "
            "names\" aria-label=\"Search paths and object names\"> <span id=\"shown\"></span></p>\n"
            "</section>\n";
    html << "<p class=\"legend\"><span style=\"background:#f0f0f0\"></span> a face seen from its "
            "front, in its surface's colour &nbsp; <span class=\"stripes\"></span> a face seen "
            "from its back (flipped): orange and yellow stripes, whatever its colour</p>\n";
    // RowsAtOnce appears both as the table's data-rows-at-once and as the cut-off past which rows
    // start hidden.
    html << "<table id=\"files\" data-rows-at-once=\"" << RowsAtOnce
         << "\">\n<thead><tr><th data-sort=\"path\">file</th>"
            "<th data-sort=\"status\">status</th><th data-sort=\"class\">class</th>"
            "<th data-sort=\"objects\" data-type=\"number\">objects</th>"
            "<th data-sort=\"points\" data-type=\"number\">points in / out</th>"
            "<th data-sort=\"polygons\" data-type=\"number\">faces in / polygons out</th>"
            "<th data-sort=\"quads\" data-type=\"number\">quads</th><th>before</th><th>after</th>"
            "<th>needs attention</th></tr></thead>\n<tbody>\n";
    int row = 0;
    for (const FileReport& file : files) {
        if (file.status == FileStatus::Skipped) {
            continue;
        }
        const std::string status = StatusText(file.status);
        const std::vector<std::string> names = ObjectNames(file);
        // Rows past the first screenful wait for the script, hidden from layout.
        const bool later = row++ >= RowsAtOnce;
        // The relative path and each object name, one per line, lower-cased below so that the
        // search box can match any of them.
        std::string searchText = file.relative;
        std::string nameList;
        for (const std::string& name : names) {
            searchText += "\n" + name;
            nameList += (nameList.empty() ? "" : ", ") + name;
        }
        // Space-separated, for example "flipped left-out" when both hold.
        std::string flags;
        if (file.flippedFaces > 0) {
            flags += "flipped";
        }
        if (!file.leftOut.empty()) {
            flags += flags.empty() ? "left-out" : " left-out";
        }
        // The data- attributes hold the values that the header's data-sort columns name. Path and
        // search text are escaped, and the counts are written as plain numbers.
        html << "<tr class=\"object\"" << (later ? " hidden" : "") << " data-status=\"" << status
             << "\" data-class=\"" << ClassKey(file.classification) << "\" data-flags=\"" << flags
             << "\" data-path=\"" << Escape(file.relative) << "\" data-search=\""
             << Escape(Lower(searchText)) << "\" data-objects=\"" << file.objectsOut
             << "\" data-points=\"" << file.pointsOut << "\" data-polygons=\"" << file.polygonsOut
             << "\" data-quads=\"" << file.quadsMerged << "\">\n<td>" << Escape(file.relative);
        if (!nameList.empty()) {
            html << "<br><small>" << Escape(nameList) << "</small>";
        }
        html << "</td><td class=\"" << status << "\">" << status;
        if (file.status == FileStatus::Failed) {
            html << "<br>" << Escape(file.reason);
        }
        html << "</td><td>" << Escape(file.classification) << "</td><td class=\"number\">"
             << Count(file.objectsOut) << " / " << Count(file.objects)
             << "</td><td class=\"number\">" << Count(file.pointsIn) << " / "
             << Count(file.pointsOut) << "</td><td class=\"number\">" << Count(file.facesIn)
             << " / " << Count(file.polygonsOut) << "</td><td class=\"number\">"
             << Count(file.quadsMerged) << "</td>";
        // One loop writes the cell for both pictures; an empty path leaves its cell empty.
        for (const auto& [picture, which] : {std::make_pair(file.beforePicture, "before"),
                                             std::make_pair(file.afterPicture, "after")}) {
            html << "<td>";
            if (!picture.empty()) {
                html << "<img class=\"" << which << "\" src=\"" << Escape(picture) << "\" width=\""
                     << PictureWidth << "\" height=\"" << PictureHeight
                     << "\" loading=\"lazy\" alt=\"" << which << ": " << Escape(file.relative)
                     << "\">";
            }
            html << "</td>";
        }
        html << "<td>";
        const auto attention = Attention(file);
        if (!attention.empty()) {
            html << "<ul class=\"attention\">";
            for (const auto& [kind, text] : attention) {
                html << "<li class=\"" << kind << "\">" << Escape(text) << "</li>";
            }
            html << "</ul>";
        }
        // Only files with view data get the 3D view button, which carries the file's number and
        // that data.
        if (!file.viewData.empty()) {
            html << "<button type=\"button\" data-view=\"" << file.number << "\" data-source=\""
                 << Escape(file.viewData) << "\">3D view</button>";
        }
        html << "<details><summary>console text</summary><pre>"
             << Escape(file.standardOutput + file.standardError) << "</pre></details></td></tr>\n";
    }
    html << "</tbody>\n</table>\n<p id=\"more\" hidden>More files below&hellip;</p>\n"
            "<div id=\"viewer\" hidden><p><b id=\"viewer-title\"></b> "
            "<button type=\"button\" id=\"viewer-close\">Close</button></p>"
            "<p>Drag to turn, wheel to zoom. Surfaces in their colours; the back of a face in "
            "the orange and yellow stripes.</p><p id=\"viewer-message\"></p>"
            "<div class=\"panes\"><div id=\"viewer-canvas\"></div><figure><img id=\"viewer-before\""
            " width=\""
         << PictureWidth << "\" height=\"" << PictureHeight
         << "\" alt=\"before\"><figcaption>before</figcaption></figure><ul id=\"viewer-objects\">"
            "</ul></div></div>\n<script>"
         << ReportScript << "</script>\n</body>\n</html>\n";
    html.close();
    // The stream's state after close covers every write above as well as the close itself. On
    // either failure, or a failed rename, the temporary is removed.
    if (!html || std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write '" + path + "'";
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool WriteJsonResults(const std::string& path, const std::vector<FileReport>& files,
                      const BatchSummary& summary, std::string& error) {
    nlohmann::json results;
    results["files"] = nlohmann::json::array();
    for (const FileReport& file : files) {
        nlohmann::json entry = {
            {"input", Utf8FromSystemText(file.path)},
            {"relative", Utf8FromSystemText(file.relative)},
            {"status", StatusText(file.status)},
        };
        // Skipped files carry only input, relative and status, and failed files also get reason
        // and error.
        if (file.status != FileStatus::Skipped) {
            entry["output"] = Utf8FromSystemText(file.output);
            entry["classification"] = file.classification.empty()
                                          ? nlohmann::json(nullptr)
                                          : nlohmann::json(file.classification);
            entry["pointsIn"] = Number(file.pointsIn);
            entry["facesIn"] = Number(file.facesIn);
            entry["pointsOut"] = Number(file.pointsOut);
            entry["polygonsOut"] = Number(file.polygonsOut);
            entry["quadsMerged"] = Number(file.quadsMerged);
            entry["ambiguousPairs"] = Number(file.ambiguousPairs);
            entry["objects"] = Number(file.objects);
            entry["objectsOut"] = Number(file.objectsOut);
            entry["surfacesOut"] = Number(file.surfacesOut);
            entry["flippedFaces"] = Number(file.flippedFaces);
            entry["leftOut"] =
                file.leftOut.empty() ? nlohmann::json(nullptr) : nlohmann::json(file.leftOut);
            // messages is the trimmed text from Messages; the two raw streams follow in full.
            entry["messages"] = Utf8FromSystemText(Messages(file));
            // The converter's console text exactly as Quadwise prints it.
            entry["standardOutput"] = Utf8FromSystemText(file.standardOutput);
            entry["standardError"] = Utf8FromSystemText(file.standardError);
        }
        if (file.status == FileStatus::Failed) {
            entry["reason"] = file.reason;
            entry["error"] = Utf8FromSystemText(file.detail);
        }
        results["files"].push_back(entry);
    }
    std::vector<std::string> warnings;
    for (const std::string& warning : summary.warnings) {
        warnings.push_back(Utf8FromSystemText(warning));
    }
    results["summary"] = {
        {"converted", summary.converted},
        {"failed", summary.failed},
        {"skipped", summary.skipped},
        {"closedVolumes", summary.closed},
        {"openSurfaces", summary.open},
        {"ambiguousObjects", summary.ambiguous},
        {"quadsMerged", summary.quadsMerged},
        {"ambiguousPairs", summary.ambiguousPairs},
        {"objectsOut", summary.objectsOut},
        {"surfacesOut", summary.surfacesOut},
        {"withLeftOut", summary.withLeftOut},
        {"seconds", summary.seconds},
        {"warnings", warnings},
    };
    // Unlike the page, this file is written in place. Its state is checked only after close, which
    // covers every write to out.
    std::ofstream out(path, std::ios::binary);
    out << results.dump(2) << "\n";
    out.close();
    if (!out) {
        error = "cannot write '" + path + "'";
        return false;
    }
    return true;
}

} // namespace quadwise
