// One worker process per conversion. The parent keeps SIGCHLD blocked and
// waits for it with a time limit, so that it wakes as soon as a worker ends,
// stops workers that run past their time, and redraws progress in between.
#include "batch/Worker.h"

#include "batch/ViewData.h"

#include "app/Convert.h"
#include "convert/ConvertFile.h"
#include "gltf/GlbWriter.h"
#include "imagine/ImagineLoader.h"
#include "lightwave/LwobReader.h"
#include "lightwave/SceneWriter.h"
#include "mesh/PolyFace.h"
#include "obj/ObjWriter.h"
#include "preview/PngWriter.h"
#include "preview/Rasteriser.h"
#include "system/Console.h"
#include "system/System.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace quadwise {

namespace {

using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t interruptedBy = 0;

void NoteInterrupt(int signalNumber) {
    interruptedBy = signalNumber;
}

const int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) {
        return;
    }
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// A test seam: QUADWISE_BATCH_TEST_FAULT="crash:TEXT,hang:TEXT" makes the
// worker of every input whose path holds TEXT abort or hang, so that the
// isolation of workers can be shown without a converter fault.
void InjectFault(const std::string& input) {
    const char* faults = std::getenv("QUADWISE_BATCH_TEST_FAULT");
    if (faults == nullptr) {
        return;
    }
    std::stringstream list(faults);
    for (std::string fault; std::getline(list, fault, ',');) {
        std::size_t colon = fault.find(':');
        if (colon == std::string::npos || colon + 1 == fault.size() ||
            input.find(fault.substr(colon + 1)) == std::string::npos) {
            continue;
        }
        const std::string kind = fault.substr(0, colon);
        if (kind == "crash") {
            std::abort();
        }
        if (kind == "hang") {
            for (;;) {
                ::pause();
            }
        }
    }
}

// The triangles as loaded, corners in the order the topology builder takes
// them, in the written file's coordinates (x, -y, z).
bool DrawBefore(PolyFace& object, const std::string& path) {
    if (object.BuildTopology() != nullptr) {
        return false;
    }
    PreviewMesh mesh;
    for (std::int32_t i = 0; i < object.pointTable.count; ++i) {
        const Point* point = object.pointTable[i];
        mesh.points.push_back({point->x, -point->y, point->z});
    }
    for (std::int32_t i = 0; i < object.faceTable.count; ++i) {
        const Face* face = object.faceTable[i];
        mesh.polygons.push_back({std::uint32_t(face->p0->index), std::uint32_t(face->p1->index),
                                 std::uint32_t(face->p2->index)});
    }
    std::string error;
    return WritePng(RenderPreview(mesh, PictureWidth, PictureHeight), path, error);
}

bool DrawAfter(const LwobObject& written, const std::string& path) {
    PreviewMesh mesh;
    mesh.points = written.points;
    for (const LwobPolygon& polygon : written.polygons) {
        mesh.polygons.emplace_back(polygon.vertices.begin(), polygon.vertices.end());
    }
    std::string error;
    return WritePng(RenderPreview(mesh, PictureWidth, PictureHeight), path, error);
}

// The triangles of every object as loaded, and the polygons as written.
PreviewMesh LoadedMesh(const Scene& scene) {
    PreviewMesh mesh;
    for (const SceneObject& object : scene.objects) {
        const auto base = std::uint32_t(mesh.points.size());
        mesh.points.insert(mesh.points.end(), object.points.begin(), object.points.end());
        for (const auto& triangle : object.loadedTriangles) {
            mesh.polygons.push_back({base + triangle[0], base + triangle[1], base + triangle[2]});
        }
        mesh.colours.insert(mesh.colours.end(), object.loadedColours.begin(),
                            object.loadedColours.end());
    }
    return mesh;
}

PreviewMesh WrittenMesh(const Scene& scene) {
    PreviewMesh mesh;
    for (const SceneObject& object : scene.objects) {
        const auto base = std::uint32_t(mesh.points.size());
        mesh.points.insert(mesh.points.end(), object.points.begin(), object.points.end());
        for (const ScenePolygon& polygon : object.polygons) {
            std::vector<std::uint32_t> corners;
            for (std::uint32_t k = 0; k < polygon.cornerCount; ++k) {
                corners.push_back(base + polygon.corners[k]);
            }
            mesh.polygons.push_back(std::move(corners));
            mesh.colours.push_back(scene.surfaces[polygon.surface].colour);
        }
    }
    return mesh;
}

bool Draw(const PreviewMesh& mesh, const std::string& path) {
    std::string error;
    return WritePng(RenderPreview(mesh, PictureWidth, PictureHeight), path, error);
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The scene in the job's format, under the temporary names.
bool WriteScene(const ConversionJob& job, const Scene& scene, const std::string& temporary,
                const std::string& companionTemporary, std::string& error) {
    switch (job.format) {
    case OutputFormat::Glb:
        return WriteGlbScene(scene, temporary.c_str(), error);
    case OutputFormat::Obj:
        return WriteObjScene(scene, temporary.c_str(), companionTemporary.c_str(),
                             BaseName(job.companion), error);
    case OutputFormat::Lwo:
        break;
    }
    return WriteLwobScene(scene, temporary.c_str(), error);
}

// The whole file in one conversion: counts and pictures come from the
// converted objects in memory. Returns the exit status.
int ConvertWholeFile(const ConversionJob& job, const std::string& temporary,
                     const std::string& companionTemporary, std::ostringstream& result) {
    const FileConversion conversion = ConvertFile(job.input.c_str(), nullptr);
    if (conversion.failure == ConvertFailure::Load || conversion.failure == ConvertFailure::Empty) {
        PrintTo(stderr, "Error: %s\n", conversion.error.c_str());
        return ExitFailed;
    }
    const Scene& scene = conversion.scene;
    std::int64_t pointsIn = 0, facesIn = 0, pointsOut = 0, polygonsOut = 0, objectsOut = 0;
    std::int64_t flipped = 0;
    for (const SceneObject& object : scene.objects) {
        pointsIn += object.pointsIn;
        facesIn += object.facesIn;
        flipped += object.flippedFaces;
        if (object.converted) {
            pointsOut += std::int64_t(object.points.size());
            polygonsOut += std::int64_t(object.polygons.size());
            ++objectsOut;
        }
    }
    result << "pointsIn " << pointsIn << "\nfacesIn " << facesIn << "\nobjects "
           << scene.objects.size() << "\n";
    if (!job.beforePicture.empty() && Draw(LoadedMesh(scene), job.beforePicture)) {
        result << "beforeDrawn 1\n";
    }
    if (conversion.failure != ConvertFailure::None) {
        return ExitFailed;
    }
    std::string error;
    if (!WriteScene(job, scene, temporary, companionTemporary, error)) {
        PrintTo(stderr, "Error: %s\n", error.c_str());
        return ExitFailed;
    }
    result << "pointsOut " << pointsOut << "\npolygonsOut " << polygonsOut << "\nobjectsOut "
           << objectsOut << "\nsurfacesOut " << scene.surfaces.size() << "\nflippedFaces "
           << flipped << "\n";
    if (!job.viewData.empty() && WriteViewData(job.viewData, job.number, scene)) {
        result << "viewWritten 1\n";
    }
    if (!job.afterPicture.empty() && Draw(WrittenMesh(scene), job.afterPicture)) {
        result << "afterDrawn 1\n";
    }
    return ExitWritten;
}

// What Quadwise wrote, as the one object in one surface of a scene.
Scene AsScene(const LwobObject& written) {
    Scene scene;
    scene.surfaces.push_back({written.surfaces.empty() ? "" : written.surfaces[0]});
    SceneObject object;
    object.name = scene.surfaces[0].name;
    object.converted = true;
    object.points = written.points;
    for (const LwobPolygon& polygon : written.polygons) {
        if (polygon.vertices.size() != 3 && polygon.vertices.size() != 4) {
            continue;
        }
        ScenePolygon converted;
        converted.cornerCount = std::uint32_t(polygon.vertices.size());
        for (std::size_t k = 0; k < polygon.vertices.size(); ++k) {
            converted.corners[k] = polygon.vertices[k];
        }
        object.polygons.push_back(converted);
    }
    scene.objects.push_back(std::move(object));
    return scene;
}

// Quadwise's own conversion, then what the report needs from a second load:
// the root as loaded and what else the file holds. Returns the exit status.
int ConvertAsQuadwise(const ConversionJob& job, const std::string& temporary,
                      std::ostringstream& result, int nothing) {
    const char* arguments[] = {"Quadwise", job.input.c_str(), temporary.c_str(), nullptr};
    const int status = RunCommandLine(3, arguments);
    std::fflush(nullptr);
    // The second load must not add to the console text.
    ::dup2(nothing, 1);
    ::dup2(nothing, 2);

    ImagineLoader loader;
    loader.createObject = CreatePolyFace;
    List topLevel;
    if (loader.LoadEvery(job.input.c_str(), topLevel) && !topLevel.IsEmpty()) {
        const FileContents contents = DescribeObjects(topLevel);
        result << "objects " << contents.descriptions << "\ncoloursLeftOut "
               << contents.coloursGiven << "\n";
        // Quadwise converts the last top-level object.
        auto* object = static_cast<PolyFace*>(static_cast<Node*>(topLevel.endSentinel.prev));
        result << "pointsIn " << object->points.count << "\nfacesIn " << object->faces.count
               << "\n";
        if (!job.beforePicture.empty() && DrawBefore(*object, job.beforePicture)) {
            result << "beforeDrawn 1\n";
        }
    }
    LwobObject written;
    if (status == ExitWritten && ReadLwobFile(temporary, written).empty()) {
        result << "pointsOut " << written.points.size() << "\npolygonsOut "
               << written.polygons.size() << "\nobjectsOut 1\nsurfacesOut 1\n";
        if (!job.afterPicture.empty() && DrawAfter(written, job.afterPicture)) {
            result << "afterDrawn 1\n";
        }
        if (!job.viewData.empty() && WriteViewData(job.viewData, job.number, AsScene(written))) {
            result << "viewWritten 1\n";
        }
    }
    return status;
}

// The worker: one conversion, then what the report needs, written as
// "key value" lines to the capture's result file. Never returns.
[[noreturn]] void RunWorker(const ConversionJob& job, const std::string& temporary,
                            const std::string& companionTemporary, const std::string& capture) {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int stopSignal : StopSignals) {
        std::signal(stopSignal, SIG_DFL);
    }
    const int output = ::open((capture + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errors = ::open((capture + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int nothing = ::open("/dev/null", O_RDWR);
    if (output < 0 || errors < 0 || nothing < 0 || ::dup2(nothing, 0) < 0 ||
        ::dup2(output, 1) < 0 || ::dup2(errors, 2) < 0) {
        ::_exit(125);
    }
    InjectFault(job.input);

    StartUp();
    std::ostringstream result;
    const int status = job.asQuadwise
                           ? ConvertAsQuadwise(job, temporary, result, nothing)
                           : ConvertWholeFile(job, temporary, companionTemporary, result);
    std::ofstream(capture + ".result") << result.str();
    std::fflush(nullptr);
    ::_exit(status);
}

struct Running {
    pid_t pid = 0;
    std::size_t job = 0;
    int slot = 0; // which of the capture files the worker writes
    Clock::time_point deadline;
    std::string temporary;
    std::string companionTemporary; // empty without a companion
    std::string capture;
    bool timedOut = false;
};

std::string TemporaryName(const std::string& output, std::size_t job) {
    std::size_t slash = output.rfind('/');
    std::string folder = slash == std::string::npos ? "" : output.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
    return folder + "." + name + ".quadwise-" + std::to_string(::getpid()) + "-" +
           std::to_string(job) + ".tmp";
}

void RemoveLeftovers(const ConversionJob& job, const Running& worker) {
    std::remove(worker.temporary.c_str());
    if (!worker.companionTemporary.empty()) {
        std::remove(worker.companionTemporary.c_str());
    }
    for (const std::string& picture : {job.beforePicture, job.afterPicture, job.viewData}) {
        if (!picture.empty()) {
            std::remove((picture + ".tmp").c_str());
        }
    }
}

ConversionResult Collect(const ConversionJob& job, const Running& worker, int status) {
    ConversionResult result;
    result.timedOut = worker.timedOut;
    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    result.standardOutput = ReadText(worker.capture + ".out");
    result.standardError = ReadText(worker.capture + ".err");
    // The converter saw the temporary name; its messages name the real output.
    ReplaceAll(result.standardOutput, worker.temporary, job.output);
    ReplaceAll(result.standardError, worker.temporary, job.output);
    if (!worker.companionTemporary.empty()) {
        ReplaceAll(result.standardOutput, worker.companionTemporary, job.companion);
        ReplaceAll(result.standardError, worker.companionTemporary, job.companion);
    }
    std::istringstream values(ReadText(worker.capture + ".result"));
    std::string key;
    std::int64_t value = 0;
    while (values >> key >> value) {
        if (key == "pointsIn") {
            result.pointsIn = value;
        } else if (key == "facesIn") {
            result.facesIn = value;
        } else if (key == "pointsOut") {
            result.pointsOut = value;
        } else if (key == "polygonsOut") {
            result.polygonsOut = value;
        } else if (key == "beforeDrawn") {
            result.beforeDrawn = value != 0;
        } else if (key == "afterDrawn") {
            result.afterDrawn = value != 0;
        } else if (key == "objects") {
            result.objects = value;
        } else if (key == "objectsOut") {
            result.objectsOut = value;
        } else if (key == "surfacesOut") {
            result.surfacesOut = value;
        } else if (key == "coloursLeftOut") {
            result.coloursLeftOut = value;
        } else if (key == "flippedFaces") {
            result.flippedFaces = value;
        } else if (key == "viewWritten") {
            result.viewWritten = value != 0;
        }
    }
    const bool complete = !worker.timedOut && result.exitStatus == ExitWritten;
    // The companion first: an output in place always has its materials.
    if (complete && !job.companion.empty() &&
        std::rename(worker.companionTemporary.c_str(), job.companion.c_str()) != 0) {
        result.exitStatus = ExitFailed;
        result.standardError += "Error: Cannot rename the finished output to '" + job.companion +
                                "': " + std::strerror(errno) + "\n";
    } else if (complete && std::rename(worker.temporary.c_str(), job.output.c_str()) != 0) {
        result.exitStatus = ExitFailed;
        result.standardError += "Error: Cannot rename the finished output to '" + job.output +
                                "': " + std::strerror(errno) + "\n";
    }
    if (!complete) {
        result.pointsOut = result.polygonsOut = result.objectsOut = result.surfacesOut = -1;
        result.afterDrawn = false;
        result.viewWritten = false;
    }
    RemoveLeftovers(job, worker);
    return result;
}

} // namespace

bool RunConversions(const std::vector<ConversionJob>& jobs, const WorkerOptions& options) {
    interruptedBy = 0;
    struct sigaction stop = {};
    stop.sa_handler = NoteInterrupt;
    sigemptyset(&stop.sa_mask);
    struct sigaction previous[3];
    for (int i = 0; i < 3; ++i) {
        ::sigaction(StopSignals[i], &stop, &previous[i]);
    }
    sigset_t childSignal, oldMask;
    sigemptyset(&childSignal);
    sigaddset(&childSignal, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &childSignal, &oldMask);

    const auto timeLimit = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(options.timeoutSeconds));
    std::vector<Running> running;
    // One set of capture files per worker slot, truncated by each worker that
    // takes it: creating and deleting three files per object costs the file
    // system more than a small conversion does.
    std::vector<int> freeSlots;
    for (int slot = options.parallel - 1; slot >= 0; --slot) {
        freeSlots.push_back(slot);
    }
    std::size_t next = 0;
    auto lastTick = Clock::now();
    while ((next < jobs.size() || !running.empty()) && interruptedBy == 0) {
        while (running.size() < std::size_t(options.parallel) && next < jobs.size()) {
            const std::size_t index = next++;
            Running worker;
            worker.job = index;
            worker.slot = freeSlots.back();
            worker.temporary = TemporaryName(jobs[index].output, index);
            if (!jobs[index].companion.empty()) {
                worker.companionTemporary = TemporaryName(jobs[index].companion, index);
            }
            worker.capture = options.workFolder + "/" + std::to_string(worker.slot);
            worker.deadline = Clock::now() + timeLimit;
            // What the slot's last worker left must not pass for this one's,
            // whenever this one ends.
            for (const char* suffix : {".out", ".err", ".result"}) {
                // A slot used for the first time has no files yet: nothing to empty.
                if (::truncate((worker.capture + suffix).c_str(), 0) != 0 && errno != ENOENT) {
                    ::unlink((worker.capture + suffix).c_str());
                }
            }
            std::fflush(nullptr);
            worker.pid = ::fork();
            if (worker.pid == 0) {
                RunWorker(jobs[index], worker.temporary, worker.companionTemporary, worker.capture);
            }
            if (worker.pid < 0) {
                ConversionResult failed;
                failed.started = false;
                failed.standardError =
                    std::string("cannot start a worker: ") + std::strerror(errno);
                options.finished(index, failed);
                continue;
            }
            freeSlots.pop_back();
            running.push_back(worker);
        }
        // Sleep until a worker ends, the nearest time limit or the next redraw.
        auto wake = Clock::now() + std::chrono::milliseconds(200);
        for (const Running& worker : running) {
            wake = std::min(wake, worker.deadline);
        }
        auto wait = std::max(wake - Clock::now(), Clock::duration(0));
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
        timespec timeout{
            static_cast<time_t>(seconds.count()),
            static_cast<long>(
                std::chrono::duration_cast<std::chrono::nanoseconds>(wait - seconds).count())};
        if (!running.empty()) {
            ::sigtimedwait(&childSignal, nullptr, &timeout);
        }
        int status = 0;
        pid_t ended;
        while ((ended = ::waitpid(-1, &status, WNOHANG)) > 0) {
            for (std::size_t i = 0; i < running.size(); ++i) {
                if (running[i].pid != ended) {
                    continue;
                }
                Running worker = running[i];
                running.erase(running.begin() + long(i));
                freeSlots.push_back(worker.slot);
                if (interruptedBy == 0) {
                    options.finished(worker.job, Collect(jobs[worker.job], worker, status));
                } else {
                    RemoveLeftovers(jobs[worker.job], worker);
                }
                break;
            }
        }
        const auto now = Clock::now();
        for (Running& worker : running) {
            if (!worker.timedOut && now >= worker.deadline) {
                worker.timedOut = true;
                ::kill(worker.pid, SIGKILL);
            }
        }
        if (options.tick && now - lastTick >= std::chrono::milliseconds(200)) {
            lastTick = now;
            options.tick();
        }
    }
    const bool interrupted = interruptedBy != 0;
    for (const Running& worker : running) {
        ::kill(worker.pid, SIGKILL);
    }
    for (const Running& worker : running) {
        int status = 0;
        while (::waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
        }
        RemoveLeftovers(jobs[worker.job], worker);
    }
    ::sigprocmask(SIG_SETMASK, &oldMask, nullptr);
    for (int i = 0; i < 3; ++i) {
        ::sigaction(StopSignals[i], &previous[i], nullptr);
    }
    return !interrupted;
}

} // namespace quadwise
