// The "Ambient Occlusion" tab: the mode, the program's own GTAO and CACAO controls and the MXAO
// module's controls.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include <imgui.h>

#include "frelk/wexor/settings_panel/PanelWidgets.h"
#include "frelk/wexor/settings_panel/GraphicsSettingsPanel.h"
#include "frelk/wexor/settings_panel/MxaoSettings.h"
#include "frelk/wexor/settings_panel/ValidatedChoiceList.h"
#include "vuri/window/gui/ImGuiCompat.h"

namespace Frelk::Wexor {

namespace {

// Each entry stores its enumerator as an int, the form in which the two lambdas of
// DrawAmbientOcclusionSettings read and write the mode. The order here therefore sets only the
// order on screen and may change without touching saved values.
constexpr std::array<ValidatedChoice, 4> kAoModes{{
    {"Off", static_cast<int>(AmbientOcclusionMode::Off)},
    {"Multiscale GTAO", static_cast<int>(AmbientOcclusionMode::GTAO)},
    {"FidelityFX CACAO", static_cast<int>(AmbientOcclusionMode::CACAO)},
    {"iMMERSE MXAO", static_cast<int>(AmbientOcclusionMode::MXAO)},
}};
// The stored quality is the position in this list, 0 for Low and 1 for Medium, so entries may be
// appended but not reordered.
constexpr std::array<const char*, 2> kAoQualities{"Low", "Medium"};
// The position is cast to and from AoReliefLevel, so the order must stay that of the enumerators.
constexpr std::array<const char*, 4> kReliefLevels{"Off", "Subtle", "Medium", "Strong"};

// The needs that all AO modes share. CACAO and MXAO each have a capability of their own on top,
// which the callers test separately.
bool AoSupported(const GraphicsCapabilities& capabilities) {
    return capabilities.Has(GraphicsCapability::Nri) && capabilities.Has(GraphicsCapability::SampledDepth) &&
           capabilities.Has(GraphicsCapability::NormalGuide) && capabilities.Has(GraphicsCapability::ViewMetadata);
}

// A text of the description, or "" for a null one.
const char* TextOf(const char* text) {
    // For the calls that need a real string, such as the separator title of the credits.
    return text != nullptr ? text : "";
}

// The label of a control of the description; a null label becomes an unshown one of the control's own.
std::string LabelOf(const char* label, const char* fallbackId) {
    // ImGui hides what follows "##" but still builds the control's id from it, so a null label
    // with the id "mxao.fade" gives "##mxao.fade": no visible text, yet distinct from its
    // neighbours. The string is returned by value, so callers use its c_str() only within the same
    // full expression.
    return label != nullptr ? std::string(label) : std::string("##") + fallbackId;
}

// Edits an enumeration or small integer field through an 8-bit index into the description's items.
// The stored value is thus the item's position, and the module's item order has to agree with the
// field's values.
template <typename Field>
bool DescribedCombo(const MxaoUiCombo& combo, const char* id, Field& field) {
    // Without items nothing is drawn and the field keeps its value.
    if (combo.items == nullptr || combo.count == 0) {
        return false;
    }
    auto index = static_cast<std::uint8_t>(field);
    // The index has 8 bits and reaches 0 to 255, so an item past the 256th could not be selected.
    const std::size_t count = std::min<std::size_t>(combo.count, 256);
    const bool changed = PanelWidgets::IndexCombo(LabelOf(combo.label, id).c_str(), {combo.items, count}, index);
    PanelWidgets::ItemTooltip(combo.tooltip);
    // The field is written only after a choice by the user; merely drawing the combo leaves the
    // stored value as it was.
    if (changed) {
        field = static_cast<Field>(index);
    }
    return changed;
}

// The tooltip is a parameter of its own, not taken from the slider, because the fade distance is
// drawn without one. A null format falls back to three decimals.
bool DescribedSlider(const MxaoUiSlider& slider, const char* id, float& value, ImGuiSliderFlags flags,
                     const char* tooltip) {
    const bool changed =
        PanelWidgets::SliderFloat(LabelOf(slider.label, id).c_str(), &value, slider.minimum, slider.maximum,
                                  slider.format != nullptr ? slider.format : "%.3f", flags);
    PanelWidgets::ItemTooltip(tooltip);
    return changed;
}

// Used for the fade distances, whose range comes from the description; a null format shows one
// decimal.
bool DescribedDrag(const MxaoUiSlider& slider, const char* id, float& value) {
    return PanelWidgets::DragFloat(LabelOf(slider.label, id).c_str(), &value, 1.0f, slider.minimum, slider.maximum,
                                   slider.format != nullptr ? slider.format : "%.1f");
}

bool DescribedCheckbox(const char* label, const char* id, bool& value) {
    return PanelWidgets::Checkbox(LabelOf(label, id).c_str(), &value);
}

void DescribedText(const char* text) {
    // The text goes in as an argument of "%s", so a percent sign in the module's text is printed
    // and not read as a format.
    if (text != nullptr) {
        PanelWidgets::TextWrapped("%s", text);
    }
}

// Draws the fade controls inside a tree node and returns true when one of them changed a value. A
// closed node draws nothing and needs no TreePop.
bool DrawMxaoFade(EffectsSettings& effects, const MxaoUiDescription& d) {
    if (!PanelWidgets::TreeNode(LabelOf(d.fadeNodeLabel, "mxao.fade").c_str())) {
        return false;
    }
    MxaoSettings& mxao = effects.AO.Mxao;
    bool changed = DescribedCheckbox(d.originalFadeLabel, "mxao.originalFade", mxao.OriginalFade);
    PanelWidgets::ItemTooltip(d.originalFadeTooltip);
    // Read after the checkbox, so a click swaps the controls in the same frame. The original fade
    // has one distance in the MXAO settings; the other form edits FadeOutFrom and FadeOutTo, the
    // same fields that GTAO and CACAO use.
    if (mxao.OriginalFade) {
        changed |= DescribedSlider(d.fadeDistance, "mxao.fadeDistance", mxao.FadeDistance, 0, nullptr);
    } else {
        changed |= DescribedDrag(d.fadeOutFrom, "mxao.fadeOutFrom", effects.AO.FadeOutFrom);
        changed |= DescribedDrag(d.fadeOutTo, "mxao.fadeOutTo", effects.AO.FadeOutTo);
    }
    // Reached only with the node open; every open node needs exactly one TreePop, so no return may
    // be added between the two.
    ImGui::TreePop();
    return changed;
}

// The program's own controls of GTAO and CACAO, told apart where their labels or controls differ.
bool DrawMultiscaleAo(AmbientOcclusionSettings& ao) {
    const bool cacao = ao.Mode == AmbientOcclusionMode::CACAO;
    bool changed = PanelWidgets::IndexCombo("AO quality", kAoQualities, ao.Quality);
    // The results are joined with |= and not with ||, which would skip the drawing of every
    // control after the first changed one. The logarithmic scale gives small radii more travel:
    // the middle of 0.05 to 100 lies near 2.24, not near 50.
    changed |= PanelWidgets::SliderFloat(cacao ? "AO radius" : "Broad radius", &ao.Radius, 0.05f, 100.0f, "%.2f",
                                         ImGuiSliderFlags_Logarithmic);
    if (!cacao) {
        // The fine radius ends at the broad one: with a broad radius of 2 the slider runs from
        // 0.01 to 2. The inner maximum keeps the range from turning round when the broad radius is
        // below 0.01.
        changed |= PanelWidgets::SliderFloat("Fine radius", &ao.DetailRadius, 0.01f, std::max(ao.Radius, 0.01f), "%.2f",
                                             ImGuiSliderFlags_Logarithmic);
    }
    changed |=
        PanelWidgets::SliderFloat(cacao ? "Detail strength" : "Fine strength", &ao.DetailStrength, 0.0f, 10.0f, "%.2f");
    changed |= PanelWidgets::SliderFloat(cacao ? "AO strength" : "Broad strength", &ao.Strength, 0.0f, 10.0f, "%.2f");
    if (!cacao) {
        PanelWidgets::TextWrapped(
            "Separate gains for fine contacts and additional broad occlusion. Radii use native scene units.");
    }
    if (PanelWidgets::TreeNode("Advanced AO")) {
        changed |= PanelWidgets::SliderFloat("Shadow power", &ao.ShadowPower, 0.1f, 10.0f, "%.2f");
        changed |= PanelWidgets::SliderFloat("Shadow clamp", &ao.ShadowClamp, 0.0f, 1.0f, "%.3f");
        if (cacao) {
            changed |=
                PanelWidgets::SliderFloat("Horizon angle threshold", &ao.HorizonAngleThreshold, 0.0f, 0.2f, "%.3f");
            // Limited before the cast to int, so a stored count of 4000000000 shows as 8 and not
            // as a negative number. The stored count itself changes only when the slider does.
            int passes = static_cast<int>(std::min<std::uint32_t>(ao.BlurPassCount, 8));
            if (PanelWidgets::SliderInt("Blur passes", &passes, 0, 8, "%d")) {
                // ImGui sliders also accept typed numbers, which may lie outside the range; a
                // typed -1 must not become a huge unsigned count.
                ao.BlurPassCount = static_cast<std::uint32_t>(std::clamp(passes, 0, 8));
                changed = true;
            }
        }
        changed |= PanelWidgets::DragFloat("Fade start", &ao.FadeOutFrom, 1.0f, 0.0f, 100000.0f, "%.1f");
        changed |= PanelWidgets::DragFloat("Fade end", &ao.FadeOutTo, 1.0f, 0.01f, 100000.0f, "%.1f");
        changed |= PanelWidgets::SliderFloat("Sharpness", &ao.Sharpness, 0.0f, 1.0f, "%.3f");
        ImGui::TreePop();
    }
    return changed;
}

// The three checks are independent and ignore the chosen mode, so several lines can appear at once
// and the user learns why a mode is missing before choosing it.
void DrawUnavailableReasons(const GraphicsCapabilities& capabilities) {
    if (!AoSupported(capabilities)) {
        PanelWidgets::TextWrapped("AO unavailable: NRI, depth, normals or camera metadata missing.");
    }
    if (!capabilities.Has(GraphicsCapability::Cacao)) {
        PanelWidgets::TextWrapped("CACAO unavailable: %s", capabilities.Get(GraphicsCapability::Cacao).reason.c_str());
    }
    if (!capabilities.Has(GraphicsCapability::Mxao)) {
        PanelWidgets::TextWrapped("MXAO unavailable: %s", capabilities.Get(GraphicsCapability::Mxao).reason.c_str());
    }
}

}  // namespace

// Null both when no module is loaded and when the module has no description. The description stays
// the module's own; callers get a pointer and no copy.
const MxaoUiDescription* LoadedMxaoDescription() {
    const ImmerseModuleInterface* module = ImmerseModule();
    return module != nullptr ? module->settingsDescription : nullptr;
}

// Draws the controls that the description names and returns true when a setting changed. Without a
// description the MXAO settings can be neither seen nor changed here.
bool DrawMxaoSettings(EffectsSettings& effects, const MxaoUiDescription* description) {
    if (description == nullptr) {
        return false;
    }
    const MxaoUiDescription& d = *description;
    MxaoSettings& mxao = effects.AO.Mxao;
    bool changed = DescribedCombo(d.quality, "mxao.quality", mxao.Quality);
    changed |= DescribedCombo(d.shadingRate, "mxao.shadingRate", mxao.ShadingRate);
    changed |= DescribedCombo(d.method, "mxao.method", mxao.Method);
    changed |= DescribedCombo(d.normals, "mxao.normals", mxao.Normals);

    changed |= DescribedCheckbox(d.increaseRadiusLabel, "mxao.increaseRadius", mxao.IncreaseRadiusWithDistance);
    // The two radii live in different places: the screen radius belongs to MXAO alone, while the
    // world radius is AO.Radius, which GTAO and CACAO edit too. A change to it therefore carries
    // over to those modes.
    if (mxao.IncreaseRadiusWithDistance) {
        changed |= DescribedSlider(d.screenRadius, "mxao.screenRadius", mxao.ScreenRadius, 0, d.screenRadius.tooltip);
    } else {
        changed |= DescribedSlider(d.worldRadius, "mxao.worldRadius", effects.AO.Radius, ImGuiSliderFlags_Logarithmic,
                                   d.worldRadius.tooltip);
    }
    // Shared with the other modes as well, like the world radius.
    changed |= DescribedSlider(d.strength, "mxao.strength", effects.AO.Strength, 0, d.strength.tooltip);

    // The slider works on an int, so the 8-bit value is copied out here and written back only
    // after a change.
    int filter = mxao.Filter;
    // The filter is stored in 8 bits, so a larger maximum from the module would only offer values lost on save.
    const int filterMaximum = static_cast<int>(std::min<std::uint32_t>(d.filterMaximum, 255));
    if (PanelWidgets::SliderInt(LabelOf(d.filterLabel, "mxao.filter").c_str(), &filter, 0, filterMaximum, "%d")) {
        // Without the clamp a typed 300 would wrap to 44 in the cast.
        mxao.Filter = static_cast<std::uint8_t>(std::clamp(filter, 0, 255));
        changed = true;
    }
    changed |= DescribedCheckbox(d.temporalLabel, "mxao.temporal", mxao.Temporal);
    if (mxao.Temporal) {
        DescribedText(d.temporalText);
    }
    DescribedText(d.fixedText);

    changed |= DrawMxaoFade(effects, d);
    // The debug view is a field of the effects, not of the MXAO settings.
    changed |= DescribedCombo(d.debugView, "mxao.debugView", effects.MxaoDebugView);
    return changed;
}

void DrawMxaoCredits(const MxaoUiDescription* description) {
    if (description == nullptr) {
        return;
    }
    // The title may be null, so it passes through TextOf; the two lines below skip themselves when
    // null.
    ImGui::SeparatorText(TextOf(description->creditsTitle));
    DescribedText(description->creditsFirstLine);
    DescribedText(description->creditsSecondLine);
}

// Draws the whole tab: mode list, controls of the chosen mode, texture relief, reasons and
// credits. Returns true when any of them changed the settings.
bool GraphicsSettingsPanel::DrawAmbientOcclusionSettings(GraphicsSettings& settings,
                                                         const GraphicsCapabilities& capabilities) {
    // A reference into the settings, so the tests of ao.Mode below already see a mode picked in
    // this frame.
    AmbientOcclusionSettings& ao = settings.Effects.AO;
    ImGui::SeparatorText("Ambient occlusion");
    bool changed = DrawValidatedChoiceList(
        "Ambient occlusion", settings, capabilities, kAoModes,
        [](const GraphicsSettings& s) { return static_cast<int>(s.Effects.AO.Mode); },
        [](GraphicsSettings& s, int value) { s.Effects.AO.Mode = static_cast<AmbientOcclusionMode>(value); });
    const bool supported = AoSupported(capabilities);
    const MxaoUiDescription* description = LoadedMxaoDescription();
    if (ao.Mode == AmbientOcclusionMode::MXAO) {
        // Controls that cannot take effect are greyed out and not hidden, so the stored values
        // stay readable. Each BeginDisabled needs its EndDisabled.
        ImGui::BeginDisabled(!supported || !capabilities.Has(GraphicsCapability::Mxao));
        changed |= DrawMxaoSettings(settings.Effects, description);
        ImGui::EndDisabled();
    } else if (ao.Mode == AmbientOcclusionMode::GTAO || ao.Mode == AmbientOcclusionMode::CACAO) {
        // GTAO needs only the shared capabilities; CACAO also needs its own.
        const bool cacaoMissing =
            ao.Mode == AmbientOcclusionMode::CACAO && !capabilities.Has(GraphicsCapability::Cacao);
        ImGui::BeginDisabled(!supported || cacaoMissing);
        changed |= DrawMultiscaleAo(ao);
        ImGui::EndDisabled();
    }
    // The relief belongs to no single mode, so it is offered for each one but Off and depends on
    // the shared capabilities alone.
    if (ao.Mode != AmbientOcclusionMode::Off) {
        ImGui::BeginDisabled(!supported);
        auto relief = static_cast<std::uint8_t>(ao.TextureRelief);
        if (PanelWidgets::IndexCombo("AO texture relief", kReliefLevels, relief)) {
            ao.TextureRelief = static_cast<AoReliefLevel>(relief);
            changed = true;
        }
        PanelWidgets::TextWrapped(
            "Relief from each world material's colour texture, added to the scene normals the AO "
            "reads (reflections and GI read the same normals).");
        ImGui::EndDisabled();
    }
    // Drawn outside the disabled blocks, so the explanations are not greyed out with the controls
    // they explain.
    DrawUnavailableReasons(capabilities);
    DrawMxaoCredits(description);
    return changed;
}

}  // namespace Frelk::Wexor
