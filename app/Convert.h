// One conversion run: load, convert, write, with the fixed lifetimes
// loader > object > writer.
#pragma once

#include "imagine/ImagineLoader.h"
#include "mesh/PolyFace.h"
#include "process/Stages.h"
#include "system/Failure.h"

namespace quadwise {

// Exit statuses: the program's contract with scripts.
enum ExitStatus : int {
    ExitWritten = 0, // a complete output file was written
    ExitFailed = 1,  // a conversion was attempted and failed
    ExitUsage = 2,   // wrong number of arguments
};

// Lines of the banner that every run prints first on standard error.
constexpr int BannerLines = 3;

// What a run shows of itself to a caller that reports on it, beside the
// console text it prints. Every call comes before Convert returns; the
// objects passed are the run's own and live only for the call.
class ConvertObserver {
  public:
    virtual ~ConvertObserver() = default;
    // Gives the loader its hooks before it reads, such as described.
    virtual void Prepare(ImagineLoader& loader) = 0;
    // Loading ended: loader as it finished, and the root as loaded, before
    // any stage changed it, or none when the load failed. Before it, the
    // loader's described hook saw every description of the file.
    virtual void Loaded(const ImagineLoader& loader, const PolyFace* root) = 0;
    // The stages ran on root as far as stages says; root as they left it.
    virtual void Processed(const PolyFace& root, const StageReport& stages) = 0;
    // The run failed, as kind, with the text it printed.
    virtual void Failed(FailureKind kind, const char* text) = 0;
    // A warning, as printed without its line feed.
    virtual void Warned(const char* text) = 0;
};

// Converts the Imagine object inputName into the LightWave object outputName;
// surfacePrefix may be none. Returns the exit status. observer, when given,
// is told what the run found.
int Convert(const char* inputName, const char* outputName, const char* surfacePrefix,
            ConvertObserver* observer = nullptr);

// The whole program after start-up: banner, argument count, conversion.
int RunCommandLine(int argumentCount, const char* const* arguments,
                   ConvertObserver* observer = nullptr);

} // namespace quadwise
