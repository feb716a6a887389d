// The topology builder links faces only through the file's own edge records;
// classification is decided by the first edge not used by exactly two faces.
#include "mesh/PolyFace.h"
#include "process/Geometry.h"
#include "support/MeshFixture.h"
#include "system/System.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace quadwise;

using namespace MeshFixture;

namespace {

const PointList tetrahedronPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const TriangleList tetrahedron = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};

// Three wings on the edge 0-1, each with two border edges.
const PointList wingPoints = {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {0.5f, 0, 1}, {0.5f, -1, 0}};
const TriangleList wings = {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}};

// Moves edge record `from` to the end of the edge list, renumbering the faces.
void MoveEdgeLast(EdgeList& edges, FaceEdgeList& faceEdges, std::int32_t from) {
    // After the erase and push_back the list is the same length, so the moved record's new index
    // is the old size minus one.
    std::int32_t last = std::int32_t(edges.size()) - 1;
    // Records after `from` slide down one place and the moved record becomes `last`. With the
    // seven wing records and from = 0, for example, record 0 becomes 6, record 3 becomes 2 and
    // nothing stays at 0.
    auto renumber = [&](std::int32_t e) {
        if (e == from) {
            return last;
        }
        return e > from ? e - 1 : e;
    };
    // Copied before the erase, because erasing shifts the later records into this slot.
    auto moved = edges[from];
    edges.erase(edges.begin() + from);
    edges.push_back(moved);
    // Every slot of every face is rewritten so that each face still names the same point pairs
    // after the move.
    for (auto& face : faceEdges) {
        for (auto& e : face) {
            e = renumber(e);
        }
    }
}

// The faces that name each edge, in face order and slot order.
std::vector<std::vector<std::int32_t>> FacesNaming(const FaceEdgeList& faceEdges,
                                                   std::size_t edgeCount) {
    // One list per edge record. A face that names an edge in two slots appears twice in that
    // edge's list.
    std::vector<std::vector<std::int32_t>> naming(edgeCount);
    for (std::size_t f = 0; f < faceEdges.size(); ++f) {
        for (std::int32_t e : faceEdges[f]) {
            // Faces are visited in increasing index, so each list is in face order. This is the
            // order in which the builder is expected to fill f0 and then f1.
            naming[e].push_back(std::int32_t(f));
        }
    }
    return naming;
}

// Every edge's count, first and second face against a naming worked out here.
void ExpectEdgeLinks(const PolyFace& object, const FaceEdgeList& faceEdges) {
    // The expected links come from the face-edge lists given to the builder, not from anything the
    // builder stored.
    auto naming = FacesNaming(faceEdges, std::size_t(object.edgeTable.count));
    for (std::int32_t e = 0; e < object.edgeTable.count; ++e) {
        const Edge* edge = object.edgeTable[e];
        const auto& faces = naming[e];
        SCOPED_TRACE("edge " + std::to_string(e));
        // The count covers every naming. Only the first two faces are linked, and a missing link
        // is nullptr: one naming leaves f1 empty, and none leaves both empty.
        EXPECT_EQ(edge->faceCount, std::int32_t(faces.size()));
        EXPECT_EQ(edge->f0, faces.size() > 0 ? object.faceTable[faces[0]] : nullptr);
        EXPECT_EQ(edge->f1, faces.size() > 1 ? object.faceTable[faces[1]] : nullptr);
    }
}

} // namespace

TEST(Topology, SingleTriangleHasThreeBorderEdges) {
    // Build here takes triangles directly and derives the edge records itself.
    PolyFacePtr object = Build({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, TriangleList{{0, 1, 2}});
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->surface, 1);
    // Once the tables exist, the loaded point, edge and face lists are empty; the memory test
    // below shows the lists emptying stage by stage.
    EXPECT_EQ(object->partCount, 0);
    EXPECT_EQ(object->points.count, 0);
    EXPECT_EQ(object->edges.count, 0);
    EXPECT_EQ(object->faces.count, 0);
    ASSERT_EQ(object->edgeTable.count, 3);
    const Face* face = object->faceTable[0];
    // Each edge keeps its record index as `index`, starts unmarked and is named only by the one
    // face.
    for (std::int32_t e = 0; e < 3; ++e) {
        const Edge* edge = object->edgeTable[e];
        EXPECT_EQ(edge->index, e);
        EXPECT_EQ(edge->mark, 0);
        EXPECT_EQ(edge->faceCount, 1);
        EXPECT_EQ(edge->f0, face);
        EXPECT_EQ(edge->f1, nullptr);
    }
    EXPECT_EQ(face->index, 0);
    EXPECT_EQ(face->part, 0);
    EXPECT_EQ(face->mark, 0);
    EXPECT_EQ(face->quad, nullptr);
    // Point 1 of the input keeps its position in the table and its coordinates as floats.
    const Point* corner = object->pointTable[1];
    EXPECT_EQ(corner->index, 1);
    EXPECT_EQ(corner->mark, 0);
    EXPECT_EQ(corner->x, 1.0f);
    EXPECT_EQ(corner->y, 0.0f);
    // An edge named by one face is not used exactly twice, so it decides the class as open.
    EXPECT_EQ(object->Classify(), OpenSurface);
}

TEST(Topology, TetrahedronEdgesNameTheLowerFaceFirst) {
    EdgeList edges;
    FaceEdgeList faceEdges;
    // The edge and face-edge lists are derived first so that ExpectEdgeLinks can check the builder
    // against the same lists.
    DeriveEdges(tetrahedron, edges, faceEdges);
    PolyFacePtr object = Build(tetrahedronPoints, edges, faceEdges);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->edgeTable.count, 6);
    ExpectEdgeLinks(*object, faceEdges);
    // On a tetrahedron every edge is shared by exactly two faces. Because faces are linked in
    // index order, f0 always has the lower index.
    for (std::int32_t e = 0; e < 6; ++e) {
        const Edge* edge = object->edgeTable[e];
        EXPECT_EQ(edge->faceCount, 2);
        ASSERT_NE(edge->f1, nullptr);
        EXPECT_LT(edge->f0->index, edge->f1->index);
    }
    // No edge is used other than twice, so the mesh classifies as closed.
    EXPECT_EQ(object->Classify(), ClosedVolume);
}

TEST(Topology, EdgeOfThreeFacesRecordsTheTwoLowest) {
    EdgeList edges;
    FaceEdgeList faceEdges;
    DeriveEdges(wings, edges, faceEdges);
    // This guard makes sure the shared pair 0-1 is record 0, so that edgeTable[0] below is the
    // spine.
    ASSERT_EQ(edges[0][0], 0);
    ASSERT_EQ(edges[0][1], 1);
    PolyFacePtr object = Build(wingPoints, edges, faceEdges);
    ASSERT_NE(object, nullptr);
    const Edge* spine = object->edgeTable[0];
    // All three namings are counted, but only faces 0 and 1 are linked; face 2 reaches the spine
    // through no link.
    EXPECT_EQ(spine->faceCount, 3);
    EXPECT_EQ(spine->f0, object->faceTable[0]);
    EXPECT_EQ(spine->f1, object->faceTable[1]);
    ExpectEdgeLinks(*object, faceEdges);
}

TEST(Topology, ClassifyIsDecidedByTheFirstEdgeNotUsedTwice) {
    EdgeList wingEdges;
    FaceEdgeList wingFaces;
    DeriveEdges(wings, wingEdges, wingFaces);
    // These are the same wing mesh and the same links with only the record order changed. The
    // spine moves from first to last, so a border edge is now met first.
    EdgeList spineLastEdges = wingEdges;
    FaceEdgeList spineLastFaces = wingFaces;
    MoveEdgeLast(spineLastEdges, spineLastFaces, 0);
    EdgeList tetraEdges;
    FaceEdgeList tetraFaces;
    DeriveEdges(tetrahedron, tetraEdges, tetraFaces);
    EdgeList triangleEdges;
    FaceEdgeList triangleFaces;
    DeriveEdges({{0, 1, 2}}, triangleEdges, triangleFaces);

    struct Case {
        const char* name;
        PointList points;
        EdgeList edges;
        FaceEdgeList faces;
        MeshClass expected;
    };
    // With no edge records, the empty mesh and the points-only mesh come out closed. Edges without
    // faces have a count of 0, so they are open. The two wing cases differ only in which record
    // comes first: the spine (count 3) gives Ambiguous, while a border edge (count 1) gives
    // OpenSurface.
    const Case cases[] = {
        {"nothing at all", {}, {}, {}, ClosedVolume},
        {"points without edges", {{0, 0, 0}, {1, 0, 0}}, {}, {}, ClosedVolume},
        {"edges without faces",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
         {{0, 1}, {1, 2}},
         {},
         OpenSurface},
        {"single triangle",
         {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
         triangleEdges,
         triangleFaces,
         OpenSurface},
        {"tetrahedron", tetrahedronPoints, tetraEdges, tetraFaces, ClosedVolume},
        {"edge of three faces before any border edge", wingPoints, wingEdges, wingFaces, Ambiguous},
        {"border edge before the edge of three faces", wingPoints, spineLastEdges, spineLastFaces,
         OpenSurface},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolyFacePtr object = Build(c.points, c.edges, c.faces);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->Classify(), c.expected);
        // The links are checked in every case, so reordering the records changes only the
        // classification.
        ExpectEdgeLinks(*object, c.faces);
    }
}

TEST(Topology, TwoRecordsOfOnePointPairDoNotMakeNeighbours) {
    // Two triangles on the points P, Q: the first names edge 0 (P, Q), the
    // second edge 3 (Q, P), a record of its own.
    const PointList points = {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}, {0.5f, -1, 0}};
    // Records 0 and 3 join points 0 and 1 in opposite directions. The builder keeps them as two
    // separate records and does not match them by point pair.
    const EdgeList edges = {{0, 1}, {1, 2}, {2, 0}, {1, 0}, {0, 3}, {3, 1}};
    const FaceEdgeList faces = {{0, 1, 2}, {3, 4, 5}};
    PolyFacePtr object = Build(points, edges, faces);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->edgeTable[0]->faceCount, 1);
    EXPECT_EQ(object->edgeTable[0]->f0, object->faceTable[0]);
    EXPECT_EQ(object->edgeTable[0]->f1, nullptr);
    EXPECT_EQ(object->edgeTable[3]->faceCount, 1);
    EXPECT_EQ(object->edgeTable[3]->f0, object->faceTable[1]);
    EXPECT_EQ(object->edgeTable[3]->f1, nullptr);
    // Neighbours fills three slots per face. No edge has a second face, so every slot stays
    // nullptr.
    for (std::int32_t f = 0; f < 2; ++f) {
        Face* neighbours[3];
        Neighbours(object->faceTable[f], neighbours);
        EXPECT_EQ(neighbours[0], nullptr);
        EXPECT_EQ(neighbours[1], nullptr);
        EXPECT_EQ(neighbours[2], nullptr);
    }
    // Each record has a count of 1, so the first edge already makes the mesh open.
    EXPECT_EQ(object->Classify(), OpenSurface);
}

TEST(Topology, CornersComeFromTheFirstEdgeThenTheFarEndOfTheSecond) {
    // P = 0, Q = 1, R = 2.
    const PointList points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    struct Case {
        const char* name;
        EdgeList edges;
        std::array<std::int32_t, 3> corners;
    };
    // Case 1: edge0 (0,1) gives corners 0 and 1, and edge1 (1,2) starts at corner 1, so its far
    // end 2 is the third corner. Case 2: edge0 (1,0) gives 1 and 0, and edge1 (0,2) gives 2. Case
    // 3: edge1 (2,0) does not contain corner 1, and the third corner comes out as 0 again instead
    // of causing a failure.
    const Case cases[] = {
        {"edge0 (P, Q), edge1 (Q, R)", {{0, 1}, {1, 2}, {2, 0}}, {0, 1, 2}},
        {"edge0 (Q, P), edge1 (P, R)", {{1, 0}, {0, 2}, {2, 1}}, {1, 0, 2}},
        {"edges that do not chain repeat a corner", {{0, 1}, {2, 0}, {1, 2}}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PolyFacePtr object = Build(points, c.edges, FaceEdgeList{{0, 1, 2}});
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(Corners(*object, 0), c.corners);
        const Face* face = object->faceTable[0];
        // A face's edge slots follow the face record as given, whether or not the edges chain.
        EXPECT_EQ(face->e0, object->edgeTable[0]);
        EXPECT_EQ(face->e1, object->edgeTable[1]);
        EXPECT_EQ(face->e2, object->edgeTable[2]);
    }
}

TEST(Topology, FaceNamingOneEdgeTwiceCountsItTwice) {
    const PointList points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // The face names edge 0 in its first and third slots.
    PolyFacePtr object = Build(points, EdgeList{{0, 1}, {1, 0}}, FaceEdgeList{{0, 1, 0}});
    ASSERT_NE(object, nullptr);
    const Edge* twice = object->edgeTable[0];
    // Both namings are counted and both links point to the same face; repeated slots are not
    // merged.
    EXPECT_EQ(twice->faceCount, 2);
    EXPECT_EQ(twice->f0, object->faceTable[0]);
    EXPECT_EQ(twice->f1, object->faceTable[0]);
    EXPECT_EQ(object->edgeTable[1]->faceCount, 1);
}

// Every budget between nothing and enough: each table's sizing fails at some
// budget, and each failure leaves the documented state for the destructor.
TEST(Topology, OutOfMemoryAtEachTableLeavesWhatWasBuiltForTheDestructor) {
    EdgeList edges;
    FaceEdgeList faceEdges;
    DeriveEdges(tetrahedron, edges, faceEdges);
    bool failedAt[3] = {false, false, false};
    bool succeeded = false;
    // The extra budget rises in 8-byte steps and the loop stops at the first build that succeeds.
    for (std::uint64_t extra = 0; extra <= 8192 && !succeeded; extra += 8) {
        SCOPED_TRACE("extra budget " + std::to_string(extra));
        // Measured before Load, so the object's own memory must also be returned once it goes out
        // of scope.
        const std::uint64_t start = MemoryInUse();
        {
            PolyFacePtr object = Load(tetrahedronPoints, edges, faceEdges);
            ASSERT_NE(object, nullptr);
            // The budget is set relative to the memory in use after Load, so `extra` is exactly
            // what BuildTopology may allocate.
            SetMemoryBudget(MemoryInUse() + extra);
            const char* failure = object->BuildTopology();
            // Restored at once, so that the checks and the destructor run without the limit.
            SetMemoryBudget(DefaultMemoryBudget);
            EXPECT_EQ(object->surface, 1);
            EXPECT_EQ(object->partCount, 0);
            if (failure == nullptr) {
                succeeded = true;
                EXPECT_EQ(object->faceTable.count, 4);
                EXPECT_EQ(object->faces.count, 0);
            } else {
                EXPECT_STREQ(failure, "Out of memory");
                // The tables are built in the order points, edges, faces. The first empty table
                // shows the stage that failed. Each stage empties its loaded list only after its
                // table is filled, and the face list stays full whenever the build fails.
                if (object->pointTable.count == 0) {
                    failedAt[0] = true;
                    EXPECT_EQ(object->points.count, 4);
                    EXPECT_EQ(object->edges.count, 6);
                    EXPECT_EQ(object->faces.count, 4);
                    EXPECT_EQ(object->edgeTable.count, 0);
                    EXPECT_EQ(object->faceTable.count, 0);
                } else if (object->edgeTable.count == 0) {
                    failedAt[1] = true;
                    EXPECT_EQ(object->pointTable.count, 4);
                    EXPECT_EQ(object->points.count, 0);
                    EXPECT_EQ(object->edges.count, 6);
                    EXPECT_EQ(object->faces.count, 4);
                    EXPECT_EQ(object->faceTable.count, 0);
                } else {
                    failedAt[2] = true;
                    EXPECT_EQ(object->pointTable.count, 4);
                    EXPECT_EQ(object->edgeTable.count, 6);
                    EXPECT_EQ(object->points.count, 0);
                    EXPECT_EQ(object->edges.count, 0);
                    EXPECT_EQ(object->faces.count, 4);
                    EXPECT_EQ(object->faceTable.count, 0);
                }
            }
        }
        // Whatever stage failed, destroying the partial object returns every byte.
        EXPECT_EQ(MemoryInUse(), start);
    }
    SetMemoryBudget(DefaultMemoryBudget);
    // Each stage must have failed at some budget; otherwise the 8-byte sweep skipped that stage.
    EXPECT_TRUE(failedAt[0]);
    EXPECT_TRUE(failedAt[1]);
    EXPECT_TRUE(failedAt[2]);
    EXPECT_TRUE(succeeded);
}

// With room for it, the three tables lie in one block, points, then edges,
// then faces; a budget that only allows them one at a time gives each a block
// of its own. Both link the same.
TEST(Topology, TablesShareOneBlockWhereTheBudgetAllows) {
    EdgeList edges;
    FaceEdgeList faceEdges;
    DeriveEdges(tetrahedron, edges, faceEdges);
    PolyFacePtr separate;
    // The smallest budget that succeeds has no room for one shared block, so the tables come out
    // in separate blocks.
    for (std::uint64_t extra = 0; extra <= 8192 && separate == nullptr; extra += 8) {
        PolyFacePtr object = Load(tetrahedronPoints, edges, faceEdges);
        ASSERT_NE(object, nullptr);
        SetMemoryBudget(MemoryInUse() + extra);
        const char* failure = object->BuildTopology();
        SetMemoryBudget(DefaultMemoryBudget);
        if (failure == nullptr) {
            separate = std::move(object);
        }
    }
    ASSERT_NE(separate, nullptr);
    // A null `tables` means no shared block was used.
    EXPECT_EQ(separate->tables, nullptr);

    PolyFacePtr shared = Load(tetrahedronPoints, edges, faceEdges);
    ASSERT_NE(shared, nullptr);
    // The default budget leaves room for one block.
    ASSERT_EQ(shared->BuildTopology(), nullptr);
    ASSERT_NE(shared->tables, nullptr);
    const auto* block = shared->tables;
    // The point table starts the block, the edge table lies beyond its 4 entries, and the face
    // table lies beyond the 6 edge entries.
    EXPECT_EQ(static_cast<void*>(shared->pointTable.items), block);
    EXPECT_GE(reinterpret_cast<const std::uint8_t*>(shared->edgeTable.items),
              reinterpret_cast<const std::uint8_t*>(shared->pointTable.items + 4));
    EXPECT_GE(reinterpret_cast<const std::uint8_t*>(shared->faceTable.items),
              reinterpret_cast<const std::uint8_t*>(shared->edgeTable.items + 6));

    for (const PolyFace* object : {separate.get(), shared.get()}) {
        SCOPED_TRACE(object == shared.get() ? "one block" : "a block per table");
        ExpectEdgeLinks(*object, faceEdges);
        for (std::int32_t f = 0; f < 4; ++f) {
            // Both layouts must give the same corners as the shared-block object, as well as the
            // same links.
            EXPECT_EQ(Corners(*object, f), Corners(*shared, f));
        }
    }
}
