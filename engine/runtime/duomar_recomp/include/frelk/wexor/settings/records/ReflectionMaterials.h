#pragma once
// Per-texture reflection materials: which texture reflects, with which profile, and how strongly.
// Each profile has default reflectivity and roughness; a profile outside the table (or Custom) gets
// the neutral defaults, and is kept as it is so that validation can see and repair it.
#include <cstddef>
#include <cstdint>

namespace Frelk::Wexor {

// Validation cuts longer lists of reflection materials to this many rules.
inline constexpr std::size_t kMaximumReflectionMaterialRules = 256;

enum class ReflectionMaterialProfile : std::uint8_t {
    Water = 0,
    Metal = 1,
    Polished = 2,
    Custom = 3,
};

struct ReflectionMaterialParameters {
    float reflectivity = 0.0f;
    float roughness = 0.0f;
};

struct ReflectionMaterialTarget {
    std::uint64_t ContentHash = 0;
    std::uint16_t Width = 0;
    std::uint16_t Height = 0;
    std::uint8_t MapperSlotMask = 0;
};

struct ReflectionMaterialRule {
    std::uint32_t RuleId = 0;
    ReflectionMaterialTarget Target;
    ReflectionMaterialProfile Profile = ReflectionMaterialProfile::Water;
    float Reflectivity = 0.0f;
    float Roughness = 0.0f;
};

ReflectionMaterialParameters DefaultReflectionMaterialParameters(ReflectionMaterialProfile profile);

// Stores the profile unchanged and sets reflectivity and roughness to its defaults.
void ApplyReflectionMaterialProfileDefaults(ReflectionMaterialRule& rule, ReflectionMaterialProfile profile);

}  // namespace Frelk::Wexor
