#include "support/Lwo2Reader.h"

#include <cstring>

namespace quadwise {

namespace {

// A cursor over one chunk's bytes: every read checks what is left.
class Cursor {
  public:
    Cursor(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}

    std::size_t Left() const { return size - at; }
    bool U2(std::uint32_t& value) {
        if (Left() < 2) {
            return false;
        }
        value = (std::uint32_t(data[at]) << 8) | data[at + 1];
        at += 2;
        return true;
    }
    bool U4(std::uint32_t& value) {
        if (Left() < 4) {
            return false;
        }
        value = (std::uint32_t(data[at]) << 24) | (std::uint32_t(data[at + 1]) << 16) |
                (std::uint32_t(data[at + 2]) << 8) | data[at + 3];
        at += 4;
        return true;
    }
    bool F4(float& value) {
        std::uint32_t bits;
        if (!U4(bits)) {
            return false;
        }
        std::memcpy(&value, &bits, 4);
        return true;
    }
    bool Vector(std::array<float, 3>& v) { return F4(v[0]) && F4(v[1]) && F4(v[2]); }
    // VX: two bytes below 0xFF00, else four beginning with 0xFF.
    bool Index(std::uint32_t& value) {
        if (Left() >= 1 && data[at] == 0xFF) {
            return U4(value) && ((value &= 0xFFFFFF), true);
        }
        return U2(value) && value < 0xFF00;
    }
    // S0: zero-terminated, padded to even length.
    bool String(std::string& text) {
        const void* end = Left() == 0 ? nullptr : std::memchr(data + at, 0, Left());
        if (end == nullptr) {
            return false;
        }
        const std::size_t length = std::size_t(static_cast<const std::uint8_t*>(end) - (data + at));
        text.assign(reinterpret_cast<const char*>(data + at), length);
        const std::size_t padded = (length + 2) & ~std::size_t(1);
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
    const std::uint8_t* Here() const { return data + at; }

  private:
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

std::string ReadSurface(Cursor in, Lwo2Surface& surface) {
    if (!in.String(surface.name) || !in.String(surface.source)) {
        return "SURF: a name that does not end within the chunk";
    }
    while (in.Left() > 0) {
        std::uint32_t id = 0, length = 0;
        if (!in.U4(id) || !in.U2(length) || length > in.Left()) {
            return "SURF '" + surface.name + "': a sub-chunk runs past its chunk";
        }
        Cursor sub(in.Here(), length);
        in.Skip(length);
        if ((length & 1) != 0 && !in.Skip(1)) {
            return "SURF '" + surface.name + "': an odd sub-chunk without its pad byte";
        }
        const std::string name(reinterpret_cast<const char*>(&id), 4);
        std::uint32_t envelope = 0;
        auto floatAndEnvelope = [&](float& value) {
            return sub.F4(value) && sub.Index(envelope) && sub.Left() == 0;
        };
        bool ok = true;
        switch (id) {
        case 0x434F4C52: // COLR
            ok = sub.Vector(surface.colour) && sub.Index(envelope) && sub.Left() == 0;
            break;
        case 0x44494646: // DIFF
            ok = floatAndEnvelope(surface.diffuse);
            break;
        case 0x53504543: // SPEC
            ok = floatAndEnvelope(surface.specular);
            break;
        case 0x474C4F53: // GLOS
            ok = floatAndEnvelope(surface.glossiness);
            break;
        case 0x5245464C: // REFL
            ok = floatAndEnvelope(surface.reflection);
            break;
        case 0x5452414E: // TRAN
            ok = floatAndEnvelope(surface.transmission);
            break;
        case 0x52494E44: // RIND
            ok = floatAndEnvelope(surface.refraction);
            break;
        case 0x534D414E: // SMAN
            ok = sub.F4(surface.smoothing) && sub.Left() == 0;
            break;
        case 0x53494445: { // SIDE
            std::uint32_t side = 0;
            ok = sub.U2(side) && sub.Left() == 0;
            surface.side = std::int32_t(side);
            break;
        }
        default:
            break;
        }
        if (!ok) {
            return "SURF '" + surface.name + "': a sub-chunk of the wrong size";
        }
    }
    return "";
}

std::string ReadPolygonTags(Cursor in, const Lwo2Object& object, Lwo2Layer& layer) {
    std::uint32_t type;
    if (!in.U4(type)) {
        return "PTAG without its type";
    }
    std::vector<std::int32_t>* tags = type == 0x53555246   ? &layer.surfaceTags // SURF
                                      : type == 0x50415254 ? &layer.partTags    // PART
                                                           : nullptr;
    while (in.Left() > 0) {
        std::uint32_t polygon, tag;
        if (!in.Index(polygon) || !in.U2(tag)) {
            return "PTAG: an entry cut short";
        }
        if (polygon >= layer.polygons.size()) {
            return "PTAG names polygon " + std::to_string(polygon) + " of " +
                   std::to_string(layer.polygons.size());
        }
        if (tag >= object.tags.size()) {
            return "PTAG names tag " + std::to_string(tag) + " of " +
                   std::to_string(object.tags.size());
        }
        if (tags != nullptr) {
            (*tags)[polygon] = std::int32_t(tag);
        }
    }
    return "";
}

std::string ReadPolygons(Cursor in, Lwo2Layer& layer) {
    std::uint32_t type;
    if (!in.U4(type) || type != 0x46414345) { // FACE
        return "POLS of another type than FACE";
    }
    while (in.Left() > 0) {
        std::uint32_t count;
        if (!in.U2(count)) {
            return "POLS: a polygon cut short";
        }
        std::vector<std::uint32_t> polygon(count & 0x3FF);
        for (std::uint32_t& vertex : polygon) {
            if (!in.Index(vertex)) {
                return "POLS: a polygon cut short";
            }
            if (vertex >= layer.points.size()) {
                return "POLS names point " + std::to_string(vertex) + " of " +
                       std::to_string(layer.points.size());
            }
        }
        layer.polygons.push_back(polygon);
    }
    layer.surfaceTags.assign(layer.polygons.size(), -1);
    layer.partTags.assign(layer.polygons.size(), -1);
    return "";
}

std::string ReadChunk(std::uint32_t id, Cursor in, Lwo2Object& object) {
    Lwo2Layer* layer = object.layers.empty() ? nullptr : &object.layers.back();
    const bool needsLayer = id == 0x504E5453 || id == 0x42424F58 || id == 0x504F4C53 ||
                            id == 0x50544147; // PNTS BBOX POLS PTAG
    if (needsLayer && layer == nullptr) {
        return "geometry before the first LAYR";
    }
    switch (id) {
    case 0x54414753: // TAGS
        while (in.Left() > 0) {
            object.tags.emplace_back();
            if (!in.String(object.tags.back())) {
                return "TAGS: a name that does not end, or is not padded, within the chunk";
            }
        }
        return "";
    case 0x4C415952: { // LAYR
        Lwo2Layer read;
        if (!in.U2(read.number) || !in.U2(read.flags) || !in.Vector(read.pivot) ||
            !in.String(read.name)) {
            return "LAYR cut short";
        }
        std::uint32_t parent = 0;
        if (in.Left() == 2 && in.U2(parent)) {
            read.parent = parent == 0xFFFF ? -1 : std::int32_t(parent);
        }
        if (in.Left() != 0) {
            return "LAYR with bytes left over";
        }
        object.layers.push_back(read);
        return "";
    }
    case 0x504E5453: // PNTS
        if (in.Left() % 12 != 0) {
            return "PNTS of a size that is no multiple of 12";
        }
        while (in.Left() > 0) {
            layer->points.emplace_back();
            in.Vector(layer->points.back());
        }
        return "";
    case 0x42424F58: { // BBOX
        std::array<float, 3> low, high;
        if (!in.Vector(low) || !in.Vector(high) || in.Left() != 0) {
            return "BBOX of the wrong size";
        }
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
    case 0x504F4C53: // POLS
        return ReadPolygons(in, *layer);
    case 0x50544147: // PTAG
        return ReadPolygonTags(in, object, *layer);
    case 0x53555246: // SURF
        object.surfaces.emplace_back();
        return ReadSurface(in, object.surfaces.back());
    default:
        return "";
    }
}

} // namespace

std::string ParseLwo2(const std::uint8_t* data, std::size_t size, Lwo2Object& object) {
    Cursor file(data, size);
    std::uint32_t form, formSize, type;
    if (!file.U4(form) || form != 0x464F524D || !file.U4(formSize) || !file.U4(type) ||
        type != 0x4C574F32) {
        return "not a FORM LWO2";
    }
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
        if ((length & 1) != 0 && !file.Skip(1)) {
            return "an odd chunk without its pad byte";
        }
        if (const std::string fault = ReadChunk(id, chunk, object); !fault.empty()) {
            return fault;
        }
    }
    for (const Lwo2Layer& layer : object.layers) {
        if (!layer.points.empty() && !layer.boxed) {
            return "a layer with points and no BBOX";
        }
    }
    return "";
}

} // namespace quadwise
