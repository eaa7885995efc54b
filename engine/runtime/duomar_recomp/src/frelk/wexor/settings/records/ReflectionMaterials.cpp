// Reflection materials: profile defaults and lookup by texture.

#include "frelk/wexor/settings/records/ReflectionMaterials.h"

namespace Frelk::Wexor {

ReflectionMaterialParameters DefaultReflectionMaterialParameters(ReflectionMaterialProfile profile) {
    switch (profile) {
        case ReflectionMaterialProfile::Water:
            return {0.78f, 0.10f};
        case ReflectionMaterialProfile::Metal:
            return {0.88f, 0.22f};
        case ReflectionMaterialProfile::Polished:
            return {0.58f, 0.32f};
        default:
            // Custom, and any value a stored block may carry beyond the table.
            return {0.65f, 0.35f};
    }
}

void ApplyReflectionMaterialProfileDefaults(ReflectionMaterialRule& rule, ReflectionMaterialProfile profile) {
    const ReflectionMaterialParameters parameters = DefaultReflectionMaterialParameters(profile);
    rule.Profile = profile;
    rule.Reflectivity = parameters.reflectivity;
    rule.Roughness = parameters.roughness;
}

}  // namespace Frelk::Wexor
