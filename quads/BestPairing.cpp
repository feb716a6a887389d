#include "quads/BestPairing.h"

#include "mesh/DisjointSets.h"
#include "system/System.h"

// LEMON's graphs and matchings are templates; its one non-template constant
// (INVALID) is defined in the headers, so nothing of liblemon.a is linked.
#define LEMON_ONLY_TEMPLATES
#include <lemon/matching.h>
#include <lemon/smart_graph.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>

namespace quadwise {

namespace {

using Graph = lemon::SmartGraph;

// Squareness is compared in steps of a thousandth: shapes that differ by
// rounding alone count as equal, and their ties go by candidate order.
constexpr std::int64_t SquarenessSteps = 1000;

std::int64_t Steps(const QuadPair& pair) {
    return std::llround(pair.squareness * double(SquarenessSteps));
}

// One connected component: its pairs as positions in the candidates, the
// two ends of each as its faces numbered from 0, and how many faces it has.
// Views into arrays shared by every component.
struct Component {
    struct Span {
        const std::uint32_t* first;
        std::size_t count;
        std::size_t size() const { return count; }
        std::uint32_t operator[](std::size_t i) const { return first[i]; }
        std::uint32_t front() const { return first[0]; }
    };
    Span pairs;
    Span ends;
    std::uint32_t nodes = 0;
};

// What matching a component needs, kept from one component to the next so
// that a file of many small parts does not allocate for each.
struct Scratch {
    std::vector<std::int64_t> steps;
    std::vector<std::int64_t> best;
    std::vector<std::uint64_t> order;
    std::vector<std::uint32_t> mate;
    std::vector<char> taken;
};

// The squarest pairs are taken first, each while both its faces are free:
// first the pairs that are the squarest of both their faces, in candidate
// order, then the others from the squarest down. While two or more faces are
// left unpaired, LEMON's maximum-cardinality matching then grows the pairing
// along augmenting paths until no pairing of the component has more pairs.
// Growing swaps pairs only along those paths, so the squarest choices
// elsewhere stay. (No pairing weighs more than half the sum, over its faces,
// of each face's squarest pair: where the first pass pairs every face, as on
// grids of split squares, the pairing is also the squarest there is.)
void MatchComponent(const std::vector<QuadPair>& candidates, const Component& component,
                    Scratch& scratch, std::vector<QuadPair>& chosen) {
    const std::size_t pairs = component.pairs.size();
    std::vector<std::int64_t>& steps = scratch.steps;
    std::vector<std::int64_t>& best = scratch.best;
    steps.resize(pairs);
    best.assign(component.nodes, -1);
    for (std::size_t i = 0; i < pairs; ++i) {
        steps[i] = Steps(candidates[component.pairs[i]]);
        for (int end = 0; end < 2; ++end) {
            std::int64_t& node = best[component.ends[2 * i + std::size_t(end)]];
            node = std::max(node, steps[i]);
        }
    }
    constexpr std::uint32_t None = ~std::uint32_t(0);
    std::vector<std::uint32_t>& mate = scratch.mate;
    mate.assign(component.nodes, None);
    std::vector<char>& taken = scratch.taken;
    taken.assign(pairs, 0);
    std::uint32_t unpaired = component.nodes;
    const auto take = [&](std::size_t i) {
        const std::uint32_t u = component.ends[2 * i];
        const std::uint32_t v = component.ends[2 * i + 1];
        if (mate[u] == None && mate[v] == None) {
            mate[u] = v;
            mate[v] = u;
            taken[i] = 1;
            unpaired -= 2;
        }
    };
    for (std::size_t i = 0; i < pairs; ++i) {
        if (steps[i] == best[component.ends[2 * i]] &&
            steps[i] == best[component.ends[2 * i + 1]]) {
            take(i);
        }
    }
    if (unpaired >= 2) {
        // The rest from the squarest down, ties in candidate order: the step
        // and the position in one key.
        std::vector<std::uint64_t>& order = scratch.order;
        order.clear();
        for (std::size_t i = 0; i < pairs; ++i) {
            if (mate[component.ends[2 * i]] == None && mate[component.ends[2 * i + 1]] == None) {
                order.push_back((std::uint64_t(SquarenessSteps - steps[i]) << 32) | i);
            }
        }
        std::sort(order.begin(), order.end());
        for (const std::uint64_t key : order) {
            take(std::uint32_t(key));
        }
    }
    // An augmenting path joins two unpaired faces.
    if (unpaired >= 2) {
        Graph graph;
        graph.reserveNode(int(component.nodes));
        graph.reserveEdge(int(component.pairs.size()));
        for (std::uint32_t i = 0; i < component.nodes; ++i) {
            graph.addNode();
        }
        Graph::EdgeMap<bool> start(graph, false);
        for (std::size_t i = 0; i < component.pairs.size(); ++i) {
            const auto edge = graph.addEdge(graph.nodeFromId(int(component.ends[2 * i])),
                                            graph.nodeFromId(int(component.ends[2 * i + 1])));
            start[edge] = taken[i] != 0;
        }
        lemon::MaxMatching<Graph> matching(graph);
        matching.matchingInit(start);
        matching.startSparse();
        for (std::size_t i = 0; i < component.pairs.size(); ++i) {
            taken[i] = matching.matching(graph.edgeFromId(int(i))) ? 1 : 0;
        }
    }
    for (std::size_t i = 0; i < component.pairs.size(); ++i) {
        if (taken[i] != 0) {
            chosen.push_back(candidates[component.pairs[i]]);
        }
    }
}

} // namespace

const char* BestPairing(const std::vector<QuadPair>& candidates, std::vector<QuadPair>& chosen) {
    try {
        chosen.clear();
        if (candidates.empty()) {
            return nullptr;
        }
        // Components over face positions; the largest position bounds them.
        std::int32_t last = 0;
        for (const QuadPair& pair : candidates) {
            last = std::max({last, pair.carrier->index, pair.absorbed->index});
        }
        const std::size_t faces = std::size_t(last) + 1;
        DisjointSets components(faces);
        for (const QuadPair& pair : candidates) {
            components.Join(std::size_t(pair.carrier->index), std::size_t(pair.absorbed->index));
        }
        // The pairs grouped by component, each group in candidate order.
        constexpr std::uint32_t None = ~std::uint32_t(0);
        std::vector<std::uint32_t> componentOf(faces, None);
        std::vector<std::uint32_t> pairComponent(candidates.size());
        std::vector<std::size_t> start;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const std::size_t root = components.Find(std::size_t(candidates[i].carrier->index));
            if (componentOf[root] == None) {
                componentOf[root] = std::uint32_t(start.size());
                start.push_back(0);
            }
            pairComponent[i] = componentOf[root];
            ++start[componentOf[root]];
        }
        std::size_t sum = 0;
        for (std::size_t& first : start) {
            sum += std::exchange(first, sum);
        }
        std::vector<std::uint32_t> pairs(candidates.size());
        std::vector<std::size_t> next = start;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            pairs[next[pairComponent[i]]++] = std::uint32_t(i);
        }
        // Each component's faces numbered in order of first appearance.
        std::vector<std::uint32_t> nodeOf(faces, None);
        std::vector<std::uint32_t> ends(2 * candidates.size());
        Scratch scratch;
        for (std::size_t c = 0; c < start.size(); ++c) {
            const std::size_t first = start[c];
            const std::size_t count = (c + 1 < start.size() ? start[c + 1] : pairs.size()) - first;
            Component component{
                {pairs.data() + first, count}, {ends.data() + 2 * first, 2 * count}, 0};
            for (std::size_t k = first; k < first + count; ++k) {
                const QuadPair& pair = candidates[pairs[k]];
                for (int end = 0; end < 2; ++end) {
                    const Face* face = end == 0 ? pair.carrier : pair.absorbed;
                    std::uint32_t& node = nodeOf[std::size_t(face->index)];
                    if (node == None) {
                        node = component.nodes++;
                    }
                    ends[2 * k + std::size_t(end)] = node;
                }
            }
            if (count == 1) {
                chosen.push_back(candidates[component.pairs.front()]);
            } else {
                MatchComponent(candidates, component, scratch, chosen);
            }
        }
        return nullptr;
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
}

} // namespace quadwise
