#pragma once
// Which reflection material a draw's textures call for: the settings' reflection material rules matched
// against the draw's texture identities. The lowest matching texture unit decides (the base texture), and
// a rule's overrides are kept within range, falling back to its material kind's defaults when not finite.
#include <cstdint>
#include <span>

#include "frelk/wexor/settings/records/ReflectionMaterials.h"

namespace Frelk::Wexor {

// One texture of a draw as the rules see it.
struct ReflectionMaterialTextureIdentity {
    std::uint64_t textureHash = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t unit = 0;
};

// The material a draw resolved to; `valid` is false when no rule matched any texture.
struct ResolvedReflectionMaterialProfile {
    std::uint32_t ruleId = 0;
    std::uint64_t textureHash = 0;
    std::uint8_t unit = 0;
    ReflectionMaterialProfile materialKind = ReflectionMaterialProfile::Water;
    float reflectivity = 0.0f;  // 0..1
    float roughness = 0.0f;     // 0.02..1
    bool valid = false;
};

// A rule matches a texture with its non-zero hash, a unit (0..7) in its unit mask and its size where the
// rule names one (0 = any). Each texture takes its first matching rule in rule order.
ResolvedReflectionMaterialProfile ResolveReflectionMaterialProfile(
    std::span<const ReflectionMaterialRule> rules, std::span<const ReflectionMaterialTextureIdentity> textures);

}  // namespace Frelk::Wexor
