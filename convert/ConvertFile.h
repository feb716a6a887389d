// The conversion of a whole Imagine file: every top-level object and every
// description below it, each with faces taken on its own through the stages
// of the converter, their faces in their own colours. The result is held in
// memory, for any format to write and any picture to draw.
#pragma once

#include "mesh/Scene.h"
#include "mesh/Tree.h"

#include <string>

namespace quadwise {

enum class ConvertFailure {
    None,
    Load,  // the file could not be loaded; the loader's text
    Stage, // a stage stopped on an object; its text and the object's name
    Empty, // no description has faces: there is nothing to write
};

struct FileConversion {
    Scene scene;
    ConvertFailure failure = ConvertFailure::None;
    std::string error; // what went wrong, empty on success
};

// Loads inputName and converts every description with faces in file order,
// printing each object's stage messages on standard output as Quadwise does.
// Surface names begin with surfacePrefix (may be none). On failure the scene
// holds what was converted before it.
FileConversion ConvertFile(const char* inputName, const char* surfacePrefix);

// What a file holds besides the one object that Quadwise converts.
struct FileContents {
    std::int32_t descriptions = 0; // every object description
    std::int32_t coloursGiven = 0; // distinct face looks other than the default
};

// Counts the descriptions and looks of loaded top-level objects and all below them.
FileContents DescribeObjects(const List& topLevel);

} // namespace quadwise
