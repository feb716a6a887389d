/*
 * Builds, tears down and dumps an object read from an Imagine file, and squares up its axes. A new
 * object starts with a unit frame and the name "Default", and joins its parent's children when it
 * is given one. The destructor frees the edge flags and then the record arrays.
 */
#include "mesh/Object.h"

#include "system/Console.h"
#include "system/System.h"

#include <cstring>

namespace quadwise {

namespace {

void DumpVector(std::int32_t indent, const char* format, const Vector& v) {
    DumpIndent(indent);
    Print(format, double(v.x), double(v.y), double(v.z));
}

} // namespace

void Axis::Orthonormalize() {
    // y is rebuilt from z and the old x, and x is then rebuilt from the new y. This leaves all
    // three rows at right angles to each other while z keeps its direction.
    Cross(dir.y, dir.z, dir.x);
    Cross(dir.x, dir.y, dir.z);
    // A row of zero length keeps its components, signs of zeros included.
    ScaleToUnit(dir.x);
    ScaleToUnit(dir.y);
    ScaleToUnit(dir.z);
}

Object::Object(Tree* parent) {
    axis.org = Vector{0.0f, 0.0f, 0.0f};
    axis.dir = Matrix{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    axis.size = Vector{1.0f, 1.0f, 1.0f};
    // Zeroing the whole buffer first leaves every byte after "Default" zero, not just the
    // terminator.
    std::memset(name, 0, sizeof name);
    std::strcpy(name, "Default");
    if (parent != nullptr) {
        AddChild(parent, this);
    }
}

Object::~Object() {
    // Edge flags exist only when the file gave them, so the block is released only when it is
    // present.
    if (edgeFlags != nullptr) {
        ReleaseBlock(edgeFlags);
    }
    faces.Release();
    edges.Release();
    points.Release();
}

void Object::Dump(std::int32_t indent) {
    DumpIndent(indent);
    Print("Object '%s', %ld points, %ld edges, %ld faces\n", name, long(points.count),
          long(edges.count), long(faces.count));
    DumpVector(indent, "Axis.org   = (%f,%f,%f)\n", axis.org);
    DumpVector(indent, "Axis.dir.x = (%f,%f,%f)\n", axis.dir.x);
    DumpVector(indent, "Axis.dir.y = (%f,%f,%f)\n", axis.dir.y);
    DumpVector(indent, "Axis.dir.z = (%f,%f,%f)\n", axis.dir.z);
    DumpVector(indent, "Axis.size  = (%f,%f,%f)\n", axis.size);
}

} // namespace quadwise
