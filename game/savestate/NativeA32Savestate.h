#pragma once

// The savestate as the window session sees it: the build's compatibility record, the runtime record of
// the session's and the renderer's state, the outcome of reading or writing a state
// (NativeA32SavestateFile.h), and the save and load of a state file. A save checks the record, captures
// the five live objects into one document and replaces the file through a temporary; a load checks the
// whole file, the compatibility block and the runtime block before anything changes, then restores the
// five objects together or rolls all five back.
//
// The session still uses the earlier pair that keeps one state in memory (the overloads taking the DSP
// by pointer) until it moves to the file save and load.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/timing/NativeFrameRateContract.h"
#include "app/timing/NativeFrameRatePolicy.h"
#include "app/timing/NativeGameplayClock.h"
#include "app/timing/NativePresentationScheduler.h"
#include "frelk/interfaces/PicaRenderTypes.h"
#include "game/savestate/NativeA32SavestateFile.h"
#include "game/topscreen/pause/TopScreenPauseProjection.h"

namespace WexorNativeGame {

// The compatibility block's "runtime_state_abi": the layout of the document and of the runtime block.
inline constexpr char NativeA32SavestateRuntimeAbi[] = "wexor-native-a32-state-v1";
// The visual replay payload's bound (256 MiB).
inline constexpr std::size_t kMaxSavestateVisualReplayBytes = std::size_t{1} << 28;

class GameLanguageSettings;
class NativeA32DmrHostServices;
class NativeA32DspHle;
class NativeA32Process;
class NativeControlConfigRuntime;
class TopScreenUiConfigRuntime;
class WexorNativePicaFrontend;
class WexorNativePicaSubmissionQueue;
class NativeA32SavestateCapture;
class NativeA32SavestateObjects;

// What a state must match to be loaded by this build: the code image, the process and the title code's
// source snapshot (16 lower-case hexadecimal characters). The session's gameplay timing, with whether a
// load must match it (the window session always asks), is for the file load: a state and a session
// differ when exactly one of them runs the 60 Hz mode. The state held in memory is compared on the three
// strings alone.
struct NativeA32SavestateCompatibility {
    std::string code_bin_sha256;
    std::string process_name;
    std::string a32_source_snapshot_id;
    GameplayTimingMode timing_mode = GameplayTimingMode::Native30Interpolated;
    bool check_timing_mode = false;
};

// Bytes the reader writes into guest memory at `guest_address` after a load.
struct NativeA32GuestMemoryOverlay {
    std::uint32_t guest_address = 0;
    std::vector<std::uint8_t> bytes;
};

// The session's section of a state. Each part has its presence flag; a default record has every flag off.
struct NativeA32SavestateRuntimeState {
    std::uint32_t guest_frame_count = 0;
    std::uint64_t refresh_tick_remainder = 0;
    std::uint64_t next_vblank_tick = 0;
    std::uint32_t process_run_kind = 0;
    bool gameplay_clock_present = false;
    GameplayTimingMode timing_mode = GameplayTimingMode::Native30Interpolated;
    NativeGameplayClockState gameplay_clock;
    bool presentation_scheduler_present = false;
    NativePresentationSchedulerState presentation_scheduler;
    bool temporal_state_present = false;
    NativeFrameRatePolicyTemporalState temporal_state;  // its pending flag starts set
    bool topscreen_temporal_available = false;
    bool topscreen_profile_active = false;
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
    bool visual_replay_present = false;
    std::vector<std::uint8_t> visual_replay;
    bool texture_cache_present = false;
    std::vector<Frelk::RendererDuomar::PicaTextureCacheEntrySnapshot> texture_cache;
    bool native_color_targets_present = false;
    std::vector<Frelk::RendererDuomar::PicaRenderTargetColorSnapshot> native_color_targets;
    bool presentation_state_present = false;
    Frelk::RendererDuomar::PicaPresentationStateSnapshot presentation_state;
    bool guest_framebuffers_present = false;
    // Descriptors without pixels: the pixels travel as overlays in the console's encoding.
    std::vector<Frelk::RendererDuomar::PicaRenderTargetColorSnapshot> guest_framebuffer_targets;
    std::vector<NativeA32GuestMemoryOverlay> guest_framebuffer_overlays;
    bool settings_present = false;
    std::string settings;
};

// The message a read of any path but the held state's fails with.
inline constexpr const char* kSavestateFilesUnavailable = "savestate files are not available in this build";
// The message a held state of another build (or title) fails with.
inline constexpr const char* kSavestateIncompatible = "savestate was made by another build of this title";

// Restores the state held for `path` (checking the compatibility first) into every runtime and fills
// `state`; guest memory then holds the state's overlays. False with a message when no state is held for the
// path or it belongs to another build; the objects are then untouched. `io` (may be null) is zeroed first
// and stays zero on failure.
bool LoadNativeA32State(const std::filesystem::path& path, const NativeA32SavestateCompatibility& compatibility,
                        NativeA32SavestateRuntimeState& state, NativeA32Process& process,
                        NativeA32DmrHostServices& services, WexorNativePicaFrontend& frontend,
                        WexorNativePicaSubmissionQueue& queue, NativeA32DspHle* dsp, NativeA32SavestateIoResult* io,
                        std::string* error);
// Captures every runtime and keeps it with `state` as the held state under `path`, replacing the previous
// one; no file is written. False with the capturing object's message when one cannot be captured.
bool SaveNativeA32State(const std::filesystem::path& path, const NativeA32SavestateCompatibility& compatibility,
                        const NativeA32SavestateRuntimeState& state, NativeA32Process& process,
                        NativeA32DmrHostServices& services, WexorNativePicaFrontend& frontend,
                        WexorNativePicaSubmissionQueue& queue, NativeA32DspHle* dsp, NativeA32SavestateIoResult* io,
                        std::string* error);

// Writes the state file (steps of the save, the first failure ends it): the path and the queue's
// quiescence, the record's visual replay payload and renderer lists, the document with the five
// objects' captures in order, the settings text as "host_settings", the guest framebuffers, the guest
// memory overlays merged into the captured memory (live memory is never written), the state hash with
// the memory write generation at 1, and the container written through a temporary and a rename. False
// with one message; nothing is then written to `path` and `io` (may be null) stays zero. An exception of
// a capture, or of a malformed captured "memory", reaches the caller.
bool SaveNativeA32State(const std::filesystem::path& path, const NativeA32SavestateCompatibility& compatibility,
                        const NativeA32SavestateRuntimeState& state, const NativeA32SavestateCapture& objects,
                        NativeA32SavestateIoResult* io, std::string* error);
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

// The owners whose settings a settings block carries; an empty owner has no part.
struct SavestateSettingsOwners {
    std::shared_ptr<TopScreenUiConfigRuntime> topScreen;
    std::shared_ptr<NativeControlConfigRuntime> controls;
    std::shared_ptr<GameLanguageSettings> language;
};

struct SavestateSettingsApplyResult {
    std::vector<std::string> messages;  // one per applied part
};

// True when the writer holds a state under `path` (the same path as given to the writer).
bool HoldsNativeA32State(const std::filesystem::path& path);
// Drops the held state (tests start each case afresh).
void ForgetHeldNativeA32State();

// No settings block format in this build: an empty block, and applying one changes nothing.
std::string CaptureSavestateSettings(const SavestateSettingsOwners& owners);
SavestateSettingsApplyResult ApplySavestateSettings(const std::string& block, const SavestateSettingsOwners& owners);

}  // namespace WexorNativeGame
