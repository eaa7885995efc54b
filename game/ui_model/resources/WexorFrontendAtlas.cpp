/*
 * Presents four of the localized menu textures as front-end atlas records. On first use a table is
 * filled by mapping each atlas kind to its texture kind and copying that texture's path, size and
 * presence flag, so the texture table is built before this one. Lookups by language and kind then
 * index the finished table, and the name-entry and file-select helpers go through that same
 * lookup. Out-of-range requests get a shared default record, so a returned reference can always be
 * read.
 */
#include "game/ui_model/resources/WexorFrontendAtlas.h"

#include <vector>

namespace wexor::ui {

namespace {

using Atlas = UiFrontendAtlasKind;
using Kind = UiLocalizedMenuTextureKind;

// Language-major: record language × 4 + atlas kind. Each is the localized menu texture of the same file.
const std::vector<WexorFrontendAtlasResourceRecord>& Atlases() {
    // Built once, on the first call, and never changed afterwards, so references into the vector
    // stay valid until the program's static objects are destroyed.
    static const std::vector<WexorFrontendAtlasResourceRecord> atlases = [] {
        std::vector<WexorFrontendAtlasResourceRecord> records;
        records.reserve(kWexorUiLanguageCount * kUiFrontendAtlasKindCount);
        for (std::size_t language = 0; language < kWexorUiLanguageCount; ++language) {
            for (std::size_t atlas = 0; atlas < kUiFrontendAtlasKindCount; ++atlas) {
                const auto& texture = WexorLocalizedMenuTextureResourceForFrontendAtlas(
                    static_cast<WexorUiLanguage>(language), static_cast<Atlas>(atlas));
                records.push_back(
                    {texture.language, static_cast<Atlas>(atlas), texture.path, texture.file_size, texture.present});
            }
        }
        return records;
    }();
    return atlases;
}

const WexorFrontendAtlasResourceRecord& InvalidAtlas() {
    static const WexorFrontendAtlasResourceRecord invalid;
    return invalid;
}

bool ValidLanguage(WexorUiLanguage language) {
    return static_cast<std::size_t>(language) < kWexorUiLanguageCount;
}

}  // namespace

const WexorFrontendAtlasResourceRecord& WexorFrontendAtlasResource(WexorUiLanguage language, UiFrontendAtlasKind kind) {
    const auto atlas = static_cast<std::size_t>(kind);
    if (!ValidLanguage(language) || atlas >= kUiFrontendAtlasKindCount) {
        return InvalidAtlas();
    }
    // Both indexes were checked above because operator[] does no range check. Language 2 with
    // FileSelectVariant01 reads record 2 × 4 + 3 = 11.
    return Atlases()[static_cast<std::size_t>(language) * kUiFrontendAtlasKindCount + atlas];
}

std::array<WexorFrontendAtlasResourceRecord, 2> WexorNameEntryAtlasResources(WexorUiLanguage language) {
    // The array holds copies of the two table records, including their path strings, so the caller
    // owns the result.
    return {WexorFrontendAtlasResource(language, Atlas::NameEntryPrimary),
            WexorFrontendAtlasResource(language, Atlas::NameEntrySecondary)};
}

bool WexorFileSelectAtlasVariantFromNativeFlag(std::uint8_t flag) {
    // An equality test, not a test for nonzero: 2 or 255 gives variant 00, just as 0 does.
    return flag == 1;
}

const WexorFrontendAtlasResourceRecord& WexorFileSelectAtlasResource(WexorUiLanguage language, std::uint8_t flag) {
    return WexorFrontendAtlasResource(language, WexorFileSelectAtlasVariantFromNativeFlag(flag)
                                                    ? Atlas::FileSelectVariant01
                                                    : Atlas::FileSelectVariant00);
}

// The two enums order the pairs differently: name entry is 0 and 1 here but 20 and 21 there, file
// select 2 and 3 here but 18 and 19 there. A fixed offset therefore cannot replace the switch.
UiLocalizedMenuTextureKind WexorLocalizedMenuTextureKindForFrontendAtlas(UiFrontendAtlasKind kind) {
    switch (kind) {
        case Atlas::NameEntryPrimary:
            return Kind::NameEntryParts00;
        case Atlas::NameEntrySecondary:
            return Kind::NameEntryParts01;
        case Atlas::FileSelectVariant00:
            return Kind::FileSelectParts00;
        case Atlas::FileSelectVariant01:
            return Kind::FileSelectParts01;
        default:
            return Kind::None;
    }
}

// The inverse of the switch above; a pair changed in one must be changed in the other or a round
// trip no longer returns the starting kind.
UiFrontendAtlasKind WexorFrontendAtlasKindForLocalizedMenuTexture(UiLocalizedMenuTextureKind kind) {
    switch (kind) {
        case Kind::FileSelectParts00:
            return Atlas::FileSelectVariant00;
        case Kind::FileSelectParts01:
            return Atlas::FileSelectVariant01;
        case Kind::NameEntryParts00:
            return Atlas::NameEntryPrimary;
        case Kind::NameEntryParts01:
            return Atlas::NameEntrySecondary;
        default:
            return Atlas::None;
    }
}

const WexorLocalizedMenuTextureResourceRecord& WexorLocalizedMenuTextureResourceForFrontendAtlas(
    WexorUiLanguage language, UiFrontendAtlasKind kind) {
    // An atlas kind past the last maps to None, whose record is the invalid one.
    return WexorLocalizedMenuTextureResource(language, WexorLocalizedMenuTextureKindForFrontendAtlas(kind));
}

}  // namespace wexor::ui
