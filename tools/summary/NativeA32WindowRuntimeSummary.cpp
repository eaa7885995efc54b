#include "tools/summary/NativeA32WindowRuntimeSummary.h"

#include <fstream>
#include <string_view>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "game/ui/render/TopScreenTextureOverrideRuntime.h"

namespace WexorA32Window {

namespace {

// The override runtime's seven counters, then its targets, lowest physical address first.
nlohmann::ordered_json TextureOverridePica(const WexorNativeGame::TopScreenTextureOverrideRuntime& runtime) {
    const WexorNativeGame::TopScreenTextureOverrideStats& stats = runtime.Stats();
    nlohmann::ordered_json pica = nlohmann::ordered_json::object();
    pica["observe_calls"] = stats.observe_calls;
    pica["identities_observed"] = stats.identities_observed;
    pica["target_bindings"] = stats.target_bindings;
    pica["payload_checks"] = stats.payload_checks;
    pica["applied"] = stats.applied;
    pica["already_applied"] = stats.already_applied;
    pica["no_match"] = stats.no_match;
    nlohmann::ordered_json& targets = pica["targets"] = nlohmann::ordered_json::array();
    for (const WexorNativeGame::TopScreenTextureOverrideTargetStats& target : runtime.TargetStats()) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        entry["physical_address"] = target.physical_address;
        entry["guest_surface_address"] = target.guest_surface_address;
        entry["byte_count"] = target.byte_count;
        entry["semantic_names"] = target.semantic_names;
        entry["last_width"] = target.last_width;
        entry["last_height"] = target.last_height;
        entry["last_format"] = target.last_format;
        entry["last_payload_hash"] = target.last_payload_hash;
        entry["payload_checks"] = target.payload_checks;
        entry["applied"] = target.applied;
        entry["already_applied"] = target.already_applied;
        entry["no_match"] = target.no_match;
        targets.push_back(std::move(entry));
    }
    return pica;
}

}  // namespace

bool WriteNativeA32WindowRuntimeSummary(const NativeA32WindowSummaryInputs& inputs, std::string* error) {
    if (inputs.outputPath.empty()) {
        return true;
    }
    // The document's schema comes first; of its sections only the integrated UI's HD font and texture
    // override members are written in this build, the style-choice flag as the boolean it is.
    nlohmann::ordered_json summary = nlohmann::ordered_json::object();
    summary["schema"] = "wexor_native_a32_vulkan_runtime_v1";
    nlohmann::ordered_json& ui = summary["orbin_integrated_ui"] = nlohmann::ordered_json::object();
    for (const auto& [key, value] : inputs.hdFontCounters) {
        if (std::string_view(key) == "hd_font_style_choices") {
            ui[key] = value != 0;
        } else {
            ui[key] = value;
        }
    }
    ui["topscreen_texture_override_pack_loaded"] = inputs.textureOverridePackLoaded;
    ui["topscreen_texture_override_pica"] = inputs.textureOverrideRuntime != nullptr
                                                ? TextureOverridePica(*inputs.textureOverrideRuntime)
                                                : nlohmann::ordered_json(nullptr);
    for (const auto& [key, value] : inputs.topScreenGameplayCounters) {
        summary[key] = value;
    }
    if (inputs.topScreenTavikExtError != nullptr) {
        summary["topscreen_tavik_ext_error"] = *inputs.topScreenTavikExtError;
    }
    // The error text may name a file whose path is not UTF-8.
    const std::string text = summary.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    std::filesystem::path temporary = inputs.outputPath;
    temporary += ".tmp";
    const auto fail = [&](const std::string& reason) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        if (error != nullptr) {
            *error = reason + ": " + inputs.outputPath.string();
        }
        return false;
    };
    // A missing folder is made, so a scripted run may name a summary in a folder of its own.
    if (inputs.outputPath.has_parent_path()) {
        std::error_code made;
        std::filesystem::create_directories(inputs.outputPath.parent_path(), made);
        if (made) {
            return fail("cannot create the run summary's folder");
        }
    }
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        if (!out) {
            return fail("cannot write the run summary");
        }
    }
    std::error_code renamed;
    std::filesystem::rename(temporary, inputs.outputPath, renamed);
    if (renamed) {
        return fail("cannot replace the run summary");
    }
    return true;
}

}  // namespace WexorA32Window
