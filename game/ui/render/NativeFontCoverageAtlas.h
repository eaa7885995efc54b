#pragma once

// An 8-bit alpha surface at HD scale onto which HD glyphs are blitted in native-cell coordinates. It is
// copy-on-write: a snapshot shares the pixels as they are, and the next write copies them first, so a
// snapshot never changes and identical blits cost no copy and no new generation.

#include <cstdint>
#include <memory>
#include <vector>

namespace WexorNativeGame {

struct NativeFontCoverage;

inline constexpr std::uint32_t kNativeFontCoverageAtlasMaxSize = 4096;
inline constexpr std::uint32_t kNativeFontCoverageAtlasMaxScale = 32;
inline constexpr std::uint64_t kNativeFontCoverageAtlasMaxBytes = 33'554'432;

struct NativeFontCoverageAtlasSnapshot {
    std::uint64_t key = 0;
    std::uint64_t generation = 0;
    std::uint32_t width = 0;   // HD pixels
    std::uint32_t height = 0;  // HD pixels
    std::shared_ptr<const std::vector<std::uint8_t>> pixels;
};

class NativeFontCoverageAtlas {
public:
    // A new zeroed surface of width × height native pixels; false (and nothing changed) for a zero key,
    // size or scale, a side above 4096, a scale above 32 or more than 32 MiB of pixels.
    bool Reset(std::uint64_t key, std::uint32_t width, std::uint32_t height, std::uint32_t scale);
    // The native rectangle lies on the surface.
    bool Fits(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) const;
    // Unshares the pixels from any snapshot; counts a generation.
    void MakeWritable();
    // Draws the HD glyph of the native glyph at `offset` with its native cell at (x, y); writes (and counts a
    // generation) only when some pixel changes. False for an unknown glyph, another scale, no surface or a
    // cell that does not fit.
    bool Blit(const NativeFontCoverage& coverage, std::uint32_t offset, std::uint32_t x, std::uint32_t y);
    // Zeroes the native rectangle; writes only when some pixel in it is set. False without a surface or
    // when the rectangle does not fit.
    bool Clear(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h);
    NativeFontCoverageAtlasSnapshot Snapshot() const;

    std::uint64_t Key() const { return key_; }
    std::uint64_t Generation() const { return generation_; }
    std::uint32_t Width() const { return width_; }
    std::uint32_t Height() const { return height_; }
    std::uint32_t Scale() const { return scale_; }

private:
    std::uint64_t key_ = 0;
    std::uint64_t generation_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t scale_ = 0;
    std::shared_ptr<std::vector<std::uint8_t>> pixels_;
};

}  // namespace WexorNativeGame
