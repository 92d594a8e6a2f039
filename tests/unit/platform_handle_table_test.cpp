// The handle table behind movable blocks, file handles and device-info sets:
// a closed handle stays refused however often its slot is used again. Small
// tables (a few slots, a few generations) run through every value they have
// in a few dozen steps; the build's own widths are checked as numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "platform/linux/handle_table.h"

namespace {

using tarvex::platform::HandleKind;
using tarvex::platform::HandleTable;

// 4 slots of 7 generations: 28 handle values.
using SmallTable = HandleTable<int, 2, 3>;
constexpr uint32_t kSmallValues = SmallTable::kMaxSlots * SmallTable::kGenerations;

// Opens and closes one handle `cycles` times; returns the handles in order.
std::vector<std::uintptr_t> openAndClose(SmallTable& table, uint32_t cycles) {
    std::vector<std::uintptr_t> handles;
    for (uint32_t i = 0; i < cycles; ++i) {
        std::uintptr_t handle = table.insert(static_cast<int>(i));
        EXPECT_NE(0u, handle) << "cycle " << i;
        int value = -1;
        EXPECT_TRUE(table.erase(handle, value));
        EXPECT_EQ(static_cast<int>(i), value);
        handles.push_back(handle);
    }
    return handles;
}

TEST(HandleTable, ClosedHandleStaysRefusedUntilEveryOtherValueWasHandedOut) {
    SmallTable table(HandleKind::GlobalMemory);
    std::vector<std::uintptr_t> handles = openAndClose(table, kSmallValues);
    // Each value once: the slot that ran out of generations left service.
    EXPECT_EQ(kSmallValues, std::set<std::uintptr_t>(handles.begin(), handles.end()).size());
    for (std::uintptr_t closed : handles) {
        EXPECT_EQ(nullptr, table.find(closed));
        int value;
        EXPECT_FALSE(table.erase(closed, value));
    }
    EXPECT_EQ(0u, table.live());
}

TEST(HandleTable, AfterTheLastValueTheEarliestSlotComesBackAndOpensKeepWorking) {
    SmallTable table(HandleKind::GlobalMemory);
    std::vector<std::uintptr_t> first = openAndClose(table, kSmallValues);
    std::vector<std::uintptr_t> second = openAndClose(table, kSmallValues);
    // The values come back in the same order: each one after all the others.
    EXPECT_EQ(first, second);
}

TEST(HandleTable, HandleHeldOpenStaysValidWhileAnotherCyclesThroughTheRest) {
    SmallTable table(HandleKind::GlobalMemory);
    std::uintptr_t held = table.insert(42);
    const uint32_t rest = (SmallTable::kMaxSlots - 1) * SmallTable::kGenerations;
    std::vector<std::uintptr_t> handles = openAndClose(table, rest);
    std::set<std::uintptr_t> distinct(handles.begin(), handles.end());
    EXPECT_EQ(rest, distinct.size());
    EXPECT_EQ(0u, distinct.count(held));
    ASSERT_NE(nullptr, table.find(held));
    EXPECT_EQ(42, *table.find(held));
    // The next open reuses a value, never the one held open.
    std::uintptr_t next = table.insert(7);
    EXPECT_NE(held, next);
    EXPECT_NE(0u, next);
}

TEST(HandleTable, FullTableRefusesUntilAHandleIsClosed) {
    SmallTable table(HandleKind::GlobalMemory);
    std::vector<std::uintptr_t> open;
    for (uint32_t i = 0; i < SmallTable::kMaxSlots; ++i) open.push_back(table.insert(static_cast<int>(i)));
    EXPECT_EQ(0u, table.insert(99));
    int value;
    ASSERT_TRUE(table.erase(open[1], value));
    std::uintptr_t again = table.insert(99);
    EXPECT_NE(0u, again);
    EXPECT_NE(open[1], again);
    EXPECT_EQ(SmallTable::kMaxSlots, table.live());
}

TEST(HandleTable, HandleOfAnotherKindOrWithStrayBitsIsRefused) {
    SmallTable blocks(HandleKind::GlobalMemory);
    SmallTable files(HandleKind::File);
    std::uintptr_t block = blocks.insert(1);
    std::uintptr_t file = files.insert(2);
    EXPECT_EQ(nullptr, blocks.find(file));
    EXPECT_EQ(nullptr, files.find(block));
    // Bits above the generation name no generation the slot has.
    EXPECT_EQ(nullptr, blocks.find(block | (std::uintptr_t{1} << 20)));
}

// The build's widths: a slot runs through 2^32 - 1 generations on 64-bit
// builds before it leaves service, so a closed handle is refused for at
// least that many opens and closes (not 2^24 - 1, which took 70 s).
TEST(HandleTable, BuildWidthsKeepClosedHandlesRefusedForLong) {
    using Table = HandleTable<int>;
    if (sizeof(std::uintptr_t) == 8) {
        EXPECT_EQ(0xFFFFFFFFu, Table::kGenerations);
        EXPECT_EQ(1u << 20, Table::kMaxSlots);
    } else {
        // (2^16 - 1) x 4095 opens of one camera before a value comes back.
        EXPECT_EQ(4095u, Table::kGenerations);
        EXPECT_EQ(1u << 16, Table::kMaxSlots);
    }
    Table table(HandleKind::GlobalMemory);
    std::uintptr_t first = table.insert(1);
    int value;
    table.erase(first, value);
    std::uintptr_t second = table.insert(2);
    EXPECT_NE(first, second);
    EXPECT_EQ(nullptr, table.find(first));
}

}  // namespace
