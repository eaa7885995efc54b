#pragma once

// The item dispatch of the single-screen layout: the game's item buttons fed from the frame's extended
// input. It hooks seven guest PCs: the four item-button queries, whose answers it may replace; the slot
// item function, which it may redirect to the item of a D-pad direct-item action or to a compatibility
// item; and two sites of the items-selection flow, where it starts and completes a selection on the game's
// behalf. It never throws: guest state it cannot read makes it answer false, and the game's code runs.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "game/topscreen/TopScreenExtendedInputFrame.h"
#include "game/topscreen/dispatch/TopScreenItemQuery.h"
#include "runtime/guest/cpu/GuestState.h"

namespace WexorNativeGame {

class NativeA32Memory;

inline constexpr std::uint32_t kTopScreenSlotItemFunctionPc = 0x002C3970;
inline constexpr std::uint32_t kTopScreenItemsSelectionBeginPc = 0x002EC3E4;
inline constexpr std::uint32_t kTopScreenItemsSelectionReturnPc = 0x00433B6C;
inline constexpr std::size_t kTopScreenItemDispatchTraceLimit = 128;

struct TopScreenItemDispatchTraceRecord {
    std::uint32_t pc = 0;
    std::uint32_t returnAddress = 0;
    std::uint32_t buttons = 0;  // the game's button word
    std::uint8_t guestAnswer = 0;
    std::uint8_t resolvedAnswer = 0;
    TopScreenExtendedInputFrame input;
};

// One per run, owned by the dispatcher's state; the counters go into the run summary.
class TopScreenItemDispatchRuntime {
public:
    std::uint8_t directSlotItem = 0;     // set by the D-pad direct-item action; 0 none
    std::uint32_t pendingSelection = 0;  // 0 none
    std::uint64_t queryEntries = 0;
    std::array<std::uint64_t, 4> queryOverrideCalls{};
    std::array<std::uint64_t, 4> queryTrueAnswers{};
    std::uint64_t slotItemEntries = 0;
    std::uint64_t slotItemAttempts = 0;
    std::uint64_t slotItemOverrides = 0;
    std::uint64_t slotItemFallbacks = 0;
    std::uint64_t selectionBegins = 0;
    std::uint64_t selectionCompletions = 0;
    std::uint64_t selectionUpdates = 0;
    std::uint32_t previousHeldPressBits = 0;  // input bytes 2 and 3
    std::uint32_t previousPressBits = 0;      // input bytes 0 and 1
    std::uint8_t traceEnabled = 0;
    std::vector<TopScreenItemDispatchTraceRecord> trace;  // at most kTopScreenItemDispatchTraceLimit

    // After a savestate load: a selection begun before it belongs to a guest state that no longer exists,
    // so it must not complete into the restored one. The counters stay.
    void DropPendingSelection() { pendingSelection = 0; }
};

// One of the seven dispatch PCs (TopScreenItemDispatchEntries of runtimes/TopScreenVerifiedContracts.h).
bool IsTopScreenItemDispatchEntry(std::uint32_t pc);

bool ShouldObserveTopScreenItemDispatch(std::uint32_t pc, NativeA32Memory& memory,
                                        const wexor::recomp::a32::GuestState& guest,
                                        const TopScreenExtendedInputFrame& frame,
                                        TopScreenItemDispatchRuntime& runtime);
// True when it set the registers and r15; the dispatcher continues at r15.
bool ExecuteTopScreenItemDispatch(std::uint32_t pc, NativeA32Memory& memory, wexor::recomp::a32::GuestState& guest,
                                  const TopScreenExtendedInputFrame& frame, TopScreenItemDispatchRuntime& runtime);

// 0 when `pc` is no query PC or a guest read fails; else 0x100 | the answer, filling *out when given.
std::uint32_t ResolveTopScreenItemQueryGuest(NativeA32Memory& memory, std::uint32_t pc,
                                             const TopScreenExtendedInputFrame& frame, TopScreenItemQueryState* out);
// 0x100 | the item to report, or 0 when the direct item does not apply.
std::uint32_t ResolveTopScreenDirectSlotItemGuest(NativeA32Memory& memory, std::uint8_t slotKind, std::uint8_t item);
// 0x100 | the compatibility item of the slot, or 0.
std::uint32_t ResolveTopScreenSlotItemOverrideGuest(NativeA32Memory& memory, std::uint32_t context,
                                                    std::uint8_t slotKind, const TopScreenExtendedInputFrame& frame);

}  // namespace WexorNativeGame
