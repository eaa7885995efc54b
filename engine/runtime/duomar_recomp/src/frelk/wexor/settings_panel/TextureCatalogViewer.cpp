/*
 * Draws a texture picker that feature tabs share. Each frame it sorts a snapshot of the runtime
 * catalog, resolves the remembered selection against it, and lets the user change that selection
 * through a drop-down or the Previous and Next buttons. The selection, sort mode and the
 * drop-down's frozen rows live in the caller's state object, while the returned result describes
 * one frame. Tags supply labels and feed the sorting and selection; the picker never edits them.
 */
#include "frelk/wexor/settings_panel/TextureCatalogViewer.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <imgui.h>

#include "frelk/wexor/grass/textures/GrassTextureSourceCache.h"
#include "frelk/wexor/settings_panel/PanelWidgets.h"
#include "frelk/wexor/settings_panel/TexturePixelPreview.h"
#include "vuri/window/gui/ImGuiCompat.h"

namespace Frelk::Wexor {

namespace {

// Caps the height of the drop-down, not the number of textures listed; further rows are reached by
// scrolling.
constexpr std::size_t kMaximumRows = 32;
// Text beyond this size is cut by snprintf, so very long joined labels cost the end of the row.
constexpr std::size_t kLabelBytes = 224;
// The index is cast to and from TextureCatalogSortMode, so the order has to follow that enum.
constexpr std::array<const char*, 4> kSortModes{"Most observed", "Largest first", "Hash", "Assigned first"};

// The distinct labels of the tags that apply to the entry, joined by "+"; UNASSIGNED when none does.
std::string TagsForHash(std::span<const TextureCatalogTag> tags, const TextureCatalogEntry& entry) {
    std::string text;
    // Points at labels inside tags, which outlive this call, so no strings are copied for the
    // comparison.
    std::vector<const std::string*> added;
    for (const TextureCatalogTag& tag : tags) {
        // A tag size of 0 matches any size: a tag of 0x64 applies to a 128x64 entry but not to a
        // 128x32 one.
        if (tag.hash != entry.hash || (tag.width != 0 && tag.width != entry.width) ||
            (tag.height != 0 && tag.height != entry.height) || tag.label.empty()) {
            continue;
        }
        // Tags labelled Water, Water and Metal give "Water+Metal".
        if (std::any_of(added.begin(), added.end(), [&](const std::string* label) { return *label == tag.label; })) {
            continue;
        }
        if (!added.empty()) {
            text += '+';
        }
        text += tag.label;
        added.push_back(&tag.label);
    }
    return added.empty() ? std::string("UNASSIGNED") : text;
}

// Each tag's hash once, in order of first appearance.
std::vector<std::uint64_t> AssignedHashes(std::span<const TextureCatalogTag> tags) {
    std::vector<std::uint64_t> hashes;
    for (const TextureCatalogTag& tag : tags) {
        if (std::find(hashes.begin(), hashes.end(), tag.hash) == hashes.end()) {
            hashes.push_back(tag.hash);
        }
    }
    return hashes;
}

// ImGui takes int IDs, so the 64-bit hash is pushed as two halves. Size and format follow because
// entries may share a hash and still be different rows.
void PushTextureIds(const TextureCatalogEntry& entry) {
    ImGui::PushID(static_cast<int>(entry.hash >> 32));
    ImGui::PushID(static_cast<int>(entry.hash & 0xFFFFFFFFu));
    ImGui::PushID(int{entry.width});
    ImGui::PushID(int{entry.height});
    ImGui::PushID(int{entry.format});
}

void PopTextureIds() {
    // The count has to equal the pushes in PushTextureIds, or the ImGui ID stack becomes
    // unbalanced.
    for (int i = 0; i < 5; ++i) {
        ImGui::PopID();
    }
}

// The drop-down's rows over the list frozen when it opened; only the rows the clipper yields (and the
// selected one) are formatted.
void DrawCatalogRows(TextureCatalogSelectionState& state, std::span<const TextureCatalogTag> tags,
                     TextureCatalogViewerResult& result) {
    const std::vector<TextureCatalogEntry>& rows = state.popupEntries;
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(rows.size()));
    const auto selected = std::find_if(rows.begin(), rows.end(), [&](const TextureCatalogEntry& row) {
        return IsTextureCatalogEntrySelected(state, row);
    });
    // The clipper skips rows outside the visible range, but SetItemDefaultFocus works only on a
    // row that is submitted. Including the selected index, as a half-open range of one, lets the
    // list open at the selection.
    if (selected != rows.end()) {
        const int index = static_cast<int>(selected - rows.begin());
        ImGuiCompat::IncludeItemsByIndex(clipper, index, index + 1);
    }
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const TextureCatalogEntry& row = rows[static_cast<std::size_t>(i)];
            char label[kLabelBytes];
            std::snprintf(label, sizeof(label), "[%-20s] %016llX | %ux%u | fmt %u | seen %llu",
                          TagsForHash(tags, row).c_str(), static_cast<unsigned long long>(row.hash),
                          unsigned{row.width}, unsigned{row.height}, unsigned{row.format},
                          static_cast<unsigned long long>(row.observations));
            // ImGui leaves the text before ### out of the ID, so a rising seen count does not
            // change the row's identity. The pushed IDs tell rows apart.
            const std::string id = std::string(label) + "###catalog_entry";
            PushTextureIds(row);
            const bool isSelected = IsTextureCatalogEntrySelected(state, row);
            if (PanelWidgets::Selectable(id.c_str(), isSelected)) {
                SelectTextureCatalogEntry(state, row);
                result.selected = row;
                result.changed = true;
            }
            if (isSelected) {
                ImGui::SetItemDefaultFocus();
            }
            PopTextureIds();
        }
    }
}

}  // namespace

TextureCatalogViewerResult DrawTextureCatalogViewer(TextureCatalogSelectionState& state,
                                                    std::span<const TextureCatalogTag> tags, std::size_t rows) {
    const std::vector<std::uint64_t> assigned = AssignedHashes(tags);
    const std::vector<TextureCatalogEntry> entries =
        SortTextureCatalogEntries(TextureCatalogRuntime::Instance().Snapshot(), state.sortMode, assigned);
    TextureCatalogViewerResult result;
    // Resolved before any widget is drawn, so the preview text already matches the current list.
    // The rows and buttons below may still replace it in this frame.
    result.selected = ResolveTextureCatalogSelection(state, entries, assigned);

    // The assigned figure counts distinct hashes, so two tags on one hash count once.
    PanelWidgets::Text("Observed textures: %zu | assigned: %zu", entries.size(), assigned.size());
    PanelWidgets::TextDisabled("Select a texture, then configure it in the current feature.");
    // The list of this frame keeps its order; a new choice applies from the next frame.
    auto mode = static_cast<std::uint8_t>(state.sortMode);
    if (PanelWidgets::IndexCombo("Order texture catalog by", kSortModes, mode)) {
        state.sortMode = static_cast<TextureCatalogSortMode>(mode);
    }

    char preview[kLabelBytes] = "No observed texture";
    if (result.selected) {
        std::snprintf(preview, sizeof(preview), "%016llX | %ux%u | fmt %u",
                      static_cast<unsigned long long>(result.selected->hash), unsigned{result.selected->width},
                      unsigned{result.selected->height}, unsigned{result.selected->format});
    }
    // Limits the request to 1 to 32 rows; 0 becomes 1, and 12 stays 12.
    const float visibleRows = static_cast<float>(rows == 0 ? 1 : std::min(rows, kMaximumRows));
    // Applies to the next window begun, here the combo's popup, so it has to stay directly before
    // BeginCombo. The padding is added twice, for top and bottom.
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f),
                                        ImVec2(FLT_MAX, visibleRows * ImGui::GetTextLineHeightWithSpacing() +
                                                            2.0f * ImGui::GetStyle().WindowPadding.y));
    if (PanelWidgets::BeginCombo("Texture catalog selection", preview)) {
        if (ImGui::IsWindowAppearing()) {
            state.popupEntries = entries;  // rows neither move nor appear while the user browses
        }
        DrawCatalogRows(state, tags, result);
        ImGui::EndCombo();
    } else {
        // Drops the frozen rows while the list is closed; the next opening fills them again.
        state.popupEntries.clear();
    }

    if (!entries.empty()) {
        const bool previous = PanelWidgets::Button("Previous texture");
        ImGui::SameLine();
        const bool next = PanelWidgets::Button("Next texture");
        if (previous || next) {
            // Steps through this frame's sorted entries, since the frozen rows belong to the
            // drop-down alone.
            result.selected = MoveTextureCatalogSelection(state, entries, previous ? -1 : 1);
            // Keeps the rule that changed is reported only together with a selection.
            result.changed = result.selected.has_value();
        }
    }

    if (result.selected) {
        const TextureCatalogEntry& entry = *result.selected;
        PanelWidgets::Text("Selected %016llX | %ux%u | %s", static_cast<unsigned long long>(entry.hash),
                           unsigned{entry.width}, unsigned{entry.height}, TagsForHash(tags, entry).c_str());
        const GrassTexturePreview image = GrassTextureSourceCache::Instance().AcquirePreview(entry.hash);
        // The preview uses one fixed widget ID, so the hash is pushed around it to give each
        // texture its own.
        ImGui::PushID(static_cast<int>(entry.hash >> 32));
        ImGui::PushID(static_cast<int>(entry.hash & 0xFFFFFFFFu));
        DrawTexturePixelPreview(image.rgba, image.width, image.height, 260.0f, 190.0f);
        ImGui::PopID();
        ImGui::PopID();
    } else {
        PanelWidgets::TextDisabled("No texture has been observed in the current scene.");
    }
    return result;
}

}  // namespace Frelk::Wexor
