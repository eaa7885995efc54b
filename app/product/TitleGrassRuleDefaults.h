#pragma once

// The title's built-in interactive-grass rules: which of the game's textures bear grass, read from which
// colour channel and value range. The window session installs them as the graphics settings' title
// defaults, and the product information publishes them.

#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace WexorNativeGame {

// The built-in text, of the form {"Grass": {"Sources": [...]}}: a merge patch for a "Graphics" block.
std::string_view WexorTitleGrassRuleText();

// {"Sources": the 25 rules in their built-in order, "Masks": []}; a new document on every call.
nlohmann::json WexorTitleGrassRuleDefaults();

}  // namespace WexorNativeGame
