#pragma once
// The editor of one catalog texture's reflection material: its profile, reflectivity, roughness and
// the PICA texture units it matches on. At least one unit stays enabled.
//
// GUI thread only.
#include "frelk/wexor/settings/records/EffectsSettings.h"
#include "frelk/wexor/texture_packs/TextureCatalog.h"

namespace Frelk::Wexor {

// Edits the texture's rule in `effects`; nothing and false when it has none. True when it changed.
bool DrawReflectionMaterialControls(const TextureCatalogEntry& entry, EffectsSettings& effects);

}  // namespace Frelk::Wexor
