#pragma once

// The replacement contract every typed replacement follows, as shared helpers: address guards, guest
// reads that never fault, the exits, and the plan of a transactional step. A transactional step works on a
// copy of the register file and collects its stores (a push below SP and a few single stores, each target
// tested writable when it is planned); only once the step is decided does Commit perform the stores in
// order, store the registers back and fill the result, so a step that declines or fails writes nothing.

#include <array>
#include <cstdint>
#include <vector>

#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame::typed {

// Whether every byte of base + offset .. base + offset + width - 1 lies below 2^32.
constexpr bool AddressFits(std::uint32_t base, std::uint64_t offset, std::uint64_t width) {
    return static_cast<std::uint64_t>(base) + offset + width <= (std::uint64_t{1} << 32);
}

template <typename T>
bool ReadGuest(const NativeA32Memory& memory, std::uint32_t address, T* value) {
    return AddressFits(address, 0, sizeof(T)) && memory.ReadFast(address, value);
}

inline bool GuestWritable(const NativeA32Memory& memory, std::uint32_t address, std::uint64_t size) {
    return AddressFits(address, 0, size) && memory.IsWritable(address, static_cast<std::size_t>(size));
}

// Reads `count` consecutive words at `address`.
template <std::size_t N>
bool ReadGuestWords(const NativeA32Memory& memory, std::uint32_t address, std::array<std::uint32_t, N>* words) {
    for (std::size_t i = 0; i < N; ++i) {
        if (!ReadGuest(memory, address + static_cast<std::uint32_t>(4 * i), &(*words)[i])) {
            return false;
        }
    }
    return true;
}

// The end of a replaced block: R15 = `exitPc`, a branch result to it with `value` as its detail, one block.
void FinishTypedStep(wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::ExecutionResult* result,
                     std::uint32_t* blocks, std::uint32_t exitPc, std::uint32_t value);

// A replaced block that ends in a call: the callee returns to `returnPc` (R14), the exit enters `callee`.
inline void EnterCallee(wexor::recomp::a32::GuestState& registers, std::uint32_t returnPc) {
    registers.r[wexor::recomp::a32::kRegLr] = returnPc;
}

class TypedStepPlan {
public:
    explicit TypedStepPlan(const wexor::recomp::a32::GuestState& guest) : registers(guest) {}

    // The register file as the step leaves it.
    wexor::recomp::a32::GuestState registers;

    // Plans the push of `words` (lowest address first) at `below` - 4 × count, the whole range tested
    // writable; false when it is not (or `below` is too low to hold it).
    bool PlanPush(const NativeA32Memory& memory, std::uint32_t below, const std::uint32_t* words, std::size_t count);
    // Plans one store of one or four bytes; false when the target is not writable.
    bool PlanStore(const NativeA32Memory& memory, std::uint32_t address, std::uint32_t value, std::uint8_t width);

    bool HasPush() const { return pushCount_ != 0; }
    std::size_t PushCount() const { return pushCount_; }
    std::uint32_t PushedWord(std::size_t index) const { return pushed_[index]; }
    // Single stores planned so far, the push not counted.
    std::size_t SingleStoreCount() const { return stores_.size() - pushCount_; }

    void SetExit(std::uint32_t exitPc, std::uint32_t value) {
        exitPc_ = exitPc;
        value_ = value;
    }

    // Performs the stores in plan order, then stores the registers back and fills the result. False when
    // a store fails: the stores before it stay written, the registers and the result are left as they were.
    bool Commit(NativeA32Memory& memory, wexor::recomp::a32::GuestState& guest,
                wexor::recomp::a32::ExecutionResult* result, std::uint32_t* blocks) const;

private:
    struct Store {
        std::uint32_t address = 0;
        std::uint32_t value = 0;
        std::uint8_t width = 4;
    };

    std::vector<Store> stores_;
    std::array<std::uint32_t, 6> pushed_{};
    std::size_t pushCount_ = 0;
    std::uint32_t exitPc_ = 0;
    std::uint32_t value_ = 0;
};

}  // namespace WexorNativeGame::typed
