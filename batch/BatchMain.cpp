// quadwise-batch: converts a whole library of Imagine objects with the
// converter of Quadwise, several at once, and says afterwards which
// conversions to trust and which objects need a look.
#include "api/Formats.h"
#include "batch/Conversion.h"
#include "batch/Inputs.h"
#include "batch/Manifest.h"
#include "batch/Progress.h"
#include "batch/WorkerPool.h"
#include "process/QuadPairs.h"
#include "report/HtmlReport.h"
#include "report/JsonResults.h"
#include "report/Summary.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quadwise {

namespace {

// The batch's exit statuses: 0 when no file failed and no input was missing, 1 when any conversion
// failed or the output folder, manifest, report or JSON could not be written, 2 for a usage error,
// and 130 when the worker pool did not run to its end.
constexpr int ExitAllConverted = 0;
constexpr int ExitSomeFailed = 1;
constexpr int ExitUsage = 2;
constexpr int ExitInterrupted = 130;

// The parsed command line; main replaces the default job count with the number of cores and the
// default format with the table's first entry before parsing.
struct Options {
    std::vector<std::string> inputs;
    std::string outputFolder;
    int jobs = 1;
    // Per conversion; main limits it to 0.001 to 86400 seconds.
    double timeoutSeconds = 60;
    bool quiet = false;
    bool report = true;
    bool asQuadwise = false;
    // Checked in main against the table's names, so the lookup in Run always finds an entry.
    std::string format; // a name in the table of formats
    std::string json;
    std::vector<std::string> brushFolders;
    // Either "best" or "greedy"; the job maps any value other than "best" to greedy pairing.
    std::string quads = "best";
    double quadAngle = 0; // degrees; 0: Quadwise's agreement of normals
    double lampLux = quadwise::DefaultLampLux;
    // Only with it are the previous manifest's entries used to skip conversions; the manifest is
    // read either way for the list of stale outputs.
    bool update = false;
};

// Everything that shapes an output, as one text: outputs made under other
// settings are never reused.
std::string Settings(const Options& options) {
    // With 17 significant digits, two different doubles never print alike, so any change of angle
    // changes the settings text; 12.5 prints as "12.5".
    char angle[32];
    std::snprintf(angle, sizeof angle, "%.17g", options.quadAngle);
    char lux[32];
    std::snprintf(lux, sizeof lux, "%.17g", options.lampLux);
    // Compared as a whole with the manifest's settings, so a change of format, pairing, angle,
    // lux, or of the brush folders or their order, makes every earlier output unusable.
    std::string settings = "quadwise-batch 1.0\nformat " + options.format + "\nas-quadwise " +
                           (options.asQuadwise ? "yes" : "no") + "\nquads " + options.quads +
                           "\nquad-angle " + angle + "\nlamp-lux " + lux;
    for (const std::string& folder : options.brushFolders) {
        settings += "\nbrushes " + folder;
    }
    return settings;
}

// The least dot product of normals of Quadwise's merge, as an angle.
const double QuadwiseAngle = std::acos(CoplanarAgreement) * 180 / 3.14159265358979323846;

// The view data's path relative to the report folder: key k gives "objects/k.js". Run prefixes the
// report folder for the worker, and rows keep this relative form, which RemoveUnnamed compares
// against.
std::string ViewDataName(const std::string& key) {
    return "objects/" + key + ".js";
}

// The 3D view draws with three.js from Debian's libjs-three. Copied beside
// the page, the report works offline and wherever it is moved; without them
// the view says what to install.
constexpr const char* ThreeFolder = "/usr/share/javascript/three";
// Each pair is a path below ThreeFolder and the path below the report folder it is copied to.
const char* const ThreeFiles[][2] = {
    {"three.min.js", "three/three.min.js"},
    {"examples/js/controls/OrbitControls.js", "three/OrbitControls.js"},
};

// Stops at the first file that cannot be copied and returns false, so the page is written without
// its 3D view. The copies overwrite those of an earlier run. A folder that cannot be created
// surfaces as the first copy failing, because copy_file resets the shared error code.
bool CopyThree(const std::string& reportFolder) {
    namespace fs = std::filesystem;
    std::error_code failure;
    fs::create_directories(reportFolder + "/three", failure);
    for (const auto& [from, to] : ThreeFiles) {
        fs::copy_file(std::string(ThreeFolder) + "/" + from, reportFolder + "/" + to,
                      fs::copy_options::overwrite_existing, failure);
        if (failure) {
            return false;
        }
    }
    return true;
}

// Any error while checking, such as a folder that cannot be read, counts as missing, so a doubtful
// earlier output is converted again instead of being reused.
bool Exists(const std::string& path) {
    std::error_code failure;
    return std::filesystem::exists(path, failure);
}

// Whether what an earlier run made of a file is all still there: the output,
// its companion and brush pictures, and, for a report, its report files.
bool StillThere(const FileReport& report, const std::string& companion,
                const std::string& reportFolder, bool withReport) {
    // An empty companion means the format writes none, so none is required.
    if (!Exists(report.output) || (!companion.empty() && !Exists(companion))) {
        return false;
    }
    // The picture paths recorded in the earlier run's report must all still exist.
    for (const std::string& picture : report.outcome.pictures) {
        if (!Exists(picture)) {
            return false;
        }
    }
    // Without the HTML report, view data is not needed.
    if (!withReport) {
        return true;
    }
    // An entry made by a run without the report carries no key or view data, so a run with the
    // report converts the file again to get them.
    if (report.key.empty() || report.viewData.empty()) {
        return false;
    }
    // The view data path is stored relative to the report folder, so it is joined to this run's
    // folder.
    return Exists(reportFolder + "/" + report.viewData);
}

// Removes from the report's folder of data every file that no row of this
// report names: those of files converted before and gone. The pictures the
// page now draws from that data, earlier runs kept as files: they go too.
void RemoveUnnamed(const std::string& reportFolder, const std::vector<FileReport>& reports) {
    namespace fs = std::filesystem;
    // The relative view data paths of this report's rows; these are the only data files that are
    // kept.
    std::set<std::string> named;
    for (const FileReport& report : reports) {
        if (!report.viewData.empty()) {
            named.insert(report.viewData);
        }
    }
    // Entries are compared as "folder/filename", the form the rows hold. In each folder, any entry
    // that no row names is removed.
    for (const char* folder : {"thumbnails", "objects"}) {
        std::error_code failure;
        // Each folder has its own error code, so a missing or unreadable thumbnails folder still
        // lets objects be cleaned. Iteration stops silently at the first error.
        for (fs::directory_iterator entry(reportFolder + "/" + folder, failure), end;
             !failure && entry != end; entry.increment(failure)) {
            const std::string name = std::string(folder) + "/" + entry->path().filename().string();
            if (named.count(name) == 0) {
                std::error_code ignored;
                // A file that cannot be removed simply stays until a later run.
                fs::remove(entry->path(), ignored);
            }
        }
    }
    // std::filesystem::remove deletes a folder only when it is empty, so the thumbnails folder
    // goes only after the loop has emptied it.
    std::error_code ignored;
    fs::remove(reportFolder + "/thumbnails", ignored);
}

// A file that is no TDDD object, or an object that could not be given an output.
FileReport Unconverted(const BatchInput& input) {
    // A file that is no object gets only its paths and no output. An object that has a problem
    // counts as a failed Collision whose text is that problem.
    FileReport report;
    report.path = input.path;
    report.relative = input.relative;
    if (input.isObject) {
        report.output = input.output;
        report.status = FileStatus::Failed;
        report.outcome.failure = FailureKind::Collision;
        report.outcome.failureText = input.problem;
    }
    return report;
}

int Run(const Options& options) {
    namespace fs = std::filesystem;
    // A steady clock, so the summary's seconds are not affected by changes to the wall clock.
    const auto start = std::chrono::steady_clock::now();
    std::error_code failure;
    // The output folder must exist before anything else; failing to create it counts as a failed
    // run, not a usage error.
    fs::create_directories(options.outputFolder, failure);
    if (failure) {
        std::fprintf(stderr, "quadwise-batch: cannot create '%s': %s\n",
                     options.outputFolder.c_str(), failure.message().c_str());
        return ExitSomeFailed;
    }
    const std::string reportFolder = options.outputFolder + "/report";
    if (options.report) {
        // Creating objects also creates the report folder above it.
        fs::create_directories(reportFolder + "/objects", failure);
        if (failure) {
            std::fprintf(stderr, "quadwise-batch: cannot create '%s': %s\n", reportFolder.c_str(),
                         failure.message().c_str());
            return ExitSomeFailed;
        }
    }
    // The name carries this process's id, so two runs writing into one output folder never share a
    // work folder; it is removed after the pool has finished, however the pool ended.
    const std::string workFolder =
        options.outputFolder + "/.quadwise-batch-" + std::to_string(::getpid());
    fs::create_directories(workFolder, failure);
    if (failure) {
        std::fprintf(stderr, "quadwise-batch: cannot create '%s': %s\n", workFolder.c_str(),
                     failure.message().c_str());
        return ExitSomeFailed;
    }

    // The format's extension and companion extension decide which output and companion paths the
    // walk and the jobs use.
    const OutputFormat& format = *FindOutputFormat(options.format);
    const std::string companionExtension = format.companionExtension;
    WalkResult walk =
        FindInputs(options.inputs, options.outputFolder, format.extension, companionExtension);
    // The warnings go to standard error unless --quiet is given, and they also go into the
    // summary, together with a manifest warning added below.
    for (const std::string& warning : walk.warnings) {
        if (!options.quiet) {
            std::fprintf(stderr, "quadwise-batch: %s\n", warning.c_str());
        }
    }

    // Every file's report when the HTML report or the JSON lists them all;
    // otherwise only the failures, which the summary names, and the counts:
    // a library of thousands then costs the parent little per file.
    const bool keepEvery = options.report || !options.json.empty();
    // Indexed by the file's position in walk.files when every report is kept; otherwise it stays
    // empty until the failures are appended at the end.
    std::vector<FileReport> reports(keepEvery ? walk.files.size() : 0);
    std::map<std::size_t, FileReport> failures; // by file, when not keeping every report
    BatchSummary summary;
    // The summary shows "as Quadwise", "best" or "greedy".
    summary.quadPairing = options.asQuadwise ? "as Quadwise" : options.quads;
    // An angle of 0 means Quadwise's own, so the summary shows QuadwiseAngle instead of 0.
    summary.quadAngle = options.quadAngle > 0 ? options.quadAngle : QuadwiseAngle;
    // The one place where a finished file is counted and stored. Each file arrives here at most
    // once: as unconverted, as reused, or from a worker's result.
    auto keep = [&](std::size_t file, FileReport report) {
        Tally(summary, report);
        if (keepEvery) {
            reports[file] = std::move(report);
        } else if (report.status == FileStatus::Failed) {
            // The map is ordered by file position, so the failures are later appended in walk
            // order.
            failures.emplace(file, std::move(report));
        }
    };

    // What the run that last wrote OUTDIR made, by output, when it may be
    // kept: with --update, a manifest that reads, and the same settings.
    const std::string manifestPath = options.outputFolder + "/" + ManifestName;
    const std::string settings = Settings(options);
    Manifest previous;
    std::map<std::string, const ManifestEntry*> madeBefore;
    std::string warning;
    // Read even without --update: its entries also name the outputs of inputs that are gone.
    const bool readPrevious = ReadManifest(manifestPath, previous, warning);
    if (options.update) {
        // Only an exact match of the settings text lets entries be reused. madeBefore points into
        // previous.entries, which is not changed afterwards, so the pointers stay valid.
        if (readPrevious && previous.settings == settings) {
            for (const ManifestEntry& entry : previous.entries) {
                madeBefore.emplace(entry.name, &entry);
            }
        }
        // A problem reading the manifest matters only when it would have been used, so it is
        // reported only with --update.
        if (!warning.empty()) {
            walk.warnings.push_back(warning);
            if (!options.quiet) {
                std::fprintf(stderr, "quadwise-batch: %s\n", warning.c_str());
            }
        }
    }
    // Entries are added for reused files, converted files and stale outputs, and Finish writes
    // them at the end. A failed conversion gets no entry, so the next --update tries it again.
    ManifestWriter manifest(manifestPath, settings); // of this run, for the next

    std::vector<std::size_t> jobFile;      // the file of each job
    std::vector<InputStamp> jobStamp;      // and its input as it was
    std::vector<std::size_t> objectNumber; // each file's position among the objects
    std::vector<std::string> fileKey;      // each file's report key
    std::vector<std::string> fileName;     // each file's output below the output folder
    std::set<std::string> keys;
    std::vector<std::pair<std::size_t, const ManifestEntry*>> unchanged; // files kept as made
    std::size_t objects = 0;
    fs::path lastFolder;
    // jobFile gets at most one entry per file; jobStamp and the other vectors grow as they go.
    jobFile.reserve(walk.files.size());
    objectNumber.reserve(walk.files.size());
    for (std::size_t i = 0; i < walk.files.size(); ++i) {
        const BatchInput& input = walk.files[i];
        // The number of objects before this file, so a non-object shares its number with the next
        // object: for files [object, text, object], the numbers are 0, 1 and 1. It is the progress
        // position and the suffix of a colliding key.
        objectNumber.push_back(objects);
        objects += input.isObject;
        // Relative to the output folder because of the empty base: this name keys the manifest and
        // is hashed for the key.
        fileName.push_back(OutputPathFor("", input.relative, format.extension));
        // For example, if key K is already taken and this file's number is 7, it becomes "K-7".
        std::string key = FileKey(fileName.back());
        // Two outputs whose names share a hash: the second takes its position too.
        if (!keys.insert(key).second) {
            key += "-" + std::to_string(objectNumber.back());
            keys.insert(key);
        }
        fileKey.push_back(key);
        // Non-objects and objects with a problem still get a name and a key, but no job.
        if (!input.isObject || !input.problem.empty()) {
            continue;
        }
        // Unchanged: the same size and time, or else the same contents.
        InputStamp stamp;
        const auto before = madeBefore.find(fileName.back());
        if (before != madeBefore.end()) {
            const ManifestEntry& entry = *before->second;
            const std::string companion =
                companionExtension.empty()
                    ? ""
                    : OutputPathFor(options.outputFolder, input.relative, companionExtension);
            // The checks run from cheap to costly: the outputs are still there, then size and time
            // without a hash; only when those differ is the input hashed. A file that was touched
            // but not changed, with a new time and an equal hash, is therefore reused.
            if (StillThere(entry.report, companion, reportFolder, options.report) &&
                StampInput(input.path, false, stamp) &&
                ((stamp.size == entry.input.size && stamp.modified == entry.input.modified) ||
                 (StampInput(input.path, true, stamp) && stamp.hash == entry.input.hash))) {
                // Reused files are reported below, before any worker starts.
                unchanged.emplace_back(i, &entry);
                continue;
            }
        }
        // The hashed stamp goes into the manifest once the conversion succeeds. An input that
        // cannot be stamped is still converted, with an empty stamp.
        if (!StampInput(input.path, true, stamp)) {
            stamp = InputStamp{};
        }
        // Files of one folder come together: its output folder is made once.
        const fs::path folder = fs::path(input.output).parent_path();
        if (folder != lastFolder) {
            fs::create_directories(folder, failure);
            lastFolder = folder;
        }
        // Jobs are numbered in walk order; a job number maps back to its file through jobFile.
        jobFile.push_back(i);
        jobStamp.push_back(stamp);
    }
    // Builds the same job from its number each time it is called, in serve, finished and
    // abandoned, so the worker and the parent agree on every path.
    const auto job = [&](std::size_t number) {
        const std::size_t file = jobFile[number];
        const BatchInput& input = walk.files[file];
        ConversionJob made;
        made.input = input.path;
        made.output = input.output;
        made.asQuadwise = options.asQuadwise;
        // With --as-quadwise, the quads option was ruled out in main, so this keeps the default
        // "best".
        made.quads = options.quads == "best" ? api::QuadPairing::Best : api::QuadPairing::Greedy;
        made.quadAngle = options.quadAngle;
        made.format = &format;
        made.brushFolders = options.brushFolders;
        made.settings.lampLux = options.lampLux;
        if (!companionExtension.empty()) {
            // The final companion path; the worker derives its temporary name from it.
            made.companion =
                OutputPathFor(options.outputFolder, input.relative, companionExtension);
        }
        if (options.report) {
            // The view data is written at its final path, not under a temporary name, which is why
            // an abandoned or failed job removes it.
            made.viewData = reportFolder + "/" + ViewDataName(fileKey[file]);
            made.key = fileKey[file];
        }
        return made;
    };

    // --quiet gives no progress; otherwise a bar when standard error is a terminal, and plain
    // lines when it is, for example, a log file.
    Progress::Mode mode = options.quiet      ? Progress::Mode::Quiet
                          : ::isatty(2) != 0 ? Progress::Mode::Bar
                                             : Progress::Mode::Lines;
    // Counts only objects; positions come from objectNumber.
    Progress progress(mode, objects);
    // Files that are no objects, and objects that could not be given an
    // output, are done before any worker starts.
    for (std::size_t i = 0; i < walk.files.size(); ++i) {
        const BatchInput& input = walk.files[i];
        if (!input.isObject || !input.problem.empty()) {
            FileReport report = Unconverted(input);
            // Only objects advance the progress, because only they were counted in objects.
            if (input.isObject) {
                progress.Finished(objectNumber[i], report);
            }
            keep(i, std::move(report));
        }
    }
    // Files an earlier run converted as they are now, under these settings.
    for (const auto& [file, entry] : unchanged) {
        // The earlier entry is copied as it is, so the next run can reuse the file again.
        manifest.Add(*entry);
        FileReport report = entry->report;
        // The paths are taken from this walk, not from the manifest, and number is the file's
        // position in this run.
        report.path = walk.files[file].path;
        report.relative = walk.files[file].relative;
        report.output = walk.files[file].output;
        report.number = objectNumber[file];
        report.reused = true;
        progress.Finished(report.number, report);
        keep(file, std::move(report));
    }
    // The temporary names include this id; passing it explicitly means that serve, finished and
    // abandoned all name the temporaries with the same id.
    const pid_t parent = ::getpid();
    PoolOptions workers;
    workers.parallel = options.jobs;
    workers.timeoutSeconds = options.timeoutSeconds;
    workers.workFolder = workFolder;
    workers.tick = [&progress] { progress.Tick(); };
    // The worker's reply is the encoded outcome that FinishConversion decodes.
    workers.serve = [&](std::size_t number) {
        return ServeConversion(job(number), number, parent);
    };
    // Only converted files enter the manifest, with the stamp taken before the conversion, so an
    // input that changed during the conversion no longer matches next time.
    workers.finished = [&](std::size_t number, WorkerResult&& result) {
        const std::size_t file = jobFile[number];
        const std::size_t position = objectNumber[file];
        FileReport report = FinishConversion(walk.files[file], job(number), number, parent,
                                             std::move(result), options.timeoutSeconds);
        // The relative view path is set only when the worker reports that it wrote the data.
        if (report.outcome.viewWritten) {
            report.viewData = ViewDataName(fileKey[file]);
        }
        report.number = position;
        report.key = fileKey[file];
        progress.Finished(position, report);
        if (report.status == FileStatus::Converted) {
            manifest.Add({fileName[file], jobStamp[number], report});
        }
        keep(file, std::move(report));
    };
    // For a job that never finished: its temporaries are removed, and the half-written view data
    // as well.
    workers.abandoned = [&](std::size_t number) {
        const ConversionJob abandoned = job(number);
        RemoveLeftovers(abandoned, number, parent);
        // Written in place: half of one is no use to the report.
        if (!abandoned.viewData.empty()) {
            std::remove(abandoned.viewData.c_str());
        }
    };
    // False when the pool did not run every job to its end.
    const bool complete = RunWorkerPool(jobFile.size(), workers);
    // The work folder is removed whether the pool completed or not.
    fs::remove_all(workFolder, failure);
    // An interrupted run writes no summary, manifest, report or JSON, and exits with 130.
    if (!complete) {
        progress.Done();
        std::fprintf(stderr,
                     "quadwise-batch: interrupted; unfinished conversions were removed, "
                     "finished ones are in '%s'\n",
                     options.outputFolder.c_str());
        return ExitInterrupted;
    }
    progress.Done();

    summary.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    summary.warnings = walk.warnings;
    // Outputs an earlier run made of inputs that are gone: listed, never
    // deleted, and kept in the manifest until they are.
    const std::set<std::string> outputs(fileName.begin(), fileName.end());
    // Stale outputs are checked against the manifest read at the start, even without --update, and
    // only outputs that still exist are listed.
    for (const ManifestEntry& entry : previous.entries) {
        if (outputs.count(entry.name) == 0 && Exists(entry.report.output)) {
            summary.stale.push_back(entry.report.output);
            manifest.Add(entry);
        }
    }
    summary.reused = unchanged.size();
    std::string error;
    // Missing inputs fail the run even when every conversion that did run succeeded.
    int status = summary.failed == 0 && walk.missingInputs == 0 ? ExitAllConverted : ExitSomeFailed;
    // A manifest that cannot be written fails the run, but the summary and report are still
    // written.
    if (!manifest.Finish(error)) {
        std::fprintf(stderr, "quadwise-batch: %s\n", error.c_str());
        status = ExitSomeFailed;
    }
    // When only failures were kept, reports is empty here and gets them in file order.
    if (!keepEvery) {
        for (auto& [file, report] : failures) {
            reports.push_back(std::move(report));
        }
    }
    // The summary goes to standard output, so it shows even with --quiet.
    WriteSummary(std::cout, reports, summary);
    std::cout.flush();
    if (options.report) {
        // Copied before the page is written, so the page knows whether the 3D view can work.
        const bool three = CopyThree(reportFolder);
        if (!three && !options.quiet) {
            std::fprintf(stderr,
                         "quadwise-batch: the report's 3D view needs three.js in %s "
                         "(Debian package libjs-three)\n",
                         ThreeFolder);
        }
        // Old data is removed only after the page has been written, so a failed write leaves the
        // earlier report's files in place.
        if (WriteHtmlReport(reportFolder, reports, summary, three, error)) {
            RemoveUnnamed(reportFolder, reports);
            std::cout << "Report: " << reportFolder << "/index.html\n";
        } else {
            std::fprintf(stderr, "quadwise-batch: %s\n", error.c_str());
            status = ExitSomeFailed;
        }
    }
    if (!options.json.empty() && !WriteJsonResults(options.json, reports, summary, error)) {
        std::fprintf(stderr, "quadwise-batch: %s\n", error.c_str());
        status = ExitSomeFailed;
    }
    return status;
}

} // namespace

} // namespace quadwise

int main(int argc, char** argv) {
    quadwise::Options options;
    // hardware_concurrency returns 0 when the count is unknown; one job is then the default.
    const unsigned cores = std::thread::hardware_concurrency();
    options.jobs = cores == 0 ? 1 : int(cores);

    CLI::App app{"Converts a library of Imagine TDDD objects into LightWave LWOB objects with "
                 "the converter of Quadwise, several at once, and reports on every object. "
                 "Each file is converted whole: every object of its hierarchy, in its colours.",
                 "quadwise-batch"};
    // The empty type name keeps the help from showing a type after INPUT.
    app.add_option("INPUT", options.inputs,
                   "Files and folders to convert; folders are walked recursively and every "
                   "file that is a FORM TDDD is converted, whatever its name")
        ->required()
        ->type_name("");
    app.add_option("-o,--output", options.outputFolder,
                   "Folder for the LWOB files, at each input's relative path with the "
                   "extension .lwo, and for the report")
        ->required()
        ->type_name("OUTDIR");
    app.add_option("-j,--jobs", options.jobs, "Conversions at once (default: the number of cores)")
        ->check(CLI::Range(1, 1024))
        ->type_name("N");
    app.add_option("--timeout", options.timeoutSeconds,
                   "Seconds after which a conversion is stopped and counted as failed")
        ->check(CLI::Range(0.001, 86400.0))
        ->type_name("SECONDS")
        ->capture_default_str();
    // The formats as the table lists them: "a (A), b (B) or c (C)".
    const auto& formats = quadwise::OutputFormats();
    // Built from the table: three formats give "a (A), b (B) or c (C)", two give "a (A) or b (B)",
    // one gives "a (A)".
    std::vector<std::string> formatNames;
    std::string formatList;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        formatNames.push_back(formats[i].name);
        formatList += std::string(i == 0                    ? ""
                                  : i + 1 == formats.size() ? " or "
                                                            : ", ") +
                      formats[i].name + " (" + formats[i].description + ")";
    }
    // The first format of the table is the default, so the table must not be empty.
    options.format = formats.front().name;
    app.add_option("-f,--format", options.format, "Output format: " + formatList)
        ->check(CLI::IsMember(formatNames))
        ->type_name("FORMAT")
        ->capture_default_str();
    app.add_flag("--as-quadwise", options.asQuadwise,
                 "Convert each file exactly as Quadwise does: only its root object, in one "
                 "surface, with Quadwise's bytes and console text; the report says what is "
                 "left out");
    // Kept so that count() can tell whether --quads was given, not just defaulted.
    auto* quads =
        app.add_option("--quads", options.quads,
                       "How neighbouring triangles in one plane become quads: best leaves a "
                       "pair whose quad would be concave or nearly a triangle (a corner over "
                       "175 degrees) as two triangles and of the others joins as many as any "
                       "pairing can, square ones first; greedy is Quadwise's merge, which "
                       "joins a triangle only where it has a single such neighbour")
            ->check(CLI::IsMember({"best", "greedy"}))
            ->type_name("MODE")
            ->capture_default_str();
    // Shown with two decimals in the help; the option itself stays 0 unless it is given.
    char defaultAngle[16];
    std::snprintf(defaultAngle, sizeof defaultAngle, "%.2f", quadwise::QuadwiseAngle);
    auto* quadAngle =
        app.add_option("--quad-angle", options.quadAngle,
                       std::string("Join neighbours whose normals are at most DEGREES apart "
                                   "(default: ") +
                           defaultAngle +
                           ", Quadwise's). A larger angle joins triangles that only nearly "
                           "lie in one plane: their quad is bent along its diagonal by up to "
                           "that angle, and LightWave and OBJ readers may draw it flat or "
                           "split it either way; glb keeps the two original triangles")
            ->check(CLI::Range(quadwise::api::LeastQuadAngle, quadwise::api::MostQuadAngle))
            ->type_name("DEGREES");
    char defaultLux[16];
    std::snprintf(defaultLux, sizeof defaultLux, "%g", quadwise::DefaultLampLux);
    auto* lampLux =
        app.add_option("--lamp-lux", options.lampLux,
                       std::string("glb lights: the lux with which Imagine's full light lights a "
                                   "face square to it (default: ") +
                           defaultLux +
                           ", which Blender shows at 75 % of white); 1 for viewers that read "
                           "glTF's intensity as a plain factor, as three.js does without "
                           "physically correct lights")
            ->check(CLI::Range(quadwise::api::LeastLampLux, quadwise::api::MostLampLux))
            ->type_name("LUX");
    app.add_option("--brushes", options.brushFolders,
                   "Also look for brush pictures in DIR, after each object's own folder "
                   "(may be given more than once)")
        ->check(CLI::ExistingDirectory.description(""))
        ->type_name("DIR")
        // One folder a --brushes, which never takes the inputs after it.
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_flag("--update", options.update,
                 "Convert only the files whose output is missing or whose input changed since "
                 "the run that wrote OUTDIR, or all when the options changed; keep the rest as "
                 "that run made them (OUTDIR/.quadwise-batch.json says what it made). Without "
                 "it every file is converted and every existing output overwritten");
    app.add_flag("-q,--quiet", options.quiet, "Print only the summary");
    app.add_flag("--report,!--no-report", options.report,
                 "Write OUTDIR/report/index.html with pictures of every object (default: on)");
    app.add_option("--json", options.json, "Write the results of every file as JSON to FILE")
        ->type_name("FILE");
    app.set_version_flag("--version", "quadwise-batch 1.0 (the converter of Quadwise 1.0)");
    try {
        app.parse(argc, argv);
        // count() is nonzero only for options given on the command line, so their default values
        // never trigger these errors.
        if (options.asQuadwise && (quads->count() > 0 || quadAngle->count() > 0)) {
            throw CLI::ValidationError("--as-quadwise",
                                       "merges quads as Quadwise does; it cannot be combined "
                                       "with --quads or --quad-angle");
        }
        // A lux value is rejected for any format other than glb.
        if (lampLux->count() > 0 && options.format != "glb") {
            throw CLI::ValidationError("--lamp-lux", "sets the lights of glb outputs; the format " +
                                                         options.format + " has none");
        }
        if (options.asQuadwise && options.format != "lwo") {
            throw CLI::ValidationError("--as-quadwise",
                                       "writes what Quadwise writes, LWOB only; it cannot be "
                                       "combined with --format " +
                                           options.format);
        }
    } catch (const CLI::ParseError& error) {
        // Help and version go to standard output with status 0; a usage error
        // is one line on standard error, as GNU tools say it, with status 2.
        if (error.get_exit_code() == 0) {
            // Help and version are printed by app.exit, which returns 0.
            return app.exit(error);
        }
        std::fprintf(stderr,
                     "quadwise-batch: %s\nTry 'quadwise-batch --help' for more information.\n",
                     error.what());
        // Every other parse or validation error returns 2, after one line of text.
        return quadwise::ExitUsage;
    }
    // Run returns 0, 1 or 130.
    return quadwise::Run(options);
}
