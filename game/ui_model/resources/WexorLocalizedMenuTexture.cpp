/*
 * Describes the menu texture files in a constant table with one row per kind, and combines it with
 * the language list into one resource record per language and kind. The records are built on the
 * first lookup: path from the language's root and the file name, byte sizes from the dimensions
 * and bit depth, pixel format from the descriptor and language. Lookups check their ranges and
 * index straight into the tables, so row order must match the enum values. Pause-shared slots are
 * turned into kinds first and then take the same route.
 */
#include "game/ui_model/resources/WexorLocalizedMenuTexture.h"

#include <vector>

namespace wexor::ui {

namespace {

using Kind = UiLocalizedMenuTextureKind;
using Loader = UiLocalizedMenuTextureLoader;

// Indexed by the loader's enum value, so the order must follow UiLocalizedMenuTextureLoader, with
// "none" at 5.
constexpr std::array<std::string_view, 6> kLoaderLabels = {
    "PauseUi_LoadSharedTextureAssets",  "PauseMapResources_Initialize",  "HintMovie_InitRenderer",
    "FileSelect_LoadLocalizedTextures", "NameEntry_LoadLocalizedAssets", "none",
};

// Turns plain numbers into a descriptor so that the table below stays one line per texture. The
// kind passed must equal the row's position in the table, because lookups use the kind as the
// index. Loader label and loader_reviewed are derived from the loader number: loader 5 gives
// "none" and false, as in row 22, while 0 to 4 give true.
constexpr WexorLocalizedMenuTextureDescriptor Row(std::uint8_t kind, std::uint8_t loader, std::uint8_t slot,
                                                  std::string_view name, std::string_view description,
                                                  std::string_view file, std::uint16_t width, std::uint16_t height,
                                                  std::uint8_t bpp, std::uint8_t encodings, bool compressed) {
    return {
        .kind = static_cast<Kind>(kind),
        .loader = static_cast<Loader>(loader),
        .pause_shared_slot = slot,
        .name = name,
        .description = description,
        .file_name = file,
        .loader_label = kLoaderLabels[loader],
        .width = width,
        .height = height,
        .bits_per_pixel = bpp,
        .encoding_count = encodings,
        .compressed = compressed,
        .loader_reviewed = static_cast<Loader>(loader) != Loader::None,
        .attribute_flag = 1,
        .attribute_count = 1,
    };
}

// clang-format off
constexpr std::array<WexorLocalizedMenuTextureDescriptor, kUiLocalizedMenuTextureKindCount> kDescriptors = {{
    Row(0, 0, 0, "common_background00", "shared pause background", "common_bg00.qtex", 256, 256, 4, 1, true),
    Row(1, 0, 1, "hud_atlas", "HUD controls and indicators atlas", "hud_all00.qtex", 256, 256, 16, 1, false),
    Row(2, 0, 2, "pause_top_page", "native pause top-page parts", "menu_top_parts00.qtex", 512, 256, 16, 1, false),
    Row(3, 0, 3, "item_page", "pause item-page parts", "menu_item_parts00.qtex", 256, 256, 8, 1, true),
    Row(4, 0, 4, "equipment_page", "pause equipment-page parts", "menu_equip_parts00.qtex", 512, 256, 8, 1, true),
    Row(5, 0, 5, "velloru_page", "pause velloru-page parts", "menu_vellora_parts00.qtex", 512, 256, 8, 1, true),
    Row(6, 0, 6, "map_page00", "pause map-page primary parts", "menu_map_parts00.qtex", 512, 256, 8, 1, true),
    Row(7, 0, 7, "map_page01", "pause map-page secondary parts", "menu_map_parts01.qtex", 512, 256, 8, 1, true),
    Row(8, 0, 8, "field_map_clouds", "field-map cloud parts", "fieldmap_cloud_parts00.qtex", 256, 256, 8, 1, true),
    Row(9, 0, 9, "number_glyphs", "shared numeric glyph atlas", "num_all00.qtex", 256, 128, 16, 1, false),
    Row(10, 0, 10, "item_icons", "menu item-icon atlas", "icon_item_menu00.qtex", 512, 512, 8, 1, true),
    Row(11, 0, 11, "hud_menu_title", "localized HUD/menu titles", "hud_menu_title00.qtex", 256, 256, 8, 1, true),
    Row(12, 0, 12, "options_page", "pause options-page parts", "menu_option_parts00.qtex", 256, 256, 8, 1, true),
    Row(13, 0, 13, "cursor", "menu cursor atlas", "menu_cursor00.qtex", 128, 128, 16, 1, false),
    Row(14, 0, 14, "item_page_aux", "pause item-page auxiliary parts", "menu_item_parts01.qtex", 64, 128, 16, 2, false),
    Row(15, 0, 15, "camera_interface", "camera interface atlas", "cam_interface00.qtex", 256, 128, 16, 1, false),
    Row(16, 1, 16, "pause_top_map", "pause top-map texture", "menu_top_map00.qtex", 256, 256, 8, 1, true),
    Row(17, 2, 16, "hint_movie", "hint-movie interface parts", "menu_hint_movie_parts00.qtex", 512, 128, 32, 1, false),
    Row(18, 3, 16, "file_select_parts00", "file-select atlas variant 00", "menu_file_select_parts00.qtex", 512, 256, 16, 1, false),
    Row(19, 3, 16, "file_select_parts01", "file-select atlas variant 01", "menu_file_select_parts01.qtex", 512, 256, 16, 1, false),
    Row(20, 4, 16, "name_entry_parts00", "name-entry primary atlas", "name_entry00_parts00.qtex", 512, 512, 16, 1, false),
    Row(21, 4, 16, "name_entry_parts01", "name-entry secondary atlas", "name_entry00_parts01.qtex", 512, 512, 16, 1, false),
    Row(22, 5, 16, "common_background01", "localized-pack copy with no reviewed localized loader", "common_bg01.qtex", 512, 256, 4, 1, true),
}};
// clang-format on

struct PixelEncoding {
    std::uint16_t format = 0;
    std::uint16_t type = 0;
};

// Block-compressed textures are colour only at 4 bits per pixel and colour with alpha at 8; the others are
// RGBA 4-4-4-4 at 16 bits and RGBA 8-8-8-8 at 32, except the one texture with two encodings, which the
// languages from US French on store as RGB 5-6-5 instead of RGBA 5-5-5-1.
PixelEncoding EncodingOf(const WexorLocalizedMenuTextureDescriptor& descriptor, WexorUiLanguage language) {
    // Tested first because compressed rows also carry a bit depth, which here selects the format
    // with or without alpha. Type stays 0 since a block-compressed format has no separate
    // component type.
    if (descriptor.compressed) {
        return {descriptor.bits_per_pixel == 4 ? kUiTextureFormatCompressedRgb : kUiTextureFormatCompressedRgba, 0};
    }
    if (descriptor.bits_per_pixel == 32) {
        return {kUiTextureFormatRgba, kUiTextureTypeRgba8888};
    }
    // Must come before the final return: the two-encoding texture, item_page_aux, is also 16 bits
    // per pixel and would otherwise be reported as RGBA 4-4-4-4.
    if (descriptor.encoding_count == 2) {
        // Compares enum values, so the result depends on the order of the languages in
        // WexorUiLanguage; inserting or moving one can change its format. Both encodings take 16
        // bits per pixel, so the file size is the same either way.
        return language <= WexorUiLanguage::EuFrench ? PixelEncoding{kUiTextureFormatRgba, kUiTextureTypeRgba5551}
                                                     : PixelEncoding{kUiTextureFormatRgb, kUiTextureTypeRgb565};
    }
    return {kUiTextureFormatRgba, kUiTextureTypeRgba4444};
}

WexorLocalizedMenuTextureResourceRecord BuildResource(const WexorFrontendLanguageResourceRecord& language,
                                                      const WexorLocalizedMenuTextureDescriptor& descriptor) {
    WexorLocalizedMenuTextureResourceRecord record;
    record.language = language.language;
    record.kind = descriptor.kind;
    // Keeps the address of the descriptor it was given, so the argument must outlive the record.
    // The caller passes elements of the constant table, not copies.
    record.descriptor = &descriptor;
    record.path = std::string(language.root_path) + std::string(descriptor.file_name);
    // A language without menu resources still gets its kind, descriptor and path, but sizes,
    // format and type stay 0 and present stays false. Check present, not an empty path, to learn
    // whether the file exists.
    if (!language.has_menu_resources) {
        return record;
    }
    const PixelEncoding encoding = EncodingOf(descriptor, language.language);
    // The first factor is widened so the whole product is 64-bit, and the division by 8 comes
    // last: 4 / 8 on its own would be 0 for the 4-bit textures. common_background00 gives 256 ×
    // 256 × 4 / 8 = 32768 bytes, and 32840 with the 72-byte header.
    record.payload_size = std::uint64_t{descriptor.width} * descriptor.height * descriptor.bits_per_pixel / 8;
    record.file_size = record.payload_size + kUiTextureFileHeaderBytes;
    record.pixel_format = encoding.format;
    record.pixel_type = encoding.type;
    record.present = true;
    return record;
}

constexpr std::size_t kResourceCount = kWexorUiLanguageCount * kUiLocalizedMenuTextureKindCount;

// Language-major: record language × 23 + kind.
const std::vector<WexorLocalizedMenuTextureResourceRecord>& Resources() {
    // Filled once on first use and not modified later, so references handed out by the lookups
    // stay valid.
    static const std::vector<WexorLocalizedMenuTextureResourceRecord> resources = [] {
        std::vector<WexorLocalizedMenuTextureResourceRecord> records;
        records.reserve(kResourceCount);
        // The lookup computes positions from the language's enum value, so this list has to yield
        // the languages in enum order, one record each; otherwise a request would return another
        // language's texture.
        for (const WexorFrontendLanguageResourceRecord& language : WexorFrontendLanguageResources()) {
            for (const WexorLocalizedMenuTextureDescriptor& descriptor : kDescriptors) {
                records.push_back(BuildResource(language, descriptor));
            }
        }
        return records;
    }();
    return resources;
}

// Stands in for any request out of range. Its descriptor is null, so test the descriptor or
// present before following the pointer.
const WexorLocalizedMenuTextureResourceRecord& InvalidResource() {
    static const WexorLocalizedMenuTextureResourceRecord invalid;
    return invalid;
}

}  // namespace

const std::array<WexorLocalizedMenuTextureDescriptor, kUiLocalizedMenuTextureKindCount>&
WexorLocalizedMenuTextureDescriptors() {
    return kDescriptors;
}

const WexorLocalizedMenuTextureDescriptor* WexorLocalizedMenuTextureDescriptorFor(UiLocalizedMenuTextureKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    // Relies on each row standing at the position of its own kind. None is 23, equal to the table
    // size, and so gives null.
    return index < kDescriptors.size() ? &kDescriptors[index] : nullptr;
}

const WexorLocalizedMenuTextureResourceRecord& WexorLocalizedMenuTextureResource(WexorUiLanguage language,
                                                                                 UiLocalizedMenuTextureKind kind) {
    const auto languageIndex = static_cast<std::size_t>(language);
    const auto kindIndex = static_cast<std::size_t>(kind);
    // Also catches the two None values, since each equals or exceeds its count. Without the check,
    // kind 23 of one language would land on kind 0 of the next.
    if (languageIndex >= kWexorUiLanguageCount || kindIndex >= kUiLocalizedMenuTextureKindCount) {
        return InvalidResource();
    }
    // Language 3 with FileSelectParts00 reads record 3 × 23 + 18 = 87.
    return Resources()[languageIndex * kUiLocalizedMenuTextureKindCount + kindIndex];
}

UiLocalizedMenuTextureKind WexorPauseSharedTextureKind(UiPauseSharedTextureSlot slot) {
    const auto index = static_cast<std::size_t>(slot);
    // The slot enum has no named values and can hold any byte, so the limit is needed: slot 16
    // would otherwise become PauseTopMap, which is not a pause-shared texture.
    return index < kUiPauseSharedTextureSlotCount ? static_cast<Kind>(index) : Kind::None;
}

const WexorLocalizedMenuTextureResourceRecord& WexorPauseSharedTextureResource(WexorUiLanguage language,
                                                                               UiPauseSharedTextureSlot slot) {
    // A slot past the last becomes None, which the general lookup answers with the invalid record,
    // so no second check is needed here.
    return WexorLocalizedMenuTextureResource(language, WexorPauseSharedTextureKind(slot));
}

}  // namespace wexor::ui
