// The Sources tab of the grass page: the configured source textures with their rule editor, and
// adding observed textures as sources, twins becoming sources of their own.

#include <algorithm>
#include <optional>
#include <string>

#include <imgui.h>

#include "GrassRuleText.h"
#include "frelk/wexor/settings_panel/PanelWidgets.h"
#include "frelk/wexor/grass/textures/GrassTwinRules.h"
#include "frelk/wexor/materials/TextureGrassRules.h"
#include "frelk/wexor/settings_panel/GrassRuleTabs.h"
#include "frelk/wexor/settings_panel/GrassTextureRuleControls.h"
#include "vuri/window/gui/ImGuiCompat.h"

namespace Frelk::Wexor {

namespace {

constexpr std::size_t kCatalogRows = 12;

std::string RuleLabel(const GrassPlacementRule& rule) {
    return TextureTripleLabel(rule.Target.Rgba8Hash, rule.Target.Width, rule.Target.Height);
}

// Linear search; the first rule with the id wins, and an id that no rule has gives null. The
// result points into the vector, so any add or erase on that vector can leave it dangling: look
// the rule up again after such a change.
GrassPlacementRule* FindRuleById(std::vector<GrassPlacementRule>& rules, std::uint32_t id) {
    const auto found =
        std::find_if(rules.begin(), rules.end(), [&](const GrassPlacementRule& rule) { return rule.RuleId == id; });
    return found == rules.end() ? nullptr : &*found;
}

// Collects the labels that the catalog viewer gets beside the textures: mask tags, then one tag
// per configured source, then one for each catalog entry that inherits from a source. The reserve
// covers the sources alone, so the vector may still grow. DrawObservedTextures rebuilds the list
// on each call, so an edit made earlier in the same call of the tab is already in it.
std::vector<TextureCatalogTag> SourceTags(const InteractiveGrassSettings& working) {
    std::vector<TextureCatalogTag> tags;
    tags.reserve(working.Sources.size());
    AppendMaskTags(tags, working);
    for (const GrassPlacementRule& rule : working.Sources) {
        tags.push_back({rule.Target.Rgba8Hash, rule.Target.Width, rule.Target.Height, "GRASS"});
    }
    const GrassTwinRules& twins = GrassTwinRules::Instance();
    for (const TextureCatalogEntry& entry : TextureCatalogRuntime::Instance().Snapshot()) {
        if (twins.Inherited(working.Sources, entry.hash, entry.width, entry.height)) {
            tags.push_back({entry.hash, entry.width, entry.height, "GRASS twin"});
        }
    }
    return tags;
}

// Changes nothing but state.selectedSourceId. Picking another source is no edit of the settings,
// which is why there is no changed result to hand back.
void SelectSourceCombo(const std::vector<GrassPlacementRule>& rules, GrassSettingsPanelState& state,
                       const GrassPlacementRule& selected) {
    if (!PanelWidgets::BeginCombo("Configured source", RuleLabel(selected).c_str())) {
        return;
    }
    for (const GrassPlacementRule& rule : rules) {
        // The rule id keeps the ImGui ids apart even if two rules have the same hash and size, and
        // so the same label.
        ImGui::PushID(static_cast<int>(rule.RuleId));
        const bool isSelected = rule.RuleId == state.selectedSourceId;
        if (PanelWidgets::Selectable(RuleLabel(rule).c_str(), isSelected)) {
            state.selectedSourceId = rule.RuleId;
        }
        if (isSelected) {
            ImGui::SetItemDefaultFocus();
        }
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

// Needs a non-empty source list and a selectedSourceId that names one of its rules, because both
// lookups are dereferenced without a null test. DrawGrassSourcesTab sets this up before the call.
bool DrawConfiguredSource(InteractiveGrassSettings& working, GrassSettingsPanelState& state) {
    std::vector<GrassPlacementRule>& rules = working.Sources;
    SelectSourceCombo(rules, state, *FindRuleById(rules, state.selectedSourceId));
    if (PanelWidgets::Button("Remove configured source")) {
        // Copied before the erase, so the predicate compares against a fixed id while the
        // selection is moved on afterwards.
        const std::uint32_t removed = state.selectedSourceId;
        std::erase_if(rules, [&](const GrassPlacementRule& rule) { return rule.RuleId == removed; });
        // With sources 4, 7 and 9 and 7 selected, removal leaves 4 and 9 and selects 4. Removing
        // the last source sets the id to 0.
        state.selectedSourceId = rules.empty() ? 0 : rules.front().RuleId;
        state.status = "Texture removed from grass";
        // Leaves before the rule controls: the list may now be empty, and the lookup below would
        // then yield null.
        return true;
    }
    // Looked up again, since the combo above may have changed the selection during this call.
    return DrawGrassTextureRuleControls(*FindRuleById(rules, state.selectedSourceId), true, 1.0f);
}

// Adds the texture as a source; a twin keeps the parameters it inherited, as a rule of its own.
void AddSource(InteractiveGrassSettings& working, GrassSettingsPanelState& state, const TextureCatalogEntry& entry,
               const std::optional<GrassPlacementRule>& inherited, bool& changed) {
    // Runs before the lookup, because the assignment may add the rule that the lookup is meant to
    // find.
    changed |= AssignTextureToGrass(working, entry);
    if (GrassPlacementRule* rule = FindGrassTextureRule(working, entry)) {
        if (inherited) {
            // The inherited parameters come from another source's rule, so the new rule's own id
            // is passed in and its own Target is put back before the overwrite. Without that
            // Target the rule could stop matching the texture just added.
            GrassPlacementRule own = OwnGrassRuleFromInherited(*inherited, rule->RuleId);
            own.Target = rule->Target;
            *rule = std::move(own);
        }
        state.selectedSourceId = rule->RuleId;
    }
    state.status = "Texture assigned to grass";
}

bool DrawObservedTextures(InteractiveGrassSettings& working, GrassSettingsPanelState& state) {
    ImGui::SeparatorText("Add from observed textures");
    const std::vector<TextureCatalogTag> tags = SourceTags(working);
    const TextureCatalogViewerResult viewed = DrawTextureCatalogViewer(state.sourceCatalog, tags, kCatalogRows);
    // Written only when the selection changes. Doing it on each frame would overwrite the messages
    // that the buttons put into the same status field.
    if (viewed.changed && viewed.selected) {
        const TextureCatalogEntry& e = *viewed.selected;
        state.status = FormatStatus("Selected %016llX (%ux%u, format %u)", static_cast<unsigned long long>(e.hash),
                                    unsigned{e.width}, unsigned{e.height}, unsigned{e.format});
    }
    if (!viewed.selected) {
        PanelWidgets::TextDisabled("Select an observed texture to define a grass source.");
        return false;
    }
    const TextureCatalogEntry entry = *viewed.selected;
    // A texture that has its own rule can only be selected for editing here. The upper part of the
    // tab is already drawn by now, so it shows the new selection on the next frame; the settings
    // stay the same, hence false.
    if (const GrassPlacementRule* rule = FindGrassTextureRule(working, entry)) {
        if (PanelWidgets::Button("Edit configured source")) {
            state.selectedSourceId = rule->RuleId;
            state.status = "Configured source selected";
        } else {
            PanelWidgets::TextDisabled("This texture is already configured as a source.");
        }
        return false;
    }
    // Holds a value when the texture is a twin of a configured source. It then decides the button
    // label and is what AddSource copies the parameters from.
    const std::optional<GrassPlacementRule> inherited =
        GrassTwinRules::Instance().Inherited(working.Sources, entry.hash, entry.width, entry.height);
    const char* label = inherited ? "Make it a source of its own" : "Add selected texture source";
    if (inherited) {
        if (const GrassPlacementRule* source = FindRuleById(working.Sources, inherited->TwinSourceRuleId)) {
            PanelWidgets::TextWrapped("Same image as source %s: it grows that source's grass, with its mask.",
                                      RuleLabel(*source).c_str());
        }
    }
    bool changed = false;
    if (PanelWidgets::Button(label)) {
        AddSource(working, state, entry, inherited, changed);
    }
    return changed;
}

}  // namespace

bool DrawGrassSourcesTab(InteractiveGrassSettings& working, GrassSettingsPanelState& state) {
    // Repairs a selection that names no rule, such as a leftover id, before DrawConfiguredSource
    // dereferences it. With an empty list the id is left alone, as that function is then not
    // called.
    if (!working.Sources.empty() && FindRuleById(working.Sources, state.selectedSourceId) == nullptr) {
        state.selectedSourceId = working.Sources.front().RuleId;
    }
    ImGui::SeparatorText("Configured texture sources");
    PanelWidgets::Text("Active source textures: %zu", working.Sources.size());
    bool changed = false;
    if (working.Sources.empty()) {
        PanelWidgets::TextDisabled("Add one or more observed textures below.");
    } else {
        changed |= DrawConfiguredSource(working, state);
    }
    changed |= DrawObservedTextures(working, state);
    return changed;
}

}  // namespace Frelk::Wexor
