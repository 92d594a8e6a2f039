// A table of objects reached through opaque handle values.
//
// A handle is not an address: it encodes a slot index, the slot's generation
// and a tag naming the kind of object. A freed slot gets a new generation, so
// a stale handle whose slot was reused is refused, and a handle of one kind
// (or a pointer, or any other number) is refused by a table of another kind.
// On 64-bit builds the top byte carries a marker that no user-space address has.
//
// A slot whose generations are used up leaves service instead of starting
// again from the first, so a closed handle does not come back while fresh
// values remain. On 64-bit builds that is for good: 32 bits of generation
// and 20 of index give 2^52 handles of each kind, more than a process can
// open in its lifetime. A 32-bit handle has room for 12 and 16 bits, about
// 268 million values of each kind; once they are all used, the slots that
// left service come back, the earliest first, with their generations
// starting again. A camera opened and closed again and again then sees a
// handle value come back after (2^16 - 1) x 4095 opens, not before.
//
// Not thread-safe: the owner guards each table with its own lock.
#pragma once

#include <cstdint>
#include <vector>

namespace tarvex::platform {

enum class HandleKind : std::uintptr_t {
    GlobalMemory = 0x5,
    File = 0x9,
    DeviceInfoSet = 0xD,
};

#if UINTPTR_MAX > 0xFFFFFFFFu
inline constexpr unsigned kHandleIndexBits = 20;
inline constexpr unsigned kHandleGenerationBits = 32;
#else
inline constexpr unsigned kHandleIndexBits = 16;
inline constexpr unsigned kHandleGenerationBits = 12;
#endif

// The bit widths are parameters so that tests can run a table through all of
// its generations in a few steps; everything else uses the defaults.
template <typename Value, unsigned IndexBits = kHandleIndexBits,
          unsigned GenerationBits = kHandleGenerationBits>
class HandleTable {
    static constexpr unsigned kTagBits = 4;
    static_assert(IndexBits >= 1 && IndexBits < 32 && GenerationBits >= 2 && GenerationBits <= 32);
    static_assert(kTagBits + IndexBits + GenerationBits <= (sizeof(std::uintptr_t) == 8 ? 56 : 32),
                  "the handle's fields must fit below the marker");

public:
    static constexpr std::uint32_t kMaxSlots = std::uint32_t{1} << IndexBits;
    // Generations run from 1 to this; 0 never appears in a handle.
    static constexpr std::uint32_t kGenerations =
        static_cast<std::uint32_t>((std::uint64_t{1} << GenerationBits) - 1);

    explicit HandleTable(HandleKind kind) : kind_(kind) {}

    // Stores `value` and returns its handle, or 0 when every slot is taken.
    std::uintptr_t insert(Value value) {
        if (freeSlots_.empty() && slots_.size() == kMaxSlots) returnRetiredSlots();
        std::uint32_t index;
        if (!freeSlots_.empty()) {
            index = freeSlots_.back();
            freeSlots_.pop_back();
        } else if (slots_.size() < kMaxSlots) {
            index = static_cast<std::uint32_t>(slots_.size());
            slots_.push_back(Slot{});
        } else {
            return 0;
        }
        Slot& slot = slots_[index];
        slot.value = value;
        slot.used = true;
        ++live_;
        return encode(index, slot.generation);
    }

    // The value behind a live handle, or nullptr.
    Value* find(std::uintptr_t handle) {
        Slot* slot = slotOf(handle);
        return slot != nullptr ? &slot->value : nullptr;
    }

    // Frees a live handle's slot and hands back its value; false for anything else.
    bool erase(std::uintptr_t handle, Value& value) {
        Slot* slot = slotOf(handle);
        if (slot == nullptr) return false;
        value = slot->value;
        slot->value = Value{};
        slot->used = false;
        --live_;
        auto index = static_cast<std::uint32_t>(slot - slots_.data());
        if (slot->generation == kGenerations) {
            retiredSlots_.push_back(index);
        } else {
            ++slot->generation;
            freeSlots_.push_back(index);
        }
        return true;
    }

    std::uint32_t live() const { return live_; }

    template <typename Visit>
    void forEach(Visit visit) const {
        for (const Slot& slot : slots_)
            if (slot.used) visit(slot.value);
    }

private:
    struct Slot {
        Value value{};
        std::uint32_t generation = 1;
        bool used = false;
    };

#if UINTPTR_MAX > 0xFFFFFFFFu
    static constexpr std::uintptr_t kMarker = std::uintptr_t{0x7A} << 56;
    static constexpr std::uintptr_t kMarkerMask = std::uintptr_t{0xFF} << 56;
#else
    static constexpr std::uintptr_t kMarker = 0;
    static constexpr std::uintptr_t kMarkerMask = 0;
#endif

    // Every value has been handed out: the slots that left service start
    // again. The free list is taken from its end, so the slot that left
    // service first comes back first and the one that left last comes back
    // after all the others have run through their generations.
    void returnRetiredSlots() {
        for (auto it = retiredSlots_.rbegin(); it != retiredSlots_.rend(); ++it) {
            slots_[*it].generation = 1;
            freeSlots_.push_back(*it);
        }
        retiredSlots_.clear();
    }

    std::uintptr_t encode(std::uint32_t index, std::uint32_t generation) const {
        return kMarker | (std::uintptr_t{generation} << (kTagBits + IndexBits)) |
               (std::uintptr_t{index} << kTagBits) | static_cast<std::uintptr_t>(kind_);
    }

    Slot* slotOf(std::uintptr_t handle) {
        constexpr std::uintptr_t tagMask = (std::uintptr_t{1} << kTagBits) - 1;
        if ((handle & tagMask) != static_cast<std::uintptr_t>(kind_)) return nullptr;
        if ((handle & kMarkerMask) != kMarker) return nullptr;
        auto index = static_cast<std::uint32_t>((handle >> kTagBits) & (kMaxSlots - 1));
        auto generation = static_cast<std::uint64_t>((handle & ~kMarkerMask) >> (kTagBits + IndexBits));
        if (index >= slots_.size()) return nullptr;
        Slot& slot = slots_[index];
        if (!slot.used || slot.generation != generation) return nullptr;
        return &slot;
    }

    HandleKind kind_;
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> freeSlots_;
    std::vector<std::uint32_t> retiredSlots_;  // in the order they left service
    std::uint32_t live_ = 0;
};

}  // namespace tarvex::platform
