/*
 * Draws the PBR material editor and applies its edits to the one document open in
 * PbrMaterialEditorState. Each frame DrawPbrMaterialEditor takes one snapshot of the texture pack
 * runtime, refreshes the material list if the generation changed, draws the tabs and then
 * publishes the document's numbers as a live preview. A choice of material goes through
 * RequestSelection, which opens it or parks its hash in pendingSelection for the unsaved-changes
 * popup. Image files come from a typed path or from the chooser, which stays open while
 * browserSlot names a slot. Edits mark the document dirty, and Save writes it out after checking
 * that its pack is still current.
 */
#include "frelk/wexor/settings_panel/PbrMaterialEditor.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdarg>
#include <exception>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>

#include <imgui.h>

#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "frelk/wexor/settings_panel/PanelWidgets.h"
#include "frelk/wexor/settings_panel/PbrMaterialEditorOperations.h"
#include "frelk/wexor/settings_panel/TextureCatalogViewer.h"
#include "frelk/wexor/settings_panel/TexturePixelPreview.h"
#include "frelk/wexor/texture_packs/VavareTextureHash.h"

namespace Frelk::Wexor {

namespace fs = std::filesystem;
using ::Wexor::Renderer::VavareTexturePackRuntime;
using PackStatus = ::Wexor::Renderer::VavareTexturePackStatus;

using ::Wexor::Renderer::Hex16;

namespace {

// Indexed by MaterialImageSlot: the ImGui id scope, the tab label and the chooser's title of each slot.
constexpr std::array<const char*, kMaterialImageSlots> kImageNames{"Normal",     "Packed ORM", "Emissive",  "Height",
                                                                   "Base color", "Occlusion",  "Roughness", "Metallic"};
constexpr std::array<const char*, 2> kNormalConventions{"+Y", "-Y"};
constexpr std::array<const char*, 4> kTextureSlots{"Automatic", "0", "1", "2"};
// The chosen position is stored as previewView itself, so the order of these names is part of the
// value's meaning.
constexpr std::array<const char*, 3> kPreviewViews{"Shaded", "Surface normals", "Roughness"};
constexpr std::array<const char*, 2> kOrmInputs{"Packed ORM image", "Separate channels"};
// The position is the number stored in ormChannel: R is 0 and A is 3.
constexpr std::array<const char*, 4> kChannels{"R", "G", "B", "A"};
// In the order of the slots from MaterialImageSlot::Occlusion on, since the ORM code reaches a
// channel's slot by adding its position to that one.
constexpr std::array<const char*, 3> kOrmChannelNames{"Occlusion", "Roughness", "Metallic"};
// Lower case, because HasImageExtension lowers a file's extension before it looks here.
constexpr std::array<std::string_view, 5> kImageExtensions{".png", ".jpg", ".jpeg", ".bmp", ".tga"};
// This title and the next one are also the popups' ImGui ids, so opening, testing and drawing a
// popup must use the same string in the same id scope.
constexpr const char* kUnsavedPopup = "Unsaved material changes";
constexpr const char* kChooserPopup = "Choose material image";
constexpr float kPreviewWidth = 260.0f;
constexpr float kPreviewHeight = 190.0f;

constexpr std::size_t Index(MaterialImageSlot slot) {
    return static_cast<std::size_t>(slot);
}

// The tooltip of the last item while it is hovered; `format` is a printf format (its "%%" show as "%").
void HoverTooltip(const char* format, ...) IM_FMTARGS(1);
// Refers to ImGui's last item, so it must directly follow its slider. Unlike
// PanelWidgets::ItemTooltip it records nothing and shows nothing over a disabled item.
void HoverTooltip(const char* format, ...) {
    if (!ImGui::IsItemHovered()) {
        return;
    }
    va_list args;
    va_start(args, format);
    ImGui::SetTooltipV(format, args);
    va_end(args);
}

// AlwaysClamp also holds numbers typed with Ctrl+click to the range: a 3 typed into a 0 to 1
// slider becomes 1. Without it the limits would bind dragging alone.
bool Slider(const char* label, float& value, float min, float max, const char* format) {
    return PanelWidgets::SliderFloat(label, &value, min, max, format, ImGuiSliderFlags_AlwaysClamp);
}

// Returns true when Enter is pressed, not on each edit, so callers can treat it like a press of
// the button beside it. The typed text is in `text` either way.
bool PathField(const char* label, MaterialEditorPathText& text) {
    const bool entered = ImGui::InputText(label, text.data(), text.size(), ImGuiInputTextFlags_EnterReturnsTrue);
    PanelWidgets::RecordLastItem(label);
    return entered;
}

// Judges by name alone, ignoring case: "Stone.PNG" passes as ".png". The lambda takes an unsigned
// char because tolower is undefined for negative values.
bool HasImageExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(kImageExtensions.begin(), kImageExtensions.end(), extension) != kImageExtensions.end();
}

// Copies the first `count` slots' paths into the edit fields, overwriting what was typed there.
// Needs an open document. Opening a material refreshes all slots, saving just the first
// kMaterialDescriptorSlots.
void RefreshPathTexts(PbrMaterialEditorState& state, std::size_t count) {
    for (std::size_t slot = 0; slot < count; ++slot) {
        state.imagePathText[slot] = PbrMaterialEditorOperations::PathText(state.document->slots[slot].sourcePath);
    }
}

// Every value of the Material tab back to the defaults of a material without a descriptor, with the
// map-dependent metallic and emission of the images the document has.
void ResetParameters(PbrMaterialDocument& document) {
    // Replaces the whole struct, so the seam settings, the native texture slot and the material
    // view are reset along with the factors.
    document.parameters = {};
    // The test is on the path, not on a decoded image, so a slot whose image is not there yet
    // counts as having a map.
    if (document.ormFromChannels || !document.slots[Index(MaterialImageSlot::Orm)].sourcePath.empty()) {
        document.parameters.metallicFactor = 1.0f;
    }
    if (!document.slots[Index(MaterialImageSlot::Emissive)].sourcePath.empty()) {
        document.parameters.emissiveFactor = {1.0f, 1.0f, 1.0f};
    }
}

// Sets `changed` on an edit and does not clear it, so what the caller has gathered so far is kept.
// A closed node returns before TreePop, which ImGui expects for open nodes alone.
void DrawSeamControls(PbrMaterialDocument& document, bool& changed) {
    auto& p = document.parameters;
    if (!PanelWidgets::TreeNode("UV seam softening")) {
        return;
    }
    changed |= PanelWidgets::Checkbox("Enable UV seam softening", &p.seamSofteningEnabled);
    changed |= Slider("Seam strength", p.seamStrength, 0.0f, 1.0f, "%.3f");
    // Stored as a fraction and shown in percent: 0.05 appears as 5.00%. It is written back just on
    // a change, so that drawing does not let the rounding of the two conversions creep into the
    // stored value.
    float percent = p.seamWidth * 100.0f;
    if (Slider("Seam width (% edge)", percent, 0.1f, 25.0f, "%.2f%%")) {
        p.seamWidth = percent * 0.01f;
        changed = true;
    }
    PanelWidgets::TextWrapped(
        "Blends auxiliary maps along connected native UV seams. Width is a percentage of each seam edge, not "
        "screen pixels. Hard edges, open edges and ambiguous connections remain separate. Requires typed "
        "affine UVs.");
    // One bit for each map in the seamChannels mask. Normals and metallic together are 1 + 8 = 9,
    // and unticking metallic leaves 1.
    constexpr std::array<std::pair<const char*, unsigned>, 6> kSeamFlags{{{"Soften normals", 1u},
                                                                          {"Soften occlusion", 2u},
                                                                          {"Soften roughness", 4u},
                                                                          {"Soften metallic", 8u},
                                                                          {"Soften emission", 16u},
                                                                          {"Soften height", 32u}}};
    for (const auto& [label, bit] : kSeamFlags) {
        // CheckboxFlags edits an unsigned through a pointer, so it works on a local copy that goes
        // back into the mask after a click.
        unsigned channels = p.seamChannels;
        if (ImGui::CheckboxFlags(label, &channels, bit)) {
            p.seamChannels = channels;
            changed = true;
        }
        PanelWidgets::RecordLastItem(label);
    }
    PanelWidgets::TextWrapped(
        "Base color is never blended. Height smoothing affects auxiliary-map parallax only; base-color relief "
        "and native alpha keep their original sampling.");
    if (p.seamSofteningEnabled) {
        PanelWidgets::TextWrapped("Last native draw: %s",
                                  VavareTexturePackRuntime::Instance().MaterialSeamStatus(document.hash).c_str());
    }
    ImGui::TreePop();
}

void DrawMaterialTab(PbrMaterialEditorState& state) {
    if (!state.document) {
        PanelWidgets::TextWrapped("Select an existing material, or create one from a texture in Create from texture.");
        return;
    }
    PbrMaterialDocument& document = *state.document;
    auto& p = document.parameters;
    // The results are gathered with |=, which calls the widget on its right in every case. With ||
    // the widgets after the first changed one would not be drawn in that frame.
    bool changed = PanelWidgets::ColorEdit3("Base color factor", p.baseColorFactor.data());
    changed |= Slider("Normal strength", p.normalScale, 0.0f, 8.0f, "%.2f");
    // Just the sign of the stored value counts here, so -0.5 shows as -Y. A choice by the user
    // stores exactly 1 or -1.
    std::uint8_t convention = p.normalConvention < 0.0f ? 1 : 0;
    if (PanelWidgets::IndexCombo("Normal convention", kNormalConventions, convention)) {
        p.normalConvention = convention == 1 ? -1.0f : 1.0f;
        changed = true;
    }
    changed |= Slider("Occlusion strength", p.occlusionStrength, 0.0f, 1.0f, "%.3f");
    changed |= Slider("Roughness factor", p.roughnessFactor, 0.0f, 1.0f, "%.3f");
    changed |= Slider("Metallic factor", p.metallicFactor, 0.0f, 1.0f, "%.3f");
    changed |= Slider("Glossiness strength", p.glossinessStrength, 0.0f, 2.0f, "%.2fx");
    changed |= Slider("Minimum roughness", p.minimumRoughness, 0.045f, 1.0f, "%.3f");
    HoverTooltip(
        "Limits only the smoothest areas. Shared by direct GGX lighting and reflection guides.\n0.045 preserves "
        "the previous minimum.");
    changed |= Slider("Dielectric reflectance", p.specularLevel, 0.0f, 2.0f, "%.2fx");
    HoverTooltip(
        "Non-metal base reflectance: 1x = 4%%, 2x = 8%%.\n0x removes the base, not grazing Fresnel reflection. "
        "Metallic response is unchanged.");
    changed |= Slider("Specular weight", p.specularWeight, 0.0f, 1.0f, "%.3f");
    HoverTooltip(
        "Attenuates the complete specular response, including grazing Fresnel and metals.\nZero removes direct "
        "highlights and screen-space reflections; diffuse and emission stay unchanged.");
    changed |= Slider("Screen-space reflection weight", p.screenSpaceReflectionWeight, 0.0f, 2.0f, "%.2fx");
    HoverTooltip(
        "Scales only this material's Hi-Z/SSSR contribution after filtering.\nZero leaves direct highlights "
        "intact. Multiplied by Specular weight.");
    changed |= Slider("Height depth (UV)", p.heightScale, 0.0f, 0.1f, "%.4f");
    HoverTooltip(
        "Authored parallax depth, not a scene multiplier. Zero disables relief.\nRequires a height map; "
        "geometry, collision and native alpha remain unchanged.");
    changed |= ImGui::DragFloat3("Emissive factor", p.emissiveFactor.data(), 0.01f, 0.0f, 65504.0f, "%.3f");
    PanelWidgets::RecordLastItem("Emissive factor");
    DrawSeamControls(document, changed);

    // The list is shifted by one to make room for Automatic, which is stored as 255: 255 shows
    // entry 0, slot 0 entry 1 and slot 2 entry 3. The assignment below undoes the shift.
    std::uint8_t slot = p.textureSlot == 255 ? 0 : static_cast<std::uint8_t>(p.textureSlot + 1);
    if (PanelWidgets::IndexCombo("Native texture slot", kTextureSlots, slot)) {
        p.textureSlot = slot == 0 ? 255 : static_cast<std::uint8_t>(slot - 1);
        changed = true;
    }
    // The view is a preview of the selected material only; it is never written, so it leaves the
    // document clean.
    PanelWidgets::IndexCombo("Material view", kPreviewViews, p.previewView);
    PanelWidgets::TextDisabled("Material view is a selected-material preview, not saved in JSON.");
    if (PanelWidgets::Button("Reset material parameters")) {
        ResetParameters(document);
        changed = true;
    }
    // The flag is raised here but not lowered, so a frame without edits leaves an already dirty
    // document dirty.
    if (changed) {
        document.dirty = true;
    }
}

// Gives the three channel slots the packed ORM slot's image, red, green and blue in turn.
void SeedOrmChannels(PbrMaterialEditorState& state) {
    PbrMaterialDocument& document = *state.document;
    const MaterialImageSlotState& packed = document.slots[Index(MaterialImageSlot::Orm)];
    for (std::size_t channel = 0; channel < 3; ++channel) {
        const std::size_t slot = Index(MaterialImageSlot::Occlusion) + channel;
        document.slots[slot].sourcePath = packed.sourcePath;
        document.slots[slot].image = packed.image;
        // With a packed image the channels become 0, 1 and 2, which reads the same data as before.
        // Without one each channel starts at 0.
        document.ormChannel[channel] = packed.image != nullptr ? static_cast<std::int32_t>(channel) : 0;
        state.imagePathText[slot] = PbrMaterialEditorOperations::PathText(packed.sourcePath);
    }
    // The same factor that ResetParameters gives a document whose ORM comes from separate
    // channels.
    if (packed.sourcePath.empty()) {
        document.parameters.metallicFactor = 1.0f;
    }
    // Seeding happens once per document, so going back to the packed image and then to separate
    // channels again keeps the user's own choices.
    document.ormChannelsSeeded = true;
}

// Needs an open document, which DrawImagesTab checks first. Changes to the input, a channel or its
// constant drop ormPreview, because the preview is a picture packed at the press of the button and
// would otherwise show old settings.
void DrawOrmTab(PbrMaterialEditorState& state, const PackStatus& status) {
    PbrMaterialDocument& document = *state.document;
    PanelWidgets::TextWrapped(
        "Linear data: R = occlusion, G = roughness, B = metallic. No gamma conversion. Separate images must "
        "have identical dimensions.");
    // The input is locked while images load, since switching to separate channels may seed them
    // from a packed image that has not arrived.
    const bool pending = MaterialImagesPending(document);
    ImGui::BeginDisabled(pending);
    std::uint8_t input = document.ormFromChannels ? 1 : 0;
    if (PanelWidgets::IndexCombo("ORM input", kOrmInputs, input)) {
        document.ormFromChannels = input == 1;
        document.dirty = true;
        state.ormPreview.reset();
        if (document.ormFromChannels && !document.ormChannelsSeeded) {
            SeedOrmChannels(state);
        }
    }
    ImGui::EndDisabled();
    if (!document.ormFromChannels) {
        PbrMaterialEditorOperations::DrawImage(state, status, Index(MaterialImageSlot::Orm));
        return;
    }
    if (ImGui::BeginTabBar("##OrmChannels")) {
        for (std::size_t channel = 0; channel < 3; ++channel) {
            if (!PanelWidgets::BeginTabItem(kOrmChannelNames[channel])) {
                continue;
            }
            const std::int32_t current = document.ormChannel[channel];
            // A stored channel outside 0 to 3 becomes 4, one past the list. IndexCombo then marks
            // no row, and the stored number stays until the user picks a channel.
            std::uint8_t source = current >= 0 && current < 4 ? static_cast<std::uint8_t>(current) : 4;
            bool edited = false;
            if (PanelWidgets::IndexCombo("Source channel", kChannels, source)) {
                document.ormChannel[channel] = source;
                edited = true;
            }
            edited |= Slider("Constant without image", document.ormConstant[channel], 0.0f, 1.0f, "%.3f");
            if (edited) {
                document.dirty = true;
                state.ormPreview.reset();
            }
            PbrMaterialEditorOperations::DrawImage(state, status, Index(MaterialImageSlot::Occlusion) + channel);
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    // Asked again rather than reusing `pending`, because DrawImage above may have started a load
    // in this very frame.
    ImGui::BeginDisabled(MaterialImagesPending(document));
    if (PanelWidgets::Button("Preview packed ORM")) {
        // If packing throws, the assignment does not happen and the former preview stays. The
        // reason goes to document.status, which DrawDocumentLines shows from the next frame on.
        try {
            state.ormPreview = PackMaterialOrm(document);
            document.status.clear();
        } catch (const std::exception& failure) {
            document.status = failure.what();
        }
    }
    ImGui::EndDisabled();
    if (state.ormPreview != nullptr) {
        DrawTexturePixelPreview(*state.ormPreview->pixels, state.ormPreview->width, state.ormPreview->height,
                                kPreviewWidth, kPreviewHeight);
    }
    PanelWidgets::TextWrapped("Save material exports one packed ORM PNG and references it from the descriptor.");
}

void DrawImagesTab(PbrMaterialEditorState& state, const PackStatus& status) {
    if (!state.document) {
        PanelWidgets::TextDisabled("Select a material first.");
        return;
    }
    PanelWidgets::TextWrapped(
        "Imports are copied into this pack as PNG files when saved. Map edits apply after Save material and "
        "asynchronous reload. Numeric parameters preview live on the selected existing material.");
    if (!ImGui::BeginTabBar("##MaterialImageSlots", ImGuiTabBarFlags_FittingPolicyScroll)) {
        return;
    }
    // The tab order is set here, apart from the enum's order. The three channel slots are left out
    // because DrawOrmTab shows them under the ORM tab.
    constexpr MaterialImageSlot kTabs[] = {MaterialImageSlot::BaseColor, MaterialImageSlot::Normal,
                                           MaterialImageSlot::Orm, MaterialImageSlot::Emissive,
                                           MaterialImageSlot::Height};
    for (MaterialImageSlot slot : kTabs) {
        const bool orm = slot == MaterialImageSlot::Orm;
        // Labelled ORM rather than by the slot's own name, as this tab covers the packed image and
        // the separate channels. A tab that is not open must skip EndTabItem, hence the continue.
        if (!PanelWidgets::BeginTabItem(orm ? "ORM" : kImageNames[Index(slot)])) {
            continue;
        }
        if (orm) {
            DrawOrmTab(state, status);
        } else {
            PbrMaterialEditorOperations::DrawImage(state, status, Index(slot));
        }
        ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
}

bool ListsMaterial(const PbrMaterialEditorState& state, std::uint64_t hash) {
    return std::any_of(state.materials.begin(), state.materials.end(),
                       [&](const auto& material) { return material.hash == hash; });
}

void DrawCreateTab(PbrMaterialEditorState& state, const PackStatus& status) {
    std::vector<TextureCatalogTag> tags;
    for (const TextureCatalogEntry& entry : TextureCatalogRuntime::Instance().Snapshot()) {
        // Hashes are looked up only if they were made the way the pack makes its own. The tag
        // marks textures that already have a material in the list.
        if (entry.hasMaterialHash && entry.useNewHash == status.useNewHash &&
            ListsMaterial(state, entry.materialHash)) {
            tags.push_back({entry.hash, entry.width, entry.height, "PBR"});
        }
    }
    const TextureCatalogViewerResult viewed = DrawTextureCatalogViewer(state.catalog, tags, 12);
    const std::optional<TextureCatalogEntry>& selected = viewed.selected;
    // Creating needs a hash of the pack's kind, finished indexing and a pack folder. Until all of
    // these hold, the button is disabled and the waiting text is shown.
    const bool ready = selected && selected->hasMaterialHash && selected->useNewHash == status.useNewHash &&
                       !status.indexing && !status.loadPath.empty();
    ImGui::BeginDisabled(!ready);
    // The second test of `ready` guards the use of `selected` below, which may be empty when
    // `ready` is false.
    if (PanelWidgets::Button("Create / edit selected texture") && ready) {
        PbrMaterialEditorOperations::RequestSelection(state, status, selected->materialHash);
    }
    ImGui::EndDisabled();
    if (ready) {
        PanelWidgets::Text("Vavare material hash: %s", Hex16(selected->materialHash).c_str());
    } else {
        PanelWidgets::TextWrapped(
            "Waiting for the native texture's pack identity. Render the texture after the current pack has "
            "finished indexing.");
    }
}

// Shown for as long as pendingSelection is set: if the popup has closed without an answer, the
// next frame opens it again.
void DrawUnsavedQuestion(PbrMaterialEditorState& state, const PackStatus& status) {
    if (!state.pendingSelection) {
        return;
    }
    if (!ImGui::IsPopupOpen(kUnsavedPopup)) {
        ImGui::OpenPopup(kUnsavedPopup);
    }
    if (!ImGui::BeginPopupModal(kUnsavedPopup, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        return;
    }
    PanelWidgets::TextWrapped("Save or discard this material before selecting another one.");
    if (state.document && !state.document->status.empty()) {
        PanelWidgets::TextWrapped("%s", state.document->status.c_str());
    }
    // All three buttons are drawn before any answer is acted on, so the row stays complete in the
    // frame of the click.
    const bool save = PanelWidgets::Button("Save and select");
    ImGui::SameLine();
    const bool discard = PanelWidgets::Button("Discard and select");
    ImGui::SameLine();
    const bool keep = PanelWidgets::Button("Keep editing");
    if (keep) {
        state.pendingSelection.reset();
        ImGui::CloseCurrentPopup();
    } else if (discard || (save && PbrMaterialEditorOperations::Save(state, status))) {
        // Reached after a discard or a successful save. A failed Save keeps the popup open, and
        // the next frame shows its reason above the buttons. The hash is copied out first because
        // reset empties the optional.
        const std::uint64_t hash = *state.pendingSelection;
        state.pendingSelection.reset();
        PbrMaterialEditorOperations::SelectMaterial(state, status, hash);
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// browserSlot works as the switch: DrawImage sets it to a slot, and -1 or any other value out of
// range keeps the chooser away.
void DrawChooser(PbrMaterialEditorState& state, const PackStatus& status) {
    if (state.browserSlot < 0 || state.browserSlot >= static_cast<std::int32_t>(kMaterialImageSlots)) {
        return;
    }
    if (!ImGui::IsPopupOpen(kChooserPopup)) {
        ImGui::OpenPopup(kChooserPopup);
    }
    ImGui::SetNextWindowSize(ImVec2(720.0f, 520.0f), ImGuiCond_Appearing);
    if (!ImGui::BeginPopupModal(kChooserPopup, nullptr, ImGuiWindowFlags_NoSavedSettings)) {
        return;
    }
    const auto slot = static_cast<std::size_t>(state.browserSlot);
    PanelWidgets::Text("Import %s (PNG, JPEG, BMP or TGA)", kImageNames[slot]);
    const bool entered = PathField("Folder", state.browserFolderText);
    ImGui::SameLine();
    if (PanelWidgets::Button("Open folder") || entered) {
        PbrMaterialEditorOperations::RefreshBrowser(
            state, status, PbrMaterialEditorOperations::PathFromText(state.browserFolderText.data()));
    }
    if (PanelWidgets::Button("Parent folder")) {
        PbrMaterialEditorOperations::RefreshBrowser(
            state, status, PbrMaterialEditorOperations::PathFromText(state.browserFolderText.data()).parent_path());
    }
    if (!state.browserError.empty()) {
        PanelWidgets::TextWrapped("Folder error: %s", state.browserError.c_str());
    }
    // The click is remembered as a copied path and handled after the loop. RefreshBrowser clears
    // browserEntries, which would invalidate the iteration and the entry being drawn.
    std::optional<fs::path> folder;
    std::optional<fs::path> file;
    // The negative height leaves 40 pixels below the list for the cancel button.
    ImGui::BeginChild("##MaterialFiles", ImVec2(0.0f, -40.0f), true);
    for (const fs::directory_entry& entry : state.browserEntries) {
        // Files can disappear after the folder was read. The error_code form lets such an entry be
        // skipped instead of throwing in the middle of the ImGui window.
        std::error_code code;
        const fs::file_status type = entry.status(code);
        if (code || !fs::exists(type)) {
            continue;
        }
        const bool directory = fs::is_directory(type);
        const std::string name = entry.path().filename().string();
        const std::string label = directory ? "[Folder] " + name : name;
        if (PanelWidgets::Selectable(label.c_str(), false)) {
            (directory ? folder : file) = entry.path();
        }
    }
    ImGui::EndChild();
    if (folder) {
        PbrMaterialEditorOperations::RefreshBrowser(state, status, *folder);
    } else if (file && state.document) {
        state.imagePathText[slot] = PbrMaterialEditorOperations::PathText(*file);
        LoadMaterialEditorImage(*state.document, slot, *file);
        state.ormPreview.reset();
        // Both steps are needed to close. With browserSlot still set, the next frame would open
        // the popup again.
        state.browserSlot = -1;
        ImGui::CloseCurrentPopup();
    }
    if (PanelWidgets::Button("Cancel file selection")) {
        state.browserSlot = -1;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Decides just whether the hint about rendering is shown; editing and previews go on in either
// case.
bool RendersPbr(const PackStatus& status) {
    if (!status.loadCustomTextures) {
        return false;
    }
    const SurfaceLightingMode mode =
        GraphicsSettingsRuntime::Instance().SnapshotForRendering().settings.Effects.SurfaceLighting;
    return mode == SurfaceLightingMode::PerPixelPBR || mode == SurfaceLightingMode::NativePBR;
}

void DrawMaterialList(PbrMaterialEditorState& state, const PackStatus& status) {
    const std::string preview = state.document ? Hex16(state.document->hash) : std::string("Select a PBR material");
    if (!PanelWidgets::BeginCombo("Existing PBR material", preview.c_str())) {
        return;
    }
    // The click is kept until the combo has ended, so the open document does not change while the
    // rows are still compared with it.
    std::optional<std::uint64_t> clicked;
    for (const auto& material : state.materials) {
        const bool selected = state.document && state.document->hash == material.hash;
        if (PanelWidgets::Selectable(Hex16(material.hash).c_str(), selected)) {
            clicked = material.hash;
        }
    }
    ImGui::EndCombo();
    if (clicked) {
        PbrMaterialEditorOperations::RequestSelection(state, status, *clicked);
    }
}

void DrawDocumentLines(PbrMaterialEditorState& state, const PackStatus& status) {
    PbrMaterialDocument& document = *state.document;
    // Finished loads are taken in first, so the Save button is enabled in the same frame in which
    // the last image arrives.
    PollMaterialEditorImages(document);
    // Continues the row of the refresh button, which the caller draws just before this call.
    ImGui::SameLine();
    ImGui::BeginDisabled(MaterialImagesPending(document));
    const bool save = PanelWidgets::Button("Save material");
    ImGui::EndDisabled();
    ImGui::SameLine();
    const bool discard = PanelWidgets::Button("Discard changes / reload");
    // The result of Save is not needed here: the lines below print the reason it leaves in the
    // document's status.
    if (save) {
        PbrMaterialEditorOperations::Save(state, status);
    } else if (discard) {
        PbrMaterialEditorOperations::SelectMaterial(state, status, document.hash);
    }
    // Taken from the state again, because SelectMaterial may have put a reloaded document there.
    const PbrMaterialDocument& shown = *state.document;
    PanelWidgets::TextWrapped("JSON: %s", shown.jsonPath.string().c_str());
    if (shown.dirty) {
        PanelWidgets::TextWrapped(
            "Unsaved material changes. Save to keep them; selecting another material requires confirmation.");
    }
    if (shown.isNew) {
        PanelWidgets::TextDisabled("New material: save once to publish its first renderable bundle.");
    }
    if (!shown.status.empty()) {
        PanelWidgets::TextWrapped("Material error: %s", shown.status.c_str());
    }
}

// Publishes the edited numbers to the renderer while they are valid and belong to the current pack; the
// runtime counts a change only when they differ from the last ones.
void PublishPreview(PbrMaterialEditorState& state, const PackStatus& status) {
    const PbrMaterialDocument& document = *state.document;
    // An empty string means valid. With an error the message is drawn and the renderer is sent
    // nothing new from here.
    const std::string invalid = ValidateMaterialParameters(document.parameters);
    if (!invalid.empty()) {
        PanelWidgets::TextWrapped("Parameter error: %s", invalid.c_str());
        return;
    }
    // Hashes alone do not tell packs apart, so a draft opened from a former pack must not change
    // the same hash in the current one.
    if (document.root == PbrMaterialEditorOperations::PackRoot(status)) {
        VavareTexturePackRuntime::Instance().SetMaterialPreview(
            ::Wexor::Renderer::VavareMaterialParameterPreview{document.hash, document.parameters});
    }
}

}  // namespace

namespace PbrMaterialEditorOperations {

// Canonical form lets folders be compared with ==, whether written "packs/a" or "packs/b/../a". No
// path, or an error while resolving it, gives an empty path.
fs::path PackRoot(const PackStatus& status) {
    if (status.loadPath.empty()) {
        return {};
    }
    std::error_code code;
    fs::path root = fs::weakly_canonical(fs::path(status.loadPath), code);
    return code ? fs::path() : root;
}

// The buffer starts zeroed and the last byte is left alone, so the text is terminated at any
// length. A longer path is cut: a buffer of 8 would keep 7 characters.
MaterialEditorPathText PathText(const fs::path& path) {
    MaterialEditorPathText text{};
    const std::string value = path.string();
    const std::size_t length = std::min(value.size(), text.size() - 1);
    std::copy_n(value.data(), length, text.data());
    return text;
}

fs::path PathFromText(const char* text) {
    return fs::path(std::string(text));
}

// Opens the material and replaces the current document without asking about unsaved edits;
// RequestSelection does the asking. A hash that is not in the list is passed on with a null
// material, as happens for a texture that has none yet.
void SelectMaterial(PbrMaterialEditorState& state, const PackStatus& status, std::uint64_t hash) {
    const auto found = std::find_if(state.materials.begin(), state.materials.end(),
                                    [&](const auto& material) { return material.hash == hash; });
    try {
        // Opened into a local first, so a failure leaves the present document and its edits as
        // they were and just sets the status message.
        PbrMaterialDocument opened =
            OpenMaterialDocument(status.loadPath, hash, found != state.materials.end() ? &found->material : nullptr);
        state.document = std::move(opened);
    } catch (const std::exception& failure) {
        state.statusMessage = std::string("Cannot open material: ") + failure.what();
        return;
    }
    RefreshPathTexts(state, kMaterialImageSlots);
    state.ormPreview.reset();
    state.statusMessage.clear();
    // Sent at once because the unsaved-changes popup calls this after the frame's PublishPreview
    // has already run.
    VavareTexturePackRuntime::Instance().SetMaterialPreview(
        ::Wexor::Renderer::VavareMaterialParameterPreview{hash, state.document->parameters});
}

// Opens right away if nothing would be lost. Otherwise the hash waits in pendingSelection for
// DrawUnsavedQuestion. The same hash under another pack folder counts as a new selection.
void RequestSelection(PbrMaterialEditorState& state, const PackStatus& status, std::uint64_t hash) {
    if (!state.document) {
        SelectMaterial(state, status, hash);
        return;
    }
    const PbrMaterialDocument& document = *state.document;
    if (document.hash == hash && document.root == PackRoot(status)) {
        return;  // already open from this pack
    }
    // An image still loading counts as unsaved work, even if the document is not marked dirty.
    if (!document.dirty && !MaterialImagesPending(document)) {
        SelectMaterial(state, status, hash);
    } else {
        state.pendingSelection = hash;
    }
}

// True means the document was saved. The two checks throw into the handler below, so their
// messages reach document.status by the same way as errors from the saving itself.
bool Save(PbrMaterialEditorState& state, const PackStatus& status) {
    if (!state.document) {
        return false;
    }
    PbrMaterialDocument& document = *state.document;
    try {
        // The draft belongs to the folder it was opened from. Without this check, a change of pack
        // would let it be saved while another pack is current.
        if (document.root != PackRoot(status)) {
            throw std::runtime_error(
                "The texture pack folder changed. Reload or discard this draft before editing the new pack.");
        }
        if (status.indexing) {
            throw std::runtime_error("Wait for texture pack indexing before saving");
        }
        if (!SaveMaterialDocument(document)) {
            return false;
        }
        // The save moved imported images into the pack.
        RefreshPathTexts(state, kMaterialDescriptorSlots);
        state.statusMessage =
            "Material saved. Texture pack reload requested; the renderer keeps the last valid bundle until "
            "publication completes.";
        return true;
    } catch (const std::exception& failure) {
        document.status = failure.what();
        return false;
    }
}

void DrawImage(PbrMaterialEditorState& state, const PackStatus& status, std::size_t slot) {
    PbrMaterialDocument& document = *state.document;
    MaterialEditorPathText& text = state.imagePathText[slot];
    // Each slot uses the same widget labels, so the slot's name is what keeps their ImGui ids
    // apart.
    ImGui::PushID(kImageNames[slot]);
    const bool entered = PathField("Image path", text);
    if (PanelWidgets::Button("Browse image")) {
        // Just notes the slot. DrawChooser opens the popup at the end of the frame, outside this
        // id scope and the tab bars.
        state.browserSlot = static_cast<std::int32_t>(slot);
        // Starts from the folder of the typed path. A bare name such as "stone.png" has no parent,
        // so the browser starts in the material's pack folder.
        fs::path folder = PathFromText(text.data()).parent_path();
        if (folder.empty()) {
            folder = document.root;
        }
        RefreshBrowser(state, status, folder);
    }
    ImGui::SameLine();
    if (PanelWidgets::Button("Load image") || entered) {
        LoadMaterialEditorImage(document, slot, PathFromText(text.data()));
        state.ormPreview.reset();
    }
    ImGui::SameLine();
    if (PanelWidgets::Button("Clear image")) {
        // A fresh state drops path, image, error and any running load together, so a late result
        // cannot fill the cleared slot.
        document.slots[slot] = MaterialImageSlotState{};
        text[0] = '\0';
        document.dirty = true;
        state.ormPreview.reset();
    }
    const MaterialImageSlotState& shown = document.slots[slot];
    if (shown.pendingLoad.valid()) {
        PanelWidgets::TextDisabled("Loading image on texture pack worker...");
    }
    if (!shown.error.empty()) {
        PanelWidgets::TextWrapped("Image error: %s", shown.error.c_str());
    }
    if (shown.image != nullptr) {
        PanelWidgets::Text("%u x %u", shown.image->width, shown.image->height);
        const auto& pixels = shown.image->pixels;
        // Missing pixels are passed as an empty span, so the null pointer is not followed.
        DrawTexturePixelPreview(
            pixels != nullptr ? std::span<const std::uint8_t>(*pixels) : std::span<const std::uint8_t>(),
            shown.image->width, shown.image->height, kPreviewWidth, kPreviewHeight);
    } else if (slot == Index(MaterialImageSlot::BaseColor)) {
        PanelWidgets::TextDisabled("Uses the bound native texture or its ordinary pack replacement.");
    } else {
        PanelWidgets::TextDisabled("No image assigned.");
    }
    ImGui::PopID();
}

// Reads a folder into the chooser's list, keeping subfolders and image files. `folder` must not
// refer into browserEntries, which is cleared first; callers pass paths of their own.
void RefreshBrowser(PbrMaterialEditorState& state, const PackStatus& status, const fs::path& folder) {
    (void)status;
    state.browserEntries.clear();
    state.browserError.clear();
    state.browserFolderText = PathText(folder);
    // An exception ends the listing, not the call: the entries read up to then stay, are sorted as
    // usual and appear below the error text.
    try {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            const fs::file_status type = entry.status();
            if (!fs::exists(type)) {
                throw fs::filesystem_error("entry no longer exists", entry.path(),
                                           std::make_error_code(std::errc::no_such_file_or_directory));
            }
            if (fs::is_directory(type) || HasImageExtension(entry.path())) {
                state.browserEntries.push_back(entry);
            }
        }
    } catch (const std::exception& failure) {
        state.browserError = failure.what();
    }
    // The sort asks the disk again, so an error here must not throw; an entry that cannot be
    // checked sorts with the files.
    const auto isDirectory = [](const fs::directory_entry& entry) {
        std::error_code code;
        return entry.is_directory(code) && !code;
    };
    // Folders come first, then names in order: a folder "wood" stands before the file "ash.png".
    std::stable_sort(state.browserEntries.begin(), state.browserEntries.end(),
                     [&](const fs::directory_entry& a, const fs::directory_entry& b) {
                         const bool aFolder = isDirectory(a);
                         const bool bFolder = isDirectory(b);
                         if (aFolder != bFolder) {
                             return aFolder;
                         }
                         return a.path().filename() < b.path().filename();
                     });
}

}  // namespace PbrMaterialEditorOperations

void DrawPbrMaterialEditor(PbrMaterialEditorState& state) {
    VavareTexturePackRuntime& runtime = VavareTexturePackRuntime::Instance();
    // One snapshot serves the whole frame, so the list, the tabs and the checks in Save all see
    // the same pack state even if the runtime moves on meanwhile.
    const PackStatus status = runtime.Snapshot();
    // The catalog is fetched again just when the generation differs, which is also how the list
    // follows a reload asked for below.
    if (status.generation != state.materialsGeneration) {
        state.materials = runtime.MaterialCatalog();
        state.materialsGeneration = status.generation;
    }
    PanelWidgets::TextWrapped("Pack: %s", status.loadPath.c_str());
    PanelWidgets::TextDisabled("Pack folder and loading are owned by Materials > Texture packs.");
    if (status.indexing) {
        PanelWidgets::TextDisabled("Indexing material descriptors...");
    }
    if (!status.lastError.empty()) {
        PanelWidgets::TextWrapped("Pack error: %s", status.lastError.c_str());
    }
    if (!RendersPbr(status)) {
        PanelWidgets::TextWrapped(
            "Editing remains available. To render these materials, enable Load custom textures and a PBR "
            "lighting model. Native/F2 bypasses material previews.");
    }
    DrawMaterialList(state, status);
    if (PanelWidgets::Button("Refresh material list")) {
        runtime.Reload();
    }
    if (state.document) {
        DrawDocumentLines(state, status);
    }
    if (!state.statusMessage.empty()) {
        PanelWidgets::TextWrapped("%s", state.statusMessage.c_str());
    }
    if (ImGui::BeginTabBar("##MaterialEditorSections", ImGuiTabBarFlags_FittingPolicyScroll)) {
        if (PanelWidgets::BeginTabItem("Material")) {
            DrawMaterialTab(state);
            ImGui::EndTabItem();
        }
        if (PanelWidgets::BeginTabItem("Images")) {
            DrawImagesTab(state, status);
            ImGui::EndTabItem();
        }
        if (PanelWidgets::BeginTabItem("Create from texture")) {
            DrawCreateTab(state, status);
            ImGui::EndTabItem();
        }
        ImGui::EndTabBar();
    }
    // After the tabs, so the edits of this frame are included. The document is tested again
    // because the list or the Create tab may have opened the first one in this frame.
    if (state.document) {
        PublishPreview(state, status);
    }
    // Both popups are drawn outside the tab bar, so they stay up and keep their ids whichever tab
    // is open.
    DrawUnsavedQuestion(state, status);
    DrawChooser(state, status);
}

}  // namespace Frelk::Wexor
