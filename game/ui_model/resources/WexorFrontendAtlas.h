#pragma once

// The four atlases of the front-end screens (two for name entry, two variants for file select), one record
// per language: the same files as four of the localized menu textures, seen from the front end's side.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/ui_model/resources/WexorLocalizedMenuTexture.h"
#include "game/ui_model/resources/WexorUiLanguage.h"

namespace wexor::ui {

enum class UiFrontendAtlasKind : std::uint8_t {
    NameEntryPrimary = 0,
    NameEntrySecondary = 1,
    FileSelectVariant00 = 2,
    FileSelectVariant01 = 3,
    None = 4,
};
inline constexpr std::size_t kUiFrontendAtlasKindCount = 4;

struct WexorFrontendAtlasResourceRecord {
    WexorUiLanguage language = kWexorUiLanguageNone;
    UiFrontendAtlasKind atlas_kind = UiFrontendAtlasKind::None;
    std::string path;
    std::uint64_t file_size = 0;
    bool present = false;
};

// The language's record of the kind; for a language above 9 or a kind above 3 a record with language 10,
// kind None, no path and size 0.
const WexorFrontendAtlasResourceRecord& WexorFrontendAtlasResource(WexorUiLanguage language, UiFrontendAtlasKind kind);
// The primary and secondary name-entry atlases; both invalid for a language above 9.
std::array<WexorFrontendAtlasResourceRecord, 2> WexorNameEntryAtlasResources(WexorUiLanguage language);

// The game's file-select flag picks variant 01 only when it is exactly 1.
bool WexorFileSelectAtlasVariantFromNativeFlag(std::uint8_t flag);
// Variant 01 when the flag is 1, else variant 00; the invalid record for a language above 9.
const WexorFrontendAtlasResourceRecord& WexorFileSelectAtlasResource(WexorUiLanguage language, std::uint8_t flag);

// Between atlas kinds and the localized menu texture kinds of the same files; None both ways otherwise.
UiLocalizedMenuTextureKind WexorLocalizedMenuTextureKindForFrontendAtlas(UiFrontendAtlasKind kind);
UiFrontendAtlasKind WexorFrontendAtlasKindForLocalizedMenuTexture(UiLocalizedMenuTextureKind kind);
// The localized menu texture record of the atlas's kind; the invalid record for a language above 9 or a kind
// above 3.
const WexorLocalizedMenuTextureResourceRecord& WexorLocalizedMenuTextureResourceForFrontendAtlas(
    WexorUiLanguage language, UiFrontendAtlasKind kind);

}  // namespace wexor::ui
