// The bodies of the three chunks of a LightWave LWOB object: SRFS (surface
// names), PNTS (points) and POLS (polygons). Each writer is called between
// BeginChunk and EndChunk of its chunk and writes no header itself.
#pragma once

#include "iff/IffStream.h"
#include "mesh/Export.h"
#include "mesh/PolyFace.h"

#include <cstdint>
#include <cstring>

namespace quadwise {

// A float as the bit pattern an LWOB file stores, big-endian by the writer.
inline std::uint32_t FloatBits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Longest surface name; a longer prefix and name are cut to it.
constexpr std::int32_t SurfaceNameLimit = std::int32_t(LightWaveNameLimit);

// The surface name is surfacePrefix (or nothing) followed by the object's name;
// the object's surface becomes ++surfaceCounter.
void WriteSurfaces(IffStream& out, PolyFace& object, std::int32_t& surfaceCounter,
                   const char* surfacePrefix);
// x, -y, z of every point as IEEE single precision; each point's index is
// shifted by pointBase, which then grows by the number of points.
void WritePoints(IffStream& out, PolyFace& object, std::int32_t& pointBase);
// One entry per face that was not absorbed: its quad or its triangle, then the
// surface number.
void WritePolygons(IffStream& out, const PolyFace& object);

} // namespace quadwise
