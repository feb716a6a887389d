// What a batch found for each file and for the whole library: the outcome of
// every conversion read from the converter's own console text, exit status and
// counts, the summary table, the HTML report and the JSON results.
#pragma once

#include "batch/Inputs.h"
#include "batch/Worker.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace quadwise {

enum class FileStatus { Converted, Failed, Skipped };

struct FileReport {
    std::string path;
    std::string relative;
    std::string output;
    FileStatus status = FileStatus::Skipped;
    std::string reason;         // a failure's group, e.g. "load error", "crashed"
    std::string detail;         // what went wrong, in the converter's words where it said
    std::string classification; // "closed volume", "open surface", "ambiguous" or ""
    // -1 where unknown.
    std::int64_t pointsIn = -1;
    std::int64_t facesIn = -1;
    std::int64_t pointsOut = -1;
    std::int64_t polygonsOut = -1;
    std::int64_t quadsMerged = -1;
    std::int64_t ambiguousPairs = -1;
    std::int64_t objects = -1;    // object descriptions in the file
    std::int64_t objectsOut = -1; // those with faces, written
    std::int64_t surfacesOut = -1;
    // As Quadwise converts: what the output lacks, e.g. "4 other objects and
    // 2 colours not converted"; empty when nothing is left out.
    std::string leftOut;
    std::string standardOutput; // the converter's console text
    std::string standardError;
    std::string beforePicture; // below the report folder; empty when none was drawn
    std::string afterPicture;
    std::string viewData;           // the 3D view's data script, below the report folder
    std::size_t number = 0;         // the file's position among the objects found
    std::int64_t flippedFaces = -1; // faces the stages turned round
};

// A file that is no TDDD object, or an object that could not be given an output.
FileReport DescribeUnconverted(const BatchInput& input);
// A finished conversion, judged by its exit status and console text; the
// pictures are named as given when they were drawn.
FileReport DescribeConversion(const BatchInput& input, const ConversionResult& result,
                              double timeoutSeconds, const std::string& beforePicture,
                              const std::string& afterPicture);

struct BatchSummary {
    std::size_t converted = 0;
    std::size_t failed = 0;
    std::size_t skipped = 0;
    std::size_t closed = 0;
    std::size_t open = 0;
    std::size_t ambiguous = 0;
    std::int64_t quadsMerged = 0;
    std::int64_t ambiguousPairs = 0;
    std::int64_t objectsOut = 0;
    std::int64_t surfacesOut = 0;
    std::size_t withLeftOut = 0; // files converted with objects or colours left out
    std::size_t withFlipped = 0; // files converted with faces turned round
    double seconds = 0;
    std::vector<std::string> warnings; // from walking the inputs
};

// Adds one file's outcome to the counts of the summary.
void Tally(BatchSummary& summary, const FileReport& file);

// The summary table: counts, each failure grouped by reason with its file,
// mesh classes, quads, wall time and files per second. files holds at least
// the failures, in the order the library was walked.
void WriteSummary(std::ostream& out, const std::vector<FileReport>& files,
                  const BatchSummary& summary);

// One line for a finished file, as printed when standard error is no terminal.
std::string FinishedLine(const FileReport& file);

// index.html in reportFolder: the summary, whose counts filter the rows, a
// search box, and one sortable row per object file with its pictures, what
// needs attention and a 3D view (drawn with the three.js files copied into
// the report folder when three is set). False with the reason in error when
// it cannot be written.
bool WriteHtmlReport(const std::string& reportFolder, const std::vector<FileReport>& files,
                     const BatchSummary& summary, bool three, std::string& error);

// The per-file results and the summary as JSON.
bool WriteJsonResults(const std::string& path, const std::vector<FileReport>& files,
                      const BatchSummary& summary, std::string& error);

} // namespace quadwise
