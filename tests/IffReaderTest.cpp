// The IFF reader over hand-made byte fixtures: chunk ends found by counting,
// pad bytes, files cut short (all-ones values, walks that still end), sizes
// that only wrapping 32-bit counters survive, and a chunk stack that cannot grow.
#include "iff/IffStream.h"
#include "support/TempFile.h"
#include "system/System.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace quadwise;

using testsupport::Bytes;
using testsupport::TempFile;
using testsupport::WriteFileBytes;

namespace {

struct BudgetGuard {
    ~BudgetGuard() { SetMemoryBudget(DefaultMemoryBudget); }
};

// Fixture bytes, big-endian as on file.
class Fixture {
  public:
    Fixture& Id(const char (&id)[5]) { return U32(FourCC(id)); }
    Fixture& U32(std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(std::uint8_t(value >> shift));
        }
        return *this;
    }
    Fixture& Raw(std::initializer_list<std::uint8_t> raw) {
        bytes.insert(bytes.end(), raw);
        return *this;
    }
    Fixture& Fill(std::size_t count, std::uint8_t value) {
        bytes.insert(bytes.end(), count, value);
        return *this;
    }
    Fixture& Append(const Bytes& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    // "FORM", the size of type and body, the type, the body.
    static Fixture Form(const char (&type)[5], const Bytes& body) {
        Fixture form;
        form.Id("FORM").U32(std::uint32_t(4 + body.size())).Id(type).Append(body);
        return form;
    }

    Bytes bytes;
};

// A fixture written to a temporary file for one stream to read.
class ReaderTest : public testing::Test {
  protected:
    std::uint32_t Open(const Bytes& bytes) {
        EXPECT_TRUE(WriteFileBytes(temp.Path(), bytes));
        return stream.OpenForm(temp.CPath());
    }

    TempFile temp;
    IffStream stream;
};

// The walk over one level, ended by counting alone; visit reads what it wants
// of each chunk body. Gives the IDs entered, in order.
std::vector<std::uint32_t> WalkLevel(IffStream& stream,
                                     const std::function<void(std::uint32_t)>& visit) {
    std::vector<std::uint32_t> ids;
    while (stream.error == nullptr && stream.chunkBytes > 0) {
        std::uint32_t id = stream.EnterChunk();
        ids.push_back(id);
        visit(id);
        stream.LeaveChunk();
        if (ids.size() > 10000) {
            ADD_FAILURE() << "the walk does not end";
            break;
        }
    }
    return ids;
}

void ReadNothing(std::uint32_t) {}

std::string IdText(std::uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", unsigned(id));
    return text;
}

using Ids = std::vector<std::uint32_t>;

} // namespace

TEST_F(ReaderTest, OpenFormRejectsWhatIsNotAForm) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty file", {}},
        {"three bytes", {'F', 'O', 'R'}},
        {"LIST container", Fixture().Id("LIST").U32(4).Id("TDDD").bytes},
        {"lower-case form", Fixture().Id("form").U32(4).Id("TDDD").bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Open(c.bytes), 0u);
        EXPECT_EQ(stream.file, nullptr); // closed again
        EXPECT_EQ(stream.error, nullptr);
    }
}

TEST_F(ReaderTest, OpenFormOfMissingFileGivesZeroAndNoFile) {
    EXPECT_EQ(stream.OpenForm((temp.Path() + ".missing").c_str()), 0u);
    EXPECT_EQ(stream.file, nullptr);
    EXPECT_EQ(stream.error, nullptr);
}

TEST_F(ReaderTest, OpenFormReturnsTheTypeOfAnyForm) {
    // The program's own output type: opening is not the place to reject it.
    stream.error = "left over";
    EXPECT_EQ(Open(Fixture::Form("LWOB", Fixture().Id("PNTS").U32(0).bytes).bytes), FourCC("LWOB"));
    EXPECT_EQ(stream.chunkId, FourCC("LWOB"));
    EXPECT_NE(stream.file, nullptr);
    EXPECT_EQ(stream.error, nullptr);
    EXPECT_EQ(stream.chunkBytes, 8); // the PNTS header
    EXPECT_EQ(stream.EnterChunk(), FourCC("PNTS"));
    stream.LeaveChunk();
    EXPECT_EQ(stream.chunkBytes, 0);
    stream.Close();
    EXPECT_EQ(stream.file, nullptr);
    stream.Close(); // closing twice is harmless
}

TEST_F(ReaderTest, OddFormSizeIsRoundedUp) {
    // Size 13: the type and 9 bytes, the last of them the pad.
    Fixture file;
    file.Id("FORM").U32(13).Id("TDDD").Fill(10, 0);
    EXPECT_EQ(Open(file.bytes), FourCC("TDDD"));
    EXPECT_EQ(stream.chunkBytes, 10);
}

TEST_F(ReaderTest, OddChunkIsFollowedByItsPadWhetherOrNotTheSizeCountsIt) {
    struct Case {
        std::uint32_t declared; // 5 leaves the pad uncounted, 6 counts it
        int consumed;           // bytes the chunk reader takes before leaving
    };
    const Case cases[] = {{5, 0}, {6, 0}, {5, 2}, {6, 5}, {5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << c.declared << ", read " << c.consumed);
        Fixture body;
        body.Id("ODD ").U32(c.declared).Raw({'a', 'b', 'c', 'd', 'e', 0});
        body.Id("NEXT").U32(2).Raw({0x12, 0x34});
        ASSERT_EQ(Open(Fixture::Form("TDDD", body.bytes).bytes), FourCC("TDDD"));

        std::uint32_t next = 0;
        Ids ids = WalkLevel(stream, [&](std::uint32_t id) {
            if (id == FourCC("ODD ")) {
                EXPECT_EQ(stream.chunkBytes, 6);
                for (int i = 0; i < c.consumed; ++i) {
                    EXPECT_EQ(stream.ReadByte(), 'a' + i);
                }
                EXPECT_EQ(stream.chunkBytes, 6 - c.consumed);
            } else if (id == FourCC("NEXT")) {
                next = stream.ReadU16();
            }
        });
        EXPECT_EQ(ids, (Ids{FourCC("ODD "), FourCC("NEXT")}));
        EXPECT_EQ(next, 0x1234u);
        EXPECT_EQ(stream.chunkBytes, 0);
        stream.Close();
    }
}

TEST_F(ReaderTest, CountingNotEndOfFileEndsTheForm) {
    // An empty FORM followed by bytes that look like a chunk: nothing is entered.
    Fixture file = Fixture::Form("TDDD", {});
    file.Id("JUNK").U32(0);
    ASSERT_EQ(Open(file.bytes), FourCC("TDDD"));
    EXPECT_EQ(stream.chunkBytes, 0);
    EXPECT_TRUE(WalkLevel(stream, ReadNothing).empty());
    EXPECT_EQ(stream.chunkStack.top, 0);
}

TEST_F(ReaderTest, FormCutOffInAChunkReadsAllOnesAndTheWalkEnds) {
    // The FORM claims 0x20 bytes; the file stops two bytes into the PNTS body.
    Fixture file;
    file.Id("FORM").U32(0x20).Id("TDDD").Id("PNTS").U32(8).Raw({0x12, 0x34});
    ASSERT_EQ(Open(file.bytes), FourCC("TDDD"));

    std::vector<std::int32_t> levelAfterEach;
    Ids ids = WalkLevel(stream, [&](std::uint32_t id) {
        if (id == FourCC("PNTS")) {
            EXPECT_EQ(stream.ReadU32(), 0x1234FFFFu);
            EXPECT_EQ(stream.ReadU16(), 0xFFFFu);
            EXPECT_EQ(stream.ReadByte(), -1);
            EXPECT_EQ(stream.ReadFract(), -1.52587890625e-05f); // 0xFFFFFFFF
            EXPECT_EQ(stream.chunkBytes, -3);
        } else {
            // A header read past the end: an empty chunk.
            EXPECT_EQ(stream.chunkBytes, 0);
        }
        levelAfterEach.push_back(stream.chunkStack.slots.items[stream.chunkStack.top - 1]);
    });
    // 28 after the type; PNTS takes 16, each header past the end 8.
    EXPECT_EQ(ids, (Ids{FourCC("PNTS"), 0xFFFFFFFFu, 0xFFFFFFFFu}));
    EXPECT_EQ(levelAfterEach, (std::vector<std::int32_t>{12, 4, -4}));
    EXPECT_EQ(stream.chunkBytes, -4);
    EXPECT_TRUE(stream.AtEnd());

    unsigned char buffer[4] = {};
    EXPECT_EQ(stream.ReadBytes(buffer, 4), 0);
    EXPECT_EQ(stream.chunkBytes, -8); // the full count, whatever was read
}

TEST_F(ReaderTest, EveryTruncationOfANestedFormStillEnds) {
    Fixture inner;
    inner.Id("NAME").U32(5).Raw({'C', 'u', 'b', 'e', 0, 0});
    inner.Id("PNTS").U32(8).Raw({0, 1, 0, 0, 0, 2, 0, 0});
    Fixture body;
    body.Id("OBJ ").U32(std::uint32_t(inner.bytes.size())).Append(inner.bytes);
    body.Id("TAIL").U32(2).Raw({7, 7});
    const Bytes whole = Fixture::Form("TDDD", body.bytes).bytes;
    const Ids fullWalk = {FourCC("OBJ "), FourCC("NAME"), FourCC("PNTS"), FourCC("TAIL")};

    for (std::size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(testing::Message() << length << " of " << whole.size() << " bytes");
        IffStream reader;
        TempFile cut;
        ASSERT_TRUE(WriteFileBytes(cut.Path(), Bytes(whole.begin(), whole.begin() + length)));
        std::uint32_t type = reader.OpenForm(cut.CPath());
        if (length < 4) {
            EXPECT_EQ(type, 0u);
            EXPECT_EQ(reader.file, nullptr);
            continue;
        }
        // The loader's walks also stop at the end of the file; without that a
        // size cut to 0x00FFFFFF would be walked 8 bytes at a time.
        Ids ids;
        std::function<void()> walk = [&] {
            while (reader.error == nullptr && reader.chunkBytes > 0 && !reader.AtEnd()) {
                std::uint32_t id = reader.EnterChunk();
                ids.push_back(id);
                if (id == FourCC("OBJ ")) {
                    walk();
                } else if (id == FourCC("PNTS")) {
                    reader.ReadFract();
                    reader.ReadFract();
                }
                reader.LeaveChunk();
                ASSERT_LT(ids.size(), 100u) << "the walk does not end";
            }
        };
        walk();
        EXPECT_EQ(reader.chunkStack.top, 0);
        // The real walk as far as the file goes; a header with bytes missing
        // reads them as 0xFF, so every later ID ends in 0xFF.
        std::size_t real = 0;
        while (real < ids.size() && real < fullWalk.size() && ids[real] == fullWalk[real]) {
            ++real;
        }
        for (std::size_t i = real; i < ids.size(); ++i) {
            EXPECT_EQ(ids[i] & 0xFF, 0xFFu) << IdText(ids[i]);
        }
        if (length == whole.size()) {
            EXPECT_EQ(ids, fullWalk);
            EXPECT_EQ(reader.chunkBytes, 0);
        }
    }
}

TEST_F(ReaderTest, LevelWithFewerBytesLeftThanAHeaderEndsAfterOneMoreChunk) {
    for (std::uint32_t left = 1; left <= 7; ++left) {
        SCOPED_TRACE(testing::Message() << left << " bytes left");
        // OUTR declares 2 × left bytes; its reader takes left of them, so a whole
        // header is read with only left bytes of the level remaining.
        Fixture body;
        body.Id("OUTR").U32(2 * left).Fill(left, 0xAA).Id("INNR").U32(0);
        body.Id("NEXT").U32(2).Raw({'z', 'z'});
        Fixture file;
        file.Id("FORM").U32(4 + 8 + 2 * left + 10).Id("TDDD").Append(body.bytes);
        ASSERT_EQ(Open(file.bytes), FourCC("TDDD"));

        Ids inner;
        std::uint32_t next = 0;
        Ids ids = WalkLevel(stream, [&](std::uint32_t id) {
            if (id == FourCC("OUTR")) {
                for (std::uint32_t i = 0; i < left; ++i) {
                    EXPECT_EQ(stream.ReadByte(), 0xAA);
                }
                EXPECT_EQ(stream.chunkBytes, std::int32_t(left));
                inner = WalkLevel(stream, ReadNothing);
                EXPECT_EQ(stream.chunkBytes, std::int32_t(left) - 8);
            } else if (id == FourCC("NEXT")) {
                next = stream.ReadU16();
            }
        });
        EXPECT_EQ(inner, (Ids{FourCC("INNR")}));
        // The overrun is not corrected: NEXT is read right after the INNR header.
        EXPECT_EQ(ids, (Ids{FourCC("OUTR"), FourCC("NEXT")}));
        EXPECT_EQ(next, 0x7A7Au);
        EXPECT_EQ(stream.chunkBytes, 0);
        stream.Close();
    }
}

TEST_F(ReaderTest, HugeChunkSizesWrapWithoutOverflow) {
    struct Case {
        std::uint32_t declared;
        std::int32_t inside; // chunkBytes in the chunk: the rounded size
        Ids ids;
        std::int32_t formLeft; // the FORM level when its walk ends
    };
    // The FORM declares 16 bytes: the type, the HUGE header and 4 more. A NEXT
    // header follows, which only a FORM level still above zero enters.
    const Case cases[] = {
        {0x7FFFFFFE, 0x7FFFFFFE, {FourCC("HUGE")}, INT32_MIN + 6},
        {0x7FFFFFFF, INT32_MIN, {FourCC("HUGE")}, INT32_MIN + 4},
        {0x80000000, INT32_MIN, {FourCC("HUGE")}, INT32_MIN + 4},
        {0xFFFFFFFE, -2, {FourCC("HUGE"), FourCC("NEXT")}, -2},
        {0xFFFFFFFF, 0, {FourCC("HUGE"), FourCC("NEXT")}, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << IdText(c.declared));
        Fixture body;
        body.Id("HUGE").U32(c.declared).Id("NEXT").U32(0);
        Fixture file;
        file.Id("FORM").U32(16).Id("TDDD").Append(body.bytes);
        ASSERT_EQ(Open(file.bytes), FourCC("TDDD"));
        Ids ids = WalkLevel(stream, [&](std::uint32_t id) {
            if (id == FourCC("HUGE")) {
                EXPECT_EQ(stream.chunkBytes, c.inside);
            }
        });
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(stream.chunkBytes, c.formLeft);
        EXPECT_EQ(stream.chunkStack.top, 0);
        stream.Close();
    }
}

TEST_F(ReaderTest, HugeFormSizesWrapWithoutOverflow) {
    struct Case {
        std::uint32_t declared;
        std::int32_t left; // after the type
    };
    const Case cases[] = {
        {0x7FFFFFFF, INT32_MAX - 3},
        {0x80000000, INT32_MAX - 3},
        {0xFFFFFFFE, -6},
        {0xFFFFFFFF, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "size " << IdText(c.declared));
        Fixture file;
        file.Id("FORM").U32(c.declared).Id("TDDD");
        EXPECT_EQ(Open(file.bytes), FourCC("TDDD"));
        EXPECT_EQ(stream.chunkBytes, c.left);
        stream.Close();
    }
}

namespace {

constexpr int NestedLevels = 65;

std::uint32_t NestedId(int depth) {
    return FourCC("N000") + std::uint32_t((depth / 10) << 8) + std::uint32_t(depth % 10);
}

// Level depth is chunk N<depth>: chunk N<depth+1>, then 2 × (depth + 1) filler
// bytes of value depth, so every level resumes with its own count and bytes.
Bytes NestedChunk(int depth) {
    Fixture body;
    if (depth + 1 < NestedLevels) {
        body.Append(NestedChunk(depth + 1));
    }
    body.Fill(std::size_t(2 * (depth + 1)), std::uint8_t(depth));
    Fixture chunk;
    chunk.U32(NestedId(depth)).U32(std::uint32_t(body.bytes.size())).Append(body.bytes);
    return chunk.bytes;
}

// Enters N<depth> and everything inside it, reads each level's filler after
// its inner chunk and leaves. With exhaustAt, the memory budget runs out just
// before N<exhaustAt> is entered; the walk then stops reading.
void WalkNested(IffStream& stream, int depth, int exhaustAt) {
    if (depth == exhaustAt) {
        SetMemoryBudget(MemoryInUse());
    }
    std::uint32_t id = stream.EnterChunk();
    if (depth == exhaustAt) {
        ASSERT_NE(stream.error, nullptr);
        EXPECT_STREQ(stream.error, "Out of memory");
        EXPECT_EQ(stream.chunkStack.top, depth);
        EXPECT_EQ(stream.chunkStack.Capacity(), 64);
        stream.LeaveChunk();
        SetMemoryBudget(DefaultMemoryBudget);
        return;
    }
    EXPECT_EQ(id, NestedId(depth));
    EXPECT_EQ(stream.chunkStack.top, depth + 1);
    const std::int32_t filler = 2 * (depth + 1);
    if (depth + 1 < NestedLevels) {
        WalkNested(stream, depth + 1, exhaustAt);
        EXPECT_EQ(stream.chunkBytes, filler) << "level " << depth;
    }
    if (stream.error == nullptr) {
        for (std::int32_t i = 0; i < filler; ++i) {
            ASSERT_EQ(stream.ReadByte(), depth) << "level " << depth;
        }
        EXPECT_EQ(stream.chunkBytes, 0);
    }
    stream.LeaveChunk();
}

} // namespace

TEST_F(ReaderTest, SixtyFiveNestedChunksRestoreEveryCounter) {
    const std::uint64_t start = MemoryInUse();
    Fixture file = Fixture::Form("TDDD", NestedChunk(0));
    file.Id("JUNK"); // past the FORM: must not be read
    ASSERT_EQ(Open(file.bytes), FourCC("TDDD"));
    WalkNested(stream, 0, -1);
    EXPECT_EQ(stream.error, nullptr);
    EXPECT_EQ(stream.chunkBytes, 0);
    EXPECT_EQ(stream.chunkStack.top, 0);
    EXPECT_EQ(stream.chunkStack.Capacity(), 128); // grown twice, never shrunk
    stream.Close();
    stream.chunkStack.Release();
    EXPECT_EQ(MemoryInUse(), start);
}

TEST_F(ReaderTest, ChunkStackThatCannotGrowRecordsOutOfMemoryAndStopsTheWalk) {
    BudgetGuard guard;
    ASSERT_EQ(Open(Fixture::Form("TDDD", NestedChunk(0)).bytes), FourCC("TDDD"));
    WalkNested(stream, 0, 64); // the 65th level needs a second block
    EXPECT_STREQ(stream.error, "Out of memory");
    EXPECT_EQ(stream.chunkBytes, 0); // every enclosing counter still came back
    EXPECT_EQ(stream.chunkStack.top, 0);
    EXPECT_EQ(stream.chunkStack.Capacity(), 64);
    EXPECT_TRUE(WalkLevel(stream, ReadNothing).empty()); // the walk has stopped
}

TEST_F(ReaderTest, FirstChunkOfAFormUnderExhaustedBudget) {
    BudgetGuard guard;
    Fixture body;
    body.Id("NAME").U32(2).Raw({'A', 0}).Id("PNTS").U32(0);
    ASSERT_EQ(Open(Fixture::Form("TDDD", body.bytes).bytes), FourCC("TDDD"));
    SetMemoryBudget(MemoryInUse());
    Ids ids = WalkLevel(stream, ReadNothing);
    EXPECT_EQ(ids.size(), 1u);
    EXPECT_STREQ(stream.error, "Out of memory");
    EXPECT_EQ(stream.chunkStack.top, 0);
    EXPECT_EQ(stream.chunkStack.slots.items, nullptr);
}

TEST_F(ReaderTest, ReadFractRoundsSigned16Dot16ToNearestFloat) {
    struct Case {
        std::uint32_t bits;
        float value;
    };
    const Case cases[] = {
        {0x00010000, 1.0f},
        {0xFFFF0000, -1.0f},
        {0x00008000, 0.5f},
        {0x00000001, 1.0f / 65536.0f},
        {0x80000000, -32768.0f},
        {0x7FFFFFFF, 32768.0f},            // 32767.99998…, rounded
        {0x01000001, 256.0f},              // 256 + 2^-16 lies halfway: ties to even
        {0x01000003, 256.00006103515625f}, // halfway again: ties to the even neighbour above
        {0x00000000, 0.0f},
    };
    Fixture body;
    body.Id("FRAC").U32(std::uint32_t(4 * std::size(cases)));
    for (const Case& c : cases) {
        body.U32(c.bits);
    }
    ASSERT_EQ(Open(Fixture::Form("TDDD", body.bytes).bytes), FourCC("TDDD"));
    ASSERT_EQ(stream.EnterChunk(), FourCC("FRAC"));
    std::int32_t left = stream.chunkBytes;
    for (const Case& c : cases) {
        SCOPED_TRACE(IdText(c.bits));
        float value = stream.ReadFract();
        std::uint32_t gotBits, wantBits;
        std::memcpy(&gotBits, &value, 4);
        std::memcpy(&wantBits, &c.value, 4);
        EXPECT_EQ(gotBits, wantBits) << value << " instead of " << c.value;
        left -= 4;
        EXPECT_EQ(stream.chunkBytes, left);
    }
    stream.LeaveChunk();
    EXPECT_EQ(stream.chunkBytes, 0);
}

TEST(IffStream, SetErrorKeepsTheFirstTextAndAnUnopenedStreamHoldsNothing) {
    const std::uint64_t start = MemoryInUse();
    {
        IffStream stream;
        EXPECT_EQ(stream.file, nullptr);
        EXPECT_EQ(stream.error, nullptr);
        EXPECT_EQ(stream.chunkBytes, 0);
        EXPECT_EQ(stream.chunkStack.Capacity(), 0);
        stream.SetError("Bad file");
        stream.SetError("Out of memory");
        EXPECT_STREQ(stream.error, "Bad file");
        EXPECT_EQ(stream.Close(), 1);
    }
    EXPECT_EQ(MemoryInUse(), start);
}
