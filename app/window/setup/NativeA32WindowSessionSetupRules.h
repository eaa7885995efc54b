#pragma once

// The decisions the window session's setup takes from the launch and the environment alone: the accepted
// renderer names, the GPU's physical memory regions of a manifest, the console DSP's audio format, the
// presentation scheduler's catch-up choice, the parallel-presentation override, the guest range watch and
// the dialogue font weight. They read nothing but their arguments, so each rule is tested on its own.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/timing/NativeFrameRateContract.h"
#include "game/timing/NativePresentationScheduler.h"
#include "game/topscreen/WexorUiProfile.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "vuri/audio/AudioSettings.h"

namespace WexorNativeGame {
struct NativeA32ProcessImageManifest;
}

namespace WexorA32Window {

// The build's title-code source snapshot: the first 16 lower-case hexadecimal characters of the source
// revision it was built from. A savestate of another snapshot is refused.
std::string NativeA32SourceSnapshotId();

// "nri", "opengl" and "vulkan", exactly.
bool IsNativeRendererName(std::string_view name);

// The physical address the GPU sees the linear heap at, and VRAM's.
inline constexpr std::uint32_t kPicaLinearHeapPhysical = 0x20000000;
inline constexpr std::uint32_t kPicaVramPhysical = 0x18000000;

// The linear heap first, then the first system region named exactly "dmr_vram", when there is one.
std::vector<WexorNativeGame::WexorPicaPhysicalMemoryRegion> BuildNativePicaPhysicalRegions(
    const WexorNativeGame::NativeA32ProcessImageManifest& manifest);

// The console DSP's output: 32,728 Hz in frames of 160 samples, with at least 3,273 frames buffered.
Vuri::AudioSettings WithConsoleDspAudioFormat(Vuri::AudioSettings settings);

struct NativePresentationSchedulerChoice {
    WexorNativeGame::NativeSimulationCatchUpPolicy policy = WexorNativeGame::NativeSimulationCatchUpPolicy::Drop;
    unsigned batchLimit = 2;
};
// The front end defers up to four refreshes; otherwise enhanced60 defers and the rest drop, two at most.
NativePresentationSchedulerChoice ChooseNativePresentationScheduler(WexorNativeGame::WexorUiProfile profile,
                                                                    WexorNativeGame::GameplayTimingMode mode);

// KESTROWE_PARALLEL_PRESENTATION: exactly "0" or "1" decides; anything else (or unset: null) leaves the
// launch's choice.
bool ResolveParallelPresentation(const std::string* environment, bool launchChoice);

// KESTROWE_WATCH_GUEST_RANGE "start:size" in hexadecimal. `fields` counts what parsed (as sscanf does);
// `fitsGuestSpace` is false when the range's end, start + size, does not fit 32 bits; such a range
// is not watched.
struct NativeGuestRangeWatch {
    int fields = 0;
    unsigned long long start = 0;
    unsigned long long size = 0;
    bool fitsGuestSpace = true;
};
NativeGuestRangeWatch ParseNativeGuestRangeWatch(const std::string& raw);

// Interface.DialogueFontWeight: "regular" exactly, every other value "bold".
std::string ResolveDialogueFontWeight(const std::string& configured);

}  // namespace WexorA32Window
