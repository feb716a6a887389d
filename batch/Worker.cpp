// A few long-lived worker processes, each fed one file at a time through a
// pipe. The parent polls the workers' reply pipes with a time limit, so that
// it wakes as soon as a worker answers or dies, stops workers that run past
// their time, and redraws progress in between. A worker forked per file would
// copy the parent's page tables each time, which grow with the library.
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

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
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
    // The second load must not add to the console text; the capture files
    // come back for the next file.
    const int output = ::dup(1);
    const int errors = ::dup(2);
    ::dup2(nothing, 1);
    ::dup2(nothing, 2);
    struct Restore {
        int output, errors;
        ~Restore() {
            std::fflush(nullptr);
            ::dup2(output, 1);
            ::dup2(errors, 2);
            ::close(output);
            ::close(errors);
        }
    } restore{output, errors};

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

// A worker converts file after file in one process, each as the parent asks:
// a job number in, then the exit status and the "key value" lines of what the
// report needs out, its console text left in the slot's capture files. A
// crash or a hang ends the worker and fails the one file it was converting;
// the parent starts another for the files still to do.
struct Reply {
    std::int32_t status;
    std::uint32_t length; // of the result text that follows
};

bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= std::size_t(written);
    }
    return true;
}

// Reads exactly size bytes; false at the end of the pipe or on an error.
bool ReadAll(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::read(fd, bytes, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= std::size_t(got);
    }
    return true;
}

std::string TemporaryName(const std::string& output, std::size_t job, pid_t parent) {
    std::size_t slash = output.rfind('/');
    std::string folder = slash == std::string::npos ? "" : output.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
    return folder + "." + name + ".quadwise-" + std::to_string(parent) + "-" + std::to_string(job) +
           ".tmp";
}

std::string CompanionTemporary(const ConversionJob& job, std::size_t index, pid_t parent) {
    return job.companion.empty() ? std::string() : TemporaryName(job.companion, index, parent);
}

// Empties a capture file for the next file's console text.
void Rewind(int fd) {
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) < 0) {
        ::_exit(125);
    }
}

[[noreturn]] void ServeJobs(std::size_t jobCount, const JobSource& jobs, int requests, int replies,
                            const std::string& capture, pid_t parent) {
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
    ::close(output);
    ::close(errors);
    StartUp();
    std::uint64_t index = 0;
    while (ReadAll(requests, &index, sizeof index) && index < jobCount) {
        const ConversionJob job = jobs(index);
        std::fflush(nullptr);
        Rewind(1);
        Rewind(2);
        InjectFault(job.input);
        const std::string temporary = TemporaryName(job.output, index, parent);
        std::ostringstream result;
        const int status =
            job.asQuadwise
                ? ConvertAsQuadwise(job, temporary, result, nothing)
                : ConvertWholeFile(job, temporary, CompanionTemporary(job, index, parent), result);
        std::fflush(nullptr);
        const std::string text = result.str();
        const Reply reply{status, std::uint32_t(text.size())};
        if (!WriteAll(replies, &reply, sizeof reply) ||
            !WriteAll(replies, text.data(), text.size())) {
            ::_exit(125);
        }
    }
    ::_exit(0);
}

// A worker process and the file it is converting.
struct Slot {
    int number = 0; // which capture files the worker writes
    pid_t pid = 0;  // 0: no worker
    int requests = -1;
    int replies = -1;
    bool busy = false;
    std::size_t job = 0;
    Clock::time_point deadline;
    bool timedOut = false;
};

void RemoveLeftovers(const ConversionJob& job, std::size_t index, pid_t parent) {
    std::remove(TemporaryName(job.output, index, parent).c_str());
    if (!job.companion.empty()) {
        std::remove(CompanionTemporary(job, index, parent).c_str());
    }
    for (const std::string& picture : {job.beforePicture, job.afterPicture, job.viewData}) {
        if (!picture.empty()) {
            std::remove((picture + ".tmp").c_str());
        }
    }
}

// The result of one file from the worker's wait status (as a process's, the
// exit status of the conversion when it replied), its reply and its console.
ConversionResult Collect(const ConversionJob& job, std::size_t index, pid_t parent,
                         const std::string& capture, int status, bool timedOut,
                         const std::string& reply) {
    ConversionResult result;
    result.timedOut = timedOut;
    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    const std::string temporary = TemporaryName(job.output, index, parent);
    const std::string companionTemporary = CompanionTemporary(job, index, parent);
    result.standardOutput = ReadText(capture + ".out");
    result.standardError = ReadText(capture + ".err");
    // The converter saw the temporary name; its messages name the real output.
    ReplaceAll(result.standardOutput, temporary, job.output);
    ReplaceAll(result.standardError, temporary, job.output);
    if (!companionTemporary.empty()) {
        ReplaceAll(result.standardOutput, companionTemporary, job.companion);
        ReplaceAll(result.standardError, companionTemporary, job.companion);
    }
    std::istringstream values(reply);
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
    const bool complete = !timedOut && result.exitStatus == ExitWritten;
    // The companion first: an output in place always has its materials.
    if (complete && !job.companion.empty() &&
        std::rename(companionTemporary.c_str(), job.companion.c_str()) != 0) {
        result.exitStatus = ExitFailed;
        result.standardError += "Error: Cannot rename the finished output to '" + job.companion +
                                "': " + std::strerror(errno) + "\n";
    } else if (complete && std::rename(temporary.c_str(), job.output.c_str()) != 0) {
        result.exitStatus = ExitFailed;
        result.standardError += "Error: Cannot rename the finished output to '" + job.output +
                                "': " + std::strerror(errno) + "\n";
    }
    if (!complete) {
        result.pointsOut = result.polygonsOut = result.objectsOut = result.surfacesOut = -1;
        result.afterDrawn = false;
        result.viewWritten = false;
    }
    RemoveLeftovers(job, index, parent);
    return result;
}

void CloseSlot(Slot& slot) {
    for (int* fd : {&slot.requests, &slot.replies}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

// Ends the slot's worker for good and gives its wait status.
int StopWorker(Slot& slot, bool kill) {
    CloseSlot(slot);
    if (kill) {
        ::kill(slot.pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(slot.pid, &status, 0) < 0 && errno == EINTR) {
    }
    slot.pid = 0;
    slot.busy = false;
    return status;
}

} // namespace

bool RunConversions(std::size_t jobCount, const JobSource& jobs, const WorkerOptions& options) {
    interruptedBy = 0;
    struct sigaction stop = {};
    stop.sa_handler = NoteInterrupt;
    sigemptyset(&stop.sa_mask);
    struct sigaction previous[3];
    for (int i = 0; i < 3; ++i) {
        ::sigaction(StopSignals[i], &stop, &previous[i]);
    }
    // A worker that dies while the parent writes to it must not end the parent.
    struct sigaction ignorePipe = {}, previousPipe;
    ignorePipe.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignorePipe, &previousPipe);

    const pid_t parent = ::getpid();
    const auto timeLimit = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(options.timeoutSeconds));
    std::vector<Slot> slots(std::size_t(std::max(options.parallel, 1)));
    for (std::size_t i = 0; i < slots.size(); ++i) {
        slots[i].number = int(i);
    }
    auto capture = [&](const Slot& slot) {
        return options.workFolder + "/" + std::to_string(slot.number);
    };
    auto finish = [&](Slot& slot, int status, const std::string& reply) {
        const std::size_t job = slot.job;
        const bool timedOut = slot.timedOut;
        slot.busy = false;
        slot.timedOut = false;
        options.finished(job,
                         Collect(jobs(job), job, parent, capture(slot), status, timedOut, reply));
    };

    std::size_t next = 0;
    auto lastTick = Clock::now();
    while (interruptedBy == 0) {
        // Give every idle slot the next file, starting its worker if it has none.
        for (Slot& slot : slots) {
            if (slot.busy || next >= jobCount) {
                continue;
            }
            if (slot.pid == 0) {
                int requests[2], replies[2];
                if (::pipe(requests) != 0) {
                    requests[0] = requests[1] = -1;
                }
                if (requests[0] < 0 || ::pipe(replies) != 0) {
                    const std::string why = std::strerror(errno);
                    if (requests[0] >= 0) {
                        ::close(requests[0]);
                        ::close(requests[1]);
                    }
                    ConversionResult failed;
                    failed.started = false;
                    failed.standardError = "cannot start a worker: " + why;
                    options.finished(next++, failed);
                    continue;
                }
                std::fflush(nullptr);
                const pid_t pid = ::fork();
                if (pid == 0) {
                    // Only the parent may hold the other workers' pipes: a
                    // worker's end of the pipe must close when it dies.
                    for (Slot& other : slots) {
                        CloseSlot(other);
                    }
                    ::close(requests[1]);
                    ::close(replies[0]);
                    ServeJobs(jobCount, jobs, requests[0], replies[1], capture(slot), parent);
                }
                ::close(requests[0]);
                ::close(replies[1]);
                if (pid < 0) {
                    const std::string why = std::strerror(errno);
                    ::close(requests[1]);
                    ::close(replies[0]);
                    ConversionResult failed;
                    failed.started = false;
                    failed.standardError = "cannot start a worker: " + why;
                    options.finished(next++, failed);
                    continue;
                }
                slot.pid = pid;
                slot.requests = requests[1];
                slot.replies = replies[0];
            }
            const std::uint64_t index = next;
            slot.job = next++;
            slot.busy = true;
            slot.timedOut = false;
            slot.deadline = Clock::now() + timeLimit;
            if (!WriteAll(slot.requests, &index, sizeof index)) {
                // The worker is gone; what it was is its wait status.
                finish(slot, StopWorker(slot, true), "");
            }
        }
        const bool working =
            std::any_of(slots.begin(), slots.end(), [](const Slot& slot) { return slot.busy; });
        if (!working && next >= jobCount) {
            break;
        }
        // Sleep until a worker replies or dies, the nearest time limit or the next redraw.
        auto wake = Clock::now() + std::chrono::milliseconds(200);
        std::vector<pollfd> watched;
        std::vector<Slot*> watchedSlots;
        for (Slot& slot : slots) {
            if (slot.busy) {
                wake = std::min(wake, slot.deadline);
                watched.push_back({slot.replies, POLLIN, 0});
                watchedSlots.push_back(&slot);
            }
        }
        const auto wait = std::max(wake - Clock::now(), Clock::duration(0));
        const int milliseconds =
            int(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count() + 1);
        const int ready = ::poll(watched.data(), watched.size(), milliseconds);
        for (std::size_t i = 0; ready > 0 && i < watched.size(); ++i) {
            if (watched[i].revents == 0 || interruptedBy != 0) {
                continue;
            }
            Slot& slot = *watchedSlots[i];
            Reply reply{};
            std::string text;
            bool replied = ReadAll(slot.replies, &reply, sizeof reply);
            if (replied) {
                text.resize(reply.length);
                replied = ReadAll(slot.replies, text.data(), text.size());
            }
            if (replied) {
                finish(slot, W_EXITCODE(reply.status & 0xFF, 0), text);
            } else {
                // Ended without a reply: a crash, or the converter ended the
                // process itself; the wait status tells which.
                finish(slot, StopWorker(slot, false), "");
            }
        }
        const auto now = Clock::now();
        for (Slot& slot : slots) {
            if (slot.busy && now >= slot.deadline && interruptedBy == 0) {
                slot.timedOut = true;
                finish(slot, StopWorker(slot, true), "");
            }
        }
        if (options.tick && now - lastTick >= std::chrono::milliseconds(200)) {
            lastTick = now;
            options.tick();
        }
    }
    const bool interrupted = interruptedBy != 0;
    for (Slot& slot : slots) {
        if (slot.pid == 0) {
            continue;
        }
        const bool busy = slot.busy;
        const std::size_t job = slot.job;
        // An idle worker ends at the end of its request pipe; a busy one is stopped.
        StopWorker(slot, busy);
        if (busy) {
            RemoveLeftovers(jobs(job), job, parent);
        }
    }
    ::sigaction(SIGPIPE, &previousPipe, nullptr);
    for (int i = 0; i < 3; ++i) {
        ::sigaction(StopSignals[i], &previous[i], nullptr);
    }
    return !interrupted;
}

} // namespace quadwise
