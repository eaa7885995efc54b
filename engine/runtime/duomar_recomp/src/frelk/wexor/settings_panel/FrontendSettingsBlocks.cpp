/*
 * Draws settings blocks whose values live in front-end globals, the audio output, the save sync
 * service or the engine's configuration, not in the graphics settings. Each block reads the live
 * value at the start of a frame, lets the widget edit it and writes it back, so no state is kept
 * here between frames. Values that must outlast the session go through WriteConfig, which depends
 * on EngineConfig finding a running context. Save sync talks to its own functions and doesn't pass
 * through that configuration.
 */
#include "FrontendSettingsBlocks.h"

#include <array>
#include <utility>
#include <atomic>
#include <memory>
#include <string>

#include <imgui.h>

#include "frelk/wexor/settings_panel/PanelWidgets.h"
#include "frelk/wexor/settings_panel/SaveSyncControls.h"
#include "vuri/Context.h"
#include "vuri/audio/OutputControls.h"
#include "vuri/config/Config.h"
#include "vuri/window/gui/SolvaneFrontend.h"

namespace Frelk::Wexor {

namespace {

// The status text is cut to fit: 383 bytes and the terminating zero.
constexpr std::size_t kSaveSyncStatusBytes = 384;

// Returns null when there is no engine context, so callers must test the result. The shared
// pointer keeps the configuration alive while it is being used.
std::shared_ptr<Vuri::Config> EngineConfig() {
    Vuri::Context* context = Vuri::Context::GetRawInstance();
    return context != nullptr ? context->GetConfig() : nullptr;
}

// Runs the writer and saves straight away, one save per call. Without a configuration the writer
// isn't called at all, so it must not hold side effects needed elsewhere.
template <typename Write>
void WriteConfig(Write write) {
    if (auto config = EngineConfig()) {
        write(*config);
        config->Save();
    }
}

// The argument picks the winning side: false keeps this device's saves, true takes those from
// iCloud. Both buttons work only while the startup screen is visible.
void DrawSaveSyncConflict() {
    PanelWidgets::TextWrapped("Your devices have different progress. Previous saves are backed up before replacement.");
    ImGui::BeginDisabled(!SolvaneFrontend::StartupVisible);
    if (PanelWidgets::Button("Use this device's saves")) {
        SolvaneSaveSyncResolve(false);
    }
    if (PanelWidgets::Button("Use iCloud saves")) {
        SolvaneSaveSyncResolve(true);
    }
    ImGui::EndDisabled();
    if (!SolvaneFrontend::StartupVisible) {
        PanelWidgets::TextWrapped("Restart to the app startup screen to choose saves safely.");
    }
}

}  // namespace

void DrawCloudSaveBlock() {
    bool enabled = SolvaneSaveSyncEnabled();
    // Toggle updates the local flag, so the "Sync now" button below appears or disappears in the
    // same frame as the click.
    if (PanelWidgets::Toggle("Sync game saves with iCloud", &enabled)) {
        SolvaneSaveSyncSetEnabled(enabled);
    }
    std::array<char, kSaveSyncStatusBytes> status{};
    SolvaneSaveSyncStatus(status.data(), status.size());
    // The last byte is forced to zero so that the text ends inside the buffer whatever the status
    // call wrote.
    status.back() = '\0';
    PanelWidgets::TextWrapped("%s", status.data());
    if (enabled && PanelWidgets::Button("Sync now")) {
        SolvaneSaveSyncRequest();
    }
    if (SolvaneSaveSyncConflict()) {
        DrawSaveSyncConflict();
    }
    PanelWidgets::TextWrapped("Only game saves sync. Graphics, controls and texture folders stay on this device.");
}

void DrawMenuSizeBlock() {
    // The slider edits the live value directly, so the menu size variable follows the drag while
    // the stored key waits for release.
    PanelWidgets::SliderFloat("Menu size", &SolvaneFrontend::MenuSize, 0.8f, 1.25f, "%.2fx");
    // This must be read before the reset button is drawn, because it asks about the last item.
    bool store = ImGui::IsItemDeactivatedAfterEdit();
    if (PanelWidgets::Button("Reset menu size")) {
        SolvaneFrontend::MenuSize = 1.0f;
        store = true;
    }
    if (store) {
        WriteConfig([](Vuri::Config& config) { config.SetFloat("Interface.Scale", SolvaneFrontend::MenuSize); });
    }
}

void DrawAudioBlock() {
    bool muted = Solvane::OutputMuted.load(std::memory_order_acquire);
    if (PanelWidgets::Toggle("Mute audio", &muted)) {
        Solvane::OutputMuted.store(muted, std::memory_order_release);
        WriteConfig([muted](Vuri::Config& config) { config.SetBool("Audio.Muted", muted); });
    }
    // The output volume is a fraction and the slider shows percent: 0.35 appears as 35% and is
    // divided by 100 on the way back.
    float percent = Solvane::OutputVolume.load(std::memory_order_acquire) * 100.0f;
    if (PanelWidgets::SliderFloat("Volume", &percent, 0.0f, 100.0f, "%.0f%%")) {
        Solvane::OutputVolume.store(percent / 100.0f, std::memory_order_release);
    }
    if (ImGui::IsItemDeactivatedAfterEdit()) {
        // On release, percent holds the value loaded from the last drag step, or the slider's
        // newer one, so what is saved matches what is heard.
        const float volume = percent / 100.0f;
        WriteConfig([volume](Vuri::Config& config) { config.SetFloat("Audio.Volume", volume); });
    }
    PanelWidgets::TextWrapped("Controls all game sound. Your device volume remains separate.");
}

void DrawDialogueFontBlock() {
    const auto config = EngineConfig();
    const std::string stored = config ? config->GetString("Interface.DialogueFontWeight", "bold") : "bold";
    const bool regular = stored == "regular";
    // Whatever is stored other than "regular" counts as bold, including an unknown word, so the
    // combo has a valid selection.
    const std::string chosen = regular ? "regular" : "bold";
    ImGui::BeginDisabled(!SolvaneFrontend::DialogueFontChoicesAvailable);
    if (PanelWidgets::BeginCombo("Dialogue font", regular ? "Regular" : "Bold")) {
        constexpr std::array<std::pair<const char*, const char*>, 2> kWeights{
            {{"Regular", "regular"}, {"Bold", "bold"}}};
        for (const auto& [label, weight] : kWeights) {
            const bool selected = chosen == weight;
            // Picking the current weight again writes nothing and so avoids a needless save.
            if (PanelWidgets::Selectable(label, selected) && !selected) {
                WriteConfig([value = weight](Vuri::Config& c) { c.SetString("Interface.DialogueFontWeight", value); });
            }
            if (selected) {
                ImGui::SetItemDefaultFocus();
            }
        }
        ImGui::EndCombo();
    }
    ImGui::EndDisabled();
    // The weight is compared with the active one, not applied live. A new choice is read back from
    // the configuration on the next frame and then brings up the restart message until the two
    // agree.
    if (!SolvaneFrontend::DialogueFontChoicesAvailable) {
        PanelWidgets::TextWrapped("Update game setup to enable both dialogue fonts.");
    } else if (chosen == SolvaneFrontend::ActiveDialogueFontWeight) {
        PanelWidgets::TextWrapped("Regular and Bold use the same sharp dialogue rendering.");
    } else {
        PanelWidgets::TextWrapped("Restart the app to apply your dialogue font. Save your game first.");
    }
}

}  // namespace Frelk::Wexor
