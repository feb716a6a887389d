// The IFF writer against hand-worked bytes: placeholder sizes patched in place,
// pad bytes counted, enclosing counts, and outputs that cannot be created,
// cannot seek or cannot be written.
#include "iff/IffStream.h"
#include "support/TempFile.h"
#include "system/System.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace quadwise;

using testsupport::Bytes;
using testsupport::ReadFileBytes;
using testsupport::TempDirectory;
using testsupport::TempFile;

namespace {

// Restores the default memory budget when the guard leaves scope, so a test that shrinks the
// budget hands a normal one to the next test even if an ASSERT returns early.
struct BudgetGuard {
    ~BudgetGuard() { SetMemoryBudget(DefaultMemoryBudget); }
};

// Expected file contents, written out by hand.
Bytes Hand(std::initializer_list<Bytes> parts) {
    // Concatenates the parts in order; for example, Hand({Id("FORM"), {0, 0, 0, 4}}) gives the
    // eight bytes 'F','O','R','M',0,0,0,4.
    Bytes bytes;
    for (const Bytes& part : parts) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

// Only the first four characters are kept, so the literal's terminating NUL never reaches the
// expected bytes.
Bytes Id(const char (&text)[5]) {
    return {std::uint8_t(text[0]), std::uint8_t(text[1]), std::uint8_t(text[2]),
            std::uint8_t(text[3])};
}

} // namespace

TEST(IffWriter, HandWorkedFiles) {
    struct Case {
        const char* what;
        std::function<void(IffStream&)> write; // between CreateForm "LWOB" and FinishForm
        // Counts the 4-byte form type plus every header, body and pad byte written at FORM level,
        // but not the pad FinishForm may still add.
        std::int32_t formCount;                // chunkBytes before FinishForm
        Bytes expected;
    };
    const Case cases[] = {
        {"FORM only", [](IffStream&) {}, 4, Hand({Id("FORM"), {0, 0, 0, 4}, Id("LWOB")})},
        {"PNTS with 12 body bytes",
         [](IffStream& s) {
             s.BeginChunk(FourCC("PNTS"));
             s.WriteU32(0x3F800000); // 1.0f
             s.WriteU32(0xC0200000); // -2.5f
             s.WriteU32(0x3F000000); // 0.5f
             s.EndChunk();
         },
         24,
         Hand({Id("FORM"),
               {0, 0, 0, 0x18},
               Id("LWOB"),
               Id("PNTS"),
               {0, 0, 0, 0x0C},
               {0x3F, 0x80, 0, 0, 0xC0, 0x20, 0, 0, 0x3F, 0, 0, 0}})},
        {"empty chunk",
         [](IffStream& s) {
             s.BeginChunk(FourCC("SRFS"));
             s.EndChunk();
         },
         12, Hand({Id("FORM"), {0, 0, 0, 0x0C}, Id("LWOB"), Id("SRFS"), {0, 0, 0, 0}})},
        {"3-byte body padded and counted",
         [](IffStream& s) {
             s.BeginChunk(FourCC("THRE"));
             s.WriteBytes("abc", 3);
             s.EndChunk();
         },
         4 + 12,
         Hand({Id("FORM"),
               {0, 0, 0, 0x10},
               Id("LWOB"),
               Id("THRE"),
               {0, 0, 0, 4},
               {'a', 'b', 'c', 0}})},
        {"two consecutive chunks",
         [](IffStream& s) {
             s.BeginChunk(FourCC("ONE "));
             s.WriteBytes("abc", 3);
             s.EndChunk();
             s.BeginChunk(FourCC("TWO "));
             s.WriteU16(0xABCD1234); // only the low 16 bits
             s.EndChunk();
         },
         26,
         Hand({Id("FORM"),
               {0, 0, 0, 0x1A},
               Id("LWOB"),
               Id("ONE "),
               {0, 0, 0, 4},
               {'a', 'b', 'c', 0},
               Id("TWO "),
               {0, 0, 0, 2},
               {0x12, 0x34}})},
        {"nested chunks",
         [](IffStream& s) {
             s.BeginChunk(FourCC("OUTR"));
             s.WriteU16(0x0102);
             s.BeginChunk(FourCC("INNR"));
             s.WriteBytes("x", 1);
             s.EndChunk();
             s.WriteBytes("y", 1);
             s.EndChunk();
         },
         26,
         Hand({Id("FORM"),
               {0, 0, 0, 0x1A},
               Id("LWOB"),
               Id("OUTR"),
               {0, 0, 0, 0x0E}, // 2 + (8 + 1 + pad) + 1 + pad
               {1, 2},
               Id("INNR"),
               {0, 0, 0, 2},
               {'x', 0},
               {'y', 0}})},
        {"odd FORM level padded before a chunk and at the end",
         [](IffStream& s) {
             s.WriteBytes("q", 1);
             s.BeginChunk(FourCC("AFTR"));
             s.EndChunk();
             s.WriteBytes("z", 1);
         },
         15,
         Hand({Id("FORM"),
               {0, 0, 0, 0x10},
               Id("LWOB"),
               {'q', 0},
               Id("AFTR"),
               {0, 0, 0, 0},
               {'z', 0}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own file and stream, so no chunk stack or count carries over between
        // cases.
        TempFile temp;
        IffStream stream;
        ASSERT_EQ(stream.CreateForm(temp.CPath(), FourCC("LWOB")), 1);
        // Right after CreateForm, only the 4-byte form type has been counted.
        EXPECT_EQ(stream.chunkBytes, 4);
        c.write(stream);
        EXPECT_EQ(stream.chunkBytes, c.formCount);
        // A top of 0 shows that every BeginChunk was matched by an EndChunk.
        EXPECT_EQ(stream.chunkStack.top, 0);
        EXPECT_EQ(stream.FinishForm(), 1);
        EXPECT_EQ(stream.writeFailed, 0);
        // FinishForm closes the output and clears the file pointer whether or not the patch
        // succeeded.
        EXPECT_EQ(stream.file, nullptr);
        EXPECT_EQ(ReadFileBytes(temp.Path()), c.expected);
    }
}

// BeginChunk saves the enclosing count plus the new header (4 + 8 = 12) on the stack and restarts
// chunkBytes at 0 for the body. EndChunk adds the padded body to the saved value: 12 + 4 = 16.
TEST(IffWriter, ChunkCountsItsHeaderInTheEnclosingLevel) {
    TempFile temp;
    IffStream stream;
    ASSERT_EQ(stream.CreateForm(temp.CPath(), FourCC("LWOB")), 1);
    stream.BeginChunk(FourCC("THRE"));
    EXPECT_EQ(stream.chunkBytes, 0);
    EXPECT_EQ(stream.chunkStack.top, 1);
    EXPECT_EQ(stream.chunkStack.slots.items[0], 12); // type and header
    stream.WriteBytes("abc", 3);
    EXPECT_EQ(stream.chunkBytes, 3);
    stream.EndChunk();
    EXPECT_EQ(stream.chunkBytes, 4 + 12); // header, body and pad
    EXPECT_EQ(stream.FinishForm(), 1);
}

// Each chunk header is 8 bytes with no body, so the FORM records 4 + 8 × 65 = 524. Chunk 0 records
// 512, and chunk 64 records 0.
TEST(IffWriter, SixtyFiveNestedChunksPatchEverySize) {
    // Chunk i holds only chunk i + 1, and the innermost is empty, so chunk i
    // records 8 × (64 - i) and sits 8 × i bytes after the FORM header.
    TempFile temp;
    IffStream stream;
    ASSERT_EQ(stream.CreateForm(temp.CPath(), FourCC("TDDD")), 1);
    for (std::uint32_t i = 0; i < 65; ++i) {
        // Distinct IDs let each header be found at its expected offset.
        stream.BeginChunk(0x4E000000u + i);
    }
    // Holding 65 open chunks required the stack to grow to 128 slots.
    EXPECT_EQ(stream.chunkStack.Capacity(), 128);
    for (int i = 0; i < 65; ++i) {
        stream.EndChunk();
    }
    EXPECT_EQ(stream.chunkStack.top, 0);
    EXPECT_EQ(stream.chunkBytes, 4 + 8 * 65);
    ASSERT_EQ(stream.FinishForm(), 1);

    Bytes bytes = ReadFileBytes(temp.Path());
    // "FORM", its size and its type take 12 bytes, followed by one 8-byte header per chunk.
    ASSERT_EQ(bytes.size(), 12u + 8 * 65);
    // Reads a big-endian 32-bit value, the byte order the writer uses for sizes and IDs.
    auto u32At = [&](std::size_t offset) {
        return std::uint32_t(bytes[offset]) << 24 | std::uint32_t(bytes[offset + 1]) << 16 |
               std::uint32_t(bytes[offset + 2]) << 8 | bytes[offset + 3];
    };
    EXPECT_EQ(u32At(4), 4u + 8 * 65);
    for (std::uint32_t i = 0; i < 65; ++i) {
        SCOPED_TRACE(testing::Message() << "chunk " << i);
        // Chunk i's ID sits at 12 + 8i and its size at 16 + 8i; for example, chunk 1 has its ID at
        // 20 and its size (504) at 24.
        EXPECT_EQ(u32At(12 + 8 * i), 0x4E000000u + i);
        EXPECT_EQ(u32At(16 + 8 * i), 8 * (64 - i));
    }
}

// When the open fails, CreateForm returns 0, leaves file and error null, keeps errno's ENOENT in
// failureCode, and creates no file.
TEST(IffWriter, CreateFormInMissingDirectoryGivesZero) {
    TempDirectory directory;
    std::string path = directory.Join("missing/out.lwo");
    IffStream stream;
    EXPECT_EQ(stream.CreateForm(path.c_str(), FourCC("LWOB")), 0);
    EXPECT_EQ(stream.file, nullptr);
    EXPECT_EQ(stream.error, nullptr);
    EXPECT_EQ(stream.failureCode, ENOENT);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

// A FIFO rejects the seeks needed to patch sizes (ESPIPE), and /dev/full rejects writes (ENOSPC).
// With a chunk, EndChunk's size patch already marks the stream failed before FinishForm.
TEST(IffWriter, OutputThatCannotSeekOrWriteMakesFinishFormFail) {
    TempDirectory directory;
    const std::string fifo = directory.Join("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::string path;
        bool withChunk;
        int failure;
    };
    // A FIFO opened for reading and writing holds its own reader, so the few
    // bytes written stay in the pipe; patching a size needs a seek it cannot do.
    const Case cases[] = {
        {"FIFO", fifo, false, ESPIPE},
        {"FIFO with a chunk", fifo, true, ESPIPE},
        {"full device", "/dev/full", false, ENOSPC},
        {"full device with a chunk", "/dev/full", true, ENOSPC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // GTEST_SKIP returns from the whole test, so a missing device skips the cases that follow
        // as well.
        if (access(c.path.c_str(), W_OK) != 0) {
            GTEST_SKIP() << c.path << " is not available";
        }
        IffStream stream;
        ASSERT_EQ(stream.CreateForm(c.path.c_str(), FourCC("LWOB")), 1);
        // Opening and writing the header report no failure until the first patch or flush.
        EXPECT_EQ(stream.writeFailed, 0);
        if (c.withChunk) {
            stream.BeginChunk(FourCC("PNTS"));
            stream.WriteU32(0x3F800000);
            stream.EndChunk();
            EXPECT_EQ(stream.writeFailed, 1);
        }
        // The FORM size patch fails, yet the file is still closed, and failureCode keeps the errno
        // from the failed call.
        EXPECT_EQ(stream.FinishForm(), 0);
        EXPECT_EQ(stream.writeFailed, 1);
        EXPECT_EQ(stream.failureCode, c.failure);
        EXPECT_EQ(stream.file, nullptr);
    }
}

TEST(IffWriter, ChunkStackThatCannotGrowFailsTheOutput) {
    // Declared before the budget is lowered, so the default budget comes back on every exit path.
    BudgetGuard guard;
    TempFile temp;
    IffStream stream;
    ASSERT_EQ(stream.CreateForm(temp.CPath(), FourCC("LWOB")), 1);
    // With the budget equal to current use, no new allocation fits, so the chunk stack cannot grow
    // for the first push.
    SetMemoryBudget(MemoryInUse());
    stream.BeginChunk(FourCC("PNTS"));
    // The failed push leaves the stack top at 0 and marks the stream failed instead of writing a
    // header.
    EXPECT_STREQ(stream.error, "Out of memory");
    EXPECT_EQ(stream.writeFailed, 1);
    EXPECT_EQ(stream.chunkStack.top, 0);
    stream.WriteU32(0);
    // With the top at 0 there is no saved level to restore, so the count is left as it is.
    stream.EndChunk(); // pops nothing
    EXPECT_EQ(stream.chunkStack.top, 0);
    // FinishForm reports the earlier failure by returning 0, and still closes the file.
    EXPECT_EQ(stream.FinishForm(), 0);
    EXPECT_EQ(stream.file, nullptr);
}
