#pragma once
// Which reflection material a catalog texture has: finding, assigning and removing the rule of
// `Effects.Reflections.Materials` for a texture. A rule
// stored with width or height 0 matches that texture at any size; an exact size match wins.
#include <string_view>

#include "frelk/wexor/settings/records/EffectsSettings.h"
#include "frelk/wexor/texture_packs/TextureCatalog.h"

namespace Frelk::Wexor {

// The first rule of the texture's hash and size, else the first of its hash with each of width and
// height 0 or equal; null when none.
ReflectionMaterialRule* FindReflectionTextureRule(EffectsSettings& effects, const TextureCatalogEntry& entry);
const ReflectionMaterialRule* FindReflectionTextureRule(const EffectsSettings& effects,
                                                        const TextureCatalogEntry& entry);

// Gives the texture the profile with its default reflectivity and roughness: the existing rule is
// pinned to the texture's size (and its mapper mask set to all slots if it had none), else a rule is
// appended with the smallest free positive id and all three mapper slots. Always true.
bool AssignTextureReflectionProfile(EffectsSettings& effects, const TextureCatalogEntry& entry,
                                    ReflectionMaterialProfile profile);

// Removes every rule of the texture's hash whose width and height are each 0 or equal, keeping the
// order of the others; true when one was removed.
bool RemoveTextureReflectionProfile(EffectsSettings& effects, const TextureCatalogEntry& entry);

// "WATER", "METAL" or "POLISHED"; "CUSTOM" for any other value.
std::string_view ReflectionMaterialProfileName(ReflectionMaterialProfile profile);

}  // namespace Frelk::Wexor
