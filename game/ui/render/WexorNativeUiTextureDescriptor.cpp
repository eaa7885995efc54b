/*
 * Translates a texture key into the size, slot and stored encodings its guest object may have. The
 * key first selects a menu texture; the resource records of the languages are then merged into a
 * list with one entry per PICA format. Format codes go through a fixed table, which the texture
 * provider also uses on live objects, so both sides compare the same format numbers. A
 * contradiction between languages fails the whole lookup.
 */
#include "game/ui/render/WexorNativeUiTextureDescriptor.h"

#include <algorithm>
#include <array>

#include "runtime/guest/common/ErrorText.h"
#include "runtime/pica/decoding/PicaTextureFormats.h"

namespace WexorNativeGame {

namespace {

constexpr std::string_view kPauseSharedPrefix = "wexor/native/pause_shared/";
constexpr std::string_view kLocalizedPrefix = "wexor/native/localized/";
constexpr std::string_view kFileSelectActive = "wexor/native/localized/file_select_active";

// Both codes are needed to tell formats apart: 0x6752 gives format 0 with type 0x1401, but 2 with
// 0x8034 and 4 with 0x8033.
struct FormatCodes {
    std::uint16_t format_code;
    std::uint16_t type_code;
    std::uint8_t pica_format;
};

constexpr std::array<FormatCodes, 13> kFormatCodes = {{
    {0x6752, 0x1401, 0},
    {0x6754, 0x1401, 1},
    {0x6752, 0x8034, 2},
    {0x6754, 0x8363, 3},
    {0x6752, 0x8033, 4},
    {0x6758, 0x1401, 5},
    {0x6757, 0x1401, 7},
    {0x6756, 0x1401, 8},
    {0x6758, 0x6760, 9},
    {0x6757, 0x6761, 10},
    {0x6756, 0x6761, 11},
    {0x675A, 0, 12},
    {0x675B, 0, 13},
}};

const wexor::ui::WexorLocalizedMenuTextureDescriptor* FindMenuTexture(std::string_view semantic) {
    // Must be tested before the prefixes: this key also begins with the localized prefix and would
    // otherwise be searched for by the name "file_select_active".
    if (semantic == kFileSelectActive) {
        return wexor::ui::WexorLocalizedMenuTextureDescriptorFor(
            wexor::ui::UiLocalizedMenuTextureKind::FileSelectParts00);
    }
    const bool pauseShared = semantic.starts_with(kPauseSharedPrefix);
    if (!pauseShared && !semantic.starts_with(kLocalizedPrefix)) {
        return nullptr;
    }
    const std::string_view name = semantic.substr(pauseShared ? kPauseSharedPrefix.size() : kLocalizedPrefix.size());
    for (const auto& descriptor : wexor::ui::WexorLocalizedMenuTextureDescriptors()) {
        // Slot 16 means the texture has no pause-shared slot, so it cannot be reached under that
        // prefix, though its name still works under the localized one.
        if (pauseShared && descriptor.pause_shared_slot == 16) {
            continue;
        }
        if (descriptor.name == name) {
            return &descriptor;
        }
    }
    return nullptr;
}

}  // namespace

std::optional<WexorNativeUiTextureEncoding> WexorNativeUiTextureDescriptor::FindEncoding(std::uint8_t format) const {
    for (const WexorNativeUiTextureEncoding& encoding : encodings) {
        if (encoding.format == format) {
            return encoding;
        }
    }
    return std::nullopt;
}

std::optional<std::uint8_t> WexorNativePicaFormatForCodes(std::uint16_t format_code, std::uint16_t type_code) {
    for (const FormatCodes& codes : kFormatCodes) {
        if (codes.format_code == format_code && codes.type_code == type_code) {
            return codes.pica_format;
        }
    }
    return std::nullopt;
}

std::uint64_t WexorNativePicaBaseLevelBytes(std::uint8_t format, std::uint16_t width, std::uint16_t height) {
    const std::optional<std::uint32_t> bits = PicaTextureFormatBits(format);
    if (!bits) {
        return 0;
    }
    // Widened before multiplying, so even the largest 16-bit sides cannot overflow. 64 × 64 at 16
    // bits per pixel gives 8192 bytes.
    return std::uint64_t{width} * height * *bits / 8;
}

std::optional<WexorNativeUiTextureDescriptor> ResolveWexorNativeUiTextureDescriptor(std::string_view semantic,
                                                                                    std::string* error) {
    // The lambda spells out its reference return type; without it, it would return a copy and the
    // lookup's reference would dangle.
    return ResolveWexorNativeUiTextureDescriptor(
        semantic,
        [](wexor::ui::WexorUiLanguage language,
           wexor::ui::UiLocalizedMenuTextureKind kind) -> const wexor::ui::WexorLocalizedMenuTextureResourceRecord& {
            return wexor::ui::WexorLocalizedMenuTextureResource(language, kind);
        },
        error);
}

std::optional<WexorNativeUiTextureDescriptor> ResolveWexorNativeUiTextureDescriptor(
    std::string_view semantic, const WexorNativeUiTextureResourceLookup& resources, std::string* error) {
    Fail(error, "");
    const wexor::ui::WexorLocalizedMenuTextureDescriptor* menuTexture = FindMenuTexture(semantic);
    if (menuTexture == nullptr) {
        Fail(error, "WexOR UI semantic is not a native localized texture");
        return std::nullopt;
    }
    WexorNativeUiTextureDescriptor result;
    result.pause_shared_slot = menuTexture->pause_shared_slot;
    result.width = menuTexture->width;
    result.height = menuTexture->height;
    // Languages sharing a format collapse into one entry: two with format 11 at 2048 bytes and one
    // with format 8 at 4096 leave two encodings.
    for (std::size_t language = 0; language < wexor::ui::kWexorUiLanguageCount; ++language) {
        const auto& resource = resources(static_cast<wexor::ui::WexorUiLanguage>(language), menuTexture->kind);
        // A payload counts as verified when a reviewed loader of the game loads the texture: the resource
        // records carry no flag of their own, and the attribute bytes are kept without meaning.
        if (!resource.present || !menuTexture->loader_reviewed) {
            continue;
        }
        const std::optional<std::uint8_t> format =
            WexorNativePicaFormatForCodes(resource.pixel_format, resource.pixel_type);
        // An unknown format in one usable record fails the whole key instead of dropping that
        // language.
        if (!format) {
            Fail(error, "WexOR pause-shared QTEX format is not supported");
            return std::nullopt;
        }
        // FindEncoding can answer just one size per format, so a second language must agree with
        // the first; an equal size adds nothing.
        if (const auto known = result.FindEncoding(*format)) {
            if (known->byte_size != resource.payload_size) {
                Fail(error, "WexOR QTEX payload size diverges for one PICA format");
                return std::nullopt;
            }
            continue;
        }
        result.encodings.push_back({*format, resource.payload_size});
    }
    // Reached with an empty list when no language had a usable record, so a returned descriptor
    // has at least one encoding.
    if (result.encodings.empty()) {
        Fail(error, "WexOR localized QTEX has no verified payload");
        return std::nullopt;
    }
    // Entries were added in language order; sorting makes the result independent of which language
    // introduced a format first.
    std::sort(result.encodings.begin(), result.encodings.end(),
              [](const auto& left, const auto& right) { return left.format < right.format; });
    return result;
}

}  // namespace WexorNativeGame
