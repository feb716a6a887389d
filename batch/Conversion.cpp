/*
 * Runs one batch conversion job in a worker and turns the worker's reply into the file's report in
 * the parent. ServeConversion applies test faults, names the temporaries after the output, the job
 * number and the parent's process id, and then converts. It converts either the whole file through
 * the library or, with --as-quadwise, through Quadwise's command line, watched by an observer;
 * either way it returns the encoded outcome. FinishConversion decodes that reply or classifies why
 * there is none, shows the real names in the captured text, renames pictures, companion and output
 * into place, and removes leftovers. The batch also calls RemoveLeftovers for abandoned jobs.
 */
#include "batch/Conversion.h"

#include "api/Internals.h"
#include "app/Convert.h"
#include "convert/ConvertFile.h"
#include "process/Openings.h"
#include "report/ViewData.h"
#include "system/Console.h"
#include "system/System.h"
#include "system/WholeFile.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <unistd.h>

namespace quadwise {

namespace {

// A test seam: QUADWISE_BATCH_TEST_FAULT="crash:TEXT,hang:TEXT" makes the
// worker of every input whose path holds TEXT abort or hang, so that the
// isolation of workers can be shown without a converter fault.
void InjectFault(const std::string& input) {
    // Without the variable, nothing is injected.
    const char* faults = std::getenv("QUADWISE_BATCH_TEST_FAULT");
    if (faults == nullptr) {
        return;
    }
    std::stringstream list(faults);
    // With "crash:foo,hang:bar", an input whose path holds foo aborts and one holding bar hangs;
    // the first matching entry decides.
    for (std::string fault; std::getline(list, fault, ',');) {
        std::size_t colon = fault.find(':');
        // Entries without a colon, or with nothing after it, are skipped, so an empty text never
        // matches every input.
        if (colon == std::string::npos || colon + 1 == fault.size() ||
            input.find(fault.substr(colon + 1)) == std::string::npos) {
            continue;
        }
        const std::string kind = fault.substr(0, colon);
        if (kind == "crash") {
            std::abort();
        }
        if (kind == "hang") {
            // The worker waits forever, so only the parent's timeout ends it.
            for (;;) {
                ::pause();
            }
        }
    }
}

// Empty when the format has no companion; callers skip an empty name.
std::string CompanionTemporary(const ConversionJob& job, std::size_t index, pid_t parent) {
    return job.companion.empty() ? std::string() : TemporaryName(job.companion, index, parent);
}

// An empty search text would be found everywhere, so it changes nothing. The search resumes after
// the inserted text, so replacing "a" with "aa" in "a" gives "aa" once, not forever.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) {
        return;
    }
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Writes bytes to the file at path (a temporary of the run), with the texts
// the writers give when a file cannot be created or written.
bool WriteOutputFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                     std::string& error) {
    // Cleared so that a failed write or close that sets no errno is reported as EIO.
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "Cannot create '" + path + "': " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closed even after a short write, and the result of the close also counts, since buffered
    // bytes may fail only then.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        error = "Cannot write '" + path + "': " + std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

// Writes what the library wrote in memory under the temporary names: the
// pictures beside the output (named in outcome for the parent), the
// companion and the output. False with the reason in error.
bool WriteTemporaries(const api::Written& written, const ConversionJob& job, std::size_t index,
                      pid_t parent, const OutputFiles& files, Outcome& outcome,
                      std::string& error) {
    // The output's folder including the slash, or "" for a bare name; the pictures go into that
    // folder.
    const std::size_t slash = job.output.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : job.output.substr(0, slash + 1);
    for (const api::WrittenFile& beside : written.beside) {
        // A beside file named like the companion goes to the companion's temporary; every other
        // one is a picture.
        if (!job.companion.empty() && beside.name == files.companionName) {
            if (!WriteOutputFile(files.companion, beside.bytes, error)) {
                return false;
            }
            continue;
        }
        const std::string path = folder + beside.name;
        // Each picture is written under its temporary name but recorded under its final path; the
        // parent renames it.
        if (!WriteWholeFile(TemporaryName(path, index, parent),
                            std::string(beside.bytes.begin(), beside.bytes.end()), error)) {
            return false;
        }
        outcome.pictures.push_back(path);
    }
    // The output is written last, after everything it refers to.
    return WriteOutputFile(files.output, written.output, error);
}

// The converter's messages on standard output, where the command line has them.
void PrintMessage(std::string_view text) {
    // Written as bytes, without formatting, so a percent sign in a message is printed as it is.
    std::fwrite(text.data(), 1, text.size(), stdout);
}

// The whole file in one conversion through the library: counts and pictures
// come from the converted objects in memory.
Outcome ConvertWholeFile(const ConversionJob& job, const OutputFiles& files, std::size_t index,
                         pid_t parent) {
    Outcome outcome;
    api::LoadOptions options;
    options.quads = job.quads;
    options.quadAngle = job.quadAngle;
    options.brushFolders = job.brushFolders;
    options.messages = PrintMessage;
    // Loading also runs the conversion; the result is read only from memory, never from the
    // written file.
    const api::Conversion conversion = api::Load(job.input, options);
    // Used when the library has no scene, so the loops and counts below see no objects.
    static const Scene none;
    const Scene& scene =
        api::InternalScene(conversion) != nullptr ? *api::InternalScene(conversion) : none;
    // The notes on faces are recorded even when the load failed, as long as there is a result.
    if (conversion.converted != nullptr) {
        outcome.faceNotes = conversion.converted->conversion.unchainedFaces;
        outcome.firstFaceNote = conversion.converted->conversion.firstUnchainedFace;
    }
    outcome.leftOutParts = scene.leftOut;
    const std::vector<LeftOutPart> lamps = LampsLeftOut(scene, *job.format);
    outcome.leftOutParts.insert(outcome.leftOutParts.end(), lamps.begin(), lamps.end());
    // No result, a failed load or an empty file ends the job here, without counts or view data.
    const bool loaded = conversion.converted != nullptr &&
                        conversion.converted->conversion.failure != ConvertFailure::Load &&
                        conversion.converted->conversion.failure != ConvertFailure::Empty;
    if (!loaded) {
        PrintTo(stderr, "Error: %s\n", conversion.error.c_str());
        // No result at all counts as running out of memory.
        outcome.failure = conversion.converted != nullptr ? conversion.converted->conversion.kind
                                                          : FailureKind::Memory;
        outcome.failureText = conversion.error;
        return outcome;
    }
    // These are set to zero before they are summed over the objects.
    outcome.pointsIn = outcome.facesIn = outcome.flippedFaces = 0;
    outcome.holeEdges = outcome.crowdedEdges = outcome.guessedFronts = 0;
    std::int64_t pointsOut = 0, polygonsOut = 0, objectsOut = 0;
    for (const SceneObject& object : scene.objects) {
        outcome.pointsIn += object.pointsIn;
        outcome.facesIn += object.facesIn;
        outcome.flippedFaces += object.flippedFaces;
        outcome.holeEdges += std::int64_t(object.holeEdges.size());
        outcome.crowdedEdges += std::int64_t(object.crowdedEdges.size());
        outcome.guessedFronts += object.guessedFronts;
        // Every description with faces went into the stages, which name it first.
        if (object.facesIn > 0) {
            outcome.objectNames.push_back(object.name);
        }
        if (object.classified) {
            // The highest class of any classified object; the first classified object sets it.
            outcome.meshClass = outcome.classified ? std::max(outcome.meshClass, object.meshClass)
                                                   : object.meshClass;
            outcome.classified = true;
        }
        if (object.merged) {
            // The first merged object replaces a negative value with its own count; merged objects
            // with 3 and 5 quads give 8.
            outcome.quads = std::max<std::int64_t>(outcome.quads, 0) + object.quads;
            outcome.ambiguousPairs =
                std::max<std::int64_t>(outcome.ambiguousPairs, 0) + object.ambiguousPairs;
        }
        // Only converted objects count toward the output totals, and these are stored only once
        // writing has succeeded.
        if (object.converted) {
            pointsOut += std::int64_t(object.points.size());
            polygonsOut += std::int64_t(object.polygons.size());
            ++objectsOut;
        }
    }
    outcome.objects = std::int64_t(scene.objects.size());
    // The report draws what was loaded however the conversion ends.
    const auto writeView = [&] {
        outcome.viewWritten = !job.viewData.empty() && WriteViewData(job.viewData, job.key, scene);
    };
    // Every failure after the load still writes the view data and marks flippedFaces as -1. print
    // decides whether the error line goes to standard error.
    const auto fail = [&](FailureKind kind, const std::string& text, bool print) {
        writeView();
        if (print) {
            PrintTo(stderr, "Error: %s\n", text.c_str());
        }
        outcome.flippedFaces = -1;
        outcome.failure = kind;
        outcome.failureText = text;
        return outcome;
    };
    // A conversion that failed after loading takes its kind from the result; its text is not
    // printed here.
    if (!conversion) {
        return fail(conversion.converted->conversion.kind, conversion.error, false);
    }
    for (const SceneBrush& brush : scene.brushes) {
        if (!brush.problem.empty()) {
            outcome.brushProblems.push_back({brush.name, brush.problem});
        }
    }
    const std::vector<LeftOutPart> brushes = BrushesLeftOut(scene, *job.format);
    outcome.leftOutParts.insert(outcome.leftOutParts.end(), brushes.begin(), brushes.end());
    api::WriteOptions writeOptions;
    writeOptions.lampLux = job.settings.lampLux;
    writeOptions.messages = PrintMessage;
    // The format's position in the table becomes the library's format, so job.format must point
    // into OutputFormats().
    const auto format = api::Format(job.format - OutputFormats().data());
    const api::Written written = api::Write(conversion, format, job.output, writeOptions);
    // A failure of too large or memory keeps its kind; any other failure counts as a write
    // failure.
    if (!written) {
        // The library's kinds are the converter's.
        const FailureKind kind = written.failure == api::Failure::TooLarge ? FailureKind::TooLarge
                                 : written.failure == api::Failure::Memory ? FailureKind::Memory
                                                                           : FailureKind::Write;
        return fail(kind, written.error, true);
    }
    std::string error;
    if (!WriteTemporaries(written, job, index, parent, files, outcome, error)) {
        return fail(FailureKind::Write, error, true);
    }
    // The output counts are set only after every file has been written.
    outcome.pointsOut = pointsOut;
    outcome.polygonsOut = polygonsOut;
    outcome.objectsOut = objectsOut;
    outcome.surfacesOut = std::int64_t(scene.surfaces.size());
    // On success, the view data is written last.
    writeView();
    return outcome;
}

// Quadwise's own run, watched: what it loads, what its stages find, what it
// writes, and how it ends, without reading anything back.
class QuadwiseRun : public ConvertObserver {
  public:
    // Filled by the observer calls during the run, and read after RunCommandLine returns.
    Outcome outcome;
    bool loaded = false;
    bool processed = false;
    // The root in one surface named after it, as Quadwise writes it.
    Scene scene;

    // Every description that the loader reads is added to contents, including those Quadwise
    // leaves out.
    void Prepare(ImagineLoader& loader) override {
        loader.described = [this](const Object& description) { contents.Add(description); };
    }

    // The face notes are recorded even when the load failed; a null root leaves loaded false, so
    // no view data is written.
    void Loaded(const ImagineLoader& loader, const PolyFace* root) override {
        outcome.faceNotes = loader.unchainedFaces;
        outcome.firstFaceNote = loader.firstUnchainedFace;
        if (root == nullptr) {
            return;
        }
        loaded = true;
        // objects counts every description in the file, not only the root that Quadwise converts.
        outcome.objects = contents.Descriptions();
        outcome.coloursLeftOut = contents.ColoursGiven();
        outcome.pointsIn = root->points.count;
        outcome.facesIn = root->faces.count;
        // One surface and one object, named after the root, as Quadwise writes it.
        SceneSurface surface;
        surface.name = root->name;
        scene.surfaces.push_back(surface);
        scene.objects.emplace_back();
        scene.objects.back().name = root->name;
        scene.objects.back().converted = true;
        RecordLoaded(*root, scene.objects.back());
    }

    void Processed(const PolyFace& root, const StageReport& stages) override {
        outcome.objectNames.push_back(root.name);
        outcome.classified = stages.classified;
        outcome.meshClass = stages.meshClass;
        if (stages.merged) {
            outcome.quads = stages.counts.quads;
            outcome.ambiguousPairs = stages.counts.ambiguousPairs;
        }
        // Only when the stages succeeded and Loaded recorded an object are the polygons and
        // openings recorded.
        if (stages.failure == nullptr && !scene.objects.empty()) {
            processed = true;
            RecordPolygons(root, scene.objects.back());
            // The openings are found on the root as the stages left it.
            Openings openings = FindOpenings(root);
            outcome.holeEdges = std::int64_t(openings.holeEdges.size());
            outcome.crowdedEdges = std::int64_t(openings.crowdedEdges.size());
            outcome.guessedFronts = openings.guessedParts;
            scene.objects.back().holeEdges = std::move(openings.holeEdges);
            scene.objects.back().crowdedEdges = std::move(openings.crowdedEdges);
            scene.objects.back().guessedFronts = openings.guessedParts;
        }
    }

    // Later failures keep the first failure's kind and text.
    void Failed(FailureKind kind, const char* text) override {
        // The first failure is the one the run ended with.
        if (outcome.failure == FailureKind::None) {
            outcome.failure = kind;
            outcome.failureText = text;
        }
    }

    void Warned(const char* text) override { outcome.warnings.push_back(text); }

  private:
    FileContents contents;
};

// Builds the arguments as Quadwise's command line would receive them, program name first and the
// temporary output last, so the output is written under its temporary name.
Outcome ConvertAsQuadwise(const ConversionJob& job, const OutputFiles& files) {
    const char* arguments[] = {"Quadwise", job.input.c_str(), files.output.c_str(), nullptr};
    QuadwiseRun run;
    const int status = RunCommandLine(3, arguments, &run);
    Outcome& outcome = run.outcome;
    // When the output was written and the stages ran, the output counts come from the recorded
    // polygons: one object in one surface.
    if (status == ExitWritten && run.processed) {
        const SceneObject& object = run.scene.objects.back();
        outcome.pointsOut = std::int64_t(object.points.size());
        outcome.polygonsOut = std::int64_t(object.polygons.size());
        outcome.objectsOut = 1;
        outcome.surfacesOut = 1;
    } else if (status != ExitWritten && outcome.failure == FailureKind::None) {
        outcome.failure = FailureKind::Write;
    }
    // Without processing, the view draws only the loaded triangles, marked as not converted.
    if (!run.processed && !run.scene.objects.empty()) {
        // Quadwise wrote nothing of it: only the triangles as loaded to draw.
        run.scene.objects.back().converted = false;
    }
    // View data is written only when a root was loaded.
    if (run.loaded) {
        outcome.viewWritten =
            !job.viewData.empty() && WriteViewData(job.viewData, job.key, run.scene);
    }
    return outcome;
}

} // namespace

// A dot-prefixed name in the same folder as path, made from the parent's id and the job number.
// Parent and worker therefore compute the same name, and the final rename stays within one folder.
std::string TemporaryName(const std::string& path, std::size_t job, pid_t parent) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    return folder + "." + BaseName(path) + ".quadwise-" + std::to_string(parent) + "-" +
           std::to_string(job) + ".tmp";
}

std::string ServeConversion(const ConversionJob& job, std::size_t index, pid_t parent) {
    InjectFault(job.input);
    // The temporaries of the output and the companion, and the companion's base name, which
    // identifies the companion among the library's beside files.
    const OutputFiles files{TemporaryName(job.output, index, parent),
                            CompanionTemporary(job, index, parent),
                            BaseName(job.companion),
                            {}};
    // With --as-quadwise, Quadwise's own run; otherwise the whole file through the library.
    const Outcome outcome = job.asQuadwise ? ConvertAsQuadwise(job, files)
                                           : ConvertWholeFile(job, files, index, parent);
    return EncodeOutcome(outcome);
}

namespace {

// Accepts only this output's brush pictures: the prefix is brush 0's name without its trailing
// "1.png". After the prefix comes a nonempty number without a leading zero, then ".png". For
// prefix P, "P12.png" passes and "P012.png" or "P.png" do not.
bool IsBrushPictureOf(const std::string& output, const std::string& picture) {
    const std::string first = BrushPictureName(output, 0);
    const std::string prefix = first.substr(0, first.size() - std::string("1.png").size());
    if (picture.size() <= prefix.size() + 4 || picture.compare(0, prefix.size(), prefix) != 0 ||
        picture.compare(picture.size() - 4, 4, ".png") != 0) {
        return false;
    }
    const std::string number = picture.substr(prefix.size(), picture.size() - prefix.size() - 4);
    // number is never empty here, because the length check above requires at least one character.
    return number.find_first_not_of("0123456789") == std::string::npos && number[0] != '0';
}

} // namespace

void RemoveLeftovers(const ConversionJob& job, std::size_t index, pid_t parent) {
    // Called after the renames too, so then only what was not moved is still there to remove.
    std::remove(TemporaryName(job.output, index, parent).c_str());
    // Brush pictures are written in order: the first missing one ends them.
    for (std::size_t brush = 0;
         std::remove(TemporaryName(BrushPictureName(job.output, brush), index, parent).c_str()) ==
         0;
         ++brush) {
    }
    // Skipped when the format has no companion.
    if (!job.companion.empty()) {
        std::remove(CompanionTemporary(job, index, parent).c_str());
    }
}

FileReport FinishConversion(const BatchInput& input, const ConversionJob& job, std::size_t index,
                            pid_t parent, WorkerResult&& result, double timeoutSeconds) {
    FileReport report;
    report.path = input.path;
    report.relative = input.relative;
    report.output = input.output;
    report.standardOutput = std::move(result.standardOutput);
    report.standardError = std::move(result.standardError);
    // Only Quadwise's own run prints the banner, so only there are its lines marked.
    report.bannerLines = job.asQuadwise ? BannerLines : 0;
    // The converter saw the temporary names; its messages name the real outputs.
    const std::string temporary = TemporaryName(job.output, index, parent);
    const std::string companionTemporary = CompanionTemporary(job, index, parent);
    // Both captured texts are rewritten, so the messages name the real output and companion.
    for (std::string* text : {&report.standardOutput, &report.standardError}) {
        ReplaceAll(*text, temporary, job.output);
        if (!companionTemporary.empty()) {
            ReplaceAll(*text, companionTemporary, job.companion);
        }
    }
    Outcome& outcome = report.outcome;
    // The cases are tested in order: not started, timed out, an unreadable reply, a signal without
    // a reply, then an exit without a reply. A reply that decodes keeps the worker's own outcome,
    // which may already be a failure.
    if (!result.started) {
        outcome.failure = FailureKind::NotStarted;
        outcome.failureText = result.startError;
    } else if (result.timedOut) {
        std::ostringstream detail;
        detail << "no result after " << timeoutSeconds << " s";
        outcome.failure = FailureKind::TimedOut;
        outcome.failureText = detail.str();
    } else if (result.replied && !DecodeOutcome(result.reply, outcome)) {
        outcome.failure = FailureKind::WorkerFailed;
        outcome.failureText = "the worker's result could not be read";
    } else if (!result.replied && result.signal != 0) {
        outcome.failure = FailureKind::Crashed;
        outcome.failureText = "the conversion ended by signal " + std::to_string(result.signal) +
                              " (" + strsignal(result.signal) + ")";
    } else if (!result.replied) {
        outcome.failure = FailureKind::WorkerFailed;
        outcome.failureText =
            "the worker ended with exit status " + std::to_string(result.exitStatus);
    }
    // Moves happen only when nothing has failed so far.
    if (outcome.failure == FailureKind::None) {
        // The pictures and the companion first: an output in place always has
        // its materials.
        std::vector<std::pair<std::string, std::string>> moves;
        for (const std::string& picture : outcome.pictures) {
            // Only the pictures of this job's output, whatever a worker says.
            if (IsBrushPictureOf(job.output, picture)) {
                moves.emplace_back(TemporaryName(picture, index, parent), picture);
            }
        }
        // Moves whose target is empty are skipped, which drops the companion when the format has
        // none.
        moves.emplace_back(companionTemporary, job.companion);
        moves.emplace_back(temporary, job.output);
        for (const auto& [from, to] : moves) {
            // The first failed rename stops the moves, marks the file as failed, and adds its
            // error to the captured standard error.
            if (!to.empty() && std::rename(from.c_str(), to.c_str()) != 0) {
                outcome.failure = FailureKind::Write;
                outcome.failureText =
                    "Cannot rename the finished output to '" + to + "': " + std::strerror(errno);
                report.standardError += "Error: " + outcome.failureText + "\n";
                break;
            }
        }
    }
    if (outcome.failure != FailureKind::None) {
        // Output counts of -1 mark that the file was not converted.
        outcome.pointsOut = outcome.polygonsOut = outcome.objectsOut = outcome.surfacesOut = -1;
    }
    // View data the worker did not confirm is removed, so the report never draws from it.
    if (!outcome.viewWritten && !job.viewData.empty()) {
        // A worker that ended before it said so may have left half of it.
        std::remove(job.viewData.c_str());
    }
    report.status =
        outcome.failure == FailureKind::None ? FileStatus::Converted : FileStatus::Failed;
    // This runs for every result, so no temporary of the job remains after it.
    RemoveLeftovers(job, index, parent);
    return report;
}

} // namespace quadwise
