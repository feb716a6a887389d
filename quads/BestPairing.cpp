#include "quads/BestPairing.h"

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
#include <numeric>
#include <utility>

namespace quadwise {

namespace {

using Graph = lemon::SmartGraph;

// Squareness in steps of a thousandth: integer weights keep the matching's
// duals exact.
constexpr std::int64_t SquarenessSteps = 1000;

std::int64_t Steps(const QuadPair& pair) {
    return std::llround(pair.squareness * double(SquarenessSteps));
}

class Components {
  public:
    explicit Components(std::size_t count) : parent(count) {
        std::iota(parent.begin(), parent.end(), std::uint32_t(0));
    }
    std::uint32_t Find(std::uint32_t node) {
        while (parent[node] != node) {
            parent[node] = parent[parent[node]];
            node = parent[node];
        }
        return node;
    }
    void Unite(std::uint32_t a, std::uint32_t b) { parent[Find(a)] = Find(b); }

  private:
    std::vector<std::uint32_t> parent;
};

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

// What every component's shortcut needs, kept from one to the next so that a
// file of many small parts does not allocate for each.
struct Scratch {
    std::vector<std::int64_t> best;
    std::vector<std::uint32_t> bestPairs;
    std::vector<std::uint32_t> mate;
    std::vector<std::uint32_t> taken;
};

// Whether a matching that leaves the given faces unpaired meets the bound
// below: none unpaired, or, with an odd count, one whose best is the least.
template <typename Unpaired>
bool MeetsBound(const std::vector<std::int64_t>& best, Unpaired unpaired) {
    std::uint32_t count = 0;
    std::uint32_t left = 0;
    for (std::uint32_t i = 0; i < best.size(); ++i) {
        if (unpaired(i)) {
            ++count;
            left = i;
        }
    }
    return count == 0 || (count == 1 && best[left] == *std::min_element(best.begin(), best.end()));
}

// The shortcut that settles most components at a fraction of the weighted
// matching's cost. No matching weighs more than half the sum, over its
// faces, of each face's best pair; so a matching made only of pairs that are
// the best of both their faces, and that leaves no face (or, with an odd
// count, one face whose best is the least of all) unpaired, is a best one.
// Such a matching is sought among those pairs, first taking them as they
// come, then by cardinality; false when neither meets the bound.
bool MatchBestPairs(const std::vector<QuadPair>& candidates, const Component& component,
                    Scratch& scratch, std::vector<QuadPair>& chosen) {
    std::vector<std::int64_t>& best = scratch.best;
    best.assign(component.nodes, -1);
    for (std::size_t i = 0; i < component.pairs.size(); ++i) {
        const std::int64_t steps = Steps(candidates[component.pairs[i]]);
        for (int end = 0; end < 2; ++end) {
            std::int64_t& node = best[component.ends[2 * i + std::size_t(end)]];
            node = std::max(node, steps);
        }
    }
    // The pairs that are the best of both their faces, as positions in the component.
    std::vector<std::uint32_t>& bestPairs = scratch.bestPairs;
    bestPairs.clear();
    for (std::size_t i = 0; i < component.pairs.size(); ++i) {
        const std::int64_t steps = Steps(candidates[component.pairs[i]]);
        if (steps == best[component.ends[2 * i]] && steps == best[component.ends[2 * i + 1]]) {
            bestPairs.push_back(std::uint32_t(i));
        }
    }
    constexpr std::uint32_t None = ~std::uint32_t(0);
    std::vector<std::uint32_t>& mate = scratch.mate;
    mate.assign(component.nodes, None);
    std::vector<std::uint32_t>& taken = scratch.taken;
    taken.clear();
    for (std::uint32_t i : bestPairs) {
        const std::uint32_t u = component.ends[2 * i];
        const std::uint32_t v = component.ends[2 * i + 1];
        if (mate[u] == None && mate[v] == None) {
            mate[u] = v;
            mate[v] = u;
            taken.push_back(i);
        }
    }
    if (!MeetsBound(best, [&](std::uint32_t node) { return mate[node] == None; })) {
        Graph graph;
        graph.reserveNode(int(component.nodes));
        for (std::uint32_t i = 0; i < component.nodes; ++i) {
            graph.addNode();
        }
        for (std::uint32_t i : bestPairs) {
            graph.addEdge(graph.nodeFromId(int(component.ends[2 * i])),
                          graph.nodeFromId(int(component.ends[2 * i + 1])));
        }
        lemon::MaxMatching<Graph> matching(graph);
        matching.greedyInit();
        matching.startSparse();
        if (!MeetsBound(best, [&](std::uint32_t node) {
                return matching.mate(graph.nodeFromId(int(node))) == lemon::INVALID;
            })) {
            return false;
        }
        taken.clear();
        for (std::size_t k = 0; k < bestPairs.size(); ++k) {
            if (matching.matching(graph.edgeFromId(int(k)))) {
                taken.push_back(bestPairs[k]);
            }
        }
    }
    for (std::uint32_t i : taken) {
        chosen.push_back(candidates[component.pairs[i]]);
    }
    return true;
}

// A maximum-weight matching of the component. One more pair outweighs the
// squareness of every pair a matching of the component can hold, so the
// number of quads comes first.
void MatchWeighted(const std::vector<QuadPair>& candidates, const Component& component,
                   std::vector<QuadPair>& chosen) {
    Graph graph;
    graph.reserveNode(int(component.nodes));
    graph.reserveEdge(int(component.pairs.size()));
    for (std::uint32_t i = 0; i < component.nodes; ++i) {
        graph.addNode();
    }
    const std::int64_t onePair = SquarenessSteps * (std::int64_t(component.nodes / 2) + 1);
    Graph::EdgeMap<std::int64_t> weight(graph);
    for (std::size_t i = 0; i < component.pairs.size(); ++i) {
        const auto edge = graph.addEdge(graph.nodeFromId(int(component.ends[2 * i])),
                                        graph.nodeFromId(int(component.ends[2 * i + 1])));
        weight[edge] = onePair + Steps(candidates[component.pairs[i]]);
    }
    lemon::MaxWeightedMatching<Graph, Graph::EdgeMap<std::int64_t>> matching(graph, weight);
    matching.run();
    for (std::size_t i = 0; i < component.pairs.size(); ++i) {
        if (matching.matching(graph.edgeFromId(int(i)))) {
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
        Components components(faces);
        for (const QuadPair& pair : candidates) {
            components.Unite(std::uint32_t(pair.carrier->index),
                             std::uint32_t(pair.absorbed->index));
        }
        // The pairs grouped by component, each group in candidate order.
        constexpr std::uint32_t None = ~std::uint32_t(0);
        std::vector<std::uint32_t> componentOf(faces, None);
        std::vector<std::uint32_t> pairComponent(candidates.size());
        std::vector<std::size_t> start;
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            const std::uint32_t root = components.Find(std::uint32_t(candidates[i].carrier->index));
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
            } else if (!MatchBestPairs(candidates, component, scratch, chosen)) {
                MatchWeighted(candidates, component, chosen);
            }
        }
        std::sort(chosen.begin(), chosen.end(), [](const QuadPair& a, const QuadPair& b) {
            return a.carrier->index < b.carrier->index;
        });
        return nullptr;
    } catch (const std::bad_alloc&) {
        return OutOfMemory;
    }
}

} // namespace quadwise
