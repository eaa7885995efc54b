/*
 * Writes trace, queue, profile and timing members into the root of the run summary.
 * PutBlockEntryTraceMembers is the entry point: it writes the traces, the projection and the block
 * profile only when a projection state exists, and the queue state, compiled-block counters and
 * phase timing in any case. Queue words are read from guest memory while the document is built,
 * whereas the traces and counters were collected earlier. Frame-phase names come from the probe's
 * shared name table, which ties the slow-frame records and the session totals together. Event
 * lists are taken out of the state, so building the document changes its inputs.
 */
#include "tools/summary/NativeBlockEntryTraceSections.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "app/launch/WexorNativeGameLaunch.h"
#include "app/session/NativeBenchmarkAccounting.h"
#include "app/session/NativeHostFrameSeconds.h"
#include "game/timing/NativeWidescreenProjectionState.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/guest/tiers/WexorCompiledFunctions.h"
#include "tools/diagnostics/CpuPhaseProbe.h"
#include "tools/summary/NativeA32WindowRuntimeSummary.h"
#include "tools/summary/NativeGuestProcessSections.h"

namespace WexorA32Window {

namespace {

using Json = nlohmann::ordered_json;
using WexorNativeGame::CpuPhaseProbe;

// Gives a JSON key to one word of a queue record. The index counts 32-bit words, so index 8 is
// byte offset 32.
struct QueueWord {
    const char* key;
    std::size_t index;
};

// Words 2 and 4 to 7 have no key here and appear only in the record's raw word list. The highest
// index, 12, is the last of the 13 words that are read.
constexpr std::array<QueueWord, 8> kQueueWords = {{
    {"storage", 0},
    {"item_semaphore", 1},
    {"free_semaphore", 3},
    {"capacity", 8},
    {"read_index", 9},
    {"count", 10},
    {"active_consumers", 11},
    {"active_producers", 12},
}};

Json WordRecords(const Json& words, std::uint32_t firstOffset) {
    Json records = Json::array();
    for (std::size_t i = 0; i < words.size(); ++i) {
        Json record = Json::object();
        // Offsets are in bytes and advance by 4 per word: with a first offset of 360 the third
        // word is listed at 368.
        record["offset"] = firstOffset + static_cast<std::uint32_t>(4 * i);
        record["value"] = words[i];
        records.push_back(std::move(record));
    }
    return records;
}

Json ReadWords(wexor::recomp::a32::MemoryBus* memory, std::uint32_t address, std::size_t count) {
    // Missing memory looks like a read that got no words, so the callers need no separate null
    // case.
    return memory != nullptr ? ReadGuestWords(*memory, address, count) : Json::array();
}

Json CallCounts(const std::map<std::string, std::uint64_t>& counts) {
    Json object = Json::object();
    // The map iterates in label order, so equal counts give members in the same order in every
    // document.
    for (const auto& [label, calls] : counts) {
        object[label] = calls;
    }
    return object;
}

// Takes the state by non-const reference because the pause events are moved out of it at the end.
// The other values are copied.
Json WidescreenProjection(NativeWidescreenProjectionState& state) {
    const NativeSceneProjectionState& scene = state.sceneProjection;
    Json section = Json::object();
    section["native_aspect"] = static_cast<double>(scene.nativeAspect);
    section["output_aspect"] = static_cast<double>(scene.outputAspect);
    section["aspect_extension"] = static_cast<unsigned>(scene.aspectMode);
    section["horizontal_expansion"] = static_cast<double>(scene.horizontalExpansion);
    section["vertical_expansion"] = static_cast<double>(scene.verticalExpansion);
    section["fov_multiplier"] = static_cast<double>(scene.fovMultiplier);
    section["frustum_calls"] = scene.frustumCalls;
    section["orthographic_calls"] = scene.orthographicCalls;
    Json& callsites = section["callsites"] = Json::array();
    // The key pairs a function with a return address, so a function called from two places gets
    // two records.
    for (const auto& [key, stats] : scene.callsites) {
        Json record = Json::object();
        record["function"] = key.first;
        record["return_address"] = key.second;
        record["calls"] = stats.calls;
        record["first_left"] = static_cast<double>(stats.firstLeft);
        record["first_right"] = static_cast<double>(stats.firstRight);
        Json& frustum = record["last_frustum"] = Json::array();
        for (const float value : stats.lastFrustum) {
            frustum.push_back(static_cast<double>(value));
        }
        callsites.push_back(std::move(record));
    }
    Json& pause = section["topscreen_pause_projection"] = Json::object();
    pause["calls"] = state.pauseProjectionCalls;
    pause["failures"] = state.pauseProjectionFailures;
    // The trace pointer is dereferenced without a test, so a projection state must come with its
    // trace lists set.
    pause["events"] = TakeNativeA32WindowSummaryList(*state.pauseProjectionTrace);
    return section;
}

Json TrueAotBlocks(const WexorNativeGameLaunch* launch) {
    const WexorNativeGame::WexorTrueAotBlockStats stats = WexorNativeGame::GetWexorTrueAotBlockStats();
    Json section = Json::object();
    // A missing launch counts as enabled, and either switch alone turns the blocks off. The
    // counters below are written even when this is false.
    section["enabled"] = launch == nullptr || !(launch->disableCompiledFunctions || launch->disableTrueAotBlocks);
    section["entry_points"] = WexorNativeGame::WexorTrueAotBlockEntryPoints().size();
    section["calls"] = stats.calls;
    section["iterations"] = stats.iterations;
    section["memory_faults"] = stats.memory_faults;
    return section;
}

// The frame-phase names follow the CPU-phase names in the probe's table.
std::string_view FramePhaseName(std::size_t phase) {
    // Phase 0 is the entry right after the last CPU phase. The argument must stay below the number
    // of frame phases or the lookup leaves the table.
    return CpuPhaseProbe::Names[CpuPhaseProbe::kCpuPhaseCount + phase];
}

}  // namespace

Json BuildRendererQueueRecord(wexor::recomp::a32::MemoryBus* memory, std::uint32_t address) {
    const Json words = ReadWords(memory, address, kNativeRendererQueueWords);
    Json record = Json::object();
    record["address"] = address;
    for (const QueueWord& word : kQueueWords) {
        // A short read leaves later members at 0: with nine words read, the capacity at index 8
        // has its value and the read index at 9 shows 0. Only the length of the raw word list
        // tells an unread member from a true zero.
        record[word.key] = word.index < words.size() ? words[word.index].get<std::uint32_t>() : 0u;
    }
    record["words"] = WordRecords(words, 0);
    return record;
}

Json BuildRendererCommandQueueState(wexor::recomp::a32::MemoryBus* memory) {
    Json section = Json::object();
    section["submission"] = BuildRendererQueueRecord(memory, kNativeRendererSubmissionQueueAddress);
    section["completion"] = BuildRendererQueueRecord(memory, kNativeRendererCompletionQueueAddress);
    // The words start at 0x5B93A8 + 360 = 0x5B9510. Their listed offsets stay relative to the
    // submission queue, not to this start.
    section["command_words"] =
        WordRecords(ReadWords(memory, kNativeRendererSubmissionQueueAddress + kNativeRendererCommandWordsOffset,
                              kNativeRendererCommandWords),
                    kNativeRendererCommandWordsOffset);
    return section;
}

Json BuildBlockProfileSection(bool enabled, std::uint64_t blockEntries,
                              const std::unordered_map<std::uint32_t, std::uint64_t>& samples) {
    // The samples are copied because a hash map cannot be sorted in place and the caller's map
    // must stay unchanged.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> blocks(samples.begin(), samples.end());
    std::uint64_t total = 0;
    // Summed before the list is cut, so the gap between total and reported samples shows how much
    // the limit dropped.
    for (const auto& [pc, count] : blocks) {
        total += count;
    }
    // The map's order is the hash's: sort so that equal runs give equal documents.
    std::sort(blocks.begin(), blocks.end(), [](const auto& a, const auto& b) {
        // Samples of 7 at 0x200, 7 at 0x100 and 9 at 0x300 come out as 0x300, 0x100, 0x200.
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    // The cut must follow the sort, otherwise it would drop arbitrary blocks instead of the least
    // sampled ones.
    if (blocks.size() > kNativeBlockProfileReportedBlocks) {
        blocks.resize(kNativeBlockProfileReportedBlocks);
    }
    std::uint64_t reported = 0;
    Json records = Json::array();
    for (const auto& [pc, count] : blocks) {
        reported += count;
        Json record = Json::object();
        record["pc"] = pc;
        record["samples"] = count;
        // Scales the samples back to entries: 10 samples at one in 64 stand for about 640 entries.
        record["estimated_entries"] = count * kNativeBlockProfileSampleRate;
        records.push_back(std::move(record));
    }
    Json section = Json::object();
    section["enabled"] = enabled;
    section["sample_rate_denominator"] = static_cast<int>(kNativeBlockProfileSampleRate);
    section["block_entries"] = blockEntries;
    section["total_samples"] = total;
    section["reported_samples"] = reported;
    section["blocks"] = std::move(records);
    return section;
}

Json BuildPhaseTimingSection(const NativeHostFrameSeconds* totals, const NativeBenchmarkWindowStats* benchmark) {
    Json section = Json::object();
    Json& frames = section["slow_frames"] = Json::array();
    if (benchmark != nullptr) {
        const NativeSlowFrameSamples& slow = benchmark->slow_frames;
        // The loop stops at the filled count and also at the array's end, so a count larger than
        // the storage cannot read past it. Slots are written in stored order; no sorting happens
        // here.
        for (std::size_t slot = 0; slot < slow.count && slot < slow.entries.size(); ++slot) {
            const auto& entry = slow.entries[slot];
            Json record = Json::object();
            record["frame"] = entry.frame;
            record["total_ms"] = entry.milliseconds;
            Json& phases = record["phases_ms"] = Json::object();
            // The position in the breakdown is the frame-phase number, so the breakdown must
            // follow the order of the probe's frame-phase names and have no more entries than
            // there are such names.
            for (std::size_t phase = 0; phase < entry.breakdown.size(); ++phase) {
                phases[std::string(FramePhaseName(phase))] = entry.breakdown[phase];
            }
            frames.push_back(std::move(record));
        }
    }
    section["slow_frame_note"] =
        "Nested phases overlap; do not sum parent and child timers. Measured benchmark frames only.";
    // The session's totals are keyed by the same names with "_seconds"; its nested and clock-included
    // guest times are not frame phases.
    for (std::size_t phase = 0; phase < CpuPhaseProbe::kFramePhaseCount; ++phase) {
        const std::string key = std::string(FramePhaseName(phase)) + "_seconds";
        double seconds = 0.0;
        // The total is found by comparing text, not by position, so the field table may have its
        // own order. A phase without a matching key stays at 0.0 and raises no error, so a renamed
        // phase or field must be changed on both sides.
        for (const NativeHostFrameSecondsField& field : kNativeHostFrameSecondsFields) {
            if (totals != nullptr && key == field.key) {
                seconds = totals->*field.member;
            }
        }
        section[key] = seconds;
    }
    return section;
}

void PutBlockEntryTraceMembers(Json& root, const NativeA32WindowSummaryInputs& inputs) {
    // Without a process the memory is null, and the queue records below then carry their addresses
    // with zero members.
    wexor::recomp::a32::MemoryBus* memory = inputs.process != nullptr ? &inputs.process->Memory() : nullptr;
    if (inputs.projection_state != nullptr) {
        NativeWidescreenProjectionState& state = *inputs.projection_state;
        // References into the root are used only until the next root key is set, because adding a
        // member can move the existing ones.
        Json& enmag = root["enmag_trace"] = Json::object();
        enmag["init_calls"] = state.enMagInitCalls;
        enmag["update_calls"] = state.enMagUpdateCalls;
        enmag["draw_calls"] = state.enMagDrawCalls;
        enmag["events"] = TakeNativeA32WindowSummaryList(*state.enMagTrace);
        Json& lifecycle = root["ui_lifecycle_trace"] = Json::object();
        // Counts are copied and survive in the state, unlike the events on the next line.
        lifecycle["call_counts"] = CallCounts(state.uiLifecycleCallCounts);
        lifecycle["events"] = TakeNativeA32WindowSummaryList(*state.uiLifecycleTrace);
        Json& gameState = root["game_state_trace"] = Json::object();
        gameState["update_calls"] = state.gameStateUpdates;
        gameState["events"] = TakeNativeA32WindowSummaryList(*state.gameStateTrace);
        root["renderer_queue_events"] = TakeNativeA32WindowSummaryList(*state.rendererQueueEvents);
        root["renderer_queue_call_counts"] = CallCounts(state.rendererQueueCallCounts);
        root["widescreen_projection"] = WidescreenProjection(state);
        // Here a missing launch means the profile is reported as off. The entries and samples are
        // still taken from the state.
        root["a32_block_profile"] =
            BuildBlockProfileSection(inputs.launch != nullptr && inputs.launch->profileA32Blocks,
                                     state.blockProfileEntries, state.blockProfileSamples);
    }
    root["renderer_command_queue_state"] = BuildRendererCommandQueueState(memory);
    root["true_aot_blocks"] = TrueAotBlocks(inputs.launch);
    root["phase_timing"] = BuildPhaseTimingSection(inputs.phase_timing, inputs.benchmark_window);
}

}  // namespace WexorA32Window
