// The conversion of a whole Imagine file: every top-level object and every
// description below it, each with faces taken on its own through the stages
// of the converter, their faces in their own colours. The result is held in
// memory, for any format to write and any picture to draw.
#pragma once

#include "mesh/PolyFace.h"
#include "mesh/Scene.h"
#include "mesh/Tree.h"
#include "process/Stages.h"
#include "system/Failure.h"

#include <cstdint>
#include <set>
#include <string>
#include <tuple>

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
    FailureKind kind = FailureKind::None; // Load, Damaged, Memory, Stage or Empty
    std::string error;                    // what went wrong, empty on success
    // The loader's notes on faces whose edges do not chain: how many, the first.
    std::int32_t unchainedFaces = 0;
    std::string firstUnchainedFace;
};

// Loads inputName and converts every description with faces in file order,
// printing each object's stage messages on standard output as Quadwise does.
// Surface names begin with surfacePrefix (may be none); merge says how
// triangles become quads (Quadwise's greedy merge unless told). On failure the
// scene holds what was converted before it.
FileConversion ConvertFile(const char* inputName, const char* surfacePrefix,
                           const QuadMerge& merge = {});
// As ConvertFile on the file's bytes in memory (size bytes at data), with the
// same result as from a file of those bytes.
FileConversion ConvertFileBytes(const void* data, std::size_t size, const char* surfacePrefix,
                                const QuadMerge& merge = {});

// One object as Quadwise converts it, for a scene of one surface (number 0):
// RecordLoaded takes its points in LightWave's frame, its sharp edges and its
// triangles as loaded, before the stages; RecordPolygons takes its polygons as
// written, after them.
void RecordLoaded(const PolyFace& object, SceneObject& converted);
void RecordPolygons(const PolyFace& object, SceneObject& converted);

// What a file holds besides the one object that Quadwise converts, counted
// one description at a time as the loader reads them.
class FileContents {
  public:
    void Add(const Object& description);
    std::int32_t Descriptions() const { return descriptions; }
    // Distinct face looks (colour, reflection, transmission) other than the default.
    std::int32_t ColoursGiven() const { return std::int32_t(looks.size()); }

  private:
    std::int32_t descriptions = 0;
    std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> looks;
};

} // namespace quadwise
