#pragma once

// The second object bank the game is given beyond its 19 native entries, as far as the window session
// needs it: the guest PCs it hooks, resumes at and calls (the session checks that the title module starts
// a block at each), its extended-draw-distance switch, and its pending state and reset around
// savestates. This build performs no extension loads, so no operation is ever pending.

#include <array>
#include <cstdint>
#include <span>

#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/cpu/GuestState.h"

namespace WexorNativeGame {

class NativeA32Memory;

// Sorted ascending.
inline constexpr std::array<std::uint32_t, 34> kObjectBankHookPcs = {
    0x164BC8, 0x167DA4, 0x167E38, 0x168B20, 0x18D7AC, 0x1B3130, 0x1B3208, 0x1BBC9C, 0x1F85B0,
    0x215A60, 0x2293AC, 0x22AB70, 0x22DEC4, 0x2E4FC8, 0x32E21C, 0x32E274, 0x339DFC, 0x33A950,
    0x33AB24, 0x34F270, 0x34FE68, 0x352F28, 0x353CE4, 0x363CAC, 0x36A96C, 0x372F7C, 0x373074,
    0x3A75F0, 0x3A7698, 0x3A7700, 0x44E768, 0x44E778, 0x452430, 0x4849F0};
// Each of the 20 slot-lookup sites + 4, and the continuations of the other handlers; sorted ascending.
inline constexpr std::array<std::uint32_t, 28> kObjectBankResumePcs = {
    0x164BCC, 0x167DA8, 0x167E3C, 0x168B24, 0x18D7B0, 0x1B3134, 0x1B320C, 0x1BBCA0, 0x1F85B4, 0x215A64,
    0x2293B0, 0x22AB74, 0x22DEC8, 0x339E00, 0x33A954, 0x33AB28, 0x33AB54, 0x34F274, 0x34FE6C, 0x352F2C,
    0x353CE8, 0x36A970, 0x372F80, 0x3A763C, 0x3A76AC, 0x3A7700, 0x44E784, 0x4849FC};
// Release, load, cancel and free routines, and the continuation after the extension is freed.
inline constexpr std::array<std::uint32_t, 5> kObjectBankNativeCallPcs = {0x2F70C4, 0x31B99C, 0x32E21C, 0x34FC6C,
                                                                          0x46053C};

class ObjectBankExtension {
public:
    explicit ObjectBankExtension(NativeA32Memory& memory) : memory_(&memory) {}

    static std::span<const std::uint32_t> HookPcs() { return kObjectBankHookPcs; }
    static std::span<const std::uint32_t> ResumePcs() { return kObjectBankResumePcs; }
    static std::span<const std::uint32_t> NativeCallPcs() { return kObjectBankNativeCallPcs; }

    // New extension loads are allowed; follows the graphics option ExtendedDrawDistance.
    bool ExtendedDrawDistance() const { return enabled_; }
    void SetExtendedDrawDistance(bool enabled) { enabled_ = enabled; }

    bool Pending() const { return false; }
    // Whether the block-entry policy must hand the block at `pc` (one of its hook PCs) over; the game's own
    // object bank serves every PC in this build, so never.
    bool ShouldObserve(std::uint32_t /*pc*/) const { return false; }
    void Reset() {}

    // Replaces the guest block at one of its hook PCs (true, with the continuation in `result`). Declines
    // every PC in this build, so the game's own object bank is used.
    bool Execute(std::uint32_t /*pc*/, wexor::recomp::a32::GuestState& /*guest*/,
                 wexor::recomp::a32::ExecutionResult* /*result*/, std::uint32_t* /*executed*/) {
        return false;
    }

private:
    NativeA32Memory* memory_;
    bool enabled_ = false;
};

}  // namespace WexorNativeGame
