/*
 * Draws the "Scene lights" settings tab and turns its widgets into calls on the shared
 * SceneEnvironmentRuntime, which holds the profiles. Draw shows the scene and the group actions,
 * then goes to DrawProfile directly for a scene with fixed lighting or through DrawDayNight for
 * one with a day and a night slot. DrawProfile edits a copy of the snapshot's profile and hands it
 * to Preview when a widget reports a change; writing it out is left to the buttons of DrawActions.
 * A snapshot is a copy of the runtime's state, so a new one is taken after actions that may have
 * changed it.
 */
#include "game/environment/panel/SceneEnvironmentPanel.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include <imgui.h>

#include "frelk/wexor/settings/records/GraphicsCapabilities.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "frelk/wexor/settings_panel/GraphicsSettingsPanelTab.h"
#include "frelk/wexor/settings_panel/PanelWidgets.h"
#include "game/environment/SceneEnvironmentRuntime.h"
#include "game/environment/SceneEnvironmentSnapshot.h"
#include "game/environment/panel/EnvironmentPanelRules.h"

namespace WexorNativeGame {

namespace {

namespace Widgets = Frelk::Wexor::PanelWidgets;

// Indexed by the group's numeric value, which GroupLabel checks against the array's size first.
constexpr std::array<const char*, 4> kEnvironmentGroupLabels{"Indoor", "Outdoor, time flows", "Outdoor, time at entry",
                                                             "Outdoor, fixed time"};
// EnumCombo casts between position and enumerator, so this array and those for light types,
// shapes, rim choices and caster faces must keep the order of their enumerations' values.
constexpr std::array<const char*, 3> kKeyLightDirections{"Manual", "Main scene light", "Ambient light orientation"};
constexpr std::array<const char*, 4> kPointLightLabels{"Lumo point lights", "Fairy point lights", "Flame point lights",
                                                       "Architecture point lights"};
// Runs parallel to kPointLightLabels and draft.pointLights: entry 0 belongs to the "Lumo point
// lights" box and begins its slider labels, as in "Lumo intensity".
constexpr std::array<const char*, 4> kPointLightNames{"Lumo", "Fairy", "Flame", "Architecture"};
constexpr std::array<const char*, 5> kTypeNames{"Sun", "Spot", "Point", "Surface", "Omni"};
constexpr std::array<const char*, 2> kShapeNames{"Rectangle", "Disc"};
// Parallel to kTypeNames. DrawPlacedLight limits the index to 4 before it reads an entry, so both
// arrays need five.
constexpr std::array<const char*, 5> kTypeHelp{
    "Parallel light along its direction, everywhere in the scene, without falloff.",
    "A cone from its position: inverse-square falloff (intensity 1 is its colour at 100 units), cut at the reach.",
    "Inverse-square falloff from its position (intensity 1 is its colour at 100 units), cut smoothly at the reach.",
    "An emitting rectangle or disc facing its direction (both faces when two-sided): bright close to it, fading "
    "with distance, cut at the reach.",
    "Soft falloff to zero at the reach, like Lumo and the fairies: easy to dose."};
constexpr std::array<const char*, 2> kRimSources{"Independent", "Scene lights"};
constexpr std::array<const char*, 2> kRimScopes{"Actors", "Actors and world"};
constexpr std::array<const char*, 3> kCasterFaces{"Native", "Both faces", "Interior sun / offline"};

// AlwaysClamp holds typed values to the range as well; without it, a value entered by Ctrl+click
// could leave the slider's limits.
constexpr ImGuiSliderFlags kClamp = ImGuiSliderFlags_AlwaysClamp;
// The logarithmic scale gives small values more of the slider's travel, which matters for ranges
// such as 1 to 5000.
constexpr ImGuiSliderFlags kLog = ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_Logarithmic;
constexpr float kConfirmWidth = 560.0f;
constexpr float kRemoveWrap = 480.0f;

// The text `none` covers both a scene without a group and a group value beyond the labels, so a
// new enumerator shows as unknown until it gets a label here.
const char* GroupLabel(const SceneEnvironmentSnapshot& snapshot, const char* none) {
    if (!snapshot.group || static_cast<std::size_t>(*snapshot.group) >= kEnvironmentGroupLabels.size()) {
        return none;
    }
    return kEnvironmentGroupLabels[static_cast<std::size_t>(*snapshot.group)];
}

// The same coding as in EnvironmentTabSync and in the loop over the tabs: 0 is day, 1 is night.
std::uint8_t ActiveSlot(const SceneEnvironmentSnapshot& snapshot) {
    return snapshot.nightTab ? 1 : 0;
}

const char* ActiveSlotName(const SceneEnvironmentSnapshot& snapshot) {
    return snapshot.nightTab ? "Night" : "Day";
}

const char* SourceName(SceneEnvironmentSource source) {
    return EnvironmentSourceLabel(static_cast<std::uint8_t>(source));
}

// A combo over an enumeration stored in 8 bits.
template <typename Enum, std::size_t N>
bool EnumCombo(const char* label, const std::array<const char*, N>& items, Enum& value) {
    // The combo works on a copy, and the enumeration is written only when a choice is reported. A
    // mere draw therefore leaves the stored value as it is.
    auto index = static_cast<std::uint8_t>(value);
    if (!Widgets::IndexCombo(label, items, index)) {
        return false;
    }
    value = static_cast<Enum>(index);
    return true;
}

// Disables what follows while `disabled`; ends on destruction.
class DisabledScope {
public:
    explicit DisabledScope(bool disabled) { ImGui::BeginDisabled(disabled); }
    ~DisabledScope() { ImGui::EndDisabled(); }
    // Not copyable, since a second object would call EndDisabled twice for one BeginDisabled and
    // upset ImGui's stack. Scopes nest: an inner one with false does not enable what an outer one
    // has disabled.
    DisabledScope(const DisabledScope&) = delete;
    DisabledScope& operator=(const DisabledScope&) = delete;
};

// Keeps between draws only what belongs to the user interface: the selection, the tab bookkeeping
// and the state a confirmation was opened for. The profile being edited lives in the runtime, so a
// draft is a local copy that is gone after the draw unless Preview received it.
class EnvironmentPanel final : public Frelk::Wexor::GraphicsSettingsPanelTab {
public:
    // Inside the parentheses `runtime` is the parameter, which hides the member. The methods use
    // the member without a null check; CreateSceneEnvironmentPanel refuses a null one beforehand.
    explicit EnvironmentPanel(std::shared_ptr<SceneEnvironmentRuntime> runtime) : runtime(std::move(runtime)) {}

    const char* Label() const override { return "Scene lights"; }
    const char* Group() const override { return "Lighting"; }
    void Draw() override;
    void EndPreview() override { runtime->EndPreview(); }

    void DrawProfile(const SceneEnvironmentSnapshot& snapshot);

private:
    void DrawGroupStandardPopup(const char* name, const char* question, const char* confirm, bool save);
    void DrawDayNight();
    bool DrawEnvironmentValues(SceneEnvironmentProfile& draft, bool capable, bool enabled);
    bool DrawDynamicPointLights(SceneEnvironmentProfile& draft, bool capable);
    bool DrawPlacedLights(SceneEnvironmentProfile& draft, const SceneEnvironmentSnapshot& snapshot);
    bool DrawPlacedLight(PlacedLight& light, const SceneEnvironmentSnapshot& snapshot);
    void DrawActions(SceneEnvironmentProfile& draft, const SceneEnvironmentSnapshot& snapshot);

    // The snapshot generation at the moment a group action was clicked. Both confirmations share
    // it, which works because each click sets it anew before its modal popup opens.
    std::uint64_t confirmRevision = 0;
    // An id and not an index, so the selection survives additions and deletions in front of it.
    // DrawPlacedLights replaces an id the current profile lacks.
    std::uint32_t selectedLightId = 0;
    bool showLightGizmos = true;
    EnvironmentTabSync tabs;  // pendingTab, pendingTabSelect, lastScene, lastActiveTab
    std::shared_ptr<SceneEnvironmentRuntime> runtime;
};

void EnvironmentPanel::Draw() {
    Widgets::SeparatorText("Scene lights");
    SceneEnvironmentSnapshot snapshot = runtime->Snapshot();
    if (!snapshot.scene) {
        Widgets::TextWrapped("No native gameplay scene is available. Environment overrides are inactive.");
        return;
    }
    Widgets::Text("Native scene: 0x%04X (all rooms)", static_cast<unsigned>(*snapshot.scene));
    Widgets::Text("Group: %s", GroupLabel(snapshot, "Unknown (no group standard)"));
    Widgets::Text("Day source: %s", SourceName(snapshot.daySource));
    if (snapshot.timeKnown) {
        Widgets::Text("Night source: %s", SourceName(snapshot.nightSource));
    }
    Widgets::TextWrapped(
        "Day: scene's own > group standard > base. Night: scene's own > group standard > day result. A scene with "
        "its own day profile can still inherit the group's night standard.");
    {
        // Both actions need a group, but the scope ends before the popups are drawn, so that their
        // Cancel button stays usable even if the group disappears.
        const DisabledScope noGroup(!snapshot.group.has_value());
        if (Widgets::Button("Save as group standard")) {
            // Remembers which state the user is about to confirm; the popup compares it with the
            // current generation on each draw.
            confirmRevision = snapshot.generation;
            ImGui::OpenPopup("Save group standard?");
        }
        ImGui::SameLine();
        if (Widgets::Button("Use group standard")) {
            confirmRevision = snapshot.generation;
            ImGui::OpenPopup("Use group standard?");
        }
    }
    // Called at the same ID level as the OpenPopup calls above. ImGui derives a popup's identity
    // from its name and the ID stack, so a PushID around only one of the two would keep the popup
    // from appearing.
    DrawGroupStandardPopup("Save group standard?",
                           "Replace this group's standard with the current draft? Every scene inheriting this slot "
                           "uses the new values. Scene-owned files keep precedence.",
                           "Save standard", true);
    DrawGroupStandardPopup("Use group standard?",
                           "Delete this scene's own file for this tab and discard its custom values and unsaved "
                           "edits? The group standard applies; if absent, day uses base and night uses the day "
                           "result.",
                           "Use standard", false);

    // Without a known time there is no day and night pair to choose from, so the tab bar is left
    // out and the profile of the snapshot is drawn directly.
    if (!snapshot.timeKnown) {
        Widgets::TextWrapped("Fixed scene lighting: one profile applies at every time.");
        DrawProfile(snapshot);
        // Forgetting the scene makes the next draw with day and night tabs request the active
        // slot, even if the scene number is the one seen before.
        tabs.lastScene.reset();
        return;
    }
    DrawDayNight();
}

void EnvironmentPanel::DrawGroupStandardPopup(const char* name, const char* question, const char* confirm, bool save) {
    if (ImGui::IsPopupOpen(name)) {
        // The height of 0 leaves that axis to the automatic fit, while the width gives the wrapped
        // question a line length. Setting it on appearing is enough.
        ImGui::SetNextWindowSize(ImVec2(kConfirmWidth, 0.0f), ImGuiCond_Appearing);
    }
    if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        return;
    }
    // Taken anew on each draw, because the popup can stay open while the scene or the profile
    // changes underneath it.
    const SceneEnvironmentSnapshot snapshot = runtime->Snapshot();
    Widgets::Text("Group: %s; slot: %s", GroupLabel(snapshot, "Unknown"), ActiveSlotName(snapshot));
    Widgets::TextWrapped("%s", question);
    // If the popup was opened at generation 12 and the runtime now reports 13, the confirm button
    // is disabled and only Cancel is left. This keeps the action from being applied to a scene or
    // draft the user did not see when asking for it.
    const bool stale = snapshot.generation != confirmRevision;
    if (stale) {
        Widgets::TextWrapped("The scene or profile changed. Cancel and reopen this action.");
    }
    // Kept outside the block so that the disabled scope ends right after the confirm button.
    // Cancel below must not fall under it.
    bool pressed = false;
    {
        const DisabledScope disabled(stale || !snapshot.group.has_value());
        pressed = Widgets::Button(confirm);
    }
    if (pressed) {
        if (save) {
            runtime->SaveAsGroupStandard();
        } else {
            runtime->UseGroupStandard();
        }
        ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
    if (Widgets::Button("Cancel")) {
        ImGui::CloseCurrentPopup();
    }
    // EndPopup belongs to a BeginPopupModal that returned true, which is why the closed case
    // returns earlier without it.
    ImGui::EndPopup();
}

void EnvironmentPanel::DrawDayNight() {
    SceneEnvironmentSnapshot snapshot = runtime->Snapshot();
    // Has to run before the tab bar, which reads the request as a flag. It brings the right tab to
    // the front after a change of scene, or when the runtime has switched slots since the last
    // draw.
    SyncEnvironmentTabs(tabs, snapshot.scene, ActiveSlot(snapshot));
    if (!snapshot.nightStatus.empty()) {
        Widgets::TextWrapped("Night profile: %s", snapshot.nightStatus.c_str());
    }
    // Any value other than Auto and ForceDay reads "Force night", so a further preview mode would
    // need a case of its own here.
    const char* preview = snapshot.preview == SceneEnvironmentPreview::Auto       ? "Auto"
                          : snapshot.preview == SceneEnvironmentPreview::ForceDay ? "Force day"
                                                                                  : "Force night";
    if (Widgets::BeginCombo("Preview", preview)) {
        if (Widgets::Selectable("Auto", snapshot.preview == SceneEnvironmentPreview::Auto)) {
            runtime->SetPreviewMode(SceneEnvironmentPreview::Auto);
        }
        if (Widgets::Selectable("Force day", snapshot.preview == SceneEnvironmentPreview::ForceDay)) {
            runtime->SetPreviewMode(SceneEnvironmentPreview::ForceDay);
        }
        {
            // Night can be forced only when there is a night profile, whether the scene's own or
            // an inherited one.
            const DisabledScope noNight(!snapshot.hasNight);
            if (Widgets::Selectable("Force night", snapshot.preview == SceneEnvironmentPreview::ForceNight)) {
                runtime->SetPreviewMode(SceneEnvironmentPreview::ForceNight);
            }
        }
        ImGui::EndCombo();
    }

    // The combo may just have changed the preview mode, so the weight and the night controls below
    // are read from a new snapshot.
    snapshot = runtime->Snapshot();
    // The day share is what the night weight leaves: 0.25 shows as "day 75% / night 25%".
    Widgets::Text("Applied: day %.0f%% / night %.0f%%", (1.0f - snapshot.appliedNightWeight) * 100.0f,
                  snapshot.appliedNightWeight * 100.0f);
    if (snapshot.weightOverride) {
        Widgets::Text("Lab weight override active (process environment).");
    }
    Widgets::TextWrapped(
        "Edit either tab at any time. Auto follows native dawn and dusk; forced preview ends on F2 or closing F1.");
    if (snapshot.hasNight) {
        if (Widgets::Button("Copy day -> night")) {
            ImGui::OpenPopup("Copy day to night?");
        }
        ImGui::SameLine();
        {
            // Removing deletes the scene's own night file. A night inherited from the group has no
            // such file, so the button is disabled for it, although hasNight is true.
            const DisabledScope notOwn(snapshot.nightSource != SceneEnvironmentSource::SceneOwn);
            if (Widgets::Button("Remove night")) {
                ImGui::OpenPopup("Remove night profile?");
            }
        }
        if (ImGui::BeginPopupModal("Copy day to night?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            Widgets::Text("Replace the night draft with the day draft? Save night to keep the copy.");
            if (Widgets::Button("Copy")) {
                // The night tab is requested only if the copy succeeded. The tab bar further down
                // reads the request in this same draw.
                if (runtime->CopyDayToNight()) {
                    RequestEnvironmentTab(tabs, 1);
                }
                ImGui::CloseCurrentPopup();
            }
            ImGui::SameLine();
            if (Widgets::Button("Cancel")) {
                ImGui::CloseCurrentPopup();
            }
            ImGui::EndPopup();
        }
        if (ImGui::BeginPopupModal("Remove night profile?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            // An automatically sized popup takes its width from its content, so the text gets a
            // fixed wrap position, 480 units right of the cursor. It must be popped again before
            // the buttons.
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kRemoveWrap);
            Widgets::TextWrapped(
                "Delete the scene night file and discard its unsaved edits? The group night standard applies when "
                "present; otherwise the day result applies.");
            ImGui::PopTextWrapPos();
            if (Widgets::Button("Remove")) {
                // Mirrors the copy: once the night profile is removed, the day tab is requested,
                // since the night tab may no longer be available.
                if (runtime->RemoveNightProfile()) {
                    RequestEnvironmentTab(tabs, 0);
                }
                ImGui::CloseCurrentPopup();
            }
            ImGui::SameLine();
            if (Widgets::Button("Cancel")) {
                ImGui::CloseCurrentPopup();
            }
            ImGui::EndPopup();
        }
    } else {
        Widgets::TextWrapped("Day applies at all times until a night profile is created.");
        // The order of the operands matters: CreateNightProfile runs only on a click, and its
        // result decides whether the night tab is requested.
        if (Widgets::Button("Create night (from day)") && runtime->CreateNightProfile()) {
            RequestEnvironmentTab(tabs, 1);
        }
    }

    // The buttons above may have created, replaced or removed the night profile. Without a new
    // snapshot the tabs would show the old unsaved marks and the old availability for one draw.
    snapshot = runtime->Snapshot();
    if (ImGui::BeginTabBar("##SceneEnvironmentProfiles")) {
        for (std::uint8_t slot = 0; slot < 2; ++slot) {
            const bool night = slot == 1;
            ImGuiTabItemFlags flags = 0;
            if (night ? snapshot.nightDirty : snapshot.dayDirty) {
                flags |= ImGuiTabItemFlags_UnsavedDocument;
            }
            // The flag is passed while a request is pending, and FinishEnvironmentTabs ends the
            // request after the bar. If it were passed on every draw, the user could never switch
            // to the other tab.
            if (tabs.pendingTabSelect && tabs.pendingTab == slot) {
                flags |= ImGuiTabItemFlags_SetSelected;
            }
            const char* label = night ? "Night" : "Day";
            // Covers the tab's header alone. It ends before the body, and also before the early
            // continue, so the calls stay paired for a closed tab as well.
            ImGui::BeginDisabled(night && !snapshot.hasNight);
            const bool open = ImGui::BeginTabItem(label, nullptr, flags);
            Widgets::RecordLastItem(label);
            ImGui::EndDisabled();
            if (!open) {
                continue;
            }
            // The tab in front decides which slot the runtime edits. Only after SelectTab has
            // accepted it is a new snapshot drawn, as the earlier one may still describe the other
            // slot. When it refuses, the body stays empty, but EndTabItem must still run.
            if (runtime->SelectTab(night)) {
                DrawProfile(runtime->Snapshot());
            }
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    // Reads the slot after SelectTab has run, so a tab the user clicked is recorded as the active
    // one and not mistaken for a switch by the runtime on the next draw. It runs even when the bar
    // itself was not drawn, which clears an old request.
    FinishEnvironmentTabs(tabs, ActiveSlot(runtime->Snapshot()));
}

void EnvironmentPanel::DrawProfile(const SceneEnvironmentSnapshot& snapshot) {
    Widgets::Text("Profile source: %s", SourceName(snapshot.nightTab ? snapshot.nightSource : snapshot.daySource));
    const std::string& sourcePath = snapshot.nightTab ? snapshot.nightPath : snapshot.dayPath;
    if (!sourcePath.empty()) {
        Widgets::TextWrapped("Source file: %s", sourcePath.c_str());
    }
    // Only the last part of the path is shown: "profiles/a.json" would read "a.json".
    const std::string fileName = std::filesystem::path(snapshot.profilePath).filename().string();
    Widgets::TextWrapped("Save writes %s for this scene only.", fileName.c_str());

    // The widgets below write straight into this copy. The snapshot stays as it was and still
    // supplies the generation the draft is based on.
    SceneEnvironmentProfile draft = snapshot.profile;
    auto& settingsRuntime = Frelk::Wexor::GraphicsSettingsRuntime::Instance();
    const Frelk::Wexor::GraphicsSettings settings = settingsRuntime.Snapshot();
    const bool capable = settingsRuntime.Capabilities().Has(Frelk::Wexor::GraphicsCapability::ModernSurfaceLighting);
    const bool inactive = EnvironmentInactive(capable, settings, settingsRuntime.NativePresentationOverrideActive());

    // Collected with |= and not with ||, because || would stop calling the drawing functions once
    // one of them had reported a change, and their widgets would vanish for that draw.
    bool changed = false;
    {
        // Without the capability the box can still be cleared but not set, so a profile enabled
        // elsewhere can be switched off here. The condition is evaluated before the box changes
        // the draft, and the scope keeps that answer until it ends.
        const DisabledScope cannotEnable(!capable && !draft.enabled);
        changed |= Widgets::Checkbox("Use scene environment", &draft.enabled);
    }
    if (inactive) {
        Widgets::TextWrapped(
            "Inactive: needs the Modern lighting model, F2 native override off and a supported renderer.");
    }
    // Receives the flag after the checkbox has been drawn, so ticking the box makes these controls
    // usable in the same draw.
    changed |= DrawEnvironmentValues(draft, capable, draft.enabled);
    // Gets no enabled flag: the dynamic point lights apply whether or not the scene environment is
    // in use.
    changed |= DrawDynamicPointLights(draft, capable);
    {
        const DisabledScope off(!(capable && draft.enabled));
        changed |= DrawPlacedLights(draft, snapshot);
    }
    Widgets::SeparatorText("Shadows");
    {
        // Like the dynamic point lights, the caster faces depend on the capability alone and not
        // on the "Use scene environment" box.
        const DisabledScope off(!capable);
        changed |= EnumCombo("Shadow caster faces", kCasterFaces, draft.shadowCasterFaces);
    }
    Widgets::TextWrapped(
        "Native uses the title's face culling. Both faces closes one-sided gaps. Interior sun uses offline room data "
        "to admit the key light into authored interiors. Inner roofs, walls and foliage still cast. Rooms use both "
        "faces while their local cache is prepared.");
    if (changed) {
        // Sends the whole draft with the generation of the snapshot it was copied from. This comes
        // before DrawActions, so a save in the same draw finds the edit already handed over.
        runtime->Preview(draft, snapshot.generation);
    }
    DrawActions(draft, snapshot);
}

bool EnvironmentPanel::DrawEnvironmentValues(SceneEnvironmentProfile& draft, bool capable, bool enabled) {
    bool changed = false;
    // Lives until the function returns and therefore covers all the controls here, including the
    // rim light and the light tabs. The narrower scopes below can only disable more.
    const DisabledScope off(!(capable && enabled));
    changed |= Widgets::Checkbox("Preserve scene brightness", &draft.preserveSceneBrightness);
    Widgets::TextWrapped(
        "Keep the native ambient reference and authored unlit color when native lights are off. Added lights still "
        "add illumination; this is not automatic exposure.");
    changed |= Widgets::ColorEdit3("Ambient color", draft.ambientColor.data());
    changed |= Widgets::SliderFloat("Ambient intensity", &draft.ambientIntensity, 0.0f, 2.0f, "%.2f", kClamp);
    Widgets::TextWrapped("Ambient is uniform, without direction. Colors are linear RGB.");
    changed |= Widgets::SliderFloat("Native scene direct contribution", &draft.nativeDirectStrength, 0.0f, 2.0f,
                                    "%.2fx", kClamp);
    changed |=
        Widgets::SliderFloat("Native local contribution", &draft.nativeLocalStrength, 0.0f, 2.0f, "%.2fx", kClamp);
    Widgets::TextWrapped(
        "Scene direct uses the game's two environment directions on world and actors. Local keeps other native "
        "per-draw lights separate. Neither controls the added key/fill or fairy lights.");
    {
        // The native ambient is the reference that "Preserve scene brightness" keeps.
        const DisabledScope preserved(draft.preserveSceneBrightness);
        changed |= Widgets::SliderFloat("Native ambient contribution", &draft.nativeAmbientStrength, 0.0f, 2.0f,
                                        "%.2fx", kClamp);
    }
    changed |= Widgets::SliderFloat("Native fog contribution", &draft.fogStrength, 0.0f, 1.0f, "%.2fx", kClamp);

    Widgets::SeparatorText("Rim light");
    PicaRimLightSettings& rim = draft.rimLight;
    changed |= Widgets::Checkbox("Enable rim light", &rim.enabled);
    {
        const DisabledScope rimOff(!rim.enabled);
        changed |= EnumCombo("Rim source", kRimSources, rim.source);
        changed |= Widgets::SliderFloat("Rim intensity", &rim.intensity, 0.0f, 8.0f, "%.2fx", kClamp);
        changed |= Widgets::SliderFloat("Rim sharpness", &rim.sharpness, 1.0f, 16.0f, "%.1f", kClamp);
        {
            // Colour, azimuth and coverage describe the camera-relative edge light, so they are
            // open for the independent source alone. The condition is read after the source combo,
            // which makes a new choice count at once.
            const DisabledScope notIndependent(rim.source != RimLightSource::Independent);
            changed |= Widgets::ColorEdit3("Rim color", rim.color.data());
            changed |= Widgets::SliderFloat("Rim azimuth", &rim.azimuth, -180.0f, 180.0f, "%.0f deg", kClamp);
            changed |= Widgets::SliderFloat("Rim coverage", &rim.coverage, 0.0f, 1.0f, "%.2f", kClamp);
        }
        changed |= EnumCombo("Rim scope", kRimScopes, rim.scope);
    }
    Widgets::TextWrapped(
        "Independent is a camera-relative edge light, unchanged by scene lights or shadows. Azimuth: 0 top, 90 "
        "right, -90 left, 180 bottom. Coverage: 0 directional, 1 whole silhouette. Scene lights uses the existing "
        "lights and their shadows. Sharpness narrows the edge. Opaque surfaces only.");

    Widgets::Text("Additional environment lights");
    if (ImGui::BeginTabBar("Scene lights")) {
        for (int index = 0; index < 2; ++index) {
            // Fixes the meaning of the array: directionalLights[0] is the key light and [1] the
            // fill light.
            const bool key = index == 0;
            const char* label = key ? "Key light" : "Fill light";
            const bool open = Widgets::BeginTabItem(label);
            if (!open) {
                continue;
            }
            ImGui::PushID(index);
            SceneDirectionalLight& light = draft.directionalLights[static_cast<std::size_t>(index)];
            changed |= Widgets::ColorEdit3("Light color", light.color.data());
            changed |= Widgets::SliderFloat("Light intensity", &light.intensity, 0.0f, 4.0f, "%.2f", kClamp);
            if (key) {
                changed |= EnumCombo("Key light direction", kKeyLightDirections, draft.keyLightDirection);
                // Evaluated after the combo, so the labels and sliders below follow a new choice
                // in the same draw.
                const bool manual = draft.keyLightDirection == KeyLightDirection::Authored;
                // The offsets turn a direction taken from the scene's main light, so the other two
                // modes do not show them.
                if (draft.keyLightDirection == KeyLightDirection::SceneMain) {
                    changed |= Widgets::SliderFloat("Azimuth offset", &draft.keyLightAzimuthOffset, -180.0f, 180.0f,
                                                    "%.1f deg", kClamp);
                    changed |= Widgets::SliderFloat("Elevation offset", &draft.keyLightElevationOffset, -90.0f, 90.0f,
                                                    "%.1f deg", kClamp);
                }
                if (draft.keyLightDirection == KeyLightDirection::SceneMain) {
                    Widgets::TextWrapped(
                        "Follows the scene's main light (the strongest environment light above the horizon, the sun "
                        "or the moon outdoors), turned by a fixed offset. It also takes that light's colour and "
                        "brightness: the colour above tints it and the intensity scales it (white and 1 give the "
                        "game's own light).");
                } else if (draft.keyLightDirection == KeyLightDirection::SceneAmbient) {
                    Widgets::TextWrapped(
                        "Follows the axis of the scene's other environment light, always pointing to the main "
                        "light's side, with the main light's colour and brightness, tinted and scaled as above.");
                } else {
                    Widgets::TextWrapped("Uses the azimuth and elevation below.");
                }
                // The same stored angle serves two purposes: it is the direction itself in manual
                // mode and the fallback in the two modes that follow the scene. Changing the mode
                // renames the slider but keeps the number.
                changed |= Widgets::SliderFloat(manual ? "Azimuth" : "Fallback azimuth", &light.azimuth, -180.0f,
                                                180.0f, "%.1f deg", kClamp);
                changed |= Widgets::SliderFloat(manual ? "Elevation" : "Fallback elevation", &light.elevation, -90.0f,
                                                90.0f, "%.1f deg", kClamp);
                if (!manual) {
                    Widgets::TextWrapped("The fallback direction applies while the scene has no environment light.");
                }
                Widgets::TextWrapped(
                    "Key light casts directional shadows when they are enabled below. It lights actors and static "
                    "world surfaces.");
            } else {
                changed |= Widgets::SliderFloat("Azimuth", &light.azimuth, -180.0f, 180.0f, "%.1f deg", kClamp);
                changed |= Widgets::SliderFloat("Elevation", &light.elevation, -90.0f, 90.0f, "%.1f deg", kClamp);
                Widgets::TextWrapped("Fill light is unshadowed.");
            }
            ImGui::PopID();
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    Widgets::TextWrapped(
        "Direction points toward the source: azimuth 0 = +Z, 90 = +X; elevation 90 = overhead. Painted texture "
        "lighting remains in the albedo.");
    return changed;
}

bool EnvironmentPanel::DrawDynamicPointLights(SceneEnvironmentProfile& draft, bool capable) {
    bool changed = false;
    Widgets::SeparatorText("Dynamic scene point lights");
    Widgets::TextWrapped(
        "Replace Lumo and fairy vertex-light contributions with spatial scene lights, and light the flames the game "
        "only draws (torches, fire objects). Architecture lights the room torches, lava, windows, light shafts and "
        "glows of the room geometry, in the rooms the game has loaded. Native positions, colors and ranges are "
        "retained. These controls are independent of Use scene environment and affect only the Modern lighting "
        "model.");
    // The label arrays are read with the index of draft.pointLights, so a further kind of point
    // light needs an entry in both of them.
    for (std::size_t index = 0; index < draft.pointLights.size(); ++index) {
        PicaScenePointLightSettings& lights = draft.pointLights[index];
        ImGui::PushID(kPointLightLabels[index]);
        {
            // As with the main checkbox, a kind that is already enabled can be switched off
            // without the capability, but not switched on.
            const DisabledScope cannotEnable(!capable && !lights.enabled);
            changed |= Widgets::Checkbox(kPointLightLabels[index], &lights.enabled);
        }
        {
            const DisabledScope off(!capable || !lights.enabled);
            // The prefix makes each slider's label unique beyond the pushed ID, for example "Fairy
            // radius scale".
            const std::string name = kPointLightNames[index];
            changed |=
                Widgets::SliderFloat((name + " intensity").c_str(), &lights.intensity, 0.0f, 8.0f, "%.2fx", kClamp);
            changed |= Widgets::SliderFloat((name + " radius scale").c_str(), &lights.radiusScale, 0.1f, 8.0f, "%.2fx",
                                            kClamp);
            changed |= Widgets::ColorEdit3((name + " color tint").c_str(), lights.colorTint.data());
        }
        ImGui::PopID();
    }
    return changed;
}

bool EnvironmentPanel::DrawPlacedLights(SceneEnvironmentProfile& draft, const SceneEnvironmentSnapshot& snapshot) {
    bool changed = false;
    // A reference into the draft, so additions, edits and deletions reach the runtime through the
    // Preview call in DrawProfile, provided this function returns true.
    std::vector<PlacedLight>& lights = draft.placedLights;
    Widgets::SeparatorText("Placed lights");
    Widgets::TextWrapped(
        "Lights of this scene's profile (day or night). New lights start where Tavik is; save the scene environment "
        "to keep them.");
    Widgets::Checkbox("Show light gizmos", &showLightGizmos);
    Widgets::ItemTooltip(
        "While this editor is open (and with the free camera): every light's shape in its colour, and through the "
        "selected light its move axes (X red, Y green, Z blue) and turn axes (yaw about Y, pitch orange, roll cyan) "
        "across the scene. Parts behind surfaces are dashed, so an axis shows where it meets them.");
    // Blocks adding and duplicating from 16 lights on. A profile that already holds more is still
    // listed and edited in full.
    const bool full = lights.size() >= kEditorPlacedLightLimit;
    {
        const DisabledScope atLimit(full);
        if (Widgets::Button("Add light at Tavik")) {
            lights.push_back(NewPlacedLight(lights, snapshot.playerPlacement));
            // Selects the new light, so the editor further down shows it in the same draw.
            selectedLightId = lights.back().id;
            changed = true;
        }
    }
    ImGui::SameLine();
    Widgets::TextDisabled("%zu / %zu", lights.size(), kEditorPlacedLightLimit);
    if (!snapshot.playerPlacement) {
        Widgets::TextWrapped("Tavik's position is not available: new lights start at the scene origin.");
    }
    if (lights.empty()) {
        return changed;
    }
    // From here on the id belongs to a light of this list. Switching from day to night, for
    // example, can leave an id that the other profile lacks; the first light then takes its place.
    selectedLightId = SelectedOrFirstLightId(lights, selectedLightId);
    // Three lights give a height of 3.25 lines and sixteen give 6.25. The extra quarter leaves the
    // start of a seventh line visible as a hint that the list scrolls.
    const float rows = static_cast<float>(std::min<std::size_t>(lights.size(), 6)) + 0.25f;
    if (ImGui::BeginListBox("##PlacedLights", ImVec2(-FLT_MIN, rows * ImGui::GetTextLineHeightWithSpacing()))) {
        for (const PlacedLight& light : lights) {
            // Two lights may have the same name and type and thus the same label. The id keeps
            // their entries apart for ImGui.
            ImGui::PushID(static_cast<int>(light.id));
            std::array<char, 96> label{};
            // A label that is too long is cut at 95 characters and still terminated. The type
            // index is limited to the last name, so an unknown type value cannot read past the
            // array.
            std::snprintf(label.data(), label.size(), "%s (%s)%s", light.name.c_str(),
                          kTypeNames[std::min<std::size_t>(static_cast<std::size_t>(light.type), 4)],
                          light.visible ? "" : ", hidden");
            if (Widgets::Selectable(label.data(), light.id == selectedLightId)) {
                selectedLightId = light.id;
            }
            ImGui::PopID();
        }
        ImGui::EndListBox();
    }
    // Passes on the selection after the list has been drawn, so that a click in it counts at once.
    runtime->EditLightGizmo(selectedLightId, showLightGizmos);

    // Always finds a light: the list is not empty, and selectedLightId was checked above or taken
    // from one of its entries. The iterator can therefore be dereferenced without comparing it
    // with end().
    auto selected = std::find_if(lights.begin(), lights.end(),
                                 [this](const PlacedLight& light) { return light.id == selectedLightId; });
    ImGui::PushID("PlacedLight");
    changed |= DrawPlacedLight(*selected, snapshot);
    ImGui::PopID();
    {
        const DisabledScope atLimit(full);
        if (Widgets::Button("Duplicate light")) {
            // The copy is complete before the list grows, because push_back may move the lights to
            // new memory and leave `selected` dangling. The immediate return keeps the delete
            // button below from using that iterator.
            PlacedLight copy = DuplicatePlacedLight(lights, *selected);
            selectedLightId = copy.id;
            lights.push_back(std::move(copy));
            return true;
        }
    }
    ImGui::SameLine();
    if (Widgets::Button("Delete light")) {
        // selectedLightId still names the deleted light here. The next draw replaces it with the
        // first light's id, or stops earlier if the list is empty.
        lights.erase(selected);
        changed = true;
    }
    return changed;
}

bool EnvironmentPanel::DrawPlacedLight(PlacedLight& light, const SceneEnvironmentSnapshot& snapshot) {
    bool changed = false;
    // One byte longer than the name limit and filled with zeros, so that a name cut to the limit
    // is still terminated after the memcpy. Dropping the cut would let a longer stored name
    // overrun the buffer.
    std::array<char, kPlacedLightNameLimit + 1> name{};
    const std::string cut = CutLightName(light.name);
    std::memcpy(name.data(), cut.data(), cut.size());
    if (Widgets::InputTextWithHint("Light name", "", name.data(), name.size())) {
        // Written only after an edit, so merely showing a name that is too long does not shorten
        // the stored one.
        light.name = CutLightName(name.data());
        changed = true;
    }
    changed |= EnumCombo("Light type", kTypeNames, light.type);
    const auto type = std::min<std::size_t>(static_cast<std::size_t>(light.type), 4);
    Widgets::TextWrapped("%s", kTypeHelp[type]);
    changed |= Widgets::Checkbox("Light visible", &light.visible);
    changed |= Widgets::ColorEdit3("Placed light color", light.color.data());
    changed |= Widgets::SliderFloat("Placed light intensity", &light.intensity, 0.0f, 16.0f, "%.2f", kLog);
    // Computed after the type combo, so a newly chosen type shows its own rows at once. The values
    // of hidden rows stay in the light and return when the type is changed back.
    const PlacedLightRows rows = PlacedLightRowsFor(light.type, light.shape);
    const std::optional<ScenePlayerPlacement>& player = snapshot.playerPlacement;
    if (rows.position) {
        changed |= ImGui::DragFloat3("Position", light.position.data(), 1.0f, -100000.0f, 100000.0f, "%.1f", kClamp);
        Widgets::RecordLastItem("Position");
        const DisabledScope noPlayer(!player);
        // The check of `player` guards the dereference inside, independently of the disabled
        // button.
        if (Widgets::Button("Move to Tavik") && player) {
            // The same rise above the player as NewPlacedLight gives, written here as a number of
            // its own; a change to one has to be repeated in the other. The rotation is left as it
            // is.
            light.position = {player->position[0], player->position[1] + 50.0f, player->position[2]};
            changed = true;
        }
    }
    if (rows.yawPitch) {
        changed |= Widgets::SliderFloat("Yaw", &light.rotation[0], -180.0f, 180.0f, "%.1f deg", kClamp);
        changed |= Widgets::SliderFloat("Pitch", &light.rotation[1], -90.0f, 90.0f, "%.1f deg", kClamp);
        if (rows.roll) {
            changed |= Widgets::SliderFloat("Roll", &light.rotation[2], -180.0f, 180.0f, "%.1f deg", kClamp);
        }
        {
            const DisabledScope noPlayer(!player);
            if (Widgets::Button("Face Tavik's direction") && player) {
                // Takes over the yaw alone, so a pitch or roll already set is kept.
                light.rotation[0] = player->yawDegrees;
                changed = true;
            }
        }
        Widgets::TextWrapped("Yaw 0 faces +Z, 90 faces +X; pitch 90 points up, -90 down.");
    }
    if (rows.castShadows) {
        changed |= Widgets::Checkbox("Cast shadows", &light.castShadows);
    } else {
        // A sun keeps its stored flag; the box only shows that suns never cast.
        bool never = false;
        const DisabledScope sun(true);
        Widgets::Checkbox("Cast shadows", &never);
    }
    if (light.type == PlacedLightType::Sun) {
        Widgets::TextWrapped("Sun lights do not cast shadows; the key light keeps the directional shadows.");
    } else if (light.type == PlacedLightType::Surface) {
        Widgets::TextWrapped(
            "Uses a point-shadow cube map at the surface's centre (Point shadows: Cube maps), shared with Lumo and the "
            "fairies; a large surface's shadows are approximate.");
    } else {
        Widgets::TextWrapped(
            "Uses a point-shadow cube map at the light (Point shadows: Cube maps), shared with Lumo and the fairies.");
    }
    if (rows.reach) {
        // The radius field has two uses: the reach of spot, point and omni lights here, and the
        // size of a disc surface below. A value set for one carries over when the type changes.
        changed |= Widgets::SliderFloat("Reach", &light.radius, 1.0f, 5000.0f, "%.0f", kLog);
    }
    if (rows.beam) {
        changed |= Widgets::SliderFloat("Beam angle", &light.beamAngle, 1.0f, 179.0f, "%.1f deg", kClamp);
        changed |= Widgets::SliderFloat("Beam softness", &light.beamSoftness, 0.0f, 1.0f, "%.2f", kClamp);
    }
    if (rows.surface) {
        changed |= EnumCombo("Surface shape", kShapeNames, light.shape);
        // Worked out again after the shape combo. The earlier `rows` still describes the shape
        // before it, and its size sliders would lag one draw behind.
        const PlacedLightRows shaped = PlacedLightRowsFor(light.type, light.shape);
        if (shaped.discRadius) {
            changed |= Widgets::SliderFloat("Surface radius", &light.radius, 1.0f, 5000.0f, "%.0f", kLog);
        }
        if (shaped.rectangleSize) {
            changed |= Widgets::SliderFloat("Surface width", &light.width, 1.0f, 5000.0f, "%.0f", kLog);
            changed |= Widgets::SliderFloat("Surface height", &light.height, 1.0f, 5000.0f, "%.0f", kLog);
        }
        changed |= Widgets::Checkbox("Emit from both sides", &light.twoSided);
        changed |= Widgets::SliderFloat("Surface spread", &light.spread, 1.0f, 180.0f, "%.0f deg", kClamp);
        Widgets::TextWrapped(
            "180 is a diffuse surface. Less straightens its light along its axis: a sharper footprint of its shape, as "
            "bright under it.");
        // A surface keeps its reach in range, since radius is taken by the disc's size.
        changed |= Widgets::SliderFloat("Surface reach", &light.range, 1.0f, 5000.0f, "%.0f", kLog);
    }
    return changed;
}

void EnvironmentPanel::DrawActions(SceneEnvironmentProfile& draft, const SceneEnvironmentSnapshot& snapshot) {
    const bool dayNight = snapshot.timeKnown;
    // With fixed lighting there is only one profile, so the labels name no slot. Otherwise they
    // name the tab whose snapshot is being drawn.
    const char* save = !dayNight ? "Save profile" : snapshot.nightTab ? "Save night" : "Save day";
    const char* revert = !dayNight ? "Revert profile" : snapshot.nightTab ? "Revert night" : "Revert day";
    if (Widgets::Button(save)) {
        // Takes no draft: the edits reached the runtime through Preview, which DrawProfile calls
        // before this function.
        runtime->Save();
    }
    ImGui::SameLine();
    if (Widgets::Button(revert)) {
        runtime->Reload();
    }
    if (Widgets::Button("Use native environment")) {
        // Switches the scene environment off in the draft and previews that. The other values are
        // kept, and nothing is written until the profile is saved.
        draft.enabled = false;
        runtime->Preview(draft, snapshot.generation);
    }
    // The buttons above may have saved, reverted or changed the profile, so the status lines are
    // taken from a new snapshot and not from the one passed in.
    const SceneEnvironmentSnapshot fresh = runtime->Snapshot();
    if (!fresh.status.empty()) {
        Widgets::TextWrapped("Environment error: %s", fresh.status.c_str());
    }
    // Unsaved edits take precedence: a scene with its own file and a changed draft shows the
    // warning and not "Scene profile saved."
    if (fresh.dirty) {
        Widgets::TextWrapped(
            "Unsaved changes in this tab. Time changes keep both drafts; save before leaving this scene.");
    } else if (fresh.ownFile) {
        Widgets::TextWrapped("Scene profile saved.");
    } else {
        Widgets::TextWrapped("Using a fallback. Save creates this scene's own profile.");
    }
}

}  // namespace

std::shared_ptr<Frelk::Wexor::GraphicsSettingsPanelTab> CreateSceneEnvironmentPanel(
    std::shared_ptr<SceneEnvironmentRuntime> runtime) {
    // Returns no panel when there is no runtime, so the caller has to be ready for a null result.
    // This is also what lets the panel use its runtime unchecked.
    if (!runtime) {
        return nullptr;
    }
    return std::make_shared<EnvironmentPanel>(std::move(runtime));
}

}  // namespace WexorNativeGame
