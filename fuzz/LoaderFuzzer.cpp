// The TDDD loader alone on hostile input, many times faster than a whole
// conversion: what it returns must keep the promises the stages rely on.
#include "FuzzSupport.h"

#include "imagine/ImagineLoader.h"
#include "mesh/PolyFace.h"
#include "system/System.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace quadwise;

namespace {

// Every name of the tree is terminated and not empty; the root's indices lie
// within its tables. The walk keeps its own stack: a file may nest deeply.
void CheckTree(const Object& root) {
    // Only the root's own tables are range-checked here; the children's tables are not. Each
    // edge's two point indices must lie in [0, points.count).
    for (std::int32_t i = 0; i < root.edges.count; ++i) {
        const IndexedEdge& edge = *root.edges[i];
        if (edge.point0 < 0 || edge.point0 >= root.points.count || edge.point1 < 0 ||
            edge.point1 >= root.points.count) {
            fuzzsupport::Fail("root edge " + std::to_string(i) + " names a point out of range");
        }
    }
    for (std::int32_t i = 0; i < root.faces.count; ++i) {
        const IndexedFace& face = *root.faces[i];
        // Each of a face's three edge indices must lie in [0, edges.count), so a face naming edge
        // 3 in a table of three edges fails.
        for (std::int32_t edge : {face.edge0, face.edge1, face.edge2}) {
            if (edge < 0 || edge >= root.edges.count) {
                fuzzsupport::Fail("root face " + std::to_string(i) + " names an edge out of range");
            }
        }
    }
    // A depth-first walk with an explicit stack, so a deeply nested file cannot overflow the call
    // stack; the visiting order does not matter.
    std::vector<const Object*> pending{&root};
    while (!pending.empty()) {
        const Object* object = pending.back();
        pending.pop_back();
        // A zero anywhere within the fixed name array counts as the terminator.
        if (std::memchr(object->name, 0, sizeof object->name) == nullptr) {
            fuzzsupport::Fail("an object name without a terminating zero");
        }
        if (object->name[0] == 0) {
            fuzzsupport::Fail("an empty object name");
        }
        // The link whose next is null ends the walk and is never treated as a child.
        for (const Link* link = object->children.First(); link->next != nullptr;
             link = link->next) {
            const auto* child = static_cast<const Object*>(static_cast<const Node*>(link));
            if (child->parent != object) {
                fuzzsupport::Fail("a child whose parent is another object");
            }
            pending.push_back(child);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::SetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::WriteInput(data, size);
    // Taken before the loader's scope opens, so everything the loader and the returned tree
    // allocate from the budget shows up in the comparison below.
    const std::uint64_t held = MemoryInUse();
    {
        ImagineLoader loader;
        loader.createObject = CreatePolyFace;
        Object* root = loader.Load(fuzzsupport::InputPath().c_str());
        if (root != nullptr) {
            // A load that returns an object must not also report an error.
            if (loader.error != nullptr) {
                fuzzsupport::Fail(std::string("an object together with the error ") + loader.error);
            }
            if (root->parent != nullptr) {
                fuzzsupport::Fail("the root has a parent");
            }
            CheckTree(*root);
            // Deleted inside the scope, so the tree's release is counted before the budget check.
            delete root;
        }
    }
    // Any difference fails: held 1000 and 1040 afterwards reports 40 bytes kept.
    if (MemoryInUse() != held) {
        fuzzsupport::Fail("loading kept " + std::to_string(MemoryInUse() - held) +
                          " bytes of the memory budget");
    }
    return 0;
}
