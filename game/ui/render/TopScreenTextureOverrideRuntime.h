#pragma once

// Applies the single-screen texture override pack to the textures the game draws itself through the PICA
// path: once per host frame it learns where the game's pause-shared textures live, and the submission
// queue lets it rewrite a texture's bytes (a private copy; guest memory is never changed) when it decodes
// one at such a place. The bridge reports no pause-shared texture in this build, so no place is ever
// known and every payload passes unchanged and uncounted.

#include <cstdint>
#include <span>

namespace WexorNativeGame {

class TopScreenTextureOverridePack;
class WexorNativeUiLifecycleBridge;
class WexorPicaPhysicalMemoryView;
struct WexorPicaTextureState;

struct TopScreenTextureOverrideStats {
    std::uint64_t observe_calls = 0;
    std::uint64_t identities_observed = 0;
    std::uint64_t target_bindings = 0;
    std::uint64_t payload_checks = 0;
    std::uint64_t applied = 0;
    std::uint64_t already_applied = 0;
    std::uint64_t no_match = 0;
};

class TopScreenTextureOverrideRuntime {
public:
    // Both are borrowed.
    TopScreenTextureOverrideRuntime(const TopScreenTextureOverridePack& pack, const WexorPicaPhysicalMemoryView& view)
        : mPack(&pack), mView(&view) {}

    // At the start of every host frame, after the bridge began it.
    void Observe(const WexorNativeUiLifecycleBridge& bridge);
    // The submission queue's texture-payload transform: may rewrite the base level in place.
    void Transform(const WexorPicaTextureState& texture, std::span<std::uint8_t> baseLevel);

    const TopScreenTextureOverrideStats& Stats() const { return mStats; }

private:
    const TopScreenTextureOverridePack* mPack;
    const WexorPicaPhysicalMemoryView* mView;
    TopScreenTextureOverrideStats mStats;
};

}  // namespace WexorNativeGame
