#pragma once

// The second object bank the game is given beyond its 19 native entries: 20 more entries in a guest region
// the runtime maps, addressed by slot indices 19 to 38. It answers the game's slot lookups and loaded
// queries for both banks at its hook PCs, and runs the game's own load, release, cancel and free routines
// as guest calls whose return to the hook PC continues the job natively. The PC tables stay in this
// header: the title module fixtures publish them as block starts.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include <nlohmann/json_fwd.hpp>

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
    enum class Operation : std::uint8_t {
        None = 0,
        Load = 1,
        Sweep = 2,
        FreeAll = 3,
        Cancel = 4,
        RoomReplace = 5,
        Release = 6
    };
    // The game routine a pending operation waits on.
    enum class Call : std::uint8_t { None = 0, Load = 1, ReleaseLoad = 2, Free = 3, CancelLoad = 4 };

    // The run summary reports them under "object_bank_" and the snake_case of their names.
    struct Counters {
        std::uint64_t lookups = 0;
        std::uint64_t extraHits = 0;
        std::uint64_t loads = 0;
        std::uint64_t loadFailures = 0;
        std::uint64_t frees = 0;
        std::uint64_t roomMarks = 0;
        std::uint64_t sweeps = 0;
        std::uint64_t nativeCalls = 0;
        std::uint64_t loadingCancels = 0;
        std::uint64_t deferredQueued = 0;
        std::uint64_t deferredReleases = 0;
    };

    static constexpr std::uint32_t kRegionBase = 0x06200000;
    static constexpr std::uint32_t kReleaseQueueBase = 0x06201000;
    static constexpr std::uint32_t kRegionSize = 4096;
    static constexpr std::uint32_t kExtraCapacity = 20;
    static constexpr std::uint32_t kNativeCapacity = 19;
    static constexpr std::uint32_t kNoExtra = 0xFFFFFFFF;

    explicit ObjectBankExtension(NativeA32Memory& memory) : memory_(&memory) {}

    static std::span<const std::uint32_t> HookPcs() { return kObjectBankHookPcs; }
    static std::span<const std::uint32_t> ResumePcs() { return kObjectBankResumePcs; }
    static std::span<const std::uint32_t> NativeCallPcs() { return kObjectBankNativeCallPcs; }

    // New extension loads are allowed; follows the graphics option ExtendedDrawDistance.
    bool ExtendedDrawDistance() const { return enabled_; }
    void SetExtendedDrawDistance(bool enabled) { enabled_ = enabled; }

    bool Pending() const { return operation_ != Operation::None; }
    bool Active() const;
    // Whether the block-entry policy must hand the block at `pc` over to the native-block callback.
    bool ShouldObserve(std::uint32_t pc) const;
    // Drops any continuation and the counters; the regions' contents belong to guest memory.
    void Reset();

    // Replaces the guest block at one of its hook PCs (true, with the continuation in `result`); false lets
    // the guest run its own code at `pc`. A broken invariant of the bank throws std::runtime_error.
    bool Execute(std::uint32_t pc, wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::ExecutionResult* result,
                 std::uint32_t* executed);

    // The host-side state as a "wexor_object_bank_extension_v1" document, and its validated take-over
    // (throws std::runtime_error naming what is wrong; nothing changes then).
    nlohmann::json CaptureState() const;
    bool RestoreState(const nlohmann::json& document);

    // Guest access that throws on failure.
    std::uint8_t Read8(std::uint32_t address) const;
    std::uint16_t Read16(std::uint32_t address) const;
    std::uint32_t Read32(std::uint32_t address) const;
    void Write8(std::uint32_t address, std::uint8_t value);
    void Write16(std::uint32_t address, std::uint16_t value);
    void Write32(std::uint32_t address, std::uint32_t value);
    static std::uint32_t Add(std::uint32_t a, std::uint64_t b);
    // The guest address of extension entry `k`.
    static std::uint32_t Extra(std::uint32_t k);
    // The CPSR of an A32 `CMP a, b`; bits below the flags stay.
    static void Compare(wexor::recomp::a32::GuestState& guest, std::uint32_t a, std::uint32_t b);

    bool HasRegion() const;
    bool EnsureRegion(std::string* error);
    bool HasReleaseQueue() const;
    bool EnsureReleaseQueue(std::string* error);

    std::uint32_t Play() const;
    struct Counts {
        std::uint8_t count = 0;
        std::uint8_t mark = 0;
    };
    Counts Count() const;
    std::uint32_t QueuedReleases() const;
    // The slot index 19 + k of the extension entry holding object `id`, or kNoExtra.
    std::uint32_t FindExtra(std::uint32_t id);
    // The guest address of the entry holding object `id` in either bank, or 0.
    std::uint32_t FindSlot(std::uint32_t id);

    const Counters& Stats() const { return stats_; }
    // The counters and the pending flag under the run summary's keys, in the summary's order.
    std::array<std::pair<const char*, std::uint64_t>, 12> SummaryCounters() const;
    Operation CurrentOperation() const { return operation_; }
    Call Awaiting() const { return awaiting_; }
    std::uint32_t Index() const { return index_; }
    std::uint32_t Buffer() const { return buffer_; }
    const wexor::recomp::a32::GuestState& Caller() const { return caller_; }

private:
    using GuestState = wexor::recomp::a32::GuestState;
    using ExecutionResult = wexor::recomp::a32::ExecutionResult;

    // One call of Execute: the guest and its completion record.
    struct Frame {
        GuestState& guest;
        ExecutionResult* result;
        std::uint32_t* executed;
        std::uint32_t pc;
    };

    bool Complete(Frame& frame, std::uint32_t resumePc, std::uint32_t value);
    bool NativeCall(Frame& frame, Call call, std::uint32_t routine, std::uint32_t argument);
    void Begin(Frame& frame, Operation operation);
    void Clear(GuestState& guest);
    void EnsureRegionOrThrow();
    std::uint32_t SlotAddress(std::uint32_t slot);
    std::uint32_t CancelEntry(std::uint32_t index) const;

    bool SlotLookup(Frame& frame);
    bool GetOrLoad(Frame& frame);
    bool LoadedQuery(Frame& frame);
    bool Sweep(Frame& frame);
    bool CapacityCheck(Frame& frame);
    bool FailedAllocation(Frame& frame);
    bool RoomMark(Frame& frame);
    bool EndOfRoomPass(Frame& frame);
    bool Teardown(Frame& frame);
    bool RoomReplace(Frame& frame);
    void MarkRoom(std::uint32_t play);
    bool PrepareSweep();

    bool Step(Frame& frame);
    bool StepBank(Frame& frame);
    bool NextFree(Frame& frame);
    bool Finish(Frame& frame);
    bool NextCancel(Frame& frame);
    void ClearRecord(std::uint32_t entry);
    bool RecordReleased(Frame& frame);
    bool NextRelease(Frame& frame);

    NativeA32Memory* memory_;
    bool enabled_ = false;
    Operation operation_ = Operation::None;
    Call awaiting_ = Call::None;
    std::uint32_t index_ = 0;
    std::uint32_t buffer_ = 0;
    GuestState caller_{};
    Counters stats_;
};

}  // namespace WexorNativeGame
