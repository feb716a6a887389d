// Imagine draws a primitive sphere from its centre and radius alone; today's
// formats need its faces. The mesh runs in rings from pole to pole along the
// sphere's own Z axis, every point on the true sphere.
#pragma once

#include "mesh/Object.h"

#include <cstdint>

namespace quadwise {

// No point of the true sphere lies farther from the mesh than this share of
// the radius, whatever the sphere's size.
constexpr double SphereTolerance = 0.005;

// Rings from pole to pole; each ring is cut into twice as many segments, so
// that a cell spans the same angle δ = π / rings both ways. A triangle of a
// cell lies within δ/√2 of arc of its corners, and the sphere stands at most
// r (1 - cos(δ/√2)) off its plane: the fewest rings that keep that within
// SphereTolerance × r. That is 23 rings of 46 segments, 1,014 points and
// 2,024 triangles.
std::int32_t SphereRings();
std::int32_t SphereSegments();

// Replaces the object's points, edges and faces by a sphere of radius about
// centre, its poles on axes.z (axes as rows, in the loader's frame). The faces
// take the object's own look. False when memory runs out.
bool TessellateSphere(Object& object, const Vector& centre, const Matrix& axes, double radius);

} // namespace quadwise
