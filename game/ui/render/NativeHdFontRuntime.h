#pragma once

// HD font coverage: glyph surfaces of the game's fonts drawn at a higher resolution, replacing the
// game's own font textures when the PICA path takes a snapshot of them. This build reads no coverage
// packs, so Load always fails (the session then runs with the game's fonts) and Resolve changes nothing.

#include <cstdint>
#include <filesystem>
#include <string>

namespace wexor::recomp::a32 {
struct GuestState;
}

namespace WexorNativeGame {

class NativeA32Memory;

class WexorPicaPhysicalMemoryView;
struct WexorPicaTextureState;
struct WexorPicaResourceSnapshot;

// The game's font routines that HD fonts replace.
inline constexpr std::uint32_t kNativeVglA4Blit = 0x2D2504;
inline constexpr std::uint32_t kNativeVglLookup = 0x2D2674;

class NativeHdFontRuntime {
public:
    // False with "HD font coverage packs are not available in this build".
    bool Load(const std::filesystem::path& path, std::string* error, const std::string* weight);
    void Reset() {}
    void Resolve(const WexorPicaPhysicalMemoryView& view, const WexorPicaTextureState& texture,
                 WexorPicaResourceSnapshot& snapshot) const;
    // The block-entry policy's calls at the game's glyph blit and glyph lookup. Without a pack there is no
    // HD style to select, so neither changes anything.
    void ObserveBlit(const wexor::recomp::a32::GuestState& /*guest*/, NativeA32Memory& /*memory*/) {}
    void ObserveLookup(const wexor::recomp::a32::GuestState& /*guest*/, NativeA32Memory& /*memory*/) {}
    // The pack offers a choice of dialogue font weights.
    bool DialogueFontChoicesAvailable() const { return false; }
    // The output height in pixels, stored by the host frame every frame (at least 1): sharper glyphs only
    // pay off on a tall enough output.
    void SetOutputHeight(std::uint32_t height) { outputHeight_ = height > 0 ? height : 1; }
    std::uint32_t OutputHeight() const { return outputHeight_; }

private:
    std::uint32_t outputHeight_ = 1;
};

}  // namespace WexorNativeGame
