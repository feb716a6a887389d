/*
 * Checks LWOB files written by the program and compares them with what was loaded or with the raw
 * input bytes. CheckLwob accepts one exact layout: a FORM of type LWOB holding SRFS, PNTS and POLS
 * in that order, with even sizes and nothing after them. It fills an LwobSummary with the surface
 * name, the point count and the triangle and quad counts. The two comparison functions call
 * CheckLwob first and then rely on that layout to find the point table right after the SRFS body.
 * The input comparison scans the input byte by byte for point and face tables by ID, and the
 * written points and face count must match what it gathers.
 */
#include "support/LwobCheck.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <tuple>

using namespace quadwise;

namespace testsupport {

namespace {

// Big-endian reads with no bounds check; each caller keeps the offset inside the data.
std::uint32_t U32At(const std::uint8_t* data, std::size_t at) {
    return (std::uint32_t(data[at]) << 24) | (std::uint32_t(data[at + 1]) << 16) |
           (std::uint32_t(data[at + 2]) << 8) | std::uint32_t(data[at + 3]);
}

std::uint32_t U16At(const std::uint8_t* data, std::size_t at) {
    return (std::uint32_t(data[at]) << 8) | std::uint32_t(data[at + 1]);
}

bool IdAt(const std::uint8_t* data, std::size_t at, const char* id) {
    return std::memcmp(data + at, id, 4) == 0;
}

// Builds a fault text that carries a byte offset into the checked file.
std::string At(const char* what, std::size_t offset) {
    return std::string(what) + " at byte " + std::to_string(offset);
}

// The position of one chunk's body, as found by CheckLwob's walk.
struct ChunkSpan {
    std::size_t body = 0; // offset of the body
    std::size_t size = 0; // body length as recorded
};

// The surface name: at least one character, its zero byte, and at most one
// more zero byte that makes the body even.
std::string CheckSurfaces(const std::uint8_t* data, const ChunkSpan& chunk, std::string& name) {
    const std::uint8_t* body = data + chunk.body;
    std::size_t length = 0;
    // The scan stops at the chunk's recorded size and never goes past it.
    while (length < chunk.size && body[length] != 0) {
        ++length;
    }
    if (length == chunk.size) {
        return "SRFS name has no terminating zero";
    }
    if (length == 0) {
        return "SRFS name is empty";
    }
    // The body must hold exactly the name, its zero and a pad to even length. A name of 7
    // characters needs 8 bytes, and a name of 6 needs 8 with two zeros.
    if (chunk.size != ((length + 2) & ~std::size_t(1))) {
        return "SRFS size " + std::to_string(chunk.size) + " does not fit a name of " +
               std::to_string(length) + " characters";
    }
    // Checks the terminating zero and any pad byte after it.
    for (std::size_t i = length; i < chunk.size; ++i) {
        if (body[i] != 0) {
            return At("SRFS padding is not zero", chunk.body + i);
        }
    }
    name.assign(reinterpret_cast<const char*>(body), length);
    return {};
}

std::string CheckPolygons(const std::uint8_t* data, const ChunkSpan& chunk,
                          std::uint32_t pointCount, LwobSummary& summary) {
    std::size_t at = chunk.body;
    const std::size_t end = chunk.body + chunk.size;
    while (at < end) {
        if (end - at < 2) {
            return At("POLS ends inside a vertex count", at);
        }
        std::uint32_t vertices = U16At(data, at);
        // Only triangles and quads are accepted.
        if (vertices != 3 && vertices != 4) {
            return At(("polygon with " + std::to_string(vertices) + " vertices").c_str(), at);
        }
        // A record takes 2 + 2 × vertices + 2 bytes: the count, the 16-bit indices and the surface
        // number. A quad needs 12 bytes, and halving what remains compares in 2-byte units.
        if ((end - at) / 2 < 2 + std::size_t(vertices)) {
            return At("POLS ends inside a polygon", at);
        }
        for (std::uint32_t v = 0; v < vertices; ++v) {
            std::uint32_t index = U16At(data, at + 2 + 2 * v);
            if (index >= pointCount) {
                return At(("vertex index " + std::to_string(index) + " not below " +
                           std::to_string(pointCount) + " points")
                              .c_str(),
                          at + 2 + 2 * v);
            }
        }
        std::uint32_t surface = U16At(data, at + 2 + 2 * vertices);
        // Every polygon must use surface 1, the only name in SRFS.
        if (surface != 1) {
            return At(("surface number " + std::to_string(surface)).c_str(), at);
        }
        // Each accepted polygon adds to the triangle or the quad count, depending on its vertex
        // count.
        ++(vertices == 3 ? summary.triangleCount : summary.quadCount);
        at += 2 + 2 * std::size_t(vertices) + 2;
    }
    return {};
}

} // namespace

std::string CheckLwob(const std::uint8_t* data, std::size_t size, LwobSummary* summary) {
    if (size < 12) {
        return "file of " + std::to_string(size) + " bytes is shorter than a FORM header";
    }
    if (!IdAt(data, 0, "FORM")) {
        return "no FORM at byte 0";
    }
    // The FORM size counts every byte after the first eight.
    if (U32At(data, 4) != size - 8) {
        return "FORM size " + std::to_string(U32At(data, 4)) + " in a file of " +
               std::to_string(size) + " bytes";
    }
    if (!IdAt(data, 8, "LWOB")) {
        return "FORM type is not LWOB";
    }
    // The chunks must appear in exactly this order, and any other chunk ID is refused.
    const char* const order[3] = {"SRFS", "PNTS", "POLS"};
    ChunkSpan chunks[3];
    std::size_t at = 12;
    for (int i = 0; i < 3; ++i) {
        // size - at cannot wrap, because at only grows by sizes already checked against the bytes
        // left.
        if (size - at < 8) {
            return At((std::string("missing ") + order[i] + " chunk").c_str(), at);
        }
        if (!IdAt(data, at, order[i])) {
            return At((std::string("expected ") + order[i] + " chunk").c_str(), at);
        }
        std::size_t chunkSize = U32At(data, at + 4);
        if (chunkSize > size - at - 8) {
            return At((std::string(order[i]) + " size runs past the FORM").c_str(), at);
        }
        if (chunkSize % 2 != 0) {
            return At((std::string(order[i]) + " size is odd").c_str(), at);
        }
        chunks[i].body = at + 8;
        chunks[i].size = chunkSize;
        at += 8 + chunkSize;
    }
    // Once the three chunks are walked, they must end exactly at the file's end.
    if (at != size) {
        return At("bytes after POLS", at);
    }

    LwobSummary found;
    if (std::string fault = CheckSurfaces(data, chunks[0], found.surfaceName); !fault.empty()) {
        return fault;
    }
    if (chunks[1].size % 12 != 0) {
        return "PNTS size " + std::to_string(chunks[1].size) + " is not a multiple of 12";
    }
    // Each point is three 4-byte floats.
    found.pointCount = std::uint32_t(chunks[1].size / 12);
    if (std::string fault = CheckPolygons(data, chunks[2], found.pointCount, found);
        !fault.empty()) {
        return fault;
    }
    // The summary is written only when every check passes.
    if (summary != nullptr) {
        *summary = found;
    }
    return {};
}

bool IsEmptyLwob(const std::uint8_t* data, std::size_t size) {
    // A 12-byte FORM of size 4 holding only its LWOB type and no chunks. CheckLwob refuses this
    // file, since it requires all three chunks.
    static const std::uint8_t empty[12] = {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'L', 'W', 'O', 'B'};
    return size == sizeof empty && std::memcmp(data, empty, sizeof empty) == 0;
}

std::string CheckLwobAgainstSource(const std::uint8_t* data, std::size_t size,
                                   const Object& source) {
    LwobSummary summary;
    if (std::string fault = CheckLwob(data, size, &summary); !fault.empty()) {
        return fault;
    }
    if (summary.pointCount != std::uint32_t(source.points.count)) {
        return std::to_string(summary.pointCount) + " points written for " +
               std::to_string(source.points.count) + " loaded";
    }
    // PNTS is the second chunk, right after the SRFS name.
    std::size_t points = 12 + 8 + U32At(data, 16) + 8;
    // points is the offset of the point table: the 12-byte FORM header, the 8-byte SRFS header,
    // the SRFS body, then the 8-byte PNTS header.
    for (std::int32_t i = 0; i < source.points.count; ++i) {
        const Vector& loaded = *source.points[i];
        std::uint32_t expected[3];
        // Compared as bit patterns, so each written float must equal the loaded one exactly,
        // including the sign of zero.
        std::memcpy(&expected[0], &loaded.x, 4);
        std::memcpy(&expected[1], &loaded.y, 4);
        std::memcpy(&expected[2], &loaded.z, 4);
        // Flipping the sign bit means the file's y must be the loaded y negated.
        expected[1] ^= 0x80000000u;
        for (int k = 0; k < 3; ++k) {
            if (U32At(data, points + 12 * std::size_t(i) + 4 * std::size_t(k)) != expected[k]) {
                return "point " + std::to_string(i) + " coordinate " + std::to_string(k) +
                       " differs from the loaded value";
            }
        }
    }
    if (summary.surfaceName != source.name) {
        return "surface '" + summary.surfaceName + "' for the object named '" + source.name + "'";
    }
    // A quad counts as two loaded faces, so 3 triangles and 2 quads match 7 faces. The 64-bit sum
    // cannot wrap.
    std::uint64_t facesWritten = std::uint64_t(summary.triangleCount) + 2 * summary.quadCount;
    if (facesWritten != std::uint64_t(source.faces.count)) {
        return std::to_string(summary.triangleCount) + " triangles and " +
               std::to_string(summary.quadCount) + " quads written for " +
               std::to_string(source.faces.count) + " loaded faces";
    }
    return {};
}

std::set<PointBits> InputPoints(const std::uint8_t* input, std::size_t inputSize) {
    // A FRACT is n / 65536, rounded once to single precision.
    auto fractBits = [&](std::size_t at) {
        // For example, n = 98304 gives 1.5, and a negative n keeps its sign through the int32
        // cast.
        float value = float(double(std::int32_t(U32At(input, at))) / 65536.0);
        std::uint32_t bits;
        std::memcpy(&bits, &value, 4);
        return bits;
    };
    std::set<PointBits> points;
    // PNTS has a 16-bit count and PNT2 a 32-bit one. The count sits 8 bytes after the ID, and the
    // points follow it.
    const std::pair<const char*, std::size_t> pointTables[] = {{"PNTS", 2}, {"PNT2", 4}};
    // Every byte offset is tried, not just chunk starts, so an ID that shows up inside other data
    // also adds points; the set is only used to test membership. The bound keeps the ID and count
    // reads inside the input.
    for (std::size_t at = 0; inputSize >= 12 && at <= inputSize - 12; ++at) {
        for (const auto& [id, countSize] : pointTables) {
            if (!IdAt(input, at, id)) {
                continue;
            }
            const std::size_t first = at + 8 + countSize;
            const std::size_t available = first <= inputSize ? inputSize - first : 0;
            const std::uint32_t count =
                countSize == 2 ? U16At(input, at + 8) : U32At(input, at + 8);
            // The count is used only as far as whole 12-byte points remain in the input.
            const std::size_t whole = std::min<std::size_t>(count, available / 12);
            for (std::size_t i = 0; i < whole; ++i) {
                const std::size_t point = first + 12 * i;
                // The triple is taken from offsets 0, 8 and 4, so the input's second and third
                // values trade places before being compared with a written point.
                points.insert({fractBits(point), fractBits(point + 8), fractBits(point + 4)});
            }
        }
    }
    return points;
}

std::string CheckLwobAgainstInputBytes(const std::uint8_t* data, std::size_t size,
                                       const std::uint8_t* input, std::size_t inputSize) {
    LwobSummary summary;
    if (std::string fault = CheckLwob(data, size, &summary); !fault.empty()) {
        return fault;
    }
    const std::set<PointBits> filePoints = InputPoints(input, inputSize);
    std::set<std::uint32_t> faceCounts;
    // The 16-bit table and the 32-bit one of later Imagine versions.
    const std::tuple<const char*, std::size_t, std::size_t> faceTables[] = {{"FACE", 2, 6},
                                                                            {"FAC2", 4, 12}};
    // Uses the same byte-wise scan as InputPoints. A count is kept only when that many records fit
    // in the input after it: 6 bytes each for FACE and 12 for FAC2.
    for (std::size_t at = 0; inputSize >= 12 && at <= inputSize - 12; ++at) {
        for (const auto& [id, countSize, recordSize] : faceTables) {
            if (!IdAt(input, at, id)) {
                continue;
            }
            const std::size_t first = at + 8 + countSize;
            const std::size_t available = first <= inputSize ? inputSize - first : 0;
            const std::uint32_t count =
                countSize == 2 ? U16At(input, at + 8) : U32At(input, at + 8);
            if (count <= available / recordSize) {
                faceCounts.insert(count);
            }
        }
    }
    // The same point table offset as in CheckLwobAgainstSource.
    std::size_t points = 12 + 8 + U32At(data, 16) + 8;
    for (std::uint32_t i = 0; i < summary.pointCount; ++i) {
        std::size_t at = points + 12 * std::size_t(i);
        // Each written point must appear bit for bit among the input's points; order and repeats
        // are not compared.
        if (filePoints.count({U32At(data, at), U32At(data, at + 4), U32At(data, at + 8)}) == 0) {
            return "point " + std::to_string(i) + " is not in any PNTS data of the input";
        }
    }
    // Faces written are the triangles plus two per quad, and a file with no faces needs no match.
    std::uint32_t faces = summary.triangleCount + 2 * summary.quadCount;
    if (faces != 0 && faceCounts.count(faces) == 0) {
        return std::to_string(faces) + " faces written, a count no FACE chunk of the input has";
    }
    const std::string& name = summary.surfaceName;
    // Compared as bytes: a name may hold bytes above 127.
    const char* text = reinterpret_cast<const char*>(input);
    // The name Default is exempt; any other name must occur as a byte sequence somewhere in the
    // input.
    if (name != "Default" &&
        std::search(text, text + inputSize, name.begin(), name.end()) == text + inputSize) {
        return "surface name '" + name + "' is not in the input";
    }
    return {};
}

} // namespace testsupport
