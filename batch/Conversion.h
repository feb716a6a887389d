// One file's conversion in quadwise-batch: in a worker, the file is converted
// whole (every object, in its colours) or as Quadwise converts it, written in
// its format under temporary names, drawn and described; the outcome goes
// back to the parent, which renames the finished outputs into place and
// makes the file's report.
#pragma once

#include "api/Formats.h"
#include "batch/Inputs.h"
#include "batch/WorkerPool.h"
#include "report/FileReport.h"

#include <quadwise/quadwise.h>

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quadwise {

struct ConversionJob {
    std::string input;
    std::string output;    // the final name; written under a temporary name first
    std::string companion; // the file beside the output, if the format has one
    const OutputFormat* format = nullptr;
    // Exactly as Quadwise converts the file: the root object in one surface, LWOB.
    bool asQuadwise = false;
    // How a whole file's triangles become quads.
    api::QuadPairing quads = api::QuadPairing::Best;
    double quadAngle = 0;
    WriteSettings settings;
    // Where brush pictures are looked for after the input's own folder.
    std::vector<std::string> brushFolders;
    // The report's data script of the file, for its pictures and 3D view
    // (empty: no report), and the file's key in it.
    std::string viewData;
    std::string key;
};

// The name a file is written under until it is complete: hidden beside it,
// unique to the run (parent) and the job.
std::string TemporaryName(const std::string& path, std::size_t job, pid_t parent);

// In a worker: converts job number index of the batch run by parent, and
// returns its outcome as bytes for the parent.
std::string ServeConversion(const ConversionJob& job, std::size_t index, pid_t parent);

// In the parent: the report of a job that ended as result. Finished outputs
// are renamed into place, leftovers removed, and the console text names the
// outputs, not their temporaries.
FileReport FinishConversion(const BatchInput& input, const ConversionJob& job, std::size_t index,
                            pid_t parent, WorkerResult&& result, double timeoutSeconds);

// In the parent: removes what an unfinished job left under temporary names.
void RemoveLeftovers(const ConversionJob& job, std::size_t index, pid_t parent);

} // namespace quadwise
