/*
 * Builds the whole batch page in memory and writes it as index.html in the report folder. A
 * summary section gives the counts and the filter buttons, and a table follows with one row per
 * file that is not skipped. Each row's data- attributes carry its status, class, flags, path,
 * search text, counts and view data, which the page's script reads. Attention gathers what a row
 * must point out. Every text that comes from a file or a path goes through Escape, so it can sit
 * both in element content and inside double-quoted attributes.
 */
#include "report/HtmlReport.h"

#include "report/Page.h"
#include "system/Text.h"
#include "system/WholeFile.h"

#include <cctype>
#include <sstream>
#include <utility>

namespace quadwise {

namespace {

// Text for the page: UTF-8, with the characters HTML gives meaning escaped.
std::string Escape(const std::string& text) {
    std::string escaped;
    // The text is converted to UTF-8 before escaping. The switch then tests single bytes, and
    // every character it replaces is ASCII, so the bytes of multibyte sequences pass through
    // unchanged.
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
        // Both quote characters are escaped, so an escaped value cannot close an attribute,
        // whichever quote it uses.
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// A negative value gives an empty cell: Count(-1) is "" and Count(12) is "12".
std::string Count(std::int64_t value) {
    return value < 0 ? "" : std::to_string(value);
}

std::string Lower(std::string text) {
    for (char& c : text) {
        // The cast to unsigned char is needed because std::tolower takes only values of unsigned
        // char or EOF, and a char above 127 may be negative.
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// What a reader must look at: errors and warnings, the loader's word on faces
// whose edges do not chain, a stage that stopped, and what was left out.
std::vector<std::pair<std::string, std::string>> Attention(const FileReport& file) {
    const Outcome& outcome = file.outcome;
    // Each item pairs a kind ("error", "warning" or "note"), which becomes the list item's class,
    // with its text. The text is still unescaped here. Items keep the order in which they are
    // pushed, with the error first.
    std::vector<std::pair<std::string, std::string>> items;
    if (file.status == FileStatus::Failed) {
        items.push_back(
            {"error", std::string(FailureReason(outcome.failure)) + ": " + outcome.failureText});
    }
    for (const std::string& warning : outcome.warnings) {
        items.push_back({"warning", warning});
    }
    // Only the first face note is shown in full. For example, three notes give the first one
    // followed by " (and 2 more)".
    if (outcome.faceNotes > 0) {
        items.push_back(
            {"warning", outcome.firstFaceNote +
                            (outcome.faceNotes > 1
                                 ? " (and " + std::to_string(outcome.faceNotes - 1) + " more)"
                                 : "")});
    }
    for (const BrushProblem& brush : outcome.brushProblems) {
        items.push_back({"warning", "brush '" + Utf8FromLatin1(brush.name) + "' " +
                                        Utf8FromSystemText(brush.problem)});
    }
    const std::string leftOut = LeftOut(outcome);
    // When coloursLeftOut is negative, LeftOut lists a whole file's parts and gets the "Left out:
    // " prefix. Quadwise's own count already ends in "not converted".
    if (!leftOut.empty()) {
        // Quadwise's own count says "not converted"; a whole file's list needs its word.
        items.push_back({"warning", (outcome.coloursLeftOut < 0 ? "Left out: " : "") +
                                        Utf8FromLatin1(leftOut)});
    }
    // Faces turned round are the conversion's ordinary work (a TDDD face has
    // no front of its own): a figure in the row, not a reason to look.
    if (outcome.holeEdges > 0) {
        // Only sides counted as holes in otherwise closed parts reach this point, so open surfaces
        // raise no warning here.
        items.push_back({"warning", "a hole in a closed part: " +
                                        std::to_string(outcome.holeEdges) + " open sides"});
    }
    if (outcome.crowdedEdges > 0) {
        items.push_back({"warning", std::to_string(outcome.crowdedEdges) +
                                        (outcome.crowdedEdges == 1 ? " edge" : " edges") +
                                        " of three faces or more"});
    }
    // A chosen front is a note, not a warning. One part gives "1 part was".
    if (outcome.guessedFronts > 0) {
        items.push_back({"note", "open surface: the front of " +
                                     std::to_string(outcome.guessedFronts) +
                                     (outcome.guessedFronts == 1 ? " part was" : " parts were") +
                                     " chosen by the conversion's rule"});
    }
    return items;
}

// The filter value is written as prefix:value. The prefixes mirror a row's data-status, data-class
// and data-flags attributes, and the values mirror the words written there. Every button starts
// unpressed.
void FilterButton(std::ostream& html, const char* filter, const char* label, std::size_t count) {
    html << "<button type=\"button\" data-filter=\"" << filter << "\" aria-pressed=\"false\">"
         << label << " <b>" << count << "</b></button>\n";
}

} // namespace

bool WriteHtmlReport(const std::string& reportFolder, const std::vector<FileReport>& files,
                     const BatchSummary& summary, bool three, std::string& error) {
    std::ostringstream html;
    // Only files with an object count towards this total. summary.skipped counts the other files
    // separately.
    std::size_t objects = 0;
    for (const FileReport& file : files) {
        objects += file.status != FileStatus::Skipped;
    }
    // data-three on the body marks that three.js is available. Without it, the legend below says
    // the pictures cannot be drawn.
    html << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<title>Quadwise batch report</title>\n<style>\n"
         << ReportStyle << "</style>\n</head>\n<body" << (three ? " data-three=\"yes\"" : "")
         << ">\n<h1>Quadwise batch report</h1>\n<section id=\"summary\">\n<p>" << objects
         << (objects == 1 ? " object file; " : " object files; ") << summary.skipped
         << (summary.skipped == 1 ? " other file skipped (not TDDD). "
                                  : " other files skipped (not TDDD). ")
         << summary.objectsOut << " objects and " << summary.surfacesOut << " surfaces written, "
         << summary.quadsMerged << " quads merged (" << Escape(QuadPairingText(summary)) << "), "
         << summary.ambiguousPairs << " ambiguous pairs.";
    // This sentence appears only when some file was kept, worded in the singular for exactly one.
    if (summary.reused > 0) {
        html << " " << summary.reused << (summary.reused == 1 ? " file was" : " files were")
             << " unchanged and kept as an earlier run converted "
             << (summary.reused == 1 ? "it." : "them.");
    }
    html << "</p>\n";
    if (!summary.stale.empty()) {
        html << "<p>Stale outputs, whose input is gone (kept, never deleted):</p>\n<ul "
                "class=\"stale\">";
        for (const std::string& output : summary.stale) {
            html << "<li>" << Escape(Utf8FromSystemText(output)) << "</li>";
        }
        html << "</ul>\n";
    }
    html << "<p>Show only:\n";
    FilterButton(html, "status:converted", "converted", summary.converted);
    FilterButton(html, "status:failed", "failed", summary.failed);
    FilterButton(html, "class:closed", "closed volumes", summary.closed);
    FilterButton(html, "class:open", "open surfaces", summary.open);
    FilterButton(html, "class:ambiguous", "ambiguous", summary.ambiguous);
    FilterButton(html, "flag:holes", "with holes", summary.withHoles);
    FilterButton(html, "flag:crowded", "with edges of 3+ faces", summary.withCrowdedEdges);
    FilterButton(html, "flag:front-chosen", "with a front chosen", summary.withGuessedFronts);
    FilterButton(html, "flag:left-out", "with parts left out", summary.withLeftOut);
    FilterButton(html, "flag:flipped", "orientation changed", summary.withFlipped);
    // The unchanged button appears only when some file was kept, just as the sentence above does.
    if (summary.reused > 0) {
        FilterButton(html, "flag:unchanged", "unchanged, kept", summary.reused);
    }
    html << "<button type=\"button\" data-filter=\"all\">show all</button></p>\n"
            "<p><input type=\"search\" id=\"search\" placeholder=\"Search paths and object "
            "names\" aria-label=\"Search paths and object names\"> <span id=\"shown\"></span></p>\n"
            "</section>\n";
    // The colours named here, red for hole sides and magenta for edges of three faces or more, are
    // named again in the viewer's text at the end. The two texts must keep describing the same
    // drawing.
    html << "<p class=\"legend\">Before: the triangles as the file stores them, both sides "
            "alike, in their colours. After: the polygons as written, a face seen from its front "
            "in its surface's colour <span style=\"background:#f0f0f0\"></span>, from its back "
            "(flipped) in orange and yellow stripes <span class=\"stripes\"></span> whatever its "
            "colour. In both, <span style=\"background:#ff0000\"></span> the sides of a hole and "
            "<span style=\"background:#ff00ff\"></span> edges of three faces or more. After, "
            "brush pictures as the outputs place them: colour, relief (shading the face as if "
            "raised where the picture is bright) and filters (the background showing through "
            "where light passes); reflections are not drawn.</p>\n";
    if (!three) {
        html << "<p class=\"legend\">The pictures and the 3D view need three.js: install "
                "Debian's libjs-three and convert again.</p>\n";
    }
    // Where the page says why it could not draw the pictures.
    html << "<p class=\"legend\" id=\"pictures-message\" hidden></p>\n";
    // data-rows-at-once hands RowsAtOnce to the script, which matches the number of rows written
    // without the hidden attribute.
    html << "<table id=\"files\" data-rows-at-once=\"" << RowsAtOnce
         << "\">\n<thead><tr><th data-sort=\"path\">file</th>"
            "<th data-sort=\"status\">status</th><th data-sort=\"class\">class</th>"
            "<th data-sort=\"objects\" data-type=\"number\">objects</th>"
            "<th data-sort=\"points\" data-type=\"number\">points in / out</th>"
            "<th data-sort=\"polygons\" data-type=\"number\">faces in / polygons out</th>"
            "<th data-sort=\"quads\" data-type=\"number\">quads</th><th>before</th><th>after</th>"
            "<th>needs attention</th></tr></thead>\n<tbody>\n";
    // Only rows actually written are counted, so skipped files do not use up the first screenful.
    int row = 0;
    for (const FileReport& file : files) {
        if (file.status == FileStatus::Skipped) {
            continue;
        }
        const std::string status = StatusText(file.status);
        const Outcome& outcome = file.outcome;
        // Rows past the first screenful wait for the script, hidden from layout.
        const bool later = row++ >= RowsAtOnce;
        // The search text is the relative path and each object name, one per line, lowercased once
        // here. Names are converted from Latin-1 to UTF-8.
        std::string searchText = file.relative;
        std::string nameList;
        for (const std::string& name : outcome.objectNames) {
            searchText += "\n" + Utf8FromLatin1(name);
            nameList += (nameList.empty() ? "" : ", ") + Utf8FromLatin1(name);
        }
        // The flags are space-separated words in the list's order, so a file with turned faces and
        // holes gets "flipped holes". These words are the values of the flag: filter buttons.
        std::string flags;
        for (const auto& [flag, set] : {std::make_pair("flipped", outcome.flippedFaces > 0),
                                        std::make_pair("left-out", !LeftOut(outcome).empty()),
                                        std::make_pair("holes", outcome.holeEdges > 0),
                                        std::make_pair("crowded", outcome.crowdedEdges > 0),
                                        std::make_pair("front-chosen", outcome.guessedFronts > 0),
                                        std::make_pair("unchanged", file.reused)}) {
            if (set) {
                flags += (flags.empty() ? "" : " ") + std::string(flag);
            }
        }
        html << "<tr class=\"object\"" << (later ? " hidden" : "") << " data-status=\"" << status
             << "\" data-class=\"" << ClassKey(outcome) << "\" data-flags=\"" << flags
             << "\" data-path=\"" << Escape(file.relative) << "\" data-search=\""
             << Escape(Lower(searchText)) << "\" data-objects=\"" << outcome.objectsOut
             << "\" data-points=\"" << outcome.pointsOut << "\" data-polygons=\""
             << outcome.polygonsOut << "\" data-quads=\"" << outcome.quads << "\"";
        // data-view carries the file's key, which the 3D view button in the last cell also uses,
        // and data-source carries the data script. Both are written only when view data was
        // written.
        if (!file.viewData.empty()) {
            html << " data-view=\"" << Escape(file.key) << "\" data-source=\""
                 << Escape(file.viewData) << "\"";
        }
        html << ">\n<td>" << Escape(file.relative);
        if (!nameList.empty()) {
            html << "<br><small>" << Escape(nameList) << "</small>";
        }
        // The status word is also the cell's class. A failed file adds the reason beneath it.
        html << "</td><td class=\"" << status << "\">" << status;
        if (file.status == FileStatus::Failed) {
            html << "<br>" << Escape(FailureReason(outcome.failure));
        }
        // Every count goes through Count, so a negative value leaves its place in the pair empty.
        // For example, an unknown objectsOut with 3 objects shows " / 3".
        html << "</td><td>" << Escape(ClassText(outcome)) << "</td><td class=\"number\">"
             << Count(outcome.objectsOut) << " / " << Count(outcome.objects)
             << "</td><td class=\"number\">" << Count(outcome.pointsIn) << " / "
             << Count(outcome.pointsOut) << "</td><td class=\"number\">" << Count(outcome.facesIn)
             << " / " << Count(outcome.polygonsOut);
        if (outcome.flippedFaces > 0) {
            html << "<br><small>" << outcome.flippedFaces << " turned</small>";
        }
        html << "</td><td class=\"number\">" << Count(outcome.quads) << "</td>";
        // Drawn by the page from the row's data: as stored, and as written.
        for (const char* which : {"before", "after"}) {
            html << "<td>";
            if (!file.viewData.empty() &&
                (which[0] == 'b' || file.status == FileStatus::Converted)) {
                html << "<canvas class=\"" << which << "\" width=\"" << PictureWidth
                     << "\" height=\"" << PictureHeight << "\" role=\"img\" aria-label=\"" << which
                     << ": " << Escape(file.relative) << "\"></canvas>";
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
        // The 3D view button is offered only for converted files with view data, under the same
        // key as the row's data-view.
        if (!file.viewData.empty() && file.status == FileStatus::Converted) {
            html << "<button type=\"button\" data-view=\"" << Escape(file.key)
                 << "\">3D view</button>";
        }
        // This is the raw console text, standard output and then standard error, with nothing
        // filtered out.
        html << "<details><summary>console text</summary><pre>"
             << Escape(file.standardOutput + file.standardError) << "</pre></details></td></tr>\n";
    }
    // The viewer starts hidden and the script is embedded in the page itself, so the page needs no
    // file beside it for its script.
    html << "</tbody>\n</table>\n<p id=\"more\" hidden>More files below&hellip;</p>\n"
            "<div id=\"viewer\" hidden><p><b id=\"viewer-title\"></b> "
            "<button type=\"button\" id=\"viewer-close\">Close</button></p>"
            "<p>Drag to turn, wheel to zoom. Surfaces in their colours; the back of a face in "
            "the orange and yellow stripes; the sides of holes in red, edges of three faces or "
            "more in "
            "magenta.</p><p id=\"viewer-message\"></p>"
            "<div class=\"panes\"><div id=\"viewer-canvas\"></div><figure><canvas "
            "id=\"viewer-before\" width=\""
         << PictureWidth << "\" height=\"" << PictureHeight
         << "\" role=\"img\" aria-label=\"before\"></canvas><figcaption>before</figcaption>"
            "</figure><ul id=\"viewer-objects\">"
            "</ul></div></div>\n<script>\n"
         << ReportScript << "</script>\n</body>\n</html>\n";
    // The page reaches disk only here, in one write. Its result is what WriteWholeFile returns,
    // and error is passed on to it.
    return WriteWholeFile(reportFolder + "/index.html", html.str(), error);
}

} // namespace quadwise
