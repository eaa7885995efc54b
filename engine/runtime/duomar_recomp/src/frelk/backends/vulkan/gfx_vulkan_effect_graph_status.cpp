// What the display effect graph tells the settings about its providers: the global-illumination status
// the settings screen shows, and the withdrawal of an upscaler that produced no frame so the user is not
// offered it again. Both print a line when what they say changes, never every frame.
#include <spdlog/spdlog.h>

#include <array>
#include <cstdio>
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"

namespace Frelk {

void GfxRenderingAPIVulkan::PublishGlobalIlluminationStatus(Wexor::GlobalIlluminationMode mode) {
    PublishedGlobalIlluminationStatus status{mode, false, {}};
    if (mode == Wexor::GlobalIlluminationMode::ScreenSpaceGI) {
        status.ready = screenSpaceGi_.Available();
        if (!status.ready) {
            status.reason = screenSpaceGi_.UnavailableReason();
        }
    }
    if (globalIlluminationStatus_ == status) {
        return;
    }
    globalIlluminationStatus_ = status;
    if (mode == Wexor::GlobalIlluminationMode::ScreenSpaceGI) {
        std::fprintf(stderr, "KESTROWE_SCREEN_SPACE_GI ready=%d reason=\"%s\"\n", status.ready ? 1 : 0,
                     status.reason.c_str());
    }
    SettingsRuntime().PublishGlobalIlluminationStatus({status.mode, status.ready, status.reason});
}

void GfxRenderingAPIVulkan::WithdrawFailedUpscaler(Wexor::UpscalerProvider provider) {
    static constexpr std::array<const char*, 4> kNames{"NIS", "FSR", "XeSS", "DLSS"};
    const auto index = static_cast<std::size_t>(provider);
    if (index >= kNames.size()) {
        return;
    }
    const bool available = NativePicaUpscalerAvailable(provider);
    std::string reason;
    switch (provider) {
        case Wexor::UpscalerProvider::NIS:
            reason = upscaler_.UnavailableReason();
            break;
        case Wexor::UpscalerProvider::FSR:
            reason = interop_.FsrUnavailableReason();
            break;
        case Wexor::UpscalerProvider::DLSS:
            reason = interop_.DlssUnavailableReason();
            break;
        case Wexor::UpscalerProvider::XeSS:
            reason = "NRI XeSS is unavailable on the Vulkan backend";
            break;
    }
    if (scriptedUpscaler_.Scripted() && !available) {
        reason = scriptedUpscaler_.UnavailableReason();
    }
    // An available provider only missed its inputs this frame; it stays offered.
    const bool withdrawn = !available;
    if (available) {
        reason = "its inputs were not ready";
    }
    const char* name = kNames[index];
    std::string message = std::string(name) + ": " + reason;
    if (message != upscalerFallbackMessage_) {
        upscalerFallbackMessage_ = std::move(message);
        std::fprintf(stderr, "KESTROWE_UPSCALER_FALLBACK provider=%s withdrawn=%d reason=\"%s\"\n", name,
                     withdrawn ? 1 : 0, reason.c_str());
        spdlog::warn("{} produced no frame; the display is shown unscaled ({})", name, reason);
    }
    if (withdrawn) {
        const auto capability = static_cast<Wexor::GraphicsCapability>(
            static_cast<std::uint8_t>(Wexor::GraphicsCapability::UpscalerNis) + static_cast<std::uint8_t>(index));
        SettingsRuntime().SetCapability(capability, false, reason);
    }
}

}  // namespace Frelk
