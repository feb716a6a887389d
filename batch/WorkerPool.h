// A few long-lived worker processes that take jobs by number and answer each
// with bytes of their own making. A crash, a runaway or a hang ends that
// worker and fails the one job it was doing, not the batch; a new worker
// takes the jobs still to do. The pool knows nothing of what a job is.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace quadwise {

// How one job ended, as the parent saw it.
struct WorkerResult {
    bool started = true;    // false when no worker could be started
    std::string startError; // why not
    bool replied = false;   // the worker answered; reply holds its bytes
    std::string reply;
    int exitStatus = -1; // without a reply: the worker's, or -1 when it did not exit
    int signal = 0;      // without a reply: the signal that ended the worker, 0 if none
    bool timedOut = false;
    std::string standardOutput; // what the job printed
    std::string standardError;
};

struct PoolOptions {
    int parallel = 1;
    double timeoutSeconds = 60;
    std::string workFolder; // for the workers' console captures; must exist
    // Runs in a worker for each job it is given, with standard output and
    // error going to the job's captures; returns the reply.
    std::function<std::string(std::size_t job)> serve;
    // Called in the parent for every finished job, in the order they finish.
    std::function<void(std::size_t job, WorkerResult&&)> finished;
    // Called in the parent for a job stopped unfinished by an interruption.
    std::function<void(std::size_t job)> abandoned;
    // Called about five times a second while workers run, for progress.
    std::function<void()> tick;
};

// Runs jobs 0 to jobCount - 1. Returns false when the run was interrupted
// (SIGINT, SIGTERM or SIGHUP): the running workers were then stopped and
// their jobs abandoned; jobs not started yet were not run.
bool RunWorkerPool(std::size_t jobCount, const PoolOptions& options);

} // namespace quadwise
