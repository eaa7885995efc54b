/*
 * Gets the alpha inputs of an overlay from hooks, with 0 as the answer when a hook is not set, and
 * condenses the overlay's alpha state into a version number. The version covers the stage words
 * and constants, sampler and alpha-test state, the mask rule and the texture hash.
 */
#include "frelk/wexor/grass/GrassOverlayAlpha.h"

#include "frelk/wexor/grass/GrassFnv.h"
#include "frelk/wexor/grass/GrassLeastFormHooks.h"

namespace Frelk::Wexor {

// The layout has no influence on the result; only the uniform bytes reach the hook.
std::uint64_t DecodeGrassOverlayPrimaryAlpha(const RendererDuomar::PicaVertexShaderHookLayout&,
                                             std::span<const std::uint8_t> vertexUniformBytes) {
    const GrassLeastFormHooks& hooks = GrassLeastFormTestHooks();
    return hooks.primaryAlpha ? hooks.primaryAlpha(vertexUniformBytes) : 0;
}

std::uint64_t GrassOverlayRequiredAlphaInputs(const GrassOverlayAlpha& overlay) {
    const GrassLeastFormHooks& hooks = GrassLeastFormTestHooks();
    return hooks.requiredAlphaInputs ? hooks.requiredAlphaInputs(overlay) : 0;
}

// Values are hashed in a fixed order and floats by bit pattern, so reordering the calls changes
// every version, and 0.0 and -0.0 give different ones.
std::uint64_t GrassOverlayAlphaVersion(const GrassOverlayAlpha& overlay, std::uint64_t textureHash) {
    GrassFnv fnv;
    for (const auto& stage : overlay.tevStageWords) {
        for (const std::uint32_t word : stage) {
            fnv.Add(word);
        }
    }
    for (const auto& constant : overlay.tevStageConstants) {
        for (const float value : constant) {
            fnv.Add(value);
        }
    }
    fnv.Add(overlay.wrapS);
    fnv.Add(overlay.wrapT);
    // The cast fixes each flag's share of the hash at one byte.
    fnv.Add(static_cast<std::uint8_t>(overlay.linearFilter));
    fnv.Add(static_cast<std::uint8_t>(overlay.translucent));
    fnv.Add(static_cast<std::uint8_t>(overlay.alphaTestEnabled));
    fnv.Add(overlay.alphaTestFunction);
    fnv.Add(overlay.alphaTestReference);
    fnv.Add(static_cast<std::uint8_t>(overlay.supported));
    const GrassMaskRule& rule = overlay.rule;
    fnv.Add(rule.Mode);
    fnv.Add(rule.Strength);
    fnv.Add(rule.Rule.RuleId);
    fnv.Add(rule.Rule.Channel);
    fnv.Add(rule.Rule.Wrap);
    fnv.Add(static_cast<std::uint8_t>(rule.Rule.Invert));
    // MaximumSlopeDegrees and NormalOffset are not hashed here, unlike in AddPlacementRule, so
    // overlays that differ only in those share a version.
    for (const float level : {rule.Rule.InputBlack, rule.Rule.InputWhite, rule.Rule.ResponseExponent,
                              rule.Rule.OutputBlack, rule.Rule.OutputWhite}) {
        fnv.Add(level);
    }
    fnv.Add(rule.Rule.Target.Rgba8Hash);
    fnv.Add(rule.Rule.Target.Width);
    fnv.Add(rule.Rule.Target.Height);
    fnv.Add(rule.Rule.Target.MapperSlotMask);
    fnv.Add(static_cast<std::uint64_t>(rule.Rule.ActiveRects.size()));
    for (const GrassMaskRect& rect : rule.Rule.ActiveRects) {
        for (const float bound : {rect.uMin, rect.vMin, rect.uMax, rect.vMax}) {
            fnv.Add(bound);
        }
    }
    // This hash is separate from the rule's Target.Rgba8Hash, so the same rule over another image
    // gets another version.
    fnv.Add(textureHash);
    return fnv.Value();
}

}  // namespace Frelk::Wexor
