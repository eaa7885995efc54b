#pragma once

// Structural scenarios: a catalog, prepared outside the program, of recipes that drive the game to one
// entrance of one scene and let it run there for a capture, with the guest addresses and PlayState offsets
// through which the scenario bootstrap asks the game to change scene and watches it do so.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace WexorNativeGame {

inline constexpr const char* kNativeScenarioCatalogFormat = "wexor_structural_scenario_catalog_v2";

struct NativeScenarioRuntimeContract {
    std::uint32_t request_transition_function = 0;
    std::uint32_t prepare_transition_effect_function = 0;
    std::uint32_t direct_call_return_address = 0;
    std::uint32_t current_entrance_address = 0;
    std::uint32_t play_scene_id_offset = 0;
    std::uint32_t pending_entrance_offset = 0;
    std::uint32_t pending_trigger_offset = 0;  // carried, not used
    std::uint32_t transition_effect_offset = 0;
    std::uint8_t transition_trigger = 0;
    std::string accepted_transition_identity;
    std::string native_departure_completion;
};

struct NativeScenarioRecipe {
    std::string id;
    std::string category;
    std::uint16_t entrance_index = 0;
    std::uint8_t scene_id = 0;
    std::uint8_t local_entrance_index = 0;
    std::uint16_t field = 0;
    std::string scene_path;
    std::string scene_source_basename;
    std::string scene_index_symbol;
    std::string semantic_scene;
    std::string validation_status;
    std::string reference_kinds;
    std::uint32_t reference_use_count = 0;
    std::uint32_t setup_count = 0;
    std::uint32_t gameplay_setup_count = 0;
    std::uint32_t cutscene_setup_count = 0;
    std::uint32_t spawn_count = 0;
    std::uint32_t transition_actor_count = 0;
    std::uint32_t light_setting_count = 0;
    std::uint32_t cutscene_reference_count = 0;
    std::uint32_t actor_placement_count = 0;
    std::uint32_t decoded_light_record_count = 0;
    std::uint32_t cutscene_source_count = 0;
    std::uint32_t unresolved_command_count = 0;
    std::uint32_t settle_frames = 0;
    std::uint32_t capture_frames = 0;
    std::uint32_t ready_timeout_guest_frames = 0;
};

struct NativeScenarioCatalog {
    std::string path;  // absolute and lexically normal
    std::string source_policy;
    NativeScenarioRuntimeContract runtime_contract;
    std::vector<NativeScenarioRecipe> recipes;  // in file order
    std::uint32_t recipe_count = 0;
    std::uint32_t unique_scene_count = 0;
};

// The member's non-empty string; otherwise throws "scenario catalog field is missing: " + key. A value that
// is not an object lacks every key.
std::string RequiredString(const nlohmann::json& object, const char* key);

// The member's unsigned integer token in T; throws "scenario catalog field is too large: " + key above the
// maximum and "scenario catalog field is missing: " + key when it is absent or of another JSON type.
template <typename T>
T RequiredUnsigned(const nlohmann::json& object, const char* key, std::uint64_t maximum) {
    if (!object.is_object()) {
        throw std::runtime_error(std::string("scenario catalog field is missing: ") + key);
    }
    const auto member = object.find(key);
    if (member == object.end() || !member->is_number_unsigned()) {
        throw std::runtime_error(std::string("scenario catalog field is missing: ") + key);
    }
    const std::uint64_t value = member->get<std::uint64_t>();
    if (value > maximum) {
        throw std::runtime_error(std::string("scenario catalog field is too large: ") + key);
    }
    return static_cast<T>(value);
}

extern template std::uint32_t RequiredUnsigned<std::uint32_t>(const nlohmann::json&, const char*, std::uint64_t);
extern template std::uint16_t RequiredUnsigned<std::uint16_t>(const nlohmann::json&, const char*, std::uint64_t);
extern template std::uint8_t RequiredUnsigned<std::uint8_t>(const nlohmann::json&, const char*, std::uint64_t);

// Reads and checks the catalog file; throws std::runtime_error (or the JSON library's exception for a
// syntax error or a missing section) and returns nothing partial.
NativeScenarioCatalog LoadNativeScenarioCatalog(const std::filesystem::path& path);
// The same checks over a document's text, as if read from path.
NativeScenarioCatalog ParseNativeScenarioCatalog(std::string_view text, const std::filesystem::path& path);
// The recipe whose id equals id byte for byte, or null.
const NativeScenarioRecipe* FindNativeScenarioRecipe(const NativeScenarioCatalog& catalog, const std::string& id);

}  // namespace WexorNativeGame
