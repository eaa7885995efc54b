#pragma once

// The product information that the tool modes print: the runtime's identity, the source revision it was
// built from, the title-module interface it needs and whether a module offering it is present, the
// features it carries, and the product's default graphics configuration (the Enhanced preset with the
// title's grass rules, a 1280 x 720 output). Keys come out in ascending byte order, indented by two
// spaces, followed by a line feed. Nothing is reported here: errors of the settings functions or of the
// JSON library reach the caller as exceptions; a missing or unusable title module is no error.

#include <iosfwd>

#include <nlohmann/json_fwd.hpp>

#include "frelk/wexor/settings/records/GraphicsSettings.h"

namespace WexorNativeGame {

inline constexpr const char* kKesTroweProductInfoFormat = "kestrowe_product_info_v1";
// The whole-program title interface version the runtime requires.
inline constexpr int kWholeAotPluginAbi = 2;

// The build's source revision: 40 lower-case hexadecimal characters, all zeros outside a git checkout.
const char* KesTroweSourceCommit();

// {"Graphics": ...}: `preset` with the title's grass rules merged into its "Grass" block (the rule list
// replaces the preset's whole), the saved grass block equal to it, decoded and validated over the preset,
// and the output set to 1280 x 720. The product's default is the built-in Enhanced preset.
nlohmann::json KesTroweDefaultGraphicsConfig(const Frelk::Wexor::GraphicsSettings& preset);

// The whole document; "private_title_loaded" asks the title-module loader.
nlohmann::json KesTroweProductInfo();

void WriteKesTroweProductInfo(std::ostream& out);

}  // namespace WexorNativeGame
