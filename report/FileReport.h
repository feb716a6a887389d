// One input of a batch as the summary, the report and the JSON show it: where
// it came from and went, how it ended, the outcome of its conversion, its
// console text and the data its pictures are drawn from.
#pragma once

#include "report/Outcome.h"

#include <cstddef>
#include <string>

namespace quadwise {

enum class FileStatus { Converted, Failed, Skipped };

struct FileReport {
    std::string path;     // as found
    std::string relative; // below its command-line input
    std::string output;
    FileStatus status = FileStatus::Skipped; // Skipped: no TDDD object
    Outcome outcome;
    std::string standardOutput; // the converter's console text
    std::string standardError;
    // Lines at the start of standardError that are the program's banner.
    std::size_t bannerLines = 0;
    // The data script the page draws the pictures and the 3D view from,
    // below the report folder; empty when none was written.
    std::string viewData;
    std::size_t number = 0; // the file's position among the objects found
    // Names its report files and its 3D view: the same from run to run, so
    // that a later run may keep them.
    std::string key;
    // Converted by an earlier run and kept (--update).
    bool reused = false;
};

// Thumbnail size of the pictures.
constexpr int PictureWidth = 160;
constexpr int PictureHeight = 120;

// "converted", "failed" or "skipped".
const char* StatusText(FileStatus status);
// "closed volume", "open surface", "ambiguous", or "" when no object was classified.
const char* ClassText(const Outcome& outcome);
// The same as the page's filters key it: "closed", "open", "ambiguous" or "".
const char* ClassKey(const Outcome& outcome);
// What the output lacks: as Quadwise converts, e.g. "4 other objects and 2
// colours not converted"; of a whole file, each part by kind and name, e.g.
// "1 ground ('Floor'), 2 lamps ('Sun', 'Fill'; LWOB has no lights)". Empty
// when nothing is left out. Names are as the file spells them (Latin-1).
std::string LeftOut(const Outcome& outcome);
// The console text a reader wants: the stage lines, of the progress lines
// that overwrite each other on a terminal only the last, and the errors
// without the banner.
std::string Messages(const FileReport& file);

} // namespace quadwise
