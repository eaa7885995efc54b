#pragma once

// The savestate as the window session sees it: the build's compatibility record, the runtime record of
// the session's and the renderer's state, the outcome of reading or writing a state
// (NativeA32SavestateFile.h), and the save and load of a state file. A save checks the record, captures
// the five live objects into one document and replaces the file through a temporary; a load checks the
// whole file, the compatibility block and the runtime block before anything changes, then restores the
// five objects together or rolls all five back.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/timing/NativeFrameRateContract.h"
#include "game/timing/NativeFrameRatePolicy.h"
#include "game/timing/NativeGameplayClock.h"
#include "game/timing/NativePresentationScheduler.h"
#include "frelk/interfaces/PicaRenderTypes.h"
#include "game/savestate/NativeA32SavestateFile.h"
#include "game/savestate/SavestateSettings.h"
#include "game/topscreen/pause/TopScreenPauseProjection.h"

namespace WexorNativeGame {

// The compatibility block's "runtime_state_abi": the layout of the document and of the runtime block.
inline constexpr char NativeA32SavestateRuntimeAbi[] = "wexor-native-a32-state-v1";
// The visual replay payload's bound (256 MiB).
inline constexpr std::size_t kMaxSavestateVisualReplayBytes = std::size_t{1} << 28;

class NativeA32DmrHostServices;
class NativeA32DspHle;
class NativeA32Process;
class WexorNativePicaFrontend;
class WexorNativePicaSubmissionQueue;
class NativeA32SavestateCapture;
class NativeA32SavestateObjects;

// What a state must match to be loaded by this build: the code image, the process and the title code's
// source snapshot (16 lower-case hexadecimal characters), and the session's gameplay timing with whether a
// load must match it (the window session always asks): a state and a session differ when exactly one of
// them runs the 60 Hz mode. A save writes the three strings and ignores the timing.
struct NativeA32SavestateCompatibility {
    std::string code_bin_sha256;
    std::string process_name;
    std::string a32_source_snapshot_id;
    GameplayTimingMode timing_mode = GameplayTimingMode::Native30Interpolated;
    bool check_timing_mode = false;
};

// The runtime block of a state: the session's frame counters and timing, its single-screen pause state,
// the renderer's sections and the settings block. Each part has its flag; a new record has every flag off,
// every number zero and every list empty, except the frame-rate policy's pending decision and the
// projection's visibility, which start set.
struct NativeA32SavestateRuntimeState {
    // Bytes a save writes into its captured guest memory at `guest_address` (live memory is never written).
    struct GuestMemoryOverlay {
        std::uint32_t guest_address = 0;
        std::vector<std::uint8_t> bytes;
    };

    std::uint32_t frame_count = 0;
    std::uint64_t refresh_tick_remainder = 0;
    std::uint64_t next_vblank_tick = 0;
    std::uint32_t process_run_kind = 0;
    bool gameplay_clock_available = false;
    GameplayTimingMode timing_mode = GameplayTimingMode::Native30Interpolated;
    NativeGameplayClockState gameplay_clock;
    bool presentation_scheduler_available = false;
    NativePresentationSchedulerState presentation_scheduler;
    bool frame_rate_policy_available = false;
    NativeFrameRatePolicyTemporalState frame_rate_policy_temporal_state;  // its pending flag starts set
    // The single-screen section, each member under its key.
    bool topscreen_temporal_available = false;
    bool profile_active = false;
    bool pause_page_redraw_active = false;
    std::uint16_t pause_page_redraw_delay_calls = 0;
    bool pause_draw_native_transition_latched = false;
    bool pause_draw_suppression_delay_armed = false;
    std::uint16_t pause_draw_suppression_delay_commands = 0;
    std::uint32_t pause_route_previous_runtime_mode = 0;
    std::uint8_t pause_route_transition_phase = 0;
    std::uint16_t pause_route_remaining_calls = 0;
    std::uint32_t aot_pause_route_previous_runtime_mode = 0;
    std::uint8_t aot_pause_route_transition_phase = 0;
    std::uint16_t aot_pause_route_remaining_calls = 0;
    bool touch_coordinate_runtime_scene_latch = false;
    bool projection_present = false;
    TopScreenPauseProjectionState projection;  // the UI bridge's minimap projection, copied whole
    bool visual_replay_available = false;
    std::vector<std::uint8_t> visual_replay_payload;
    bool texture_cache_available = false;
    std::vector<Frelk::RendererDuomar::PicaTextureCacheEntrySnapshot> texture_cache;
    bool color_targets_available = false;
    std::vector<Frelk::RendererDuomar::PicaRenderTargetColorSnapshot> color_targets;
    bool presentation_available = false;
    Frelk::RendererDuomar::PicaPresentationStateSnapshot presentation;
    bool guest_framebuffers_available = false;
    // Descriptors without pixels: the pixels travel in the guest memory overlays, in the console's encoding.
    std::vector<Frelk::RendererDuomar::PicaRenderTargetColorSnapshot> guest_framebuffers;
    std::vector<GuestMemoryOverlay> guest_memory_overlays;
    bool host_settings_present = false;
    std::string host_settings;  // the settings block as JSON text
};

// Writes the state file (steps of the save, the first failure ends it): the path and the queue's
// quiescence, the record's visual replay payload and renderer lists, the document with the five
// objects' captures in order, the settings text as "host_settings", the guest framebuffers, the guest
// memory overlays merged into the captured memory (live memory is never written), the state hash with
// the memory write generation at 1, and the container written through a temporary and a rename. False
// with one message; nothing is then written to `path` and `io` (may be null) stays zero. An exception of
// a capture, or of a malformed captured "memory", reaches the caller. With NewName a file already at
// `path` is kept and the save fails with kSavestateNameTaken.
bool SaveNativeA32State(const std::filesystem::path& path, const NativeA32SavestateCompatibility& compatibility,
                        const NativeA32SavestateRuntimeState& state, const NativeA32SavestateCapture& objects,
                        NativeA32SavestateIoResult* io, std::string* error,
                        SavestatePublish publish = SavestatePublish::Replace);
bool SaveNativeA32State(const std::filesystem::path& path, const NativeA32SavestateCompatibility& compatibility,
                        const NativeA32SavestateRuntimeState& state, const NativeA32Process& process,
                        const NativeA32DmrHostServices& services, const WexorNativePicaFrontend& frontend,
                        const WexorNativePicaSubmissionQueue& queue, const NativeA32DspHle& dsp,
                        NativeA32SavestateIoResult* io, std::string* error);

// Loads the state file all or nothing: every check of the file, the compatibility block and the runtime
// block first; then a rollback copy of each object, and the five restores in order. When a restore fails
// (or throws: "savestate load failed: <what>") all five are restored from their copies and the load
// fails with the restore's message. On false `state` and `io` are unchanged (zero) and the objects are
// as before. A rollback that fails leaves a half-restored machine, so it throws std::runtime_error
// ("savestate rollback failed after <the load's message>: <the rollback's message>") to end the run.
bool LoadNativeA32State(const std::filesystem::path& path, const NativeA32SavestateCompatibility& compatibility,
                        NativeA32SavestateRuntimeState& state, NativeA32SavestateObjects& objects,
                        NativeA32SavestateIoResult* io, std::string* error);
bool LoadNativeA32State(const std::filesystem::path& path, const NativeA32SavestateCompatibility& compatibility,
                        NativeA32SavestateRuntimeState& state, NativeA32Process& process,
                        NativeA32DmrHostServices& services, WexorNativePicaFrontend& frontend,
                        WexorNativePicaSubmissionQueue& queue, NativeA32DspHle& dsp, NativeA32SavestateIoResult* io,
                        std::string* error);

}  // namespace WexorNativeGame
