// Each worker is fed one job at a time through a pipe. The parent polls the
// workers' reply pipes with a time limit, so that it wakes as soon as a worker
// answers or dies, stops workers that run past their time, and redraws
// progress in between. A worker forked per job would copy the parent's page
// tables each time, which grow with the library.
#include "batch/WorkerPool.h"

#include "system/System.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// Writes all of size bytes; false when the pipe is gone.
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

// Empties a capture file for the next job's console text.
void Rewind(int fd) {
    if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) < 0) {
        ::_exit(125);
    }
}

[[noreturn]] void Serve(std::size_t jobCount, const PoolOptions& options, int requests, int replies,
                        const std::string& capture) {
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
    ::close(nothing);
    StartUp();
    std::uint64_t index = 0;
    while (ReadAll(requests, &index, sizeof index) && index < jobCount) {
        std::fflush(nullptr);
        Rewind(1);
        Rewind(2);
        const std::string reply = options.serve(std::size_t(index));
        std::fflush(nullptr);
        const std::uint64_t length = reply.size();
        if (!WriteAll(replies, &length, sizeof length) ||
            !WriteAll(replies, reply.data(), reply.size())) {
            ::_exit(125);
        }
    }
    ::_exit(0);
}

// A worker process and the job it is doing.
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

// Starts the slot's worker. False with the reason in why.
bool StartWorker(Slot& slot, std::vector<Slot>& slots, std::size_t jobCount,
                 const PoolOptions& options, const std::string& capture, std::string& why) {
    int requests[2], replies[2];
    if (::pipe(requests) != 0) {
        why = std::strerror(errno);
        return false;
    }
    if (::pipe(replies) != 0) {
        why = std::strerror(errno);
        ::close(requests[0]);
        ::close(requests[1]);
        return false;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only the parent may hold the other workers' pipes: a worker's end
        // of the pipe must close when it dies.
        for (Slot& other : slots) {
            CloseSlot(other);
        }
        ::close(requests[1]);
        ::close(replies[0]);
        Serve(jobCount, options, requests[0], replies[1], capture);
    }
    ::close(requests[0]);
    ::close(replies[1]);
    if (pid < 0) {
        why = std::strerror(errno);
        ::close(requests[1]);
        ::close(replies[0]);
        return false;
    }
    slot.pid = pid;
    slot.requests = requests[1];
    slot.replies = replies[0];
    return true;
}

} // namespace

bool RunWorkerPool(std::size_t jobCount, const PoolOptions& options) {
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

    const auto timeLimit = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(options.timeoutSeconds));
    std::vector<Slot> slots(std::size_t(std::max(options.parallel, 1)));
    for (std::size_t i = 0; i < slots.size(); ++i) {
        slots[i].number = int(i);
    }
    auto capture = [&](const Slot& slot) {
        return options.workFolder + "/" + std::to_string(slot.number);
    };
    // The job's end, from the worker's reply or, without one, its wait status.
    auto finish = [&](Slot& slot, bool replied, std::string reply, int status) {
        WorkerResult result;
        result.timedOut = slot.timedOut;
        result.replied = replied;
        result.reply = std::move(reply);
        if (!replied && WIFEXITED(status)) {
            result.exitStatus = WEXITSTATUS(status);
        } else if (!replied && WIFSIGNALED(status)) {
            result.signal = WTERMSIG(status);
        }
        result.standardOutput = ReadText(capture(slot) + ".out");
        result.standardError = ReadText(capture(slot) + ".err");
        slot.busy = false;
        slot.timedOut = false;
        options.finished(slot.job, std::move(result));
    };

    std::size_t next = 0;
    auto lastTick = Clock::now();
    while (interruptedBy == 0) {
        // Give every idle slot the next job, starting its worker if it has none.
        for (Slot& slot : slots) {
            if (slot.busy || next >= jobCount) {
                continue;
            }
            std::string why;
            if (slot.pid == 0 && !StartWorker(slot, slots, jobCount, options, capture(slot), why)) {
                WorkerResult failed;
                failed.started = false;
                failed.startError = "cannot start a worker: " + why;
                options.finished(next++, std::move(failed));
                continue;
            }
            const std::uint64_t index = next;
            slot.job = next++;
            slot.busy = true;
            slot.timedOut = false;
            slot.deadline = Clock::now() + timeLimit;
            if (!WriteAll(slot.requests, &index, sizeof index)) {
                // The worker is gone; what it was is its wait status.
                finish(slot, false, "", StopWorker(slot, true));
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
            std::uint64_t length = 0;
            std::string reply;
            bool replied = ReadAll(slot.replies, &length, sizeof length);
            // A reply is an outcome of a few kilobytes; a length beyond any is a broken pipe.
            replied = replied && length <= (std::uint64_t(1) << 30);
            if (replied) {
                reply.resize(std::size_t(length));
                replied = ReadAll(slot.replies, reply.data(), reply.size());
            }
            if (replied) {
                finish(slot, true, std::move(reply), 0);
            } else {
                // Ended without a reply: a crash, or the job ended the process
                // itself; the wait status tells which.
                finish(slot, false, "", StopWorker(slot, false));
            }
        }
        const auto now = Clock::now();
        for (Slot& slot : slots) {
            if (slot.busy && now >= slot.deadline && interruptedBy == 0) {
                slot.timedOut = true;
                finish(slot, false, "", StopWorker(slot, true));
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
        if (busy && options.abandoned) {
            options.abandoned(job);
        }
    }
    ::sigaction(SIGPIPE, &previousPipe, nullptr);
    for (int i = 0; i < 3; ++i) {
        ::sigaction(StopSignals[i], &previous[i], nullptr);
    }
    return !interrupted;
}

} // namespace quadwise
