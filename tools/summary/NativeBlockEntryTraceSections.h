#pragma once

// The run summary's members of what the block-entry hub observed in the game's code (the title-logo, UI
// lifecycle, game-state and renderer-queue traces, the renderer's two command queues read from guest
// memory, the widescreen projection with its call sites and the sampled block profile) and of how the
// recompiled code and the host frame were spent (the hand-compiled blocks, the frame-phase totals and the
// slowest measured frames).

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace wexor::recomp::a32 {
class MemoryBus;
}

namespace WexorA32Window {

struct NativeA32WindowSummaryInputs;
struct NativeBenchmarkWindowStats;
struct NativeHostFrameSeconds;

// The renderer's submission and completion queue records in guest memory, and where its command words
// start relative to the submission queue.
inline constexpr std::uint32_t kNativeRendererSubmissionQueueAddress = 0x5B93A8;
inline constexpr std::uint32_t kNativeRendererCompletionQueueAddress = 0x5B945C;
inline constexpr std::uint32_t kNativeRendererCommandWordsOffset = 360;
inline constexpr std::size_t kNativeRendererQueueWords = 13;
inline constexpr std::size_t kNativeRendererCommandWords = 9;
// The hub samples one block entry in 64; the profile keeps the most sampled 4096 blocks.
inline constexpr std::uint64_t kNativeBlockProfileSampleRate = 64;
inline constexpr std::size_t kNativeBlockProfileReportedBlocks = 4096;

// One queue record (10 members): the words read up to the first unreadable one, and its named members,
// each 0 unless its word was read. Without memory only the address is set.
nlohmann::ordered_json BuildRendererQueueRecord(wexor::recomp::a32::MemoryBus* memory, std::uint32_t address);

// "renderer_command_queue_state": both queue records and the command words read.
nlohmann::ordered_json BuildRendererCommandQueueState(wexor::recomp::a32::MemoryBus* memory);

// "a32_block_profile" (6): blocks by sample count descending, equal counts by PC ascending, at most 4096.
nlohmann::ordered_json BuildBlockProfileSection(bool enabled, std::uint64_t blockEntries,
                                                const std::unordered_map<std::uint32_t, std::uint64_t>& samples);

// "phase_timing" (17): the measured slow frames slowest first and the run's fifteen frame-phase totals.
// Either source may be absent: no frames, zero totals.
nlohmann::ordered_json BuildPhaseTimingSection(const NativeHostFrameSeconds* totals,
                                               const NativeBenchmarkWindowStats* benchmark);

// Sets the hub's members in `root`: "enmag_trace", "ui_lifecycle_trace", "game_state_trace",
// "renderer_queue_events", "renderer_queue_call_counts", "renderer_command_queue_state",
// "widescreen_projection", "a32_block_profile", "true_aot_blocks" and "phase_timing". The hub's five event
// arrays are moved into the document (null in the state afterwards, so a second document writes null).
// Without a projection state the hub's members are left as they are.
void PutBlockEntryTraceMembers(nlohmann::ordered_json& root, const NativeA32WindowSummaryInputs& inputs);

}  // namespace WexorA32Window
