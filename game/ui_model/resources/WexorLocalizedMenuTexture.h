#pragma once

// The localized menu textures: 23 texture files every language with menu resources keeps in its folder,
// sixteen of them the pause-shared textures, with their sizes and the pixel formats they are stored in
// (codes of the console's graphics library). One resource record per language and kind; Dutch carries the
// paths of its records but none of the files. The file names are carried as the game's data has them:
// nothing here opens a file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/ui_model/resources/WexorUiLanguage.h"

namespace wexor::ui {

enum class UiLocalizedMenuTextureKind : std::uint8_t {
    CommonBackground00 = 0,
    HudAtlas = 1,
    PauseTopPage = 2,
    ItemPage = 3,
    EquipmentPage = 4,
    VelloruPage = 5,
    MapPage00 = 6,
    MapPage01 = 7,
    FieldMapClouds = 8,
    NumberGlyphs = 9,
    ItemIcons = 10,
    HudMenuTitle = 11,
    OptionsPage = 12,
    Cursor = 13,
    ItemPageAux = 14,
    CameraInterface = 15,
    PauseTopMap = 16,
    HintMovie = 17,
    FileSelectParts00 = 18,
    FileSelectParts01 = 19,
    NameEntryParts00 = 20,
    NameEntryParts01 = 21,
    CommonBackground01 = 22,
    None = 23,
};
inline constexpr std::size_t kUiLocalizedMenuTextureKindCount = 23;

// The sixteen pause-shared textures; slot n is kind n.
enum class UiPauseSharedTextureSlot : std::uint8_t {};
inline constexpr std::size_t kUiPauseSharedTextureSlotCount = 16;

// Pixel formats and types of the texture files.
inline constexpr std::uint16_t kUiTextureFormatCompressedRgb = 0x675A;
inline constexpr std::uint16_t kUiTextureFormatCompressedRgba = 0x675B;
inline constexpr std::uint16_t kUiTextureFormatRgba = 0x6752;
inline constexpr std::uint16_t kUiTextureFormatRgb = 0x6754;
inline constexpr std::uint16_t kUiTextureTypeRgba8888 = 0x1401;
inline constexpr std::uint16_t kUiTextureTypeRgba4444 = 0x8033;
inline constexpr std::uint16_t kUiTextureTypeRgba5551 = 0x8034;
inline constexpr std::uint16_t kUiTextureTypeRgb565 = 0x8363;
// The texture file's header before its pixels.
inline constexpr std::uint64_t kUiTextureFileHeaderBytes = 72;

// The game's functions that load the textures (labels only); None for the kind no reviewed loader loads.
enum class UiLocalizedMenuTextureLoader : std::uint8_t {
    PauseUiLoadSharedTextureAssets = 0,
    PauseMapResourcesInitialize = 1,
    HintMovieInitRenderer = 2,
    FileSelectLoadLocalizedTextures = 3,
    NameEntryLoadLocalizedAssets = 4,
    None = 5,
};

struct WexorLocalizedMenuTextureDescriptor {
    UiLocalizedMenuTextureKind kind = UiLocalizedMenuTextureKind::None;
    UiLocalizedMenuTextureLoader loader = UiLocalizedMenuTextureLoader::None;
    std::uint8_t pause_shared_slot = 16;  // 16: not a pause-shared texture
    std::string_view name;
    std::string_view description;
    std::string_view file_name;
    std::string_view loader_label;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t bits_per_pixel = 0;
    std::uint8_t encoding_count = 0;  // 2 when languages store the texture in different pixel formats
    bool compressed = false;
    bool loader_reviewed = false;
    // Carried as the game's tables have them; nothing reads them.
    std::uint8_t attribute_flag = 0;
    std::uint8_t attribute_count = 0;
};

struct WexorLocalizedMenuTextureResourceRecord {
    WexorUiLanguage language = kWexorUiLanguageNone;
    UiLocalizedMenuTextureKind kind = UiLocalizedMenuTextureKind::None;
    const WexorLocalizedMenuTextureDescriptor* descriptor = nullptr;
    std::string path;
    std::uint64_t file_size = 0;  // the payload and the file's header
    std::uint64_t payload_size = 0;
    std::uint16_t pixel_format = 0;
    std::uint16_t pixel_type = 0;
    bool present = false;
};

const std::array<WexorLocalizedMenuTextureDescriptor, kUiLocalizedMenuTextureKindCount>&
WexorLocalizedMenuTextureDescriptors();
// Null for 23 or more.
const WexorLocalizedMenuTextureDescriptor* WexorLocalizedMenuTextureDescriptorFor(UiLocalizedMenuTextureKind kind);

// The record of the language and kind; for a language above 9 or a kind above 22 a record with language 10,
// kind 23 and nothing else.
const WexorLocalizedMenuTextureResourceRecord& WexorLocalizedMenuTextureResource(WexorUiLanguage language,
                                                                                 UiLocalizedMenuTextureKind kind);

// The slot's own kind below 16, else None.
UiLocalizedMenuTextureKind WexorPauseSharedTextureKind(UiPauseSharedTextureSlot slot);
// The record of the slot's kind; the invalid record for a language above 9 or a slot above 15.
const WexorLocalizedMenuTextureResourceRecord& WexorPauseSharedTextureResource(WexorUiLanguage language,
                                                                               UiPauseSharedTextureSlot slot);

}  // namespace wexor::ui
