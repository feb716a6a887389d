/*
 * Out-of-line vector arithmetic. Each product, sum and quotient is formed in double precision and
 * rounded to single precision when it is stored.
 */
#include "mesh/Vector.h"

#include "system/System.h"

void Subtract(Vector& out, const Vector& a, const Vector& b) {
    out.x = float(double(a.x) - double(b.x));
    out.y = float(double(a.y) - double(b.y));
    out.z = float(double(a.z) - double(b.z));
}

float Dot(const Vector& a, const Vector& b) {
    // The y term is summed before x, and z is added last.
    double sum = double(a.y) * double(b.y) + double(a.x) * double(b.x);
    sum = sum + double(a.z) * double(b.z);
    return float(sum);
}

void Cross(Vector& out, const Vector& u, const Vector& w) {
    // The temporary lets out be u or w.
    Vector c;
    c.x = float(double(u.y) * double(w.z) - double(u.z) * double(w.y));
    c.y = float(double(u.z) * double(w.x) - double(u.x) * double(w.z));
    c.z = float(double(u.x) * double(w.y) - double(u.y) * double(w.x));
    out = c;
}

float Length(const Vector& v) {
    double squared = double(v.y) * double(v.y) + double(v.x) * double(v.x);
    squared = squared + double(v.z) * double(v.z);
    // The squared length is rounded to single precision before its root is taken.
    return SquareRoot(float(squared));
}

void Normalize(const Vector& in, Vector& out) {
    float length = Length(in);
    // Only a length of exactly zero gives the zero vector.
    if (length == 0.0f) {
        out = Vector{0.0f, 0.0f, 0.0f};
        return;
    }
    Vector unit;
    unit.x = float(double(in.x) / double(length));
    unit.y = float(double(in.y) / double(length));
    unit.z = float(double(in.z) / double(length));
    out = unit;
}
