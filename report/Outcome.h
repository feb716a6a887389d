// What the conversion of one file found, as data: the worker hands it to the
// parent, and the summary, the progress lines, the report and the JSON are
// written from it alone. The console text travels beside it, for people; no
// part of the program reads it back.
#pragma once

#include "mesh/PolyFace.h"
#include "mesh/Scene.h"
#include "system/Failure.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quadwise {

// The summary's name of a failure's group, e.g. "load error", "crashed". A
// damaged file is a load error to the reader.
const char* FailureReason(FailureKind failure);
// The kind's name for scripts, e.g. "load", "damaged", "crashed".
const char* FailureKey(FailureKind failure);

// A colour brush whose picture the outputs lack: its file as the object
// names it (Latin-1), and why ("not found", "cannot be read: ...").
struct BrushProblem {
    std::string name;
    std::string problem;
};

struct Outcome {
    FailureKind failure = FailureKind::None;
    std::string failureText; // what went wrong, in the converter's words where it said
    // The least sound class among the objects the stages classified, when any was.
    bool classified = false;
    MeshClass meshClass = ClosedVolume;
    // -1 where unknown: the objects as loaded and as written, the quads joined
    // and the pairs left ambiguous by the objects whose merge ran.
    std::int64_t pointsIn = -1;
    std::int64_t facesIn = -1;
    std::int64_t pointsOut = -1;
    std::int64_t polygonsOut = -1;
    std::int64_t quads = -1;
    std::int64_t ambiguousPairs = -1;
    // -1 where unknown: descriptions in the file and those written, surfaces
    // written, faces the stages turned round, and, as Quadwise converts, the
    // distinct colours it drops.
    std::int64_t objects = -1;
    std::int64_t objectsOut = -1;
    std::int64_t surfacesOut = -1;
    std::int64_t flippedFaces = -1;
    std::int64_t coloursLeftOut = -1;
    // -1 where unknown: the sides of holes in otherwise closed parts, the
    // edges of more than two faces, and the open parts whose front the
    // direction step chose by its rule (process/Openings.h).
    std::int64_t holeEdges = -1;
    std::int64_t crowdedEdges = -1;
    std::int64_t guessedFronts = -1;
    // The objects the stages took, named as in the file (Latin-1).
    std::vector<std::string> objectNames;
    // The loader's notes on faces whose edges do not chain: how many, and the first.
    std::int64_t faceNotes = 0;
    std::string firstFaceNote;
    // Warnings as the converter printed them, e.g. of objects Quadwise leaves out.
    std::vector<std::string> warnings;
    // What the whole file holds that the output does not, lamps included
    // where the format has no lights.
    std::vector<LeftOutPart> leftOutParts;
    // Brushes that paint nothing: their surfaces keep their colour.
    std::vector<BrushProblem> brushProblems;
    // The brush pictures written beside the output, by their final paths;
    // the parent puts them in place with it.
    std::vector<std::string> pictures;
    // The report's data of the file (its pictures and 3D view) is written.
    bool viewWritten = false;
};

// The outcome as bytes for the pipe from a worker to the parent, and back.
// DecodeOutcome is false, leaving outcome as it was, for bytes EncodeOutcome
// did not make.
std::string EncodeOutcome(const Outcome& outcome);
bool DecodeOutcome(const std::string& bytes, Outcome& outcome);

} // namespace quadwise
