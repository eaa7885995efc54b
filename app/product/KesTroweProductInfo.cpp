/*
 * Builds the product information as one JSON object and prints it. Fixed identity strings and
 * feature flags are joined on each call by the title-module loader's answer and a graphics
 * configuration derived from the Enhanced preset. That configuration goes through the settings
 * decoder and back to JSON, so the output shows the settings as decoded, not the raw merge.
 */
#include "app/product/KesTroweProductInfo.h"

#include <ostream>

#include <nlohmann/json.hpp>

#include "app/SourceCommit.h"
#include "app/launch/ProductIdentity.h"
#include "app/product/TitleGrassRuleDefaults.h"
#include "frelk/wexor/settings/decoding/GraphicsSettingsDecoding.h"
#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"
#include "frelk/wexor/settings/service/GraphicsSettingsService.h"
#include "runtime/guest/module/TitleModuleLoader.h"

namespace WexorNativeGame {

const char* KesTroweSourceCommit() {
    return kKesTroweSourceCommit;
}

nlohmann::json KesTroweDefaultGraphicsConfig(const Frelk::Wexor::GraphicsSettings& preset) {
    nlohmann::json graphics = Frelk::Wexor::SerializeGraphicsSettings(preset);
    // A merge patch replaces arrays whole but merges objects member by member, so "Grass" members
    // that the rule text does not name keep the preset's values.
    graphics.merge_patch(nlohmann::json::parse(WexorTitleGrassRuleText()));
    // Has to follow the merge; taken earlier, the saved block would hold the preset's rules
    // instead of the title's.
    graphics["GrassSavedPreset"] = graphics["Grass"];
    Frelk::Wexor::GraphicsSettings settings = Frelk::Wexor::DeserializeGraphicsSettings(graphics, preset).Settings;
    // Set after decoding, so the output size does not depend on the preset or on the decoder.
    settings.Output.Width = 1280;
    settings.Output.Height = 720;
    return {{"Graphics", Frelk::Wexor::SerializeGraphicsSettings(settings)}};
}

nlohmann::json KesTroweProductInfo() {
    const Frelk::Wexor::GraphicsSettings enhanced =
        Frelk::Wexor::GraphicsSettingsService::Preset(Frelk::Wexor::GraphicsPreset::Enhanced);
    return {
        {"application_id", kProductApplicationId},
        {"application_name", kProductApplicationName},
        {"capabilities",
         {{"developer_tools", false},
          {"experimental_global_illumination", false},
          {"f1", true},
          {"nri", true},
          {"topscreen", true}}},
        {"default_config", KesTroweDefaultGraphicsConfig(enhanced)},
        {"default_ui_profile", "topscreen"},
        {"format", kKesTroweProductInfoFormat},
        {"private_title_loaded", WexorWholeAotPluginV2Available()},
        {"runtime", kProductRuntimeName},
        {"source_commit", KesTroweSourceCommit()},
        {"whole_aot_plugin_abi", kWholeAotPluginAbi},
    };
}

void WriteKesTroweProductInfo(std::ostream& out) {
    // The whole text is produced before the first byte is written, so an exception while building
    // it leaves the stream untouched.
    out << KesTroweProductInfo().dump(2) << '\n';
}

}  // namespace WexorNativeGame
