// The test readers on what a painted surface adds: LWOB's colour texture
// sub-chunks, LWO2's CLIP, VMAP, VMAD and BLOK. One small file of each,
// whole, read field by field; then the same file with one part damaged,
// which the reader must refuse with a reason that names it.
#include "support/Lwo2Reader.h"
#include "support/LwobReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes U2(std::uint32_t value) {
    return {std::uint8_t(value >> 8), std::uint8_t(value)};
}

Bytes U4(std::uint32_t value) {
    return U2(value >> 16) + U2(value & 0xFFFF);
}

Bytes Id(const char* id) {
    return Bytes(id, id + 4);
}

Bytes F4(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return U4(bits);
}

Bytes Vec(float x, float y, float z) {
    return F4(x) + F4(y) + F4(z);
}

// A zero-terminated name padded to even length.
Bytes S0(const std::string& text) {
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    if (bytes.size() % 2 != 0) {
        bytes.push_back(0);
    }
    return bytes;
}

// A sub-chunk: 16-bit size, a pad byte after odd data.
Bytes Sub(const char* id, const Bytes& data) {
    Bytes bytes = Id(id) + U2(std::uint32_t(data.size())) + data;
    if (data.size() % 2 != 0) {
        bytes.push_back(0);
    }
    return bytes;
}

Bytes Chunk(const char* id, const Bytes& data) {
    Bytes bytes = Id(id) + U4(std::uint32_t(data.size())) + data;
    if (data.size() % 2 != 0) {
        bytes.push_back(0);
    }
    return bytes;
}

Bytes Form(const char* type, const Bytes& chunks) {
    return Chunk("FORM", Id(type) + chunks);
}

// ---- LWOB ----

struct LwobParts {
    std::string surface = "S";
    Bytes textures = Sub("CTEX", S0("Planar Image Map")) + Sub("TIMG", S0("a.png")) +
                     Sub("TFLG", U2(36)) + Sub("TSIZ", Vec(2, 4, 1)) +
                     Sub("TCTR", Vec(1, 0.5f, 0)) + Sub("TWRP", U2(1) + U2(3));
};

Bytes Lwob(const LwobParts& parts) {
    return Form("LWOB",
                Chunk("SRFS", S0("S")) + Chunk("PNTS", Vec(0, 0, 0) + Vec(1, 0, 0) + Vec(0, 1, 0)) +
                    Chunk("POLS", U2(3) + U2(0) + U2(1) + U2(2) + U2(1)) +
                    Chunk("SURF", S0(parts.surface) + Sub("COLR", {1, 2, 3, 0}) + parts.textures));
}

TEST(BrushReaders, LwobSurfaceGivesItsColourTexture) {
    const Bytes bytes = Lwob({});
    quadwise::LwobObject lwob;
    ASSERT_EQ(quadwise::ParseLwob(bytes.data(), bytes.size(), lwob), "");
    ASSERT_EQ(lwob.surfaceChunks.size(), 1u);
    EXPECT_EQ(lwob.surfaceChunks[0].name, "S");
    ASSERT_EQ(lwob.surfaceChunks[0].textures.size(), 1u);
    const quadwise::LwobTexture& texture = lwob.surfaceChunks[0].textures[0];
    EXPECT_EQ(texture.kind, "CTEX");
    EXPECT_EQ(texture.type, "Planar Image Map");
    EXPECT_EQ(texture.image, "a.png");
    EXPECT_EQ(texture.flags, 36);
    EXPECT_TRUE(texture.sizeGiven && texture.centreGiven);
    EXPECT_EQ(texture.size, (std::array<float, 3>{2, 4, 1}));
    EXPECT_EQ(texture.centre, (std::array<float, 3>{1, 0.5f, 0}));
    EXPECT_EQ(texture.wrap, (std::array<std::int32_t, 2>{1, 3}));
}

TEST(BrushReaders, LwobRefusesADamagedTexture) {
    const struct {
        const char* name;
        LwobParts parts;
        const char* fault;
    } cases[] = {
        {"texture sub-chunk before any texture",
         {"S", Sub("TIMG", S0("a.png"))},
         "TIMG before any texture"},
        {"TSIZ of two values", {"S", Sub("CTEX", S0("P")) + Sub("TSIZ", F4(1) + F4(2))}, "TSIZ"},
        {"TWRP of one mode", {"S", Sub("CTEX", S0("P")) + Sub("TWRP", U2(1))}, "TWRP"},
        {"type name without its zero", {"S", Sub("CTEX", {'P', 'l'})}, "CTEX"},
        {"name with a stray byte after its pad",
         {"S", Sub("CTEX", S0("P")) + Sub("TIMG", S0("a.png") + U2(0))},
         "TIMG"},
        {"SURF of a surface SRFS does not name", {"T"}, "names no surface"},
        {"sub-chunk running past its SURF",
         {"S", Id("TFLG") + U2(40) + U2(36)},
         "runs past its SURF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = Lwob(c.parts);
        quadwise::LwobObject lwob;
        const std::string fault = quadwise::ParseLwob(bytes.data(), bytes.size(), lwob);
        EXPECT_NE(fault.find(c.fault), std::string::npos) << "said: '" << fault << "'";
    }
}

// ---- LWO2 ----

Bytes UvEntry(std::uint32_t point, float u, float v) {
    return U2(point) + F4(u) + F4(v);
}

struct Lwo2Parts {
    Bytes clip = U4(1) + Sub("STIL", S0("a.png"));
    Bytes vmap = Id("TXUV") + U2(2) + S0("Brush 1") + UvEntry(0, 0, 1) + UvEntry(1, 1, 1) +
                 UvEntry(2, 0.25f, 0.5f);
    // Point 2 of polygon 0, a turn from its point's value.
    Bytes vmad = Id("TXUV") + U2(2) + S0("Brush 1") + U2(2) + U2(0) + F4(1.25f) + F4(0.5f);
    Bytes block =
        Sub("IMAP", S0("\x80") + Sub("CHAN", Id("COLR")) + Sub("ENAB", U2(1))) +
        Sub("TMAP", Sub("CNTR", Vec(0, 0, 0) + U2(0)) + Sub("SIZE", Vec(1, 1, 1) + U2(0)) +
                        Sub("ROTA", Vec(0, 0, 0) + U2(0)) + Sub("CSYS", U2(0))) +
        Sub("PROJ", U2(5)) + Sub("AXIS", U2(2)) + Sub("IMAG", U2(1)) + Sub("WRAP", U2(1) + U2(3)) +
        Sub("VMAP", S0("Brush 1"));
};

// One layer of four points (the last in no polygon) and one triangle.
Bytes Lwo2(const Lwo2Parts& parts) {
    return Form("LWO2",
                Chunk("TAGS", S0("S")) + Chunk("CLIP", parts.clip) +
                    Chunk("LAYR", U2(0) + U2(0) + Vec(0, 0, 0) + S0("L")) +
                    Chunk("PNTS", Vec(0, 0, 0) + Vec(1, 0, 0) + Vec(0, 1, 0) + Vec(1, 1, 0)) +
                    Chunk("BBOX", Vec(0, 0, 0) + Vec(1, 1, 0)) + Chunk("VMAP", parts.vmap) +
                    Chunk("POLS", Id("FACE") + U2(3) + U2(0) + U2(1) + U2(2)) +
                    Chunk("PTAG", Id("SURF") + U2(0) + U2(0)) + Chunk("VMAD", parts.vmad) +
                    Chunk("SURF", S0("S") + S0("") + Sub("BLOK", parts.block)));
}

TEST(BrushReaders, Lwo2GivesItsStillsUvMapsAndImageMap) {
    const Bytes bytes = Lwo2({});
    quadwise::Lwo2Object lwo2;
    ASSERT_EQ(quadwise::ParseLwo2(bytes.data(), bytes.size(), lwo2), "");
    ASSERT_EQ(lwo2.clips.size(), 1u);
    EXPECT_EQ(lwo2.clips[0].index, 1u);
    EXPECT_EQ(lwo2.clips[0].still, "a.png");
    ASSERT_EQ(lwo2.layers.size(), 1u);
    const quadwise::Lwo2Layer& layer = lwo2.layers[0];
    ASSERT_EQ(layer.uvMaps.size(), 1u);
    EXPECT_EQ(layer.uvMaps[0].name, "Brush 1");
    EXPECT_EQ(layer.uvMaps[0].points.size(), 3u);
    EXPECT_EQ(layer.uvMaps[0].points.at(2), (std::array<float, 2>{0.25f, 0.5f}));
    ASSERT_EQ(layer.cornerUvMaps.size(), 1u);
    ASSERT_EQ(layer.cornerUvMaps[0].corners.size(), 1u);
    EXPECT_EQ(layer.cornerUvMaps[0].corners.at({2, 0}), (std::array<float, 2>{1.25f, 0.5f}));
    ASSERT_EQ(lwo2.surfaces.size(), 1u);
    ASSERT_EQ(lwo2.surfaces[0].blocks.size(), 1u);
    const quadwise::Lwo2Block& block = lwo2.surfaces[0].blocks[0];
    EXPECT_EQ(block.kind, "IMAP");
    EXPECT_EQ(block.ordinal, "\x80");
    EXPECT_EQ(block.channel, "COLR");
    EXPECT_EQ(block.enabled, 1);
    EXPECT_TRUE(block.mapped);
    EXPECT_EQ(block.size, (std::array<float, 3>{1, 1, 1}));
    EXPECT_EQ(block.coordinates, 0);
    EXPECT_EQ(block.projection, 5);
    EXPECT_EQ(block.axis, 2);
    EXPECT_EQ(block.image, 1);
    EXPECT_EQ(block.wrap, (std::array<std::int32_t, 2>{1, 3}));
    EXPECT_EQ(block.uvMap, "Brush 1");
}

TEST(BrushReaders, Lwo2RefusesDamagedPicturesMapsAndBlocks) {
    const Lwo2Parts whole;
    const auto with = [&](auto change) {
        Lwo2Parts parts = whole;
        change(parts);
        return parts;
    };
    const Bytes vmapHead = Id("TXUV") + U2(2) + S0("Brush 1");
    const Bytes vmadHead = vmapHead;
    const struct {
        const char* name;
        Lwo2Parts parts;
        const char* fault;
    } cases[] = {
        {"CLIP of index 0", with([](Lwo2Parts& p) { p.clip = U4(0); }), "index 0"},
        {"STIL with bytes after its name",
         with([](Lwo2Parts& p) { p.clip = U4(1) + Sub("STIL", S0("a.png") + U2(0)); }), "STIL"},
        {"VMAP naming a point past the layer's",
         with([&](Lwo2Parts& p) { p.vmap = vmapHead + UvEntry(4, 0, 0); }), "names point 4 of 4"},
        {"VMAP giving a point twice",
         with([&](Lwo2Parts& p) { p.vmap = vmapHead + UvEntry(1, 0, 0) + UvEntry(1, 0, 0); }),
         "twice"},
        {"VMAP of TXUV with three values",
         with([](Lwo2Parts& p) { p.vmap = Id("TXUV") + U2(3) + S0("Brush 1"); }), "3 values"},
        {"VMAP entry cut short",
         with([&](Lwo2Parts& p) { p.vmap = vmapHead + U2(0) + F4(0) + U2(0); }), "cut short"},
        {"VMAD naming a point its polygon lacks",
         with([&](Lwo2Parts& p) { p.vmad = vmadHead + U2(3) + U2(0) + F4(0) + F4(0); }),
         "does not have it"},
        {"VMAD naming a polygon past the layer's",
         with([&](Lwo2Parts& p) { p.vmad = vmadHead + U2(0) + U2(1) + F4(0) + F4(0); }),
         "names polygon 1 of 1"},
        {"block taking a picture no CLIP gives", with([&](Lwo2Parts& p) {
             p.block = Sub("IMAP", S0("\x80")) + Sub("IMAG", U2(2)) + Sub("VMAP", S0("Brush 1"));
         }),
         "no CLIP"},
        {"block taking a UV map no layer has", with([&](Lwo2Parts& p) {
             p.block = Sub("IMAP", S0("\x80")) + Sub("VMAP", S0("Brush 2"));
         }),
         "no layer has"},
        {"block without its header first",
         with([&](Lwo2Parts& p) { p.block = Sub("PROJ", U2(5)) + Sub("IMAP", S0("\x80")); }),
         "header"},
        {"WRAP of one mode",
         with([&](Lwo2Parts& p) { p.block = Sub("IMAP", S0("\x80")) + Sub("WRAP", U2(1)); }),
         "WRAP"},
        {"CHAN of two bytes",
         with([&](Lwo2Parts& p) { p.block = Sub("IMAP", S0("\x80") + Sub("CHAN", U2(1))); }),
         "CHAN"},
        {"TMAP size without its envelope", with([&](Lwo2Parts& p) {
             p.block = Sub("IMAP", S0("\x80")) + Sub("TMAP", Sub("SIZE", Vec(1, 1, 1)));
         }),
         "SIZE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = Lwo2(c.parts);
        quadwise::Lwo2Object lwo2;
        const std::string fault = quadwise::ParseLwo2(bytes.data(), bytes.size(), lwo2);
        EXPECT_NE(fault.find(c.fault), std::string::npos) << "said: '" << fault << "'";
    }
}

} // namespace
