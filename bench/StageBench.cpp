// Time per face of every conversion stage and of the whole conversion, on each
// benchmark shape at four sizes. The merge runs twice: Quadwise's greedy merge
// ("merge") and, where quadwise-batch is built, the best pairing ("merge-best":
// candidates, matching, joining); both count their quads. Stage output still
// goes through the console (its cost is part of the stage) but into /dev/null;
// the results go to the original standard output.
#include "BenchMeshes.h"

#include "app/Convert.h"
#include "imagine/ImagineLoader.h"
#include "lightwave/ChunkWriters.h"
#include "mesh/PolyFace.h"
#ifdef QUADWISE_BEST_PAIRING
#include "process/QuadPairs.h"
#include "quads/BestPairing.h"
#include "system/System.h"
#endif

#include <benchmark/benchmark.h>
#include <ext/stdio_filebuf.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace quadwise;

namespace {

enum class Stage { Load, Topology, Alignment, Direction, Merge, MergeBest, Write, Whole };

struct StageName {
    Stage stage;
    const char* name;
};

const StageName Stages[] = {
    {Stage::Load, "load"},
    {Stage::Topology, "topology"},
    {Stage::Alignment, "alignment"},
    {Stage::Direction, "direction"},
    {Stage::Merge, "merge"},
#ifdef QUADWISE_BEST_PAIRING
    {Stage::MergeBest, "merge-best"},
#endif
    {Stage::Write, "write"},
    {Stage::Whole, "whole"},
};

std::string directory;

struct BenchInput {
    std::string shape;
    std::int32_t faces;
    std::string input;
    std::string output;
};

PolyFace* Load(const BenchInput& input) {
    ImagineLoader loader;
    loader.createObject = CreatePolyFace;
    PolyFace* object = static_cast<PolyFace*>(loader.Load(input.input.c_str()));
    if (object == nullptr) {
        std::fprintf(stderr, "Cannot load %s\n", input.input.c_str());
        std::exit(1);
    }
    return object;
}

void Check(const char* failure) {
    if (failure != nullptr) {
        std::fprintf(stderr, "Stage failed: %s\n", failure);
        std::exit(1);
    }
}

// Runs the stages before `stage` on a freshly loaded object.
PolyFace* Prepare(const BenchInput& input, Stage stage) {
    PolyFace* object = Load(input);
    if (stage > Stage::Topology) {
        Check(object->BuildTopology());
        object->Classify();
    }
    if (stage > Stage::Alignment) {
        Check(object->AlignNormals());
    }
    if (stage > Stage::Direction) {
        object->OrientParts();
    }
    // Writing follows the greedy merge, as Quadwise writes.
    if (stage > Stage::MergeBest) {
        Check(object->MergeFaces());
    }
    return object;
}

// The chunk sequence of the LightWave writer, on an object whose stages have run.
void Write(const BenchInput& input, PolyFace& object) {
    IffStream out;
    if (!out.CreateForm(input.output.c_str(), FourCC("LWOB"))) {
        std::fprintf(stderr, "Cannot create %s\n", input.output.c_str());
        std::exit(1);
    }
    std::int32_t surfaceCounter = 0;
    std::int32_t pointBase = 0;
    out.BeginChunk(FourCC("SRFS"));
    WriteSurfaces(out, object, surfaceCounter, nullptr);
    out.EndChunk();
    out.BeginChunk(FourCC("PNTS"));
    WritePoints(out, object, pointBase);
    out.EndChunk();
    out.BeginChunk(FourCC("POLS"));
    WritePolygons(out, object);
    out.EndChunk();
    if (!out.FinishForm()) {
        std::fprintf(stderr, "Cannot write %s\n", input.output.c_str());
        std::exit(1);
    }
}

#ifdef QUADWISE_BEST_PAIRING
// The merge of quadwise-batch's default: every candidate pair of good shape,
// the largest and squarest pairing of them, and the joins.
const char* MergeBest(PolyFace& object, MergeCounts& counts) {
    std::vector<QuadPair> candidates;
    std::vector<QuadPair> chosen;
    if (!FindQuadPairs(object, CoplanarAgreement, true, candidates)) {
        return OutOfMemory;
    }
    if (const char* failure = BestPairing(candidates, chosen)) {
        return failure;
    }
    return JoinQuadPairs(object, chosen, &counts);
}
#endif

// Quads of the last merge, for the counter of both merge benchmarks.
MergeCounts mergeCounts;

void RunStage(const BenchInput& input, Stage stage, PolyFace* object) {
    switch (stage) {
    case Stage::Load:
    case Stage::Whole:
        break;
    case Stage::Topology:
        Check(object->BuildTopology());
        benchmark::DoNotOptimize(object->Classify());
        break;
    case Stage::Alignment:
        Check(object->AlignNormals());
        break;
    case Stage::Direction:
        object->OrientParts();
        break;
    case Stage::Merge:
        Check(object->MergeFaces(&mergeCounts));
        break;
    case Stage::MergeBest:
#ifdef QUADWISE_BEST_PAIRING
        Check(MergeBest(*object, mergeCounts));
#endif
        break;
    case Stage::Write:
        Write(input, *object);
        break;
    }
}

void BenchStage(benchmark::State& state, BenchInput input, Stage stage) {
    mergeCounts = MergeCounts{};
    for (auto _ : state) {
        if (stage == Stage::Whole) {
            // A new output file each time, as when a library is converted;
            // truncating the last one would add the file system's cost of
            // freeing its blocks.
            state.PauseTiming();
            std::remove(input.output.c_str());
            state.ResumeTiming();
            if (Convert(input.input.c_str(), input.output.c_str(), nullptr) != ExitWritten) {
                state.SkipWithError("conversion failed");
                break;
            }
            continue;
        }
        if (stage == Stage::Load) {
            delete Load(input);
            continue;
        }
        state.PauseTiming();
        PolyFace* object = Prepare(input, stage);
        std::remove(input.output.c_str());
        state.ResumeTiming();
        RunStage(input, stage, object);
        state.PauseTiming();
        delete object;
        state.ResumeTiming();
    }
    // Shown as the time per face.
    state.counters["per_face"] =
        benchmark::Counter(double(input.faces), benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
    if (stage == Stage::Merge || stage == Stage::MergeBest) {
        state.counters["quads"] = double(mergeCounts.quads);
    }
    state.SetLabel(input.shape);
}

std::vector<BenchInput> WriteInputs() {
    std::vector<BenchInput> inputs;
    for (const std::string& shape : BenchShapes()) {
        for (int size = 0; size < BenchSizes; ++size) {
            BenchMesh mesh = MakeBenchMesh(shape, size);
            std::string base = directory + "/" + shape + std::to_string(size);
            BenchInput input{shape, mesh.faces, base + ".iob", base + ".lwo"};
            if (!WriteBytesToFile(input.input, MakeTddd(mesh.object))) {
                std::fprintf(stderr, "Cannot write %s\n", input.input.c_str());
                std::exit(1);
            }
            inputs.push_back(input);
        }
    }
    return inputs;
}

void RemoveInputs(const std::vector<BenchInput>& inputs) {
    for (const BenchInput& input : inputs) {
        std::remove(input.input.c_str());
        std::remove(input.output.c_str());
    }
    rmdir(directory.c_str());
}

} // namespace

int main(int argc, char** argv) {
    // The benchmark's own report goes to a copy of the original standard output.
    std::FILE* report = fdopen(dup(STDOUT_FILENO), "w");
    if (report == nullptr || std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::fprintf(stderr, "Cannot redirect standard output\n");
        return 1;
    }
    __gnu_cxx::stdio_filebuf<char> reportBuffer(report, std::ios::out);
    std::streambuf* original = std::cout.rdbuf(&reportBuffer);

    char pattern[] = "/tmp/quadwise-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::fprintf(stderr, "Cannot create a temporary directory\n");
        return 1;
    }
    directory = pattern;
    std::vector<BenchInput> inputs = WriteInputs();
    for (const StageName& stage : Stages) {
        for (const BenchInput& input : inputs) {
            std::string name =
                std::string(stage.name) + "/" + input.shape + "/" + std::to_string(input.faces);
            benchmark::RegisterBenchmark(name.c_str(), BenchStage, input, stage.stage)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RemoveInputs(inputs);
    std::cout.flush();
    std::cout.rdbuf(original);
    return 0;
}
