// How many quads each merge makes of real models, and what it costs:
//
//   QuadsBench [--runs N] FILE.iob...
//
// Made for files of one object, as OffToTddd writes them. For every file,
// converted whole (ConvertFile) with Quadwise's greedy merge and with the best
// pairing (quads/BestPairing.h): the quads of each and the median time of N
// conversions (default 5, the two merges in alternation).
// Beside them, the most quads any pairing can make: a maximum-cardinality
// matching over every candidate pair (FindQuadPairs without leaving out any
// shape), and over the pairs of good shape only, which is what the best
// pairing must reach. Both come from LEMON's MaxMatching and are checked
// against Boost Graph's Edmonds matching, which verifies its own optimality.
//
// The cost of the best pairing is also taken apart on a freshly loaded object
// brought through the earlier stages: finding the candidates, matching them,
// joining the chosen pairs, against the greedy merge on its own; and beside
// them the time of LEMON's matching of the most pairs alone (card-us), on the
// same candidates as the best pairing.
//
// The stage messages go to /dev/null; the table goes to standard output. Exit
// status 1 when a file fails to convert or a check fails: the best pairing
// short of the good-shape optimum, a merge above the optimum, the two
// matchings disagreeing, or a matching whose pairs share a face.
#include "convert/ConvertFile.h"
#include "imagine/ImagineLoader.h"
#include "mesh/PolyFace.h"
#include "process/QuadPairs.h"
#include "process/Stages.h"
#include "quads/BestPairing.h"

#define LEMON_ONLY_TEMPLATES
#include <lemon/matching.h>
#include <lemon/smart_graph.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/max_cardinality_matching.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace quadwise;

namespace {

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::micro>(end - start).count();
}

// What the maximum-cardinality pairings of one conversion saw and found,
// summed over its objects.
struct MatchingRecord {
    std::size_t candidates = 0;
    std::size_t pairs = 0;
    double microseconds = 0;     // of LEMON's matching alone
    const char* fault = nullptr; // a check that failed, or none
};

MatchingRecord matchings;

// The most pairs that share no face, by LEMON; the size is checked against
// Boost's matching, and the pairs against each other.
const char* MaximumPairing(const std::vector<QuadPair>& candidates, std::vector<QuadPair>& chosen) {
    chosen.clear();
    matchings.candidates += candidates.size();
    if (candidates.empty()) {
        return nullptr;
    }
    std::int32_t last = 0;
    for (const QuadPair& pair : candidates) {
        last = std::max({last, pair.carrier->index, pair.absorbed->index});
    }
    const int nodeCount = int(last + 1);

    lemon::SmartGraph graph;
    graph.reserveNode(nodeCount);
    graph.reserveEdge(int(candidates.size()));
    for (int i = 0; i < nodeCount; ++i) {
        graph.addNode();
    }
    for (const QuadPair& pair : candidates) {
        graph.addEdge(graph.nodeFromId(pair.carrier->index),
                      graph.nodeFromId(pair.absorbed->index));
    }
    const auto start = Clock::now();
    lemon::MaxMatching<lemon::SmartGraph> matching(graph);
    matching.run();
    matchings.microseconds += Microseconds(start, Clock::now());
    std::vector<bool> taken(std::size_t(nodeCount), false);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!matching.matching(graph.edgeFromId(int(i)))) {
            continue;
        }
        const QuadPair& pair = candidates[i];
        if (taken[std::size_t(pair.carrier->index)] || taken[std::size_t(pair.absorbed->index)]) {
            matchings.fault = "two chosen pairs share a face";
        }
        taken[std::size_t(pair.carrier->index)] = taken[std::size_t(pair.absorbed->index)] = true;
        chosen.push_back(pair);
    }
    matchings.pairs += chosen.size();
    if (int(chosen.size()) != matching.matchingSize()) {
        matchings.fault = "LEMON's matching size differs from its matched edges";
    }

    using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS>;
    const auto vertices = std::size_t(nodeCount);
    Graph check(vertices);
    for (const QuadPair& pair : candidates) {
        boost::add_edge(std::size_t(pair.carrier->index), std::size_t(pair.absorbed->index), check);
    }
    std::vector<boost::graph_traits<Graph>::vertex_descriptor> mate(vertices);
    if (!boost::checked_edmonds_maximum_cardinality_matching(check, &mate[0])) {
        matchings.fault = "Boost's matching failed its own check";
    } else if (boost::matching_size(check, &mate[0]) != chosen.size()) {
        matchings.fault = "LEMON and Boost find maximum matchings of different sizes";
    }
    std::sort(chosen.begin(), chosen.end(), [](const QuadPair& a, const QuadPair& b) {
        return a.carrier->index < b.carrier->index;
    });
    return nullptr;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Converted {
    bool ok = false;
    std::string error;
    std::int64_t faces = 0;
    std::int64_t quads = 0;
    double microseconds = 0;
};

Converted ConvertTimed(const char* input, const QuadMerge& merge) {
    Converted result;
    const auto start = Clock::now();
    FileConversion conversion = ConvertFile(input, nullptr, merge);
    result.microseconds = Microseconds(start, Clock::now());
    result.ok = conversion.failure == ConvertFailure::None;
    result.error = conversion.error;
    for (const SceneObject& object : conversion.scene.objects) {
        result.faces += object.facesIn;
        result.quads += object.quads;
    }
    return result;
}

// The object of a one-object file after topology, alignment and direction,
// or none.
PolyFace* ReadyToMerge(const char* input) {
    ImagineLoader loader;
    loader.createObject = CreatePolyFace;
    auto* object = static_cast<PolyFace*>(loader.Load(input));
    if (object == nullptr) {
        return nullptr;
    }
    if (object->BuildTopology() != nullptr) {
        delete object;
        return nullptr;
    }
    object->Classify();
    if (object->AlignNormals() != nullptr) {
        delete object;
        return nullptr;
    }
    object->OrientParts();
    return object;
}

// Median microseconds of the merge stage alone: the greedy merge, and the
// best pairing's three steps.
struct MergeCost {
    double greedy = 0, find = 0, match = 0, join = 0;
};

bool TimeMergeStages(const char* input, int runs, MergeCost& cost) {
    std::vector<double> greedy, find, match, join;
    std::vector<QuadPair> candidates, chosen;
    for (int run = 0; run < runs; ++run) {
        PolyFace* object = ReadyToMerge(input);
        if (object == nullptr) {
            return false;
        }
        auto start = Clock::now();
        const char* failure = object->MergeFaces();
        greedy.push_back(Microseconds(start, Clock::now()));
        delete object;
        if (failure != nullptr || (object = ReadyToMerge(input)) == nullptr) {
            return false;
        }
        start = Clock::now();
        bool ok = FindQuadPairs(*object, CoplanarAgreement, true, candidates);
        const auto found = Clock::now();
        ok = ok && BestPairing(candidates, chosen) == nullptr;
        const auto matched = Clock::now();
        ok = ok && JoinQuadPairs(*object, chosen, nullptr) == nullptr;
        const auto joined = Clock::now();
        delete object;
        if (!ok) {
            return false;
        }
        find.push_back(Microseconds(start, found));
        match.push_back(Microseconds(found, matched));
        join.push_back(Microseconds(matched, joined));
    }
    cost = {Median(greedy), Median(find), Median(match), Median(join)};
    return true;
}

std::string BaseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    std::string name = slash != nullptr ? slash + 1 : path;
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

double Percent(std::int64_t part, std::int64_t whole) {
    return whole > 0 ? 100.0 * double(part) / double(whole) : 100.0;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::vector<const char*> inputs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else {
            inputs.push_back(argv[i]);
        }
    }
    if (inputs.empty() || runs < 1) {
        std::fprintf(stderr, "Usage: QuadsBench [--runs N] FILE.iob...\n");
        return 2;
    }
    // The table goes to a copy of the original standard output; the stages
    // print into /dev/null.
    std::FILE* report = fdopen(dup(STDOUT_FILENO), "w");
    if (report == nullptr || std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::fprintf(stderr, "Cannot redirect standard output\n");
        return 1;
    }

    const QuadMerge greedyMerge{};
    const QuadMerge bestMerge{CoplanarAgreement, BestPairing, true};
    const QuadMerge everyShape{CoplanarAgreement, MaximumPairing, false};
    const QuadMerge goodShapes{CoplanarAgreement, MaximumPairing, true};

    std::fprintf(report, "%-28s %7s %7s %7s %7s %7s %7s %7s %7s %9s %9s %8s %8s %8s %8s %8s\n",
                 "file", "faces", "pairs", "good", "greedy", "best", "goodopt", "optimum", "best%",
                 "greedy-us", "best-us", "merge-us", "find-us", "match-us", "join-us", "card-us");
    std::int64_t totalFaces = 0, totalPairs = 0, totalGoodPairs = 0, totalGreedy = 0, totalBest = 0,
                 totalGood = 0, totalOptimum = 0;
    double totalGreedyTime = 0, totalBestTime = 0, totalCardinality = 0;
    MergeCost totalCost;
    int faults = 0;
    for (const char* input : inputs) {
        std::vector<double> greedyTimes, bestTimes;
        Converted greedy, best;
        // One conversion of each first, to warm the caches and the allocator.
        for (int run = 0; run <= runs; ++run) {
            greedy = ConvertTimed(input, greedyMerge);
            best = ConvertTimed(input, bestMerge);
            if (!greedy.ok || !best.ok) {
                break;
            }
            if (run > 0) {
                greedyTimes.push_back(greedy.microseconds);
                bestTimes.push_back(best.microseconds);
            }
        }
        if (!greedy.ok || !best.ok) {
            std::fprintf(report, "%-28s failed: %s\n", BaseName(input).c_str(),
                         (greedy.ok ? best : greedy).error.c_str());
            ++faults;
            continue;
        }
        matchings = MatchingRecord{};
        const Converted optimum = ConvertTimed(input, everyShape);
        const MatchingRecord every = matchings;
        // The good-shape optimum as often as the merges, for the time of a
        // matching that counts pairs only.
        Converted goodOptimum;
        MatchingRecord good;
        std::vector<double> cardinalityTimes;
        for (int run = 0; run < runs; ++run) {
            matchings = MatchingRecord{};
            goodOptimum = ConvertTimed(input, goodShapes);
            good = matchings;
            cardinalityTimes.push_back(good.microseconds);
        }
        const double cardinalityTime = Median(cardinalityTimes);
        MergeCost cost;
        if (!optimum.ok || !goodOptimum.ok || !TimeMergeStages(input, runs, cost)) {
            std::fprintf(report, "%-28s failed in the optimum or the stage timing\n",
                         BaseName(input).c_str());
            ++faults;
            continue;
        }
        const double greedyTime = Median(greedyTimes), bestTime = Median(bestTimes);
        std::fprintf(report,
                     "%-28s %7lld %7zu %7zu %7lld %7lld %7zu %7zu %7.2f %9.0f %9.0f %8.0f %8.0f "
                     "%8.0f %8.0f %8.0f\n",
                     BaseName(input).c_str(), static_cast<long long>(best.faces), every.candidates,
                     good.candidates, static_cast<long long>(greedy.quads),
                     static_cast<long long>(best.quads), good.pairs, every.pairs,
                     Percent(best.quads, std::int64_t(every.pairs)), greedyTime, bestTime,
                     cost.greedy, cost.find, cost.match, cost.join, cardinalityTime);
        // Whatever a conversion joins is a matching of the candidates, and
        // the best pairing is a maximum one among the pairs of good shape.
        const auto fault = [&](const char* what) {
            std::fprintf(report, "  FAULT %s: %s\n", BaseName(input).c_str(), what);
            ++faults;
        };
        if (every.fault != nullptr || good.fault != nullptr) {
            fault(every.fault != nullptr ? every.fault : good.fault);
        }
        if (optimum.quads != std::int64_t(every.pairs) ||
            goodOptimum.quads != std::int64_t(good.pairs)) {
            fault("the joined quads differ from the matching's pairs");
        }
        if (best.quads != std::int64_t(good.pairs)) {
            fault("the best pairing is not a maximum matching of the good-shape pairs");
        }
        if (greedy.quads > std::int64_t(every.pairs) || best.quads > std::int64_t(every.pairs)) {
            fault("a merge made more quads than the maximum matching");
        }
        totalFaces += best.faces;
        totalPairs += std::int64_t(every.candidates);
        totalGoodPairs += std::int64_t(good.candidates);
        totalCardinality += cardinalityTime;
        totalGreedy += greedy.quads;
        totalBest += best.quads;
        totalGood += std::int64_t(good.pairs);
        totalOptimum += std::int64_t(every.pairs);
        totalGreedyTime += greedyTime;
        totalBestTime += bestTime;
        totalCost.greedy += cost.greedy;
        totalCost.find += cost.find;
        totalCost.match += cost.match;
        totalCost.join += cost.join;
    }
    std::fprintf(report,
                 "%-28s %7lld %7lld %7lld %7lld %7lld %7lld %7lld %7.2f %9.0f %9.0f %8.0f %8.0f "
                 "%8.0f %8.0f %8.0f\n",
                 "TOTAL", static_cast<long long>(totalFaces), static_cast<long long>(totalPairs),
                 static_cast<long long>(totalGoodPairs), static_cast<long long>(totalGreedy),
                 static_cast<long long>(totalBest), static_cast<long long>(totalGood),
                 static_cast<long long>(totalOptimum), Percent(totalBest, totalOptimum),
                 totalGreedyTime, totalBestTime, totalCost.greedy, totalCost.find, totalCost.match,
                 totalCost.join, totalCardinality);
    std::fprintf(report, "greedy/optimum %.2f %%, best/optimum %.2f %%, best/greedy time %.3f\n",
                 Percent(totalGreedy, totalOptimum), Percent(totalBest, totalOptimum),
                 totalGreedyTime > 0 ? totalBestTime / totalGreedyTime : 0.0);
    if (faults > 0) {
        std::fprintf(report, "%d fault(s)\n", faults);
    }
    std::fclose(report);
    return faults > 0 ? 1 : 0;
}
