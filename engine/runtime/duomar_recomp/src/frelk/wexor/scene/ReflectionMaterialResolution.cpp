// Reflection material rules matched against a draw's textures.
#include "frelk/wexor/scene/ReflectionMaterialResolution.h"

#include <algorithm>
#include <cmath>

namespace Frelk::Wexor {

namespace {

constexpr std::uint8_t kLastRuleUnit = 7;

// A rule with a zero content hash matches nothing, while a zero width or height accepts any size.
// The unit is checked before the shift, which would be undefined for a 32-bit value from 32 up.
// With a slot mask of 5, units 0 and 2 pass and unit 1 does not.
bool Matches(const ReflectionMaterialRule& rule, const ReflectionMaterialTextureIdentity& texture) {
    const ReflectionMaterialTarget& target = rule.Target;
    return target.ContentHash != 0 && target.ContentHash == texture.textureHash && texture.unit <= kLastRuleUnit &&
           ((static_cast<std::uint32_t>(target.MapperSlotMask) >> texture.unit) & 1u) != 0 &&
           (target.Width == 0 || target.Width == texture.width) &&
           (target.Height == 0 || target.Height == texture.height);
}

// A non-finite value stands for "use the profile's default", while a finite one is forced into the
// range: a roughness of 0 becomes 0.02, and NaN takes the fallback.
float Override(float value, float fallback, float low, float high) {
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

}  // namespace

ResolvedReflectionMaterialProfile ResolveReflectionMaterialProfile(
    std::span<const ReflectionMaterialRule> rules, std::span<const ReflectionMaterialTextureIdentity> textures) {
    const ReflectionMaterialRule* bestRule = nullptr;
    const ReflectionMaterialTextureIdentity* bestTexture = nullptr;
    for (const ReflectionMaterialTextureIdentity& texture : textures) {
        // Rule order decides only within one texture, where the first match wins. Between textures
        // the lowest unit wins, even if its rule comes later in the list.
        const auto rule = std::find_if(rules.begin(), rules.end(), [&](const ReflectionMaterialRule& candidate) {
            return Matches(candidate, texture);
        });
        // Strictly lower units only, so that on equal units the earlier texture stays.
        if (rule != rules.end() && (bestTexture == nullptr || texture.unit < bestTexture->unit)) {
            bestRule = &*rule;
            bestTexture = &texture;
        }
    }
    ResolvedReflectionMaterialProfile profile;
    if (bestRule == nullptr) {
        return profile;
    }
    const ReflectionMaterialParameters defaults = DefaultReflectionMaterialParameters(bestRule->Profile);
    profile.ruleId = bestRule->RuleId;
    profile.textureHash = bestTexture->textureHash;
    profile.unit = bestTexture->unit;
    profile.materialKind = bestRule->Profile;
    profile.reflectivity = Override(bestRule->Reflectivity, defaults.reflectivity, 0.0f, 1.0f);
    profile.roughness = Override(bestRule->Roughness, defaults.roughness, 0.02f, 1.0f);
    // Set on the matched path alone; the early return above leaves the field at its initial value.
    profile.valid = true;
    return profile;
}

}  // namespace Frelk::Wexor
