/*
 * Estimates how brightly a surface glows under full white input and keeps such strengths per key
 * from frame to frame. PicaUnitSurfaceEmission runs the combiner program and weighs its colour by
 * the blend state's source factor. In the registry, Follow names the wanted keys, Observe gathers
 * strengths during a frame, and BeginFrame publishes both. A new key or strength is therefore
 * visible only after the next BeginFrame.
 */
#include "frelk/wexor/shadows/PicaSurfaceEmission.h"

#include <algorithm>

namespace Frelk::RendererDuomar {
namespace {

float Clamp01(float value) {
    // NaN fails both comparisons and counts as no emission.
    return value > 0.0f ? std::min(value, 1.0f) : 0.0f;
}

// One times source plus zero times destination gives the source itself, so this state is handled
// like disabled blending.
bool PlainReplacement(const NativeBlendState& blend) {
    return blend.equation_rgb == kNativeBlendEquationAdd && blend.equation_alpha == kNativeBlendEquationAdd &&
           blend.source_rgb == kNativeBlendFactorOne && blend.dest_rgb == kNativeBlendFactorZero &&
           blend.source_alpha == kNativeBlendFactorOne && blend.dest_alpha == kNativeBlendFactorZero;
}

// What the source RGB factor makes of a colour (r, g, b) with alpha a. Destination factors read as 1: the
// surface's own light is what is estimated, whatever lies behind it.
std::array<float, 3> SourceFactor(const NativeBlendState& blend, const PicaTevColor& color) {
    const float a = color[3];
    const float* k = blend.constant_color;
    switch (static_cast<NativeBlendFactor>(blend.source_rgb)) {
        case NativeBlendFactor::Zero:
            return {0.0f, 0.0f, 0.0f};
        case NativeBlendFactor::SourceColor:
            return {color[0], color[1], color[2]};
        case NativeBlendFactor::OneMinusSourceColor:
            return {1.0f - color[0], 1.0f - color[1], 1.0f - color[2]};
        case NativeBlendFactor::SourceAlpha:
        case NativeBlendFactor::SourceAlphaSaturate:
            return {a, a, a};
        case NativeBlendFactor::OneMinusSourceAlpha:
            return {1.0f - a, 1.0f - a, 1.0f - a};
        case NativeBlendFactor::ConstantColor:
            return {k[0], k[1], k[2]};
        case NativeBlendFactor::OneMinusConstantColor:
            return {1.0f - k[0], 1.0f - k[1], 1.0f - k[2]};
        case NativeBlendFactor::ConstantAlpha:
            return {k[3], k[3], k[3]};
        case NativeBlendFactor::OneMinusConstantAlpha:
            return {1.0f - k[3], 1.0f - k[3], 1.0f - k[3]};
        default:
            return {1.0f, 1.0f, 1.0f};
    }
}

}  // namespace

PicaSurfaceEmissionRegistry& PicaSurfaceEmissionRegistry::Instance() {
    static PicaSurfaceEmissionRegistry registry;
    return registry;
}

// Replaces the whole wanted set instead of adding to it, so a key left out is dropped at the next
// BeginFrame. Zero stands for no key and is skipped.
void PicaSurfaceEmissionRegistry::Follow(std::span<const std::uint64_t> keys) {
    const std::lock_guard<std::mutex> lock(mutex_);
    pending_.clear();
    for (const std::uint64_t key : keys) {
        if (key != 0) {
            pending_.insert(key);
        }
    }
}

// A key with no published strength reads as 1, which leaves a value scaled by it unchanged.
float PicaSurfaceEmissionRegistry::Strength(std::uint64_t key) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = strengths_.find(key);
    return found == strengths_.end() ? 1.0f : found->second;
}

// Observations are merged before the erase, so a strength seen for a key no longer wanted goes
// away too. A key still wanted but not observed in this frame keeps its earlier strength.
void PicaSurfaceEmissionRegistry::BeginFrame() {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [key, strength] : observations_) {
        strengths_[key] = strength;
    }
    std::erase_if(strengths_, [&](const auto& entry) { return !pending_.contains(entry.first); });
    observations_.clear();
    followed_ = pending_;
}

bool PicaSurfaceEmissionRegistry::Follows(std::uint64_t key) const {
    return key != 0 && followed_.contains(key);
}

// Several draws may share a key, and the brightest counts: 0.3, then 0.7, then 0.5 leaves 0.7.
void PicaSurfaceEmissionRegistry::Observe(std::uint64_t key, float strength) {
    const auto [entry, inserted] = observations_.try_emplace(key, strength);
    if (!inserted) {
        entry->second = std::max(entry->second, strength);
    }
}

// White textures and lights make the result the most these inputs pass at unit level, while the
// constants and buffer colour stay the draw's own. A colour of (0.5, 0.25, 0) with alpha 0.5 under
// a source alpha factor gives a strength of 0.25.
float PicaUnitSurfaceEmission(const PicaTevProgram& program, const std::array<std::array<float, 4>, 6>& constants,
                              const std::array<float, 4>& bufferColor, const NativeBlendState& blend) {
    PicaTevInputs inputs;
    const PicaTevColor white{1.0f, 1.0f, 1.0f, 1.0f};
    inputs.primary = white;
    inputs.primary_fragment = white;
    inputs.secondary_fragment = white;
    inputs.textures.fill(white);
    inputs.constants = constants;
    inputs.buffer_color = bufferColor;
    const PicaTevColor color = EvaluatePicaTevProgram(program, inputs);
    const std::array<float, 3> factor = blend.enabled == 0 || PlainReplacement(blend)
                                            ? std::array<float, 3>{1.0f, 1.0f, 1.0f}
                                            : SourceFactor(blend, color);
    float strength = 0.0f;
    for (std::size_t c = 0; c < 3; ++c) {
        strength = std::max(strength, Clamp01(color[c] * factor[c]));
    }
    return strength;
}

}  // namespace Frelk::RendererDuomar
