#pragma once

// What a native UI texture key promises about the game's texture object behind it: the size, the
// pause-shared slot and every PICA encoding the languages of the game's data store it in. The texture
// provider refuses an object that does not keep this promise, and the texture override runtime finds the
// pause-shared textures with it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/ui_model/resources/WexorLocalizedMenuTexture.h"

namespace WexorNativeGame {

struct WexorNativeUiTextureEncoding {
    std::uint8_t format = 0;      // PICA texture format
    std::uint64_t byte_size = 0;  // of the base level in that format

    bool operator==(const WexorNativeUiTextureEncoding&) const = default;
};

struct WexorNativeUiTextureDescriptor {
    std::uint8_t pause_shared_slot = 16;  // 0 to 15; 16: none
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<WexorNativeUiTextureEncoding> encodings;  // ascending by format, one per format

    std::optional<WexorNativeUiTextureEncoding> FindEncoding(std::uint8_t format) const;
};

// The PICA format of a texture object's pixel format and type codes (the graphics library's), or nothing
// for a pair the PICA cannot sample (format 6 has none).
std::optional<std::uint8_t> WexorNativePicaFormatForCodes(std::uint16_t format_code, std::uint16_t type_code);

// Width × height × bits per pixel / 8 of PICA formats 0 to 13 in 64 bits; 0 for any other format.
std::uint64_t WexorNativePicaBaseLevelBytes(std::uint8_t format, std::uint16_t width, std::uint16_t height);

// The resource record of one language and kind, as the localized menu texture table answers it.
using WexorNativeUiTextureResourceLookup = std::function<const wexor::ui::WexorLocalizedMenuTextureResourceRecord&(
    wexor::ui::WexorUiLanguage, wexor::ui::UiLocalizedMenuTextureKind)>;

// "wexor/native/localized/file_select_active", "wexor/native/localized/<name>" or
// "wexor/native/pause_shared/<name of a pause-shared texture>" to the descriptor, with the encodings of
// every language that carries the texture. Nothing, with the reason in `error`, otherwise.
std::optional<WexorNativeUiTextureDescriptor> ResolveWexorNativeUiTextureDescriptor(std::string_view semantic,
                                                                                    std::string* error);
// The same over other resource records than the game's table.
std::optional<WexorNativeUiTextureDescriptor> ResolveWexorNativeUiTextureDescriptor(
    std::string_view semantic, const WexorNativeUiTextureResourceLookup& resources, std::string* error);

}  // namespace WexorNativeGame
