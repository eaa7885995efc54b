/*
 * Draws the grass settings panel and edits the caller's working block in place, one immediate-mode
 * frame at a time. The preset buttons and the quality combo come first, since they can replace
 * values that the tabs then show and edit. The editing helpers report whether they changed
 * anything, and these flags are ORed upwards into the single result of DrawGrassSettingsPanel.
 * Each helper is called on the right of `|=`, which does not short-circuit, so a change in one
 * widget does not stop the next from being drawn. Status messages and selections live in the panel
 * state between frames.
 */
#include "frelk/wexor/settings_panel/GrassSettingsPanel.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>

#include <imgui.h>

#include "frelk/wexor/settings_panel/PanelWidgets.h"
#include "frelk/wexor/grass/interaction/GrassInteractionBridge.h"
#include "frelk/wexor/grass/telemetry/GrassRenderTelemetry.h"
#include "frelk/wexor/settings/grass/GrassQualityPreset.h"
#include "frelk/wexor/settings_panel/GrassRuleTabs.h"
#include "vuri/window/gui/ImGuiCompat.h"

namespace Frelk::Wexor {

namespace {

// For ranges spanning several orders of magnitude, where a linear slider would squeeze the small
// values into a few pixels.
constexpr ImGuiSliderFlags kLog = ImGuiSliderFlags_Logarithmic;

// One float slider of a parameter tab. Typed values (Ctrl+click) are not clamped: validation repairs
// whatever the settings window applies.
struct FloatSlider {
    const char* label;
    // Points straight at the settings field, so a drag takes effect at once and later widgets in
    // the same frame see it.
    float* value;
    float min;
    float max;
    const char* format;
    ImGuiSliderFlags flags = 0;
};

// The list, bounds included, is built before its first slider is drawn. A bound that depends on
// another slider therefore needs that slider in an earlier call, as in DrawSegmentControls and
// DrawPerformanceTab.
bool DrawSliders(std::initializer_list<FloatSlider> sliders) {
    bool changed = false;
    for (const FloatSlider& slider : sliders) {
        changed |=
            PanelWidgets::SliderFloat(slider.label, slider.value, slider.min, slider.max, slider.format, slider.flags);
    }
    return changed;
}

// Edits an integer field through an int; the field is written back, narrowed, only on a change.
template <typename Field>
bool IntSlider(const char* label, Field& field, int min, int max, ImGuiSliderFlags flags = 0) {
    // The widget needs the address of an int, which a field of another integer type cannot supply.
    int value = static_cast<int>(field);
    if (!PanelWidgets::SliderInt(label, &value, min, max, "%d", flags)) {
        return false;
    }
    field = static_cast<Field>(value);
    return true;
}

// A slider over a pair of fields, written back only on a change; `ordered` then raises the second
// value to the first.
bool RangeSlider(const char* label, float& first, float& second, float min, float max, bool ordered) {
    // The widget takes two adjacent floats, while the two fields are passed separately and need
    // not be neighbours.
    std::array<float, 2> values{first, second};
    if (!PanelWidgets::SliderFloatPair(label, values.data(), min, max, "%.2f")) {
        return false;
    }
    first = values[0];
    // With `ordered`, a pair of 5 and 3 is stored as 5 and 5: the second value yields and the
    // first stays as entered.
    second = ordered ? std::max(values[0], values[1]) : values[1];
    return true;
}

// Copies of whole grass blocks, rule lists included.
bool DrawPresetButtons(InteractiveGrassSettings& working, InteractiveGrassSettings& saved,
                       GrassSettingsPanelState& state) {
    bool changed = false;
    if (PanelWidgets::Button("Save current preset")) {
        // Reported as a change although `working` stays the same, because the saved block has
        // changed.
        saved = working;
        state.status = "Grass preset saved";
        changed = true;
    }
    ImGui::SameLine();
    if (PanelWidgets::Button("Reset to saved preset")) {
        // Happens before the tabs are drawn, so they show the restored values in this same frame.
        working = saved;
        state.status = "Saved grass preset restored";
        changed = true;
    }
    return changed;
}

bool DrawQualityCombo(InteractiveGrassSettings& working) {
    // Indexed by the numeric value of GrassQuality, so the names have to keep the enum's order.
    static constexpr std::array<const char*, 5> kQualityItems = {"Off", "Low", "Medium", "High", "Custom"};
    const auto current = static_cast<std::size_t>(working.Quality);
    // A stored value outside the list gives a blank preview instead of a read past the array.
    const char* preview = current < kQualityItems.size() ? kQualityItems[current] : "";
    if (!PanelWidgets::BeginCombo("Quality", preview)) {
        return false;
    }
    bool changed = false;
    for (std::size_t index = 0; index < kQualityItems.size(); ++index) {
        if (PanelWidgets::Selectable(kQualityItems[index], index == current)) {
            // Picking the entry already shown applies it again and counts as a change, which
            // brings back preset values edited since.
            ApplyGrassQualityPreset(working, static_cast<GrassQuality>(index));
            changed = true;
        }
    }
    ImGui::EndCombo();
    return changed;
}

void DrawRenderStatus() {
    if (!PanelWidgets::TreeNode("Grass status")) {
        return;
    }
    // Taken only while the node is open. All figures come from one snapshot, not from separate
    // reads of the live telemetry.
    const GrassRenderTelemetrySnapshot t = GrassRenderTelemetry::Instance().Snapshot();
    PanelWidgets::Text("Runtime: %s | visible blades: %u", GrassRenderStatusName(t.status), t.visible_blades);
    // Variadic arguments are not converted to match the format, so the counters are cast to
    // exactly the types that %zu and %llu expect. A new figure needs its specifier and its
    // argument at the same position.
    PanelWidgets::TextDisabled(
        "rules %zu | masks %zu | surfaces %zu/%zu | placements %zu (cache %zu/%zu hit/miss) | pending %zu | anchors "
        "%llu/%llu evaluated/total | draws %u | workers %u | upload %.1f KiB | CPU %.2f ms (place %.2f, select %.2f, "
        "copy %.2f)",
        static_cast<std::size_t>(t.rules), static_cast<std::size_t>(t.masks), static_cast<std::size_t>(t.scoped),
        static_cast<std::size_t>(t.matches), static_cast<std::size_t>(t.placements),
        static_cast<std::size_t>(t.ready_placements), static_cast<std::size_t>(t.pending_placements),
        static_cast<std::size_t>(t.builder_pending), static_cast<unsigned long long>(t.evaluated),
        static_cast<unsigned long long>(t.anchors), t.draw_calls, t.workers,
        static_cast<double>(t.upload_bytes) / 1024.0, t.cpu_ms, t.placement_ms, t.selection_ms, t.upload_ms);
    ImGui::TreePop();
}

bool DrawGenerationTab(GrassGenerationSettings& g) {
    ImGui::SeparatorText("Coverage");
    // A logarithmic scale, as densities run from zero to 4096 and the low end needs finer steps.
    bool changed = DrawSliders({
        {"Blades per square metre", &g.InstancesPerSquareMeter, 0.0f, 4096.0f, "%.1f", kLog},
        {"Minimum spacing", &g.MinimumSpacing, 0.0f, 100.0f, "%.2f"},
    });
    ImGui::SeparatorText("Distribution");
    changed |= DrawSliders({
        {"Position randomness", &g.IndividualRandomness, 0.0f, 1.0f, "%.2f"},
        {"Cluster strength", &g.ClusterStrength, 0.0f, 1.0f, "%.2f"},
    });
    // Tested after the strength slider, so raising it from zero enables these two in the same
    // frame. Their values are kept while disabled.
    ImGui::BeginDisabled(g.ClusterStrength <= 0.0f);
    changed |= DrawSliders({
        {"Cluster scale", &g.ClusterScale, 10.0f, 3000.0f, "%.0f world units", kLog},
        {"Cluster coverage", &g.ClusterCoverage, 0.01f, 1.0f, "%.2f"},
    });
    ImGui::EndDisabled();
    changed |= PanelWidgets::InputUInt32("Distribution seed", &g.Seed);
    ImGui::SeparatorText("Blade geometry");
    // Ordered, so a minimum dragged above the maximum pulls the maximum up with it.
    changed |= RangeSlider("Blade height range", g.BladeHeightMin, g.BladeHeightMax, 0.01f, 200.0f, true);
    changed |= RangeSlider("Blade width range", g.BladeWidthMin, g.BladeWidthMax, 0.01f, 50.0f, true);
    return changed;
}

// The rim distances are stored in world units and shown in metres (100 units each); the end's lower
// bound follows the start as shown after this frame's edit of it.
bool DrawRimFade(GrassAppearanceSettings& a) {
    constexpr float kUnitsPerMetre = 100.0f;
    bool changed = false;
    // The distances stay visible but locked while the rim is off.
    ImGui::BeginDisabled(!a.ToonRimEnabled);
    // The field is written only on an edit, so converting to metres and back cannot make an
    // untouched value drift.
    float startMetres = a.ToonRimFadeStart / kUnitsPerMetre;
    if (PanelWidgets::DragFloat("Rim fade start (m)", &startMetres, 0.1f, 0.0f, 1000.0f, "%.2f",
                                ImGuiSliderFlags_AlwaysClamp)) {
        a.ToonRimFadeStart = startMetres * kUnitsPerMetre;
        // Keeps the end at least one unit, or 0.01 m, beyond the start. With both fields at 5000,
        // moving the start to 60 m stores 6000 and lifts the end to 6001.
        a.ToonRimFadeEnd = std::max(a.ToonRimFadeEnd, a.ToonRimFadeStart + 1.0f);
        changed = true;
    }
    float endMetres = a.ToonRimFadeEnd / kUnitsPerMetre;
    // The lower bound is that same 0.01 m gap, and the upper limit of 1000.01 leaves room for it
    // when the start is at its maximum of 1000.
    if (PanelWidgets::DragFloat("Rim fade end (m)", &endMetres, 0.1f, startMetres + 0.01f, 1000.01f, "%.2f",
                                ImGuiSliderFlags_AlwaysClamp)) {
        a.ToonRimFadeEnd = endMetres * kUnitsPerMetre;
        changed = true;
    }
    ImGui::EndDisabled();
    return changed;
}

bool DrawAppearanceTab(GrassAppearanceSettings& a) {
    bool changed = PanelWidgets::ColorEdit3("Root color", a.RootColor.data());
    changed |= PanelWidgets::ColorEdit3("Tip color", a.TipColor.data());
    changed |= DrawSliders({{"Texture color blend", &a.TextureColorInfluence, 0.0f, 1.0f, "%.2f"}});
    changed |=
        RangeSlider("Texture brightness range", a.TextureRootBrightness, a.TextureTipBrightness, 0.0f, 4.0f, false);
    changed |= DrawSliders({{"Master height scale", &a.HeightScale, 0.05f, 8.0f, "%.2fx", kLog}});
    ImGui::SeparatorText("Blade shape");
    changed |= DrawSliders({
        {"Curvature", &a.BladeCurvature, 0.0f, 2.0f, "%.2f"},
        {"Tip droop", &a.BladeDroop, 0.0f, 0.95f, "%.2f"},
        {"Shape irregularity", &a.ShapeVariation, 0.0f, 1.0f, "%.2f"},
        {"Blade twist", &a.BladeTwistDegrees, 0.0f, 180.0f, "%.0f deg"},
    });
    changed |= PanelWidgets::Checkbox("Receive native lighting", &a.ReceiveLighting);
    changed |= PanelWidgets::Checkbox("Receive native fog", &a.ReceiveFog);
    ImGui::SeparatorText("Nearby toon rim");
    changed |= PanelWidgets::Checkbox("Enable nearby rim", &a.ToonRimEnabled);
    changed |= DrawRimFade(a);
    return changed;
}

bool DrawSegmentControls(InteractiveGrassSettings& working) {
    GrassPerformanceSettings& p = working.Performance;
    bool changed = false;
    if (IntSlider("Near blade segments", working.Appearance.BladeSegments, 1, 12)) {
        // Far blades may not have more segments than near ones: lowering near from 8 to 5 with far
        // at 6 also sets far to 5. This comes before the far slider, whose upper bound is the near
        // count.
        p.FarBladeSegments = std::min(p.FarBladeSegments, working.Appearance.BladeSegments);
        changed = true;
    }
    changed |= IntSlider("Far blade segments", p.FarBladeSegments, 1, working.Appearance.BladeSegments);
    changed |=
        DrawSliders({{"Segment reduction begins", &p.SegmentLodStartDistance, 0.0f, 10000.0f, "%.0f world units"}});
    // Kept in order every frame; on its own this is no change to report.
    p.SegmentLodEndDistance = std::max(p.SegmentLodEndDistance, p.SegmentLodStartDistance);
    // A separate call, made after the end distance was raised, so the lower bound is this frame's
    // start distance and the value already lies within it.
    changed |= DrawSliders({
        {"Minimum segments reached", &p.SegmentLodEndDistance, p.SegmentLodStartDistance, 10000.0f, "%.0f world units"},
        {"Segment transition spread", &p.SegmentLodSoftness, 0.0f, 1.0f, "%.2f"},
    });
    return changed;
}

bool DrawPerformanceTab(InteractiveGrassSettings& working) {
    GrassPerformanceSettings& p = working.Performance;
    // The blade budget and draw distance are stored in the budget block, but editing them here
    // also turns the quality to Custom.
    bool changed = IntSlider("Visible blade budget", working.Budget.MaxInstancesPerRoom, 1000, 500000, kLog);
    changed |= DrawSliders({
        {"Draw distance", &working.Budget.DrawDistance, 100.0f, 50000.0f, "%.0f world units", kLog},
        {"Final fade range", &p.DrawFadeFraction, 0.0f, 1.0f, "%.2f draw distance"},
    });
    ImGui::SeparatorText("Density by distance");
    changed |= DrawSliders({
        {"Density falloff distance", &p.LodReferenceDistance, 100.0f, 50000.0f, "%.0f world units", kLog},
        {"Density reduction start", &p.LodStartFraction, 0.0f, 1.0f, "%.2f falloff distance"},
        {"Density at falloff end", &p.FarDensity, 0.01f, 1.0f, "%.2f"},
        {"Density fade softness", &p.DensityFadeFraction, 0.0f, 1.0f, "%.2f"},
    });
    ImGui::SeparatorText("Distant tufts");
    changed |= PanelWidgets::Checkbox("Distant tufts", &p.FarTuftsEnabled);
    // Here the lower bound is the start fraction that the previous group may just have changed, so
    // distant LOD cannot be dragged to begin before density reduction does.
    changed |= DrawSliders({
        {"Distant LOD starts", &p.LodEndFraction, p.LodStartFraction, 1.0f, "%.2f falloff distance"},
        {"LOD transition range", &p.TuftTransitionFraction, 0.0f, 1.0f, "%.2f falloff distance"},
    });
    // Only the tuft's own controls are hidden when tufts are off. Their stored values stay and
    // return with the checkbox.
    if (p.FarTuftsEnabled) {
        changed |= DrawSliders({
            {"Distant tuft quantity", &p.FarTuftDensity, 0.1f, 4.0f, "%.2fx"},
            {"Distant tuft spread", &p.FarTuftSpread, 0.25f, 4.0f, "%.2fx"},
        });
        changed |= IntSlider("Blades per distant tuft", p.FarTuftBladeCount, 2, 9);
    }
    ImGui::SeparatorText("Segments by distance");
    changed |= DrawSegmentControls(working);
    ImGui::SeparatorText("Visibility");
    changed |= PanelWidgets::Checkbox("Frustum culling", &p.FrustumCulling);
    changed |= DrawSliders({{"Spatial batch size", &p.CullingClusterSize, 25.0f, 1500.0f, "%.0f world units", kLog}});
    // An edit in this tab means the values may no longer match the named preset, so the quality
    // combo shows Custom from the next frame. The silent ordering in DrawSegmentControls reports
    // no change and so does not trigger this by itself.
    if (changed) {
        working.Quality = GrassQuality::Custom;
    }
    return changed;
}

bool DrawWindTab(InteractiveGrassSettings& working) {
    GrassWindSettings& w = working.Wind;
    // The bend limit belongs to the interaction block but reads as part of how blades sway.
    return DrawSliders({
        {"Direction", &w.DirectionDegrees, 0.0f, 360.0f, "%.0f deg"},
        {"Strength", &w.Strength, 0.0f, 4.0f, "%.2f"},
        {"Speed", &w.Speed, 0.0f, 10.0f, "%.2f"},
        {"Spatial scale", &w.SpatialScale, 0.01f, 20.0f, "%.2f", kLog},
        {"Gust strength", &w.GustStrength, 0.0f, 4.0f, "%.2f"},
        {"Gust frequency", &w.GustFrequency, 0.01f, 4.0f, "%.2f Hz", kLog},
        {"Turbulence", &w.Turbulence, 0.0f, 2.0f, "%.2f"},
        {"Per-blade variation", &w.Randomness, 0.0f, 1.0f, "%.2f"},
        {"Maximum bend", &working.TavikInteraction.MaximumBend, 0.05f, 2.0f, "%.2f blade heights"},
    });
}

// A stored resolution that is none of the items shows the first.
bool DrawFieldResolutionCombo(GrassInteractionSettings& i) {
    // Parallel to the labels below: an index found in one is used in the other, so both need the
    // same length and order.
    static constexpr std::array<std::uint16_t, 4> kResolutions = {32, 64, 128, 256};
    static constexpr std::array<const char*, 4> kResolutionItems = {"32 x 32", "64 x 64", "128 x 128", "256 x 256"};
    const auto found = std::find(kResolutions.begin(), kResolutions.end(), i.FieldResolution);
    // Display only. A stored 100 shows as 32 x 32 but stays 100 until an entry is picked, and
    // picking that first entry then writes 32.
    const std::size_t current =
        found == kResolutions.end() ? 0 : static_cast<std::size_t>(found - kResolutions.begin());
    if (!PanelWidgets::BeginCombo("Field resolution", kResolutionItems[current])) {
        return false;
    }
    bool changed = false;
    for (std::size_t index = 0; index < kResolutions.size(); ++index) {
        if (PanelWidgets::Selectable(kResolutionItems[index], index == current)) {
            i.FieldResolution = kResolutions[index];
            changed = true;
        }
    }
    ImGui::EndCombo();
    return changed;
}

bool DrawInteractionTab(GrassInteractionSettings& i) {
    // Read every frame the tab is open, so the count follows the actors live.
    PanelWidgets::Text("Active actor colliders: %zu", GrassInteractionBridge::Instance().LatestActors().size());
    bool changed = DrawSliders({
        {"Push strength", &i.CollisionPush, 0.0f, 4.0f, "%.2f"},
        {"Velocity response", &i.VelocityResponse, 0.0f, 3.0f, "%.2f"},
    });
    // Refers to the last item drawn, the velocity slider. That is why the sliders are split into
    // two calls here; adding one after it in the first group would move the tooltip to the wrong
    // control.
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("Extra bend of the trail a moving actor leaves; it recovers like the rest of the trail.");
    }
    changed |= DrawSliders({
        {"Collider radius", &i.ColliderRadiusMultiplier, 0.1f, 5.0f, "%.2fx"},
        {"Collider height", &i.ColliderHeightMultiplier, 0.1f, 5.0f, "%.2fx"},
        {"Recovery time", &i.RecoverySeconds, 0.05f, 10.0f, "%.2f s"},
        {"Damping", &i.Damping, 0.1f, 4.0f, "%.2f"},
        {"Field radius", &i.FieldRadius, 100.0f, 2500.0f, "%.0f world units", kLog},
    });
    changed |= DrawFieldResolutionCombo(i);
    changed |= DrawSliders({{"Vertical floor tolerance", &i.VerticalMargin, 0.0f, 300.0f, "%.0f world units"}});
    return changed;
}

// Only the open tab is drawn, inside a child region named after it that takes the remaining space.
bool DrawFeatureTabs(InteractiveGrassSettings& working, GrassSettingsPanelState& state, bool nativeOverride) {
    // EndTabBar may be called only when this succeeds, hence the early return.
    if (!ImGui::BeginTabBar("##GrassFeatureTabs", ImGuiTabBarFlags_FittingPolicyScroll)) {
        return false;
    }
    bool changed = false;
    auto tab = [&](const char* label, auto&& draw) {
        // Closed tabs return here before their draw callback, so their side effects, such as
        // renewing the mask highlight, stop as well.
        if (!PanelWidgets::BeginTabItem(label)) {
            return;
        }
        // The result is not checked because ImGui requires EndChild after BeginChild whatever it
        // returns.
        ImGui::BeginChild(label, ImVec2(0, 0));
        // The callback's result is merged into the shared flag, so the lambda needs no result of
        // its own.
        changed |= draw();
        ImGui::EndChild();
        ImGui::EndTabItem();
    };
    tab("Sources", [&] { return DrawGrassSourcesTab(working, state); });
    tab("Masks", [&] { return DrawGrassMasksTab(working, state, nativeOverride); });
    tab("Generation", [&] { return DrawGenerationTab(working.Generation); });
    tab("Appearance", [&] { return DrawAppearanceTab(working.Appearance); });
    tab("Performance", [&] { return DrawPerformanceTab(working); });
    tab("Wind", [&] { return DrawWindTab(working); });
    tab("Interaction", [&] { return DrawInteractionTab(working.TavikInteraction); });
    ImGui::EndTabBar();
    return changed;
}

}  // namespace

bool DrawGrassSettingsPanel(InteractiveGrassSettings& working, InteractiveGrassSettings& saved,
                            GrassSettingsPanelState& state, bool nativePresentationOverride) {
    bool changed = DrawPresetButtons(working, saved, state);
    changed |= DrawQualityCombo(working);
    DrawRenderStatus();
    // Drawn above the tabs but after the preset buttons: a preset message appears at once, while
    // one set inside a tab appears on the next frame.
    if (!state.status.empty()) {
        PanelWidgets::TextWrapped("%s", state.status.c_str());
    }
    // The override flag is only passed through to the Masks tab, where it holds back the scene
    // highlight.
    changed |= DrawFeatureTabs(working, state, nativePresentationOverride);
    return changed;
}

}  // namespace Frelk::Wexor
