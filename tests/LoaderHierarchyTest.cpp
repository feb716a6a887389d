// The TDDD loader as a whole: which files it accepts, how DESC/TOBJ brackets
// nest objects, what a memory failure or a bad index leaves behind, and that
// corrupt sizes and cut files end the walk.
#include "imagine/ImagineLoader.h"
#include "mesh/PolyFace.h"
#include "support/LoaderFiles.h"
#include "system/System.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace quadwise;

namespace {

// A triangle over points 0, 1 and 2, with edges 0-1, 1-2 and 2-0.
const std::vector<Point3> ThreePoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
const std::vector<EdgePair> TriangleEdges = {{0, 1}, {1, 2}, {2, 0}};

// A one-face object named "Tri" for MakeTddd and WriteDescription to serialise.
TdddObject Triangle() {
    TdddObject triangle;
    triangle.name = "Tri";
    triangle.points = ThreePoints;
    triangle.triangles = {{0, 1, 2}};
    return triangle;
}

// "OBJ " bodies in one line: a letter is a DESC naming an object, ')' a TOBJ,
// '|' closes the "OBJ " chunk and opens the next.
std::vector<std::uint8_t> HierarchyFile(const std::string& layout) {
    // For example, "a b ) )" gives OBJ{DESC(NAME "a"), DESC(NAME "b"), TOBJ, TOBJ}. Spaces only
    // separate tokens, and each DESC holds nothing but its name.
    return MakeForm("TDDD", [&](IffBuilder& out) {
        std::size_t obj = out.Begin("OBJ ");
        for (char token : layout) {
            if (token == '|') {
                out.End(obj);
                obj = out.Begin("OBJ ");
            } else if (token == ')') {
                out.Chunk("TOBJ", {});
            } else if (token != ' ') {
                std::size_t desc = out.Begin("DESC");
                NameChunk(out, std::string(1, token));
                out.End(desc);
            }
        }
        out.End(obj);
    });
}

// The tree as text, children in brackets in list order; a child whose parent
// link does not name the object that lists it is marked with '!'.
std::string TreeText(const Object& object) {
    // Renders, for example, "a(b,c)". Any '!' makes the comparison with an expected tree fail, so
    // the tree cases also check every parent link.
    std::string text = object.name;
    std::vector<Object*> children = ChildrenOf(object);
    if (!children.empty()) {
        text += '(';
        for (std::size_t i = 0; i < children.size(); ++i) {
            if (i > 0) {
                text += ',';
            }
            if (children[i]->parent != &object) {
                text += '!';
            }
            text += TreeText(*children[i]);
        }
        text += ')';
    }
    return text;
}

// Every edge names existing points and every face existing edges.
void ExpectIndicesInRange(const Object& object) {
    // Valid indices run from 0 to count - 1, so an index equal to the count is out of range.
    for (std::int32_t i = 0; i < object.edges.count; ++i) {
        EXPECT_LT(object.edges[i]->point0, object.points.count) << "edge " << i;
        EXPECT_LT(object.edges[i]->point1, object.points.count) << "edge " << i;
        EXPECT_GE(object.edges[i]->point0, 0) << "edge " << i;
        EXPECT_GE(object.edges[i]->point1, 0) << "edge " << i;
    }
    for (std::int32_t i = 0; i < object.faces.count; ++i) {
        const IndexedFace& face = *object.faces[i];
        for (std::int32_t edge : {face.edge0, face.edge1, face.edge2}) {
            EXPECT_GE(edge, 0) << "face " << i;
            EXPECT_LT(edge, object.edges.count) << "face " << i;
        }
    }
}

// A triangle whose only child is a triangle with the given face.
std::vector<std::uint8_t> ChildWithFace(const FaceTriple& face) {
    // The outer description is the whole triangle. The inner one has the same three points and
    // edges but the given face, so index 3 is the first out-of-range edge. The two TOBJs close the
    // child, then the parent.
    return MakeForm("TDDD", [&](IffBuilder& out) {
        std::size_t obj = out.Begin("OBJ ");
        WriteDescription(out, Triangle());
        std::size_t desc = out.Begin("DESC");
        PointsChunk(out, ThreePoints);
        EdgesChunk(out, TriangleEdges);
        FacesChunk(out, {face});
        out.End(desc);
        out.Chunk("TOBJ", {});
        out.Chunk("TOBJ", {});
        out.End(obj);
    });
}

} // namespace

// Each input, and a path that does not exist, must give a null root and the single message "Bad
// file".
TEST(LoaderDriver, RejectsWhatIsNotATdddForm) {
    std::vector<std::uint8_t> lwob = MakeForm("LWOB", [](IffBuilder& out) {
        std::size_t obj = out.Begin("OBJ ");
        WriteDescription(out, Triangle());
        out.Chunk("TOBJ", {});
        out.End(obj);
    });
    std::vector<std::uint8_t> list = MakeTddd(Triangle());
    // Only the leading "FORM" is replaced, so the rest is a well-formed TDDD body under the wrong
    // group ID.
    std::memcpy(list.data(), "LIST", 4);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty file", {}},
        {"shorter than an ID", {'F', 'O', 'R'}},
        {"LIST instead of FORM", list},
        {"FORM LWOB holding a description", lwob},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded = LoadBytes(c.bytes);
        EXPECT_EQ(loaded.root, nullptr);
        EXPECT_STREQ(loaded.error, "Bad file");
    }
    SCOPED_TRACE("missing file");
    Loaded missing = LoadPath(MissingFilePath().c_str());
    EXPECT_EQ(missing.root, nullptr);
    EXPECT_STREQ(missing.error, "Bad file");
}

// A TDDD form with no description inside an OBJ chunk is not an error; it simply yields no object.
// A DESC at FORM level is not read as one.
TEST(LoaderDriver, TdddWithoutDescriptionGivesNoObjectAndNoError) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty FORM", MakeForm("TDDD", [](IffBuilder&) {})},
        {"only an unknown chunk", MakeForm("TDDD",
                                           [](IffBuilder& out) {
                                               out.Chunk("INFO", {1, 2, 3});
                                           })},
        {"OBJ with only TOBJ", MakeForm("TDDD",
                                        [](IffBuilder& out) {
                                            std::size_t obj = out.Begin("OBJ ");
                                            out.Chunk("TOBJ", {});
                                            out.End(obj);
                                        })},
        {"DESC outside OBJ",
         MakeForm("TDDD", [](IffBuilder& out) { WriteDescription(out, Triangle()); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded = LoadBytes(c.bytes);
        EXPECT_EQ(loaded.root, nullptr);
        EXPECT_EQ(loaded.error, nullptr);
    }
}

// With one description there is nothing to nest, so the root has no parent or children, and its
// tables match the triangle: 3, 3 and 1.
TEST(LoaderDriver, SingleDescriptionBecomesTheRoot) {
    Loaded loaded = LoadBytes(MakeTddd(Triangle()));
    ASSERT_NE(loaded.root, nullptr);
    EXPECT_EQ(loaded.error, nullptr);
    EXPECT_STREQ(loaded.root->name, "Tri");
    EXPECT_EQ(loaded.root->parent, nullptr);
    EXPECT_TRUE(loaded.root->children.IsEmpty());
    EXPECT_EQ(loaded.root->points.count, 3);
    EXPECT_EQ(loaded.root->edges.count, 3);
    EXPECT_EQ(loaded.root->faces.count, 1);
    // The conversion run relies on getting a PolyFace from the callback.
    EXPECT_NE(dynamic_cast<PolyFace*>(loaded.root.get()), nullptr);
}

TEST(LoaderHierarchy, DescAndTobjBracketsNestObjects) {
    struct Case {
        const char* layout;
        const char* tree;
    };
    // In ") a ) ) ) b c ) )", the leading and trailing surplus TOBJs are ignored. 'a' is closed
    // and then replaced by 'b', which holds 'c'.
    const Case cases[] = {
        {"a b ) c ) )", "a(b,c)"},
        {"a b ) )", "a(b)"},
        {"a b c ) ) d ) )", "a(b(c),d)"},
        // The last top-level description wins, across "OBJ " chunks too.
        {"a ) | b )", "b"},
        {"a ) b c ) )", "b(c)"},
        // A description left open still builds.
        {"a", "a"},
        {"a b", "a(b)"},
        // Surplus TOBJ at top level must not unbalance the brackets that follow.
        {") a ) ) ) b c ) )", "b(c)"},
        {"a ) ) | ) b )", "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        // Memory in use must return to this value once the Loaded result is destroyed, which
        // covers roots the loader replaced.
        std::uint64_t start = MemoryInUse();
        {
            Loaded loaded = LoadBytes(HierarchyFile(c.layout));
            EXPECT_EQ(loaded.error, nullptr);
            ASSERT_NE(loaded.root, nullptr);
            EXPECT_EQ(loaded.root->parent, nullptr);
            EXPECT_EQ(TreeText(*loaded.root), c.tree);
        }
        // Replaced roots are released by the loader, the rest with the root.
        EXPECT_EQ(MemoryInUse(), start);
    }
}

TEST(LoaderHierarchy, DeepNestingGrowsTheParentStack) {
    // Deeper than the 64 entries the parent stack starts with.
    constexpr int Depth = 150;
    // 150 letters cycling a to z each open a description, and 150 ')' close them, so each object
    // has exactly one child.
    std::string layout;
    for (int i = 0; i < Depth; ++i) {
        layout += char('a' + i % 26);
    }
    layout += std::string(Depth, ')');
    Loaded loaded = LoadBytes(HierarchyFile(layout));
    EXPECT_EQ(loaded.error, nullptr);
    ASSERT_NE(loaded.root, nullptr);
    const Object* object = loaded.root.get();
    // Level i must be named 'a' + i % 26; for example, level 27 is 'b'. Each child's parent link
    // must point to the object one level up.
    for (int i = 1; i < Depth; ++i) {
        std::vector<Object*> children = ChildrenOf(*object);
        ASSERT_EQ(children.size(), 1u) << "depth " << i;
        ASSERT_EQ(children[0]->parent, object) << "depth " << i;
        object = children[0];
        EXPECT_EQ(object->name[0], char('a' + i % 26)) << "depth " << i;
    }
    EXPECT_TRUE(object->children.IsEmpty());
}

// Unknown chunks of odd length (1, 3, 5) appear at FORM, OBJ and DESC level, so their pad bytes
// must be skipped. BBOX and SIZE instead count the pad in their size. A misjudged pad would
// misread the NAME, PNTS, EDGE and FACE chunks that follow.
TEST(LoaderHierarchy, UnknownChunksAtEveryLevelAreSkippedWithTheirPad) {
    std::vector<std::uint8_t> odd3 = {0xA1, 0xA2, 0xA3};
    std::vector<std::uint8_t> odd5 = {0xB1, 0xB2, 0xB3, 0xB4, 0xB5};
    std::vector<std::uint8_t> even6 = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6};
    std::vector<std::uint8_t> bytes = MakeForm("TDDD", [&](IffBuilder& out) {
        out.Chunk("XTRA", odd3);
        std::size_t obj = out.Begin("OBJ ");
        out.Chunk("ODD1", odd5);
        std::size_t desc = out.Begin("DESC");
        out.Chunk("SHAP", {0, 2, 0, 0});
        out.Chunk("ODD2", {0xEE});
        NameChunk(out, "Tri");
        out.Chunk("BBOX", odd5, true); // the size counts the pad byte
        PointsChunk(out, ThreePoints);
        out.Chunk("EVEN", even6);
        EdgesChunk(out, TriangleEdges);
        out.Chunk("SIZE", odd3, true);
        FacesChunk(out, {{0, 1, 2}});
        out.Chunk("ZERO", {});
        out.End(desc);
        out.Chunk("XOBJ", {0xD1, 0xD2});
        desc = out.Begin("DESC");
        out.Chunk("ODD3", odd3);
        NameChunk(out, "Kid");
        out.Chunk("ODD4", odd5);
        out.End(desc);
        out.Chunk("TOBJ", {});
        out.Chunk("OEND", {0xF1});
        out.Chunk("TOBJ", {});
        out.End(obj);
        out.Chunk("TAIL", odd5);
    });
    Loaded loaded = LoadBytes(bytes);
    ASSERT_NE(loaded.root, nullptr);
    EXPECT_EQ(loaded.error, nullptr);
    // XOBJ and OEND sit between the descriptions and TOBJs without disturbing the bracket nesting.
    EXPECT_EQ(TreeText(*loaded.root), "Tri(Kid)");
    const Object& root = *loaded.root;
    ASSERT_EQ(root.points.count, 3);
    EXPECT_EQ(root.points[1]->x, 1.0f);
    EXPECT_EQ(root.points[2]->z, 1.0f);
    ASSERT_EQ(root.edges.count, 3);
    // Edge 2 keeps the file's order, 2 then 0.
    EXPECT_EQ(root.edges[2]->point0, 2);
    EXPECT_EQ(root.edges[2]->point1, 0);
    ASSERT_EQ(root.faces.count, 1);
    EXPECT_EQ(root.faces[0]->edge0, 0);
    EXPECT_EQ(root.faces[0]->edge1, 1);
    EXPECT_EQ(root.faces[0]->edge2, 2);
}

namespace {

// What the create-object callback saw on its calls.
struct CreateProbe {
    // Counts the callback's calls and null results, and samples memory in use at the moment of the
    // call.
    int calls = 0;
    int failures = 0;
    std::uint64_t inUseAtCall = 0;
};
// The callback is a plain function with no context, so it reports through this file-scope probe.
// Each load resets the probe first.
CreateProbe probe;

// Memory is sampled before CreatePolyFace allocates, so inUseAtCall is what the loader itself
// holds at that point.
Object* CreateNotingMemory() {
    ++probe.calls;
    probe.inUseAtCall = MemoryInUse();
    Object* object = CreatePolyFace();
    if (object == nullptr) {
        ++probe.failures;
    }
    return object;
}

} // namespace

// The first load measures how much memory the walk holds above its start when it calls
// createObject. The second load caps the budget at exactly that, so only the object's own
// allocation fails.
TEST(LoaderMemory, FailedCreateObjectIsOutOfMemory) {
    LoaderFile file(MakeTddd(Triangle()));
    // A first load measures what the walk holds when it creates the object, so
    // that the budget can end exactly there.
    std::uint64_t heldBeforeCreate = 0;
    {
        probe = CreateProbe{};
        std::uint64_t start = MemoryInUse();
        ImagineLoader loader;
        loader.createObject = CreateNotingMemory;
        Object* root = loader.Load(file.Path());
        ASSERT_NE(root, nullptr);
        // Load hands back an owning raw pointer, so the test frees the root itself.
        delete root;
        ASSERT_EQ(probe.calls, 1);
        // This difference is the budget headroom that still lets the walk reach the callback.
        heldBeforeCreate = probe.inUseAtCall - start;
    }
    BudgetGuard guard;
    probe = CreateProbe{};
    std::uint64_t start = MemoryInUse();
    {
        ImagineLoader loader;
        loader.createObject = CreateNotingMemory;
        SetMemoryBudget(start + heldBeforeCreate);
        Object* root = loader.Load(file.Path());
        // The budget is restored at once so the checks below can allocate normally. The guard
        // still covers an early ASSERT.
        SetMemoryBudget(DefaultMemoryBudget);
        EXPECT_EQ(root, nullptr);
        // Deleting a null pointer does nothing, so this line is harmless when the load fails as
        // expected.
        delete root;
        EXPECT_STREQ(loader.error, "Out of memory");
        EXPECT_EQ(probe.calls, 1);
        EXPECT_EQ(probe.failures, 1);
    }
    // The failed load must release everything it allocated on the way.
    EXPECT_EQ(MemoryInUse(), start);
}

// Each case makes one table too large for a 64 KiB allowance. The load must fail with that table's
// message, keep no root, and return memory to its starting level.
TEST(LoaderMemory, FailedTableAllocationLeavesNoObjectAndNoLeak) {
    // 60000 records need far more than the budget's room, which holds the
    // walk's stacks and a few small objects with ease.
    constexpr std::uint32_t Huge = 60000;
    constexpr std::uint64_t Room = 64 * 1024;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* error;
    };
    const Case cases[] = {
        {"points of the top-level description", OneDescription([](IffBuilder& out) {
             NameChunk(out, "Big");
             CountOnlyChunk(out, "PNTS", Huge);
         }),
         "Not enough memory for points"},
        {"edges", OneDescription([](IffBuilder& out) {
             PointsChunk(out, ThreePoints);
             CountOnlyChunk(out, "EDGE", Huge);
         }),
         "Not enough memory for edges"},
        {"faces", OneDescription([](IffBuilder& out) {
             PointsChunk(out, ThreePoints);
             EdgesChunk(out, TriangleEdges);
             CountOnlyChunk(out, "FACE", Huge);
         }),
         "Not enough memory for faces"},
        // The parent has no points of its own, so the text can only come from
        // the child; the whole tree goes with it.
        {"points of a child description",
         MakeForm("TDDD",
                  [](IffBuilder& out) {
                      std::size_t obj = out.Begin("OBJ ");
                      std::size_t desc = out.Begin("DESC");
                      NameChunk(out, "Parent");
                      out.End(desc);
                      desc = out.Begin("DESC");
                      NameChunk(out, "Child");
                      CountOnlyChunk(out, "PNTS", Huge);
                      out.End(desc);
                      out.Chunk("TOBJ", {});
                      out.Chunk("TOBJ", {});
                      out.End(obj);
                  }),
         "Not enough memory for points"},
        // A root already stands when a later top-level description fails.
        {"points of a second top-level description",
         MakeForm("TDDD",
                  [](IffBuilder& out) {
                      std::size_t obj = out.Begin("OBJ ");
                      std::size_t desc = out.Begin("DESC");
                      NameChunk(out, "First");
                      out.End(desc);
                      out.Chunk("TOBJ", {});
                      desc = out.Begin("DESC");
                      CountOnlyChunk(out, "PNTS", Huge);
                      out.End(desc);
                      out.Chunk("TOBJ", {});
                      out.End(obj);
                  }),
         "Not enough memory for points"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoaderFile file(c.bytes);
        BudgetGuard guard;
        std::uint64_t start = MemoryInUse();
        {
            // Room is added to what is in use when this case starts, so earlier cases do not shift
            // the limit.
            SetMemoryBudget(start + Room);
            Loaded loaded = LoadPath(file.Path());
            SetMemoryBudget(DefaultMemoryBudget);
            EXPECT_EQ(loaded.root, nullptr);
            EXPECT_STREQ(loaded.error, c.error);
        }
        EXPECT_EQ(MemoryInUse(), start);
    }
}

// With 3 points and 3 edges, index 2 is the highest valid value and 3 is the first rejected one;
// 65535 is the largest a 16-bit field can hold. The root's faces fail both when read against too
// few edges and when a later, smaller EDGE chunk leaves them out of range. Its edges are judged
// only against the final point table, which is why EDGE before PNTS is accepted.
TEST(LoaderIndices, IndicesBeyondTheirTablesRejectTheFile) {
    const std::vector<Point3> twoPoints = {{0, 0, 0}, {1, 0, 0}};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* error; // none: the file is accepted
    };
    const Case cases[] = {
        {"highest valid indices", OneDescription([](IffBuilder& out) {
             PointsChunk(out, ThreePoints);
             EdgesChunk(out, TriangleEdges);
             FacesChunk(out, {{2, 1, 0}});
         }),
         nullptr},
        {"first edge index equal to the edge count", OneDescription([](IffBuilder& out) {
             PointsChunk(out, ThreePoints);
             EdgesChunk(out, TriangleEdges);
             FacesChunk(out, {{0, 1, 2}, {3, 1, 2}});
         }),
         "Bad edge index in FACE"},
        {"second edge index equal to the edge count", OneDescription([](IffBuilder& out) {
             PointsChunk(out, ThreePoints);
             EdgesChunk(out, TriangleEdges);
             FacesChunk(out, {{0, 1, 2}, {0, 3, 2}});
         }),
         "Bad edge index in FACE"},
        {"third edge index equal to the edge count", OneDescription([](IffBuilder& out) {
             PointsChunk(out, ThreePoints);
             EdgesChunk(out, TriangleEdges);
             FacesChunk(out, {{0, 1, 2}, {0, 1, 3}});
         }),
         "Bad edge index in FACE"},
        {"face edge index 65535", OneDescription([](IffBuilder& out) {
             PointsChunk(out, ThreePoints);
             EdgesChunk(out, TriangleEdges);
             FacesChunk(out, {{65535, 0, 1}});
         }),
         "Bad edge index in FACE"},
        {"FACE before any EDGE", OneDescription([](IffBuilder& out) {
             PointsChunk(out, ThreePoints);
             FacesChunk(out, {{0, 0, 0}});
             EdgesChunk(out, TriangleEdges);
         }),
         "Bad edge index in FACE"},
        {"a later smaller EDGE strands the face", OneDescription([](IffBuilder& out) {
             PointsChunk(out, ThreePoints);
             EdgesChunk(out, TriangleEdges);
             FacesChunk(out, {{0, 1, 2}});
             EdgesChunk(out, {{0, 1}, {1, 2}});
         }),
         "Bad edge index in FACE"},
        // Only the root is checked after loading; a child's faces are checked
        // as they are read, before any edge is looked up.
        {"first edge index of a child at the edge count", ChildWithFace({3, 1, 2}),
         "Bad edge index in FACE"},
        {"second edge index of a child at the edge count", ChildWithFace({0, 3, 2}),
         "Bad edge index in FACE"},
        {"third edge index of a child at the edge count", ChildWithFace({0, 1, 3}),
         "Bad edge index in FACE"},
        {"edge first end equal to the point count", OneDescription([](IffBuilder& out) {
             PointsChunk(out, ThreePoints);
             EdgesChunk(out, {{0, 1}, {3, 1}});
         }),
         "Bad point index in EDGE"},
        {"edge second end equal to the point count", OneDescription([](IffBuilder& out) {
             PointsChunk(out, ThreePoints);
             EdgesChunk(out, {{0, 1}, {1, 3}});
         }),
         "Bad point index in EDGE"},
        {"edge end 65535", OneDescription([](IffBuilder& out) {
             PointsChunk(out, ThreePoints);
             EdgesChunk(out, {{0, 1}, {65535, 0}});
         }),
         "Bad point index in EDGE"},
        {"EDGE before PNTS that makes it valid", OneDescription([](IffBuilder& out) {
             EdgesChunk(out, TriangleEdges);
             PointsChunk(out, ThreePoints);
             FacesChunk(out, {{0, 1, 2}});
         }),
         nullptr},
        {"a later smaller PNTS strands the edge", OneDescription([&](IffBuilder& out) {
             PointsChunk(out, ThreePoints);
             EdgesChunk(out, TriangleEdges);
             FacesChunk(out, {{0, 1, 2}});
             PointsChunk(out, twoPoints);
         }),
         "Bad point index in EDGE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t start = MemoryInUse();
        {
            // Both acceptance and rejection must leave memory in use where it started.
            Loaded loaded = LoadBytes(c.bytes);
            if (c.error == nullptr) {
                EXPECT_EQ(loaded.error, nullptr);
                ASSERT_NE(loaded.root, nullptr);
                ExpectIndicesInRange(*loaded.root);
            } else {
                EXPECT_STREQ(loaded.error, c.error);
                EXPECT_EQ(loaded.root, nullptr);
            }
        }
        EXPECT_EQ(MemoryInUse(), start);
    }
}

// Each target has its size field overwritten with a huge value after the whole file is built. The
// table shows what survives: damaged NAME chunks leave the name "Default", and an expected name of
// nullptr means no object but no error.
TEST(LoaderRobustness, HugeChunkSizesEndTheWalk) {
    // Sizes of 2^31 and more put a chunk's end before its start; going back
    // there would read the same headers for ever.
    // The description is NAME "Front", 3 points, 3 edges, 1 face, CLST. What
    // stands before the damaged chunk is kept and the damaged chunk's reader
    // still reads its body; the headers misread after it end the walk.
    struct Target {
        const char* id;
        std::uint32_t size;
        const char* name; // none: no object
        std::int32_t points, edges, faces;
        const char* error = nullptr;
    };
    const Target targets[] = {
        {"NAME", 0xFFFFFFF8, "Default", 0, 0, 0},
        {"NAME", 0x80000000, "Default", 0, 0, 0},
        {"NAME", 0xFFFFFFFF, "Default", 0, 0, 0},
        {"PNTS", 0xFFFFFFF8, "Front", 3, 0, 0},
        {"PNTS", 0x80000000, "Front", 3, 0, 0},
        {"PNTS", 0x7FFFFFFF, "Front", 3, 0, 0},
        {"EDGE", 0xFFFFFFFE, "Front", 3, 3, 0},
        {"FACE", 0x80000000, "Front", 3, 3, 1},
        {"CLST", 0xFFFFFFF8, "Front", 3, 3, 1},
        {"OBJ ", 0xFFFFFFF8, nullptr, 0, 0, 0},
        // A description that claims more than the file holds is damaged.
        {"DESC", 0x80000000, nullptr, 0, 0, 0, "File ends inside the description of 'Default'"},
        {"DESC", 0xFFFFFFF8, nullptr, 0, 0, 0, "File ends inside the description of 'Default'"},
    };
    for (const Target& target : targets) {
        SCOPED_TRACE(std::string(target.id) + " " + std::to_string(target.size));
        IffBuilder out;
        std::size_t form = out.Begin("FORM");
        out.Id("TDDD");
        std::size_t obj = out.Begin("OBJ ");
        std::size_t desc = out.Begin("DESC");
        std::size_t name = out.Begin("NAME");
        out.Text("Front");
        out.End(name);
        std::size_t points = out.Begin("PNTS");
        out.U16(3);
        for (const Point3& p : ThreePoints) {
            out.Fract(p[0]);
            out.Fract(p[1]);
            out.Fract(p[2]);
        }
        out.End(points);
        std::size_t edges = out.Begin("EDGE");
        out.U16(3);
        for (const EdgePair& e : TriangleEdges) {
            out.U16(e[0]);
            out.U16(e[1]);
        }
        out.End(edges);
        std::size_t faces = out.Begin("FACE");
        out.U16(1);
        out.U16(0);
        out.U16(1);
        out.U16(2);
        out.End(faces);
        std::size_t colours = out.Begin("CLST");
        out.U16(1);
        out.U8(1);
        out.U8(2);
        out.U8(3);
        out.End(colours);
        out.End(desc);
        out.Chunk("TOBJ", {});
        out.End(obj);
        out.End(form);
        const std::string id = target.id;
        // Selects the saved size offset of the target chunk. Any ID not listed falls through to
        // "OBJ ".
        std::size_t field = id == "NAME"   ? name
                            : id == "PNTS" ? points
                            : id == "EDGE" ? edges
                            : id == "FACE" ? faces
                            : id == "CLST" ? colours
                            : id == "DESC" ? desc
                                           : obj;
        out.PatchU32(field, target.size);

        std::uint64_t start = MemoryInUse();
        {
            Loaded loaded;
            // LoadBytesWithin bounds the wait at 10, so a walk that loops endlessly fails the test
            // instead of hanging it.
            ASSERT_TRUE(LoadBytesWithin(out.bytes, 10, loaded)) << "Load did not return";
            if (target.error != nullptr) {
                EXPECT_STREQ(loaded.error, target.error);
                EXPECT_EQ(loaded.root, nullptr);
            } else if (target.name == nullptr) {
                EXPECT_EQ(loaded.error, nullptr);
                EXPECT_EQ(loaded.root, nullptr);
            } else {
                EXPECT_EQ(loaded.error, nullptr);
                ASSERT_NE(loaded.root, nullptr);
                EXPECT_STREQ(loaded.root->name, target.name);
                EXPECT_EQ(loaded.root->points.count, target.points);
                EXPECT_EQ(loaded.root->edges.count, target.edges);
                EXPECT_EQ(loaded.root->faces.count, target.faces);
                ExpectIndicesInRange(*loaded.root);
            }
        }
        EXPECT_EQ(MemoryInUse(), start);
    }
}

TEST(LoaderRobustness, FileCutInsidePointsIsDamaged) {
    // Reads past the end of the file give all-ones bytes; points made of them
    // are not the file's, so the load fails instead of inventing them.
    IffBuilder out;
    // Filled in by the builder lambda with the offset of the PNTS size field.
    std::size_t points = 0;
    out.bytes = OneDescription([&](IffBuilder& body) {
        NameChunk(body, "Cut");
        points = body.Begin("PNTS");
        body.U16(2);
        for (double v : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0}) {
            body.Fract(v);
        }
        body.End(points);
    });
    // Size field, count, then the first point's a coordinate only.
    out.Truncate(points + 4 + 2 + 4);
    std::uint64_t start = MemoryInUse();
    {
        Loaded loaded = LoadBytes(out.bytes);
        EXPECT_EQ(loaded.root, nullptr);
        EXPECT_STREQ(loaded.error, "File ends inside PNTS");
    }
    EXPECT_EQ(MemoryInUse(), start);
}

// Every prefix, from empty to whole, is loaded. Whenever a root comes back, it must be the
// complete cube: 8 points, 18 edges and 12 faces. The full file must load, and no length may leak.
TEST(LoaderRobustness, EveryTruncationOfACubeEndsCleanly) {
    TdddObject cube = Cube(2.0);
    cube.colours.assign(cube.triangles.size(), 0x00102030);
    const std::vector<std::uint8_t> whole = MakeTddd(cube);
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE("length " + std::to_string(length));
        // The vector of a prefix of the file, where length 0 gives an empty file.
        std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(length));
        std::uint64_t start = MemoryInUse();
        {
            Loaded loaded;
            ASSERT_TRUE(LoadBytesWithin(cut, 10, loaded)) << "Load did not return";
            // A cut either fails or loses nothing but what follows the description.
            if (loaded.root != nullptr || length == whole.size()) {
                EXPECT_EQ(loaded.error, nullptr);
                ASSERT_NE(loaded.root, nullptr);
                ExpectIndicesInRange(*loaded.root);
                EXPECT_STREQ(loaded.root->name, cube.name.c_str());
                EXPECT_EQ(loaded.root->points.count, 8);
                EXPECT_EQ(loaded.root->edges.count, 18);
                EXPECT_EQ(loaded.root->faces.count, 12);
            }
        }
        EXPECT_EQ(MemoryInUse(), start);
    }
}

TEST(LoaderRobustness, CountsThatRunFarPastTheirChunksStopTheLoad) {
    // Each PNTS promises 65535 points in a 2-byte body, so its reader runs
    // 65535 × 12 bytes past the chunk, into a filler chunk that holds them: at
    // the end of the file the walk would stop on its own.
    constexpr std::uint32_t PerChunk = 65535u * 12u;
    // Integer division: accepted chunks stay within the limit, and one more chunk exceeds it.
    const std::uint32_t accepted = ImagineLoader::OverrunLimit / PerChunk;
    auto file = [](std::uint32_t chunks) {
        return OneDescription([&](IffBuilder& out) {
            NameChunk(out, "Greedy");
            for (std::uint32_t i = 0; i < chunks; ++i) {
                CountOnlyChunk(out, "PNTS", 65535);
            }
            // The FILL chunk gives the readers real bytes to run into, so the stop must come from
            // the overrun limit, not from reaching the end of the file.
            out.Chunk("FILL", std::vector<std::uint8_t>(PerChunk, 0));
        });
    };
    std::uint64_t start = MemoryInUse();
    {
        Loaded within = LoadBytes(file(accepted));
        EXPECT_EQ(within.error, nullptr);
        ASSERT_NE(within.root, nullptr);
        // The last PNTS's count, 65535, is what the root keeps.
        EXPECT_EQ(within.root->points.count, 65535);

        Loaded beyond = LoadBytes(file(accepted + 1));
        EXPECT_STREQ(beyond.error, "Chunk counts run far past the ends of their chunks");
        EXPECT_EQ(beyond.root, nullptr);
    }
    // Both loads must release everything, including the one that stopped partway.
    EXPECT_EQ(MemoryInUse(), start);
}
