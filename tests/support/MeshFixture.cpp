/*
 * Builds PolyFace objects in memory for the tests. DeriveEdges turns triangles into shared edge
 * records and chained face edges, and FillArrays copies points, edges and face edges into the
 * object's index-based arrays. Load allocates and fills an object, and Build also runs
 * BuildTopology; the triangle form of Build then sets each face's corners back to the given order.
 * Failures are reported with ADD_FAILURE and a null result, so callers must check the pointer.
 * Corners and SetCorners map between face records and point indices through faceTable and
 * pointTable.
 */
#include "support/MeshFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>

using namespace quadwise;

namespace MeshFixture {

void DeriveEdges(const TriangleList& triangles, EdgeList& edges, FaceEdgeList& faceEdges) {
    edges.clear();
    faceEdges.clear();
    // Keys are the point pair in ascending order, so a side walked either way finds the same
    // record; the value is the record's index in edges.
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> byPair;
    for (const auto& triangle : triangles) {
        std::int32_t sides[3];
        for (int side = 0; side < 3; ++side) {
            std::int32_t from = triangle[side];
            std::int32_t to = triangle[(side + 1) % 3];
            auto key = std::make_pair(std::min(from, to), std::max(from, to));
            auto found = byPair.find(key);
            if (found == byPair.end()) {
                found = byPair.emplace(key, std::int32_t(edges.size())).first;
                // A new record takes this side's direction, so it runs this triangle's way but may
                // run against later triangles that share it.
                edges.push_back({from, to});
            }
            sides[side] = found->second;
        }
        std::array<std::int32_t, 3> chained = {sides[0], sides[1], sides[2]};
        bool done = false;
        // Example: after triangle {0, 1, 2} gives the records 0→1, 1→2 and 2→0, triangle {2, 1, 3}
        // has sides {1, 3, 4}, with record 1 stored as 1→2. Side 0 fails, and side 1 (1→3, then
        // 3→2) matches, giving {3, 4, 1}.
        for (int first = 0; first < 3 && !done; ++first) {
            const auto& e0 = edges[sides[first]];
            const auto& e1 = edges[sides[(first + 1) % 3]];
            if (e0[0] == triangle[first] && e1[0] == triangle[(first + 1) % 3] && e0[1] == e1[0]) {
                chained = {sides[first], sides[(first + 1) % 3], sides[(first + 2) % 3]};
                done = true;
            }
        }
        // The loader's order of trial: (a, b), (a, c), (b, a), (b, c), (c, a), (c, b).
        const int trials[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
        // The fallback runs when no two sides run the triangle's way. The first trial whose first
        // record ends where the second begins wins; if none does, the sides stay in side order.
        for (int trial = 0; trial < 6 && !done; ++trial) {
            const auto& e0 = edges[sides[trials[trial][0]]];
            const auto& e1 = edges[sides[trials[trial][1]]];
            if (e0[1] == e1[0]) {
                chained = {sides[trials[trial][0]], sides[trials[trial][1]],
                           sides[trials[trial][2]]};
                done = true;
            }
        }
        faceEdges.push_back(chained);
    }
}

bool FillArrays(PolyFace& object, const PointList& points, const EdgeList& edges,
                const FaceEdgeList& faceEdges) {
    // All three arrays are sized before any element is written, and a false from any SetSize stops
    // at once.
    if (!object.points.SetSize(std::int32_t(points.size())) ||
        !object.edges.SetSize(std::int32_t(edges.size())) ||
        !object.faces.SetSize(std::int32_t(faceEdges.size()))) {
        return false;
    }
    for (std::size_t i = 0; i < points.size(); ++i) {
        *object.points[std::int32_t(i)] = points[i];
    }
    for (std::size_t i = 0; i < edges.size(); ++i) {
        IndexedEdge* edge = object.edges[std::int32_t(i)];
        edge->point0 = edges[i][0];
        edge->point1 = edges[i][1];
    }
    for (std::size_t i = 0; i < faceEdges.size(); ++i) {
        IndexedFace* face = object.faces[std::int32_t(i)];
        face->edge0 = faceEdges[i][0];
        face->edge1 = faceEdges[i][1];
        face->edge2 = faceEdges[i][2];
        // Colour, reflection and transmission indices start at zero for every face.
        face->colour = face->reflect = face->transmit = 0;
    }
    return true;
}

PolyFacePtr Load(const PointList& points, const EdgeList& edges, const FaceEdgeList& faceEdges) {
    PolyFacePtr object(new PolyFace);
    if (object == nullptr) {
        ADD_FAILURE() << "no memory for the PolyFace";
        return nullptr;
    }
    if (!FillArrays(*object, points, edges, faceEdges)) {
        ADD_FAILURE() << "no memory for the index-based arrays";
        return nullptr;
    }
    return object;
}

PolyFacePtr Build(const PointList& points, const EdgeList& edges, const FaceEdgeList& faceEdges) {
    PolyFacePtr object = Load(points, edges, faceEdges);
    if (object == nullptr) {
        return nullptr;
    }
    // BuildTopology returns a failure text, or null on success.
    if (const char* failure = object->BuildTopology()) {
        ADD_FAILURE() << "BuildTopology: " << failure;
        return nullptr;
    }
    return object;
}

PolyFacePtr Build(const PointList& points, const TriangleList& triangles) {
    EdgeList edges;
    FaceEdgeList faceEdges;
    DeriveEdges(triangles, edges, faceEdges);
    PolyFacePtr object = Build(points, edges, faceEdges);
    if (object == nullptr) {
        return nullptr;
    }
    // These corners overwrite the builder's winding with each triangle's own order, so face i gets
    // triangles[i] exactly.
    for (std::size_t i = 0; i < triangles.size(); ++i) {
        SetCorners(*object, std::int32_t(i), triangles[i]);
    }
    return object;
}

std::array<std::int32_t, 3> Corners(const Face* face) {
    auto index = [](const Point* point) { return point == nullptr ? -1 : point->index; };
    return {index(face->p0), index(face->p1), index(face->p2)};
}

std::array<std::int32_t, 3> Corners(const PolyFace& object, std::int32_t face) {
    return Corners(object.faceTable[face]);
}

void SetCorners(PolyFace& object, std::int32_t face, const std::array<std::int32_t, 3>& corners) {
    Face* record = object.faceTable[face];
    // Indices are not range-checked here; each must name a point in pointTable.
    record->p0 = object.pointTable[corners[0]];
    record->p1 = object.pointTable[corners[1]];
    record->p2 = object.pointTable[corners[2]];
}

void PrepareForMerging(PolyFace& object) {
    // Alignment's standard output is captured and thrown away, so it does not appear in the test
    // log.
    testing::internal::CaptureStdout();
    const char* failure = object.AlignNormals();
    testing::internal::GetCapturedStdout();
    // ASSERT_EQ returns from this function on failure, so OrientParts runs only after a successful
    // alignment.
    ASSERT_EQ(failure, nullptr);
    object.OrientParts();
}

} // namespace MeshFixture
