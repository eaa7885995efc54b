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
#include <vector>

#include "game/ui_model/UiTextureProvider.h"

namespace WexorNativeGame {
class TopScreenTextureOverridePack;
class WexorPicaPhysicalMemoryView;
struct WexorPicaTextureState;
struct WexorPicaResourceSnapshot;
}  // namespace WexorNativeGame

namespace WexorNativeGame {

// One UI texture asked for: its identity, its texture description and the guest bytes it has natively.
struct WexorNativeUiCustomTextureRequest {
    std::uint32_t identity0 = 0;
    std::uint32_t identity1 = 0;
    std::array<std::uint8_t, 32> description{};
    std::span<const std::uint8_t> nativeBytes;
};

// 0 none, 1 pending (ask again later), 2 ready.
struct WexorNativeUiCustomTexture {
    std::uint8_t kind = 0;
    int width = 0;
    int height = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> pixels;  // RGBA8
};

struct WexorNativeUiCustomTextureSource {
    std::function<WexorNativeUiCustomTexture(const WexorNativeUiCustomTextureRequest&)> resolve;
    std::function<std::uint64_t()> generation;
};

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

    // Reading guest textures for the native UI is not part of this build: false with "UI textures are not
    // available in this build".
    bool Resolve(const wexor::ui::UiTextureIdentity& identity, wexor::ui::UiTexturePixels& pixels,
                 std::string* error) const override;

    // A custom texture for the request (kind 0 without a source).
    WexorNativeUiCustomTexture ResolveCustomTexture(const WexorNativeUiCustomTextureRequest& request) const {
        return mResolveCustom ? mResolveCustom(request) : WexorNativeUiCustomTexture{};
    }
    std::uint64_t CustomTextureGeneration() const { return mCustomGeneration ? mCustomGeneration() : 0; }
    bool HasCustomTextureSource() const { return static_cast<bool>(mResolveCustom); }

    // Replaces font glyph snapshots with HD glyphs; set only when HD fonts are loaded.
    FontResolver fontResolver;

    const WexorPicaPhysicalMemoryView& View() const { return *mView; }
    const TopScreenTextureOverridePack* Pack() const { return mPack; }

private:
    const WexorPicaPhysicalMemoryView* mView;
    const TopScreenTextureOverridePack* mPack;
    std::function<WexorNativeUiCustomTexture(const WexorNativeUiCustomTextureRequest&)> mResolveCustom;
    std::function<std::uint64_t()> mCustomGeneration;
};

}  // namespace WexorNativeGame
