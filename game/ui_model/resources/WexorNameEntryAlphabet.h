#pragma once

// The four keyboards of the name-entry screen, as the game's alphabet lists hold them: 16-bit character
// codes in keyboard order, row after row. Only the characters and their count mean anything to native
// code; the list file, the guest addresses, the capacity and the flag are carried as the game has them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace wexor::ui {

enum class UiNameEntryLocalizedAlphabet : std::uint8_t {
    Alpha0 = 0,
    Alpha1 = 1,
    Alpha2 = 2,
    Euro = 3,
    None = 4,
};
inline constexpr std::size_t kUiNameEntryLocalizedAlphabetCount = 4;

struct WexorNameEntryLocalizedAlphabetRecord {
    UiNameEntryLocalizedAlphabet alphabet = UiNameEntryLocalizedAlphabet::None;
    std::string_view list_file;
    std::u16string_view characters;
    std::uint32_t character_count = 0;
    std::uint32_t byte_size = 0;  // the characters and a terminating code
    std::uint32_t guest_address = 0;
    std::uint32_t guest_characters_address = 0;
    std::uint32_t capacity = 0;
    std::uint8_t flag = 0;
};

const std::array<WexorNameEntryLocalizedAlphabetRecord, kUiNameEntryLocalizedAlphabetCount>&
WexorNameEntryLocalizedAlphabetResources();
// For 4 or more a record with alphabet None and everything else empty.
const WexorNameEntryLocalizedAlphabetRecord& WexorNameEntryLocalizedAlphabetResource(
    UiNameEntryLocalizedAlphabet alphabet);

}  // namespace wexor::ui
