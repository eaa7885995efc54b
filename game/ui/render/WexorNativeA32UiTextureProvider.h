#pragma once

// Where the native UI takes its textures from: guest textures read through the PICA physical-memory view,
// the single-screen override pack, and custom textures from outside the guest (the texture packs, the HD
// UI atlas) supplied by a custom texture source. The UI renderer asks Revision() whether its uploaded
// textures are still current; a provider whose content never changes stays at 0.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/ui_model/UiTextureProvider.h"

namespace WexorNativeGame {
class TopScreenTextureOverridePack;
struct TopScreenProfileTextureAsset;
class WexorPicaPhysicalMemoryView;
struct WexorPicaTextureState;
struct WexorPicaResourceSnapshot;
}  // namespace WexorNativeGame

namespace WexorNativeGame {

// One UI texture asked for: its identity and texture description for the texture packs (the provider has
// neither and leaves them 0), its size and PICA format, exactly the base level's bytes as the game stores
// them, and the pixels decoded from them (RGBA8).
struct WexorNativeUiCustomTextureRequest {
    std::uint32_t identity0 = 0;
    std::uint32_t identity1 = 0;
    std::array<std::uint8_t, 32> description{};
    std::span<const std::uint8_t> nativeBytes;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t format = 0;
    std::span<const std::uint8_t> pixels;
};

// 0 none, 1 pending (ask again later), 2 ready.
struct WexorNativeUiCustomTexture {
    std::uint8_t kind = 0;
    int width = 0;
    int height = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> pixels;  // RGBA8
};

// `generation` changes whenever the replacements change.
struct WexorNativeUiCustomTextureSource {
    std::function<WexorNativeUiCustomTexture(const WexorNativeUiCustomTextureRequest&)> resolve;
    std::function<std::uint64_t()> generation;
};

struct WexorNativeUiTextureProviderStats {
    std::uint64_t resolves = 0;
    std::uint64_t physical_reads = 0;
    std::uint64_t translated_guest_reads = 0;
    std::uint64_t bytes_read = 0;
    std::uint64_t source_reads = 0;
    std::uint64_t missing_sources = 0;
    std::uint64_t rejected = 0;
    std::uint64_t decode_failures = 0;
    std::uint64_t override_checks = 0;
    std::uint64_t overrides_applied = 0;
    std::uint64_t overrides_already_applied = 0;
    std::uint64_t override_no_matches = 0;
    std::uint64_t profile_textures = 0;
    std::uint64_t profile_texture_failures = 0;
    std::uint64_t custom_textures_applied = 0;
    std::uint64_t custom_textures_pending = 0;
};

struct WexorNativeUiTextureProviderSummaryField {
    std::string_view key;
    std::uint64_t value = 0;
};

// The nine counters the run summary writes, under their keys.
std::array<WexorNativeUiTextureProviderSummaryField, 9> WexorNativeUiTextureProviderSummary(
    const WexorNativeUiTextureProviderStats& stats);

class WexorNativeA32UiTextureProvider : public wexor::ui::UiTextureProvider {
public:
    using FontResolver = std::function<void(const WexorPicaPhysicalMemoryView& view,
                                            const WexorPicaTextureState& texture, WexorPicaResourceSnapshot& snapshot)>;

    WexorNativeA32UiTextureProvider(const WexorPicaPhysicalMemoryView& view, const TopScreenTextureOverridePack* pack)
        : mView(&view), mPack(pack) {}

    // Takes over the source's two functions; an empty function clears its slot.
    void SetCustomTextureSource(WexorNativeUiCustomTextureSource source) {
        mResolveCustom = std::move(source.resolve);
        mCustomGeneration = std::move(source.generation);
    }

    // The pack's profile textures, the built-in glyph sheet, and the game's texture objects behind the native
    // keys: checked against what the key promises, read, passed through the override pack, the font hook
    // (text) or the custom source (the rest), and decoded. False with the reason, and no pixels, otherwise.
    bool Resolve(const wexor::ui::UiTextureIdentity& identity, wexor::ui::UiTexturePixels& pixels,
                 std::string* error) const override;
    // The custom source's generation, so the renderer asks again when replacements change.
    std::uint64_t Revision() const override { return CustomTextureGeneration(); }

    // Offers the decoded pixels of `out` to the custom source: a ready replacement of 1 to 16384 pixels a
    // side with exactly width × height × 4 bytes takes their place, a pending one marks `out` to be asked
    // for again. Nothing happens without a source, for a format above 13 or an empty base level, or when
    // `raw` is shorter than the base level.
    void ApplyCustomTexture(std::uint8_t format, std::span<const std::uint8_t> raw,
                            wexor::ui::UiTexturePixels& out) const;

    const WexorNativeUiTextureProviderStats& Stats() const { return mStats; }

    // A custom texture for the request (kind 0 without a source).
    WexorNativeUiCustomTexture ResolveCustomTexture(const WexorNativeUiCustomTextureRequest& request) const {
        return mResolveCustom ? mResolveCustom(request) : WexorNativeUiCustomTexture{};
    }
    std::uint64_t CustomTextureGeneration() const { return mCustomGeneration ? mCustomGeneration() : 0; }
    bool HasCustomTextureSource() const { return static_cast<bool>(mResolveCustom); }

    // Called for generated-text textures with their state and a snapshot owning their bytes; it may put
    // other bytes and a new size in the snapshot (HD glyphs), which are decoded instead. Set only when HD
    // fonts are loaded.
    FontResolver fontResolver;

    const WexorPicaPhysicalMemoryView& View() const { return *mView; }
    const TopScreenTextureOverridePack* Pack() const { return mPack; }

private:
    bool ResolveProfileTexture(const TopScreenProfileTextureAsset& profile, wexor::ui::UiTexturePixels& out,
                               std::string* error) const;

    const WexorPicaPhysicalMemoryView* mView;
    const TopScreenTextureOverridePack* mPack;
    std::function<WexorNativeUiCustomTexture(const WexorNativeUiCustomTextureRequest&)> mResolveCustom;
    std::function<std::uint64_t()> mCustomGeneration;
    // Counted by the const Resolve, which runs on the main thread only.
    mutable WexorNativeUiTextureProviderStats mStats;
};

}  // namespace WexorNativeGame
