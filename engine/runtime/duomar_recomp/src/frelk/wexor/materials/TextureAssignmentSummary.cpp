/*
 * Looks a catalog texture up in the grass and the reflection rules and reports both results in one
 * value, without changing the settings.
 */
#include "frelk/wexor/materials/TextureAssignmentSummary.h"

#include "frelk/wexor/materials/TextureGrassRules.h"
#include "frelk/wexor/materials/TextureReflectionRules.h"

namespace Frelk::Wexor {

TextureAssignmentSummary DescribeTextureAssignments(const GraphicsSettings& settings,
                                                    const TextureCatalogEntry& entry) {
    TextureAssignmentSummary summary;
    summary.grassSource = FindGrassTextureRule(settings.Grass, entry) != nullptr;
    // Without a rule the profile keeps its default, so it means something only when
    // hasReflectionProfile is true.
    if (const ReflectionMaterialRule* rule = FindReflectionTextureRule(settings.Effects, entry)) {
        summary.reflectionProfile = rule->Profile;
        summary.hasReflectionProfile = true;
    }
    return summary;
}

}  // namespace Frelk::Wexor
