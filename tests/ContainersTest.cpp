// The three containers under memory exhaustion: a table that cannot be fully
// sized is left empty with every record released, and a stack or array that
// cannot grow keeps what it had.
#include "mesh/RecordArray.h"
#include "mesh/ValueArray.h"
#include "mesh/ValueStack.h"
#include "system/System.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace quadwise;

namespace {

struct BudgetGuard {
    ~BudgetGuard() { SetMemoryBudget(DefaultMemoryBudget); }
};

struct Record {
    std::int32_t fields[10];
};

// What a freshly sized table of n records holds, measured on the budget.
std::uint64_t TableCharge(std::int32_t n) {
    std::uint64_t before = MemoryInUse();
    RecordArray<Record> table;
    EXPECT_EQ(table.SetSize(n), 1);
    std::uint64_t charged = MemoryInUse() - before;
    table.Release();
    return charged;
}

} // namespace

TEST(RecordArray, SetSizeZeroOnEmptyAllocatesNothing) {
    const std::uint64_t start = MemoryInUse();
    RecordArray<Record> table;
    EXPECT_EQ(table.SetSize(0), 1);
    EXPECT_EQ(table.items, nullptr);
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(MemoryInUse(), start);
    table.Release();
    EXPECT_EQ(table.items, nullptr);
    EXPECT_EQ(MemoryInUse(), start);
}

TEST(RecordArray, SetSizeGivesDistinctRecordsAndZeroReleasesThem) {
    const std::uint64_t start = MemoryInUse();
    RecordArray<Record> table;
    ASSERT_EQ(table.SetSize(4), 1);
    ASSERT_EQ(table.count, 4);
    EXPECT_GE(MemoryInUse() - start, 4 * sizeof(Record));
    for (std::int32_t i = 0; i < 4; ++i) {
        ASSERT_NE(table[i], nullptr);
        for (std::int32_t j = 0; j < i; ++j) {
            EXPECT_NE(table[i], table[j]);
        }
    }
    // Every record is storage of its own: filling one leaves the others alone.
    for (std::int32_t i = 0; i < 4; ++i) {
        for (std::int32_t& field : table[i]->fields) {
            field = i;
        }
    }
    for (std::int32_t i = 0; i < 4; ++i) {
        for (std::int32_t field : table[i]->fields) {
            ASSERT_EQ(field, i);
        }
    }
    EXPECT_EQ(table.SetSize(0), 1);
    EXPECT_EQ(table.items, nullptr);
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(MemoryInUse(), start);
}

TEST(RecordArray, ResizingReleasesOldRecordsBeforeAllocatingNewOnes) {
    BudgetGuard guard;
    const std::uint64_t start = MemoryInUse();
    const std::uint64_t chargeOf2 = TableCharge(2);
    const std::uint64_t chargeOf5 = TableCharge(5);
    RecordArray<Record> table;
    ASSERT_EQ(table.SetSize(6), 1);

    // Shrinking: only the new table is held afterwards.
    ASSERT_EQ(table.SetSize(2), 1);
    EXPECT_EQ(table.count, 2);
    EXPECT_EQ(MemoryInUse() - start, chargeOf2);

    // A budget with room for exactly one table of 5: it only suffices if the
    // old records went back before the first new one was taken.
    SetMemoryBudget(start + chargeOf5);
    EXPECT_EQ(table.SetSize(5), 1);
    EXPECT_EQ(table.count, 5);
    EXPECT_EQ(MemoryInUse(), start + chargeOf5);

    table.Release();
    EXPECT_EQ(MemoryInUse(), start);
}

TEST(RecordArray, SizingThatRunsOutOfMemoryLeavesTheTableEmptyAndEverythingReleased) {
    // Every budget short of a full table, a byte at a time, so that each
    // allocation of SetSize is the one that fails at some budget.
    BudgetGuard guard;
    const std::int32_t n = 5;
    const std::uint64_t start = MemoryInUse();
    const std::uint64_t needed = TableCharge(n);
    ASSERT_GT(needed, 0u);

    for (int oldCount : {0, 3}) {
        for (std::uint64_t room = 0; room < needed; ++room) {
            SCOPED_TRACE(testing::Message() << "old records " << oldCount << ", room " << room);
            RecordArray<Record> table;
            ASSERT_EQ(table.SetSize(oldCount), 1);
            SetMemoryBudget(start + room);
            EXPECT_EQ(table.SetSize(n), 0);
            EXPECT_EQ(table.items, nullptr);
            EXPECT_EQ(table.count, 0);
            EXPECT_EQ(MemoryInUse(), start);
            SetMemoryBudget(DefaultMemoryBudget);
            if (testing::Test::HasFailure()) {
                return;
            }
        }
    }

    SetMemoryBudget(start + needed);
    RecordArray<Record> table;
    EXPECT_EQ(table.SetSize(n), 1);
    EXPECT_EQ(table.count, n);
    table.Release();
    EXPECT_EQ(MemoryInUse(), start);
}

TEST(ValueArray, GrowKeepsContentsAndFailureLeavesTheArrayAsItWas) {
    BudgetGuard guard;
    const std::uint64_t start = MemoryInUse();
    {
        ValueArray<std::int32_t> values;
        ASSERT_EQ(values.Grow(64), 1);
        EXPECT_EQ(values.count, 64);
        for (std::int32_t i = 0; i < 64; ++i) {
            values.items[i] = 1000 + i;
        }
        ASSERT_EQ(values.Grow(3), 1);
        EXPECT_EQ(values.count, 67);
        for (std::int32_t i = 0; i < 64; ++i) {
            ASSERT_EQ(values.items[i], 1000 + i);
        }

        std::int32_t* before = values.items;
        SetMemoryBudget(MemoryInUse());
        EXPECT_EQ(values.Grow(64), 0);
        EXPECT_EQ(values.items, before);
        EXPECT_EQ(values.count, 67);
        for (std::int32_t i = 0; i < 64; ++i) {
            ASSERT_EQ(values.items[i], 1000 + i);
        }
        SetMemoryBudget(DefaultMemoryBudget);
    }
    EXPECT_EQ(MemoryInUse(), start);
}

TEST(ValueStack, SixtyFifthPushGrowsBy64AndPopsComeBackInReverse) {
    const std::uint64_t start = MemoryInUse();
    {
        ValueStack<std::int32_t> stack;
        EXPECT_TRUE(stack.IsEmpty());
        EXPECT_EQ(stack.Capacity(), 0);
        EXPECT_EQ(MemoryInUse(), start); // no slot block before the first push
        for (std::int32_t i = 0; i < 64; ++i) {
            ASSERT_EQ(stack.Push(i * 7), 1);
            ASSERT_EQ(stack.Capacity(), 64);
        }
        ASSERT_EQ(stack.Push(64 * 7), 1);
        EXPECT_EQ(stack.Capacity(), 128);
        EXPECT_EQ(stack.top, 65);
        for (std::int32_t i = 0; i < 65; ++i) {
            ASSERT_EQ(stack.slots.items[i], i * 7);
        }
        for (std::int32_t i = 64; i >= 0; --i) {
            ASSERT_FALSE(stack.IsEmpty());
            ASSERT_EQ(stack.Pop(), i * 7);
        }
        EXPECT_TRUE(stack.IsEmpty());
        EXPECT_EQ(stack.Capacity(), 128); // popping never shrinks
    }
    EXPECT_EQ(MemoryInUse(), start);
}

TEST(ValueStack, PushOnFullStackThatCannotGrowStoresNothing) {
    BudgetGuard guard;
    const std::uint64_t start = MemoryInUse();
    {
        ValueStack<std::int32_t> empty;
        SetMemoryBudget(MemoryInUse());
        EXPECT_EQ(empty.Push(1), 0);
        EXPECT_EQ(empty.top, 0);
        EXPECT_EQ(empty.slots.items, nullptr);
        EXPECT_EQ(empty.Capacity(), 0);
        SetMemoryBudget(DefaultMemoryBudget);

        ValueStack<std::int32_t> stack;
        for (std::int32_t i = 0; i < 64; ++i) {
            ASSERT_EQ(stack.Push(i), 1);
        }
        std::int32_t* block = stack.slots.items;
        SetMemoryBudget(MemoryInUse());
        EXPECT_EQ(stack.Push(-1), 0);
        EXPECT_EQ(stack.top, 64);
        EXPECT_EQ(stack.Capacity(), 64);
        EXPECT_EQ(stack.slots.items, block);
        for (std::int32_t i = 63; i >= 0; --i) {
            ASSERT_EQ(stack.Pop(), i);
        }
        // Below capacity a push needs no memory.
        EXPECT_EQ(stack.Push(5), 1);
        EXPECT_EQ(stack.Pop(), 5);
        SetMemoryBudget(DefaultMemoryBudget);
    }
    EXPECT_EQ(MemoryInUse(), start);
}
