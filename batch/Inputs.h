// Finding the objects of a library: the inputs named on the command line,
// folders walked recursively in sorted order, each file kept when its first
// twelve bytes are a FORM of type TDDD, whatever its name. Each object gets
// its output path in the output folder.
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace quadwise {

struct BatchInput {
    std::string path;      // as found: the command-line input, or below it
    std::string relative;  // the path below its command-line input (its name for a file)
    std::string output;    // where its LWOB goes
    bool isObject = false; // a FORM TDDD; every other file is skipped
    std::string problem;   // why the object cannot be converted, before trying
};

struct WalkResult {
    // In input order, then sorted within folders. A deque grows without
    // copying: a library of thousands never holds its list twice.
    std::deque<BatchInput> files;
    // Symbolic-link loops, unreadable folders and missing inputs, each once.
    std::vector<std::string> warnings;
    // Inputs named on the command line that do not exist: the run fails.
    std::size_t missingInputs = 0;
};

// The last name of path, without the slashes that may end it.
std::string BaseName(const std::string& path);

// True when the file's first 12 bytes are "FORM", a size and "TDDD".
bool IsTdddFile(const std::string& path);

// The output path of relative in outputFolder: its extension replaced by
// extension (".lwo", ".glb", ".obj"), or extension appended when it has none.
std::string OutputPathFor(const std::string& outputFolder, const std::string& relative,
                          const std::string& extension = ".lwo");

// Walks inputs (files or folders) and maps every object to its output with
// extension, and to a companion file with companionExtension when that is not
// empty (the ".mtl" beside an ".obj"). Two objects that would write one
// output, and an output that would replace an input file, get a problem
// instead of a conversion.
WalkResult FindInputs(const std::vector<std::string>& inputs, const std::string& outputFolder,
                      const std::string& extension = ".lwo",
                      const std::string& companionExtension = "");

} // namespace quadwise
