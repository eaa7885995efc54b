// The "Toon" tab: toon mode, light band profile, tints, the depth outline and the toon status line.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

#include <imgui.h>

#include "frelk/wexor/settings_panel/PanelWidgets.h"
#include "frelk/wexor/settings/lighting/ToonLightBands.h"
#include "frelk/wexor/settings_panel/GraphicsSettingsPanel.h"
#include "frelk/wexor/shaders/PicaToonTelemetry.h"
#include "vuri/window/gui/ImGuiCompat.h"

namespace Frelk::Wexor {

namespace {

// The index is cast to and from ToonMode, so the order has to follow that enum.
constexpr std::array<const char*, 3> kToonModes{"Off", "Albedo-preserving preview", "PICA material toon"};
// The least distance offered between neighbouring thresholds, and between the outer ones and 0 or
// 1.
constexpr float kThresholdGap = 0.001f;

// The custom levels and thresholds; each threshold's range keeps it between its neighbours.
bool DrawCustomBands(ToonSettings& toon) {
    bool changed = false;
    if (PanelWidgets::Button("Reset light bands")) {
        ResetToonLightBandProfile(toon);
        changed = true;
    }
    // Limits the loops below whatever count is stored, since the threshold array holds just one
    // element fewer than the maximum number of bands.
    const std::size_t bands = std::clamp<std::size_t>(toon.LightBands, kMinimumToonLightBands, kMaximumToonLightBands);
    char label[64];
    for (std::size_t i = 0; i < bands; ++i) {
        std::snprintf(label, sizeof(label), "Band %zu level", i + 1);
        changed |= PanelWidgets::SliderFloat(label, &toon.LightBandLevels[i], 0.0f, 1.0f, "%.3f");
    }
    std::array<float, kMaximumToonLightBands - 1>& thresholds = toon.LightBandThresholds;
    // N bands have N - 1 thresholds. Writing j + 1 < bands avoids subtracting from an unsigned
    // count.
    for (std::size_t j = 0; j + 1 < bands; ++j) {
        // With four bands and thresholds 0.25, 0.5 and 0.75, the first may move from 0.001 to
        // 0.499, the second from 0.251 to 0.749 and the third from 0.501 to 0.999.
        const float lower = j == 0 ? kThresholdGap : thresholds[j - 1] + kThresholdGap;
        float upper = j + 2 == bands ? 1.0f - kThresholdGap : thresholds[j + 1] - kThresholdGap;
        // Neighbours that lie too close would turn the range around: both at 0.5 give 0.501 to
        // 0.499. Raising upper to 0.501 leaves a valid range of a single value.
        if (upper < lower) {
            upper = lower;
        }
        std::snprintf(label, sizeof(label), "Threshold %zu to %zu", j + 1, j + 2);
        changed |= PanelWidgets::SliderFloat(label, &thresholds[j], lower, upper, "%.3f");
    }
    return changed;
}

// ImGui wants TreePop only after a TreeNode that returned true, hence the early return when the
// node is folded.
bool DrawOutline(ToonSettings& toon) {
    if (!PanelWidgets::TreeNode("Outline")) {
        return false;
    }
    bool changed = PanelWidgets::Checkbox("Enable depth outline", &toon.OutlineEnabled);
    // Read after the checkbox, so the outline controls appear or vanish in the same frame. Their
    // values are kept while hidden.
    if (toon.OutlineEnabled) {
        changed |= PanelWidgets::SliderFloat("Outline width (1080p)", &toon.OutlineWidth, 0.5f, 12.0f, "%.2f px");
        changed |= PanelWidgets::SliderFloat("Outline softness", &toon.OutlineSoftness, 0.0f, 1.0f, "%.2f");
        changed |= PanelWidgets::ColorEdit3("Outline tint", toon.OutlineTint.data());
        changed |= PanelWidgets::SliderFloat("Outline opacity", &toon.OutlineOpacity, 0.0f, 1.0f, "%.2f");
        if (PanelWidgets::TreeNode("Edge detection")) {
            changed |=
                PanelWidgets::SliderFloat("Depth sensitivity", &toon.OutlineDepthSensitivity, 0.0f, 8.0f, "%.2f");
            changed |=
                PanelWidgets::SliderFloat("Normal sensitivity", &toon.OutlineNormalSensitivity, 0.0f, 8.0f, "%.2f");
            ImGui::TreePop();
        }
    }
    ImGui::TreePop();
    return changed;
}

// Draws the controls that apply with both the standard and the custom band profile.
bool DrawLook(ToonSettings& toon) {
    bool changed = PanelWidgets::SliderFloat("Band softness", &toon.BandSoftness, 0.0f, 0.5f, "%.3f");
    changed |= PanelWidgets::SliderFloat("Toon saturation", &toon.Saturation, 0.0f, 2.0f, "%.2f");
    changed |= PanelWidgets::ColorEdit3("Shadow tint", toon.ShadowTint.data());
    changed |= PanelWidgets::SliderFloat("Shadow tint strength", &toon.ShadowStrength, 0.0f, 1.0f, "%.2f");
    changed |= PanelWidgets::ColorEdit3("Rim tint", toon.RimTint.data());
    changed |= PanelWidgets::SliderFloat("Rim strength", &toon.RimStrength, 0.0f, 2.0f, "%.2f");
    changed |= PanelWidgets::SliderFloat("Rim falloff", &toon.RimWidth, 0.25f, 12.0f, "%.2f");
    return changed;
}

}  // namespace

bool GraphicsSettingsPanel::DrawToonSettings(GraphicsSettings& settings, const GraphicsCapabilities&) {
    ToonSettings& toon = settings.Effects.Toon;
    ImGui::SeparatorText("Advanced PICA toon");
    auto mode = static_cast<std::uint8_t>(toon.Mode);
    bool changed = PanelWidgets::IndexCombo("Toon mode", kToonModes, mode);
    // Written back even when nothing was picked, which stores the same mode again. The test below
    // then sees a new choice in the same frame.
    toon.Mode = static_cast<ToonMode>(mode);
    // Off hides the remaining controls but leaves their settings alone, so they return when a mode
    // is chosen again.
    if (toon.Mode == ToonMode::Off) {
        return changed;
    }
    int bands = toon.LightBands;
    if (PanelWidgets::SliderInt("Light bands", &bands, kMinimumToonLightBands, kMaximumToonLightBands, "%d")) {
        // The clamp protects the narrowing cast: a typed 300 becomes 255 and does not wrap to 44.
        // The resize runs before DrawCustomBands, which therefore draws the new number of bands.
        ResizeToonLightBandProfile(toon, static_cast<std::uint8_t>(std::clamp<int>(bands, 0, 255)));
        changed = true;
    }
    changed |= PanelWidgets::Checkbox("Custom light band profile", &toon.CustomLightBands);
    if (toon.CustomLightBands) {
        changed |= DrawCustomBands(toon);
    }
    changed |= DrawLook(toon);
    changed |= DrawOutline(toon);
    if (PanelWidgets::TreeNode("Toon status")) {
        // The snapshot is taken only while the node is open. It shows the first counter against
        // the total of the snapshot.
        const PicaToonTelemetrySnapshot snapshot = PicaToonTelemetry::Instance().Snapshot();
        PanelWidgets::Text("Eligible draws: %llu / %llu", static_cast<unsigned long long>(snapshot.counters[0]),
                           static_cast<unsigned long long>(snapshot.Total()));
        ImGui::TreePop();
    }
    return changed;
}

}  // namespace Frelk::Wexor
