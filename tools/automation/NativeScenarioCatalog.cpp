/*
 * Turns a JSON scenario catalog into checked in-memory recipes and a runtime contract, or throws.
 * Loading reads the file's text and hands it to the parser, which checks the format name first,
 * then fills the contract, reads each recipe through ReadRecipe and finally compares the totals.
 * Because the catalog is returned only after the last check, callers never see a half-read one.
 * Found recipes are pointers into that catalog, so it has to outlive them.
 */
#include "tools/automation/NativeScenarioCatalog.h"

#include <fstream>
#include <iterator>
#include <set>

#include "vuri/resource/BoundedJson.h"

namespace WexorNativeGame {
namespace {

using nlohmann::json;

// These limits are 64-bit so that a value is compared before it is narrowed: 65536 in a 16-bit
// field is rejected and does not turn into 0.
constexpr std::uint64_t kMax32 = 0xFFFFFFFFull;
constexpr std::uint64_t kMax16 = 0xFFFFull;
constexpr std::uint64_t kMax8 = 0xFFull;

std::uint32_t Required32(const json& object, const char* key) {
    return RequiredUnsigned<std::uint32_t>(object, key, kMax32);
}

// Reads one element in full or throws at the first bad member. The object test comes first to give
// a clear message, while a missing coverage or execution section is reported by the JSON library's
// own exception from at().
NativeScenarioRecipe ReadRecipe(const json& element) {
    if (!element.is_object()) {
        throw std::runtime_error("scenario recipe is not an object");
    }
    const json& coverage = element.at("coverage");
    const json& execution = element.at("execution");
    NativeScenarioRecipe recipe;
    recipe.id = RequiredString(element, "id");
    recipe.category = RequiredString(element, "category");
    recipe.entrance_index = RequiredUnsigned<std::uint16_t>(element, "entrance_index", kMax16);
    recipe.scene_id = RequiredUnsigned<std::uint8_t>(element, "scene_id", kMax8);
    recipe.local_entrance_index = RequiredUnsigned<std::uint8_t>(element, "local_entrance_index", kMax8);
    recipe.field = RequiredUnsigned<std::uint16_t>(element, "field", kMax16);
    recipe.scene_path = RequiredString(element, "scene_path");
    recipe.scene_source_basename = RequiredString(element, "scene_source_basename");
    recipe.scene_index_symbol = RequiredString(element, "scene_index_symbol");
    recipe.semantic_scene = RequiredString(element, "semantic_scene");
    recipe.validation_status = RequiredString(element, "validation_status");
    recipe.reference_kinds = RequiredString(element, "reference_kinds");
    recipe.reference_use_count = Required32(element, "reference_use_count");
    recipe.setup_count = Required32(coverage, "setup_count");
    recipe.gameplay_setup_count = Required32(coverage, "gameplay_setup_count");
    recipe.cutscene_setup_count = Required32(coverage, "cutscene_setup_count");
    recipe.spawn_count = Required32(coverage, "spawn_count");
    recipe.transition_actor_count = Required32(coverage, "transition_actor_count");
    recipe.light_setting_count = Required32(coverage, "light_setting_count");
    recipe.cutscene_reference_count = Required32(coverage, "cutscene_reference_count");
    recipe.actor_placement_count = Required32(coverage, "actor_placement_count");
    recipe.decoded_light_record_count = Required32(coverage, "decoded_light_record_count");
    recipe.cutscene_source_count = Required32(coverage, "cutscene_source_count");
    recipe.unresolved_command_count = Required32(coverage, "unresolved_command_count");
    recipe.settle_frames = Required32(execution, "settle_frames");
    recipe.capture_frames = Required32(execution, "capture_frames");
    recipe.ready_timeout_guest_frames = Required32(execution, "ready_timeout_guest_frames");
    // Zero is a valid unsigned number to Required32, so it has to be refused here. The bootstrap's
    // timeout, settle and capture phases thus each have a budget of at least one frame.
    if (recipe.ready_timeout_guest_frames == 0 || recipe.settle_frames == 0 || recipe.capture_frames == 0) {
        throw std::runtime_error("scenario recipe has a zero frame budget");
    }
    return recipe;
}

}  // namespace

// The header declares these three instantiations extern, so other source files may link against
// the copies emitted here. Removing one can leave them with an undefined symbol, and a further
// type needs an entry in both places.
template std::uint32_t RequiredUnsigned<std::uint32_t>(const json&, const char*, std::uint64_t);
template std::uint16_t RequiredUnsigned<std::uint16_t>(const json&, const char*, std::uint64_t);
template std::uint8_t RequiredUnsigned<std::uint8_t>(const json&, const char*, std::uint64_t);

// An absent member, a value of another type and an empty string all give the same error. The
// emptiness test looks at the stored string by reference, so a copy is made only for the result.
std::string RequiredString(const json& object, const char* key) {
    if (object.is_object()) {
        const auto member = object.find(key);
        if (member != object.end() && member->is_string() && !member->get_ref<const std::string&>().empty()) {
            return member->get<std::string>();
        }
    }
    throw std::runtime_error(std::string("scenario catalog field is missing: ") + key);
}

NativeScenarioCatalog ParseNativeScenarioCatalog(std::string_view text, const std::filesystem::path& path) {
    const json document = Vuri::ParseBoundedJson(text, false);
    // Checked before anything else so that a catalog of another format is refused by name and not
    // by whichever field it lacks. RequiredString also throws when the document is not an object,
    // so the at() calls below work on an object.
    if (RequiredString(document, "format") != kNativeScenarioCatalogFormat) {
        throw std::runtime_error("unsupported structural scenario catalog: " + path.string());
    }
    const json& contract_json = document.at("runtime_contract");
    const json& summary = document.at("summary");

    NativeScenarioCatalog catalog;
    // Made absolute against the current directory, so the stored path keeps its meaning if that
    // directory changes later. The normalisation works on the text alone and does not resolve
    // symbolic links.
    catalog.path = std::filesystem::absolute(path).lexically_normal().string();
    catalog.source_policy = RequiredString(document, "source_policy");
    // A reference into the catalog, so the assignments below fill the result in place.
    NativeScenarioRuntimeContract& contract = catalog.runtime_contract;
    contract.request_transition_function = Required32(contract_json, "request_transition_function");
    contract.prepare_transition_effect_function = Required32(contract_json, "prepare_transition_effect_function");
    contract.direct_call_return_address = Required32(contract_json, "direct_call_return_address");
    contract.current_entrance_address = Required32(contract_json, "current_entrance_address");
    contract.play_scene_id_offset = Required32(contract_json, "play_scene_id_offset");
    contract.pending_entrance_offset = Required32(contract_json, "pending_entrance_offset");
    contract.pending_trigger_offset = Required32(contract_json, "pending_trigger_offset");
    contract.transition_effect_offset = Required32(contract_json, "transition_effect_offset");
    contract.transition_trigger = RequiredUnsigned<std::uint8_t>(contract_json, "transition_trigger", kMax8);
    contract.accepted_transition_identity = RequiredString(contract_json, "accepted_transition_identity");
    contract.native_departure_completion = RequiredString(contract_json, "native_departure_completion");
    catalog.recipe_count = Required32(summary, "recipe_count");
    catalog.unique_scene_count = Required32(summary, "unique_scene_count");

    const json& recipes = document.at("recipes");
    // Iterating a JSON object would visit its member values, so a wrongly shaped section has to be
    // stopped before the loop.
    if (!recipes.is_array()) {
        throw std::runtime_error("scenario catalog recipes are not an array");
    }
    std::set<std::string> ids;
    std::set<std::uint8_t> scenes;
    for (const json& element : recipes) {
        NativeScenarioRecipe recipe = ReadRecipe(element);
        // insert reports false for an id already present. Without this check
        // FindNativeScenarioRecipe would return the first of two equal ids and the second could
        // never be selected.
        if (!ids.insert(recipe.id).second) {
            throw std::runtime_error("duplicate structural scenario: " + recipe.id);
        }
        scenes.insert(recipe.scene_id);
        catalog.recipes.push_back(std::move(recipe));
    }
    // The summary guards against a truncated or badly edited list. Three recipes with scene ids
    // 81, 81 and 85 need a recipe count of 3 and a unique scene count of 2.
    if (catalog.recipes.size() != catalog.recipe_count || scenes.size() != catalog.unique_scene_count) {
        throw std::runtime_error("structural scenario catalog summary mismatch");
    }
    // A zero passes the field reader as an ordinary number, so it is rejected here, before the
    // bootstrap could call or read through such a value.
    if (contract.request_transition_function == 0 || contract.prepare_transition_effect_function == 0 ||
        contract.direct_call_return_address == 0 || contract.current_entrance_address == 0 ||
        contract.play_scene_id_offset == 0 || contract.transition_trigger == 0) {
        throw std::runtime_error("structural scenario runtime contract is incomplete");
    }
    // The only identity check and departure rule the bootstrap implements.
    if (contract.accepted_transition_identity != "requested_entrance_observed_before_target_scene" ||
        contract.native_departure_completion != "complete_after_settle") {
        throw std::runtime_error("unsupported structural scenario transition policy");
    }
    return catalog;
}

// The file is opened in binary mode so that its bytes reach the parser without newline
// translation, and it is read whole into memory.
NativeScenarioCatalog LoadNativeScenarioCatalog(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open structural scenario catalog: " + path.native());
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) {
        throw std::runtime_error("cannot open structural scenario catalog: " + path.native());
    }
    // The parser takes a view, not a copy, so text must stay alive until this call returns. The
    // path is passed along for messages and for the catalog's own record.
    return ParseNativeScenarioCatalog(Vuri::TextUpToZero(text.data(), text.size()), path);
}

// A linear scan in file order. The parser refuses duplicate ids, so a catalog it produced has at
// most one match. The pointer becomes invalid if the recipes vector is changed or destroyed.
const NativeScenarioRecipe* FindNativeScenarioRecipe(const NativeScenarioCatalog& catalog, const std::string& id) {
    for (const NativeScenarioRecipe& recipe : catalog.recipes) {
        if (recipe.id == id) {
            return &recipe;
        }
    }
    return nullptr;
}

}  // namespace WexorNativeGame
