#include "process/Geometry.h"

namespace quadwise {

void UnitNormal(Vector& out, const Vector& p0, const Vector& p1, const Vector& p2) {
    Vector e1, e2, c;
    Subtract(e1, p1, p0);
    Subtract(e2, p2, p0);
    Cross(c, e1, e2);
    Normalize(c, out);
}

void ClearPointMarks(PolyFace& object) {
    for (std::int32_t i = 0; i < object.pointTable.count; ++i) {
        object.pointTable[i]->mark = 0;
    }
}

void ClearEdgeMarks(PolyFace& object) {
    for (std::int32_t i = 0; i < object.edgeTable.count; ++i) {
        object.edgeTable[i]->mark = 0;
    }
}

void ClearFaceMarks(PolyFace& object) {
    for (std::int32_t i = 0; i < object.faceTable.count; ++i) {
        object.faceTable[i]->mark = 0;
    }
}

void ClearAllMarks(PolyFace& object) {
    ClearPointMarks(object);
    ClearEdgeMarks(object);
    ClearFaceMarks(object);
}

} // namespace quadwise
