// The motion, display and anti-aliasing sections of the Graphics page.
#include <array>
#include <cmath>
#include <string>

#include <imgui.h>

#include "frelk/wexor/settings_panel/PanelWidgets.h"
#include "SectionWidgets.h"
#include "frelk/wexor/DlssModule.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "frelk/wexor/settings_panel/DisplaySectionChoices.h"
#include "frelk/wexor/settings_panel/GraphicsSettingsPanel.h"
#include "frelk/wexor/settings_panel/ValidatedChoiceList.h"
#include "vuri/window/gui/ImGuiCompat.h"

namespace Frelk::Wexor {

namespace {

constexpr std::array<ValidatedChoice, 4> kFrameRateChoices{
    {{"Original 30 FPS", 0}, {"Interpolated 2x (60 FPS)", 1}, {"Interpolated 3x (90 FPS)", 2}, {"Uncapped", 3}}};
// The window mode setter casts the number straight to WindowMode, so each number has to equal the
// value of its enumerator.
constexpr std::array<ValidatedChoice, 3> kWindowModeChoices{
    {{"Windowed", 0}, {"Borderless", 1}, {"Exclusive fullscreen", 2}}};
// These numbers are cast to AntiAliasingMode when an entry is chosen. The order of the rows is
// free, but a number must keep its enumerator.
constexpr std::array<ValidatedChoice, 6> kAntialiasingChoices{
    {{"Off", 0}, {"FXAA", 1}, {"SMAA 1x (High)", 2}, {"MSAA", 3}, {"Temporal AA", 4}, {"NRI Upscaler", 5}}};
// The value is the sample count itself rather than an index: picking "4x" stores 4 in MsaaSamples.
constexpr std::array<ValidatedChoice, 3> kMsaaChoices{{{"2x", 2}, {"4x", 4}, {"8x", 8}}};
constexpr std::array<ValidatedChoice, 4> kProviderChoices{
    {{"NVIDIA Image Scaling (NIS)", 0}, {"AMD FSR", 1}, {"Intel XeSS", 2}, {"NVIDIA DLSS", 3}}};
constexpr std::array<ValidatedChoice, 6> kQualityChoices{{{"Native", 0},
                                                          {"Ultra quality", 1},
                                                          {"Quality", 2},
                                                          {"Balanced", 3},
                                                          {"Performance", 4},
                                                          {"Ultra performance", 5}}};
constexpr std::array<ValidatedChoice, 3> kDlssModelChoices{{{"Default", 0}, {"Transformer (K)", 1}, {"CNN (E/F)", 2}}};

constexpr const char* kExtendedDrawDistanceTooltip =
    "Draws and updates actors up to 5x farther, spawns bush, rock and tree groups farther away and removes the "
    "Virelle fade. Distant actors keep moving, so gameplay can differ from the original.";
constexpr const char* kDlssModelTooltip =
    "Transformer: the sharpest, most stable image. CNN: the convolutional network (preset F at Ultra performance), "
    "about half the transformer's cost. Default: the runtime's choice, the most expensive on the RTX 3060 measured.";

// Nothing is printed while either output dimension is zero, which also keeps the aspect ratio from
// dividing by zero. A 1920 x 1080 output prints a ratio of 1.778:1.
void DrawScreenMetrics(const GraphicsDisplayMetrics& metrics) {
    if (metrics.outputWidth == 0 || metrics.outputHeight == 0) {
        return;
    }
    PanelWidgets::Text("Output framebuffer: %u x %u (%.3f:1)", metrics.outputWidth, metrics.outputHeight,
                       static_cast<double>(metrics.outputWidth) / static_cast<double>(metrics.outputHeight));
    // The scene line is left out while the scene width is zero, so the output line can stand
    // alone.
    if (metrics.sceneWidth != 0) {
        PanelWidgets::Text("Scene image: %u x %u (%.2fx)", metrics.sceneWidth, metrics.sceneHeight,
                           static_cast<double>(metrics.renderScale));
    }
}

// Edits only the caller's working copy and returns true when a different size was picked. A closed
// combo returns false early, and EndCombo is reached only after BeginCombo returned true, as ImGui
// requires.
bool DrawResolutionPresets(GraphicsSettings& settings) {
    const std::string preview = RequestedResolutionPreview(settings.Output.Width, settings.Output.Height);
    if (!PanelWidgets::BeginCombo("Requested resolution", preview.c_str())) {
        return false;
    }
    // The match is worked out once before the loop, so the marked row stays the same for the whole
    // frame even after a click has written a new size.
    const auto matching = MatchingResolutionPreset(settings.Output.Width, settings.Output.Height);
    bool changed = false;
    for (std::size_t i = 0; i < kRequestedResolutionPresets.size(); ++i) {
        const RequestedResolutionPreset& preset = kRequestedResolutionPresets[i];
        // A click on the row that already matches is ignored. Reporting it as a change would apply
        // the settings and turn the preset into Custom for nothing.
        if (PanelWidgets::Selectable(preset.label, matching == i) && matching != i) {
            settings.Output.Width = preset.width;
            settings.Output.Height = preset.height;
            changed = true;
        }
        if (matching == i) {
            ImGui::SetItemDefaultFocus();
        }
    }
    ImGui::EndCombo();
    return changed;
}

bool IsUpscaling(const GraphicsSettings& settings) {
    return settings.AA.Mode == AntiAliasingMode::Upscaler;
}

// The gameplay block; the slider's position lives in the panel between frames.
bool DrawGameplayResolution(GraphicsSettings& settings, PixelSize display, float& pendingRenderScale,
                            bool& pendingRenderScaleSet) {
    // This is the size in force, not the one being dragged: while the slider is held, the combo
    // keeps showing the old size until release.
    const PixelSize gameplay = ScaledSize(CurrentGameplayScale(settings), display);
    bool changed = false;
    // With the upscaler active the combo and the slider are both greyed out. The block still runs
    // to the matching EndDisabled, so the layout doesn't jump.
    ImGui::BeginDisabled(IsUpscaling(settings));
    if (PanelWidgets::BeginCombo("Gameplay resolution", PixelSizeText(gameplay).c_str())) {
        for (const GameplayResolutionItem& item : GameplayResolutionItems(display)) {
            // Rows are marked by comparing pixel heights rather than scale factors, because the
            // working copy stores a factor and the row describes a size.
            const bool marked = item.candidateHeight == gameplay.height;
            if (PanelWidgets::Selectable(item.label.c_str(), marked)) {
                // The comparison has to come before the assignment, or it would find the two
                // equal. A click on the marked row can still count as a change when the stored
                // factor differs slightly from the row's.
                changed = changed || settings.RenderScale != item.factor;
                settings.RenderScale = item.factor;
                // Dropping the pending value lets the slider below reload from RenderScale in this
                // same frame instead of showing an older drag position.
                pendingRenderScaleSet = false;
            }
            if (marked) {
                ImGui::SetItemDefaultFocus();
            }
        }
        // The mark tolerates a small error, but the click test is exact. A scale of 1.00005 is
        // shown as matching, yet clicking the row still reports a change and stores exactly 1.
        const bool matchesDisplay = std::fabs(settings.RenderScale - 1.0f) < 0.0001f;
        if (PanelWidgets::Selectable("Match display resolution", matchesDisplay)) {
            changed = changed || settings.RenderScale != 1.0f;
            settings.RenderScale = 1.0f;
            pendingRenderScaleSet = false;
        }
        ImGui::EndCombo();
    }
    // Without a pending drag the slider follows the setting, so a RenderScale of 1.5 appears as
    // 150.0%. During a drag this is skipped, since the working copy still holds the old scale and
    // would pull the handle back.
    if (!pendingRenderScaleSet) {
        pendingRenderScale = settings.RenderScale;
    }
    float percent = pendingRenderScale * 100.0f;
    // The slider runs from a third of the display size to twice that size. Moving it changes only
    // the pending value, and RenderScale is left alone here.
    if (PanelWidgets::SliderFloat("Render scale (% of display)", &percent, 33.333336f, 200.0f, "%.1f%%")) {
        pendingRenderScale = RenderScaleFromPercent(percent);
        pendingRenderScaleSet = true;
    }
    // The renderer is resized once per drag, on release, not once per step.
    if (ImGui::IsItemDeactivatedAfterEdit() && pendingRenderScaleSet) {
        // Compares before storing, so a drag that ends where it began commits nothing.
        changed = changed || settings.RenderScale != pendingRenderScale;
        settings.RenderScale = pendingRenderScale;
        pendingRenderScaleSet = false;
    }
    ImGui::EndDisabled();
    return changed;
}

// Draws the provider list first, then the controls that fit the provider held in the working copy.
// It is called only while the mode is Upscaler.
bool DrawUpscalerSettings(GraphicsSettings& settings, const GraphicsCapabilities& capabilities) {
    // The reference points into settings, so a provider written there by the list below decides
    // which controls follow in the same frame.
    UpscalerSettings& upscaler = settings.AA.Upscaler;
    bool changed = DrawValidatedChoiceList(
        "Provider", settings, capabilities, kProviderChoices,
        [](const GraphicsSettings& s) {
            // Outside upscaler mode the getter returns -1, which equals none of the provider
            // values, so a stored but inactive provider is not taken for the current choice.
            return s.AA.Mode == AntiAliasingMode::Upscaler ? static_cast<int>(s.AA.Upscaler.Provider) : -1;
        },
        [](GraphicsSettings& s, int provider) {
            // The setter writes both provider and mode, so it gives a complete upscaler choice
            // even for settings that were in another mode.
            s.AA.Upscaler.Provider = static_cast<UpscalerProvider>(provider);
            s.AA.Mode = AntiAliasingMode::Upscaler;
        });
    // The widget call stands to the left of the || on purpose. With changed first, an earlier edit
    // would short-circuit the expression and this control would vanish for a frame.
    changed = SectionWidgets::EnumCombo("Quality", kQualityChoices, upscaler.Quality) || changed;
    if (upscaler.Provider == UpscalerProvider::DLSS) {
        changed = SectionWidgets::EnumCombo("DLSS model", kDlssModelChoices, upscaler.DlssModel) || changed;
        PanelWidgets::ItemTooltip(kDlssModelTooltip);
        // The module line appears only when there is a descriptor with a description. The text
        // goes through "%s" so that a percent sign in it is not read as a format.
        if (const DlssModuleDescriptor* module = DlssModule(); module != nullptr && module->description != nullptr) {
            PanelWidgets::TextWrapped("%s", module->description);
        }
    }
    // Sharpness is shown for these two providers only. Its value is not touched for the others, so
    // it is still there on switching back.
    if (upscaler.Provider == UpscalerProvider::NIS || upscaler.Provider == UpscalerProvider::FSR) {
        changed = PanelWidgets::SliderFloat("Sharpness", &upscaler.Sharpness, 0.0f, 1.0f, "%.2f") || changed;
    }
    return changed;
}

}  // namespace

// The capabilities go unnamed because no control here depends on them. The parameter stays so that
// the method fits the Section pointer type DrawSettingsSections calls through.
bool GraphicsSettingsPanel::DrawMotionSettings(GraphicsSettings& settings, const GraphicsCapabilities&) {
    ImGui::SeparatorText("Motion and camera");
    bool changed = SectionWidgets::EnumCombo("Frame rate", kFrameRateChoices, settings.FrameRate.Mode);
    changed =
        PanelWidgets::SliderFloat("Global scene FOV", &settings.Camera.FovMultiplier, 1.0f, 1.5f, "%.2fx") || changed;
    changed = PanelWidgets::Checkbox("Extended draw distance", &settings.Camera.ExtendedDrawDistance) || changed;
    PanelWidgets::ItemTooltip(kExtendedDrawDistanceTooltip);
    return changed;
}

// Draws from one metrics reading, edits the working copy and returns whether something changed.
// Text input and slider positions that must outlast a frame are held in panel members, because the
// working copy is rebuilt for each draw.
bool GraphicsSettingsPanel::DrawDisplaySettings(GraphicsSettings& settings, const GraphicsCapabilities& capabilities) {
    ImGui::SeparatorText("Screen");
    const GraphicsDisplayMetrics metrics = Runtime().DisplayMetrics();
    DrawScreenMetrics(metrics);

    bool changed = DrawValidatedChoiceList(
        "Window mode", settings, capabilities, kWindowModeChoices,
        [](const GraphicsSettings& s) { return static_cast<int>(s.Window.Mode); },
        [](GraphicsSettings& s, int mode) { s.Window.Mode = static_cast<WindowMode>(mode); });

    // Read after the window mode list, so that a switch to borderless greys out the size controls
    // at once.
    const bool borderless = settings.Window.Mode == WindowMode::Borderless;
    ImGui::BeginDisabled(borderless);
    changed = DrawResolutionPresets(settings) || changed;
    // The input buffer is refilled from the settings unless the field was active in the previous
    // frame. Refilling it during typing would wipe out the digits, and it comes after the presets
    // so that a picked preset shows immediately.
    if (!outputResolutionEditing) {
        outputResolutionInput = {static_cast<int>(settings.Output.Width), static_cast<int>(settings.Output.Height)};
    }
    PanelWidgets::InputInt2("Output resolution", outputResolutionInput.data());
    // Typed numbers take effect when the field is left, not per digit. Otherwise typing 1920 would
    // pass through 1, 19 and 192 as widths.
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        const PixelSize typed = TypedOutputSize(outputResolutionInput[0], outputResolutionInput[1]);
        // Compares the size returned by TypedOutputSize with the current one before the fields are
        // overwritten, so retyping the same size reports no change.
        changed = changed || typed != PixelSize{settings.Output.Width, settings.Output.Height};
        settings.Output.Width = typed.width;
        settings.Output.Height = typed.height;
    }
    // IsItemActive refers to the last submitted item, so this must stay ahead of the next widget.
    // On the frame the field is left it turns false, and the next frame refills the buffer from
    // the committed size.
    outputResolutionEditing = ImGui::IsItemActive();
    ImGui::EndDisabled();
    if (borderless) {
        PanelWidgets::TextDisabled("Borderless uses the desktop resolution.");
    }

    const ImGuiIO& io = ImGui::GetIO();
    const PixelSize display = DisplaySizeFor(metrics, io.DisplaySize.x, io.DisplaySize.y, io.DisplayFramebufferScale.x,
                                             io.DisplayFramebufferScale.y);
    changed = DrawGameplayResolution(settings, display, pendingRenderScale, pendingRenderScaleSet) || changed;

    // The text is a format string, so the percent sign is doubled to print as one.
    PanelWidgets::TextWrapped(
        "Gameplay renders internally at the resolution above, then scales to the display. "
        "100%% matches the display; it does not mean native DUOMAR resolution.");
    PanelWidgets::Text("Display: %u x %u", display.width, display.height);
    if (IsUpscaling(settings)) {
        PanelWidgets::TextDisabled("Gameplay resolution is set by upscaler quality.");
    }
    changed = PanelWidgets::Checkbox("VSync", &settings.Presentation.VSync) || changed;
    return changed;
}

bool GraphicsSettingsPanel::DrawAntialiasingSettings(GraphicsSettings& settings,
                                                     const GraphicsCapabilities& capabilities) {
    ImGui::SeparatorText("Antialiasing and upscaling");
    // The mode goes through SetAntialiasingMode with the capabilities instead of a plain
    // assignment. The lambda borrows capabilities by reference, which is fine as long as it is
    // used only during this call.
    bool changed = DrawValidatedChoiceList(
        "Mode", settings, capabilities, kAntialiasingChoices,
        [](const GraphicsSettings& s) { return static_cast<int>(s.AA.Mode); },
        [&capabilities](GraphicsSettings& s, int mode) {
            SetAntialiasingMode(s, static_cast<AntiAliasingMode>(mode), capabilities);
        });
    // The switch looks at the mode after the list has been drawn, so the controls below belong to
    // the newly chosen mode.
    switch (settings.AA.Mode) {
        case AntiAliasingMode::MSAA:
            changed =
                DrawValidatedChoiceList(
                    "Samples", settings, capabilities, kMsaaChoices,
                    [](const GraphicsSettings& s) {
                        // As with the provider list, -1 marks "not current" while another mode is
                        // active.
                        return s.AA.Mode == AntiAliasingMode::MSAA ? MsaaSamplesEntry(s.AA.MsaaSamples) : -1;
                    },
                    [](GraphicsSettings& s, int samples) { s.AA.MsaaSamples = static_cast<std::uint8_t>(samples); }) ||
                changed;
            break;
        case AntiAliasingMode::TAA: {
            TemporalAntiAliasingSettings& taa = settings.AA.TAA;
            changed = PanelWidgets::SliderFloat("History weight", &taa.HistoryWeight, 0.0f, 0.98f, "%.2f") || changed;
            changed = PanelWidgets::SliderFloat("Clamp expansion", &taa.ClampExpansion, 0.0f, 0.5f, "%.3f") || changed;
            changed = PanelWidgets::SliderFloat("Sharpness", &taa.Sharpness, 0.0f, 1.0f, "%.2f") || changed;
            break;
        }
        case AntiAliasingMode::Upscaler:
            changed = DrawUpscalerSettings(settings, capabilities) || changed;
            break;
        // The remaining modes have no controls of their own.
        default:
            break;
    }
    return changed;
}

}  // namespace Frelk::Wexor
