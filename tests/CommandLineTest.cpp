// The real executable's entry point: the banner on every run and the usage line
// for any argument count other than two or three.
#include "support/TempFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

using testsupport::ReadFileText;
using testsupport::TempDirectory;

namespace {

const char* const UsageLine = "Usage: imagine-objname-in lightwave-objname-out (surface-prefix)";

struct ProgramRun {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

// Runs the program with exactly these arguments inside directory, standard
// output and standard error captured separately.
ProgramRun RunProgram(const std::vector<std::string>& arguments, const TempDirectory& directory) {
    ProgramRun run;
    const std::string outPath = directory.Join(".stdout");
    const std::string errPath = directory.Join(".stderr");
    std::vector<char*> argv;
    std::string program = QUADWISE_EXECUTABLE;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, directory.Path().c_str());
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << "cannot start " << program;
    if (spawned != 0) {
        return run;
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFileText(outPath);
    run.err = ReadFileText(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return run;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool IsEmptyDirectory(const TempDirectory& directory) {
    return std::filesystem::is_empty(directory.Path());
}

} // namespace

TEST(CommandLine, WrongArgumentCountPrintsBannerThenUsage) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"object.iff"},
        {"-h"},
        {"in.iff", "out.lwo", "Prefix", "extra"},
        {"a", "b", "c", "d", "e"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(testing::Message() << arguments.size() << " arguments");
        TempDirectory directory;
        ProgramRun run = RunProgram(arguments, directory);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.out, "");
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err.back(), '\n');
        std::vector<std::string> lines = Lines(run.err);
        ASSERT_EQ(lines.size(), 4u) << run.err;
        EXPECT_EQ(lines[0], "Quadwise version 1.0");
        EXPECT_FALSE(lines[1].empty());
        EXPECT_FALSE(lines[2].empty());
        EXPECT_EQ(lines[3], UsageLine);
        EXPECT_TRUE(IsEmptyDirectory(directory)); // no file touched
    }
}

TEST(CommandLine, DashArgumentsAreFileNames) {
    // Two arguments go to the conversion even when they look like options.
    TempDirectory directory;
    ProgramRun run = RunProgram({"-h", "--out"}, directory);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    std::vector<std::string> lines = Lines(run.err);
    ASSERT_EQ(lines.size(), 4u) << run.err;
    EXPECT_EQ(lines[0], "Quadwise version 1.0");
    EXPECT_EQ(lines[3], "Error: Bad file");
    EXPECT_TRUE(IsEmptyDirectory(directory));
}
