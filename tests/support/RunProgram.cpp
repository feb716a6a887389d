/*
 * Runs a program as a forked child. Standard input comes from /dev/null, and standard output and
 * standard error go into two temporary files. The parent waits for the child and reads both files
 * back into a ProgramRun. The capture files are created before the fork, so the child inherits
 * their descriptors; each file is closed and unlinked when its CaptureFile is destroyed.
 * AfterBanner checks the three-line banner on captured standard error and returns what follows it.
 */
#include "support/RunProgram.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A temporary file for one captured stream; its descriptor stays open so the
// child can inherit it through dup2.
struct CaptureFile {
    std::string path;
    int descriptor = -1;

    CaptureFile() {
        // mkstemp replaces the trailing XXXXXX in place, so the pattern is copied into a writable,
        // zero-terminated buffer.
        std::string pattern = testing::TempDir() + "quadwise-run-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back(0);
        descriptor = mkstemp(name.data());
        if (descriptor >= 0) {
            path = name.data();
        }
    }
    ~CaptureFile() {
        if (descriptor >= 0) {
            close(descriptor);
            unlink(path.c_str());
        }
    }

    std::string Contents() const {
        std::string text;
        // The child's writes moved the shared file offset to the end, so the file is read back
        // from its start; a failed seek gives empty text.
        if (lseek(descriptor, 0, SEEK_SET) != 0) {
            return text;
        }
        char buffer[4096];
        ssize_t got;
        while ((got = read(descriptor, buffer, sizeof buffer)) > 0) {
            text.append(buffer, std::size_t(got));
        }
        return text;
    }
};

} // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingDirectory) {
    ProgramRun run;
    CaptureFile output, errors;
    if (output.descriptor < 0 || errors.descriptor < 0) {
        ADD_FAILURE() << "cannot create capture files in " << testing::TempDir();
        return run;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    // Flushes every stdio stream before forking, so buffered test output is not written a second
    // time by the child.
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        ADD_FAILURE() << "fork failed: " << std::strerror(errno);
        return run;
    }
    if (child == 0) {
        int input = open("/dev/null", O_RDONLY);
        if (input < 0 || dup2(input, 0) < 0 || dup2(output.descriptor, 1) < 0 ||
            dup2(errors.descriptor, 2) < 0) {
            // Exit status 126 marks a failure to set up the child and 127 a failed execv; in both
            // cases the program itself never ran.
            _exit(126);
        }
        if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0) {
            _exit(126);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    // waitpid is retried whenever a signal interrupts it; any other error gives up with a test
    // failure.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            ADD_FAILURE() << "waitpid failed: " << std::strerror(errno);
            return run;
        }
    }
    if (WIFEXITED(status)) {
        run.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        run.signal = WTERMSIG(status);
    }
    run.standardOutput = output.Contents();
    run.standardError = errors.Contents();
    return run;
}

bool FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::string AfterBanner(const std::string& standardError) {
    const std::string firstLine = "Quadwise version 1.0\n";
    EXPECT_EQ(standardError.substr(0, firstLine.size()), firstLine)
        << "standard error: " << standardError;
    std::size_t position = firstLine.size();
    for (int line = 2; line <= 3; ++line) {
        std::size_t end = standardError.find('\n', position);
        if (end == std::string::npos) {
            ADD_FAILURE() << "banner line " << line << " missing in: " << standardError;
            // A missing banner line gives empty text along with the test failure.
            return {};
        }
        EXPECT_GT(end, position) << "banner line " << line << " is empty";
        position = end + 1;
    }
    return standardError.substr(position);
}
