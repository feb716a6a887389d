// The system layer: big-endian integers on files, the all-ones values at end of
// file that the chunk walks rely on, the square root and the memory budget.
#include "system/System.h"
#include "support/TempFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

using namespace quadwise;

using testsupport::Bytes;
using testsupport::ReadFileBytes;
using testsupport::TempFile;
using testsupport::WriteFileBytes;

namespace {

// Puts the default budget back when a test ends, even when an ASSERT leaves the test early, so a
// lowered budget never carries over into later tests.
struct BudgetGuard {
    ~BudgetGuard() { SetMemoryBudget(DefaultMemoryBudget); }
};

// Writes through the system layer and returns what reached the file.
template <typename Writer> Bytes WrittenBy(Writer write) {
    // The temporary file lives only for this call; its bytes are read back only after the close,
    // which flushes them to disk.
    TempFile temp;
    FileHandle file = FileOpen(temp.CPath(), "wb+");
    EXPECT_NE(file, nullptr);
    // The EXPECT above already records the failure; returning no bytes makes the caller's
    // comparison fail instead of writing through a null handle.
    if (file == nullptr) {
        return {};
    }
    write(file);
    EXPECT_EQ(FileClose(file), 1);
    return ReadFileBytes(temp.Path());
}

} // namespace

// Big-endian order: 0x1234 goes out as 0x12 then 0x34.
TEST(SystemFile, PutWritesMostSignificantByteFirst) {
    EXPECT_EQ(WrittenBy([](FileHandle f) { FilePutU16(f, 0x1234); }), (Bytes{0x12, 0x34}));
    EXPECT_EQ(WrittenBy([](FileHandle f) { FilePutU32(f, 0x89ABCDEF); }),
              (Bytes{0x89, 0xAB, 0xCD, 0xEF}));
    // Only the low eight bits of 0x1FF reach the file, as the single byte 0xFF.
    EXPECT_EQ(WrittenBy([](FileHandle f) { FilePutByte(f, 0x1FF); }), (Bytes{0xFF}));
}

TEST(SystemFile, PutU16DropsBitsAboveFifteen) {
    // The low sixteen bits, 0x5678, are kept and written high byte first; 0xDEAD is dropped.
    EXPECT_EQ(WrittenBy([](FileHandle f) { FilePutU16(f, 0xDEAD5678); }), (Bytes{0x56, 0x78}));
}

TEST(SystemFile, PutU32OfLwobCodeWritesItsFourCharacters) {
    // The four bytes of 0x4C574F42, written high byte first, are the characters of the LWOB chunk
    // code.
    EXPECT_EQ(WrittenBy([](FileHandle f) { FilePutU32(f, 0x4C574F42); }),
              (Bytes{'L', 'W', 'O', 'B'}));
}

TEST(SystemFile, GetReadsMostSignificantByteFirst) {
    TempFile temp;
    // A u16, a u32 and two single bytes, read back in that order, each read going on from where
    // the last stopped.
    ASSERT_TRUE(WriteFileBytes(temp.Path(), {0x12, 0x34, 0x89, 0xAB, 0xCD, 0xEF, 0x00, 0x80}));
    FileHandle file = FileOpen(temp.CPath(), "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(FileGetU16(file), 0x1234u);
    EXPECT_EQ(FileGetU32(file), 0x89ABCDEFu);
    EXPECT_EQ(FileGetByte(file), 0x00);
    // 0x80 reads as 128, not as a negative char, so a real byte is always 0 to 255 and -1 is left
    // to mean end of file.
    EXPECT_EQ(FileGetByte(file), 0x80);
    FileClose(file);
}

TEST(SystemFile, MissingBytesAtEndOfFileReadAsAllOnes) {
    struct Case {
        Bytes content;
        std::uint32_t u16; // FileGetU16 as the first read
        std::uint32_t u32; // FileGetU32 as the first read
        int byte;          // FileGetByte as the first read
    };
    // Missing bytes are filled in with 0xFF below the ones present: one byte 0xAB read as a u32
    // gives 0xAB then three 0xFF, 0xABFFFFFF; an empty file gives -1 from FileGetByte, and a real
    // zero byte still reads as 0.
    const Case cases[] = {
        {{}, 0xFFFF, 0xFFFFFFFF, -1},
        {{0xAB}, 0xABFF, 0xABFFFFFF, 0xAB},
        {{0x00}, 0x00FF, 0x00FFFFFF, 0x00},
        {{0x01, 0x02, 0x03}, 0x0102, 0x010203FF, 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.content.size() << " bytes in the file");
        TempFile temp;
        ASSERT_TRUE(WriteFileBytes(temp.Path(), c.content));

        // Each width is read from a freshly opened file, so that every case's first read starts at
        // offset zero.
        FileHandle file = FileOpen(temp.CPath(), "rb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(FileGetU16(file), c.u16);
        FileClose(file);

        file = FileOpen(temp.CPath(), "rb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(FileGetU32(file), c.u32);
        // Still at the end: every further read gives all ones again.
        EXPECT_EQ(FileGetU32(file), 0xFFFFFFFFu);
        // After the end, a single byte reads as -1, not as 0xFF.
        EXPECT_EQ(FileGetByte(file), -1);
        FileClose(file);

        file = FileOpen(temp.CPath(), "rb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(FileGetByte(file), c.byte);
        FileClose(file);
    }
}

TEST(SystemFile, OpenOfMissingFileGivesNone) {
    TempFile temp;
    // A name next to the temporary file that was never created.
    std::string missing = temp.Path() + ".missing";
    EXPECT_EQ(FileOpen(missing.c_str(), "rb"), nullptr);
}

TEST(SystemSquareRoot, IsTheCorrectlyRoundedSingleRoot) {
    // The neighbours of a correctly rounded root are no closer to the exact root:
    // compared in long double, where the squares of floats are exact.
    auto checkRoot = [](float value) {
        float root = SquareRoot(value);
        long double exact = std::sqrt(static_cast<long double>(value));
        long double error = std::fabs(static_cast<long double>(root) - exact);
        // The float neighbours of the root, one toward zero and one toward infinity.
        float below = std::nextafter(root, 0.0f);
        float above = std::nextafter(root, INFINITY);
        EXPECT_LE(error, std::fabs(static_cast<long double>(below) - exact)) << value;
        EXPECT_LE(error, std::fabs(static_cast<long double>(above) - exact)) << value;
    };
    EXPECT_EQ(SquareRoot(0.0f), 0.0f);
    EXPECT_EQ(SquareRoot(1.0f), 1.0f);
    EXPECT_EQ(SquareRoot(4.0f), 2.0f);
    EXPECT_EQ(SquareRoot(0.25f), 0.5f);
    EXPECT_EQ(SquareRoot(65536.0f), 256.0f);
    // The float closest to the square root of 2.
    EXPECT_EQ(SquareRoot(2.0f), 1.41421353816986083984375f);
    EXPECT_TRUE(std::isinf(SquareRoot(INFINITY)));
    EXPECT_TRUE(std::isnan(SquareRoot(-1.0f)));

    std::mt19937 random(12345);
    // Read as float bits, 1 to 0x7F7FFFFF covers every positive finite float, from the smallest
    // subnormal to the largest finite value.
    std::uniform_int_distribution<std::uint32_t> finitePositive(1, 0x7F7FFFFF);
    for (int i = 0; i < 20000; ++i) {
        std::uint32_t bits = finitePositive(random);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        checkRoot(value);
        // Stops at the first failure so that one wrong rounding does not repeat thousands of
        // messages.
        if (testing::Test::HasFailure()) {
            break;
        }
    }
}

TEST(SystemMemory, BudgetRefusesBlocksBeyondItAndReleaseGivesEverythingBack) {
    BudgetGuard guard;
    // Measured against what is already in use, since other allocations may be live.
    const std::uint64_t start = MemoryInUse();

    void* small = AllocateBlock(16);
    ASSERT_NE(small, nullptr);
    // At least 16, because the accounting may add something per block.
    EXPECT_GE(MemoryInUse(), start + 16);

    // Leaves 64 bytes of room: 65 and 1000 are refused, and 8 fits.
    SetMemoryBudget(MemoryInUse() + 64);
    EXPECT_EQ(AllocateBlock(1000), nullptr);
    EXPECT_EQ(AllocateBlock(65), nullptr);
    void* fits = AllocateBlock(8);
    EXPECT_NE(fits, nullptr);
    // The budget is now exactly what is in use, so even one more byte is refused.
    SetMemoryBudget(MemoryInUse());
    EXPECT_EQ(AllocateBlock(1), nullptr);

    ReleaseBlock(fits);
    ReleaseBlock(small);
    // Releasing null is accepted and changes nothing; after both releases the count is back where
    // it began.
    ReleaseBlock(nullptr);
    EXPECT_EQ(MemoryInUse(), start);
}

TEST(SystemMemory, DefaultBudgetRefusesARequestLargerThanItself) {
    BudgetGuard guard;
    SetMemoryBudget(DefaultMemoryBudget);
    const std::uint64_t start = MemoryInUse();
    // Neither request is granted, and the count in use is left as it was.
    EXPECT_EQ(AllocateBlock(0xFFFFFFFFu), nullptr);
    EXPECT_EQ(AllocateBlock(std::uint32_t(DefaultMemoryBudget) + 1), nullptr);
    EXPECT_EQ(MemoryInUse(), start);
}

TEST(SystemMemory, ResizeBlockKeepsContentsAndRefusesToGoOverBudget) {
    BudgetGuard guard;
    const std::uint64_t start = MemoryInUse();
    // Resizing null acts as a fresh allocation of 16 bytes.
    auto* block = static_cast<std::uint8_t*>(ResizeBlock(nullptr, 16));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 16; ++i) {
        block[i] = std::uint8_t(i + 1);
    }
    const std::uint64_t heldSmall = MemoryInUse() - start;

    // Only what the block already holds is left under the budget: growing fails
    // and the block stays as it was.
    SetMemoryBudget(MemoryInUse());
    // The failed growth returns null but leaves the old block allocated and still counted.
    EXPECT_EQ(ResizeBlock(block, 4096), nullptr);
    EXPECT_EQ(MemoryInUse(), start + heldSmall);
    for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(block[i], i + 1);
    }

    SetMemoryBudget(DefaultMemoryBudget);
    auto* grown = static_cast<std::uint8_t*>(ResizeBlock(block, 4096));
    ASSERT_NE(grown, nullptr);
    EXPECT_GE(MemoryInUse() - start, 4096u);
    for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(grown[i], i + 1);
    }
    // The budget counts the block once, at its new size, whether or not it moved.
    auto* shrunk = static_cast<std::uint8_t*>(ResizeBlock(grown, 8));
    ASSERT_NE(shrunk, nullptr);
    EXPECT_LT(MemoryInUse() - start, 4096u);
    // Byte i holds i + 1, so the eighth byte being 8 shows the first eight bytes were kept.
    EXPECT_EQ(shrunk[7], 8);
    ReleaseBlock(shrunk);
    // Releasing the block at its last size gives back everything that was counted.
    EXPECT_EQ(MemoryInUse(), start);
}
