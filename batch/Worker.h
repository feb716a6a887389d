// Runs conversions in worker processes, several at once. Each worker converts
// file after file, each whole (every object, in its colours) or, as Quadwise
// converts it, by the converter's own entry point; a crash, a runaway or a hang
// ends that worker and fails the one file it was converting, not the batch,
// and a new worker takes the files still to do. The output is written under a
// temporary name and renamed into place by the parent only when the conversion
// wrote a complete file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quadwise {

enum class OutputFormat { Lwo, Glb, Obj };

struct ConversionJob {
    std::string input;
    std::string output;        // the final name; written as temporaryOutput first
    std::string beforePicture; // PNG paths; empty: no pictures
    std::string afterPicture;
    // The 3D view's data script (empty: none) and the file's number in it.
    std::string viewData;
    std::size_t number = 0;
    // Exactly as Quadwise converts the file: the root object in one surface.
    bool asQuadwise = false;
    OutputFormat format = OutputFormat::Lwo;
    // The MTL file beside an OBJ output, written as its temporary first; empty
    // for the other formats.
    std::string companion;
};

struct ConversionResult {
    int exitStatus = -1; // the converter's, or -1 when it did not exit
    int signal = 0;      // the signal that ended the worker, 0 if none
    bool timedOut = false;
    bool started = true;        // false when no worker could be started
    std::string standardOutput; // the converter's console text, as Quadwise prints it
    std::string standardError;
    // -1 where unknown: the object as loaded and as written.
    std::int64_t pointsIn = -1;
    std::int64_t facesIn = -1;
    std::int64_t pointsOut = -1;
    std::int64_t polygonsOut = -1;
    bool beforeDrawn = false;
    bool afterDrawn = false;
    // -1 where unknown: descriptions in the file and those written, surfaces
    // written, and, as Quadwise converts, the distinct colours it drops.
    std::int64_t objects = -1;
    std::int64_t objectsOut = -1;
    std::int64_t surfacesOut = -1;
    std::int64_t coloursLeftOut = -1;
    std::int64_t flippedFaces = -1; // faces the stages turned round
    bool viewWritten = false;
};

struct WorkerOptions {
    int parallel = 1;
    double timeoutSeconds = 60;
    std::string workFolder; // for the workers' console captures; must exist
    // Called about five times a second while workers run, for progress.
    std::function<void()> tick;
    // Called in the parent for every finished job, in the order they finish.
    std::function<void(std::size_t job, const ConversionResult&)> finished;
};

// Thumbnail size of the pictures.
constexpr int PictureWidth = 160;
constexpr int PictureHeight = 120;

// The job of each number, made when it is needed: in the parent as a worker
// takes it and when it finishes, and in the worker itself. A library of
// thousands then keeps no list of jobs.
using JobSource = std::function<ConversionJob(std::size_t)>;

// Runs jobs 0 to jobCount - 1. Returns false when the run was interrupted
// (SIGINT, SIGTERM or SIGHUP): the running workers were then stopped and
// their temporary outputs removed; jobs not started yet were not run.
bool RunConversions(std::size_t jobCount, const JobSource& jobs, const WorkerOptions& options);

} // namespace quadwise
