#pragma once
// Reads the two rule arrays of a grass block: the placement rules ("Sources", "Rules" before schema 10)
// and the mask rules ("Masks"). Each list is capped at 256 entries; ids, duplicates and ranges are left
// to validation, except that mask rules are brought into range as they are read. Private to the
// settings JSON code.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "SettingsFieldReaders.h"
#include "frelk/wexor/settings/records/GrassTextureRules.h"

namespace Frelk::Wexor {

// The key of the placement rule array in a block of schema `version`.
std::string_view GrassPlacementRulesKey(std::uint32_t version);

// Applies the members of one rule object to `start` and returns it. Issues name the rule as
// "<basePath>.<arrayKey>[<index>]". Blocks before schema 11 give the levels as "Minimum", "Maximum" and
// "Gamma", and no output levels.
GrassPlacementRule DeserializeGrassRule(const nlohmann::json& rule, std::size_t index, std::string_view basePath,
                                        std::string_view arrayKey, std::uint32_t version,
                                        GraphicsSettingsLoadResult& result, GrassPlacementRule start);

// Replaces the mask list with the block's "Masks" (empty when there are none). Each element is a JSON
// merge patch over a written new mask rule, so a key an element leaves out keeps its starting value.
void ReadGrassMaskRules(const SettingsObjectReader& grass, std::vector<GrassMaskRule>& masks);

// Replaces the placement rules with those of `rules`, the block's member under `key` (null when
// absent); a block without a usable array keeps the rules it had.
void ReadGrassPlacementRules(const SettingsObjectReader& grass, std::string_view key, const nlohmann::json* rules,
                             std::uint32_t version, std::vector<GrassPlacementRule>& sources);

}  // namespace Frelk::Wexor
