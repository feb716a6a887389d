// Items numbered from 0 gathered into sets by joining two at a time; each set
// is known by one of its items. Finding halves the path it walks, so a run of
// joins and finds costs nearly linear time.
#pragma once

#include <cstddef>
#include <numeric>
#include <vector>

namespace quadwise {

class DisjointSets {
  public:
    explicit DisjointSets(std::size_t count) : parent(count) {
        std::iota(parent.begin(), parent.end(), std::size_t(0));
    }
    std::size_t Find(std::size_t item) {
        while (parent[item] != item) {
            parent[item] = parent[parent[item]];
            item = parent[item];
        }
        return item;
    }
    void Join(std::size_t a, std::size_t b) { parent[Find(a)] = Find(b); }

  private:
    std::vector<std::size_t> parent;
};

} // namespace quadwise
