// Movable memory blocks and the process heap of the Linux stand-in: handles
// that are not addresses, refusal of anything that is not a live block, lock
// counts, planned allocation failures and the live counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "platform/linux/global_memory.h"
#include "platform/linux/test_switches.h"
#include "platform/win32.h"

namespace {

// Every block in these tests is movable and zero-filled.
constexpr UINT kMovableZeroed = GMEM_MOVEABLE | GMEM_ZEROINIT;

class PlatformMemory : public ::testing::Test {
protected:
    // Cancels the failure plans of all three kinds after each test (nth 0 cancels, as the
    // global_cancelled row shows), so an unused plan cannot fail a later test.
    void TearDown() override {
        for (int kind : {TARVEX_ALLOC_GLOBAL, TARVEX_ALLOC_HEAP, TARVEX_ALLOC_LOCK})
            tarvex_system_fail_allocation(kind, 0, 0);
    }
};

// The 4096 bytes must read as zero, and the locked address must differ from the handle. The second
// lock returns the same address even after the writes, and the two locks need two unlocks before
// the free, which returns null on success.
TEST_F(PlatformMemory, BlockIsZeroedAndItsHandleIsNotItsAddress) {
    HGLOBAL block = GlobalAlloc(kMovableZeroed, 4096);
    ASSERT_NE(block, nullptr);
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    EXPECT_NE(static_cast<void*>(bytes), block);
    std::vector<unsigned char> zeros(4096, 0);
    EXPECT_EQ(std::memcmp(bytes, zeros.data(), zeros.size()), 0);
    std::memset(bytes, 0xA5, 4096);
    // A second lock yields the same address: the block does not move while locked.
    EXPECT_EQ(GlobalLock(block), bytes);
    GlobalUnlock(block);
    GlobalUnlock(block);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

// Every value that is not a live block is refused without a crash, including
// the block's own address and a stack address (which the real system would
// take for a fixed block).
struct RefusedValue {
    const char* what;
    // Called inside the test body, so freed or live blocks are made when the row runs.
    std::function<HGLOBAL()> make;
};

class RefusedBlockHandle : public PlatformMemory, public ::testing::WithParamInterface<RefusedValue> {};

// The error is cleared first, so ERROR_INVALID_HANDLE can only come from the refused lock. A
// refused free returns the value it was given, not null.
TEST_P(RefusedBlockHandle, CannotBeLockedUnlockedOrFreed) {
    HGLOBAL value = GetParam().make();
    SetLastError(0);
    EXPECT_EQ(GlobalLock(value), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(GlobalUnlock(value));
    EXPECT_EQ(GlobalFree(value), value);
}

// Returns a handle whose block is already freed.
HGLOBAL freedBlock() {
    HGLOBAL block = GlobalAlloc(kMovableZeroed, 16);
    GlobalFree(block);
    return block;
}

// The block is static: it is allocated once and stays live, so the value returned is the address
// of a live block, passed where its handle belongs.
HGLOBAL addressOfLiveBlock() {
    static HGLOBAL block = GlobalAlloc(kMovableZeroed, 16);
    void* address = GlobalLock(block);
    GlobalUnlock(block);
    return address;
}

HGLOBAL stackAddress() {
    // A thread-local buffer, 16-byte aligned: an address of ordinary memory that no allocation
    // here handed out.
    alignas(16) static thread_local unsigned char buffer[64];
    return buffer;
}

// A handle of another kind from the same stand-in.
HGLOBAL heapHandle() {
    return GetProcessHeap();
}

INSTANTIATE_TEST_SUITE_P(
    Values, RefusedBlockHandle,
    ::testing::Values(RefusedValue{"zero", [] { return HGLOBAL{}; }}, RefusedValue{"freed", freedBlock},
                      RefusedValue{"one", [] { return reinterpret_cast<HGLOBAL>(std::uintptr_t{1}); }},
                      RefusedValue{"arbitrary",
                                   [] { return reinterpret_cast<HGLOBAL>(std::uintptr_t{0x12345678}); }},
                      RefusedValue{"minus_one", [] { return reinterpret_cast<HGLOBAL>(~std::uintptr_t{0}); }},
                      RefusedValue{"block_address", addressOfLiveBlock},
                      RefusedValue{"stack_address", stackAddress}, RefusedValue{"heap_handle", heapHandle}),
    [](const auto& info) { return std::string(info.param.what); });

// Freeing and then allocating again reuses the slot, yet each round's new handle must differ from
// the old one. The old handle must then fail to lock while the new one locks.
TEST_F(PlatformMemory, ReusedSlotRefusesTheHandleItHadBefore) {
    // Each round frees a block and allocates the next into the same slot.
    HGLOBAL previous = GlobalAlloc(kMovableZeroed, 8);
    for (int round = 0; round < 100; ++round) {
        ASSERT_EQ(GlobalFree(previous), nullptr);
        HGLOBAL next = GlobalAlloc(kMovableZeroed, 8);
        ASSERT_NE(next, previous);
        EXPECT_EQ(GlobalLock(previous), nullptr);
        ASSERT_NE(GlobalLock(next), nullptr);
        GlobalUnlock(next);
        previous = next;
    }
    EXPECT_EQ(GlobalFree(previous), nullptr);
}

// The TARVEX_ALLOC_LOCK live count counts locks: two locks add 2. The first unlock returns TRUE
// because one lock is left. The second returns FALSE and sets ERROR_SUCCESS over the 99, meaning
// the block is now unlocked. A third returns FALSE with ERROR_NOT_LOCKED.
TEST_F(PlatformMemory, UnlockReportsWhetherTheBlockStaysLocked) {
    HGLOBAL block = GlobalAlloc(kMovableZeroed, 8);
    uint32_t locksBefore = tarvex_system_live_blocks(TARVEX_ALLOC_LOCK);
    GlobalLock(block);
    GlobalLock(block);
    EXPECT_EQ(tarvex_system_live_blocks(TARVEX_ALLOC_LOCK), locksBefore + 2);
    EXPECT_TRUE(GlobalUnlock(block));
    SetLastError(99);
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_FALSE(GlobalUnlock(block));
    EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
    EXPECT_EQ(tarvex_system_live_blocks(TARVEX_ALLOC_LOCK), locksBefore);
    GlobalFree(block);
}

// Freeing a locked block succeeds and drops its lock from the count. Freeing the same handle again
// is refused: it returns the handle and sets ERROR_INVALID_HANDLE.
TEST_F(PlatformMemory, FreeingALockedBlockReleasesItsLocks) {
    uint32_t locksBefore = tarvex_system_live_blocks(TARVEX_ALLOC_LOCK);
    HGLOBAL block = GlobalAlloc(kMovableZeroed, 8);
    GlobalLock(block);
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(tarvex_system_live_blocks(TARVEX_ALLOC_LOCK), locksBefore);
    EXPECT_EQ(GlobalFree(block), block);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Each allocation raises its own kind's live count by one, and each release lowers it; an unknown
// kind such as 99 reports 0.
TEST_F(PlatformMemory, LiveCountsFollowAllocationAndRelease) {
    uint32_t globalBefore = tarvex_system_live_blocks(TARVEX_ALLOC_GLOBAL);
    uint32_t heapBefore = tarvex_system_live_blocks(TARVEX_ALLOC_HEAP);
    HGLOBAL block = GlobalAlloc(kMovableZeroed, 8);
    void* heapBlock = HeapAlloc(GetProcessHeap(), 0, 32);
    EXPECT_EQ(tarvex_system_live_blocks(TARVEX_ALLOC_GLOBAL), globalBefore + 1);
    EXPECT_EQ(tarvex_system_live_blocks(TARVEX_ALLOC_HEAP), heapBefore + 1);
    GlobalFree(block);
    EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, heapBlock));
    EXPECT_EQ(tarvex_system_live_blocks(TARVEX_ALLOC_GLOBAL), globalBefore);
    EXPECT_EQ(tarvex_system_live_blocks(TARVEX_ALLOC_HEAP), heapBefore);
    EXPECT_EQ(tarvex_system_live_blocks(99), 0u);
}

// HeapFree of null returns TRUE and changes nothing. A heap handle other than the process heap,
// here a block address, makes HeapAlloc return null.
TEST_F(PlatformMemory, HeapZeroesOnRequestAndFreesNullAsANoOp) {
    uint32_t heapBefore = tarvex_system_live_blocks(TARVEX_ALLOC_HEAP);
    auto* bytes = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 256));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, nullptr));
    EXPECT_TRUE(HeapFree(GetProcessHeap(), 0, bytes));
    EXPECT_EQ(tarvex_system_live_blocks(TARVEX_ALLOC_HEAP), heapBefore);
    // Only the process heap exists.
    EXPECT_EQ(HeapAlloc(reinterpret_cast<HANDLE>(bytes), 0, 8), nullptr);
}

// Planned failures: the nth next attempt of a kind and `count` after it fail.
struct FaultCase {
    const char* name;
    int kind;
    // Which attempt fails first: 1 is the very next one, and 0 cancels the plan.
    uint32_t nth;
    // How many attempts fail from nth on; the rows show that 0 still fails one.
    uint32_t count;
    const char* outcomes;  // one letter per attempt: 'o' succeeds, 'x' fails
};

class PlannedFailure : public PlatformMemory, public ::testing::WithParamInterface<FaultCase> {};

// Makes one attempt of the given kind and undoes it at once, so live counts return to their
// baseline. For the lock kind it locks and unlocks lockTarget, which must be a live block.
bool attempt(int kind, HGLOBAL lockTarget) {
    switch (kind) {
        case TARVEX_ALLOC_GLOBAL: {
            HGLOBAL block = GlobalAlloc(kMovableZeroed, 8);
            if (block == nullptr) return false;
            GlobalFree(block);
            return true;
        }
        case TARVEX_ALLOC_HEAP: {
            void* block = HeapAlloc(GetProcessHeap(), 0, 8);
            if (block == nullptr) return false;
            HeapFree(GetProcessHeap(), 0, block);
            return true;
        }
        default: {
            if (GlobalLock(lockTarget) == nullptr) return false;
            GlobalUnlock(lockTarget);
            return true;
        }
    }
}

// lockTarget is allocated before the baselines and before the plan, so its own allocation neither
// counts nor uses up a planned failure. The length of the outcome string sets how many attempts
// are made.
TEST_P(PlannedFailure, FailsExactlyThePlannedAttempts) {
    const FaultCase& plan = GetParam();
    HGLOBAL lockTarget = GlobalAlloc(kMovableZeroed, 8);
    uint32_t globalBefore = tarvex_system_live_blocks(TARVEX_ALLOC_GLOBAL);
    uint32_t heapBefore = tarvex_system_live_blocks(TARVEX_ALLOC_HEAP);
    tarvex_system_fail_allocation(plan.kind, plan.nth, plan.count);
    std::string seen;
    for (size_t i = 0; plan.outcomes[i] != '\0'; ++i) seen += attempt(plan.kind, lockTarget) ? 'o' : 'x';
    EXPECT_EQ(seen, plan.outcomes);
    // A failed allocation leaves nothing allocated.
    EXPECT_EQ(tarvex_system_live_blocks(TARVEX_ALLOC_GLOBAL), globalBefore);
    EXPECT_EQ(tarvex_system_live_blocks(TARVEX_ALLOC_HEAP), heapBefore);
    GlobalFree(lockTarget);
}

// A worked case: global_second_twice has nth 2 and count 2, so attempt 1 succeeds, attempts 2 and
// 3 fail, and the rest succeed: oxxoo. global_count_zero_fails_one gives xoo, and global_cancelled
// with nth 0 gives ooo.
INSTANTIATE_TEST_SUITE_P(
    Plans, PlannedFailure,
    ::testing::Values(FaultCase{"global_next_once", TARVEX_ALLOC_GLOBAL, 1, 1, "xooo"},
                      FaultCase{"global_second_twice", TARVEX_ALLOC_GLOBAL, 2, 2, "oxxoo"},
                      FaultCase{"global_count_zero_fails_one", TARVEX_ALLOC_GLOBAL, 1, 0, "xoo"},
                      FaultCase{"global_cancelled", TARVEX_ALLOC_GLOBAL, 0, 5, "ooo"},
                      FaultCase{"heap_third_once", TARVEX_ALLOC_HEAP, 3, 1, "ooxoo"},
                      FaultCase{"heap_next_three", TARVEX_ALLOC_HEAP, 1, 3, "xxxo"},
                      FaultCase{"lock_next_once", TARVEX_ALLOC_LOCK, 1, 1, "xoo"},
                      FaultCase{"lock_second_once", TARVEX_ALLOC_LOCK, 2, 1, "oxo"}),
    [](const auto& info) { return std::string(info.param.name); });

// A heap plan leaves block allocation and locking alone. The heap allocation at the end is the
// first heap attempt, so it takes the planned failure.
TEST_F(PlatformMemory, PlannedFailureOfOneKindSparesTheOthers) {
    tarvex_system_fail_allocation(TARVEX_ALLOC_HEAP, 1, 1);
    HGLOBAL block = GlobalAlloc(kMovableZeroed, 8);
    ASSERT_NE(block, nullptr);
    EXPECT_NE(GlobalLock(block), nullptr);
    GlobalUnlock(block);
    GlobalFree(block);
    EXPECT_EQ(HeapAlloc(GetProcessHeap(), 0, 8), nullptr);
}

// A lock of null is refused before the plan counts it, so the first lock of the live block is the
// one that fails and the second succeeds.
TEST_F(PlatformMemory, LockFailureCountsOnlyLocksOfLiveBlocks) {
    HGLOBAL block = GlobalAlloc(kMovableZeroed, 8);
    tarvex_system_fail_allocation(TARVEX_ALLOC_LOCK, 1, 1);
    EXPECT_EQ(GlobalLock(nullptr), nullptr);  // refused anyway; the plan still waits
    EXPECT_EQ(GlobalLock(block), nullptr);
    EXPECT_NE(GlobalLock(block), nullptr);
    GlobalUnlock(block);
    GlobalFree(block);
}

// Four threads each run 500 rounds. Each round stores its own value t*1000+i in a fresh zeroed
// block and reads it back through a second lock, so a block shared between threads would show up.
// After the joins, the block and lock counts must be back at their baselines.
TEST_F(PlatformMemory, ThreadsAllocateLockAndFreeSideBySide) {
    uint32_t globalBefore = tarvex_system_live_blocks(TARVEX_ALLOC_GLOBAL);
    uint32_t locksBefore = tarvex_system_live_blocks(TARVEX_ALLOC_LOCK);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i) {
                HGLOBAL block = GlobalAlloc(kMovableZeroed, 16);
                auto* value = static_cast<int*>(GlobalLock(block));
                ASSERT_NE(value, nullptr);
                EXPECT_EQ(*value, 0);
                *value = t * 1000 + i;
                EXPECT_EQ(*static_cast<int*>(GlobalLock(block)), t * 1000 + i);
                GlobalUnlock(block);
                GlobalUnlock(block);
                EXPECT_EQ(GlobalFree(block), nullptr);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(tarvex_system_live_blocks(TARVEX_ALLOC_GLOBAL), globalBefore);
    EXPECT_EQ(tarvex_system_live_blocks(TARVEX_ALLOC_LOCK), locksBefore);
}

}  // namespace
