// The object hierarchy: list walks between the sentinels, the order in which a
// tree destroys its children, and a child destroyed on its own leaving its
// parent's list intact.
#include "mesh/Tree.h"
#include "system/System.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

using namespace quadwise;

namespace {

std::vector<Tree*> Walk(const List& list) {
    std::vector<Tree*> visited;
    for (Link* link = list.First(); link->next != nullptr; link = link->next) {
        visited.push_back(static_cast<Tree*>(static_cast<Node*>(link)));
        if (visited.size() > 100) {
            ADD_FAILURE() << "the walk does not end";
            break;
        }
    }
    return visited;
}

bool Contains(const List& list, const Tree* tree) {
    for (Tree* element : Walk(list)) {
        if (element == tree) {
            return true;
        }
    }
    return false;
}

// Records its destruction with what the hierarchy looked like at that moment:
// how many siblings (itself included) its parent still lists, and whether the
// parent is still linked under the grandparent.
class RecordingTree : public Tree {
  public:
    RecordingTree(std::string name, std::vector<std::string>& log)
        : name(std::move(name)), log(log) {}
    ~RecordingTree() override {
        std::string entry = name;
        if (parent != nullptr) {
            entry += " siblings=" + std::to_string(Walk(parent->children).size());
            if (parent->parent != nullptr) {
                entry += Contains(parent->parent->children, parent) ? " parent linked"
                                                                    : " parent unlinked";
            }
        }
        log.push_back(entry);
    }

  private:
    std::string name;
    std::vector<std::string>& log;
};

} // namespace

TEST(List, WalkOfEmptyListVisitsNothing) {
    List list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_TRUE(Walk(list).empty());
    EXPECT_EQ(list.headSentinel.next, &list.endSentinel);
    EXPECT_EQ(list.endSentinel.prev, &list.headSentinel);
    EXPECT_EQ(list.headSentinel.prev, nullptr);
    EXPECT_EQ(list.endSentinel.next, nullptr);
}

TEST(Tree, AddChildAppendsInOrderBetweenTheSentinels) {
    const std::uint64_t start = MemoryInUse();
    std::vector<std::string> log;
    {
        Tree root;
        auto* k1 = new RecordingTree("K1", log);
        auto* k2 = new RecordingTree("K2", log);
        auto* k3 = new RecordingTree("K3", log);
        EXPECT_EQ(k1->next, nullptr);
        EXPECT_EQ(k1->prev, nullptr);
        AddChild(&root, k1);
        AddChild(&root, k2);
        AddChild(&root, k3);

        EXPECT_EQ(Walk(root.children), (std::vector<Tree*>{k1, k2, k3}));
        EXPECT_EQ(k1->prev, &root.children.headSentinel);
        EXPECT_EQ(k1->next, k2);
        EXPECT_EQ(k2->prev, k1);
        EXPECT_EQ(k2->next, k3);
        EXPECT_EQ(k3->prev, k2);
        EXPECT_EQ(k3->next, &root.children.endSentinel);
        EXPECT_EQ(root.children.headSentinel.next, k1);
        EXPECT_EQ(root.children.endSentinel.prev, k3);
        for (Tree* child :
             {static_cast<Tree*>(k1), static_cast<Tree*>(k2), static_cast<Tree*>(k3)}) {
            EXPECT_EQ(child->parent, &root);
        }
        EXPECT_EQ(root.parent, nullptr);
    }
    EXPECT_EQ(log.size(), 3u);
    EXPECT_EQ(MemoryInUse(), start);
}

TEST(Tree, DestroysChildrenFirstToLastThenUnlinksItself) {
    const std::uint64_t start = MemoryInUse();
    std::vector<std::string> log;
    Tree grandparent;
    auto* tree = new RecordingTree("T", log);
    AddChild(&grandparent, tree);
    for (const char* name : {"K1", "K2", "K3"}) {
        AddChild(tree, new RecordingTree(name, log));
    }
    ASSERT_EQ(Walk(grandparent.children), (std::vector<Tree*>{tree}));

    delete tree;

    // The tree's own entry comes first: a derived destructor runs before the
    // Tree part. Each child is unlinked as it goes, and the tree stays under
    // the grandparent until every child is gone.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "T siblings=1",
                       "K1 siblings=3 parent linked",
                       "K2 siblings=2 parent linked",
                       "K3 siblings=1 parent linked",
                   }));
    EXPECT_TRUE(grandparent.children.IsEmpty());
    EXPECT_EQ(grandparent.children.endSentinel.prev, &grandparent.children.headSentinel);
    EXPECT_EQ(MemoryInUse(), start);
}

TEST(Tree, ChildDestroyedDirectlyLeavesItsParent) {
    const std::uint64_t start = MemoryInUse();
    std::vector<std::string> log;
    auto* root = new RecordingTree("R", log);
    auto* k1 = new RecordingTree("K1", log);
    auto* k2 = new RecordingTree("K2", log);
    auto* k3 = new RecordingTree("K3", log);
    AddChild(root, k1);
    AddChild(root, k2);
    AddChild(root, k3);

    delete k2;
    EXPECT_EQ(Walk(root->children), (std::vector<Tree*>{k1, k3}));
    EXPECT_EQ(k1->next, k3);
    EXPECT_EQ(k3->prev, k1);

    delete k3; // the last child: the end sentinel takes its place
    EXPECT_EQ(Walk(root->children), (std::vector<Tree*>{k1}));
    EXPECT_EQ(k1->next, &root->children.endSentinel);
    EXPECT_EQ(root->children.endSentinel.prev, k1);

    delete root;
    EXPECT_EQ(log,
              (std::vector<std::string>{"K2 siblings=3", "K3 siblings=2", "R", "K1 siblings=1"}));
    EXPECT_EQ(MemoryInUse(), start);
}

TEST(Node, RemoveOnUnlinkedNodeChangesNothing) {
    Node node;
    node.Remove();
    EXPECT_EQ(node.next, nullptr);
    EXPECT_EQ(node.prev, nullptr);
}

TEST(Node, DumpIndentsTwoSpacesPerLevelAndPrintsTheAddress) {
    Node node;
    Tree tree;
    auto* child = new Tree;
    AddChild(&tree, child);
    List list;
    struct Case {
        const char* word;
        const void* address;
        std::int32_t indent;
        std::size_t spaces;
    };
    const Case cases[] = {
        {"Node", &node, 0, 0}, {"Node", &node, 3, 6}, {"Node", &node, -2, 0},
        {"Tree", &tree, 1, 2}, {"List", &list, 3, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.word << " indent " << c.indent);
        testing::internal::CaptureStdout();
        if (c.address == &node) {
            node.Dump(c.indent);
        } else if (c.address == &tree) {
            tree.Dump(c.indent); // one line: the children are not dumped
        } else {
            list.Dump(c.indent);
        }
        std::string out = testing::internal::GetCapturedStdout();
        std::smatch match;
        ASSERT_TRUE(std::regex_match(
            out, match, std::regex("( *)" + std::string(c.word) + " at ([0-9a-f]{8,})\n")))
            << out;
        EXPECT_EQ(match[1].length(), std::ptrdiff_t(c.spaces));
        EXPECT_EQ(std::strtoull(match[2].str().c_str(), nullptr, 16),
                  reinterpret_cast<std::uintptr_t>(c.address));
    }
}

TEST(Tree, DeepHierarchyIsDestroyedWithoutExhaustingTheStack) {
    // A file can nest object descriptions far deeper than a recursive
    // destruction could follow (a million levels overflow an 8 MiB stack at
    // a few dozen bytes a frame); every level must still be released.
    const std::uint64_t start = MemoryInUse();
    constexpr int Depth = 1000000;
    Tree* root = new Tree;
    ASSERT_NE(root, nullptr);
    Tree* deepest = root;
    for (int i = 0; i < Depth; ++i) {
        Tree* child = new Tree;
        ASSERT_NE(child, nullptr);
        AddChild(deepest, child);
        deepest = child;
    }
    delete root;
    EXPECT_EQ(MemoryInUse(), start);
}
