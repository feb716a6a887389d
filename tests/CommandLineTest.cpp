// The real executable's entry point: the banner on every run and the usage line
// for any argument count other than two or three.
#include "support/RunProgram.h"
#include "support/TempFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using testsupport::TempDirectory;

namespace {

const char* const UsageLine = "Usage: imagine-objname-in lightwave-objname-out (surface-prefix)";

// Runs the program with exactly these arguments inside directory.
ProgramRun RunIn(const std::vector<std::string>& arguments, const TempDirectory& directory) {
    return RunProgram(QUADWISE_EXECUTABLE, arguments, directory.Path());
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
        ProgramRun run = RunIn(arguments, directory);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.standardOutput, "");
        ASSERT_FALSE(run.standardError.empty());
        EXPECT_EQ(run.standardError.back(), '\n');
        std::vector<std::string> lines = Lines(run.standardError);
        ASSERT_EQ(lines.size(), 4u) << run.standardError;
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
    ProgramRun run = RunIn({"-h", "--out"}, directory);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.standardOutput, "");
    std::vector<std::string> lines = Lines(run.standardError);
    ASSERT_EQ(lines.size(), 4u) << run.standardError;
    EXPECT_EQ(lines[0], "Quadwise version 1.0");
    EXPECT_EQ(lines[3], "Error: Bad file");
    EXPECT_TRUE(IsEmptyDirectory(directory));
}
