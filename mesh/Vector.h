// Single-precision vectors with the program's exact arithmetic: every product,
// sum and quotient is formed in double precision from single-precision operands
// and rounded to single precision where it is stored. Output bytes and the
// coplanarity threshold depend on this, so the order of every sum is fixed.
#pragma once

#include "system/System.h"

namespace quadwise {

struct Vector {
    float x;
    float y;
    float z;
};

struct Matrix {
    Vector x;
    Vector y;
    Vector z;
};

// Every stage calls these per face and per side, so they are defined here to
// be inlined.

// out = a - b, componentwise.
inline void Subtract(Vector& out, const Vector& a, const Vector& b) {
    out.x = float(double(a.x) - double(b.x));
    out.y = float(double(a.y) - double(b.y));
    out.z = float(double(a.z) - double(b.z));
}

// (a.y·b.y + a.x·b.x) + a.z·b.z, stored in single precision.
inline float Dot(const Vector& a, const Vector& b) {
    double sum = double(a.y) * double(b.y) + double(a.x) * double(b.x);
    sum = sum + double(a.z) * double(b.z);
    return float(sum);
}

// out = u × w; out may be u or w.
inline void Cross(Vector& out, const Vector& u, const Vector& w) {
    Vector c;
    c.x = float(double(u.y) * double(w.z) - double(u.z) * double(w.y));
    c.y = float(double(u.z) * double(w.x) - double(u.x) * double(w.z));
    c.z = float(double(u.x) * double(w.y) - double(u.y) * double(w.x));
    out = c;
}

// The squared length (y·y + x·x) + z·z and its root, each stored in single precision.
inline float Length(const Vector& v) {
    double squared = double(v.y) * double(v.y) + double(v.x) * double(v.x);
    squared = squared + double(v.z) * double(v.z);
    return SquareRoot(float(squared));
}

// Scales v to unit length; false, with v untouched, when its length is exactly
// zero (its components may still be tiny non-zero values whose squares vanish).
inline bool ScaleToUnit(Vector& v) {
    float length = Length(v);
    if (length == 0.0f) {
        return false;
    }
    v.x = float(double(v.x) / double(length));
    v.y = float(double(v.y) / double(length));
    v.z = float(double(v.z) / double(length));
    return true;
}

// The unit vector of in, or (0, 0, 0) when its length is exactly zero; out may be in.
inline void Normalize(const Vector& in, Vector& out) {
    out = in;
    if (!ScaleToUnit(out)) {
        out = Vector{0.0f, 0.0f, 0.0f};
    }
}

} // namespace quadwise
