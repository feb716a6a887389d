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

namespace quadwise {

namespace {

// Squareness in steps of a thousandth: integer weights keep the matching's
// duals exact.
constexpr std::int64_t SquarenessSteps = 1000;

class Components {
  public:
    explicit Components(std::size_t count) : parent(count) {
        std::iota(parent.begin(), parent.end(), std::size_t(0));
    }
    std::size_t Find(std::size_t node) {
        while (parent[node] != node) {
            parent[node] = parent[parent[node]];
            node = parent[node];
        }
        return node;
    }
    void Unite(std::size_t a, std::size_t b) { parent[Find(a)] = Find(b); }

  private:
    std::vector<std::size_t> parent;
};

// The pairs of one component, given as positions in candidates, into chosen.
void MatchComponent(const std::vector<QuadPair>& candidates, const std::vector<std::size_t>& pairs,
                    std::vector<QuadPair>& chosen) {
    if (pairs.size() == 1) {
        chosen.push_back(candidates[pairs.front()]);
        return;
    }
    lemon::SmartGraph graph;
    graph.reserveEdge(int(pairs.size()));
    // The faces of the component as nodes, by their table positions.
    std::vector<std::int32_t> faces;
    faces.reserve(pairs.size() * 2);
    for (std::size_t pair : pairs) {
        faces.push_back(candidates[pair].carrier->index);
        faces.push_back(candidates[pair].absorbed->index);
    }
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    graph.reserveNode(int(faces.size()));
    std::vector<lemon::SmartGraph::Node> nodes;
    nodes.reserve(faces.size());
    for (std::size_t i = 0; i < faces.size(); ++i) {
        nodes.push_back(graph.addNode());
    }
    auto node = [&](const Face* face) {
        return nodes[std::size_t(std::lower_bound(faces.begin(), faces.end(), face->index) -
                                 faces.begin())];
    };
    // One more pair outweighs the squareness of every pair a matching of
    // the component can hold.
    const std::int64_t onePair = SquarenessSteps * std::int64_t(faces.size() / 2 + 1);
    lemon::SmartGraph::EdgeMap<std::int64_t> weight(graph);
    for (std::size_t pair : pairs) {
        const QuadPair& candidate = candidates[pair];
        const auto edge = graph.addEdge(node(candidate.carrier), node(candidate.absorbed));
        weight[edge] = onePair + std::llround(candidate.squareness * double(SquarenessSteps));
    }
    lemon::MaxWeightedMatching<lemon::SmartGraph, lemon::SmartGraph::EdgeMap<std::int64_t>>
        matching(graph, weight);
    matching.run();
    // Edges were added in the order of pairs, so edge i is pair i.
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (matching.matching(graph.edgeFromId(int(i)))) {
            chosen.push_back(candidates[pairs[i]]);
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
        Components components(std::size_t(last) + 1);
        for (const QuadPair& pair : candidates) {
            components.Unite(std::size_t(pair.carrier->index), std::size_t(pair.absorbed->index));
        }
        // The pairs grouped by component, each group in candidate order.
        std::vector<std::size_t> order(candidates.size());
        std::vector<std::size_t> root(candidates.size());
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            order[i] = i;
            root[i] = components.Find(std::size_t(candidates[i].carrier->index));
        }
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return root[a] < root[b]; });
        std::vector<std::size_t> pairs;
        for (std::size_t begin = 0; begin < order.size();) {
            std::size_t end = begin;
            pairs.clear();
            while (end < order.size() && root[order[end]] == root[order[begin]]) {
                pairs.push_back(order[end++]);
            }
            MatchComponent(candidates, pairs, chosen);
            begin = end;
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
