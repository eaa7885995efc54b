// The value rules of the reflection settings and their materials.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "EffectsValueRules.h"
#include "SettingsValueRules.h"
#include "frelk/wexor/settings/json/SettingsNames.h"

namespace Frelk::Wexor {
namespace {

void NormalizeMaterial(ReflectionMaterialRule& material) {
    // Custom is what a profile the tables do not know stood for: its parameters are the user's own.
    KeepInTable(material.Profile, kMaterialProfileNames, ReflectionMaterialProfile::Custom);
    KeepMapperSlots(material.Target.MapperSlotMask);
    const ReflectionMaterialParameters defaults = DefaultReflectionMaterialParameters(material.Profile);
    if (!std::isfinite(material.Reflectivity)) material.Reflectivity = defaults.reflectivity;
    if (!std::isfinite(material.Roughness)) material.Roughness = defaults.roughness;
    Clamp(material.Reflectivity, 0.0f, 1.0f, defaults.reflectivity);
    Clamp(material.Roughness, 0.02f, 1.0f, defaults.roughness);
}

}  // namespace

bool NormalizeReflectionValues(ReflectionSettings& reflections) {
    static const ReflectionSettings kDefaults;
    KeepInTable(reflections.Mode, kReflectionNames, kDefaults.Mode);
    Clamp(reflections.Strength, 0.0f, 2.0f, kDefaults.Strength);
    Clamp(reflections.MaxDistance, 10.0f, 10000.0f, kDefaults.MaxDistance);
    Clamp(reflections.Thickness, 0.1f, 100.0f, kDefaults.Thickness);
    Clamp(reflections.EdgeFade, 0.001f, 0.5f, kDefaults.EdgeFade);
    reflections.MaxSteps = std::clamp<std::uint8_t>(reflections.MaxSteps, 8, 64);
    Clamp(reflections.RoughnessBias, -0.5f, 0.5f, kDefaults.RoughnessBias);
    AtMost<std::uint8_t>(reflections.DebugView, 4);

    const bool truncated = Truncate(reflections.Materials, kMaximumReflectionMaterialRules);
    // Material ids are internal: replacing one is not worth telling the user.
    MakeRuleIdsUnique(reflections.Materials);
    for (ReflectionMaterialRule& material : reflections.Materials)
        NormalizeMaterial(material);
    return truncated;
}

}  // namespace Frelk::Wexor
