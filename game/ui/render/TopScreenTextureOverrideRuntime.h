#pragma once

// Applies the single-screen texture override pack to the textures the game draws itself through the PICA
// path: once per host frame it learns where the game's pause-shared textures live, and the submission
// queue lets it rewrite a texture's bytes (a private copy; guest memory is never changed) when it decodes
// one at such a place. Places stay bound for the whole run: a texture the game moved away leaves an old
// binding behind, which the size check and the pack's hash check keep harmless.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// One bound PICA physical address.
struct TopScreenTextureOverrideTargetStats {
    std::uint32_t physical_address = 0;
    std::uint32_t guest_surface_address = 0;  // latest binding
    std::uint64_t byte_count = 0;             // base level, latest binding
    std::vector<std::string> semantic_names;  // first-binding order, no duplicates
    std::uint32_t last_width = 0;
    std::uint32_t last_height = 0;
    std::uint32_t last_format = 0;
    std::uint64_t last_payload_hash = 0;  // before the pack was applied
    std::uint64_t payload_checks = 0;
    std::uint64_t applied = 0;
    std::uint64_t already_applied = 0;
    std::uint64_t no_match = 0;
};

class TopScreenTextureOverrideRuntime {
public:
    // Both are borrowed.
    TopScreenTextureOverrideRuntime(const TopScreenTextureOverridePack& pack, const WexorPicaPhysicalMemoryView& view);

    // At the start of every host frame, after the bridge began it: binds every encoding size of every
    // pause-shared texture the game has loaded, under its translated and under its literal address.
    void Observe(const WexorNativeUiLifecycleBridge& bridge);
    void Bind(std::uint32_t physicalAddress, std::uint32_t guestSurfaceAddress, std::uint64_t byteCount,
              std::string_view semanticName);
    // The submission queue's texture-payload transform: may rewrite the base level in place.
    void Transform(const WexorPicaTextureState& texture, std::span<std::uint8_t> baseLevel);

    const TopScreenTextureOverrideStats& Stats() const { return mStats; }
    // Copies, ascending by physical address.
    std::vector<TopScreenTextureOverrideTargetStats> TargetStats() const;

private:
    const TopScreenTextureOverridePack* mPack;
    const WexorPicaPhysicalMemoryView* mView;
    std::unordered_map<std::uint32_t, TopScreenTextureOverrideTargetStats> mTargets;
    TopScreenTextureOverrideStats mStats;
};

}  // namespace WexorNativeGame
