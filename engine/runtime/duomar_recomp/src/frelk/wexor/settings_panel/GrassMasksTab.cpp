// The Masks tab of the grass page: the overlays seen over grass and the textures with mask rules, the
// mask rule editor of the selected one with its measured coverage, and adding observed textures.

#include <algorithm>
#include <array>
#include <string>
#include <tuple>

#include <imgui.h>

#include "GrassRuleText.h"
#include "frelk/wexor/settings_panel/PanelWidgets.h"
#include "frelk/wexor/grass/textures/GrassTextureSourceCache.h"
#include "frelk/wexor/settings_panel/GrassRuleTabs.h"
#include "frelk/wexor/settings_panel/GrassTextureRuleControls.h"
#include "frelk/wexor/settings_panel/TexturePixelPreview.h"
#include "vuri/window/gui/ImGuiCompat.h"

namespace Frelk::Wexor {

namespace {

// Indexed by the numeric value of GrassMaskMode, which DrawMaskEditor casts to and from the
// combo's index, so the order has to follow the enum.
constexpr std::array<const char*, 3> kModeNames = {"Automatic", "Custom", "Off"};
constexpr std::size_t kCatalogRows = 8;
constexpr float kThumbnailSize = 40.0f;
// 100 world units to the metre, squared.
constexpr double kSquareUnitsPerSquareMetre = 10000.0;

using Footprints = std::vector<GrassOverlayFootprint>;

// A new mask rule for the texture: the mask defaults with the texture as target.
GrassMaskRule DefaultMaskRule(const GrassTextureSelector& texture, GrassMaskMode mode) {
    GrassMaskRule rule;
    rule.Mode = mode;
    rule.Rule.Target = texture;
    return rule;
}

// Compares the hash and both sides, since one hash with different dimensions counts as another
// texture.
bool HasRule(const std::vector<GrassMaskRule>& masks, const GrassTextureSelector& texture) {
    return FindGrassMaskRule(masks, texture.Rgba8Hash, texture.Width, texture.Height) != nullptr;
}

// Erases every rule for the texture, so a list holding it twice does not fall back to the second
// rule after a reset.
void RemoveRules(std::vector<GrassMaskRule>& masks, const GrassTextureSelector& texture) {
    std::erase_if(masks, [&](const GrassMaskRule& mask) { return SameTexture(mask.Rule.Target, texture); });
}

// Observed overlays first, then rule targets, each texture once, sorted by hash, width and height.
std::vector<GrassTextureSelector> MaskList(const Footprints& footprints, const std::vector<GrassMaskRule>& masks) {
    std::vector<GrassTextureSelector> list;
    auto add = [&](const GrassTextureSelector& texture) {
        // The first selector met for a texture is the one kept, so for an observed overlay with a
        // rule the observed selector wins over the rule's target.
        if (std::none_of(list.begin(), list.end(), [&](const auto& known) { return SameTexture(known, texture); })) {
            list.push_back(texture);
        }
    };
    for (const GrassOverlayFootprint& footprint : footprints) {
        add(footprint.mask);
    }
    for (const GrassMaskRule& mask : masks) {
        add(mask.Rule.Target);
    }
    // A fixed order keeps combo rows from moving between frames when the scene reports its
    // overlays in a different order.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return std::tie(a.Rgba8Hash, a.Width, a.Height) < std::tie(b.Rgba8Hash, b.Width, b.Height);
    });
    return list;
}

// Keeps the selection while its texture is still listed. It can vanish between frames, when an
// overlay leaves the scene or the rule of an unobserved texture is removed; the first entry then
// takes over. An empty list resets the selector, and the callers read a zero hash as nothing
// selected.
void RepairSelection(const std::vector<GrassTextureSelector>& list, GrassTextureSelector& selected) {
    if (list.empty()) {
        selected = GrassTextureSelector{};
    } else if (std::none_of(list.begin(), list.end(), [&](const auto& t) { return SameTexture(t, selected); })) {
        selected = list.front();
    }
}

std::string MaskLabel(const GrassTextureSelector& texture, const std::vector<GrassMaskRule>& masks) {
    return TextureTripleLabel(texture.Rgba8Hash, texture.Width, texture.Height) + " | " + MaskTag(masks, texture);
}

void DrawOverlayCombo(const std::vector<GrassTextureSelector>& list, const std::vector<GrassMaskRule>& masks,
                      GrassTextureSelector& selected) {
    const std::string preview = selected.Rgba8Hash == 0 ? "No masks observed" : MaskLabel(selected, masks);
    if (!PanelWidgets::BeginCombo("Overlay mask", preview.c_str())) {
        return;
    }
    // Reached only while the combo is open, so a closed one requests no thumbnails.
    const GrassTextureSourceCache& cache = GrassTextureSourceCache::Instance();
    for (const GrassTextureSelector& texture : list) {
        const std::string label = MaskLabel(texture, masks);
        // The list holds each texture once and the label contains its hash and size, so the ID is
        // unique within the combo.
        ImGui::PushID(label.c_str());
        const GrassTexturePreview thumbnail = cache.AcquirePreview(texture.Rgba8Hash);
        if (!thumbnail.rgba.empty()) {
            DrawTexturePixelPreview(thumbnail.rgba, thumbnail.width, thumbnail.height, kThumbnailSize, kThumbnailSize);
            ImGui::SameLine();
        }
        // The fixed height keeps rows aligned whether or not a thumbnail was available.
        if (PanelWidgets::Selectable(label.c_str(), SameTexture(texture, selected), 0, ImVec2(0.0f, kThumbnailSize))) {
            // Takes effect in this frame, because the editor below is drawn after the combo.
            selected = texture;
        }
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

// Totals for one mask texture over all its footprints. The four figures are areas in square world
// units; they become percentages only in DrawCoverage, by division by `overlap`, so large overlaps
// weigh more than small ones.
struct Coverage {
    double overlap = 0;
    double masked = 0;
    double transparent = 0;
    double opaque = 0;
    // Starts true and is ANDed with each footprint, so a single draw without native alpha is
    // enough to show the warning.
    bool nativeAlpha = true;
    std::vector<GrassTextureSelector> sources;  // distinct, in the order met
};

// With no matching footprint the result keeps its zero areas, which DrawCoverage reports as no
// overlap.
Coverage MeasureCoverage(const Footprints& footprints, const GrassTextureSelector& key) {
    Coverage coverage;
    for (const GrassOverlayFootprint& footprint : footprints) {
        if (!SameTexture(footprint.mask, key)) {
            continue;
        }
        const GrassOverlayFootprintFigures figures = GrassOverlayFootprintPanelFigures(footprint);
        coverage.overlap += figures.overlap;
        coverage.masked += figures.masked;
        coverage.transparent += figures.transparent;
        coverage.opaque += figures.opaque;
        coverage.nativeAlpha = coverage.nativeAlpha && figures.nativeAlpha;
        const auto& sources = coverage.sources;
        // One source can lie under several draws of the overlay; it is listed once while its areas
        // still add up.
        if (std::none_of(sources.begin(), sources.end(),
                         [&](const auto& s) { return SameTexture(s, footprint.source); })) {
            coverage.sources.push_back(footprint.source);
        }
    }
    return coverage;
}

void DrawCoverage(const Footprints& footprints, const GrassTextureSelector& key) {
    const Coverage c = MeasureCoverage(footprints, key);
    // Also keeps the percentages below from dividing by zero.
    if (c.overlap <= 0.0) {
        PanelWidgets::TextDisabled("No overlap observed in the current scene. Enable grass to refresh coverage.");
        return;
    }
    // For example, an overlap of 25000 square units with 10000 masked reads 2.500 m2 and 40.0%.
    PanelWidgets::Text("Covered source area: %.3f m2 | estimated coverage: %.1f%%",
                       c.overlap / kSquareUnitsPerSquareMetre, c.masked * 100.0 / c.overlap);
    PanelWidgets::ItemTooltip("Sum of clipped triangle overlaps. Overlapping draws are counted separately.");
    PanelWidgets::TextDisabled("Native coverage: transparent %.1f%% | opaque %.1f%%", c.transparent * 100.0 / c.overlap,
                               c.opaque * 100.0 / c.overlap);
    for (const GrassTextureSelector& source : c.sources) {
        PanelWidgets::Text("Covers source %016llX (%ux%u)", static_cast<unsigned long long>(source.Rgba8Hash),
                           unsigned{source.Width}, unsigned{source.Height});
    }
    if (!c.nativeAlpha) {
        PanelWidgets::TextWrapped(
            "Native alpha unavailable for some draws; Automatic leaves those draws unmasked. Custom remains "
            "available.");
    }
}

// Reset and remove; true when either was pressed, which ends editing for this frame.
bool DrawRuleButtons(std::vector<GrassMaskRule>& masks, const GrassTextureSelector& key, bool hadRule,
                     GrassMaskRule& editor, std::string& status) {
    if (PanelWidgets::Button("Reset mask to automatic")) {
        // Nothing is stored in the rule's place: a texture without a rule already counts as
        // Automatic, and the slot becomes free for another texture.
        RemoveRules(masks, key);
        editor = DefaultMaskRule(key, GrassMaskMode::Automatic);
        status = "Mask reset to automatic";
        return true;
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(!hadRule);
    // The press is kept in a variable so that EndDisabled runs on both paths before anything is
    // returned.
    const bool removed = PanelWidgets::Button("Remove mask rule");
    ImGui::EndDisabled();
    if (removed) {
        RemoveRules(masks, key);
        status = "Mask rule removed; observed overlays use Automatic";
    }
    return removed;
}

// Stores the edited rule over the texture's rule, or as a new one while there is room; true when stored.
bool WriteBack(std::vector<GrassMaskRule>& masks, GrassMaskRule editor) {
    // Takes the rule by value, so it is normalized on a copy and only the repaired form enters the
    // list.
    NormalizeGrassMaskRule(editor);
    const auto found = std::find_if(masks.begin(), masks.end(), [&](const GrassMaskRule& mask) {
        return SameTexture(mask.Rule.Target, editor.Rule.Target);
    });
    // Looked for before the limit is checked, so existing rules stay editable when the list is
    // full.
    if (found != masks.end()) {
        *found = std::move(editor);
        return true;
    }
    if (masks.size() >= kMaximumGrassMaskRules) {
        return false;
    }
    masks.push_back(std::move(editor));
    return true;
}

bool DrawMaskEditor(InteractiveGrassSettings& working, GrassSettingsPanelState& state, const Footprints& footprints,
                    bool nativeOverride) {
    // A copy, used for every lookup and removal in this frame.
    const GrassTextureSelector key = state.selectedMaskTexture;
    const GrassMaskRule* found = FindGrassMaskRule(working.Masks, key.Rgba8Hash, key.Width, key.Height);
    const bool hadRule = found != nullptr;
    // Edits go to a copy as well, because `found` points into working.Masks and is no longer valid
    // once the buttons erase from it or WriteBack appends to it.
    GrassMaskRule editor = hadRule ? *found : DefaultMaskRule(key, GrassMaskMode::Automatic);
    editor.Rule.Target = key;

    // Only a texture without a rule is locked at the limit, since editing it would need a new
    // slot. It shows the default Automatic mode, so the Custom controls stay hidden too.
    const bool modeLocked = !hadRule && working.Masks.size() >= kMaximumGrassMaskRules;
    ImGui::BeginDisabled(modeLocked);
    auto mode = static_cast<std::uint8_t>(editor.Mode);
    bool edited = PanelWidgets::IndexCombo("Mask mode", kModeNames, mode);
    editor.Mode = static_cast<GrassMaskMode>(mode);
    ImGui::EndDisabled();
    if (modeLocked) {
        PanelWidgets::TextWrapped("Mask rule limit reached. Remove an override to edit another texture.");
    }
    const bool handled = DrawRuleButtons(working.Masks, key, hadRule, editor, state.status);

    PanelWidgets::Checkbox("Highlight mask in scene", &state.highlightMask);
    // The bridge forgets a highlight half a second after the last call, so it is renewed every frame.
    if (state.highlightMask && !nativeOverride) {
        GrassSceneBridge::Instance().HighlightMask(key);
    }
    DrawCoverage(footprints, key);
    const GrassTexturePreview preview = GrassTextureSourceCache::Instance().AcquirePreview(key.Rgba8Hash);
    DrawTexturePixelPreview(preview.rgba, preview.width, preview.height, 260.0f, 190.0f);
    // Returns only after the coverage and the picture are drawn, so the panel does not flicker on
    // a button press. It has to come before WriteBack, which could store the rule just removed
    // again.
    if (handled) {
        return true;
    }
    if (editor.Mode == GrassMaskMode::Custom) {
        edited |= PanelWidgets::SliderFloat("Mask strength", &editor.Strength, 0.0f, 1.0f, "%.3f");
        PanelWidgets::TextDisabled("White suppresses grass; black lets it pass.");
        edited |= DrawGrassTextureRuleControls(editor.Rule, false, editor.Strength);
    }
    // Looking at a texture creates no rule; one is stored only on an edit. Picking Automatic in
    // the combo therefore keeps an explicit Automatic rule, whereas the reset button leaves none.
    // A refused write reports no change.
    return edited && WriteBack(working.Masks, std::move(editor));
}

bool DrawMaskCatalog(InteractiveGrassSettings& working, GrassSettingsPanelState& state, const Footprints& footprints) {
    ImGui::SeparatorText("Add mask from observed textures");
    std::vector<TextureCatalogTag> tags;
    // A texture can receive several tags here, for instance as an observed overlay and as a grass
    // source.
    AppendMaskTags(tags, working, footprints);
    for (const GrassPlacementRule& rule : working.Sources) {
        tags.push_back({rule.Target.Rgba8Hash, rule.Target.Width, rule.Target.Height, "GRASS"});
    }
    const TextureCatalogViewerResult viewed = DrawTextureCatalogViewer(state.maskCatalog, tags, kCatalogRows);
    if (!viewed.selected) {
        return false;
    }
    ImGui::BeginDisabled(working.Masks.size() >= kMaximumGrassMaskRules);
    const bool pressed = PanelWidgets::Button("Add selected texture mask");
    ImGui::EndDisabled();
    if (!pressed) {
        return false;
    }
    // The selection moves even when the texture already has a rule. In that case the settings are
    // untouched and false is returned, but the editor shows the existing rule from the next frame
    // on.
    state.selectedMaskTexture =
        GrassTextureSelector{"", viewed.selected->hash, viewed.selected->width, viewed.selected->height, 7};
    state.status = "Mask selected; configured source rules keep priority";
    if (HasRule(working.Masks, state.selectedMaskTexture)) {
        return false;
    }
    // Starts as Custom because an Automatic rule would behave like having none. The push stays
    // within the limit, since the button is disabled once the list is full.
    working.Masks.push_back(DefaultMaskRule(state.selectedMaskTexture, GrassMaskMode::Custom));
    return true;
}

}  // namespace

bool DrawGrassMasksTab(InteractiveGrassSettings& working, GrassSettingsPanelState& state, bool nativeOverride) {
    // Fetched once per frame, so the list, the coverage and the catalog tags all describe the same
    // set of overlays.
    const Footprints footprints = GrassSceneBridge::Instance().ObservedMasks();
    const std::vector<GrassTextureSelector> list = MaskList(footprints, working.Masks);
    // Has to precede the combo and the editor, both of which take the selection as valid or empty.
    RepairSelection(list, state.selectedMaskTexture);
    PanelWidgets::TextWrapped(
        "Masks thin grass beneath room overlays. Automatic follows the native alpha; Custom uses the texture controls; "
        "Off lets grass pass.");
    DrawOverlayCombo(list, working.Masks, state.selectedMaskTexture);
    bool changed = false;
    // Without a selection only the editor is skipped; the catalog is still drawn, so a first mask
    // can be added in a scene with no overlays.
    if (state.selectedMaskTexture.Rgba8Hash != 0) {
        changed |= DrawMaskEditor(working, state, footprints, nativeOverride);
    }
    changed |= DrawMaskCatalog(working, state, footprints);
    return changed;
}

}  // namespace Frelk::Wexor
