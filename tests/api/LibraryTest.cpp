// libquadwise as another program uses it: only the public header, linked to
// the shared library. What it loads from memory is what it loads from a
// path; what it writes to memory is what quadwise-batch writes to files; it
// never prints; every failure comes back as its kind.
#include "TdddBuilder.h"
#include "support/RunProgram.h"
#include "support/TempFile.h"
#include "support/WholeFileFixtures.h"

#include <quadwise/quadwise.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <unistd.h>

namespace {

namespace api = quadwise::api;
namespace fs = std::filesystem;
using testsupport::ReadFileText;
using testsupport::TempDirectory;
using Bytes = std::vector<std::uint8_t>;

// Adjacent string literals are joined at compile time, so QUADWISE_SOURCE_DIR must expand to a
// string literal; the folder holds the sample .iob files and the Brushes folder the options below
// point at.
const std::string Examples = QUADWISE_SOURCE_DIR "/examples";
// Each write loop walks these four formats; api::FormatName of each gives both the batch's -f
// argument and the trace label.
const api::Format Formats[] = {api::Format::Lwob, api::Format::Lwo2, api::Format::Glb,
                               api::Format::Obj};

// Every value of the scene as text: two scenes are the same when their texts are.
std::string Describe(const api::Scene& scene) {
    std::ostringstream out;
    // Hexadecimal floating point prints every bit of a value, so two scenes match only when each
    // number is exactly equal, not merely equal to printed precision.
    out << std::hexfloat;
    for (const api::Object& o : scene.objects) {
        // Both name and nameBytes are printed, so two objects whose names read alike but whose
        // stored bytes differ still give different texts.
        out << "object " << o.name << '|' << o.nameBytes << ' ' << o.parent << ' ' << o.hasMesh
            << ' ' << o.classified << int(o.meshClass) << ' ' << o.pointsIn << ' ' << o.facesIn
            << ' ' << o.flippedFaces << ' ' << o.quads << ' ' << o.ambiguousPairs << ' '
            << o.guessedFronts << ' ' << o.sphere << o.radius << '\n';
        // The origin comes first, then the three axes, each as x,y,z.
        for (const auto& v : {o.origin, o.axes[0], o.axes[1], o.axes[2]}) {
            out << v[0] << ',' << v[1] << ',' << v[2] << ' ';
        }
        for (const auto& p : o.points) {
            out << p[0] << ',' << p[1] << ',' << p[2] << ' ';
        }
        // All four corner slots are printed whatever cornerCount says, so a triangle's unused
        // fourth slot must match too; corners must hold at least four entries.
        for (const api::Polygon& p : o.polygons) {
            out << p.cornerCount << ':' << p.corners[0] << ',' << p.corners[1] << ','
                << p.corners[2] << ',' << p.corners[3] << '/' << p.surface << ' ';
        }
        for (const auto& n : o.normals) {
            out << n[0] << ',' << n[1] << ',' << n[2] << ' ';
        }
        for (const std::uint32_t c : o.cornerNormals) {
            out << c << ' ';
        }
        // Each texture coordinate set is tagged with its brush number, so sets that swap brushes
        // change the text even when their coordinates are equal.
        for (const api::TexCoordSet& set : o.texCoords) {
            out << "uv" << set.brush << ':';
            for (const auto& uv : set.corners) {
                out << uv[0] << ',' << uv[1] << ' ';
            }
        }
        // The three edge lists share one loop but each gets its own "edges" header, so an edge
        // moved from one list to the next changes the text even when the total stays the same.
        for (const auto* edges : {&o.sharpEdges, &o.holeEdges, &o.crowdedEdges}) {
            out << "edges ";
            for (const auto& e : *edges) {
                out << e[0] << '-' << e[1] << ' ';
            }
        }
        const api::Light& l = o.light;
        // The light's kind is printed as its enumerator's number; leftOut follows as words, one
        // per thing the light could not keep.
        out << "light " << int(l.kind) << ' ' << l.colour[0] << ',' << l.colour[1] << ','
            << l.colour[2] << ' ' << l.intensity << ' ' << l.reach << ' ' << l.shadows;
        for (const std::string& left : l.leftOut) {
            out << ' ' << left;
        }
        out << '\n';
    }
    for (const api::Surface& s : scene.surfaces) {
        // Only whether specular holds a value is compared, not the value itself.
        out << "surface " << s.name << '|' << s.nameBytes << ' ' << s.colour << ' ' << s.reflect
            << ' ' << s.transmit << ' ' << s.baseColour[0] << ',' << s.baseColour[1] << ','
            << s.baseColour[2] << ' ' << s.metallic << ' ' << s.roughness << ' ' << s.transmission
            << ' ' << s.ior << s.refracts << ' ' << s.emission[0] << ',' << s.emission[1] << ','
            << s.emission[2] << ' ' << s.specular.has_value() << ' ' << s.smooth << s.doubleSided;
        for (const std::int32_t b : s.brushes) {
            out << ' ' << b;
        }
        out << '\n';
    }
    for (const api::Brush& b : scene.brushes) {
        // The pixels are appended as raw characters after their count, so the pictures themselves
        // are compared, not just their sizes.
        out << "brush " << b.path << ' ' << int(b.kind) << ' ' << b.width << 'x' << b.height << ' '
            << b.left << ',' << b.top << ',' << b.across << ',' << b.down << ' '
            << int(b.samplingAcross) << int(b.samplingDown) << ' ' << b.rgba.size() << ' '
            << std::string(b.rgba.begin(), b.rgba.end()) << ' ' << b.problem << '\n';
    }
    for (const api::LeftOutPart& part : scene.leftOut) {
        out << "left out " << part.kind << ' ' << part.name << ' ' << part.reason << ' '
            << part.count << '\n';
    }
    // The scene-wide left-out text and the two unchained-face values close the description, after
    // every object, surface, brush and left-out part.
    out << scene.leftOutText << '\n' << scene.unchainedFaces << ' ' << scene.firstUnchainedFace;
    return out.str();
}

// One input file: name becomes the file name on disk and the trace label, and bytes are the whole
// file as loaded.
struct Fixture {
    std::string name;
    Bytes bytes;
};

// The samples and every whole-file case of the format tests.
std::vector<Fixture> Fixtures() {
    std::vector<Fixture> fixtures;
    // Directory order is unspecified, so the samples are sorted by name below to keep the fixture
    // order the same on every run.
    for (const auto& entry : fs::directory_iterator(Examples)) {
        // Only .iob files are taken; the comparison is case-sensitive, so a file ending in .IOB is
        // left out.
        if (entry.path().extension() == ".iob") {
            fixtures.push_back(
                {entry.path().filename().string(), ReadBytesFromFile(entry.path().string())});
        }
    }
    std::sort(fixtures.begin(), fixtures.end(),
              [](const Fixture& a, const Fixture& b) { return a.name < b.name; });
    // Built cases are named from one upward, as case1.iob, case2.iob and so on, after the sorted
    // samples.
    int number = 0;
    for (const testsupport::wholefile::Case& c : testsupport::wholefile::Cases()) {
        fixtures.push_back({"case" + std::to_string(++number) + ".iob", MakeTdddFile(c.file)});
    }
    // The four-lamp scene comes last, so the lamp and light fields of Describe are exercised as
    // well.
    fixtures.push_back({"imagine3.iob", MakeTdddFile(testsupport::wholefile::Imagine3Lamps())});
    return fixtures;
}

// Every call builds fresh options pointing at the sample Brushes folder, so a path load and a
// memory load see the same brush pictures.
api::LoadOptions WithSampleBrushes() {
    api::LoadOptions options;
    options.brushFolders = {Examples + "/Brushes"};
    return options;
}

TEST(Library, MemoryAndPathGiveTheSameSceneAndTheSameBytes) {
    TempDirectory scratch;
    for (const Fixture& fixture : Fixtures()) {
        SCOPED_TRACE(fixture.name);
        const std::string path = scratch.Join(fixture.name);
        ASSERT_TRUE(WriteBytesToFile(path, fixture.bytes));
        const api::Conversion fromPath = api::Load(path, WithSampleBrushes());
        const api::Conversion fromMemory =
            api::Load(fixture.bytes.data(), fixture.bytes.size(), WithSampleBrushes());
        ASSERT_TRUE(fromPath) << fromPath.error;
        ASSERT_TRUE(fromMemory) << fromMemory.error;
        EXPECT_EQ(Describe(fromPath.scene), Describe(fromMemory.scene));
        for (const api::Format format : Formats) {
            // Both writes get the same output name, so any names derived from it match and only
            // the load route can differ.
            const api::Written a = api::Write(fromPath, format, "out.x");
            const api::Written b = api::Write(fromMemory, format, "out.x");
            ASSERT_TRUE(a) << a.error;
            // Two empty outputs would pass the equality below, so one must first be shown to hold
            // something.
            EXPECT_FALSE(a.output.empty());
            EXPECT_EQ(a.output, b.output) << api::FormatName(format);
            // Asserting equal sizes first keeps the indexed loop from reading past the shorter
            // list.
            ASSERT_EQ(a.beside.size(), b.beside.size());
            for (std::size_t i = 0; i < a.beside.size(); ++i) {
                EXPECT_EQ(a.beside[i].name, b.beside[i].name);
                EXPECT_EQ(a.beside[i].bytes, b.beside[i].bytes);
            }
        }
    }
}

// quadwise-batch converts a folder in each format; the library writes each
// file to memory under the output's name, with the same bytes beside it.
TEST(Library, EveryFormatInMemoryIsWhatQuadwiseBatchWrites) {
    TempDirectory scratch;
    const std::string input = scratch.Join("in");
    fs::create_directories(input);
    std::vector<std::string> names;
    for (const Fixture& fixture : Fixtures()) {
        ASSERT_TRUE(WriteBytesToFile(input + "/" + fixture.name, fixture.bytes));
        names.push_back(fixture.name);
    }
    for (const api::Format format : Formats) {
        SCOPED_TRACE(api::FormatName(format));
        // Each format gets its own output folder, so the file count below sees that format's files
        // alone.
        const std::string out = scratch.Join(std::string("out-") + api::FormatName(format));
        const ProgramRun run = RunProgram(QUADWISE_BATCH_EXECUTABLE,
                                          {"-q", "--no-report", "-f", api::FormatName(format),
                                           "--brushes", Examples + "/Brushes", input, "-o", out});
        ASSERT_EQ(run.exitStatus, 0) << run.standardError;
        std::size_t besideFiles = 0;
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            const api::Conversion file = api::Load(input + "/" + name, WithSampleBrushes());
            // The batch names each output after its input's stem plus the format's extension:
            // cube.iob in Obj becomes out/cube.obj. Write is given that path so the names of the
            // files beside it come out as the batch named them.
            const std::string output =
                out + "/" + fs::path(name).stem().string() + api::FormatExtension(format);
            const api::Written written = api::Write(file, format, output);
            ASSERT_TRUE(written) << written.error;
            EXPECT_EQ(written.output, ReadBytesFromFile(output));
            for (const api::WrittenFile& beside : written.beside) {
                // Beside-file names are relative to the output folder.
                EXPECT_EQ(beside.bytes, ReadBytesFromFile(out + "/" + beside.name)) << beside.name;
                ++besideFiles;
            }
        }
        // Nothing the batch wrote is missing from the library's files.
        std::size_t written = 0;
        for (const auto& entry : fs::recursive_directory_iterator(out)) {
            // The bool adds one for each regular file, in any subfolder, whose name does not start
            // with a dot; the dot rule keeps files such as .quadwise-batch.json out of the count.
            written += entry.is_regular_file() && entry.path().filename().string()[0] != '.';
        }
        // Every counted file must be one fixture's output or one beside file: for 10 fixtures and
        // 3 beside files, 13.
        EXPECT_EQ(written, names.size() + besideFiles);
    }
}

// Standard output and error go to a file while the library loads and writes
// every fixture in every format, failures too: the file stays empty.
TEST(Library, PrintsNothingAndHandsItsMessagesToTheCallback) {
    TempDirectory scratch;
    const std::string capture = scratch.Join("printed");
    // Flushing before the redirect keeps text buffered by earlier tests out of the capture file.
    std::fflush(stdout);
    std::fflush(stderr);
    // The original descriptors are duplicated so the real standard output and error can be put
    // back afterwards.
    const int savedOut = ::dup(1), savedErr = ::dup(2);
    // O_TRUNC starts the capture file empty, so the final check sees only what this test printed.
    const int into = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(into, 0);
    ::dup2(into, 1);
    ::dup2(into, 2);
    std::string messages;
    api::LoadOptions withCallback = WithSampleBrushes();
    withCallback.messages = [&messages](std::string_view text) { messages += text; };
    std::vector<Fixture> fixtures = Fixtures();
    const Bytes cube = ReadBytesFromFile(Examples + "/cube.iob");
    // Two inputs that fail to load: the cube cut after 100 bytes and two bytes of text. They are
    // why the count below subtracts two.
    fixtures.push_back({"cut.iob", Bytes(cube.begin(), cube.begin() + 100)});
    fixtures.push_back({"text.iob", Bytes{'h', 'i'}});
    int loaded = 0;
    for (const Fixture& fixture : fixtures) {
        // Each fixture loads twice, without and with the callback, so silence is checked whether
        // or not messages have somewhere to go.
        for (const api::LoadOptions& options : {WithSampleBrushes(), withCallback}) {
            const api::Conversion file =
                api::Load(fixture.bytes.data(), fixture.bytes.size(), options);
            loaded += bool(file);
            for (const api::Format format : Formats) {
                // The result is ignored: writes of failed loads are tried too, and only what they
                // print matters here.
                api::Write(file, format, scratch.Join("quiet.out"));
            }
        }
    }
    // Flushing again before restoring sends anything the library buffered into the capture file,
    // where it would be caught.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    ::close(savedOut);
    ::close(savedErr);
    ::close(into);
    // Every fixture but the two broken inputs loads under both option sets: with 12 fixtures in
    // all, 2 × 10 = 20 successes.
    EXPECT_EQ(loaded, 2 * int(fixtures.size() - 2));
    EXPECT_EQ(ReadFileText(capture), "");
    // The callback heard the stages as the command line prints them.
    EXPECT_NE(messages.find("Initializing object 'Cube'\nObject is a closed volume\n"),
              std::string::npos);
    EXPECT_NE(messages.find("Merging faces into quads...\n"), std::string::npos);
}

TEST(Library, EveryFailureComesBackAsItsKind) {
    TempDirectory scratch;
    const Bytes cube = ReadBytesFromFile(Examples + "/cube.iob");
    TdddObject lamp = Lamp("Lamp", 0x02, {0, 0, 5}, 255);
    TdddObject pinched;
    pinched.name = "Pinch";
    pinched.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Edge 3 runs from point 1 to itself, so the second face, built from edges 0, 3 and 4, has
    // corners 0, 1, 1: a triangle with two equal corners, which the load reports as
    // Failure::Stage.
    pinched.edges = {{0, 1}, {1, 2}, {2, 0}, {1, 1}, {1, 0}};
    pinched.faces = {{0, 1, 2}, {0, 3, 4}};
    const struct {
        const char* title;
        Bytes bytes;
        api::Failure failure;
    } cases[] = {
        {"not an object file", Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 4, 'I', 'L', 'B', 'M'},
         api::Failure::Load},
        {"empty", Bytes{}, api::Failure::Load},
        {"cut short", Bytes(cube.begin(), cube.begin() + 120), api::Failure::Damaged},
        {"a lamp alone", MakeTddd(lamp), api::Failure::NoMesh},
        {"a stage stops", MakeTddd(pinched), api::Failure::Stage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // No options are passed, so each case runs under the defaults.
        const api::Conversion file = api::Load(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(file.failure, c.failure) << file.error;
        EXPECT_FALSE(file.error.empty());
        // A failed file writes nothing, and says why.
        const api::Written written = api::Write(file, api::Format::Glb, "x.glb");
        EXPECT_EQ(written.failure, c.failure);
        EXPECT_TRUE(written.output.empty());
        // The write's error must contain the load's error, so the reason the load failed reaches
        // whoever only sees the write.
        EXPECT_NE(written.error.find(file.error), std::string::npos) << written.error;
    }
    // Options outside their ranges are refused before anything is read.
    for (const double angle : {-1.0, 0.001, 46.0, std::nan("")}) {
        api::LoadOptions options;
        options.quadAngle = angle;
        EXPECT_EQ(api::Load(cube.data(), cube.size(), options).failure, api::Failure::Options)
            << angle;
    }
    api::WriteOptions dark;
    // A lamp lux of zero is refused by the write even though the load it is given succeeded.
    dark.lampLux = 0;
    EXPECT_EQ(
        api::Write(api::Load(cube.data(), cube.size()), api::Format::Glb, "x.glb", dark).failure,
        api::Failure::Options);
    EXPECT_STREQ(api::FailureName(api::Failure::NoMesh), "no-mesh");
    EXPECT_STREQ(api::FailureName(api::Failure::TooLarge), "too-large");

    // Seventy spheres hold 70,980 points: too many for one LWOB, not for LWO2.
    std::vector<TdddNode> spheres;
    // Spheres are placed 3 units apart along x, from 0 to 207.
    for (int i = 0; i < 70; ++i) {
        spheres.push_back({PrimitiveSphere("Ball", {3.0 * i, 0, 0}, 1), {}});
    }
    const Bytes many = MakeTdddFile(spheres);
    const api::Conversion large = api::Load(many.data(), many.size());
    ASSERT_TRUE(large) << large.error;
    // The same conversion is refused by LWOB as too large but written by LWO2, so the limit
    // belongs to the format, not to the scene.
    EXPECT_EQ(api::Write(large, api::Format::Lwob, "x.lwo").failure, api::Failure::TooLarge);
    EXPECT_TRUE(api::Write(large, api::Format::Lwo2, "x.lwo"));

    // A folder that is not there.
    const api::Conversion fine = api::Load(cube.data(), cube.size());
    // WriteFiles into a folder that does not exist fails as a write, and its error names the path
    // it tried.
    const api::Written nowhere =
        api::WriteFiles(fine, api::Format::Obj, scratch.Join("missing/cube.obj"));
    EXPECT_EQ(nowhere.failure, api::Failure::Write);
    EXPECT_NE(nowhere.error.find("missing/cube"), std::string::npos) << nowhere.error;
}

TEST(Library, WriteFilesPutsTheOutputAndWhatGoesBesideIt) {
    TempDirectory scratch;
    const api::Conversion globe = api::Load(Examples + "/globe.iob", WithSampleBrushes());
    ASSERT_TRUE(globe) << globe.error;
    const std::string path = scratch.Join("globe.obj");
    const api::Written written = api::WriteFiles(globe, api::Format::Obj, path);
    ASSERT_TRUE(written) << written.error;
    EXPECT_EQ(ReadBytesFromFile(path), written.output);
    // Exactly two files go beside the OBJ, the material file first and then the brush picture,
    // each named after the output's stem.
    ASSERT_EQ(written.beside.size(), 2u);
    EXPECT_EQ(written.beside[0].name, "globe.mtl");
    EXPECT_EQ(written.beside[1].name, "globe.brush1.png");
    // Each beside file on disk must hold the bytes the call returned; the count of three below is
    // the OBJ plus these two.
    for (const api::WrittenFile& beside : written.beside) {
        EXPECT_EQ(ReadBytesFromFile(scratch.Join(beside.name)), beside.bytes);
    }
    // Nothing else, no temporary left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.Path()), fs::directory_iterator()), 3);
}

// The caller's lookup replaces the folder search: the same picture's bytes
// give the same pixels, and a path it does not know leaves the brush unpainted.
TEST(Library, BrushPicturesComeThroughTheCallersLookup) {
    const Bytes world = ReadBytesFromFile(Examples + "/Brushes/World.iff");
    std::vector<std::string> asked;
    api::LoadOptions options;
    // The lookup records every path it is asked for and answers each with the bytes of World.iff.
    options.pictures = [&](std::string_view amigaPath) -> std::optional<Bytes> {
        asked.emplace_back(amigaPath);
        return world;
    };
    const api::Conversion looked = api::Load(Examples + "/globe.iob", options);
    const api::Conversion searched = api::Load(Examples + "/globe.iob", WithSampleBrushes());
    ASSERT_TRUE(looked) << looked.error;
    ASSERT_EQ(looked.scene.brushes.size(), 1u);
    ASSERT_EQ(asked.size(), 1u);
    // The lookup receives the brush's path as stored in the object file, pathBytes, not a decoded
    // or resolved name.
    EXPECT_EQ(asked[0], looked.scene.brushes[0].pathBytes);
    const api::Brush& brush = looked.scene.brushes[0];
    EXPECT_TRUE(brush.problem.empty()) << brush.problem;
    // rgba holds four bytes per pixel: a 2 × 2 brush has 16.
    EXPECT_EQ(brush.rgba.size(), std::size_t(brush.width) * brush.height * 4);
    EXPECT_EQ(brush.rgba, searched.scene.brushes[0].rgba);
    // The whole scenes are compared too, so the lookup and the folder search differ in nothing
    // else.
    EXPECT_EQ(Describe(looked.scene), Describe(searched.scene));

    // A lookup that knows no path returns an empty optional; the load still succeeds, and the
    // brush carries the problem "not found" with no pixels.
    options.pictures = [](std::string_view) { return std::optional<Bytes>(); };
    const api::Conversion unknown = api::Load(Examples + "/globe.iob", options);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown.scene.brushes[0].problem, "not found");
    EXPECT_TRUE(unknown.scene.brushes[0].rgba.empty());
}

// The plain data holds what the formats write: a quad's corners with their
// normals, a lamp's light, a surface's values.
TEST(Library, TheSceneIsWhatTheFormatsWrite) {
    const api::Conversion cube = api::Load(Examples + "/cube.iob");
    ASSERT_TRUE(cube) << cube.error;
    ASSERT_EQ(cube.scene.objects.size(), 1u);
    const api::Object& object = cube.scene.objects[0];
    EXPECT_TRUE(object.hasMesh);
    EXPECT_EQ(object.points.size(), 8u);
    EXPECT_EQ(object.polygons.size(), 6u);
    EXPECT_EQ(object.quads, 6);
    EXPECT_EQ(object.meshClass, api::MeshClass::ClosedVolume);
    // Six quads with four corners each give 24 corner normals.
    EXPECT_EQ(object.cornerNormals.size(), 24u);
    for (const auto& n : object.normals) {
        // Each normal's squared length is within 1e-6 of one: every normal is of unit length.
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-6);
    }
    ASSERT_EQ(cube.scene.surfaces.size(), 1u);
    EXPECT_EQ(cube.scene.surfaces[0].name, "Cube");

    const Bytes lamps = MakeTdddFile(testsupport::wholefile::Imagine3Lamps());
    const api::Conversion scene = api::Load(lamps.data(), lamps.size());
    ASSERT_TRUE(scene) << scene.error;
    int lights = 0;
    for (const api::Object& o : scene.scene.objects) {
        // Only objects whose light kind is not None count as lights, and each must have a positive
        // photometric intensity.
        if (o.light.kind != api::LightKind::None) {
            ++lights;
            EXPECT_GT(api::PhotometricIntensity(o.light), 0.0) << o.name;
        }
    }
    EXPECT_EQ(lights, 4);
    // A format without lights says so; glb does not, but lists what its lights lack.
    const api::Written lwo = api::Write(scene, api::Format::Lwob, "x.lwo");
    const api::Written glb = api::Write(scene, api::Format::Glb, "x.glb");
    EXPECT_EQ(std::count_if(lwo.leftOut.begin(), lwo.leftOut.end(),
                            [](const api::LeftOutPart& p) { return p.kind == "lamp"; }),
              4);
    EXPECT_EQ(std::count_if(glb.leftOut.begin(), glb.leftOut.end(),
                            [](const api::LeftOutPart& p) { return p.kind == "lamp"; }),
              0);
    EXPECT_GT(std::count_if(glb.leftOut.begin(), glb.leftOut.end(),
                            [](const api::LeftOutPart& p) { return p.kind == "lamp-property"; }),
              0);
    // Format, name, file extension and companion extension: only OBJ has a companion (.mtl), and
    // both LightWave formats share .lwo.
    const struct {
        api::Format format;
        const char* name;
        const char* extension;
        const char* companion;
    } names[] = {{api::Format::Lwob, "lwo", ".lwo", ""},
                 {api::Format::Lwo2, "lwo2", ".lwo", ""},
                 {api::Format::Glb, "glb", ".glb", ""},
                 {api::Format::Obj, "obj", ".obj", ".mtl"}};
    for (const auto& n : names) {
        EXPECT_STREQ(api::FormatName(n.format), n.name);
        EXPECT_STREQ(api::FormatExtension(n.format), n.extension);
        EXPECT_STREQ(api::CompanionExtension(n.format), n.companion);
        // FindFormat must turn each format's name back into that format; a name it does not know,
        // such as "lwo3", gives no value.
        EXPECT_EQ(api::FindFormat(n.name), n.format);
    }
    EXPECT_FALSE(api::FindFormat("lwo3").has_value());
    // A value that names no format is refused, not read past the table.
    const auto none = api::Format(17);
    EXPECT_STREQ(api::FormatName(none), "");
    EXPECT_EQ(api::Write(scene, none, "x.what").failure, api::Failure::Write);
}

} // namespace
