// What the display effect graph tells the settings about its upscaler: the withdrawal of one that produced
// no frame so the user is not offered it again, with a line when the message changes, never every frame.
// (The global-illumination status is published by the display graph part's setup.)
#include <spdlog/spdlog.h>

#include <array>
#include <cstdio>
#include <string>

#include "frelk/backends/vulkan/RendererComponents.h"
#include "frelk/backends/vulkan/display/NativePicaDisplayGraph.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/upscalers/NriUpscalerPass.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"

namespace Frelk {

void NativePicaDisplayGraph::WithdrawFailedUpscaler(Wexor::UpscalerProvider provider,
                                                    Wexor::GraphicsSettingsRuntime& runtime) {
    static constexpr std::array<const char*, 4> kNames{"NIS", "FSR", "XeSS", "DLSS"};
    const auto index = static_cast<std::size_t>(provider);
    if (index >= kNames.size()) {
        return;
    }
    const bool available = NativePicaUpscalerAvailable(provider);
    std::string reason;
    switch (provider) {
        case Wexor::UpscalerProvider::NIS:
            reason = passes_->upscaler.UnavailableReason();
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
    if (passes_->scriptedUpscaler.Scripted() && !available) {
        reason = passes_->scriptedUpscaler.UnavailableReason();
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
        runtime.SetCapability(capability, false, reason);
    }
}

}  // namespace Frelk
