#include "game/ui/render/WexorNativeA32UiTextureProvider.h"

#include "game/ui/render/WexorNativeUiTextureDescriptor.h"

namespace WexorNativeGame {

namespace {

constexpr int kMaxCustomTextureEdge = 16384;

}  // namespace

std::array<WexorNativeUiTextureProviderSummaryField, 9> WexorNativeUiTextureProviderSummary(
    const WexorNativeUiTextureProviderStats& stats) {
    return {{
        {"native_texture_provider_resolves", stats.resolves},
        {"native_texture_provider_physical_reads", stats.physical_reads},
        {"native_texture_provider_translated_guest_reads", stats.translated_guest_reads},
        {"native_texture_provider_bytes_read", stats.bytes_read},
        {"native_texture_provider_decode_failures", stats.decode_failures},
        {"native_texture_provider_override_checks", stats.override_checks},
        {"native_texture_provider_overrides_applied", stats.overrides_applied},
        {"native_texture_provider_overrides_already_applied", stats.overrides_already_applied},
        {"native_texture_provider_override_no_matches", stats.override_no_matches},
    }};
}

void WexorNativeA32UiTextureProvider::ApplyCustomTexture(std::uint8_t format, std::span<const std::uint8_t> raw,
                                                         wexor::ui::UiTexturePixels& out) const {
    if (!mResolveCustom || format > 13) {
        return;
    }
    const std::uint64_t baseLevel = WexorNativePicaBaseLevelBytes(format, out.width, out.height);
    if (baseLevel == 0 || raw.size() < baseLevel) {
        return;
    }
    WexorNativeUiCustomTextureRequest request;
    request.nativeBytes = raw.first(static_cast<std::size_t>(baseLevel));
    request.width = out.width;
    request.height = out.height;
    request.format = format;
    request.pixels = out.rgba;
    const WexorNativeUiCustomTexture answer = mResolveCustom(request);
    if (answer.kind == 1) {
        ++mStats.custom_textures_pending;
        out.replacement_pending = true;
        return;
    }
    const bool sized = answer.width >= 1 && answer.width <= kMaxCustomTextureEdge && answer.height >= 1 &&
                       answer.height <= kMaxCustomTextureEdge;
    if (answer.kind != 2 || !answer.pixels || !sized ||
        answer.pixels->size() != std::size_t(answer.width) * std::size_t(answer.height) * 4) {
        return;
    }
    out.width = static_cast<std::uint16_t>(answer.width);
    out.height = static_cast<std::uint16_t>(answer.height);
    out.rgba = *answer.pixels;
    ++mStats.custom_textures_applied;
}

bool WexorNativeA32UiTextureProvider::Resolve(const wexor::ui::UiTextureIdentity&, wexor::ui::UiTexturePixels&,
                                              std::string* error) const {
    if (error != nullptr) {
        *error = "UI textures are not available in this build";
    }
    return false;
}

}  // namespace WexorNativeGame
