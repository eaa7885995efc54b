// The grass texture rule controls: mask state, channel, wrap, levels, preview, rectangles and the
// surface filter of source rules.

#include "frelk/wexor/settings_panel/GrassTextureRuleControls.h"

#include <array>
#include <cstddef>

#include <imgui.h>

#include "frelk/wexor/settings_panel/PanelWidgets.h"
#include "vuri/window/gui/ImGuiCompat.h"

namespace Frelk::Wexor {

namespace {

// The position in the array is the enum's numeric value, so both name lists must follow the order
// of their enums: a Channel of value 3 shows "Alpha".
constexpr std::array<const char*, 5> kChannelNames = {"Red", "Green", "Blue", "Alpha", "Luminance"};
constexpr std::array<const char*, 4> kWrapNames = {"Material", "Clamp", "Repeat", "Mirror"};
// A centred rectangle, 0.5 wide and 0.5 high in UV, so it covers a quarter of the texture.
constexpr GrassMaskRect kNewRect{0.25f, 0.25f, 0.75f, 0.75f};
// UV change per pixel of mouse travel: dragging across the full range from 0 to 1 takes 500
// pixels.
constexpr float kRectDragSpeed = 0.002f;

// Works on a std::uint8_t copy of the enum and writes back only when the combo reports a choice.
// The enum's values must run from 0 to N - 1 without gaps, since the combo's index is cast
// straight back.
template <typename Enum, std::size_t N>
bool EnumCombo(const char* label, const std::array<const char*, N>& names, Enum& value) {
    auto index = static_cast<std::uint8_t>(value);
    if (!PanelWidgets::IndexCombo(label, names, index)) {
        return false;
    }
    value = static_cast<Enum>(index);
    return true;
}

// Only reads the texture cache and shows what it holds at this moment, so it has no changed
// result. The mask is asked for by texture hash and channel, and a new channel can therefore show
// as waiting again.
void DrawMaskState(const GrassPlacementRule& rule) {
    const GrassTextureSourceCache& cache = GrassTextureSourceCache::Instance();
    const GrassScalarMask mask = cache.AcquireMask(rule.Target.Rgba8Hash, rule.Channel);
    PanelWidgets::Text("Grass mask: %s (%ux%u)", GrassScalarMaskReady(mask) ? "ready" : "waiting", unsigned{mask.width},
                       unsigned{mask.height});
    // The swatch and its numbers are left out as long as the cache has no average for this
    // texture.
    if (const auto average = cache.AcquireAverageColor(rule.Target.Rgba8Hash)) {
        const auto& [r, g, b] = *average;
        PanelWidgets::ColorButton("Texture average", ImVec4(r, g, b, 1.0f), ImGuiColorEditFlags_NoTooltip,
                                  ImVec2(20.0f, 20.0f));
        ImGui::SameLine();
        PanelWidgets::TextDisabled("alpha-weighted average RGB %.3f, %.3f, %.3f", r, g, b);
    }
}

bool DrawLevels(GrassPlacementRule& rule) {
    bool changed = EnumCombo("Sample channel", kChannelNames, rule.Channel);
    changed |= EnumCombo("UV wrap", kWrapNames, rule.Wrap);
    changed |= PanelWidgets::Checkbox("Invert mask", &rule.Invert);
    // Each input point is bounded by the other, so black stays below white while dragging.
    changed |= PanelWidgets::SliderFloat("Input black", &rule.InputBlack, 0.0f, rule.InputWhite - 0.001f, "%.3f");
    // Drawn after the black slider, so its lower bound already uses the black point set in this
    // frame: black at 0.300 lets white go down to 0.301.
    changed |= PanelWidgets::SliderFloat("Input white", &rule.InputWhite, rule.InputBlack + 0.001f, 1.0f, "%.3f");
    // The logarithmic scale gives exponents below 1 more room: 1.0 sits about 59% along the
    // slider, where a linear one would put it at about 12%.
    changed |= PanelWidgets::SliderFloat("Response exponent", &rule.ResponseExponent, 0.05f, 8.0f, "%.2f",
                                         ImGuiSliderFlags_Logarithmic);
    changed |= PanelWidgets::SliderFloat("Output black", &rule.OutputBlack, 0.0f, 1.0f, "%.3f");
    changed |= PanelWidgets::SliderFloat("Output white", &rule.OutputWhite, 0.0f, 1.0f, "%.3f");
    return changed;
}

bool DrawRectangles(std::vector<GrassMaskRect>& rects) {
    ImGui::SeparatorText("Active rectangles");
    if (rects.empty()) {
        PanelWidgets::TextDisabled("None: the whole mask applies. Drag on the preview to add one.");
    } else {
        PanelWidgets::TextDisabled("Only inside them the mask applies; elsewhere it is 0 (right-click removes).");
    }
    bool changed = false;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        // Each row uses the same labels, so the index is what keeps the ImGui ids of the rows
        // apart.
        ImGui::PushID(static_cast<int>(i));
        GrassMaskRect& rect = rects[i];
        changed |= PanelWidgets::DragFloatRange2("U", &rect.uMin, &rect.uMax, kRectDragSpeed, 0.0f, 1.0f, "%.3f",
                                                 "%.3f", ImGuiSliderFlags_AlwaysClamp);
        changed |= PanelWidgets::DragFloatRange2("V", &rect.vMin, &rect.vMax, kRectDragSpeed, 0.0f, 1.0f, "%.3f",
                                                 "%.3f", ImGuiSliderFlags_AlwaysClamp);
        const bool removed = PanelWidgets::SmallButton("Remove rectangle");
        // Popped before the removal test, because the break below would otherwise leave the ID
        // stack unbalanced.
        ImGui::PopID();
        if (removed) {
            rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(i));
            changed = true;
            // The erase shifts the later rectangles down by one, so the loop stops here; the
            // remaining rows are drawn again on the next frame.
            break;
        }
    }
    // At the maximum the button is not even drawn. The size is read after the loop, so a removal
    // in this frame frees a slot at once.
    if (rects.size() < kMaximumGrassActiveRects && PanelWidgets::Button("Add rectangle")) {
        rects.push_back(kNewRect);
        changed = true;
    }
    if (!rects.empty()) {
        ImGui::SameLine();
        if (PanelWidgets::Button("Clear rectangles")) {
            rects.clear();
            changed = true;
        }
    }
    return changed;
}

bool DrawSurfaceFilter(GrassPlacementRule& rule) {
    ImGui::SeparatorText("Surface filtering");
    bool changed =
        PanelWidgets::SliderFloat("Maximum surface slope", &rule.MaximumSlopeDegrees, 0.0f, 90.0f, "%.0f deg");
    changed |= PanelWidgets::SliderFloat("Surface offset", &rule.NormalOffset, -10.0f, 10.0f, "%.2f");
    return changed;
}

}  // namespace

bool DrawGrassTextureRuleControls(GrassPlacementRule& rule, bool isSource, float previewStrength) {
    DrawMaskState(rule);
    ImGui::SeparatorText("Texture mask");
    bool changed = DrawLevels(rule);
    // Comes after the levels, so the preview is given the values edited in this frame. A rectangle
    // edited in the list below reaches it on the next frame.
    changed |= DrawMaskPreview(rule, previewStrength);
    changed |= DrawRectangles(rule.ActiveRects);
    // The slope and offset fields are offered for source rules alone; for other rules they keep
    // their stored values.
    if (isSource) {
        changed |= DrawSurfaceFilter(rule);
    }
    return changed;
}

}  // namespace Frelk::Wexor
