// Files written whole or not at all: what a reader finds under the name is the
// old file or the complete new one, and no temporary stays behind.
#include "system/WholeFile.h"
#include "support/TempFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace quadwise;
using testsupport::ReadFileText;
using testsupport::TempDirectory;

TEST(WholeFile, TheNameHoldsTheOldFileOrTheWholeNewOne) {
    TempDirectory scratch;
    const std::string path = scratch.Join("page.html");
    std::string error;
    ASSERT_TRUE(WriteWholeFile(path, "old", error)) << error;
    EXPECT_EQ(ReadFileText(path), "old");

    // A writer that fails half way leaves the old file and no temporary.
    const bool written = WriteWholeFile(
        path,
        [](std::FILE* file, std::string& why) {
            std::fputs("half", file);
            why = "the encoder stopped";
            return false;
        },
        error);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, "cannot write '" + path + "': the encoder stopped");
    EXPECT_EQ(ReadFileText(path), "old");
    EXPECT_FALSE(std::filesystem::exists(WholeFileTemporary(path)));

    ASSERT_TRUE(WriteWholeFile(path, std::string("new\0bytes", 9), error)) << error;
    EXPECT_EQ(ReadFileText(path), std::string("new\0bytes", 9));
    EXPECT_FALSE(std::filesystem::exists(WholeFileTemporary(path)));

    // A folder that does not exist: nothing is created, and the error names the file.
    const std::string nowhere = scratch.Join("missing/page.html");
    EXPECT_FALSE(WriteWholeFile(nowhere, "x", error));
    EXPECT_EQ(error.rfind("cannot create '" + nowhere + "': ", 0), 0u) << error;

    // A name taken by a folder with something in it: the rename fails, and the
    // complete temporary goes too.
    const std::string folder = scratch.Join("taken");
    std::filesystem::create_directories(folder + "/inside");
    EXPECT_FALSE(WriteWholeFile(folder, "x", error));
    EXPECT_EQ(error.rfind("cannot replace '" + folder + "': ", 0), 0u) << error;
    EXPECT_FALSE(std::filesystem::exists(WholeFileTemporary(folder)));
}

} // namespace
