// The "Reflections" tab (provider and parameters) and the "Reflection materials" tab (which catalog
// textures reflect, and how).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

#include "frelk/wexor/settings_panel/PanelWidgets.h"
#include "frelk/wexor/materials/TextureAssignmentSummary.h"
#include "frelk/wexor/materials/TextureReflectionRules.h"
#include "frelk/wexor/settings_panel/GraphicsSettingsPanel.h"
#include "frelk/wexor/settings_panel/ReflectionMaterialControls.h"
#include "frelk/wexor/settings_panel/ValidatedChoiceList.h"
#include "vuri/window/gui/ImGuiCompat.h"

namespace Frelk::Wexor {

namespace {

// The mode values are stored as plain ints because DrawValidatedChoiceList compares and writes
// ints. The two lambdas in DrawReflectionSettings cast them from and back to ReflectionMode.
constexpr std::array<ValidatedChoice, 3> kProviders{{
    {"Off", static_cast<int>(ReflectionMode::Off)},
    {"Hi-Z SSR", static_cast<int>(ReflectionMode::HiZ)},
    {"FidelityFX SSSR", static_cast<int>(ReflectionMode::FidelityFXSSSR)},
}};
// DebugView is handed to the combo as the index into this list, so reordering the labels changes
// what a stored value is shown as.
constexpr std::array<const char*, 5> kDebugViews{"Off", "Material reflectivity/weight", "Roughness proxy",
                                                 "Filtered hit color", "Hit confidence"};
// The position in this list is cast straight to and from ReflectionMaterialProfile, so the order
// has to follow the enum's values. Otherwise the combo would show one profile and apply another.
constexpr std::array<const char*, 4> kProfiles{"Water", "Metal", "Polished", "Custom"};
// Slots 0 to 2 stand for mask bits 1, 2 and 4. DrawMapperSlots leaves higher bits of the mask as
// they are.
constexpr unsigned kMapperSlots = 3;
// The selection line is kept to what the panel ever showed for it.
constexpr std::size_t kSelectionLineBytes = 96;

// One missing capability is enough to disable the controls below the provider list and to bring up
// the notice in DrawClosingLines.
bool ReflectionsSupported(const GraphicsCapabilities& capabilities) {
    for (GraphicsCapability needed :
         {GraphicsCapability::Nri, GraphicsCapability::SampledColor, GraphicsCapability::SampledDepth,
          GraphicsCapability::NormalGuide, GraphicsCapability::MaterialGuide, GraphicsCapability::ViewMetadata}) {
        if (!capabilities.Has(needed)) {
            return false;
        }
    }
    return true;
}

void DrawClosingLines(bool supported) {
    if (!supported) {
        PanelWidgets::TextWrapped("SSR unavailable: depth, normal, material or camera metadata missing.");
    }
    PanelWidgets::TextWrapped("Which textures reflect, and how, is set in Materials > Reflection materials.");
}

// Used both directly under Hi-Z and inside the fallback node of FidelityFX. It edits the same two
// fields in both places, so a value tuned under one provider carries over to the other.
bool DrawHiZParameters(ReflectionSettings& reflections) {
    // The logarithmic scale gives 10 to 100 as much slider travel as 1000 to 10000, which keeps
    // short distances adjustable.
    bool changed = PanelWidgets::SliderFloat("Reflection distance", &reflections.MaxDistance, 10.0f, 10000.0f, "%.0f",
                                             ImGuiSliderFlags_Logarithmic);
    changed |= PanelWidgets::SliderFloat("Reflection edge fade", &reflections.EdgeFade, 0.001f, 0.5f, "%.3f");
    return changed;
}

// Called only while a provider is active. The results are gathered with |=, which still makes each
// call; a short-circuiting || would skip drawing the remaining widgets in the frame one of them
// changes.
bool DrawProviderParameters(ReflectionSettings& reflections) {
    const bool sssr = reflections.Mode == ReflectionMode::FidelityFXSSSR;
    bool changed = PanelWidgets::SliderFloat("Reflection strength", &reflections.Strength, 0.0f, 2.0f, "%.2f");
    // Both providers share the one Thickness field and only the offered range differs: 1 to 30 for
    // FidelityFX, 0.1 to 100 for Hi-Z.
    changed |= PanelWidgets::SliderFloat("Reflection thickness", &reflections.Thickness, sssr ? 1.0f : 0.1f,
                                         sssr ? 30.0f : 100.0f, "%.2f", ImGuiSliderFlags_Logarithmic);
    if (!sssr) {
        changed |= DrawHiZParameters(reflections);
    } else if (PanelWidgets::TreeNode("Hi-Z fallback parameters")) {
        changed |= DrawHiZParameters(reflections);
        ImGui::TreePop();
    }
    // The slider needs an int while MaxSteps is written as eight bits, so the edit goes through a
    // copy. ImGui sliders can accept typed values beyond their range; 300 is clamped to 64 here,
    // where the bare cast would wrap it to 44.
    int steps = reflections.MaxSteps;
    if (PanelWidgets::SliderInt("Reflection steps", &steps, 8, 64, "%d")) {
        reflections.MaxSteps = static_cast<std::uint8_t>(std::clamp(steps, 8, 64));
        changed = true;
    }
    changed |= PanelWidgets::SliderFloat("Roughness bias", &reflections.RoughnessBias, -0.5f, 0.5f, "%.2f");
    changed |= PanelWidgets::IndexCombo("Reflection debug", kDebugViews, reflections.DebugView);
    return changed;
}

// Edits the rule's mask in place, one checkbox per texture unit, and reports a change only when
// the mask really took a new value.
bool DrawMapperSlots(ReflectionMaterialRule& rule) {
    bool changed = false;
    std::uint8_t& mask = rule.Target.MapperSlotMask;
    for (unsigned slot = 0; slot < kMapperSlots; ++slot) {
        char label[32];
        std::snprintf(label, sizeof(label), "Reflection mapper %u", slot);
        const auto bit = static_cast<std::uint8_t>(1u << slot);
        // A local copy of the bit: when a change is refused below, the mask is untouched and the
        // next frame draws the box ticked again.
        bool enabled = (mask & bit) != 0;
        if (!PanelWidgets::Checkbox(label, &enabled)) {
            continue;
        }
        // With mask 5 (slots 0 and 2), unticking slot 2 gives 1 and is stored. Unticking slot 0
        // after that gives 0 and is refused.
        const auto next = static_cast<std::uint8_t>(enabled ? mask | bit : mask & ~bit);
        // A rule that matches no texture unit would never apply: the last enabled slot stays enabled.
        if (next != 0 && next != mask) {
            mask = next;
            changed = true;
        }
    }
    PanelWidgets::TextDisabled("The reflection rule matches only enabled PICA texture units.");
    return changed;
}

// Builds one tag per rule, in rule order, for the catalog viewer. A target width or height of 0
// passes through unchanged, and the viewer treats it as matching any size.
std::vector<TextureCatalogTag> ReflectionTags(const std::vector<ReflectionMaterialRule>& rules) {
    std::vector<TextureCatalogTag> tags;
    tags.reserve(rules.size());
    for (const ReflectionMaterialRule& rule : rules) {
        tags.push_back({rule.Target.ContentHash, rule.Target.Width, rule.Target.Height,
                        std::string(ReflectionMaterialProfileName(rule.Profile))});
    }
    return tags;
}

}  // namespace

// Edits the rule that applies to the entry in place. Without such a rule it draws nothing and
// returns false, so callers need not check first.
bool DrawReflectionMaterialControls(const TextureCatalogEntry& entry, EffectsSettings& effects) {
    ReflectionMaterialRule* rule = FindReflectionTextureRule(effects, entry);
    if (rule == nullptr) {
        return false;
    }
    bool changed = false;
    auto profile = static_cast<std::uint8_t>(rule->Profile);
    // The profile comes before the sliders so that values set by its defaults already show in them
    // in the same frame.
    if (PanelWidgets::IndexCombo("Reflection material profile", kProfiles, profile)) {
        ApplyReflectionMaterialProfileDefaults(*rule, static_cast<ReflectionMaterialProfile>(profile));
        changed = true;
    }
    changed |= PanelWidgets::SliderFloat("Material reflectivity", &rule->Reflectivity, 0.0f, 1.0f, "%.3f");
    changed |= PanelWidgets::SliderFloat("Material roughness", &rule->Roughness, 0.02f, 1.0f, "%.3f");
    if (PanelWidgets::TreeNode("Reflection texture mapper slots")) {
        changed |= DrawMapperSlots(*rule);
        ImGui::TreePop();
    }
    return changed;
}

bool GraphicsSettingsPanel::DrawReflectionSettings(GraphicsSettings& settings,
                                                   const GraphicsCapabilities& capabilities) {
    // A reference into settings, so the Mode tested below is the one the provider list may have
    // just written.
    ReflectionSettings& reflections = settings.Effects.Reflections;
    ImGui::SeparatorText("Screen-space reflections");
    bool changed = DrawValidatedChoiceList(
        "Reflection provider", settings, capabilities, kProviders,
        [](const GraphicsSettings& s) { return static_cast<int>(s.Effects.Reflections.Mode); },
        [](GraphicsSettings& s, int value) { s.Effects.Reflections.Mode = static_cast<ReflectionMode>(value); });
    // The provider list stays outside the disabled block because it already enables or refuses
    // each choice by validation. Only the parameters depend on this check.
    const bool supported = ReflectionsSupported(capabilities);
    ImGui::BeginDisabled(!supported);
    if (reflections.Mode == ReflectionMode::Off) {
        changed |= PanelWidgets::Checkbox("Water reflections", &reflections.Water);
        PanelWidgets::ItemTooltip("Hi-Z reflections on water only, in the per-pixel lighting models.");
    } else {
        changed |= DrawProviderParameters(reflections);
    }
    // Closed before the closing lines, so the notice that explains the disabled controls is not
    // dimmed with them. No path may return between BeginDisabled and this call, since ImGui needs
    // the pair balanced.
    ImGui::EndDisabled();
    DrawClosingLines(supported);
    return changed;
}

bool GraphicsSettingsPanel::DrawReflectionMaterialSettings(GraphicsSettings& settings, const GraphicsCapabilities&) {
    EffectsSettings& effects = settings.Effects;
    ImGui::SeparatorText("Reflection material assignments");
    if (effects.Reflections.Mode == ReflectionMode::Off) {
        PanelWidgets::TextWrapped("Screen-space reflections are off (Lighting > Reflections); assignments are kept.");
    }
    // Taken before the buttons run, so a profile assigned or removed in this frame reaches the
    // viewer's labels in the next one.
    const std::vector<TextureCatalogTag> tags = ReflectionTags(effects.Reflections.Materials);
    const TextureCatalogViewerResult viewed = DrawTextureCatalogViewer(reflectionCatalog, tags, 12);
    bool changed = false;
    if (viewed.selected) {
        // Refers to the viewer's result held in this function, not to the rule list, so it stays
        // valid while the buttons below add or remove rules.
        const TextureCatalogEntry& entry = *viewed.selected;
        // The line is formatted only when the user picks a texture. In other frames the text kept
        // in reflectionSelection is shown again.
        if (viewed.changed) {
            char line[kSelectionLineBytes];
            std::snprintf(line, sizeof(line), "Selected %016llX (%ux%u, format %u)",
                          static_cast<unsigned long long>(entry.hash), unsigned{entry.width}, unsigned{entry.height},
                          unsigned{entry.format});
            reflectionSelection = line;
        }
        // Custom has no button here; it is chosen through the profile combo in
        // DrawReflectionMaterialControls.
        constexpr std::array<std::pair<const char*, ReflectionMaterialProfile>, 3> kAssignments{{
            {"Assign selected as water", ReflectionMaterialProfile::Water},
            {"Assign selected as metal", ReflectionMaterialProfile::Metal},
            {"Assign selected as polished", ReflectionMaterialProfile::Polished},
        }};
        for (const auto& [label, profile] : kAssignments) {
            if (PanelWidgets::Button(label)) {
                changed |= AssignTextureReflectionProfile(effects, entry, profile);
            }
        }
        // Asked after the assign buttons, so a texture assigned in this frame gets its remove
        // button and parameters at once.
        if (DescribeTextureAssignments(settings, entry).hasReflectionProfile) {
            if (PanelWidgets::Button("Remove selected reflection profile")) {
                changed |= RemoveTextureReflectionProfile(effects, entry);
            }
            // The rule is looked up again because the remove button just above may have dropped
            // it.
            if (FindReflectionTextureRule(effects, entry) != nullptr &&
                PanelWidgets::TreeNode("Selected reflection material parameters")) {
                changed |= DrawReflectionMaterialControls(entry, effects);
                ImGui::TreePop();
            }
        }
    }
    PanelWidgets::Text("Active reflection assignments: %zu", effects.Reflections.Materials.size());
    if (!reflectionSelection.empty()) {
        PanelWidgets::TextDisabled("%s", reflectionSelection.c_str());
    }
    return changed;
}

}  // namespace Frelk::Wexor
