// Runs a program as a child process and keeps what it printed on each stream,
// so that tests can compare standard output, standard error and the exit status
// separately; and a scratch directory for the files such a run reads and writes.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    std::string standardOutput;
    std::string standardError;
    // The exit status, or -1 when the program did not exit normally (a signal,
    // or it could not be started).
    int exitStatus = -1;
    int signal = 0; // the signal that ended it, 0 if none
};

// Runs program with the given arguments (not including argv[0]), with standard
// input closed off to /dev/null, in workingDirectory when one is given.
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingDirectory = "");

// What Quadwise printed on standard error after its three banner lines. The
// first line is fixed and lines 2 and 3 must be there and not empty; a test
// failure says otherwise.
std::string AfterBanner(const std::string& standardError);

bool FileExists(const std::string& path);
