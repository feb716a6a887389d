// quadwise-batch run as a user runs it, on a small library built here: nested
// folders, names with and without extensions, a file that is no object, a
// damaged object, an object whose alignment stops, two objects that would
// write one output and a symbolic-link loop. Every output must be what
// Quadwise writes for the same file.
#include "IlbmBuilder.h"
#include "TdddBuilder.h"
#include "picture/Image.h"
#include "report/FileReport.h"
#include "support/RunProgram.h"
#include "support/TempFile.h"
#include "support/ViewDataReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <png.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;
using testsupport::Numbers;
using testsupport::ReadFileBytes;
using testsupport::ReadFileText;
using testsupport::TempDirectory;
using testsupport::WriteFileBytes;

const std::string Batch = QUADWISE_BATCH_EXECUTABLE;
const std::string Quadwise = QUADWISE_EXECUTABLE;

// A cube whose triangles are wound every which way, as old files often are.
TdddObject ScrambledCube(const std::string& name) {
    TdddObject cube = MixedCube(2.0);
    cube.name = name;
    return cube;
}

// Alignment stops at a triangle with two equal corners.
TdddObject Pinched() {
    TdddObject pinch;
    pinch.name = "Pinch";
    pinch.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    pinch.edges = {{0, 1}, {1, 2}, {2, 0}, {1, 1}, {1, 0}};
    pinch.faces = {{0, 1, 2}, {0, 3, 4}};
    return pinch;
}

void Write(const std::string& path, const Bytes& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(WriteFileBytes(path, bytes)) << path;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        files.push_back(fs::relative(entry.path(), folder).string());
    }
    return files;
}

// The files an output folder holds beside its report and the run's manifest.
std::set<std::string> Outputs(const std::string& folder) {
    std::set<std::string> files;
    for (const std::string& file : FilesBelow(folder)) {
        if (file.find('/') == std::string::npos && file != "report" &&
            file != ".quadwise-batch.json") {
            files.insert(file);
        }
    }
    return files;
}

// What the report's data script of the row of the file at relative below
// its input registers, as JSON; null when the row names none.
nlohmann::json ViewOf(const std::string& out, const std::string& relative) {
    const std::string html = ReadFileText(out + "/report/index.html");
    const std::size_t row = html.find("data-path=\"" + relative + "\"");
    const std::string attribute = "data-source=\"";
    const std::size_t at = row == std::string::npos ? row : html.find(attribute, row);
    if (at == std::string::npos || at > html.find('>', row)) {
        return nullptr;
    }
    const std::size_t start = at + attribute.size();
    const std::string script =
        ReadFileText(out + "/report/" + html.substr(start, html.find('"', start) - start));
    return testsupport::RegisteredData(script);
}

// How many of the triangles (point triples) face away from the points'
// middle when their corners run counter-clockwise: a convex object's
// outward faces, as three.js draws their fronts.
std::size_t FacingOut(const std::vector<float>& points, const std::vector<std::uint16_t>& corners) {
    std::array<double, 3> middle{};
    const std::size_t count = points.size() / 3;
    for (std::size_t i = 0; i < points.size(); ++i) {
        middle[i % 3] += points[i] / double(count);
    }
    std::size_t out = 0;
    for (std::size_t t = 0; t + 2 < corners.size(); t += 3) {
        std::array<std::array<double, 3>, 3> p;
        for (std::size_t k = 0; k < 3; ++k) {
            for (std::size_t axis = 0; axis < 3; ++axis) {
                p[k][axis] = points[3 * corners[t + k] + axis] - middle[axis];
            }
        }
        const std::array<double, 3> u{p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const std::array<double, 3> v{p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        const std::array<double, 3> n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                      u[0] * v[1] - u[1] * v[0]};
        out += n[0] * p[0][0] + n[1] * p[0][1] + n[2] * p[0][2] > 0;
    }
    return out;
}

// Pixels of a PNG picture as RGB.
bool ReadPng(const std::string& path, std::vector<quadwise::Rgb>& pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> buffer(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) {
        return false;
    }
    pixels.clear();
    for (std::size_t i = 0; i + 2 < buffer.size(); i += 3) {
        pixels.push_back({buffer[i], buffer[i + 1], buffer[i + 2]});
    }
    return true;
}

struct Library {
    TempDirectory scratch;
    std::string root = scratch.Join("library");
    std::string out = scratch.Join("converted");
};

// One run of the library in format, into its own folder: what it printed,
// its folder and its JSON results.
struct FormatRun {
    ProgramRun run;
    std::string out;
    nlohmann::json results;
};

FormatRun RunFormat(const Library& library, const std::string& format,
                    std::vector<std::string> more = {}) {
    FormatRun made;
    made.out = library.scratch.Join(format);
    const std::string json = library.scratch.Join(format + ".json");
    std::vector<std::string> arguments{"-f", format, library.root, "-o", made.out, "--json", json};
    arguments.insert(arguments.end(), more.begin(), more.end());
    made.run = RunProgram(Batch, arguments);
    const std::string text = ReadFileText(json);
    made.results = text.empty() ? nlohmann::json() : nlohmann::json::parse(text);
    return made;
}

TEST(Batch, AsQuadwiseConvertsALibraryAsQuadwiseDoesAndReportsEveryFile) {
    Library library;
    const std::string& lib = library.root;
    TdddObject wide = Cube(1.0);
    wide.name = "Wide";
    wide.widths = AllWide;
    const Bytes cube = MakeTddd(ScrambledCube("Cube"));
    Write(lib + "/a/cube.iob", cube);
    Write(lib + "/a/b/sheet", MakeTddd(Grid(2, 2)));
    Write(lib + "/wide.IOB", MakeTddd(wide));
    Write(lib + "/notes.txt", Bytes{'h', 'i', '\n'});
    Write(lib + "/broken.iob", Bytes(cube.begin(), cube.begin() + 120));
    Write(lib + "/pinched.iob", MakeTddd(Pinched()));
    Write(lib + "/twin.iob", MakeTddd(Cube(1.0)));
    Write(lib + "/twin.tddd", MakeTddd(Cube(3.0)));
    ASSERT_EQ(::symlink("..", (lib + "/a/b/loop").c_str()), 0);
    const std::string json = library.scratch.Join("results.json");

    const ProgramRun run =
        RunProgram(Batch, {"--as-quadwise", "-j", "2", lib, "-o", library.out, "--json", json});
    EXPECT_EQ(run.exitStatus, 1) << run.standardError;

    // The summary on standard output.
    const std::string& summary = run.standardOutput;
    const std::pair<const char*, const char*> rows[] = {
        {"converted", "3"},      {"failed", "4"},           {"load error", "1"},
        {"stage stopped", "1"},  {"output collision", "2"}, {"skipped (not TDDD)", "1"},
        {"closed volumes", "2"}, {"open surfaces", "1"},    {"ambiguous objects", "0"},
        {"walk warnings", "1"},
    };
    for (const auto& [label, value] : rows) {
        const std::size_t at = summary.find(std::string("  ") + label + " ");
        ASSERT_NE(at, std::string::npos) << label << " missing in:\n" << summary;
        const std::size_t end = summary.find('\n', at);
        const std::string line = summary.substr(at, end - at);
        EXPECT_EQ(line.substr(line.find_last_of(' ') + 1), value) << line;
    }
    EXPECT_NE(summary.find(lib + "/broken.iob: File ends inside"), std::string::npos) << summary;
    EXPECT_NE(summary.find("PolyFace::AlignNormals / Interal Error 2"), std::string::npos);

    // One line per finished object on standard error, in input order, and the loop.
    EXPECT_NE(run.standardError.find("symbolic link loop at '" + lib + "/a/b/loop'"),
              std::string::npos)
        << run.standardError;
    std::vector<std::string> finished;
    for (const std::string& line : Lines(run.standardError)) {
        if (line.rfind("converted  ", 0) == 0) {
            finished.push_back(line.substr(11, line.find(" -> ") - 11));
        } else if (line.rfind("FAILED     ", 0) == 0) {
            finished.push_back(line.substr(11, line.find(": ") - 11));
        }
    }
    std::vector<std::string> inputOrder;
    for (const char* name : {"a/b/sheet", "a/cube.iob", "broken.iob", "pinched.iob", "twin.iob",
                             "twin.tddd", "wide.IOB"}) {
        inputOrder.push_back(lib + "/" + name);
    }
    EXPECT_EQ(finished, inputOrder);

    // Every output is what Quadwise writes, and nothing else is left behind.
    const std::map<std::string, std::string> converted = {
        {"a/cube.iob", "a/cube.lwo"}, {"a/b/sheet", "a/b/sheet.lwo"}, {"wide.IOB", "wide.lwo"}};
    for (const auto& [input, output] : converted) {
        SCOPED_TRACE(input);
        const std::string reference = library.scratch.Join("reference.lwo");
        const ProgramRun quadwise = RunProgram(Quadwise, {lib + "/" + input, reference});
        ASSERT_EQ(quadwise.exitStatus, 0);
        EXPECT_EQ(ReadFileBytes(library.out + "/" + output), ReadFileBytes(reference));
    }
    std::set<std::string> outputs;
    for (const std::string& file : FilesBelow(library.out)) {
        EXPECT_EQ(file.find(".tmp"), std::string::npos) << file;
        EXPECT_EQ(file.find(".quadwise-batch-"), std::string::npos) << file;
        if (fs::path(file).extension() == ".lwo") {
            outputs.insert(file);
        }
    }
    EXPECT_EQ(outputs, (std::set<std::string>{"a/cube.lwo", "a/b/sheet.lwo", "wide.lwo"}));

    // The JSON results: one entry per file, the converter's own console text.
    const nlohmann::json results = nlohmann::json::parse(ReadFileText(json));
    std::map<std::string, nlohmann::json> byFile;
    for (const nlohmann::json& entry : results["files"]) {
        byFile[entry["relative"]] = entry;
    }
    ASSERT_EQ(byFile.size(), 8u);
    EXPECT_EQ(byFile["notes.txt"]["status"], "skipped");
    EXPECT_EQ(byFile["broken.iob"]["reason"], "load error");
    EXPECT_EQ(byFile["pinched.iob"]["reason"], "stage stopped");
    EXPECT_EQ(byFile["twin.iob"]["reason"], "output collision");
    EXPECT_EQ(byFile["twin.tddd"]["reason"], "output collision");
    // Each failure's kind for scripts: a file cut short is damaged, not unreadable.
    EXPECT_EQ(byFile["broken.iob"]["failure"], "damaged");
    EXPECT_EQ(byFile["pinched.iob"]["failure"], "stage");
    EXPECT_EQ(byFile["twin.iob"]["failure"], "collision");
    EXPECT_EQ(byFile["a/cube.iob"].count("failure"), 0u);
    const nlohmann::json& cubeEntry = byFile["a/cube.iob"];
    EXPECT_EQ(cubeEntry["status"], "converted");
    EXPECT_EQ(cubeEntry["classification"], "closed volume");
    EXPECT_EQ(cubeEntry["pointsIn"], 8);
    EXPECT_EQ(cubeEntry["facesIn"], 12);
    EXPECT_EQ(cubeEntry["pointsOut"], 8);
    EXPECT_EQ(cubeEntry["polygonsOut"], 6);
    EXPECT_EQ(cubeEntry["quadsMerged"], 6);
    const ProgramRun quadwise =
        RunProgram(Quadwise, {lib + "/a/cube.iob", library.out + "/a/cube.lwo"});
    EXPECT_EQ(cubeEntry["standardOutput"], quadwise.standardOutput);
    EXPECT_EQ(cubeEntry["standardError"], quadwise.standardError);
    EXPECT_EQ(results["summary"]["converted"], 3);
    EXPECT_EQ(results["summary"]["failed"], 4);
    EXPECT_EQ(results["summary"]["skipped"], 1);

    // The report: a row per object, and the pictures tell the repaired cube.
    const std::string html = ReadFileText(library.out + "/report/index.html");
    std::size_t rowCount = 0;
    for (std::size_t at = html.find("<tr class=\"object\""); at != std::string::npos;
         at = html.find("<tr class=\"object\"", at + 1)) {
        ++rowCount;
    }
    EXPECT_EQ(rowCount, 7u);
    // Its data: the triangles as the file stores them, which the scrambled
    // file turns every way, and as written, every one facing out.
    const nlohmann::json view = ViewOf(library.out, "a/cube.iob");
    ASSERT_TRUE(view.is_object());
    ASSERT_EQ(view["objects"].size(), 1u);
    const nlohmann::json& scrambled = view["objects"][0];
    const auto points = Numbers<float>(scrambled["points"]);
    const auto loaded = Numbers<std::uint16_t>(scrambled["loaded"]);
    const auto written = Numbers<std::uint16_t>(scrambled["triangles"]);
    ASSERT_EQ(points.size(), 24u);
    ASSERT_EQ(loaded.size(), 36u);
    EXPECT_EQ(FacingOut(points, written), written.size() / 3);
    const std::size_t storedOut = FacingOut(points, loaded);
    EXPECT_GT(storedOut, 0u);
    EXPECT_LT(storedOut, 12u);
    // A file that stopped in a stage is drawn as stored; one that could not
    // be loaded has nothing to draw.
    const nlohmann::json pinched = ViewOf(library.out, "pinched.iob");
    ASSERT_TRUE(pinched.is_object());
    EXPECT_TRUE(pinched["objects"][0].contains("loaded"));
    EXPECT_FALSE(pinched["objects"][0].contains("triangles"));
    EXPECT_TRUE(ViewOf(library.out, "broken.iob").is_null());
}

// Every object of every file, in its colours, by default; the same library
// as Quadwise converts it under --as-quadwise, with what that leaves out said
// per file. IFF files of other types, such as an earlier run's LWOB outputs or
// a picture, are skipped, not failed.
TEST(Batch, ConvertsWholeFilesByDefaultAndSaysWhatAsQuadwiseLeavesOut) {
    Library library;
    const std::string& lib = library.root;
    TdddNode car{ScrambledCube("Body"), {}};
    for (int i = 0; i < 4; ++i) {
        TdddObject wheel = Cube(0.5);
        wheel.name = "Wheel";
        wheel.colour = 0x202020;
        for (auto& point : wheel.points) {
            point[0] += i & 1 ? 2.0 : -0.5;
            point[2] += i & 2 ? 2.0 : -0.5;
        }
        car.children.push_back({wheel, {}});
    }
    car.object.colours.assign(car.object.triangles.size(), 0xCC0000);
    TdddObject group;
    group.name = "Group";
    Write(lib + "/car.iob", MakeTdddFile({car}));
    Write(lib + "/group.iob", MakeTdddFile({{group, {{Grid(2, 2), {}}}}}));
    Write(lib + "/cube.iob", MakeTddd(Cube(1.0)));
    Write(lib + "/earlier.lwo",
          MakeForm("LWOB", [](IffBuilder& out) { out.Chunk("PNTS", Bytes(12, 0)); }));
    Write(lib + "/picture.iff",
          MakeForm("ILBM", [](IffBuilder& out) { out.Chunk("BMHD", Bytes(20, 0)); }));
    const std::string json = library.scratch.Join("results.json");

    const ProgramRun run = RunProgram(Batch, {"-j", "2", lib, "-o", library.out, "--json", json});
    EXPECT_EQ(run.exitStatus, 0) << run.standardOutput << run.standardError;
    nlohmann::json results = nlohmann::json::parse(ReadFileText(json));
    std::map<std::string, nlohmann::json> byFile;
    for (const nlohmann::json& entry : results["files"]) {
        byFile[entry["relative"]] = entry;
    }
    EXPECT_EQ(byFile["picture.iff"]["status"], "skipped");
    EXPECT_EQ(byFile["earlier.lwo"]["status"], "skipped");
    EXPECT_EQ(results["summary"]["skipped"], 2);
    const nlohmann::json& carEntry = byFile["car.iob"];
    EXPECT_EQ(carEntry["status"], "converted");
    EXPECT_EQ(carEntry["objects"], 5);
    EXPECT_EQ(carEntry["objectsOut"], 5);
    EXPECT_EQ(carEntry["surfacesOut"], 2);
    EXPECT_EQ(carEntry["pointsOut"], 40);
    EXPECT_EQ(carEntry["polygonsOut"], 30);
    EXPECT_EQ(carEntry["quadsMerged"], 30);
    EXPECT_EQ(carEntry["leftOut"], nullptr);
    EXPECT_EQ(byFile["group.iob"]["objects"], 2);
    EXPECT_EQ(byFile["group.iob"]["objectsOut"], 1);
    EXPECT_EQ(byFile["group.iob"]["classification"], "open surface");
    EXPECT_EQ(results["summary"]["objectsOut"], 7);
    EXPECT_EQ(results["summary"]["surfacesOut"], 4);
    EXPECT_NE(run.standardOutput.find("  objects written                  7"), std::string::npos)
        << run.standardOutput;
    // The written car holds every object and both colours.
    const Bytes written = ReadFileBytes(library.out + "/car.lwo");
    const std::string text(written.begin(), written.end());
    EXPECT_NE(text.find(std::string("SURF") + '\0'), std::string::npos);
    EXPECT_NE(text.find(std::string("Body\0\0COLR\0\4\xCC\0\0\0", 16)), std::string::npos);
    EXPECT_NE(text.find(std::string("Wheel\0COLR\0\4\x20\x20\x20\0", 16)), std::string::npos);

    // A second run over the first one's output folder finds LWOB files, the
    // report and its pictures: nothing there is an object, nothing fails.
    const ProgramRun again =
        RunProgram(Batch, {"-q", "--no-report", library.out, "-o", library.scratch.Join("again")});
    EXPECT_EQ(again.exitStatus, 0) << again.standardOutput;
    EXPECT_NE(again.standardOutput.find("  converted                        0"), std::string::npos)
        << again.standardOutput;
    EXPECT_NE(again.standardOutput.find("  failed                           0"), std::string::npos);

    // As Quadwise converts: its bytes and its console text, warning included,
    // and what is left out said per file.
    const std::string asQuadwise = library.scratch.Join("as-quadwise");
    const ProgramRun old =
        RunProgram(Batch, {"--as-quadwise", lib, "-o", asQuadwise, "--json", json});
    EXPECT_EQ(old.exitStatus, 0) << old.standardOutput;
    results = nlohmann::json::parse(ReadFileText(json));
    for (const nlohmann::json& entry : results["files"]) {
        byFile[entry["relative"]] = entry;
    }
    EXPECT_EQ(byFile["car.iob"]["leftOut"], "4 other objects and 2 colours not converted");
    EXPECT_EQ(byFile["group.iob"]["leftOut"], "1 other object not converted");
    EXPECT_EQ(byFile["cube.iob"]["leftOut"], nullptr);
    EXPECT_EQ(results["summary"]["withLeftOut"], 2);
    for (const char* name : {"car", "group", "cube"}) {
        SCOPED_TRACE(name);
        const std::string reference = library.scratch.Join("reference.lwo");
        const ProgramRun quadwise = RunProgram(Quadwise, {lib + "/" + name + ".iob", reference});
        EXPECT_EQ(ReadFileBytes(asQuadwise + "/" + name + ".lwo"), ReadFileBytes(reference));
        EXPECT_EQ(byFile[std::string(name) + ".iob"]["standardError"], quadwise.standardError);
    }
    EXPECT_NE(byFile["car.iob"]["standardError"].get<std::string>().find(
                  "Warning: 4 other objects in this file are not converted"),
              std::string::npos);
}

// What a file holds that the format does not take is listed per file, by
// kind and name, in the JSON, the summary and the report; lamps only where
// the format has no lights. A file with nothing to mesh fails saying what it holds.
TEST(Batch, PartsLeftOutAreListedByKindAndNameForEachFormat) {
    Library library;
    TdddObject box = Cube(1.0);
    box.name = "Box";
    box.textures = {"marble.itx"};
    box.extraChunks = {{"FOGL", {0, 1, 0, 0}}};
    // Imagine 3's lamp word: a rectangular beam that flares, which glTF's
    // lights cannot hold.
    TdddObject panel = Lamp2("Panel", 1 | 8 | 0x40, {0, 3, 10}, 255);
    panel.axes = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}};
    TdddObject floor;
    floor.name = "Floor";
    floor.shape = std::array<int, 2>{5, 0};
    Write(library.root + "/studio.iob", MakeTdddFile({{box, {}},
                                                      {floor, {}},
                                                      {Lamp("Sun", 1, {0, 0, 10}, 255), {}},
                                                      {PrimitiveSphere("Ball", {3, 0, 0}, 1), {}},
                                                      {panel, {}}}));
    Write(library.root + "/empty.iob",
          MakeTdddFile({{floor, {}}, {Lamp("Sun", 1, {0, 0, 10}, 255), {}}}));
    const struct {
        const char* format;
        const char* leftOut;
        std::size_t parts;
    } formats[] = {
        {"lwo",
         "1 procedural texture (marble.itx), 1 ground ('Floor'), 2 lamps ('Sun', 'Panel'; LWOB "
         "has no lights), 1 chunk not read (FOGL)",
         5},
        {"obj",
         "1 procedural texture (marble.itx), 1 ground ('Floor'), 2 lamps ('Sun', 'Panel'; OBJ has "
         "no lights), 1 chunk not read (FOGL)",
         5},
        {"glb",
         "1 procedural texture (marble.itx), 1 ground ('Floor'), 2 lamp properties ('Panel': "
         "rectangular beam, 'Panel': lens flare), 1 chunk not read (FOGL)",
         5},
    };
    for (const auto& format : formats) {
        SCOPED_TRACE(format.format);
        const auto [run, out, results] = RunFormat(library, format.format);
        EXPECT_EQ(run.exitStatus, 1) << run.standardOutput << run.standardError;
        std::map<std::string, nlohmann::json> byFile;
        for (const nlohmann::json& entry : results["files"]) {
            byFile[entry["relative"]] = entry;
        }
        const nlohmann::json& studio = byFile["studio.iob"];
        EXPECT_EQ(studio["status"], "converted");
        EXPECT_EQ(studio["leftOut"], format.leftOut);
        ASSERT_EQ(studio["leftOutParts"].size(), format.parts);
        EXPECT_EQ(
            studio["leftOutParts"][0],
            (nlohmann::json{{"kind", "procedural-texture"}, {"name", "marble.itx"}, {"count", 1}}));
        EXPECT_EQ(studio["objectsOut"], 2) << "the box and the sphere";
        const auto& parts = studio["leftOutParts"];
        const auto has = [&parts](const nlohmann::json& part) {
            return std::find(parts.begin(), parts.end(), part) != parts.end();
        };
        EXPECT_TRUE(has({{"kind", "unread-chunk"}, {"name", "FOGL"}, {"count", 1}})) << parts;
        EXPECT_EQ(has({{"kind", "lamp-property"},
                       {"name", "Panel"},
                       {"reason", "rectangular beam"},
                       {"count", 1}}),
                  std::string(format.format) == "glb")
            << parts;
        EXPECT_EQ(results["summary"]["withLeftOut"], 1);
        const nlohmann::json& empty = byFile["empty.iob"];
        EXPECT_EQ(empty["status"], "failed");
        EXPECT_EQ(empty["failure"], "empty");
        EXPECT_EQ(empty["error"],
                  std::string("No object in this file has faces or makes a mesh; it "
                              "holds 1 ground ('Floor'), 1 lamp ('Sun')"));
        // The summary counts the files, and the parts by kind.
        EXPECT_NE(run.standardOutput.find("  with parts left out              1\n"
                                          "    procedural texture             1\n"
                                          "    ground                         1\n"),
                  std::string::npos)
            << run.standardOutput;
        const std::string report = ReadFileText(out + "/report/index.html");
        EXPECT_NE(
            report.find("Left out: 1 procedural texture (marble.itx), 1 ground (&#39;Floor&#39;)"),
            std::string::npos);
    }
}

// The same whole-file conversion in today's formats: a glb per file, or an
// OBJ with its MTL beside it, each in place only when complete, and the
// report's pictures drawn from the conversion whatever the format.
// The JSON chunk of a glb file.
nlohmann::json GlbJson(const std::string& path) {
    const Bytes glb = testsupport::ReadFileBytes(path);
    if (glb.size() < 20) {
        ADD_FAILURE() << path << " is no glb";
        return {};
    }
    const std::uint32_t length = std::uint32_t(glb[12]) | std::uint32_t(glb[13]) << 8 |
                                 std::uint32_t(glb[14]) << 16 | std::uint32_t(glb[15]) << 24;
    return nlohmann::json::parse(glb.begin() + 20, glb.begin() + 20 + length);
}

TEST(Batch, LampLuxScalesTheLightsOfGlbOutputs) {
    Library library;
    TdddObject sun = Lamp("Sun", 1, {0, 0, 10}, 255);
    sun.axes = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}};
    Write(library.root + "/lit.iob",
          MakeTdddFile({{Cube(2.0), {}}, {sun, {}}, {Lamp("Bulb", 2, {1, 1, 11}, 127.5), {}}}));
    // The bulb is 10 from the cube's middle: its candela are a hundred times its lux.
    const struct {
        std::vector<std::string> options;
        double sun, bulb;
    } cases[] = {{{}, 1600, 800 * 100}, {{"--lamp-lux", "1"}, 1, 0.5 * 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        const auto [run, out, results] = RunFormat(library, "glb", c.options);
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        const nlohmann::json lights =
            GlbJson(out + "/lit.glb")["extensions"]["KHR_lights_punctual"]["lights"];
        ASSERT_EQ(lights.size(), 2u);
        EXPECT_NEAR(lights[0]["intensity"].get<double>(), c.sun, 1e-9 * c.sun);
        EXPECT_NEAR(lights[1]["intensity"].get<double>(), c.bulb, 1e-9 * c.bulb);
    }
}

TEST(Batch, WritesEveryFormatFromTheSameConversion) {
    Library library;
    Write(library.root + "/car.iob", MakeTdddFile({ColouredCar()}));
    // Named as an Amiga names a cube in German: the 0xFC of Latin-1.
    Write(library.root + "/cube.iob", MakeTddd(ScrambledCube("W\xFCrfel")));
    const struct {
        const char* format;
        const char* extension;
        std::set<std::string> files;
    } formats[] = {
        {"lwo", ".lwo", {"car.lwo", "cube.lwo"}},
        {"lwo2", ".lwo", {"car.lwo", "cube.lwo"}},
        {"glb", ".glb", {"car.glb", "cube.glb"}},
        {"obj", ".obj", {"car.obj", "car.mtl", "cube.obj", "cube.mtl"}},
    };
    for (const auto& format : formats) {
        SCOPED_TRACE(format.format);
        const auto [run, out, results] = RunFormat(library, format.format);
        EXPECT_EQ(run.exitStatus, 0) << run.standardOutput << run.standardError;
        EXPECT_EQ(Outputs(out), format.files);
        for (const nlohmann::json& entry : results["files"]) {
            EXPECT_EQ(entry["status"], "converted") << entry.dump(1);
            EXPECT_EQ(fs::path(entry["output"].get<std::string>()).extension(), format.extension);
        }
        EXPECT_NE(results["files"][1]["standardOutput"].get<std::string>().find(
                      "Initializing object 'W\u00FCrfel'"),
                  std::string::npos);
        EXPECT_EQ(results["summary"]["objectsOut"], 7);
        const nlohmann::json view = ViewOf(out, "cube.iob");
        ASSERT_TRUE(view.is_object());
        const auto points = Numbers<float>(view["objects"][0]["points"]);
        const auto written = Numbers<std::uint16_t>(view["objects"][0]["triangles"]);
        EXPECT_EQ(FacingOut(points, written), 12u) << "the repaired cube faces out";
    }
    const std::string obj = ReadFileText(library.scratch.Join("obj/car.obj"));
    EXPECT_NE(obj.find("mtllib car.mtl\n"), std::string::npos) << obj.substr(0, 200);
    const std::string lwo2 = ReadFileText(library.scratch.Join("lwo2/car.lwo"));
    EXPECT_EQ(lwo2.substr(8, 4), "LWO2");
}

// Four painted objects: a picture beside the file, one in a --brushes
// folder (turned, so that LWOB's planar map cannot hold it), one nowhere and
// one damaged. Every format converts the file; the two it cannot paint are
// named under needs attention.
// --brushes takes one folder each time, wherever it stands among the inputs:
// it never takes the inputs after it.
TEST(Batch, BrushFoldersMayComeBeforeBetweenOrAfterTheInputs) {
    Library library;
    const std::string brushes = library.scratch.Join("Brushes");
    Write(brushes + "/sign.iff",
          testsupport::IlbmIndexed(2, 2, 1, {0xFF0000, 0x0000FF}, {0, 1, 1, 0}, true, false));
    TdddObject sign = Cube(1.0);
    sign.name = "Sign";
    TdddBrush brush;
    brush.name = "DH1:Logos/Sign.iff";
    brush.position = {-1, -1, -1};
    brush.size = {2, 2, 2};
    sign.brushMaps = {brush};
    Write(library.root + "/a/sign.iob", MakeTddd(sign));
    Write(library.root + "/b/cube.iob", MakeTddd(Cube(1.0)));
    const std::string a = library.root + "/a", b = library.root + "/b";
    const std::string json = library.scratch.Join("results.json");
    const std::vector<std::vector<std::string>> orders = {
        {"--brushes", brushes, a, b, "-o", library.out},
        {"--brushes=" + brushes, a, b, "-o", library.out},
        {a, "--brushes", brushes, b, "-o", library.out},
        {a, b, "--brushes", brushes, "-o", library.out},
        {a, b, "-o", library.out, "--brushes", brushes},
        {"--brushes", brushes, "--brushes", brushes, a, b, "-o", library.out},
    };
    for (std::vector<std::string> arguments : orders) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        arguments.insert(arguments.end(), {"-q", "--no-report", "--json", json});
        const ProgramRun run = RunProgram(Batch, arguments);
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        const nlohmann::json results = nlohmann::json::parse(ReadFileText(json));
        ASSERT_EQ(results["files"].size(), 2u) << "both inputs";
        for (const nlohmann::json& file : results["files"]) {
            EXPECT_EQ(file["status"], "converted");
            EXPECT_EQ(file["brushProblems"].size(), 0u) << file.dump(1);
        }
    }
    // A folder that is not there is a usage error that names it.
    const ProgramRun missing =
        RunProgram(Batch, {"--brushes", library.scratch.Join("Nowhere"), a, "-o", library.out});
    EXPECT_EQ(missing.exitStatus, 2);
    EXPECT_NE(missing.standardError.find("Nowhere"), std::string::npos) << missing.standardError;
    const ProgramRun help = RunProgram(Batch, {"--help"});
    EXPECT_NE(help.standardOutput.find("--brushes DIR "), std::string::npos) << help.standardOutput;
}

TEST(Batch, BrushPicturesAreFoundOrNamedAndTheFileStillConverts) {
    Library library;
    const std::string brushes = library.scratch.Join("brushes");
    const Bytes checker =
        testsupport::IlbmIndexed(2, 2, 1, {0xFF0000, 0x0000FF}, {0, 1, 1, 0}, true, false);
    Write(library.root + "/Brushes/CHECKER.iff", checker);
    Write(brushes + "/Logos/sign.iff", checker);
    Write(library.root + "/Broken.iff", Bytes(checker.begin(), checker.begin() + 30));
    const auto painted = [](const char* name, const char* picture, bool turned) {
        TdddObject object = Cube(1.0);
        object.name = name;
        TdddBrush brush;
        brush.name = picture;
        brush.position = {-1, -1, -1};
        brush.size = {2, 2, 2};
        if (turned) {
            brush.axes = {{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
        }
        object.brushMaps = {brush};
        return object;
    };
    Write(library.root + "/painted.iob",
          MakeTdddFile({{painted("Box", "Work:Brushes/Checker.iff", false), {}},
                        {painted("Sign", "DH1:Logos/Sign.iff", true), {}},
                        {painted("Label", "Work:Missing.iff", false), {}},
                        {painted("Poster", "Broken.iff", false), {}}}));
    const struct {
        const char* format;
        std::set<std::string> files;
        const char* leftOut; // null: none
    } formats[] = {
        {"lwo",
         {"painted.lwo", "painted.brush1.png", "painted.brush2.png"},
         "1 brush map (DH1:Logos/Sign.iff; LWOB's image maps cannot hold a turned brush)"},
        {"lwo2", {"painted.lwo", "painted.brush1.png", "painted.brush2.png"}, nullptr},
        {"glb", {"painted.glb"}, nullptr},
        {"obj",
         {"painted.obj", "painted.mtl", "painted.brush1.png", "painted.brush2.png"},
         nullptr},
    };
    for (const auto& format : formats) {
        SCOPED_TRACE(format.format);
        const auto [run, out, results] = RunFormat(library, format.format, {"--brushes", brushes});
        EXPECT_EQ(run.exitStatus, 0) << run.standardOutput << run.standardError;
        // Nothing is left under a temporary name.
        EXPECT_EQ(Outputs(out), format.files);
        nlohmann::json entry;
        for (const nlohmann::json& file : results["files"]) {
            // The pictures are files of the library too, and no objects.
            EXPECT_EQ(file["status"], file["relative"] == "painted.iob" ? "converted" : "skipped");
            if (file["relative"] == "painted.iob") {
                entry = file;
            }
        }
        ASSERT_EQ(entry["brushProblems"].size(), 2u) << entry.dump(1);
        EXPECT_EQ(entry["brushProblems"][0],
                  (nlohmann::json{{"name", "Work:Missing.iff"}, {"problem", "not found"}}));
        EXPECT_EQ(entry["brushProblems"][1]["name"], "Broken.iff");
        EXPECT_EQ(
            entry["brushProblems"][1]["problem"].get<std::string>().rfind("cannot be read: ", 0),
            0u);
        EXPECT_EQ(entry["leftOut"],
                  format.leftOut ? nlohmann::json(format.leftOut) : nlohmann::json(nullptr));
        const std::string report = ReadFileText(out + "/report/index.html");
        EXPECT_NE(report.find("brush &#39;Work:Missing.iff&#39; not found"), std::string::npos);
        EXPECT_NE(report.find("brush &#39;Broken.iff&#39; cannot be read: "), std::string::npos);
    }
    // The picture beside the output is the checkerboard, bordered in the
    // cube's colour: 2 + 2 pixels each way.
    std::vector<quadwise::Rgb> pixels;
    ASSERT_TRUE(ReadPng(library.scratch.Join("obj/painted.brush1.png"), pixels));
    ASSERT_EQ(pixels.size(), 16u);
    EXPECT_EQ(pixels[5], (quadwise::Rgb{255, 0, 0}));
    EXPECT_EQ(pixels[6], (quadwise::Rgb{0, 0, 255}));
    EXPECT_EQ(pixels[9], (quadwise::Rgb{0, 0, 255}));
    EXPECT_EQ(pixels[10], (quadwise::Rgb{255, 0, 0}));
    EXPECT_EQ(pixels[0], pixels[15]);
}

// A plane painted red on its left and blue on its right: the report's data
// shows it so from the page's camera, not turned over as LightWave's
// left-handed frame drawn right-handed would be.
TEST(Batch, ReportShowsPicturesTheRightWayRound) {
    Library library;
    Write(library.root + "/sign.iff",
          testsupport::IlbmIndexed(2, 1, 1, {0xFF0000, 0x0000FF}, {0, 1}, false, false));
    TdddObject plane;
    plane.name = "Sign";
    plane.points = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    plane.triangles = {{0, 2, 1}, {0, 3, 2}};
    TdddBrush brush;
    brush.name = "sign.iff";
    brush.position = {-1, 0, -1};
    brush.size = {2, 1, 2};
    plane.brushMaps = {brush};
    Write(library.root + "/sign.iob", MakeTddd(plane));
    const ProgramRun run = RunProgram(Batch, {library.root, "-o", library.out});
    ASSERT_EQ(run.exitStatus, 0) << run.standardOutput << run.standardError;
    // The page looks from +x, +y, +z at the middle, so its right runs along
    // +x and -z of three.js's frame: across the picture, u must grow along it.
    const nlohmann::json view = ViewOf(library.out, "sign.iob");
    ASSERT_TRUE(view.is_object());
    const nlohmann::json& sign = view["objects"][0];
    const auto points = Numbers<float>(sign["points"]);
    const auto triangles = Numbers<std::uint16_t>(sign["triangles"]);
    const auto uvs = Numbers<float>(sign["uvs"]);
    ASSERT_EQ(uvs.size(), 2 * triangles.size());
    std::size_t left = 0, right = 0;
    for (std::size_t k = 0; k < triangles.size(); ++k) {
        const float across = 1.6f * points[3 * triangles[k]] - points[3 * triangles[k] + 2];
        if (std::fabs(across) > 0.5f) {
            (across < 0 ? left : right) += 1;
            EXPECT_EQ(across < 0, uvs[2 * k] < 0.5f) << "corner " << k;
        }
    }
    EXPECT_GT(left, 0u);
    EXPECT_GT(right, 0u);
}

TEST(Batch, CrashedAndHangingWorkersFailTheirFilesOnly) {
    Library library;
    for (const char* name : {"crash", "hang", "good"}) {
        Write(library.root + "/" + name + ".iob", MakeTddd(ScrambledCube(name)));
    }
    ASSERT_EQ(::setenv("QUADWISE_BATCH_TEST_FAULT", "crash:crash.iob,hang:hang.iob", 1), 0);
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run =
        RunProgram(Batch, {"-j", "2", "--timeout", "1", "--json", library.scratch.Join("r.json"),
                           library.root, "-o", library.out});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::unsetenv("QUADWISE_BATCH_TEST_FAULT");

    EXPECT_EQ(run.exitStatus, 1) << run.standardError;
    EXPECT_LT(seconds, 10.0);
    EXPECT_NE(run.standardOutput.find("  crashed "), std::string::npos) << run.standardOutput;
    EXPECT_NE(run.standardOutput.find("  timed out "), std::string::npos) << run.standardOutput;
    const nlohmann::json results =
        nlohmann::json::parse(ReadFileText(library.scratch.Join("r.json")));
    std::map<std::string, std::string> reasons;
    for (const nlohmann::json& entry : results["files"]) {
        reasons[entry["relative"]] = entry.value("reason", entry["status"].get<std::string>());
    }
    EXPECT_EQ(reasons["crash.iob"], "crashed");
    EXPECT_EQ(reasons["hang.iob"], "timed out");
    EXPECT_EQ(reasons["good.iob"], "converted");
    EXPECT_TRUE(fs::exists(library.out + "/good.lwo"));
    for (const std::string& file : FilesBelow(library.out)) {
        EXPECT_EQ(file.find(".tmp"), std::string::npos) << file;
        EXPECT_NE(file, "crash.lwo");
        EXPECT_NE(file, "hang.lwo");
    }
}

// One worker converts file after file; when it crashes or hangs, the files
// after it still convert, in a worker started afresh.
TEST(Batch, FilesAfterACrashOrAHangInTheSameWorkerStillConvert) {
    Library library;
    for (const char* name : {"a-crash", "b-good", "c-hang", "d-good"}) {
        Write(library.root + "/" + name + ".iob", MakeTddd(ScrambledCube(name)));
    }
    ASSERT_EQ(::setenv("QUADWISE_BATCH_TEST_FAULT", "crash:a-crash,hang:c-hang", 1), 0);
    const ProgramRun run =
        RunProgram(Batch, {"-j", "1", "--timeout", "1", "--json", library.scratch.Join("r.json"),
                           library.root, "-o", library.out});
    ::unsetenv("QUADWISE_BATCH_TEST_FAULT");
    EXPECT_EQ(run.exitStatus, 1) << run.standardError;
    const nlohmann::json results =
        nlohmann::json::parse(ReadFileText(library.scratch.Join("r.json")));
    std::map<std::string, std::string> reasons;
    for (const nlohmann::json& entry : results["files"]) {
        reasons[entry["relative"]] = entry.value("reason", entry["status"].get<std::string>());
    }
    EXPECT_EQ(reasons, (std::map<std::string, std::string>{{"a-crash.iob", "crashed"},
                                                           {"b-good.iob", "converted"},
                                                           {"c-hang.iob", "timed out"},
                                                           {"d-good.iob", "converted"}}));
    // Each file's console text is its own, not what the worker printed before.
    for (const nlohmann::json& entry : results["files"]) {
        if (entry["status"] == "converted") {
            const std::string text = entry["standardOutput"];
            EXPECT_EQ(text.rfind("Initializing object", 0), 0u) << text;
            EXPECT_EQ(text.find("Initializing object", 1), std::string::npos) << text;
        }
    }
    EXPECT_TRUE(fs::exists(library.out + "/b-good.lwo"));
    EXPECT_TRUE(fs::exists(library.out + "/d-good.lwo"));
}

TEST(Batch, InterruptedRunLeavesNoHalfWrittenOutput) {
    Library library;
    Write(library.root + "/hang.iob", MakeTddd(ScrambledCube("Hang")));
    Write(library.root + "/good.iob", MakeTddd(ScrambledCube("Good")));
    ASSERT_EQ(::setenv("QUADWISE_BATCH_TEST_FAULT", "hang:hang.iob", 1), 0);
    std::vector<std::string> arguments = {Batch, "-q", "-j", "2", library.root, "-o", library.out};
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, Batch.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    ::unsetenv("QUADWISE_BATCH_TEST_FAULT");
    // Wait until the good object is in place: the hanging one is then running.
    for (int i = 0; i < 200 && !fs::exists(library.out + "/good.lwo"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ::kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_TRUE(fs::exists(library.out + "/good.lwo"));
    for (const std::string& file : FilesBelow(library.out)) {
        EXPECT_EQ(file.find(".tmp"), std::string::npos) << file;
        EXPECT_EQ(file.find(".quadwise-batch-"), std::string::npos) << file;
        EXPECT_NE(file, "hang.lwo");
    }
}

TEST(Batch, AllConvertedIsStatusZeroAndOptionsDoWhatTheySay) {
    Library library;
    Write(library.root + "/cube.iob", MakeTddd(Cube(1.0)));
    const ProgramRun quiet =
        RunProgram(Batch, {"--quiet", "--no-report", library.root, "-o", library.out});
    EXPECT_EQ(quiet.exitStatus, 0) << quiet.standardError;
    EXPECT_EQ(quiet.standardError, "");
    EXPECT_NE(quiet.standardOutput.find("Summary"), std::string::npos);
    EXPECT_TRUE(fs::exists(library.out + "/cube.lwo"));
    EXPECT_FALSE(fs::exists(library.out + "/report"));

    // A file named on the command line goes to the output folder by its name.
    const ProgramRun single =
        RunProgram(Batch, {"-q", library.root + "/cube.iob", "-o", library.scratch.Join("one")});
    EXPECT_EQ(single.exitStatus, 0);
    EXPECT_TRUE(fs::exists(library.scratch.Join("one/cube.lwo")));
    EXPECT_TRUE(fs::exists(library.scratch.Join("one/report/index.html")));

    // An input that does not exist fails the run, after the others are converted.
    const ProgramRun missing =
        RunProgram(Batch, {"-q", library.root, library.scratch.Join("missing"), "-o", library.out});
    EXPECT_EQ(missing.exitStatus, 1);
    EXPECT_NE(missing.standardOutput.find("cannot read '" + library.scratch.Join("missing")),
              std::string::npos)
        << missing.standardOutput;
}

// A large sheet with one triangle of two equal corners: alignment stops, as
// for Pinched, but only after the topology of every other face is built.
TdddObject SlowlyPinched() {
    TdddObject sheet = Grid(140, 140); // about 59,000 edges, within the tables
    sheet.name = "SlowPinch";
    sheet.DeriveEdges();
    const auto first = std::find_if(sheet.edges.begin(), sheet.edges.end(), [](const auto& e) {
        return (e[0] == 0 && e[1] == 1) || (e[0] == 1 && e[1] == 0);
    });
    const auto edge = std::uint32_t(first - sheet.edges.begin());
    const auto added = std::uint32_t(sheet.edges.size());
    sheet.edges.push_back({1, 1});
    sheet.edges.push_back({1, 0});
    sheet.faces.push_back({edge, added, added + 1});
    return sheet;
}

// Without the report or the JSON, the parent keeps only the failures and the
// counts; the summary must read as when every file's report is kept, with
// the failures in walking order whichever worker finished first. The first
// stage failure in walking order is the slow one, so with two workers it
// finishes after the other.
TEST(Batch, TheSummaryIsTheSameWhenOnlyTheFailuresAreKept) {
    Library library;
    const std::string& lib = library.root;
    Write(lib + "/a/pinched.iob", MakeTddd(SlowlyPinched()));
    const Bytes cube = MakeTddd(ScrambledCube("Cube"));
    for (const char* name : {"z/broken.iob", "a/broken.iob", "m/broken.iob"}) {
        Write(lib + "/" + name, Bytes(cube.begin(), cube.begin() + 120));
    }
    for (const char* name : {"a/cube.iob", "b/cube.iob", "z/cube.iob", "m/sheet.iob"}) {
        Write(lib + "/" + name, MakeTddd(ScrambledCube(name)));
    }
    Write(lib + "/b/pinched.iob", MakeTddd(Pinched()));
    Write(lib + "/b/twin.iob", MakeTddd(Cube(1.0)));
    Write(lib + "/b/twin.tddd", MakeTddd(Cube(3.0)));
    Write(lib + "/notes.txt", Bytes{'h', 'i', '\n'});

    auto summary = [&](std::vector<std::string> extra) {
        std::vector<std::string> arguments = {
            "-q", "-j", "2", "--no-report", lib, "-o", library.scratch.Join("out")};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const ProgramRun run = RunProgram(Batch, arguments);
        EXPECT_EQ(run.exitStatus, 1) << run.standardError;
        std::vector<std::string> kept;
        for (const std::string& line : Lines(run.standardOutput)) {
            if (line.find("wall time") == std::string::npos &&
                line.find("files per second") == std::string::npos) {
                kept.push_back(line);
            }
        }
        return kept;
    };
    const std::vector<std::string> failuresOnly = summary({});
    const std::vector<std::string> everyFile = summary({"--json", library.scratch.Join("r.json")});
    EXPECT_EQ(failuresOnly, everyFile);
    std::vector<std::string> listed;
    for (const std::string& line : failuresOnly) {
        if (line.rfind("      " + lib, 0) == 0) {
            listed.push_back(line.substr(6 + lib.size() + 1, line.find(": ") - 6 - lib.size() - 1));
        }
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"a/broken.iob", "m/broken.iob", "z/broken.iob",
                                                "b/twin.iob", "b/twin.tddd", "a/pinched.iob",
                                                "b/pinched.iob"}));
}

TEST(Batch, UsageErrorsHelpAndVersion) {
    const struct {
        std::vector<std::string> arguments;
        int status;
        bool toStandardOutput;
    } cases[] = {
        {{}, 2, false},
        {{"library"}, 2, false},                         // no output folder
        {{"-o", "out"}, 2, false},                       // no input
        {{"-j", "0", "library", "-o", "out"}, 2, false}, // no workers
        {{"--timeout", "-1", "library", "-o", "out"}, 2, false},
        {{"--frobnicate", "library", "-o", "out"}, 2, false},
        {{"--format", "fbx", "library", "-o", "out"}, 2, false},
        {{"--as-quadwise", "-f", "glb", "library", "-o", "out"}, 2, false}, // LWOB only
        {{"--help"}, 0, true},
        {{"--version"}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const ProgramRun run = RunProgram(Batch, c.arguments);
        EXPECT_EQ(run.exitStatus, c.status);
        if (c.toStandardOutput) {
            EXPECT_NE(run.standardOutput, "");
            EXPECT_EQ(run.standardError, "");
        } else {
            EXPECT_EQ(run.standardOutput, "");
            EXPECT_NE(run.standardError, "");
        }
    }
    const ProgramRun help = RunProgram(Batch, {"--help"});
    for (const char* option : {"--output", "--jobs", "--timeout", "--quiet", "--no-report",
                               "--json", "--version", "--format", "--as-quadwise"}) {
        EXPECT_NE(help.standardOutput.find(option), std::string::npos) << option;
    }
}

// A flat sheet of columns × rows unit squares with their diagonals in a
// chequer: every inner triangle has three neighbours in its plane, so
// Quadwise's greedy merge finds none to join, while every square can pair.
TdddObject ChequerSheet(int columns, int rows) {
    TdddObject sheet = SplitSquares(
        columns, rows, [](int, int) { return true; },
        [](int c, int r) { return (c + r) % 2 == 0; });
    sheet.name = "Chequer";
    return sheet;
}

// The chunks of an IFF file in order: ID and body.
std::vector<std::pair<std::string, Bytes>> IffChunks(const Bytes& file) {
    std::vector<std::pair<std::string, Bytes>> chunks;
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::size_t size = (std::size_t(file[at + 4]) << 24) |
                                 (std::size_t(file[at + 5]) << 16) |
                                 (std::size_t(file[at + 6]) << 8) | file[at + 7];
        const auto body = file.begin() + long(at + 8);
        if (at + 8 + size > file.size()) {
            ADD_FAILURE() << "chunk at " << at << " runs past the end";
            break;
        }
        chunks.emplace_back(std::string(file.begin() + long(at), file.begin() + long(at + 4)),
                            Bytes(body, body + long(size)));
        at += 8 + size + (size & 1);
    }
    return chunks;
}

// One run into its own folder with its JSON results.
struct QuadsRun {
    ProgramRun run;
    std::string out;
    nlohmann::json results;
};

QuadsRun RunQuads(const Library& library, const std::string& name,
                  const std::vector<std::string>& options) {
    QuadsRun made;
    made.out = library.scratch.Join(name);
    const std::string json = library.scratch.Join(name + ".json");
    std::vector<std::string> arguments{"-q",     "--no-report", library.root, "-o",
                                       made.out, "--json",      json};
    arguments.insert(arguments.end(), options.begin(), options.end());
    made.run = RunProgram(Batch, arguments);
    EXPECT_EQ(made.run.exitStatus, 0) << made.run.standardOutput << made.run.standardError;
    const std::string text = ReadFileText(json);
    made.results = text.empty() ? nlohmann::json() : nlohmann::json::parse(text);
    return made;
}

std::map<std::string, nlohmann::json> ByFile(const nlohmann::json& results) {
    std::map<std::string, nlohmann::json> byFile;
    for (const nlohmann::json& entry : results["files"]) {
        byFile[entry["relative"]] = entry;
    }
    return byFile;
}

// The summary's count of quads merged and the line below it that says how.
std::vector<std::string> QuadsMergedRows(const std::string& summary) {
    const std::vector<std::string> lines = Lines(summary);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].rfind("  quads merged ", 0) == 0) {
            const std::string how = lines[i + 1];
            return {lines[i].substr(lines[i].find_last_of(' ') + 1),
                    how.substr(how.find_first_not_of(' '))};
        }
    }
    ADD_FAILURE() << "no quads merged in:\n" << summary;
    return {};
}

// --quads greedy is the whole-file conversion as it was before pairings
// could be chosen: for a file of one object, Quadwise's points and polygons
// exactly, with only the SURF chunk of the object's look added. The default
// pairing joins the squares that greedy leaves as triangles; the summary,
// the JSON and each file say which pairing ran and how many quads it made.
TEST(Batch, QuadsGreedyIsQuadwisesMergeAndTheBestPairingJoinsMore) {
    Library library;
    Write(library.root + "/chequer.iob", MakeTddd(ChequerSheet(6, 6)));
    Write(library.root + "/cube.iob", MakeTddd(ScrambledCube("Cube")));
    Write(library.root + "/sheet.iob", MakeTddd(Grid(5, 3)));
    const QuadsRun best = RunQuads(library, "best", {});
    const QuadsRun greedy = RunQuads(library, "greedy", {"--quads", "greedy"});

    for (const char* name : {"chequer", "cube", "sheet"}) {
        SCOPED_TRACE(name);
        const std::string reference = library.scratch.Join(std::string(name) + "-quadwise.lwo");
        const ProgramRun quadwise =
            RunProgram(Quadwise, {library.root + "/" + name + ".iob", reference});
        ASSERT_EQ(quadwise.exitStatus, 0) << quadwise.standardError;
        std::vector<std::pair<std::string, Bytes>> written =
            IffChunks(ReadFileBytes(greedy.out + "/" + name + ".lwo"));
        const auto surf = std::find_if(written.begin(), written.end(),
                                       [](const auto& chunk) { return chunk.first == "SURF"; });
        ASSERT_NE(surf, written.end());
        written.erase(surf);
        EXPECT_EQ(written, IffChunks(ReadFileBytes(reference)));
    }

    const auto bestFiles = ByFile(best.results);
    const auto greedyFiles = ByFile(greedy.results);
    EXPECT_EQ(bestFiles.at("chequer.iob")["quadsMerged"], 36);
    EXPECT_EQ(bestFiles.at("chequer.iob")["polygonsOut"], 36);
    EXPECT_EQ(greedyFiles.at("chequer.iob")["quadsMerged"], 0);
    EXPECT_EQ(greedyFiles.at("chequer.iob")["polygonsOut"], 72);
    EXPECT_NE(ReadFileBytes(best.out + "/chequer.lwo"), ReadFileBytes(greedy.out + "/chequer.lwo"));
    // Where greedy joins every square already, best does too.
    for (const char* file : {"cube.iob", "sheet.iob"}) {
        EXPECT_EQ(bestFiles.at(file)["quadsMerged"], greedyFiles.at(file)["quadsMerged"]) << file;
    }
    EXPECT_EQ(best.results["summary"]["quadsMerged"], 36 + 6 + 15);
    EXPECT_EQ(greedy.results["summary"]["quadsMerged"], 6 + 15);
    EXPECT_EQ(best.results["summary"]["quadPairing"], "best");
    EXPECT_EQ(greedy.results["summary"]["quadPairing"], "greedy");
    EXPECT_NEAR(best.results["summary"]["quadAngleDegrees"].get<double>(), 0.8103, 1e-4);
    EXPECT_EQ(QuadsMergedRows(best.run.standardOutput),
              (std::vector<std::string>{"57", "best pairing, normals within 0.81 degrees"}));
    EXPECT_EQ(QuadsMergedRows(greedy.run.standardOutput),
              (std::vector<std::string>{"21", "greedy pairing, normals within 0.81 degrees"}));

    const QuadsRun wide = RunQuads(library, "wide", {"--quad-angle", "45"});
    EXPECT_EQ(wide.results["summary"]["quadAngleDegrees"], 45.0);
    EXPECT_EQ(QuadsMergedRows(wide.run.standardOutput),
              (std::vector<std::string>{"57", "best pairing, normals within 45.00 degrees"}));
}

TEST(Batch, QuadOptionsOutOfRangeOrWithAsQuadwiseAreUsageErrors) {
    Library library;
    Write(library.root + "/cube.iob", MakeTddd(Cube(1.0)));
    const struct {
        std::vector<std::string> options;
        const char* named; // in the error line
    } cases[] = {
        {{"--quads", "other"}, "--quads"},
        {{"--quad-angle", "0"}, "--quad-angle"},
        {{"--quad-angle", "90"}, "--quad-angle"},
        {{"--quad-angle", "many"}, "--quad-angle"},
        {{"--as-quadwise", "--quads", "best"}, "--as-quadwise"},
        {{"--as-quadwise", "--quads", "greedy"}, "--as-quadwise"},
        {{"--as-quadwise", "--quad-angle", "5"}, "--as-quadwise"},
        {{"--lamp-lux", "1"}, "--lamp-lux"}, // lights are glb's alone
        {{"-f", "glb", "--lamp-lux", "0"}, "--lamp-lux"},
        {{"-f", "glb", "--lamp-lux", "bright"}, "--lamp-lux"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        std::vector<std::string> arguments = c.options;
        arguments.insert(arguments.end(), {library.root, "-o", library.out});
        const ProgramRun run = RunProgram(Batch, arguments);
        EXPECT_EQ(run.exitStatus, 2);
        EXPECT_EQ(run.standardOutput, "");
        const std::vector<std::string> lines = Lines(run.standardError);
        ASSERT_EQ(lines.size(), 2u) << run.standardError;
        EXPECT_EQ(lines[0].rfind("quadwise-batch: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.named), std::string::npos) << lines[0];
        EXPECT_EQ(lines[1], "Try 'quadwise-batch --help' for more information.");
        EXPECT_FALSE(fs::exists(library.out));
    }
}

} // namespace

namespace {

// One --update run of the library: its JSON results, each file's entry by
// its path below the library, and what it printed.
struct UpdateRun {
    ProgramRun run;
    nlohmann::json results;
    std::map<std::string, nlohmann::json> byFile;
};

UpdateRun RunUpdate(const Library& library, std::vector<std::string> more = {}) {
    const std::string json = library.scratch.Join("update.json");
    std::vector<std::string> arguments = {library.root, "-o",     library.out,
                                          "--update",   "--json", json};
    arguments.insert(arguments.end(), more.begin(), more.end());
    UpdateRun update;
    update.run = RunProgram(Batch, arguments);
    update.results = nlohmann::json::parse(ReadFileText(json));
    for (const nlohmann::json& file : update.results["files"]) {
        update.byFile[file["relative"].get<std::string>()] = file;
    }
    return update;
}

} // namespace

// --update keeps what an earlier run made of unchanged inputs (the same size
// and time, or else the same contents) under the same options, converts the
// rest, lists outputs whose input is gone without deleting them, and falls
// back to converting everything when the manifest is damaged.
TEST(Batch, UpdateConvertsOnlyWhatChangedAndListsStaleOutputs) {
    Library library;
    Write(library.root + "/cube.iob", MakeTddd(ScrambledCube("Cube")));
    Write(library.root + "/grid.iob", MakeTddd(Grid(3, 2)));
    Write(library.root + "/gone.iob", MakeTddd(Cube(2)));
    const ProgramRun first = RunProgram(Batch, {library.root, "-o", library.out});
    ASSERT_EQ(first.exitStatus, 0) << first.standardError;
    const Bytes gridBefore = ReadFileBytes(library.out + "/grid.lwo");

    UpdateRun same = RunUpdate(library);
    ASSERT_EQ(same.run.exitStatus, 0) << same.run.standardError;
    EXPECT_EQ(same.results["summary"]["reused"], 3);
    EXPECT_EQ(same.results["summary"]["converted"], 3);
    for (const auto& [relative, file] : same.byFile) {
        EXPECT_EQ(file["reused"], true) << relative;
        // The report keeps the data of what it did not convert again.
        EXPECT_TRUE(ViewOf(library.out, relative).is_object()) << relative;
    }
    EXPECT_NE(same.run.standardError.find("unchanged  " + library.root + "/grid.iob"),
              std::string::npos)
        << same.run.standardError;

    // Touched but the same, changed, and gone.
    const auto later = fs::last_write_time(library.root + "/cube.iob") + std::chrono::seconds(5);
    fs::last_write_time(library.root + "/cube.iob", later);
    Write(library.root + "/grid.iob", MakeTddd(Grid(4, 4)));
    fs::remove(library.root + "/gone.iob");
    UpdateRun changed = RunUpdate(library);
    ASSERT_EQ(changed.run.exitStatus, 0) << changed.run.standardError;
    EXPECT_EQ(changed.byFile["cube.iob"]["reused"], true);
    EXPECT_EQ(changed.byFile["grid.iob"]["reused"], false);
    EXPECT_NE(ReadFileBytes(library.out + "/grid.lwo"), gridBefore);
    EXPECT_EQ(changed.results["summary"]["stale"],
              nlohmann::json::array({library.out + "/gone.lwo"}));
    EXPECT_TRUE(fs::exists(library.out + "/gone.lwo")) << "a stale output is never deleted";
    EXPECT_NE(changed.run.standardOutput.find("stale (input gone)"), std::string::npos);

    // Other options shape other outputs: nothing is kept.
    UpdateRun greedy = RunUpdate(library, {"--quads", "greedy"});
    EXPECT_EQ(greedy.results["summary"]["reused"], 0);

    Write(library.out + "/.quadwise-batch.json", Bytes{'{', 'x'});
    UpdateRun damaged = RunUpdate(library, {"--quads", "greedy"});
    EXPECT_EQ(damaged.run.exitStatus, 0);
    EXPECT_EQ(damaged.results["summary"]["reused"], 0);
    EXPECT_NE(damaged.run.standardError.find(".quadwise-batch.json' is damaged; converting "
                                             "everything"),
              std::string::npos)
        << damaged.run.standardError;
    // The run wrote a sound manifest again.
    EXPECT_EQ(RunUpdate(library, {"--quads", "greedy"}).results["summary"]["reused"], 2);
}
