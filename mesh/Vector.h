// Single-precision vectors with the program's exact arithmetic: every product,
// sum and quotient is formed in double precision from single-precision operands
// and rounded to single precision where it is stored. Output bytes and the
// coplanarity threshold depend on this, so the order of every sum is fixed.
#pragma once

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

// out = a - b, componentwise.
void Subtract(Vector& out, const Vector& a, const Vector& b);
// (a.y·b.y + a.x·b.x) + a.z·b.z, stored in single precision.
float Dot(const Vector& a, const Vector& b);
// out = u × w; out may be u or w.
void Cross(Vector& out, const Vector& u, const Vector& w);
// The squared length (y·y + x·x) + z·z and its root, each stored in single precision.
float Length(const Vector& v);
// The unit vector of in, or (0, 0, 0) when its length is exactly zero; out may be in.
void Normalize(const Vector& in, Vector& out);
