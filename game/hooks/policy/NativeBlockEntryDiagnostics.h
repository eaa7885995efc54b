#pragma once

// The guest-side diagnostics the block-entry policy keeps: the block trace record of one entry, the
// sampled block profile, and the bounded JSON traces of chosen guest functions (player timing, game
// state, UI lifecycle, renderer queues, the title logo actor, the single-screen pause projection). Each
// store is bounded as its comment says; an unreadable guest value is recorded as 0 or the sentinel
// named, so no diagnostic ever fails a block entry. Guest values reach the documents as numbers only.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "game/timing/NativeWidescreenProjectionState.h"
#include "game/gameplay/NativeA32PlayerTimingSnapshot.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/MemoryBus.h"

namespace WexorA32Window {

inline constexpr std::size_t kPlayerTimingTraceCapacity = 4096;   // further records are dropped
inline constexpr std::size_t kGameStateTraceCapacity = 128;       // the newest are kept
inline constexpr std::size_t kUiLifecycleTraceCapacity = 256;     // the newest are kept
inline constexpr std::size_t kRendererQueueTraceCapacity = 512;   // the newest are kept
inline constexpr std::size_t kEnMagTraceCapacity = 256;           // the newest are kept
inline constexpr std::size_t kPauseProjectionTraceCapacity = 64;  // the first are kept

// The title logo actor's init, update and draw.
inline constexpr std::uint32_t kEnMagInitPc = 0x18CBB8;
inline constexpr std::uint32_t kEnMagUpdatePc = 0x1DA9F8;
inline constexpr std::uint32_t kEnMagDrawPc = 0x1DA4F4;

// The entry's record: the host frame, the registers and, with the state's guest memory, its write and
// mismatch counters (0 without memory).
NativeWidescreenProjectionState::A32BlockTraceRecord BuildA32BlockTraceRecord(
    std::uint32_t pc, const wexor::recomp::a32::GuestState& guest, NativeWidescreenProjectionState& state);

// Counts the entry and draws the profile's next linear-congruential number; the PC is sampled when its
// low six bits are 0.
void SampleA32BlockProfile(std::uint32_t pc, NativeWidescreenProjectionState& state);

// The player timing record of one snapshot under its 33 keys.
nlohmann::json BuildPlayerTimingRecord(std::uint32_t hostFrame,
                                       const WexorNativeGame::NativeA32PlayerTimingSnapshot& snapshot);
// Appends the record, or drops it and marks the trace truncated once it holds its capacity.
void AppendPlayerTimingRecord(const WexorNativeGame::NativeA32PlayerTimingSnapshot& snapshot,
                              NativeWidescreenProjectionState& state);
// At the player update entry with extended diagnostics: the probe's snapshot (stop when invalid), the
// temporal ledger, then the record.
void RecordPlayerTiming(wexor::recomp::a32::MemoryBus& bus, NativeWidescreenProjectionState& state);

// The game-state, UI lifecycle and renderer queue traces at their PCs (other PCs are ignored).
void TraceGameState(std::uint32_t pc, const wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::MemoryBus& bus,
                    NativeWidescreenProjectionState& state);
void TraceUiLifecycle(std::uint32_t pc, const wexor::recomp::a32::GuestState& guest,
                      NativeWidescreenProjectionState& state);
void TraceRendererQueue(std::uint32_t pc, const wexor::recomp::a32::GuestState& guest,
                        wexor::recomp::a32::MemoryBus& bus, NativeWidescreenProjectionState& state);
// The title logo actor's init, update and draw.
void TraceEnMag(std::uint32_t pc, const wexor::recomp::a32::GuestState& guest, wexor::recomp::a32::MemoryBus& bus,
                NativeWidescreenProjectionState& state);

// The pause projection's owner record and its extents, materialized extents and offset pairs (ten
// unsigned values), read through the state's guest memory; all 0 without memory.
nlohmann::json BuildPauseExtentsRecord(const NativeWidescreenProjectionState& state);
// Around one application of the single-screen pause projection, with extended diagnostics: the extents
// before (none once the trace is full or without extended diagnostics), then the record with the extents
// after, while the trace has room.
std::optional<nlohmann::json> BeginPauseProjectionRecord(const NativeWidescreenProjectionState& state);
void FinishPauseProjectionRecord(const std::optional<nlohmann::json>& before, std::uint32_t returnAddress, bool applied,
                                 const std::string& error, NativeWidescreenProjectionState& state);

}  // namespace WexorA32Window
