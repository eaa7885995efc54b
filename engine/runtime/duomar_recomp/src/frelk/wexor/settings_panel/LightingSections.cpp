// The lighting, global illumination and shadow sections of the Graphics page's "Lighting" header.
#include <array>

#include <imgui.h>

#include "frelk/wexor/settings_panel/PanelWidgets.h"
#include "SectionWidgets.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "frelk/wexor/settings_panel/GraphicsSettingsPanel.h"
#include "frelk/wexor/settings_panel/LightingSectionChoices.h"
#include "frelk/wexor/settings_panel/ValidatedChoiceList.h"
#include "vuri/window/gui/ImGuiCompat.h"

namespace Frelk::Wexor {

namespace {

// The two sides are panel choices, not lighting modes: each side stands for two
// SurfaceLightingMode values, a plain one and a PBR one.
constexpr int kNativeSide = 0;
constexpr int kModernSide = 1;
constexpr std::array<ValidatedChoice, 2> kLightingModelChoices{{{"Native", kNativeSide}, {"Modern", kModernSide}}};
// The numbers are cast straight to and from GlobalIlluminationMode in DrawLightingSettings, so
// they must equal the values of that enum.
constexpr std::array<ValidatedChoice, 3> kGlobalIlluminationChoices{
    {{"Off", 0}, {"Brixelizer GI", 1}, {"Screen-space GI", 2}}};
// Serves both the Brixelizer resolution and the SSGI work scale, so an entry added here turns up
// in both combos.
constexpr std::array<ValidatedChoice, 2> kGiResolutionChoices{{{"Half", 0}, {"Quarter", 1}}};
// Here 0 and 1 mean off and on; the callbacks in DrawShadowSettings translate them to the mode
// enums, so the numbers need not match those enums.
constexpr std::array<ValidatedChoice, 2> kShadowModeChoices{{{"Off", 0}, {"Virtual Shadow Maps", 1}}};
constexpr std::array<ValidatedChoice, 2> kPointShadowModeChoices{{{"Off", 0}, {"Cube maps", 1}}};

constexpr const char* kBrixelizerSources =
    "GI bounces the direct light of the native scene directionals, the added key light and dynamic lights (native "
    "local lights, Lumo, fairies), and adds the sky light that open surfaces receive (the native sky colour). Ambient "
    "and fill light are baked into Wex's colours and are never bounced.";
constexpr const char* kScreenSpaceSources =
    "Screen-space GI bounces the direct light of the native scene directionals, the added key light and dynamic "
    "lights between surfaces visible on screen. Ambient and fill light are baked into Wex's colours and are never "
    "bounced.";
constexpr const char* kScreenSpaceUnits =
    "Radius and thickness are in Wex scene units (child Tavik is about 45-50 units tall). Fewer radial candidates "
    "darken the bounce. Validation composes the bounce without the intensity gain and the highlight clamp.";

// NativePBR counts as the native side, because IsModernLighting accepts just PerPixel and
// PerPixelPBR.
int LightingSide(const GraphicsSettings& settings) {
    return IsModernLighting(settings.Effects.SurfaceLighting) ? kModernSide : kNativeSide;
}

// Cuts across the two sides: one modern and one native mode use PBR, so this test cannot be
// replaced by LightingSide.
bool IsPbrLighting(SurfaceLightingMode mode) {
    return mode == SurfaceLightingMode::PerPixelPBR || mode == SurfaceLightingMode::NativePBR;
}

bool DrawSurfaceLighting(GraphicsSettings& settings, const GraphicsCapabilities& capabilities) {
    ImGui::SeparatorText("Surface lighting");
    // The mode that the "Native" choice will store: NativePBR if the ModernSurfaceLighting
    // capability is present, otherwise Native. The setter below captures it by value.
    const SurfaceLightingMode native = NativeLightingChoice(capabilities);
    const bool changed = DrawValidatedChoiceList(
        "Lighting model", settings, capabilities, kLightingModelChoices, LightingSide,
        [native](GraphicsSettings& s, int side) {
            // Modern stores PerPixelPBR. A stored PerPixel also shows as Modern, but this list
            // never writes it.
            s.Effects.SurfaceLighting = side == kModernSide ? SurfaceLightingMode::PerPixelPBR : native;
        });
    // Read after the choice list, so the explanation below matches a choice made in this frame.
    const bool modern = LightingSide(settings) == kModernSide;
    PanelWidgets::TextWrapped("%s", modern ? "Per-pixel lighting from native scene lights and selected local lights, "
                                             "with PBR materials. Unsupported native materials keep their original "
                                             "shading."
                                           : "Original native shading. Supported PBR materials use the native scene "
                                             "lights; other surfaces and projected shadows stay native. Lights & "
                                             "Shadows is available with Modern.");
    // Tests the stored mode, not the side, so these hints appear for NativePBR as well and stay
    // away for plain Native or PerPixel.
    if (IsPbrLighting(settings.Effects.SurfaceLighting)) {
        PanelWidgets::TextWrapped(
            "%s", modern ? "PBR uses Vavare material packs configured in Materials > Texture packs. Materials without "
                           "a pack use native per-pixel lighting."
                         : "PBR uses Vavare material packs configured in Materials > Texture packs. Surfaces without "
                           "a supported material keep original native shading.");
        PanelWidgets::TextWrapped("Edit individual materials, maps and PBR response in Materials > Material editor.");
    }
    return changed;
}

// Draws the controls that only Brixelizer GI has; DrawGlobalIlluminationControls draws the shared
// intensity sliders before it. The full settings are read just for the reflections hint.
bool DrawBrixelizerControls(GlobalIlluminationSettings& gi, const GraphicsSettings& settings) {
    bool changed = PanelWidgets::SliderFloat("GI sky light", &gi.SkyLight, 0.0f, 4.0f, "%.2f");
    PanelWidgets::TextWrapped("%s", kBrixelizerSources);
    PanelWidgets::TextWrapped(
        "Intensity, the strongest source and switching a source off apply at once; other "
        "changes of the source mix settle over a few seconds.");
    // The widget call stands to the left of "|| changed" here and in the functions below. The
    // other way round, short-circuiting would skip drawing the remaining controls in each frame
    // where an earlier one had changed.
    changed = PanelWidgets::Checkbox("GI specular reflections", &gi.Specular) || changed;
    // Tested after the checkbox, so ticking it brings up the intensity slider in the same frame.
    // Unticking hides the slider but keeps its value.
    if (gi.Specular) {
        changed =
            PanelWidgets::SliderFloat("GI specular intensity", &gi.SpecularIntensity, 0.0f, 2.0f, "%.2f") || changed;
        // Only an explanation: the specular controls stay editable while screen-space reflections
        // are on.
        if (settings.Effects.Reflections.Mode != ReflectionMode::Off) {
            PanelWidgets::TextWrapped(
                "Screen-space reflections are enabled and provide the reflections; GI specular "
                "applies when they are off.");
        }
    }
    return changed;
}

// Edits the screen-space block alone. Its values are separate from the Brixelizer ones, so
// switching between the two modes loses neither set.
bool DrawScreenSpaceControls(ScreenSpaceGlobalIlluminationSettings& ssgi) {
    PanelWidgets::TextWrapped("%s", kScreenSpaceSources);
    bool changed = SectionWidgets::IntegerSlider("SSGI sections", ssgi.Sections, 1, 4, "%d");
    // The stored count need not be one of the listed ones. RadialCandidatesEntry then picks the
    // next larger entry, or the last one if the count exceeds them all; the sectors below work
    // alike.
    changed = SectionWidgets::LookupCombo("SSGI radial candidates", kRadialCandidateChoices,
                                          RadialCandidatesEntry(ssgi.RadialCandidates), ssgi.RadialCandidates) ||
              changed;
    changed = SectionWidgets::LookupCombo("SSGI sectors", kSectorChoices, SectorsEntry(ssgi.Sectors), ssgi.Sectors) ||
              changed;
    changed = PanelWidgets::SliderFloat("SSGI radius", &ssgi.Radius, 10.0f, 1000.0f, "%.0f units") || changed;
    changed = PanelWidgets::SliderFloat("SSGI thickness", &ssgi.Thickness, 1.0f, 200.0f, "%.1f units") || changed;
    changed = PanelWidgets::Checkbox("SSGI temporal accumulation", &ssgi.Temporal) || changed;
    changed = SectionWidgets::IntegerSlider("SSGI filter levels", ssgi.FilterLevels, 0, 4, "%d") || changed;
    // At 0 the format is the plain word "Off", which the slider shows in place of a number; 0.5
    // shows as "0.50". The format is chosen from the value before this frame's drag, so the text
    // can lag by one frame.
    changed = PanelWidgets::SliderFloat("SSGI highlight clamp", &ssgi.HighlightClamp, 0.0f, 16.0f,
                                        ssgi.HighlightClamp > 0.0f ? "%.2f" : "Off") ||
              changed;
    changed = PanelWidgets::Checkbox("SSGI validation", &ssgi.Validation) || changed;
    PanelWidgets::TextWrapped("%s", kScreenSpaceUnits);
    return changed;
}

// The controls of the selected GI mode (not Off).
bool DrawGlobalIlluminationControls(GraphicsSettings& settings) {
    // Held by reference, so the sliders below write straight into the settings that the caller
    // passed.
    GlobalIlluminationSettings& gi = settings.Effects.GlobalIllumination;
    // Both flags are fixed before any control is drawn, and the shared sliders sit between the two
    // tests that use them. Nothing in this function changes the mode.
    const bool screenSpace = gi.Mode == GlobalIlluminationMode::ScreenSpaceGI;
    const bool brixelizer = gi.Mode == GlobalIlluminationMode::BrixelizerGI;
    bool changed = false;
    // Each mode has a scale field of its own, so a scale chosen for one mode is still there after
    // a visit to the other.
    if (screenSpace) {
        changed = SectionWidgets::EnumCombo("SSGI work scale", kGiResolutionChoices, gi.ScreenSpace.WorkScale);
    } else if (brixelizer) {
        changed = SectionWidgets::EnumCombo("GI resolution", kGiResolutionChoices, gi.Resolution);
    }
    // From here to the dynamic lights the sliders are shared by both modes: a value set under one
    // mode also holds under the other.
    changed = PanelWidgets::SliderFloat("GI diffuse intensity", &gi.DiffuseIntensity, 0.0f, 8.0f, "%.2f") || changed;
    changed = PanelWidgets::SliderFloat("GI native scene light", &gi.SceneLight, 0.0f, 4.0f, "%.2f") || changed;
    changed = PanelWidgets::SliderFloat("GI key light", &gi.KeyLight, 0.0f, 4.0f, "%.2f") || changed;
    changed = PanelWidgets::SliderFloat("GI dynamic lights", &gi.DynamicLights, 0.0f, 4.0f, "%.2f") || changed;
    if (brixelizer) {
        changed = DrawBrixelizerControls(gi, settings) || changed;
    }
    if (screenSpace) {
        changed = DrawScreenSpaceControls(gi.ScreenSpace) || changed;
    }
    return changed;
}

// The format is handed on as a printf format with the reason as its one argument, so it must
// contain exactly one %s and no other conversion. Draws nothing when the capability is present.
void DrawUnavailableProvider(const GraphicsCapabilities& capabilities, GraphicsCapability capability,
                             const char* format) {
    if (!capabilities.Has(capability)) {
        PanelWidgets::TextWrapped(format, capabilities.Get(capability).reason.c_str());
    }
}

constexpr const char* kContactShadowsTooltip =
    "Screen-space shadows marched toward the light from a camera depth of the shadow casters: small-scale shadows "
    "the shadow map misses (contacts, creases, folds). Combined with the shadow map by its minimum.";
constexpr const char* kNormalBiasTooltip =
    "As Godot's directional normal bias: smooth-shaded models read the shadow this many texels along their vertex "
    "normal, across the light. Too low: they shadow themselves; too high: shadows look thinner.";

bool DrawContactShadows(ContactShadowSettings& contact) {
    bool changed = PanelWidgets::Checkbox("Contact shadows", &contact.Enabled);
    // The tooltip call names no control, so it has to stay directly behind the one it describes.
    // The same goes for the tooltips further down.
    PanelWidgets::ItemTooltip(kContactShadowsTooltip);
    // Opened after the checkbox, which must stay usable to switch the shadows back on. The other
    // controls remain visible but greyed, with their values kept, and EndDisabled below runs in
    // either case.
    ImGui::BeginDisabled(!contact.Enabled);
    // A stored length between two entries shows as the next larger one, by way of
    // ContactShadowLengthEntry.
    changed = SectionWidgets::LookupCombo("Contact shadow length", kContactShadowLengthChoices,
                                          ContactShadowLengthEntry(contact.Length), contact.Length) ||
              changed;
    // The range spans a factor of 100, so the logarithmic scale puts 0.01 in the middle, where a
    // linear slider would have about 0.05.
    changed = PanelWidgets::SliderFloat("Contact surface thickness", &contact.SurfaceThickness, 0.001f, 0.1f, "%.3f",
                                        ImGuiSliderFlags_Logarithmic) ||
              changed;
    PanelWidgets::ItemTooltip(
        "Assumed depth thickness of surfaces, a fraction of the depth range. Larger fills gaps "
        "in thin geometry but can bleed shadows through surfaces.");
    changed = PanelWidgets::SliderFloat("Contact shadow opacity", &contact.Opacity, 0.0f, 1.0f, "%.2f") || changed;
    changed = PanelWidgets::SliderFloat("Contact shadow blur", &contact.Blur, 0.0f, 10.0f, "%.2f") || changed;
    PanelWidgets::ItemTooltip(
        "Noise on the ray start: 0 is sharp; higher softens the edges (best with temporal anti-aliasing).");
    changed = PanelWidgets::Checkbox("Contact shadows at half resolution", &contact.HalfResolution) || changed;
    PanelWidgets::ItemTooltip(
        "Camera depth and rays at half width and height: about a quarter of the GPU cost. Very "
        "thin occluders can be missed.");
    ImGui::EndDisabled();
    return changed;
}

// Draws the settings of the virtual shadow maps, with the contact shadows nested among them. It
// does not test availability itself: DrawShadowSettings wraps the call in a disabled block when
// shadows cannot be used.
bool DrawVirtualShadowMaps(DirectionalShadowSettings& shadows) {
    // The budget is kept in the Resolution field. A stored value that matches no entry shows as
    // the first one, as there is no rounding for this list.
    bool changed = SectionWidgets::LookupCombo("Shadow atlas budget", kShadowAtlasBudgetChoices,
                                               ShadowAtlasBudgetEntry(shadows.Resolution), shadows.Resolution);
    // One pixel of drag moves the distance by 100 units. AlwaysClamp also holds a typed number
    // within 50 to 65536.
    changed = PanelWidgets::DragFloat("Shadow distance", &shadows.MaximumDistance, 100.0f, 50.0f, 65536.0f, "%.0f",
                                      ImGuiSliderFlags_AlwaysClamp) ||
              changed;
    changed = PanelWidgets::SliderFloat("Shadow strength", &shadows.Strength, 0.0f, 4.0f, "%.2fx") || changed;
    PanelWidgets::ItemTooltip(
        "Above 1x amplifies partial occlusion. Visibility saturates at zero instead of producing negative light.");
    changed = SectionWidgets::IntegerSlider("PCF radius", shadows.PcfRadius, 0, 2, "%d") || changed;
    PanelWidgets::TextWrapped(
        "World-anchored virtual pages; unchanged pages are reused. Budget includes the static "
        "cache and composed atlas, and controls residency rather than near-field texel size.");
    changed = DrawContactShadows(shadows.ContactShadows) || changed;
    // TreePop belongs inside this block, since TreeNode pushes a level only when it returns true.
    // While the node is closed the bias controls are not drawn and their values stay as they are.
    if (PanelWidgets::TreeNode("Advanced directional shadows")) {
        changed = PanelWidgets::DragFloat("Shadow constant bias", &shadows.DepthBiasConstant, 0.05f, 0.0f, 16.0f,
                                          "%.2f", 0) ||
                  changed;
        changed =
            PanelWidgets::DragFloat("Shadow slope bias", &shadows.DepthBiasSlope, 0.05f, 0.0f, 16.0f, "%.2f", 0) ||
            changed;
        changed =
            PanelWidgets::SliderFloat("Shadow normal bias", &shadows.NormalBias, 0.0f, 10.0f, "%.2f texels") || changed;
        PanelWidgets::ItemTooltip(kNormalBiasTooltip);
        ImGui::TreePop();
    }
    return changed;
}

bool DrawCubeMapShadows(PointShadowSettings& shadows) {
    // A stored resolution that is not in the list shows as the second entry, the fallback in
    // PointShadowFaceEntry.
    bool changed = SectionWidgets::LookupCombo("Point shadow face resolution", kPointShadowFaceChoices,
                                               PointShadowFaceEntry(shadows.Resolution), shadows.Resolution);
    changed = SectionWidgets::IntegerSlider("Shadowed point lights", shadows.MaxLights, 1, 8, "%d") || changed;
    PanelWidgets::ItemTooltip("The lights nearest the camera cast shadows; the others stay unshadowed.");
    // Range is stored as a fraction of the light radius and edited as a percentage: 0.5 becomes 50
    // on the slider, and 75 is written back as 0.75.
    float reach = shadows.Range * 100.0f;
    if (PanelWidgets::SliderFloat("Point shadow reach", &reach, 25.0f, 100.0f, "%.0f%% of light radius",
                                  ImGuiSliderFlags_AlwaysClamp)) {
        // Written only on an edit. Storing it on each frame would send an untouched value through
        // the conversion to percent and back, which can alter its last digits.
        shadows.Range = reach / 100.0f;
        changed = true;
    }
    changed = PanelWidgets::SliderFloat("Point shadow strength", &shadows.Strength, 0.0f, 1.0f, "%.2f",
                                        ImGuiSliderFlags_AlwaysClamp) ||
              changed;
    PanelWidgets::TextWrapped(
        "Lumo, fairies and native local lights shadow only within their own radius. Rows of "
        "unchanged static lights are reused.");
    return changed;
}

// Shows the reason held in the capabilities it is given. DrawShadowSettings passes its adjusted
// copy, so under native lighting the text is the one set by ShadowCapabilities.
void DrawShadowsUnavailable(const GraphicsCapabilities& capabilities) {
    if (!capabilities.Has(GraphicsCapability::DirectionalShadows)) {
        PanelWidgets::TextDisabled("Unavailable: %s",
                                   capabilities.Get(GraphicsCapability::DirectionalShadows).reason.c_str());
    }
}

}  // namespace

bool GraphicsSettingsPanel::DrawLightingSettings(GraphicsSettings& settings, const GraphicsCapabilities& capabilities) {
    // Drawn first, so the test for the Modern model further down already sees a lighting mode
    // picked in this frame.
    bool changed = DrawSurfaceLighting(settings, capabilities);

    ImGui::SeparatorText("Global illumination");
    // The setter changes the mode alone; the parameters of each GI mode stay stored, also while GI
    // is off.
    changed = DrawValidatedChoiceList(
                  "Global illumination", settings, capabilities, kGlobalIlluminationChoices,
                  [](const GraphicsSettings& s) { return static_cast<int>(s.Effects.GlobalIllumination.Mode); },
                  [](GraphicsSettings& s, int mode) {
                      s.Effects.GlobalIllumination.Mode = static_cast<GlobalIlluminationMode>(mode);
                  }) ||
              changed;
    // Read after the list, so a mode chosen just now has its controls drawn in the same frame.
    const GlobalIlluminationMode mode = settings.Effects.GlobalIllumination.Mode;
    if (mode != GlobalIlluminationMode::Off) {
        changed = DrawGlobalIlluminationControls(settings) || changed;
        // A hint, not a lock: the GI controls stay editable under native lighting.
        if (!IsModernLighting(settings.Effects.SurfaceLighting)) {
            PanelWidgets::TextWrapped("Active only with the Modern lighting model.");
        }
        const GlobalIlluminationProviderStatus status = Runtime().GlobalIlluminationStatus();
        // The status may belong to another mode, for instance just after a switch, and its reason
        // would then mislead; so it is shown only when the modes agree, the provider is not ready
        // and there is a reason to print.
        if (status.mode == mode && !status.ready && !status.reason.empty()) {
            PanelWidgets::TextWrapped("GI not available yet: %s", status.reason.c_str());
        }
    }
    // Both checks run whatever mode is selected, even Off, so the user can read why an entry in
    // the list cannot be used.
    DrawUnavailableProvider(capabilities, GraphicsCapability::BrixelizerGi, "Brixelizer GI unavailable: %s");
    DrawUnavailableProvider(capabilities, GraphicsCapability::ScreenSpaceGi, "Screen-space GI unavailable: %s");
    return changed;
}

bool GraphicsSettingsPanel::DrawShadowSettings(GraphicsSettings& settings, const GraphicsCapabilities& capabilities) {
    // Directional and point shadows need the Modern lighting model: under native lighting they are
    // validated (and shown) as unavailable, with the way to get them.
    const GraphicsCapabilities shadowCapabilities = ShadowCapabilities(settings, capabilities);
    // False when the shadows themselves are unsupported and also when the lighting is native. Both
    // shadow groups below are enabled or greyed by this one value.
    const bool available = shadowCapabilities.Has(GraphicsCapability::DirectionalShadows);
    // References into the settings, so the mode tests after each choice list see what that list
    // has just written.
    DirectionalShadowSettings& directional = settings.Effects.DirectionalShadows;
    PointShadowSettings& point = settings.Effects.PointShadows;

    ImGui::SeparatorText("Directional shadows");
    bool changed = DrawValidatedChoiceList(
        "Shadow mode", settings, shadowCapabilities, kShadowModeChoices,
        [](const GraphicsSettings& s) {
            // Any mode other than Off reads as on.
            return s.Effects.DirectionalShadows.Mode != DirectionalShadowMode::Off ? 1 : 0;
        },
        [](GraphicsSettings& s, int on) {
            s.Effects.DirectionalShadows.Mode =
                on != 0 ? DirectionalShadowMode::VirtualShadowMaps : DirectionalShadowMode::Off;
        });
    if (directional.Mode == DirectionalShadowMode::VirtualShadowMaps) {
        // The mode can stay on while shadows are unavailable, for instance after a switch from
        // Modern to Native. The controls then remain visible but greyed, so the user sees that the
        // values are kept.
        ImGui::BeginDisabled(!available);
        changed = DrawVirtualShadowMaps(directional) || changed;
        ImGui::EndDisabled();
    }
    DrawShadowsUnavailable(shadowCapabilities);
    // Stands outside the mode test, so the note about the override appears even when shadows are
    // off.
    if (Runtime().NativePresentationOverrideActive()) {
        PanelWidgets::TextWrapped("Inactive while the F2 native override is enabled.");
    }
    PanelWidgets::TextWrapped(
        "Shadows apply to every scene and are saved automatically; the scene lights above are saved per scene.");

    ImGui::SeparatorText("Point light shadows");
    changed = DrawValidatedChoiceList(
                  "Point shadow mode", settings, shadowCapabilities, kPointShadowModeChoices,
                  [](const GraphicsSettings& s) { return s.Effects.PointShadows.Mode != PointShadowMode::Off ? 1 : 0; },
                  [](GraphicsSettings& s, int on) {
                      s.Effects.PointShadows.Mode = on != 0 ? PointShadowMode::CubeMaps : PointShadowMode::Off;
                  }) ||
              changed;
    if (point.Mode == PointShadowMode::CubeMaps) {
        // Point shadows have no capability test of their own here; they follow the directional
        // one, which ShadowCapabilities withdraws under native lighting.
        ImGui::BeginDisabled(!available);
        changed = DrawCubeMapShadows(point) || changed;
        ImGui::EndDisabled();
    }
    // Repeats the reason under the point light group, because both groups depend on the same
    // capability.
    DrawShadowsUnavailable(shadowCapabilities);
    return changed;
}

}  // namespace Frelk::Wexor
