#include "frelk/wexor/settings_panel/TextureCatalogViewer.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <imgui.h>

#include "frelk/wexor/settings_panel/PanelWidgets.h"

namespace Frelk::Wexor {

namespace {

constexpr std::size_t kMaximumRows = 32;

// "HASH WxH fmt F" and the tags of that texture in brackets, with an id of the texture so that equal
// texts of different formats stay apart.
std::string EntryLabel(const TextureCatalogEntry& entry, std::span<const TextureCatalogTag> tags) {
    char text[64];
    std::snprintf(text, sizeof(text), "%016llX %ux%u fmt %u", static_cast<unsigned long long>(entry.hash),
                  unsigned{entry.width}, unsigned{entry.height}, unsigned{entry.format});
    std::string label = text;
    for (const TextureCatalogTag& tag : tags) {
        if (tag.hash == entry.hash && (tag.width == 0 || tag.width == entry.width) &&
            (tag.height == 0 || tag.height == entry.height)) {
            label += " [" + tag.label + "]";
        }
    }
    return label;
}

std::ptrdiff_t IndexOf(const std::vector<TextureCatalogEntry>& entries,
                       const std::optional<TextureCatalogEntry>& entry) {
    if (!entry) {
        return -1;
    }
    const auto found = std::find(entries.begin(), entries.end(), *entry);
    return found == entries.end() ? -1 : found - entries.begin();
}

}  // namespace

TextureCatalogViewerResult DrawTextureCatalogViewer(TextureCatalogSelectionState& state,
                                                    std::span<const TextureCatalogTag> tags, std::size_t rows) {
    const std::vector<TextureCatalogEntry> entries = TextureCatalogRuntime::Instance().Snapshot();
    const std::optional<TextureCatalogEntry> before = state.selected;
    const std::ptrdiff_t current = IndexOf(entries, state.selected);
    const auto count = static_cast<std::ptrdiff_t>(entries.size());

    PanelWidgets::Text("Observed textures: %zu, tagged: %zu", entries.size(), tags.size());
    ImGui::PushID("TextureCatalogViewer");
    const std::string preview = current >= 0 ? EntryLabel(entries[current], tags) : std::string("(none)");
    PanelWidgets::LimitNextComboRows(std::clamp<std::size_t>(rows, 1, kMaximumRows));
    if (PanelWidgets::BeginCombo("Texture", preview.c_str())) {
        for (std::ptrdiff_t i = 0; i < count; ++i) {
            ImGui::PushID(static_cast<int>(i));
            if (PanelWidgets::Selectable(EntryLabel(entries[i], tags).c_str(), i == current)) {
                state.selected = entries[i];
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::BeginDisabled(count == 0);
    if (PanelWidgets::Button("Previous texture") && count > 0) {
        state.selected = entries[current > 0 ? current - 1 : count - 1];
    }
    ImGui::SameLine();
    if (PanelWidgets::Button("Next texture") && count > 0) {
        state.selected = entries[current >= 0 && current + 1 < count ? current + 1 : 0];
    }
    ImGui::EndDisabled();
    ImGui::PopID();
    return {state.selected, state.selected != before};
}

}  // namespace Frelk::Wexor
