#pragma once

// "orbin_integrated_ui": how the game's UI was observed and rebuilt during the run. Its 87 members are
// always there; a source the session did not make (a headless run has no renderer, a setup that failed
// early no bridge) reads as a freshly made one (counters 0, nothing known, no version-choice selection, an
// empty profile name), and only the texture override member is null, when no override runtime exists.

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "game/topscreen/WexorUiProfile.h"

namespace WexorNativeGame {
struct WexorNativeUiLifecycleStats;
struct WexorNativeUiTextureProviderStats;
struct TopScreenVelloruTextStats;
class TopScreenTextureOverrideRuntime;
}  // namespace WexorNativeGame

namespace wexor::ui {
struct OrbinIntegratedUiStats;
struct OrbinUiRendererStats;
}  // namespace wexor::ui

namespace WexorA32Window {

struct NativeA32WindowSummaryInputs;
struct NativeVisualPresentationCounters;
struct NativePicaDrainStats;

// The records the section is made of; a null record is an absent source.
struct NativeIntegratedUiRecords {
    WexorNativeGame::WexorUiProfile ui_profile = WexorNativeGame::WexorUiProfile::Wexor;
    bool topscreen_profile_active = false;
    bool topscreen_gameplay_composition_observed = false;
    std::string_view backend_profile;
    const WexorNativeGame::WexorNativeUiLifecycleStats* bridge = nullptr;
    const wexor::ui::OrbinIntegratedUiStats* runtime = nullptr;
    const wexor::ui::OrbinUiRendererStats* renderer = nullptr;
    const WexorNativeGame::WexorNativeUiTextureProviderStats* provider = nullptr;
    const WexorNativeGame::TopScreenVelloruTextStats* song_text = nullptr;
    const NativeVisualPresentationCounters* presentation = nullptr;
    const NativePicaDrainStats* drain = nullptr;
    // The HD font runtime's counters under their keys, "hd_font_style_choices" as 0 or 1.
    std::span<const std::pair<const char*, std::uint64_t>> hd_font_counters;
    bool hd_font_pack_loaded = false;
    bool texture_override_pack_loaded = false;
    const WexorNativeGame::TopScreenTextureOverrideRuntime* texture_override_runtime = nullptr;
};

nlohmann::ordered_json BuildIntegratedUiSection(const NativeIntegratedUiRecords& records);
// The records of the objects the inputs point to.
nlohmann::ordered_json BuildIntegratedUiSection(const NativeA32WindowSummaryInputs& inputs);

}  // namespace WexorA32Window
