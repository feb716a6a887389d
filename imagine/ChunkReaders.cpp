// Coordinates are 16.16 fixed point in the file and single precision here; the
// file's axes a, b, c are held as x = a, y = -c, z = b.
#include "imagine/ChunkReaders.h"

#include "system/Console.h"
#include "system/System.h"

#include <cstring>
#include <new>
#include <string>

namespace quadwise {

namespace {

const char* ChunkName(const char* narrow, const char* wide, CountWidth width) {
    return width == CountWidth::Bits32 ? wide : narrow;
}

std::uint32_t ReadNumber(ImagineLoader& loader, CountWidth width) {
    return width == CountWidth::Bits32 ? loader.ReadU32() : loader.ReadU16();
}

// The count of a table chunk, or -1 when the chunk cannot be converted: the
// file ends inside the count, or it is larger than a table holds (what
// counts, such as "points", names in the message).
std::int32_t ReadTableCount(ImagineLoader& loader, const char* chunkName, CountWidth width,
                            const char* what) {
    std::uint32_t count = ReadNumber(loader, width);
    if (loader.FileEndsInside(chunkName)) {
        return -1;
    }
    if (count > MaxTableCount) {
        loader.SetErrorFormat("%s holds %lu %s; at most %lu can be converted", chunkName,
                              static_cast<unsigned long>(count), what,
                              static_cast<unsigned long>(MaxTableCount));
        return -1;
    }
    return std::int32_t(count);
}

// The tables are read a block of records at a time, which gives the same
// values as reading them value by value at a fraction of the cost per byte.
constexpr std::int32_t BlockBytes = 4096;

// Records of recordBytes each, as many as fit in a block and are still to read.
std::int32_t BlockRecords(std::int32_t left, std::int32_t recordBytes) {
    const std::int32_t fit = BlockBytes / recordBytes;
    return left < fit ? left : fit;
}

Vector VectorAt(const std::uint8_t* bytes) {
    float a = FractValue(BlockU32(bytes));
    float b = FractValue(BlockU32(bytes + 4));
    float c = FractValue(BlockU32(bytes + 8));
    return Vector{a, -c, b};
}

// An index as the tables hold it. A 32-bit one that no table can reach is
// kept above every count (the checks compare with >=), never wrapped negative.
std::int32_t IndexAt(const std::uint8_t* bytes, CountWidth width) {
    if (width == CountWidth::Bits16) {
        return std::int32_t(BlockU16(bytes));
    }
    std::uint32_t index = BlockU32(bytes);
    return std::int32_t(index > 0x7FFFFFFFu ? 0x7FFFFFFFu : index);
}

std::int32_t IndexBytes(CountWidth width) {
    return width == CountWidth::Bits32 ? 4 : 2;
}

} // namespace

Vector ReadVector(ImagineLoader& loader) {
    float a = loader.ReadFract();
    float b = loader.ReadFract();
    float c = loader.ReadFract();
    return Vector{a, -c, b};
}

void ReadName(ImagineLoader& loader, Object& object) {
    // At most 31 bytes, always terminated; an empty body leaves the name alone.
    std::int32_t length = loader.chunkBytes;
    if (length > ObjectNameSize - 1) {
        length = ObjectNameSize - 1;
    }
    if (length > 0) {
        // Only the pad byte of an odd-sized name may be missing at the end of
        // the file; the name ends where the bytes end, never in the bytes of
        // the name it replaces.
        std::int32_t needed = length;
        if (std::uint32_t(needed) > loader.declaredSize) {
            needed = std::int32_t(loader.declaredSize);
        }
        std::int32_t got = loader.ReadBytes(object.name, length);
        if (got < needed) {
            loader.SetError("File ends inside NAME", IffStream::ErrorKind::Damaged);
        }
        object.name[got < length ? got : length] = 0;
    }
    if (object.name[0] == 0) {
        std::strcpy(object.name, "Default");
    }
    loader.FinishChunk();
}

void ReadPosition(ImagineLoader& loader, Object& object) {
    object.axis.org = ReadVector(loader);
    loader.FinishChunk();
}

void ReadAxis(ImagineLoader& loader, Object& object) {
    object.axis.dir.x = ReadVector(loader);
    object.axis.dir.y = ReadVector(loader);
    object.axis.dir.z = ReadVector(loader);
    loader.FinishChunk();
    object.axis.Orthonormalize();
    object.axis.dirGiven = true;
}

void ReadPoints(ImagineLoader& loader, Object& object, CountWidth width) {
    const char* chunkName = ChunkName("PNTS", "PNT2", width);
    std::int32_t count = ReadTableCount(loader, chunkName, width, "points");
    if (count > 0) {
        if (!object.points.SetSize(count)) {
            loader.SetError("Not enough memory for points", IffStream::ErrorKind::Memory);
        } else {
            constexpr std::int32_t PointBytes = 12;
            std::uint8_t block[BlockBytes];
            for (std::int32_t i = 0; i < count;) {
                const std::int32_t n = BlockRecords(count - i, PointBytes);
                loader.ReadBlock(block, n * PointBytes);
                for (std::int32_t k = 0; k < n; ++k, ++i) {
                    *object.points[i] = VectorAt(block + k * PointBytes);
                }
            }
            loader.FileEndsInside(chunkName);
        }
    }
    loader.FinishChunk();
}

void ReadEdges(ImagineLoader& loader, Object& object, CountWidth width) {
    const char* chunkName = ChunkName("EDGE", "EDG2", width);
    std::int32_t count = ReadTableCount(loader, chunkName, width, "edges");
    if (count > 0) {
        // Flags of the edges replaced are not those of the new ones.
        if (object.edgeFlags != nullptr) {
            ReleaseBlock(object.edgeFlags);
            object.edgeFlags = nullptr;
        }
        if (!object.edges.SetSize(count)) {
            loader.SetError("Not enough memory for edges", IffStream::ErrorKind::Memory);
        } else {
            const std::int32_t indexBytes = IndexBytes(width);
            const std::int32_t edgeBytes = 2 * indexBytes;
            std::uint8_t block[BlockBytes];
            for (std::int32_t i = 0; i < count;) {
                const std::int32_t n = BlockRecords(count - i, edgeBytes);
                loader.ReadBlock(block, n * edgeBytes);
                for (std::int32_t k = 0; k < n; ++k, ++i) {
                    const std::uint8_t* record = block + k * edgeBytes;
                    IndexedEdge* edge = object.edges[i];
                    edge->point0 = IndexAt(record, width);
                    edge->point1 = IndexAt(record + indexBytes, width);
                }
            }
            loader.FileEndsInside(chunkName);
        }
    }
    loader.FinishChunk();
}

namespace {

// Puts first the first ordered pair of the three edges in which one edge ends
// where the other begins, trying (a, b), (a, c), (b, a), (b, c), (c, a), (c, b).
// The topology builder takes the face's corners from that chain.
bool ChainEdges(const Object& object, std::int32_t a, std::int32_t b, std::int32_t c,
                IndexedFace& face) {
    const IndexedEdge& ea = *object.edges[a];
    const IndexedEdge& eb = *object.edges[b];
    const IndexedEdge& ec = *object.edges[c];
    struct Order {
        bool holds;
        std::int32_t first, second, third;
    };
    const Order orders[] = {
        {ea.point1 == eb.point0, a, b, c}, {ea.point1 == ec.point0, a, c, b},
        {eb.point1 == ea.point0, b, a, c}, {eb.point1 == ec.point0, b, c, a},
        {ec.point1 == ea.point0, c, a, b}, {ec.point1 == eb.point0, c, b, a},
    };
    for (const Order& order : orders) {
        if (order.holds) {
            face.edge0 = order.first;
            face.edge1 = order.second;
            face.edge2 = order.third;
            return true;
        }
    }
    face.edge0 = b;
    face.edge1 = a;
    face.edge2 = c;
    return false;
}

} // namespace

void ReadFaces(ImagineLoader& loader, Object& object, CountWidth width) {
    const char* chunkName = ChunkName("FACE", "FAC2", width);
    std::int32_t count = ReadTableCount(loader, chunkName, width, "faces");
    if (count > 0) {
        // New faces have no colour lists yet.
        object.faceLists = 0;
        if (!object.faces.SetSize(count)) {
            loader.SetError("Not enough memory for faces", IffStream::ErrorKind::Memory);
        } else {
            const std::int32_t indexBytes = IndexBytes(width);
            const std::int32_t faceBytes = 3 * indexBytes;
            std::uint8_t block[BlockBytes];
            bool stopped = false;
            for (std::int32_t i = 0; i < count && !stopped;) {
                const std::int32_t n = BlockRecords(count - i, faceBytes);
                const std::int32_t got = loader.ReadBlock(block, n * faceBytes);
                for (std::int32_t k = 0; k < n; ++k, ++i) {
                    const std::uint8_t* record = block + k * faceBytes;
                    std::int32_t a = IndexAt(record, width);
                    std::int32_t b = IndexAt(record + indexBytes, width);
                    std::int32_t c = IndexAt(record + 2 * indexBytes, width);
                    // Indices read past the end of the file are not the file's.
                    if ((k + 1) * faceBytes > got && loader.FileEndsInside(chunkName)) {
                        stopped = true;
                        break;
                    }
                    if (a >= object.edges.count || b >= object.edges.count ||
                        c >= object.edges.count) {
                        loader.SetError("Bad edge index in FACE");
                        stopped = true;
                        break;
                    }
                    if (!ChainEdges(object, a, b, c, *object.faces[i])) {
                        loader.NoteUnchainedFace(i);
                    }
                }
            }
        }
    }
    loader.FinishChunk();
}

void ReadFaceColours(ImagineLoader& loader, Object& object, ColourList list, CountWidth width) {
    static const char* const names[2][3] = {{"CLST", "RLST", "TLST"}, {"CLS2", "RLS2", "TLS2"}};
    const char* chunkName = names[width == CountWidth::Bits32 ? 1 : 0][int(list)];
    std::uint32_t count = ReadNumber(loader, width);
    // A count read past the end of the file is not the file's: the description
    // that the file cuts short says so.
    if (width == CountWidth::Bits32 && count > MaxTableCount && !loader.AtEnd()) {
        loader.SetErrorFormat("%s holds %lu colours; at most %lu can be converted", chunkName,
                              static_cast<unsigned long>(count),
                              static_cast<unsigned long>(MaxTableCount));
    } else if (count == std::uint32_t(object.faces.count)) {
        for (std::int32_t i = 0; i < object.faces.count; ++i) {
            // A byte past the end of the file is -1; as unsigned it fills its
            // word with ones, as the format's reader always did.
            std::uint32_t red = std::uint32_t(loader.ReadByte());
            std::uint32_t green = std::uint32_t(loader.ReadByte());
            std::uint32_t blue = std::uint32_t(loader.ReadByte());
            std::uint32_t word = (red << 16) | (green << 8) | blue;
            IndexedFace* face = object.faces[i];
            switch (list) {
            case ColourList::Colour:
                face->colour = word;
                break;
            case ColourList::Reflect:
                face->reflect = word;
                break;
            case ColourList::Transmit:
                face->transmit = word;
                break;
            }
        }
        // Words read past the end of the file are not the file's colours, and
        // they have overwritten any list of this kind read before: the faces
        // take the object's own value instead.
        static const std::uint8_t bits[3] = {FaceColour, FaceReflect, FaceTransmit};
        if (!loader.AtEnd()) {
            object.faceLists |= bits[int(list)];
        } else {
            object.faceLists &= std::uint8_t(~bits[int(list)]);
        }
    }
    loader.FinishChunk();
}

namespace {

// Four bytes: 0, red, green, blue. False, with word as it was, for a shorter
// body or one the file cuts short.
bool ReadColourWord(ImagineLoader& loader, std::uint32_t& word) {
    std::uint8_t body[4];
    if (loader.declaredSize >= 4 && loader.ReadBytes(body, 4) == 4) {
        word =
            (std::uint32_t(body[1]) << 16) | (std::uint32_t(body[2]) << 8) | std::uint32_t(body[3]);
        return true;
    }
    return false;
}

} // namespace

void ReadObjectColour(ImagineLoader& loader, Object& object, ColourList which) {
    std::uint32_t word = 0;
    if (ReadColourWord(loader, word)) {
        switch (which) {
        case ColourList::Colour:
            object.colour = word;
            break;
        case ColourList::Reflect:
            object.reflect = word;
            break;
        case ColourList::Transmit:
            object.transmit = word;
            break;
        }
    }
    loader.FinishChunk();
}

void ReadProperties(ImagineLoader& loader, Object& object, PropertyChunk which) {
    // Dither (brightness in "PRP2"), hardness, roughness, shininess, index,
    // quickdraw, phong, genlock.
    std::uint8_t body[8];
    if (loader.declaredSize >= 8 && loader.ReadBytes(body, 8) == 8) {
        object.smooth = body[6] != 0;
        object.properties = {true, body[1], body[2], body[3], body[4]};
        if (which == PropertyChunk::Prp2) {
            object.brightness = body[0];
        }
    }
    loader.FinishChunk();
}

void ReadShape(ImagineLoader& loader, Object& object, LampWord word) {
    // WORD shape, WORD lamp; "SHP2" begins with the same two words, though
    // its lamp word's bits mean other things.
    std::uint8_t body[4];
    if (loader.declaredSize >= 4 && loader.ReadBytes(body, 4) == 4) {
        object.shape = std::int16_t(BlockU16(body));
        object.lampBits = BlockU16(body + 2);
        object.lampWord = word;
    }
    loader.FinishChunk();
}

void ReadSize(ImagineLoader& loader, Object& object) {
    if (loader.declaredSize >= 12) {
        object.axis.size = ReadVector(loader);
        object.sizeGiven = !loader.FileEndsInside("SIZE");
    }
    loader.FinishChunk();
}

void ReadSpecular(ImagineLoader& loader, Object& object) {
    object.specularGiven = ReadColourWord(loader, object.specular) || object.specularGiven;
    loader.FinishChunk();
}

void ReadOldProperties(ImagineLoader& loader, Object& object) {
    // Blend, roughness, shade, phong (non-zero turns it off), glossy, quickdraw.
    std::uint8_t body[6];
    if (loader.declaredSize >= 6 && loader.ReadBytes(body, 6) == 6) {
        object.smooth = body[3] == 0;
        object.properties.given = true;
        object.properties.roughness = body[1];
    }
    loader.FinishChunk();
}

void ReadIntensity(ImagineLoader& loader, Object& object, bool perChannel) {
    // FRACTs: 255 lights a face square to a sun-like lamp fully.
    const std::uint32_t needed = perChannel ? 12 : 4;
    if (loader.declaredSize >= needed) {
        std::array<float, 3> value{};
        value[0] = loader.ReadFract();
        value[1] = perChannel ? loader.ReadFract() : value[0];
        value[2] = perChannel ? loader.ReadFract() : value[0];
        if (!loader.FileEndsInside(perChannel ? "INT1" : "INTS")) {
            object.intensity = value;
            object.intensityGiven = true;
        }
    }
    loader.FinishChunk();
}

std::int32_t NameOffset(std::uint32_t id) {
    // Textures: WORD flags, TFORM (five VECTORs), 16 FRACT parameters, 16
    // parameter flag bytes; "TXT2" adds an 18-byte subgroup name, "TXT3" the
    // subgroup and an 18-byte lock state, "TXT4" to those an 18-byte label and
    // a FRACT mixing value. Brushes: WORD type, WORD wrap flags, TFORM; "BRS2"
    // adds full scale and highest sequence number (two WORDs), "BRS3" the
    // subgroup, "BRS4" the lock state, "BRS5" 30 bytes more before its name.
    switch (id) {
    case FourCC("TXT1"):
        return 142;
    case FourCC("TXT2"):
        return 160;
    case FourCC("TXT3"):
        return 178;
    case FourCC("TXT4"):
        return 200;
    case FourCC("BRS1"):
        return 64;
    case FourCC("BRS2"):
        return 68;
    case FourCC("BRS3"):
        return 86;
    case FourCC("BRS4"):
        return 104;
    case FourCC("BRS5"):
        return 134;
    default:
        break;
    }
    return -1;
}

namespace {

// A brush's fields before its name: WORD type, WORD wrap flags, then its
// TFORM of five VECTORs: position, X, Y and Z axes, size. Fields the chunk
// does not hold stay zero.
BrushMap BrushAt(const std::uint8_t* body, std::int32_t got, std::string name) {
    constexpr std::int32_t FixedBytes = 64;
    BrushMap brush;
    brush.name = std::move(name);
    if (got < FixedBytes) {
        return brush;
    }
    brush.type = BlockU16(body);
    brush.wrapFlags = BlockU16(body + 2);
    brush.position = VectorAt(body + 4);
    brush.axes = Matrix{VectorAt(body + 16), VectorAt(body + 28), VectorAt(body + 40)};
    // The sizes along the brush's own X, Y and Z, as the file gives them.
    brush.size = Vector{FractValue(BlockU32(body + 52)), FractValue(BlockU32(body + 56)),
                        FractValue(BlockU32(body + 60))};
    return brush;
}

} // namespace

void ReadFileName(ImagineLoader& loader, Object& object, std::uint32_t id, NamedFile kind) {
    // A length byte and at most 255 bytes of name follow the fixed fields.
    const std::int32_t offset = NameOffset(id);
    constexpr std::uint32_t MostBytes = MostNameOffset + 1 + 255;
    std::uint8_t body[MostBytes];
    const std::uint32_t wanted = loader.declaredSize < MostBytes ? loader.declaredSize : MostBytes;
    const std::int32_t got = loader.ReadBytes(body, std::int32_t(wanted));
    std::string name;
    if (offset >= 0 && got > offset) {
        const std::int32_t length = body[offset];
        const std::int32_t available = got - offset - 1;
        name.assign(reinterpret_cast<const char*>(body + offset + 1),
                    std::size_t(length < available ? length : available));
    }
    if (std::uint32_t(got) < wanted) {
        loader.FileEndsInside(kind == NamedFile::Texture ? "a texture" : "a brush");
    }
    try {
        if (kind == NamedFile::Texture) {
            object.textures.push_back(name);
        } else {
            object.brushes.push_back(BrushAt(body, got, std::move(name)));
        }
    } catch (const std::bad_alloc&) {
        loader.SetError(OutOfMemory, IffStream::ErrorKind::Memory);
    }
    loader.FinishChunk();
}

void ReadEdgeFlags(ImagineLoader& loader, Object& object, CountWidth width) {
    const std::uint32_t count = ReadNumber(loader, width);
    if (count != 0 && count == std::uint32_t(object.edges.count)) {
        auto* flags = static_cast<std::uint8_t*>(AllocateBlock(count));
        if (flags == nullptr) {
            loader.SetError("Not enough memory for edge flags", IffStream::ErrorKind::Memory);
        } else if (loader.ReadBytes(flags, std::int32_t(count)) != std::int32_t(count)) {
            // Bytes past the end of the file are not the file's flags.
            ReleaseBlock(flags);
        } else {
            if (object.edgeFlags != nullptr) {
                ReleaseBlock(object.edgeFlags);
            }
            object.edgeFlags = flags;
        }
    }
    loader.FinishChunk();
}

} // namespace quadwise
