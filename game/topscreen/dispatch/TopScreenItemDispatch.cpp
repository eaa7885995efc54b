/*
 * Answers chosen guest calls from host input, keyed by the guest's program counter: the slot item
 * function, a set of item queries, and the two ends of an item selection.
 * `ShouldObserveTopScreenItemDispatch` tests whether an entry applies without changing registers
 * or the runtime record; `ExecuteTopScreenItemDispatch` does the work and answers true only after
 * setting r15, while on false r0 and r15 are as they were. The selection's two ends are joined by
 * `pendingSelection`, which the begin stores and the return clears. The resolvers put 0x100 above
 * their value, so an answer of 0 differs from no answer.
 */
#include "game/topscreen/dispatch/TopScreenItemDispatch.h"

#include <algorithm>

#include "game/topscreen/runtimes/TopScreenVerifiedContracts.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kButtonWord = 0x0050AF9C;
constexpr std::uint32_t kSlotIItem = 0x005879FC;
constexpr std::uint32_t kSlotIIItem = 0x005879FD;
constexpr std::uint32_t kDirectItemDisable = 0x00588ECA;  // 255: no direct slot item
constexpr std::uint32_t kUsableAge = 0x00506C58;          // + item: 9 both ages, else 0 adult, 1 child
constexpr std::uint32_t kChildWord = 0x0058795C;
constexpr std::uint32_t kContextOverrideBlock = 23669;  // context byte; must be 0 for a slot override
constexpr std::uint32_t kNewlyPressed = 0x0050AF18;
constexpr std::uint32_t kNativeSelectionBit = 0x400;
constexpr std::uint32_t kSelectionState = 0x0050674C;
// Each entry is written as two halfwords: the fixed code below, then at + 2 a code that depends on
// the selection.
constexpr std::array<std::uint32_t, 3> kSelectionEntries = {0x00506700, 0x00506708, 0x00506710};
constexpr std::uint16_t kSelectionEntryCode = 271;
constexpr std::uint32_t kItemPageMode = 0x0050672C;
// Items from 62 up have no age lookup and are answered without one.
constexpr std::uint8_t kLastAgeCheckedItem = 61;
constexpr std::uint8_t kSlotKindI = 3;
constexpr std::uint8_t kSlotKindII = 4;

const TopScreenItemQueryContract* FindContract(std::uint32_t pc) {
    for (const TopScreenItemQueryContract& contract : kTopScreenItemQueryContracts) {
        if (contract.pc == pc) {
            return &contract;
        }
    }
    return nullptr;
}

// Only the low byte of r4 counts, so 0x103 is read as kind 3.
std::uint8_t SlotKind(const wexor::recomp::a32::GuestState& guest) {
    return static_cast<std::uint8_t>(guest.r[4]);
}

// The direct slot item's answer, else the compatibility item's; 0 when neither applies.
std::uint32_t ResolveSlotItem(NativeA32Memory& memory, const wexor::recomp::a32::GuestState& guest,
                              const TopScreenExtendedInputFrame& frame, const TopScreenItemDispatchRuntime& runtime) {
    const std::uint32_t direct = ResolveTopScreenDirectSlotItemGuest(memory, SlotKind(guest), runtime.directSlotItem);
    if (direct != 0) {
        return direct;
    }
    return ResolveTopScreenSlotItemOverrideGuest(memory, guest.r[0], SlotKind(guest), frame);
}

// Each attempt ends as either a fallback or an override, so those two counters add up to
// `slotItemAttempts`. Entries without any item input are counted in `slotItemEntries` alone.
bool ExecuteSlotItem(NativeA32Memory& memory, wexor::recomp::a32::GuestState& guest,
                     const TopScreenExtendedInputFrame& frame, TopScreenItemDispatchRuntime& runtime) {
    ++runtime.slotItemEntries;
    if (runtime.directSlotItem == 0 && !HasTopScreenSlotItemOverrideInput(frame)) {
        return false;
    }
    ++runtime.slotItemAttempts;
    const std::uint32_t answer = ResolveSlotItem(memory, guest, frame, runtime);
    if (answer == 0) {
        ++runtime.slotItemFallbacks;
        return false;
    }
    ++runtime.slotItemOverrides;
    // Drops the 0x100 marker, so 0x105 hands the guest item 5. Copying the link register to r15
    // then returns straight to the caller, and the guest function's own body does not run.
    guest.r[0] = answer & 0xFF;
    guest.r[15] = guest.r[14];
    return true;
}

// Finishes a selection that `ExecuteSelectionBegin` started. The checks come before the writes,
// and `pendingSelection` is cleared only at the end, so any failure leaves the selection pending.
bool ExecuteSelectionReturn(NativeA32Memory& memory, wexor::recomp::a32::GuestState& guest,
                            TopScreenItemDispatchRuntime& runtime) {
    std::uint32_t pressed = 0;
    std::uint32_t state = 0;
    if (!memory.Read32(kNewlyPressed, &pressed) || !memory.Read32(kSelectionState, &state) ||
        !memory.IsWritable(kNewlyPressed, 4)) {
        return false;
    }
    std::uint32_t chosen = 0;
    std::uint16_t code = 0;
    // When this answers false, no selection is written; the injected press is still withdrawn and
    // the pending value cleared.
    const bool complete = CompleteTopScreenItemsSelection(runtime.pendingSelection, state, &chosen, &code);
    if (complete) {
        // Four bytes per entry cover both halfwords written further down. Checking all of them now
        // avoids filling only some of the entries.
        if (!memory.IsWritable(kSelectionState, 4) ||
            !std::all_of(kSelectionEntries.begin(), kSelectionEntries.end(),
                         [&](std::uint32_t entry) { return memory.IsWritable(entry, 4); })) {
            return false;
        }
    }
    // Takes back the press that the begin step added and keeps the other bits: 0x401 becomes
    // 0x001.
    if (!memory.Write32(kNewlyPressed, pressed & ~kNativeSelectionBit)) {
        return false;
    }
    if (complete) {
        if (!memory.Write32(kSelectionState, chosen)) {
            return false;
        }
        for (const std::uint32_t entry : kSelectionEntries) {
            if (!memory.Write16(entry, kSelectionEntryCode) || !memory.Write16(entry + 2, code)) {
                return false;
            }
        }
        ++runtime.selectionCompletions;
    }
    // This must be cleared before the guest goes on: r15 is set to the very address being
    // dispatched, and with nothing pending that address is no longer taken over, so the guest's
    // own code there can run.
    runtime.pendingSelection = 0;
    guest.r[15] = kTopScreenItemsSelectionReturnPc;
    return true;
}

// Packs two flags into bits 1 and 0; any nonzero byte counts as set, so (5, 0) gives 2.
std::uint32_t PressBits(std::uint8_t high, std::uint8_t low) {
    return (high != 0 ? 2u : 0u) + (low != 0 ? 1u : 0u);
}

// Turns a fresh press into a native one: it sets the guest's selection bit and lets the guest
// function run with it, leaving the result to `ExecuteSelectionReturn`.
bool ExecuteSelectionBegin(NativeA32Memory& memory, wexor::recomp::a32::GuestState& guest,
                           const TopScreenExtendedInputFrame& frame, TopScreenItemDispatchRuntime& runtime) {
    ++runtime.selectionUpdates;
    const std::uint32_t held = PressBits(frame.flags[3], frame.flags[2]);
    const std::uint32_t taps = PressBits(frame.flags[1], frame.flags[0]);
    // Keeps only bits that were clear at the previous update: held at 1 and then 3 gives 1 and
    // then 2, and holding on at 3 gives 0. Held and tap bits have separate histories, so a tap
    // during a hold still counts.
    const std::uint32_t pressed = (held & ~runtime.previousHeldPressBits) | (taps & ~runtime.previousPressBits);
    // The histories are stored before anything can fail, so a press is used up even when the page
    // cannot be read or no selection begins.
    runtime.previousHeldPressBits = held;
    runtime.previousPressBits = taps;
    std::uint32_t page = 0;
    if (!memory.Read32(kItemPageMode, &page)) {
        return false;
    }
    // `pressed` is at most 3, so `pressed > 1` means that bit 1 is set. At 3 both arguments are
    // true, and the resolver decides between them.
    const TopScreenItemsSelectionBeginResult begin =
        ResolveTopScreenItemsSelectionBegin({(pressed & 1) != 0, pressed > 1, page});
    if (!begin.begin) {
        return false;
    }
    std::uint32_t word = 0;
    if (!memory.Read32(kNewlyPressed, &word) || !memory.Write32(kNewlyPressed, word | kNativeSelectionBit)) {
        return false;
    }
    // Stored only after the guest write succeeded, so a failed write leaves nothing pending.
    runtime.pendingSelection = begin.selection;
    ++runtime.selectionBegins;
    // r15 stays on the function's own entry. The nonzero pending value keeps that entry from being
    // taken again, and r14, checked by the caller, brings the guest to the return point
    // afterwards.
    guest.r[15] = kTopScreenItemsSelectionBeginPc;
    return true;
}

bool ExecuteQuery(const TopScreenItemQueryContract& contract, NativeA32Memory& memory,
                  wexor::recomp::a32::GuestState& guest, const TopScreenExtendedInputFrame& frame,
                  TopScreenItemDispatchRuntime& runtime) {
    ++runtime.queryEntries;
    if (!HasTopScreenItemQueryOverrideInput(frame)) {
        return false;
    }
    const auto q = static_cast<std::size_t>(contract.query);
    ++runtime.queryOverrideCalls[q];
    TopScreenItemQueryState state;
    // The full state is needed only for the trace, so it is requested only while tracing.
    const std::uint32_t resolved =
        ResolveTopScreenItemQueryGuest(memory, contract.pc, frame, runtime.traceEnabled != 0 ? &state : nullptr);
    // Zero means unresolved, not "no": a false answer arrives as 0x100. On zero the guest's own
    // query runs.
    if (resolved == 0) {
        return false;
    }
    const std::uint32_t answer = resolved & 1;
    // Once the trace is full, later answers are left out of it, but the counters go on.
    if (runtime.traceEnabled != 0 && runtime.trace.size() < kTopScreenItemDispatchTraceLimit) {
        runtime.trace.push_back({contract.pc, guest.r[14], state.buttons, static_cast<std::uint8_t>(state.native[q]),
                                 static_cast<std::uint8_t>(answer), frame});
    }
    runtime.queryTrueAnswers[q] += answer;
    guest.r[0] = answer;
    guest.r[15] = guest.r[14];
    return true;
}

}  // namespace

// The binary search relies on the entry table being in ascending order; an address out of order
// could be missed.
bool IsTopScreenItemDispatchEntry(std::uint32_t pc) {
    const std::span<const std::uint32_t> entries = TopScreenItemDispatchEntries();
    return std::binary_search(entries.begin(), entries.end(), pc);
}

// Mirrors the conditions of `ExecuteTopScreenItemDispatch` by calling the same resolvers, so a new
// condition belongs in both places. No counter or press history moves here, which lets a caller
// ask more than once per entry.
bool ShouldObserveTopScreenItemDispatch(std::uint32_t pc, NativeA32Memory& memory,
                                        const wexor::recomp::a32::GuestState& guest,
                                        const TopScreenExtendedInputFrame& frame,
                                        TopScreenItemDispatchRuntime& runtime) {
    if (pc == kTopScreenSlotItemFunctionPc) {
        if (ResolveTopScreenDirectSlotItemGuest(memory, SlotKind(guest), runtime.directSlotItem) != 0) {
            return true;
        }
        // The input test comes first and spares the guest memory reads when the frame asks for
        // nothing.
        return HasTopScreenSlotItemOverrideInput(frame) &&
               ResolveTopScreenSlotItemOverrideGuest(memory, guest.r[0], SlotKind(guest), frame) != 0;
    }
    if (pc == kTopScreenItemsSelectionReturnPc) {
        return runtime.pendingSelection != 0;
    }
    if (pc == kTopScreenItemsSelectionBeginPc) {
        // Only a call that will return to the selection's return point is taken; the same function
        // called from elsewhere runs untouched. The pending test stops a second begin before the
        // first is finished.
        return guest.r[14] == kTopScreenItemsSelectionReturnPc && runtime.pendingSelection == 0;
    }
    if (FindContract(pc) != nullptr) {
        return HasTopScreenItemQueryOverrideInput(frame) &&
               ResolveTopScreenItemQueryGuest(memory, pc, frame, nullptr) != 0;
    }
    return false;
}

// Tests the pending value and r14 again, so it does not depend on a preceding observe call.
bool ExecuteTopScreenItemDispatch(std::uint32_t pc, NativeA32Memory& memory, wexor::recomp::a32::GuestState& guest,
                                  const TopScreenExtendedInputFrame& frame, TopScreenItemDispatchRuntime& runtime) {
    if (pc == kTopScreenSlotItemFunctionPc) {
        return ExecuteSlotItem(memory, guest, frame, runtime);
    }
    if (pc == kTopScreenItemsSelectionReturnPc) {
        return runtime.pendingSelection != 0 && ExecuteSelectionReturn(memory, guest, runtime);
    }
    if (pc == kTopScreenItemsSelectionBeginPc) {
        return guest.r[14] == kTopScreenItemsSelectionReturnPc && runtime.pendingSelection == 0 &&
               ExecuteSelectionBegin(memory, guest, frame, runtime);
    }
    if (const TopScreenItemQueryContract* contract = FindContract(pc)) {
        return ExecuteQuery(*contract, memory, guest, frame, runtime);
    }
    return false;
}

std::uint32_t ResolveTopScreenItemQueryGuest(NativeA32Memory& memory, std::uint32_t pc,
                                             const TopScreenExtendedInputFrame& frame, TopScreenItemQueryState* out) {
    const TopScreenItemQueryContract* contract = FindContract(pc);
    if (contract == nullptr) {
        return 0;
    }
    std::uint32_t native = 0;
    std::uint32_t buttons = 0;
    std::uint8_t slotI = 0;
    std::uint8_t slotII = 0;
    // All four reads must succeed; otherwise the query counts as unresolved and stays with the
    // guest.
    if (!memory.Read32(kTopScreenItemQueryAnswerBase + contract->native_offset, &native) ||
        !memory.Read32(kButtonWord, &buttons) || !memory.Read8(kSlotIItem, &slotI) ||
        !memory.Read8(kSlotIIItem, &slotII)) {
        return 0;
    }
    TopScreenItemQueryState state;
    // Only the asked query's native answer is filled in; the other entries keep their defaults and
    // say nothing about the guest.
    state.native[static_cast<std::size_t>(contract->query)] = native != 0;
    state.forced = BuildTopScreenItemCompatibilityOverrides(frame, slotI, slotII);
    state.input = frame;
    state.buttons = buttons;
    const bool answer = ResolveTopScreenItemQuery(contract->query, state);
    if (out != nullptr) {
        *out = state;
    }
    // True becomes 0x101 and false 0x100; callers test for zero first and then take bit 0.
    return 0x100u | (answer ? 1u : 0u);
}

// The direct item serves slot kind 3 alone, and item 0 means that none is set, so item 0 can never
// be answered this way.
std::uint32_t ResolveTopScreenDirectSlotItemGuest(NativeA32Memory& memory, std::uint8_t slotKind, std::uint8_t item) {
    if (slotKind != kSlotKindI || item == 0) {
        return 0;
    }
    std::uint8_t disable = 0;
    if (!memory.Read8(kDirectItemDisable, &disable) || disable == 255) {
        return 0;
    }
    if (item > kLastAgeCheckedItem) {
        return 0x100u | item;
    }
    std::uint8_t age = 0;
    std::uint32_t child = 0;
    if (!memory.Read8(kUsableAge + item, &age) || !memory.Read32(kChildWord, &child)) {
        return 0;
    }
    // With the child word at 1, an item whose byte is 1 or 9 passes and one whose byte is 0 does
    // not. Item 5 passing gives 0x105.
    return age == 9 || age == child ? 0x100u | item : 0;
}

std::uint32_t ResolveTopScreenSlotItemOverrideGuest(NativeA32Memory& memory, std::uint32_t context,
                                                    std::uint8_t slotKind, const TopScreenExtendedInputFrame& frame) {
    if (slotKind != kSlotKindI && slotKind != kSlotKindII) {
        return 0;
    }
    std::uint8_t slotI = 0;
    std::uint8_t slotII = 0;
    if (!memory.Read8(kSlotIItem, &slotI) || !memory.Read8(kSlotIIItem, &slotII)) {
        return 0;
    }
    // Entry 0 speaks for slot kind 3 and entry 1 for kind 4, so an override for one slot never
    // answers a request for the other.
    const std::array<bool, 4> forced = BuildTopScreenItemCompatibilityOverrides(frame, slotI, slotII);
    const bool kindI = slotKind == kSlotKindI && forced[0];
    const bool kindII = slotKind == kSlotKindII && forced[1];
    if (!kindI && !kindII) {
        return 0;
    }
    std::uint8_t blocked = 0;
    // `context` is a guest address taken from r0. Zero is refused first, since adding the offset
    // would read byte 23669 of guest memory instead of a context field.
    if (context == 0 || !memory.Read8(context + kContextOverrideBlock, &blocked) || blocked != 0) {
        return 0;
    }
    return 0x100u | ResolveTopScreenSlotItemId({slotKind, 255, kindI, kindII, 0});
}

}  // namespace WexorNativeGame
