// Object and PolyFace records: the fresh object as its dump shows it, the
// factory under memory exhaustion, and a destroyed root taking its whole
// hierarchy and every table with it.
#include "mesh/Object.h"
#include "mesh/PolyFace.h"
#include "system/System.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

using namespace quadwise;

namespace {

// Restores the default budget on scope exit, so a failing ASSERT that returns early does not leave
// later tests under a small budget.
struct BudgetGuard {
    ~BudgetGuard() { SetMemoryBudget(DefaultMemoryBudget); }
};

// Dump output of a new PolyFace: name "Default", identity axes, unit size and no coordinate lines.
const char* const FreshDump = "Object 'Default', 0 points, 0 edges, 0 faces\n"
                              "Axis.org   = (0.000000,0.000000,0.000000)\n"
                              "Axis.dir.x = (1.000000,0.000000,0.000000)\n"
                              "Axis.dir.y = (0.000000,1.000000,0.000000)\n"
                              "Axis.dir.z = (0.000000,0.000000,1.000000)\n"
                              "Axis.size  = (1.000000,1.000000,1.000000)\n"
                              "Point Coordinates\n";

// Returns what Dump prints to stdout at the given indent level.
std::string Dumped(Object& object, std::int32_t indent) {
    testing::internal::CaptureStdout();
    object.Dump(indent);
    return testing::internal::GetCapturedStdout();
}

// Fills every table of object with a few records, as loading and BuildTopology
// would, so that destruction has something of each kind to release.
void FillTables(PolyFace& object, bool withQuad) {
    // SetSize reports success as 1.
    ASSERT_EQ(object.points.SetSize(4), 1);
    ASSERT_EQ(object.edges.SetSize(5), 1);
    ASSERT_EQ(object.faces.SetSize(2), 1);
    ASSERT_EQ(object.pointTable.SetSize(4), 1);
    ASSERT_EQ(object.edgeTable.SetSize(5), 1);
    ASSERT_EQ(object.faceTable.SetSize(2), 1);
    for (std::int32_t i = 0; i < object.faceTable.count; ++i) {
        // Every face starts with a null quad so that face 0 is the only face holding a quad, and
        // only when withQuad is set.
        object.faceTable[i]->quad = nullptr;
    }
    if (withQuad) {
        // The quad comes from the object's own allocator, so the memory checks after deletion
        // cover it as well.
        object.faceTable[0]->quad = object.NewQuad();
        ASSERT_NE(object.faceTable[0]->quad, nullptr);
    }
}

} // namespace

TEST(PolyFace, FreshObjectDumpsDefaultNameIdentityFrameAndNoPoints) {
    const std::uint64_t start = MemoryInUse();
    Object* object = CreatePolyFace();
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->name, "Default");
    EXPECT_EQ(object->parent, nullptr);
    EXPECT_EQ(Dumped(*object, 0), FreshDump);

    // Builds the expected output for indent 2: four spaces before each line, two per level as the
    // indent-1 test shows. This relies on every line of FreshDump ending in '\n'; otherwise strchr
    // would return null.
    std::string indented;
    for (const char* line = FreshDump; *line != 0;) {
        const char* end = std::strchr(line, '\n') + 1;
        indented += "    " + std::string(line, end);
        line = end;
    }
    EXPECT_EQ(Dumped(*object, 2), indented);
    delete object;
    // Deleting the object returns every byte it allocated.
    EXPECT_EQ(MemoryInUse(), start);
}

TEST(PolyFace, DumpListsThePointTableInOrder) {
    PolyFace object;
    std::strcpy(object.name, "Cube");
    ASSERT_EQ(object.pointTable.SetSize(2), 1);
    *object.pointTable[0] = Point{{1.5f, -2.0f, 0.25f}, 0, 0};
    *object.pointTable[1] = Point{{0.1f, 100.0f, -0.0f}, 1, 0};
    // The header's point count follows points (3), while the coordinate lines follow pointTable
    // (2), so the dump shows 3 points and lists only two.
    ASSERT_EQ(object.points.SetSize(3), 1);
    EXPECT_EQ(Dumped(object, 1), "  Object 'Cube', 3 points, 0 edges, 0 faces\n"
                                 "  Axis.org   = (0.000000,0.000000,0.000000)\n"
                                 "  Axis.dir.x = (1.000000,0.000000,0.000000)\n"
                                 "  Axis.dir.y = (0.000000,1.000000,0.000000)\n"
                                 "  Axis.dir.z = (0.000000,0.000000,1.000000)\n"
                                 "  Axis.size  = (1.000000,1.000000,1.000000)\n"
                                 "  Point Coordinates\n"
                                 "  (1.500000,-2.000000,0.250000)\n"
                                 "  (0.100000,100.000000,-0.000000)\n");
}

TEST(PolyFace, CreatePolyFaceGivesNoneWhenMemoryIsExhausted) {
    BudgetGuard guard;
    const std::uint64_t start = MemoryInUse();
    // Half a PolyFace cannot fit, so the factory must fail and hold nothing afterwards.
    SetMemoryBudget(start + sizeof(PolyFace) / 2);
    EXPECT_EQ(CreatePolyFace(), nullptr);
    EXPECT_EQ(MemoryInUse(), start);
    // Reset here so the second creation succeeds; the guard still covers an early exit.
    SetMemoryBudget(DefaultMemoryBudget);
    Object* object = CreatePolyFace();
    EXPECT_NE(object, nullptr);
    delete object;
    EXPECT_EQ(MemoryInUse(), start);
}

TEST(Object, ConstructedWithParentIsAppendedToItsChildren) {
    const std::uint64_t start = MemoryInUse();
    Object* root = CreatePolyFace();
    ASSERT_NE(root, nullptr);
    auto* first = new Object(root);
    auto* second = new Object(root);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->parent, root);
    EXPECT_EQ(root->children.First(), first);
    EXPECT_EQ(first->next, second);
    // Children are appended in construction order, and the last one links to the list's end
    // sentinel, not to null.
    EXPECT_EQ(second->next, &root->children.endSentinel);
    EXPECT_STREQ(second->name, "Default");
    // Deleting the root also releases both children, as the memory check shows.
    delete root;
    EXPECT_EQ(MemoryInUse(), start);
}

TEST(PolyFace, DestroyingTheRootReleasesEveryObjectAndTable) {
    const std::uint64_t start = MemoryInUse();
    auto* root = static_cast<PolyFace*>(CreatePolyFace());
    auto* child = static_cast<PolyFace*>(CreatePolyFace());
    auto* grandchild = static_cast<PolyFace*>(CreatePolyFace());
    ASSERT_NE(root, nullptr);
    ASSERT_NE(child, nullptr);
    ASSERT_NE(grandchild, nullptr);
    AddChild(root, child);
    AddChild(child, grandchild);
    FillTables(*root, true);
    FillTables(*child, false);
    FillTables(*grandchild, true);
    // The filled tables must hold memory, or the equality after deletion would prove nothing.
    ASSERT_GT(MemoryInUse(), start);

    // A single delete of the root must release all three objects, their six tables each and both
    // quads.
    delete root;
    EXPECT_EQ(MemoryInUse(), start);
}
