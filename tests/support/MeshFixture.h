// Builds a PolyFace in memory, as the loader would leave it, and runs the
// topology builder over it: points as held in the program (x, y, z), one
// shared edge record per unordered point pair unless edges are given by hand,
// and face edges chained so that edge1 begins where edge0 ends.
#pragma once

#include "mesh/PolyFace.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace MeshFixture {

using namespace quadwise;

using PointList = std::vector<Vector>;
using TriangleList = std::vector<std::array<std::int32_t, 3>>; // point indices
using EdgeList = std::vector<std::array<std::int32_t, 2>>;     // point0, point1
using FaceEdgeList = std::vector<std::array<std::int32_t, 3>>; // edge0, edge1, edge2

// Deletes through the virtual destructor, into the memory budget.
using PolyFacePtr = std::unique_ptr<PolyFace>;

// One edge record per unordered point pair, stored in the direction in which the
// first triangle that uses it walks it, in order of first use. Each face's edges
// start at a side whose record and the next side's record both run the
// triangle's way, so that the builder gives the triangle's own corner cycle;
// where the shared records do not allow that, the first chain the loader would
// find is taken.
void DeriveEdges(const TriangleList& triangles, EdgeList& edges, FaceEdgeList& faceEdges);

// Fills the index-based arrays only; false when an array cannot be sized.
bool FillArrays(PolyFace& object, const PointList& points, const EdgeList& edges,
                const FaceEdgeList& faceEdges);

// A new PolyFace with its arrays filled and BuildTopology run; the corners are
// then set to the triangles exactly as given (shared edge records have one
// direction, so the builder alone cannot give every face any winding). Reports
// a test failure and returns none when something cannot be built.
PolyFacePtr Build(const PointList& points, const TriangleList& triangles);
// Edges and face edges given by hand; the corners are the builder's own.
PolyFacePtr Build(const PointList& points, const EdgeList& edges, const FaceEdgeList& faceEdges);
// The arrays filled, BuildTopology not yet run.
PolyFacePtr Load(const PointList& points, const EdgeList& edges, const FaceEdgeList& faceEdges);

// The corners p0, p1, p2 of a face as point indices (-1 for none).
// The stages before merging, as the pipeline runs them: alignment (its
// messages kept off the test's output), then the direction step.
void PrepareForMerging(PolyFace& object);

std::array<std::int32_t, 3> Corners(const Face* face);
std::array<std::int32_t, 3> Corners(const PolyFace& object, std::int32_t face);
void SetCorners(PolyFace& object, std::int32_t face, const std::array<std::int32_t, 3>& corners);

} // namespace MeshFixture
