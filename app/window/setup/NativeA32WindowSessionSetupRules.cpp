/*
 * Turns launch, manifest and environment values into the settings that NativeSessionSetup's steps
 * apply. The functions share no state and none calls another, so their order does not matter.
 * Input they do not recognise yields false, a count or a fallback, and the caller decides whether
 * that ends the launch, as it does for a renderer name.
 */
#include "app/window/setup/NativeA32WindowSessionSetupRules.h"

#include <algorithm>
#include <cstdio>

#include "app/SourceCommit.h"
#include "runtime/services/image/NativeA32ProcessImageManifest.h"

namespace WexorA32Window {

using namespace WexorNativeGame;

std::string NativeA32SourceSnapshotId() {
    return std::string(kKesTroweSourceCommit).substr(0, 16);
}

bool IsNativeRendererName(std::string_view name) {
    return name == "nri" || name == "opengl" || name == "vulkan";
}

std::vector<WexorPicaPhysicalMemoryRegion> BuildNativePicaPhysicalRegions(
    const NativeA32ProcessImageManifest& manifest) {
    std::vector<WexorPicaPhysicalMemoryRegion> regions = {
        {kPicaLinearHeapPhysical, manifest.linear_heap.base_address, manifest.linear_heap.size}};
    const auto vram =
        std::find_if(manifest.system_regions.begin(), manifest.system_regions.end(),
                     [](const NativeA32ProcessSystemRegion& region) { return region.name == "dmr_vram"; });
    if (vram != manifest.system_regions.end()) {
        regions.push_back({kPicaVramPhysical, vram->address, vram->mapped_size});
    }
    return regions;
}

Vuri::AudioSettings WithConsoleDspAudioFormat(Vuri::AudioSettings settings) {
    settings.SampleRate = 32728;
    settings.SampleLength = 160;
    // A floor, not a fixed value: 2048 becomes 3273 while 4096 stays. At 32,728 Hz, 3273 frames
    // last about a tenth of a second.
    settings.DesiredBuffered = std::max<std::int32_t>(settings.DesiredBuffered, 3273);
    return settings;
}

NativePresentationSchedulerChoice ChooseNativePresentationScheduler(WexorUiProfile profile, GameplayTimingMode mode) {
    // Tested first, so the timing mode has no effect under this profile.
    if (profile == WexorUiProfile::Oxbrim) {
        return {NativeSimulationCatchUpPolicy::Defer, 4};
    }
    if (mode == GameplayTimingMode::Enhanced60) {
        return {NativeSimulationCatchUpPolicy::Defer, 2};
    }
    return {NativeSimulationCatchUpPolicy::Drop, 2};
}

bool ResolveParallelPresentation(const std::string* environment, bool launchChoice) {
    // Null is ruled out before the dereference; values such as "true" or "01" fall through to the
    // launch's choice.
    if (environment != nullptr && (*environment == "0" || *environment == "1")) {
        return *environment == "1";
    }
    return launchChoice;
}

NativeGuestRangeWatch ParseNativeGuestRangeWatch(const std::string& raw) {
    NativeGuestRangeWatch watch;
    watch.fields = std::sscanf(raw.c_str(), "%llx:%llx", &watch.start, &watch.size);
    // Empty text makes sscanf return EOF, which is negative; "1000" alone gives 1 and leaves size
    // at 0.
    if (watch.fields < 0) {
        watch.fields = 0;
    }
    // The watch holds [start, end) with a 32-bit end, so the end must stay below 2^32: a range that
    // would reach or pass it is refused rather than truncated to something else.
    constexpr unsigned long long kLastEnd = 0xFFFFFFFFULL;
    // Subtracting avoids a sum that could wrap in 64 bits, and the first test keeps the
    // subtraction from underflowing. With start 0xFFFFFFF0, size 0xF fits and 0x10 does not.
    watch.fitsGuestSpace = watch.start <= kLastEnd && watch.size <= kLastEnd - watch.start;
    return watch;
}

std::string ResolveDialogueFontWeight(const std::string& configured) {
    return configured == "regular" ? "regular" : "bold";
}

}  // namespace WexorA32Window
