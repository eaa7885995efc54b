#pragma once
// Which grass source rule a catalog texture has: finding it, making the texture a grass source and
// taking it out again. A
// rule stored with width or height 0 matches that texture at any size; an exact size match wins.
#include "frelk/wexor/settings/records/InteractiveGrassSettings.h"
#include "frelk/wexor/texture_packs/TextureCatalog.h"

namespace Frelk::Wexor {

// The first source rule of the texture's hash and size, else the first of its hash with each of width
// and height 0 or equal; null when none.
GrassPlacementRule* FindGrassTextureRule(InteractiveGrassSettings& settings, const TextureCatalogEntry& entry);
const GrassPlacementRule* FindGrassTextureRule(const InteractiveGrassSettings& settings,
                                               const TextureCatalogEntry& entry);

// Makes the texture a grass source. An existing rule is pinned to the texture's size (and its mapper
// mask set to all slots if it had none); false when that changed nothing. Otherwise a rule with the new
// source defaults is appended under the smallest free positive id and, when grass is off, the Medium
// quality with a gentle wind is switched on so that the grass shows; true.
bool AssignTextureToGrass(InteractiveGrassSettings& settings, const TextureCatalogEntry& entry);

// Removes every source rule of the texture's hash whose width and height are each 0 or equal, keeping
// the order of the others; true when one was removed.
bool RemoveTextureFromGrass(InteractiveGrassSettings& settings, const TextureCatalogEntry& entry);

}  // namespace Frelk::Wexor
