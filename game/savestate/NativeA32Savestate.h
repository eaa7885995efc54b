#pragma once

// The savestate file as the window session sees it: the build's compatibility record, the session's own
// section of a state (timing, HUD state, guest framebuffers, settings block), the outcome of reading or
// writing a file, and the reader and writer. This build has no savestate file format: every read and write
// fails with a message saying so, and a settings block is neither captured nor applied.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/timing/NativeFrameRateContract.h"
#include "app/timing/NativeFrameRatePolicy.h"
#include "app/timing/NativeGameplayClock.h"
#include "app/timing/NativePresentationScheduler.h"

namespace WexorNativeGame {

class GameLanguageSettings;
class NativeA32DmrHostServices;
class NativeA32DspHle;
class NativeA32Process;
class NativeControlConfigRuntime;
class TopScreenUiConfigRuntime;
class WexorNativePicaFrontend;
class WexorNativePicaSubmissionQueue;

// What a state must match to be loaded by this build: the code image, the process and the title code's
// source snapshot (16 lower-case hexadecimal characters).
struct NativeA32SavestateCompatibility {
    std::string code_bin_sha256;
    std::string process_name;
    std::string source_snapshot;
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
    std::uint8_t process_run_kind = 0;
    bool gameplay_clock_present = false;
    GameplayTimingMode timing_mode = GameplayTimingMode::Native30Interpolated;
    NativeGameplayClockState gameplay_clock;
    bool presentation_scheduler_present = false;
    NativePresentationSchedulerState presentation_scheduler;
    bool temporal_state_present = false;
    NativeFrameRatePolicyTemporalState temporal_state;  // its pending flag starts set
    bool topscreen_present = false;
    bool topscreen_profile_active = false;
    bool guest_framebuffers_present = false;
    std::vector<NativeA32GuestMemoryOverlay> guest_framebuffer_overlays;
    bool settings_present = false;
    std::string settings;
};

// Byte counts and durations of one read or write.
struct NativeA32SavestateIoResult {
    std::uint64_t file_bytes = 0;
    std::uint64_t document_bytes = 0;
    double read_seconds = 0.0;
    double decode_seconds = 0.0;
    double restore_seconds = 0.0;
};

// The message every read and write of this build fails with.
inline constexpr const char* kSavestateFilesUnavailable = "savestate files are not available in this build";

// Would read and check the file at `path` and restore every runtime from it; false with the message above.
bool LoadNativeA32State(const std::filesystem::path& path, const NativeA32SavestateCompatibility& compatibility,
                        NativeA32SavestateRuntimeState& state, NativeA32Process& process,
                        NativeA32DmrHostServices& services, WexorNativePicaFrontend& frontend,
                        WexorNativePicaSubmissionQueue& queue, NativeA32DspHle* dsp, NativeA32SavestateIoResult& io,
                        std::string* error);
// Would write a state file; false with the message above, and nothing is written.
bool SaveNativeA32State(const std::filesystem::path& path, const NativeA32SavestateCompatibility& compatibility,
                        const NativeA32SavestateRuntimeState& state, NativeA32Process& process,
                        NativeA32DmrHostServices& services, WexorNativePicaFrontend& frontend,
                        WexorNativePicaSubmissionQueue& queue, NativeA32DspHle* dsp, NativeA32SavestateIoResult& io,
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

// No settings block format in this build: an empty block, and applying one changes nothing.
std::string CaptureSavestateSettings(const SavestateSettingsOwners& owners);
SavestateSettingsApplyResult ApplySavestateSettings(const std::string& block, const SavestateSettingsOwners& owners);

}  // namespace WexorNativeGame
