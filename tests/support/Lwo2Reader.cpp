/*
 * Parses an LWO2 file held in memory into an Lwo2Object, checking each size, string and index
 * against the bytes and tables actually present. ParseLwo2 walks the top-level chunks, which have
 * 32-bit sizes, and hands each to ReadChunk, which routes it by ID. Surfaces, texture blocks and
 * clips go through EachSubChunk, which walks sub-chunks with 16-bit sizes. Each reader works on
 * its own Cursor bounded to one chunk, so no read leaves that chunk, and each returns an empty
 * text or the first fault found. Indices are checked only against what earlier chunks filled, so
 * PNTS must precede POLS and VMAP, and POLS and TAGS must precede PTAG. After the walk, ParseLwo2
 * checks links between chunks: a BBOX for each layer with points, and each block's picture and UV
 * map.
 */
#include "support/Lwo2Reader.h"

#include <algorithm>
#include <cstring>

namespace quadwise {

namespace {

// A cursor over one chunk's bytes: every read checks what is left.
class Cursor {
  public:
    // The cursor keeps only the pointer, so the bytes must outlive it. The position at starts at 0
    // and never passes size, since every read checks Left() first.
    Cursor(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}

    std::size_t Left() const { return size - at; }
    // Big-endian: bytes 01 02 give 258. With fewer than 2 bytes left, it returns false and leaves
    // both value and position unchanged.
    bool U2(std::uint32_t& value) {
        if (Left() < 2) {
            return false;
        }
        value = (std::uint32_t(data[at]) << 8) | data[at + 1];
        at += 2;
        return true;
    }
    // Big-endian, the same way as U2: bytes 00 00 01 02 give 258.
    bool U4(std::uint32_t& value) {
        if (Left() < 4) {
            return false;
        }
        value = (std::uint32_t(data[at]) << 24) | (std::uint32_t(data[at + 1]) << 16) |
                (std::uint32_t(data[at + 2]) << 8) | data[at + 3];
        at += 4;
        return true;
    }
    // The 32-bit big-endian pattern is taken as a float as it stands, so the bytes decide the
    // value, NaN and infinity included.
    bool F4(float& value) {
        std::uint32_t bits;
        if (!U4(bits)) {
            return false;
        }
        std::memcpy(&value, &bits, 4);
        return true;
    }
    // Reads x, y and z in order and stops at the first failure, which can leave earlier components
    // already written.
    bool Vector(std::array<float, 3>& v) { return F4(v[0]) && F4(v[1]) && F4(v[2]); }
    // VX: two bytes below 0xFF00, else four beginning with 0xFF.
    bool Index(std::uint32_t& value) {
        // Bytes 00 05 give 5. Bytes FF 01 02 03 give 0x010203 once the leading FF is masked off.
        if (Left() >= 1 && data[at] == 0xFF) {
            // The comma expression masks only after a successful read and still yields true.
            return U4(value) && ((value &= 0xFFFFFF), true);
        }
        return U2(value) && value < 0xFF00;
    }
    // S0: zero-terminated, padded to even length.
    bool String(std::string& text) {
        // The search covers only the bytes left, so a string with no zero before the chunk ends
        // fails instead of running on.
        const void* end = Left() == 0 ? nullptr : std::memchr(data + at, 0, Left());
        if (end == nullptr) {
            return false;
        }
        const std::size_t length = std::size_t(static_cast<const std::uint8_t*>(end) - (data + at));
        text.assign(reinterpret_cast<const char*>(data + at), length);
        // The text plus its zero, rounded up to an even count: 3 characters take 4 bytes, and 4
        // characters take 6.
        const std::size_t padded = (length + 2) & ~std::size_t(1);
        // Where a pad byte follows the zero, it must be zero as well. On failure, text is already
        // assigned but the position does not move.
        if (padded > Left() || (padded > length + 1 && data[at + length + 1] != 0)) {
            return false;
        }
        at += padded;
        return true;
    }
    bool Skip(std::size_t count) {
        if (count > Left()) {
            return false;
        }
        at += count;
        return true;
    }
    // Points at the next unread byte; callers use it to carve a nested Cursor over a sub-chunk.
    const std::uint8_t* Here() const { return data + at; }

  private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

// Packs a four-letter ID into the big-endian value that U4 returns. Being constexpr lets it serve
// as a case label in the switch statements below.
constexpr std::uint32_t Id(const char (&id)[5]) {
    return std::uint32_t(std::uint8_t(id[0])) << 24 | std::uint32_t(std::uint8_t(id[1])) << 16 |
           std::uint32_t(std::uint8_t(id[2])) << 8 | std::uint32_t(std::uint8_t(id[3]));
}

// The reverse of Id, used to name chunks in fault texts.
std::string IdText(std::uint32_t id) {
    return {char(id >> 24), char(id >> 16), char(id >> 8), char(id)};
}

// Walks the sub-chunks of in (ID, 16-bit size, the data, a pad byte after
// odd data) to its end, handing each to visit, which returns a fault or "".
template <typename Visit>
std::string EachSubChunk(Cursor in, const std::string& where, Visit visit) {
    while (in.Left() > 0) {
        std::uint32_t id = 0, length = 0;
        // The 16-bit length is checked against what remains before the nested cursor is made, so
        // sub never reaches past in.
        if (!in.U4(id) || !in.U2(length) || length > in.Left()) {
            return where + ": a sub-chunk runs past its chunk";
        }
        Cursor sub(in.Here(), length);
        in.Skip(length);
        // A pad byte after odd data is skipped but not inspected. An odd sub-chunk that ends
        // exactly at the end of its chunk, with no room for the pad, is a fault.
        if ((length & 1) != 0 && !in.Skip(1)) {
            return where + ": an odd sub-chunk without its pad byte";
        }
        // The first fault ends the walk, and later sub-chunks are not read.
        if (const std::string fault = visit(id, sub); !fault.empty()) {
            return fault;
        }
    }
    return "";
}

// A texture block: its header (ordinal, then CHAN, ENAB and others) and
// the attributes after it; TMAP nests its own.
std::string ReadBlock(Cursor in, const std::string& where, Lwo2Block& block) {
    // first is captured by reference across calls, so only the block's first sub-chunk is taken as
    // the header.
    bool first = true;
    return EachSubChunk(in, where, [&](std::uint32_t id, Cursor sub) -> std::string {
        const std::string what = where + " " + IdText(id);
        std::uint32_t envelope = 0, value = 0, other = 0;
        bool ok = true;
        if (first) {
            first = false;
            // The first sub-chunk must carry one of the four header IDs; any other ID rejects the
            // whole block.
            if (id != Id("IMAP") && id != Id("PROC") && id != Id("GRAD") && id != Id("SHDR")) {
                return where + ": a block that does not start with its header";
            }
            block.kind = IdText(id);
            if (!sub.String(block.ordinal)) {
                return what + ": an ordinal that does not end within the header";
            }
            // The header's fields follow its ordinal as nested sub-chunks. Only CHAN and ENAB are
            // kept, and any other field is skipped after its size check.
            return EachSubChunk(sub, what, [&](std::uint32_t field, Cursor data) -> std::string {
                bool exact = true;
                if (field == Id("CHAN")) {
                    exact = data.U4(value) && data.Left() == 0;
                    block.channel = IdText(value);
                } else if (field == Id("ENAB")) {
                    exact = data.U2(value) && data.Left() == 0;
                    block.enabled = std::int32_t(value);
                }
                return exact ? "" : what + " " + IdText(field) + " of the wrong size";
            });
        }
        // TMAP holds its own sub-chunks. Each of CNTR, SIZE and ROTA is a vector plus an envelope
        // index, which is read so its size is checked and then dropped.
        if (id == Id("TMAP")) {
            block.mapped = true;
            return EachSubChunk(sub, what, [&](std::uint32_t field, Cursor data) -> std::string {
                bool exact = true;
                if (field == Id("CNTR") || field == Id("SIZE") || field == Id("ROTA")) {
                    std::array<float, 3>& vector = field == Id("CNTR")   ? block.centre
                                                   : field == Id("SIZE") ? block.size
                                                                         : block.rotation;
                    exact = data.Vector(vector) && data.Index(envelope) && data.Left() == 0;
                } else if (field == Id("CSYS")) {
                    exact = data.U2(value) && data.Left() == 0;
                    block.coordinates = std::int32_t(value);
                }
                return exact ? "" : what + " " + IdText(field) + " of the wrong size";
            });
        }
        // Block attributes with other IDs leave ok true and are ignored.
        if (id == Id("PROJ") || id == Id("AXIS")) {
            ok = sub.U2(value) && sub.Left() == 0;
            (id == Id("PROJ") ? block.projection : block.axis) = std::int32_t(value);
        } else if (id == Id("IMAG")) {
            // A VX index, stored in a 64-bit field where -1 marks a block with no IMAG.
            ok = sub.Index(value) && sub.Left() == 0;
            block.image = value;
        } else if (id == Id("WRAP")) {
            ok = sub.U2(value) && sub.U2(other) && sub.Left() == 0;
            block.wrap = {std::int32_t(value), std::int32_t(other)};
        } else if (id == Id("VMAP")) {
            ok = sub.String(block.uvMap) && sub.Left() == 0;
        }
        return ok ? "" : what + " of the wrong size";
    });
}

// The chunk begins with two S0 strings, the surface name and then its source, before any
// sub-chunk.
std::string ReadSurface(Cursor in, Lwo2Surface& surface) {
    if (!in.String(surface.name) || !in.String(surface.source)) {
        return "SURF: a name that does not end within the chunk";
    }
    const std::string where = "SURF '" + surface.name + "'";
    return EachSubChunk(in, where, [&](std::uint32_t id, Cursor sub) -> std::string {
        // Envelope indices are checked for size only, and each case overwrites this one value.
        std::uint32_t envelope = 0;
        auto floatAndEnvelope = [&](float& value) {
            return sub.F4(value) && sub.Index(envelope) && sub.Left() == 0;
        };
        bool ok = true;
        // Each case demands the exact size of its fields through Left() == 0 after the reads. For
        // example, a 12-byte COLR that has no envelope index fails, and so does one with bytes
        // left over.
        switch (id) {
        case Id("COLR"):
            ok = sub.Vector(surface.colour) && sub.Index(envelope) && sub.Left() == 0;
            break;
        case Id("DIFF"):
            ok = floatAndEnvelope(surface.diffuse);
            break;
        case Id("LUMI"):
            ok = floatAndEnvelope(surface.luminosity);
            break;
        case Id("SPEC"):
            ok = floatAndEnvelope(surface.specular);
            break;
        case Id("GLOS"):
            ok = floatAndEnvelope(surface.glossiness);
            break;
        case Id("REFL"):
            ok = floatAndEnvelope(surface.reflection);
            break;
        case Id("TRAN"):
            ok = floatAndEnvelope(surface.transmission);
            break;
        case Id("RIND"):
            ok = floatAndEnvelope(surface.refraction);
            break;
        case Id("SMAN"):
            ok = sub.F4(surface.smoothing) && sub.Left() == 0;
            break;
        case Id("SIDE"): {
            std::uint32_t side = 0;
            ok = sub.U2(side) && sub.Left() == 0;
            surface.side = std::int32_t(side);
            break;
        }
        case Id("RFOP"): {
            std::uint32_t options = 0;
            ok = sub.U2(options) && sub.Left() == 0;
            surface.reflectionOptions = std::int32_t(options);
            break;
        }
        case Id("RIMG"): {
            std::uint32_t clip = 0;
            ok = sub.Index(clip) && sub.Left() == 0;
            surface.reflectionImage = std::int32_t(clip);
            break;
        }
        case Id("BLOK"):
            // The block is added before it is read, so a fault leaves a partly filled block in the
            // surface while the fault text is returned. The reference from back() stays valid
            // because nothing else is added to blocks during ReadBlock.
            surface.blocks.emplace_back();
            return ReadBlock(sub, where + " BLOK", surface.blocks.back());
        // Sub-chunks with other IDs are accepted and ignored.
        default:
            break;
        }
        return ok ? "" : where + ": a sub-chunk of the wrong size";
    });
}

// VMAP { type, dimension, name, (point, values) * } and VMAD, whose entries
// name a polygon after the point. Only TXUV maps are kept.
std::string ReadUvMap(Cursor in, bool perPolygon, Lwo2Layer& layer) {
    const std::string chunk = perPolygon ? "VMAD" : "VMAP";
    std::uint32_t type = 0, dimension = 0;
    Lwo2UvMap map;
    // The header is type, dimension and name. A map of any type other than TXUV is read only this
    // far and then skipped with no fault.
    if (!in.U4(type) || !in.U2(dimension) || !in.String(map.name)) {
        return chunk + " cut short";
    }
    if (type != Id("TXUV")) {
        return "";
    }
    const std::string where = chunk + " '" + map.name + "'";
    if (dimension != 2) {
        return where + " of TXUV with " + std::to_string(dimension) + " values, not 2";
    }
    while (in.Left() > 0) {
        std::uint32_t point = 0, polygon = 0;
        std::array<float, 2> value{};
        // In a VMAD the polygon index follows the point index, and both are VX indices.
        if (!in.Index(point) || (perPolygon && !in.Index(polygon)) || !in.F4(value[0]) ||
            !in.F4(value[1])) {
            return where + ": an entry cut short";
        }
        // The bound is the layer's points as filled so far, so a VMAP must come after the PNTS it
        // refers to.
        if (point >= layer.points.size()) {
            return where + " names point " + std::to_string(point) + " of " +
                   std::to_string(layer.points.size());
        }
        if (!perPolygon) {
            // emplace leaves an existing key alone and returns false in second, which is how a
            // second value for the same point is caught.
            if (!map.points.emplace(point, value).second) {
                return where + " gives point " + std::to_string(point) + " twice";
            }
            continue;
        }
        if (polygon >= layer.polygons.size()) {
            return where + " names polygon " + std::to_string(polygon) + " of " +
                   std::to_string(layer.polygons.size());
        }
        const std::vector<std::uint32_t>& corners = layer.polygons[polygon];
        // The point must be one of the polygon's corners. For example, an entry for point 7 on a
        // polygon with corners 3, 4 and 5 fails.
        if (std::find(corners.begin(), corners.end(), point) == corners.end()) {
            return where + " names point " + std::to_string(point) + " of polygon " +
                   std::to_string(polygon) + ", which does not have it";
        }
        if (!map.corners.emplace(std::make_pair(point, polygon), value).second) {
            return where + " gives point " + std::to_string(point) + " of polygon " +
                   std::to_string(polygon) + " twice";
        }
    }
    (perPolygon ? layer.cornerUvMaps : layer.uvMaps).push_back(std::move(map));
    return "";
}

// CLIP { index, sub-chunks }: a still's file name in STIL.
std::string ReadClip(Cursor in, Lwo2Object& object) {
    // The clip is built locally and appended only once all its sub-chunks pass, so a faulty CLIP
    // leaves object.clips unchanged.
    Lwo2Clip clip;
    if (!in.U4(clip.index)) {
        return "CLIP without its index";
    }
    // Index 0 is refused, and each index may appear only once. ParseLwo2 later looks up each
    // block's picture by this index.
    if (clip.index == 0) {
        return "CLIP of index 0";
    }
    for (const Lwo2Clip& other : object.clips) {
        if (other.index == clip.index) {
            return "CLIP " + std::to_string(clip.index) + " given twice";
        }
    }
    const std::string where = "CLIP " + std::to_string(clip.index);
    const std::string fault =
        EachSubChunk(in, where, [&](std::uint32_t id, Cursor sub) -> std::string {
            // Only STIL is read; other sub-chunks are walked for size and ignored. A CLIP without
            // STIL keeps an empty still.
            if (id == Id("STIL") && !(sub.String(clip.still) && sub.Left() == 0)) {
                return where + " STIL of the wrong size";
            }
            return "";
        });
    if (fault.empty()) {
        object.clips.push_back(clip);
    }
    return fault;
}

// PTAG pairs each VX polygon index with a 16-bit index into the object's TAGS list.
std::string ReadPolygonTags(Cursor in, const Lwo2Object& object, Lwo2Layer& layer) {
    std::uint32_t type;
    if (!in.U4(type)) {
        return "PTAG without its type";
    }
    // Entries of types other than SURF and PART are still read and range-checked, but not stored.
    std::vector<std::int32_t>* tags = type == Id("SURF")   ? &layer.surfaceTags
                                      : type == Id("PART") ? &layer.partTags
                                                           : nullptr;
    while (in.Left() > 0) {
        std::uint32_t polygon, tag;
        if (!in.Index(polygon) || !in.U2(tag)) {
            return "PTAG: an entry cut short";
        }
        // Both bounds use what earlier chunks filled: this layer's POLS for the polygon, and TAGS
        // for the tag.
        if (polygon >= layer.polygons.size()) {
            return "PTAG names polygon " + std::to_string(polygon) + " of " +
                   std::to_string(layer.polygons.size());
        }
        if (tag >= object.tags.size()) {
            return "PTAG names tag " + std::to_string(tag) + " of " +
                   std::to_string(object.tags.size());
        }
        // A later entry for the same polygon overwrites an earlier one.
        if (tags != nullptr) {
            (*tags)[polygon] = std::int32_t(tag);
        }
    }
    return "";
}

std::string ReadPolygons(Cursor in, Lwo2Layer& layer) {
    std::uint32_t type;
    if (!in.U4(type) || type != Id("FACE")) {
        return "POLS of another type than FACE";
    }
    while (in.Left() > 0) {
        std::uint32_t count;
        if (!in.U2(count)) {
            return "POLS: a polygon cut short";
        }
        // The low 10 bits give the vertex count and the upper 6 bits are dropped, so 0x0403 reads
        // as 3 vertices. A count of 0 gives an empty polygon.
        std::vector<std::uint32_t> polygon(count & 0x3FF);
        for (std::uint32_t& vertex : polygon) {
            if (!in.Index(vertex)) {
                return "POLS: a polygon cut short";
            }
            // Vertices are bounded by the points read so far in this layer.
            if (vertex >= layer.points.size()) {
                return "POLS names point " + std::to_string(vertex) + " of " +
                       std::to_string(layer.points.size());
            }
        }
        layer.polygons.push_back(polygon);
    }
    // Both tag tables are resized to every polygon read so far and reset to -1, so a POLS clears
    // tags that an earlier PTAG gave in this layer.
    layer.surfaceTags.assign(layer.polygons.size(), -1);
    layer.partTags.assign(layer.polygons.size(), -1);
    return "";
}

std::string ReadChunk(std::uint32_t id, Cursor in, Lwo2Object& object) {
    // Geometry always goes to the layer from the most recently read LAYR.
    Lwo2Layer* layer = object.layers.empty() ? nullptr : &object.layers.back();
    const bool needsLayer = id == Id("PNTS") || id == Id("BBOX") || id == Id("POLS") ||
                            id == Id("PTAG") || id == Id("VMAP") || id == Id("VMAD");
    if (needsLayer && layer == nullptr) {
        return "geometry before the first LAYR";
    }
    switch (id) {
    case Id("TAGS"):
        // TAGS is a run of S0 strings, and each string's position is the tag index that PTAG uses.
        while (in.Left() > 0) {
            object.tags.emplace_back();
            if (!in.String(object.tags.back())) {
                return "TAGS: a name that does not end, or is not padded, within the chunk";
            }
        }
        return "";
    case Id("LAYR"): {
        Lwo2Layer read;
        if (!in.U2(read.number) || !in.U2(read.flags) || !in.Vector(read.pivot) ||
            !in.String(read.name)) {
            return "LAYR cut short";
        }
        std::uint32_t parent = 0;
        // The parent index is optional. It is read only when exactly two bytes remain, and 0xFFFF
        // maps to -1.
        if (in.Left() == 2 && in.U2(parent)) {
            read.parent = parent == 0xFFFF ? -1 : std::int32_t(parent);
        }
        // Any other remainder, such as one byte or three, is refused.
        if (in.Left() != 0) {
            return "LAYR with bytes left over";
        }
        object.layers.push_back(read);
        return "";
    }
    case Id("PNTS"):
        // Checking the multiple of 12 first means each Vector read below succeeds.
        if (in.Left() % 12 != 0) {
            return "PNTS of a size that is no multiple of 12";
        }
        while (in.Left() > 0) {
            layer->points.emplace_back();
            in.Vector(layer->points.back());
        }
        return "";
    case Id("BBOX"): {
        std::array<float, 3> low, high;
        if (!in.Vector(low) || !in.Vector(high) || in.Left() != 0) {
            return "BBOX of the wrong size";
        }
        // boxed is set before the check runs, and only points already read into this layer are
        // compared with the box.
        layer->boxed = true;
        for (const auto& point : layer->points) {
            for (std::size_t k = 0; k < 3; ++k) {
                if (point[k] < low[k] || point[k] > high[k]) {
                    return "BBOX leaves out a point";
                }
            }
        }
        return "";
    }
    case Id("POLS"):
        return ReadPolygons(in, *layer);
    case Id("PTAG"):
        return ReadPolygonTags(in, object, *layer);
    case Id("SURF"):
        object.surfaces.emplace_back();
        return ReadSurface(in, object.surfaces.back());
    case Id("VMAP"):
    case Id("VMAD"):
        return ReadUvMap(in, id == Id("VMAD"), *layer);
    case Id("CLIP"):
        return ReadClip(in, object);
    // Chunks with other IDs are skipped with no fault.
    default:
        return "";
    }
}

} // namespace

std::string ParseLwo2(const std::uint8_t* data, std::size_t size, Lwo2Object& object) {
    Cursor file(data, size);
    std::uint32_t form, formSize, type;
    // All three header words must be read first, which takes at least 12 bytes, so size - 8 below
    // cannot wrap.
    if (!file.U4(form) || form != Id("FORM") || !file.U4(formSize) || !file.U4(type) ||
        type != Id("LWO2")) {
        return "not a FORM LWO2";
    }
    // The FORM size counts everything after its own 8-byte header, so a 100-byte file must record
    // 92.
    if (formSize != size - 8) {
        return "the FORM's size is not the file's";
    }
    while (file.Left() > 0) {
        std::uint32_t id, length;
        if (!file.U4(id) || !file.U4(length)) {
            return "a chunk header cut short";
        }
        if (length > file.Left()) {
            return "a chunk runs past the end of the file";
        }
        Cursor chunk(file.Here(), length);
        file.Skip(length);
        // As in EachSubChunk, odd data is followed by an uninspected pad byte that must exist.
        if ((length & 1) != 0 && !file.Skip(1)) {
            return "an odd chunk without its pad byte";
        }
        if (const std::string fault = ReadChunk(id, chunk, object); !fault.empty()) {
            return fault;
        }
    }
    // These checks across the whole file run only after every chunk is read, since a block may
    // name a CLIP or a UV map that appears later in the file.
    for (const Lwo2Layer& layer : object.layers) {
        if (!layer.points.empty() && !layer.boxed) {
            return "a layer with points and no BBOX";
        }
    }
    for (const Lwo2Surface& surface : object.surfaces) {
        for (const Lwo2Block& block : surface.blocks) {
            const auto clip =
                std::find_if(object.clips.begin(), object.clips.end(),
                             [&](const Lwo2Clip& c) { return c.index == block.image; });
            // image stays -1 when the block has no IMAG, and then the lookup result is not used.
            if (block.image >= 0 && clip == object.clips.end()) {
                return "SURF '" + surface.name + "' takes picture " + std::to_string(block.image) +
                       ", which no CLIP gives";
            }
            // A block with no VMAP needs no match. Otherwise, a VMAP or VMAD of that name in any
            // layer satisfies it.
            bool found = block.uvMap.empty();
            for (const Lwo2Layer& layer : object.layers) {
                for (const auto* maps : {&layer.uvMaps, &layer.cornerUvMaps}) {
                    for (const Lwo2UvMap& map : *maps) {
                        found = found || map.name == block.uvMap;
                    }
                }
            }
            if (!found) {
                return "SURF '" + surface.name + "' takes UV map '" + block.uvMap +
                       "', which no layer has";
            }
        }
    }
    return "";
}

} // namespace quadwise
