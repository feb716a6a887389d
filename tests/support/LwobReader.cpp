/*
 * Parses an LWOB file held in memory into one LwobObject. ParseLwob checks the FORM header, walks
 * the top-level chunks and hands the bodies of SRFS, PNTS, POLS and SURF to their readers, which
 * append to that object. Each reader gets the body, its size and the body's offset in the file, so
 * every error text names the byte where the fault was found. The order of chunks matters: POLS
 * checks its indices against the points read so far, and SURF checks its name against the SRFS
 * names read so far. ReadLwobFile loads a file through the system layer and parses it.
 */
#include "support/LwobReader.h"

#include "system/System.h"

#include <cstring>

namespace quadwise {

namespace {

// Reads a big-endian 32-bit value, as IFF stores every size and number; the caller must make sure
// four bytes are there.
std::uint32_t U32At(const std::uint8_t* data) {
    return (std::uint32_t(data[0]) << 24) | (std::uint32_t(data[1]) << 16) |
           (std::uint32_t(data[2]) << 8) | std::uint32_t(data[3]);
}

// Big-endian 16-bit value widened to 32 bits, so 0xFFFF gives 65535 here and becomes -1 only where
// a caller casts it to int16.
std::uint32_t U16At(const std::uint8_t* data) {
    return (std::uint32_t(data[0]) << 8) | std::uint32_t(data[1]);
}

// Appends the absolute file offset so that each error points at the byte where the fault was
// found.
std::string At(const std::string& what, std::size_t offset) {
    return what + " at byte " + std::to_string(offset);
}

// Reads the zero-terminated names packed in an SRFS body; offset is the body's position in the
// file and is used only in error texts.
std::string ReadSurfaces(const std::uint8_t* body, std::size_t size, std::size_t offset,
                         LwobObject& object) {
    std::size_t at = 0;
    while (at < size) {
        std::size_t end = at;
        while (end < size && body[end] != 0) {
            ++end;
        }
        if (end == size) {
            return At("SRFS name without its terminating zero", offset + at);
        }
        // For a name "Cube" at 0, end is 4 and the next name starts at 6 (name, zero, pad); for
        // "Box", end is 3 and the next starts at 4. A last name without its pad byte still ends
        // the loop, because at then passes size.
        object.surfaces.emplace_back(reinterpret_cast<const char*>(body + at), end - at);
        // The name, its zero byte and a pad byte when that is odd.
        at = (end + 2) & ~std::size_t(1);
    }
    return {};
}

std::string ReadPoints(const std::uint8_t* body, std::size_t size, std::size_t offset,
                       LwobObject& object) {
    // Each point is three 4-byte floats, so a size of 36 holds three points and a size of 40 is
    // rejected.
    if (size % 12 != 0) {
        return At("PNTS size " + std::to_string(size) + " is not a whole number of points", offset);
    }
    for (std::size_t at = 0; at < size; at += 12) {
        std::array<float, 3> point;
        for (int k = 0; k < 3; ++k) {
            // The bits are copied into the float unchanged, so each value matches the file bit for
            // bit, NaNs included.
            std::uint32_t bits = U32At(body + at + 4 * std::size_t(k));
            std::memcpy(&point[std::size_t(k)], &bits, sizeof bits);
        }
        object.points.push_back(point);
    }
    return {};
}

std::string ReadPolygons(const std::uint8_t* body, std::size_t size, std::size_t offset,
                         LwobObject& object) {
    std::size_t at = 0;
    std::uint32_t details = 0; // detail polygons still to come after a negative surface
    while (at < size) {
        if (size - at < 2) {
            return At("POLS ends inside a vertex count", offset + at);
        }
        std::uint32_t vertices = U16At(body + at);
        // Checks room for the vertex list and the surface word together. With 3 vertices a polygon
        // needs 2 + 6 + 2 bytes, so if 9 bytes remain, (9 - 2) / 2 = 3 is below 4 and the polygon
        // is rejected before any index is read.
        if ((size - at - 2) / 2 < std::size_t(vertices) + 1) {
            return At("POLS ends inside a polygon", offset + at);
        }
        LwobPolygon polygon;
        for (std::uint32_t v = 0; v < vertices; ++v) {
            std::uint32_t index = U16At(body + at + 2 + 2 * std::size_t(v));
            // Indices are checked against the points read so far, so a POLS that comes before its
            // PNTS fails on its first index.
            if (index >= object.points.size()) {
                return At("vertex index " + std::to_string(index) + " not below " +
                              std::to_string(object.points.size()) + " points",
                          offset + at + 2 + 2 * std::size_t(v));
            }
            polygon.vertices.push_back(std::uint16_t(index));
        }
        // The surface word is read as signed: 0xFFFF becomes -1, which marks a polygon followed by
        // a detail count.
        polygon.surface = std::int16_t(std::uint16_t(U16At(body + at + 2 + 2 * vertices)));
        at += 2 + 2 * std::size_t(vertices) + 2;
        object.polygons.push_back(std::move(polygon));
        // A detail polygon only counts down. Even with a negative surface it opens no detail list
        // of its own, so detail lists never nest.
        if (details > 0) {
            --details;
        } else if (object.polygons.back().surface < 0) {
            if (size - at < 2) {
                return At("POLS ends inside a detail count", offset + at);
            }
            // The detail count follows the surface word. The detail polygons are then read by this
            // same loop and appended to the same list as ordinary polygons.
            details = U16At(body + at);
            at += 2;
        }
    }
    return {};
}

float FloatAt(const std::uint8_t* data) {
    const std::uint32_t bits = U32At(data);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A zero-terminated name filling size bytes exactly: the name, its zero and,
// when that makes an odd count, one zero byte of padding.
bool ExactText(const std::uint8_t* body, std::size_t size, std::string& text) {
    const void* zero = std::memchr(body, 0, size);
    if (zero == nullptr) {
        return false;
    }
    const std::size_t length = std::size_t(static_cast<const std::uint8_t*>(zero) - body);
    // The text must use exactly size bytes. A name of length 5 needs 6 bytes (name and zero). A
    // name of length 4 needs 6 bytes, with a zero pad at byte 5. Any other size, or a pad that is
    // not zero, fails.
    if (((length + 2) & ~std::size_t(1)) != size || (size > length + 1 && body[length + 1] != 0)) {
        return false;
    }
    text.assign(reinterpret_cast<const char*>(body), length);
    return true;
}

// These ids each open a new texture; the texture sub-chunks after one belong to it until the next
// of these.
bool IsTextureStart(const std::string& id) {
    for (const char* start : {"CTEX", "DTEX", "STEX", "RTEX", "TTEX", "LTEX", "BTEX"}) {
        if (id == start) {
            return true;
        }
    }
    return false;
}

std::string ReadSurface(const std::uint8_t* body, std::size_t size, std::size_t offset,
                        LwobObject& object) {
    const void* zero = std::memchr(body, 0, size);
    if (zero == nullptr) {
        return At("SURF name without its terminating zero", offset);
    }
    LwobSurface surface;
    const std::size_t length = std::size_t(static_cast<const std::uint8_t*>(zero) - body);
    surface.name.assign(reinterpret_cast<const char*>(body), length);
    bool named = false;
    // A linear search over the SRFS names, so SRFS must come earlier in the file. Duplicate names
    // in SRFS are accepted.
    for (const std::string& name : object.surfaces) {
        named = named || name == surface.name;
    }
    if (!named) {
        return At("SURF '" + surface.name + "' names no surface of SRFS", offset);
    }
    // This is the same padding rule as in SRFS, but here a missing pad byte is an error.
    std::size_t at = (length + 2) & ~std::size_t(1);
    if (at > size) {
        return At("SURF name without its pad byte", offset);
    }
    while (at < size) {
        if (size - at < 6) {
            return At("SURF ends inside a sub-chunk header", offset + at);
        }
        const std::string id(reinterpret_cast<const char*>(body + at), 4);
        // Sub-chunk sizes are 16 bits, unlike the 32-bit sizes of top-level chunks. The data is
        // padded to even length, so a size of 5 takes 6 bytes after the 6-byte header.
        const std::size_t bytes = U16At(body + at + 4);
        const std::uint8_t* data = body + at + 6;
        const std::size_t padded = bytes + (bytes % 2);
        if (padded > size - at - 6) {
            return At("SURF sub-chunk " + id + " runs past its SURF", offset + at);
        }
        const std::string where = "SURF '" + surface.name + "' sub-chunk " + id;
        // TIMG, TFLG, TSIZ, TCTR and TWRP attach to the texture most recently started in this
        // SURF.
        LwobTexture* texture = surface.textures.empty() ? nullptr : &surface.textures.back();
        const bool ofTexture =
            id == "TIMG" || id == "TFLG" || id == "TSIZ" || id == "TCTR" || id == "TWRP";
        if (ofTexture && texture == nullptr) {
            return At(where + " before any texture", offset + at);
        }
        // Sub-chunks not handled below keep exact true and are skipped whole, whatever their size.
        bool exact = true;
        if (IsTextureStart(id)) {
            surface.textures.emplace_back();
            surface.textures.back().kind = id;
            exact = ExactText(data, bytes, surface.textures.back().type);
        } else if (id == "TIMG") {
            exact = ExactText(data, bytes, texture->image);
        } else if (id == "TFLG") {
            exact = bytes == 2;
            texture->flags = exact ? std::int32_t(U16At(data)) : -1;
        } else if (id == "TSIZ" || id == "TCTR") {
            // TSIZ and TCTR hold three floats each. The Given flag records whether the vector was
            // read, since its zero default cannot show that.
            exact = bytes == 12;
            std::array<float, 3>& vector = id == "TSIZ" ? texture->size : texture->centre;
            (id == "TSIZ" ? texture->sizeGiven : texture->centreGiven) = exact;
            for (std::size_t k = 0; exact && k < 3; ++k) {
                vector[k] = FloatAt(data + 4 * k);
            }
        } else if (id == "RFLT") {
            exact = bytes == 2;
            surface.reflectionMode = exact ? std::int32_t(U16At(data)) : -1;
        } else if (id == "RIMG") {
            exact = ExactText(data, bytes, surface.reflectionImage);
        } else if (id == "TWRP") {
            exact = bytes == 4;
            if (exact) {
                texture->wrap = {std::int32_t(U16At(data)), std::int32_t(U16At(data + 2))};
            }
        }
        if (!exact) {
            return At(where + " of the wrong size or layout", offset + at);
        }
        at += 6 + padded;
    }
    // A SURF is kept only when every one of its sub-chunks passed; on any fault the partly built
    // surface is dropped.
    object.surfaceChunks.push_back(std::move(surface));
    return {};
}

} // namespace

std::string ParseLwob(const std::uint8_t* data, std::size_t size, LwobObject& object) {
    // Resets object first, so after a failed parse it holds only what was read before the fault.
    object = LwobObject{};
    if (size < 12 || std::memcmp(data, "FORM", 4) != 0 || std::memcmp(data + 8, "LWOB", 4) != 0) {
        return "not an IFF FORM of type LWOB";
    }
    std::uint32_t formSize = U32At(data + 4);
    // size is at least 12 here, so size - 8 cannot wrap. formSize must at least cover the LWOB
    // type, and bytes after the FORM are ignored.
    if (formSize < 4 || formSize > size - 8) {
        return "FORM size " + std::to_string(formSize) + " does not fit a file of " +
               std::to_string(size) + " bytes";
    }
    const std::size_t end = 8 + std::size_t(formSize);
    std::size_t at = 12;
    while (at < end) {
        if (end - at < 8) {
            return At("FORM ends inside a chunk header", at);
        }
        const std::uint8_t* id = data + at;
        std::size_t chunkSize = U32At(data + at + 4);
        std::size_t body = at + 8;
        // end - at is at least 8 here, so body never passes end and end - body cannot wrap.
        if (chunkSize > end - body) {
            return At(std::string(reinterpret_cast<const char*>(id), 4) +
                          " runs past the end of the FORM",
                      at);
        }
        std::string fault;
        if (std::memcmp(id, "SRFS", 4) == 0) {
            fault = ReadSurfaces(data + body, chunkSize, body, object);
        } else if (std::memcmp(id, "PNTS", 4) == 0) {
            fault = ReadPoints(data + body, chunkSize, body, object);
        } else if (std::memcmp(id, "POLS", 4) == 0) {
            fault = ReadPolygons(data + body, chunkSize, body, object);
        } else if (std::memcmp(id, "SURF", 4) == 0) {
            fault = ReadSurface(data + body, chunkSize, body, object);
        }
        if (!fault.empty()) {
            return fault;
        }
        // The pad byte of an odd-sized chunk, where the FORM has it.
        at = body + chunkSize + (chunkSize % 2 != 0 && body + chunkSize < end ? 1 : 0);
    }
    return {};
}

std::string ReadLwobFile(const std::string& path, LwobObject& object) {
    FileHandle file = FileOpen(path.c_str(), "rb");
    if (file == nullptr) {
        return "cannot open '" + path + "'";
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    std::size_t got;
    // Reads the whole file in 64 KiB blocks. The loop stops when FileRead returns 0, and
    // FileHasError is checked afterwards to tell a read error from the end of the file.
    while ((got = FileRead(file, buffer, sizeof buffer)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    const bool failed = FileHasError(file) != 0;
    FileClose(file);
    if (failed) {
        return "cannot read '" + path + "'";
    }
    return ParseLwob(bytes.data(), bytes.size(), object);
}

} // namespace quadwise
