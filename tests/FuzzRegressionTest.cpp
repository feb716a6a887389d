// Replays the fuzzing inputs through the whole conversion: every file of
// fuzz/regressions (inputs that once crashed, hung or wrote a broken file) and
// of the seed corpus fuzz/corpus. Each must end with status 0 and a well-formed
// LWOB that agrees with an independent load of the same file, or with status 1
// and either no output and the loader's error, or the empty FORM and the text
// of the stage that stopped. Files named budget-* are BudgetFuzzer inputs: the
// last four bytes give the memory room, as there. The structural checker is
// tested first on hand-made files, so that a checker that lets faults through
// cannot pass here.
#include "app/Convert.h"
#include "imagine/ImagineLoader.h"
#include "mesh/PolyFace.h"
#include "support/LwobCheck.h"
#include "support/TempFile.h"
#include "system/System.h"

#include "TdddBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace quadwise;

namespace {

using testsupport::Bytes;
using testsupport::CheckLwob;
using testsupport::CheckLwobAgainstSource;
using testsupport::IsEmptyLwob;

// ---- The checker on hand-made files -----------------------------------------

void Put16(Bytes& out, std::uint32_t value) {
    out.push_back(std::uint8_t(value >> 8));
    out.push_back(std::uint8_t(value));
}

void Put32(Bytes& out, std::uint32_t value) {
    Put16(out, value >> 16);
    Put16(out, value);
}

void PutId(Bytes& out, const char* id) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(std::uint8_t(id[i]));
    }
}

struct Polygon {
    std::vector<std::uint32_t> vertices;
    std::uint32_t surface = 1;
};

// An LWOB assembled byte by byte, with no help from the writer.
Bytes HandMadeLwob(const std::string& surface, std::uint32_t points,
                   const std::vector<Polygon>& polygons) {
    Bytes out;
    PutId(out, "FORM");
    Put32(out, 0);
    PutId(out, "LWOB");
    PutId(out, "SRFS");
    std::uint32_t nameSize = std::uint32_t(surface.size() + 2) & ~1u;
    Put32(out, nameSize);
    out.insert(out.end(), surface.begin(), surface.end());
    out.resize(out.size() + (nameSize - surface.size()), 0);
    PutId(out, "PNTS");
    Put32(out, 12 * points);
    for (std::uint32_t i = 0; i < 3 * points; ++i) {
        Put32(out, 0x3F800000u); // 1.0
    }
    PutId(out, "POLS");
    std::size_t polsSize = out.size();
    Put32(out, 0);
    for (const Polygon& polygon : polygons) {
        Put16(out, std::uint32_t(polygon.vertices.size()));
        for (std::uint32_t index : polygon.vertices) {
            Put16(out, index);
        }
        Put16(out, polygon.surface);
    }
    std::uint32_t pols = std::uint32_t(out.size() - polsSize - 4);
    out[polsSize] = std::uint8_t(pols >> 24);
    out[polsSize + 1] = std::uint8_t(pols >> 16);
    out[polsSize + 2] = std::uint8_t(pols >> 8);
    out[polsSize + 3] = std::uint8_t(pols);
    std::uint32_t form = std::uint32_t(out.size() - 8);
    out[4] = std::uint8_t(form >> 24);
    out[5] = std::uint8_t(form >> 16);
    out[6] = std::uint8_t(form >> 8);
    out[7] = std::uint8_t(form);
    return out;
}

Bytes ValidLwob() {
    return HandMadeLwob("Quad", 4, {{{0, 1, 2}}, {{0, 2, 3, 1}}});
}

TEST(LwobCheck, AcceptsAHandMadeFileAndCountsItsParts) {
    Bytes file = ValidLwob();
    testsupport::LwobSummary summary;
    EXPECT_EQ(CheckLwob(file.data(), file.size(), &summary), "");
    EXPECT_EQ(summary.pointCount, 4u);
    EXPECT_EQ(summary.triangleCount, 1u);
    EXPECT_EQ(summary.quadCount, 1u);
    EXPECT_EQ(summary.surfaceName, "Quad");
    // An odd-length name gets one zero byte, an even-length one two.
    Bytes odd = HandMadeLwob("Odd", 3, {{{0, 1, 2}}});
    EXPECT_EQ(CheckLwob(odd.data(), odd.size()), "");
}

TEST(LwobCheck, ReportsEveryKindOfBrokenFile) {
    // Offsets into ValidLwob(): SRFS at 12 (body "Quad\0\0" at 20), PNTS at 26
    // (body at 34, 48 bytes), POLS at 82 (body at 90: the triangle, then the quad).
    struct Case {
        const char* fault;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"short file", [](Bytes& f) { f.resize(10); }},
        {"not a FORM", [](Bytes& f) { f[0] = 'X'; }},
        {"FORM size one short", [](Bytes& f) { --f[7]; }},
        {"trailing byte counted nowhere", [](Bytes& f) { f.push_back(0); }},
        {"wrong form type", [](Bytes& f) { f[11] = 'X'; }},
        {"chunk out of order", [](Bytes& f) { std::copy_n("POLS", 4, f.begin() + 26); }},
        {"unterminated name", [](Bytes& f) { f[24] = f[25] = 'x'; }},
        {"empty name", [](Bytes& f) { f[20] = 0; }},
        {"padding that is not zero", [](Bytes& f) { f[25] = 'x'; }},
        {"PNTS not a multiple of 12",
         [](Bytes& f) {
             // Four bytes fewer, with every size that counts them patched.
             f.erase(f.begin() + 34, f.begin() + 38);
             f[33] -= 4;
             f[7] -= 4;
         }},
        {"POLS runs past the FORM", [](Bytes& f) { f[89] += 2; }},
        {"polygon of two vertices", [](Bytes& f) { f[91] = 2; }},
        {"polygon of five vertices", [](Bytes& f) { f[91] = 5; }},
        {"index equal to the point count", [](Bytes& f) { f[97] = 4; }},
        {"surface number 2", [](Bytes& f) { f[99] = 2; }},
        {"surface number 0 on the quad", [](Bytes& f) { f[111] = 0; }},
    };
    for (const Case& c : cases) {
        Bytes file = ValidLwob();
        ASSERT_EQ(file.size(), 112u);
        c.damage(file);
        EXPECT_NE(CheckLwob(file.data(), file.size()), "") << c.fault;
    }
}

TEST(LwobCheck, FindsWhatTheInputBytesDoNotHold) {
    // ValidLwob: surface "Quad", four points of (1, 1, 1), a triangle and a
    // quad, so three faces.
    const Bytes lwob = ValidLwob();
    auto input = [](double coordinate, std::uint32_t faces, const std::string& name,
                    ChunkWidth width = ChunkWidth::Bits16) {
        return MakeForm("TDDD", [&](IffBuilder& out) {
            NameChunk(out, name);
            PointsChunk(out, {{coordinate, coordinate, coordinate}}, width);
            FacesChunk(out, std::vector<std::array<std::uint32_t, 3>>(faces), width);
        });
    };
    const struct {
        Bytes input;
        const char* fault; // none: the input holds everything
    } cases[] = {
        {input(1.0, 3, "Quad"), nullptr},
        {input(1.0, 3, "Quad", ChunkWidth::Bits32), nullptr},
        {input(2.0, 3, "Quad", ChunkWidth::Bits32), "point 0 is not in any PNTS data of the input"},
        {input(2.0, 3, "Quad"), "point 0 is not in any PNTS data of the input"},
        {input(1.0, 4, "Quad"), "3 faces written, a count no FACE chunk of the input has"},
        {input(1.0, 3, "Cube"), "surface name 'Quad' is not in the input"},
    };
    for (const auto& c : cases) {
        const std::string fault = testsupport::CheckLwobAgainstInputBytes(
            lwob.data(), lwob.size(), c.input.data(), c.input.size());
        EXPECT_EQ(fault, c.fault == nullptr ? "" : c.fault);
    }
    // Face data that the end of the input cuts short does not count.
    Bytes cut = input(1.0, 3, "Quad");
    cut.pop_back();
    EXPECT_NE(
        testsupport::CheckLwobAgainstInputBytes(lwob.data(), lwob.size(), cut.data(), cut.size()),
        "");
}

TEST(LwobCheck, TellsTheEmptyFormApart) {
    const Bytes empty = {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'L', 'W', 'O', 'B'};
    EXPECT_TRUE(IsEmptyLwob(empty.data(), empty.size()));
    Bytes placeholder = empty;
    placeholder[7] = 0; // the size a conversion that never finished leaves
    EXPECT_FALSE(IsEmptyLwob(placeholder.data(), placeholder.size()));
    Bytes full = ValidLwob();
    EXPECT_FALSE(IsEmptyLwob(full.data(), full.size()));
    // A complete LWOB has its three chunks.
    EXPECT_NE(CheckLwob(empty.data(), empty.size()), "");
}

// ---- Regressions that need more than a clean end --------------------------------

TEST(FuzzRegressions, ReaderThatRunsIntoTheEndOfTheFileStaysThere) {
    // A cube, then an unknown chunk of 20 bytes and an AXIS chunk of size 0
    // whose 36 bytes all lie past the end of the file, in a description that
    // claims 2 GiB. Reads at the end do not move the position, so moving back
    // by the counter landed on the unknown chunk and read both again, 58,000
    // times, until the overrun limit failed the load.
    IffBuilder out;
    std::size_t form = out.Begin("FORM");
    out.Id("TDDD");
    std::size_t obj = out.Begin("OBJ ");
    std::size_t desc = out.Begin("DESC");
    // The cube's chunks as WriteDescription writes them, without its header.
    IffBuilder cube;
    WriteDescription(cube, Cube(1.0));
    out.Bytes(cube.bytes.data() + 8, cube.bytes.size() - 8);
    out.Chunk("XXXX", std::vector<std::uint8_t>(20, 0));
    out.Id("AXIS");
    out.U32(0);
    out.PatchU32(desc, 0x7FFF0000u);
    out.PatchU32(obj, 0x7FFF1000u);
    out.PatchU32(form, 0x7FFF2000u);

    testsupport::TempDirectory directory;
    const std::string path = directory.Join("axis-at-end.iob");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, out.bytes));
    ImagineLoader loader;
    loader.createObject = CreatePolyFace;
    // Looping back over the chunks would end in the overrun limit's error;
    // what stops the load now is the description that the file cuts short.
    Object* root = loader.Load(path.c_str());
    EXPECT_EQ(root, nullptr);
    EXPECT_STREQ(loader.error, "File ends inside the description of 'Cube'");
    delete root;
}

// ---- The fuzzing inputs through Convert ---------------------------------------

std::vector<std::string> FuzzInputs() {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    for (const char* folder : {"fuzz/regressions", "fuzz/corpus"}) {
        fs::path directory = fs::path(QUADWISE_SOURCE_DIR) / folder;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(directory, ignored)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path().string());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string TestName(const testing::TestParamInfo<std::string>& info) {
    namespace fs = std::filesystem;
    fs::path path(info.param);
    std::string name = path.parent_path().filename().string() + "_" + path.filename().string();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
}

class FuzzRegression : public testing::TestWithParam<std::string> {};

TEST(FuzzInputs, BothFoldersHoldFiles) {
    std::vector<std::string> files = FuzzInputs();
    auto in = [&](const char* folder) {
        return std::count_if(files.begin(), files.end(), [&](const std::string& file) {
            return file.find(folder) != std::string::npos;
        });
    };
    EXPECT_GT(in("/fuzz/regressions/"), 0);
    EXPECT_GT(in("/fuzz/corpus/"), 0);
}

bool IsBudgetInput(const std::string& input) {
    return std::filesystem::path(input).filename().string().rfind("budget-", 0) == 0;
}

// The memory room above what is in use that BudgetFuzzer takes from the last
// four bytes of its input, up to 8 MiB.
std::uint32_t BudgetRoom(const Bytes& bytes) {
    const std::size_t at = bytes.size() - 4;
    return ((std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) |
            (std::uint32_t(bytes[at + 2]) << 8) | std::uint32_t(bytes[at + 3])) %
           (std::uint32_t(8) << 20);
}

// The last line of the progress output.
std::string LastLine(const std::string& printed) {
    std::string text = printed;
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text.substr(
        text.find_last_of("\n\r") == std::string::npos ? 0 : text.find_last_of("\n\r") + 1);
}

TEST_P(FuzzRegression, ConvertsOrFailsCleanly) {
    const std::string& input = GetParam();
    testsupport::TempDirectory directory;
    const std::string output = directory.Join("out.lwo");
    const std::uint64_t held = MemoryInUse();
    std::string file = input;
    std::uint64_t budget = DefaultMemoryBudget;
    if (IsBudgetInput(input)) {
        // As BudgetFuzzer does: the file without its last four bytes.
        Bytes bytes = testsupport::ReadFileBytes(input);
        ASSERT_GE(bytes.size(), 4u);
        budget = held + BudgetRoom(bytes);
        bytes.resize(bytes.size() - 4);
        file = directory.Join("in.iob");
        ASSERT_TRUE(testsupport::WriteFileBytes(file, bytes));
    }

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    SetMemoryBudget(budget);
    const int status = Convert(file.c_str(), output.c_str(), nullptr);
    SetMemoryBudget(DefaultMemoryBudget);
    const std::string printed = testing::internal::GetCapturedStdout();
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_EQ(MemoryInUse(), held) << "the conversion kept memory of the budget";
    const bool written = std::filesystem::exists(output);
    const Bytes bytes = testsupport::ReadFileBytes(output);
    if (status == ExitWritten) {
        ASSERT_TRUE(written);
        ImagineLoader loader;
        loader.createObject = CreatePolyFace;
        Object* source = loader.Load(file.c_str());
        ASSERT_NE(source, nullptr) << "converted, but a second load fails: "
                                   << (loader.error != nullptr ? loader.error : "no object");
        // Nothing on standard error but the word on the objects left out.
        const long others = long(loader.descriptionCount) - 1;
        EXPECT_EQ(errors,
                  others == 0
                      ? std::string()
                      : "Warning: " + std::to_string(others) +
                            (others == 1 ? " other object in this file is not converted"
                                         : " other objects in this file are not converted") +
                            "; quadwise-batch converts whole files\n");
        EXPECT_EQ(CheckLwobAgainstSource(bytes.data(), bytes.size(), *source), "");
        delete source;
        const Bytes inputBytes = testsupport::ReadFileBytes(file);
        EXPECT_EQ(testsupport::CheckLwobAgainstInputBytes(bytes.data(), bytes.size(),
                                                          inputBytes.data(), inputBytes.size()),
                  "");
    } else {
        ASSERT_EQ(status, ExitFailed);
        // A load error creates nothing and says why; a stage that stopped
        // leaves the empty FORM and has printed its text.
        if (written) {
            EXPECT_TRUE(IsEmptyLwob(bytes.data(), bytes.size())) << bytes.size() << " bytes";
            EXPECT_EQ(errors, "");
            const std::string stop = LastLine(printed);
            EXPECT_TRUE(stop == "Out of memory" ||
                        stop.rfind("PolyFace::AlignNormals / Interal Error ", 0) == 0)
                << "last line: " << stop;
        } else {
            EXPECT_EQ(errors.rfind("Error: ", 0), 0u) << errors;
            EXPECT_EQ(errors.find("Cannot"), std::string::npos) << errors;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FuzzRegression, testing::ValuesIn(FuzzInputs()), TestName);

} // namespace
