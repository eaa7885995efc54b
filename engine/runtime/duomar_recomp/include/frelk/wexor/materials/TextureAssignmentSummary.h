#pragma once
// What a catalog texture is used for in the settings: a grass source, a reflection material, both or
// neither. The texture browsers show it beside the selected texture.
#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "frelk/wexor/texture_packs/TextureCatalog.h"

namespace Frelk::Wexor {

struct TextureAssignmentSummary {
    bool grassSource = false;  // a grass source rule matches the texture
    ReflectionMaterialProfile reflectionProfile = ReflectionMaterialProfile::Water;  // of the matching rule
    bool hasReflectionProfile = false;
};

TextureAssignmentSummary DescribeTextureAssignments(const GraphicsSettings& settings, const TextureCatalogEntry& entry);

}  // namespace Frelk::Wexor
