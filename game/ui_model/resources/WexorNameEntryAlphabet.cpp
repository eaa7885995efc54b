/*
 * Holds the name-entry alphabets as constant character strings and builds one record for each at
 * compile time, deriving counts, byte sizes and addresses from the string and the alphabet's
 * number. Lookups index the table by enum value and fall back to an empty record.
 */
#include "game/ui_model/resources/WexorNameEntryAlphabet.h"

namespace wexor::ui {

namespace {

// Row by row (12, 10, 9, 7 and 9 or 8 keys); the euro alphabet goes on past its last row with seven
// characters and seven spaces that no keyboard row shows.
constexpr std::u16string_view kAlpha0 =
    u"1234567890-="
    u"qwertyuiop"
    u"asdfghjkl"
    u"zxcvbnm"
    u",./;' []\"";
constexpr std::u16string_view kAlpha1 =
    u"1234567890-="
    u"QWERTYUIOP"
    u"ASDFGHJKL"
    u"ZXCVBNM"
    u",./;' []\"";
constexpr std::u16string_view kAlpha2 =
    u"!@#$%^&*()_+"
    u"QWERTYUIOP"
    u"ASDFGHJKL"
    u"ZXCVBNM"
    u"<>?:~ {}";
// The rows join into one string without separators, so row lengths are not stored anywhere. The
// total is 61: 12, 10, 9, 7 and 9 keys, then the 7 characters and 7 spaces.
constexpr std::u16string_view kEuro =
    u"àáâäæèéêëìíî"
    u"ïòóôöœùúûü"
    u"çñßÀÁÂÄÆÈ"
    u"ÉÊËÌÍÎÏ"
    u"ÒÓÔÖŒÙÚÛÜ"
    u"ÇÑ¡¿€¢£"
    u"       ";

constexpr std::uint32_t kFirstAlphabetAddress = 0x55B64C;
constexpr std::uint32_t kAlphabetStride = 0x200;

// Each character here is a single 16-bit code, so size() is the character count. For the euro
// alphabet, number 3, that gives (61 + 1) × 2 = 124 bytes, address 0x55B64C + 3 × 0x200 = 0x55BC4C
// and characters at 0x55BC4E.
constexpr WexorNameEntryLocalizedAlphabetRecord Row(std::uint8_t alphabet, std::string_view file,
                                                    std::u16string_view characters) {
    const auto count = static_cast<std::uint32_t>(characters.size());
    const std::uint32_t address = kFirstAlphabetAddress + kAlphabetStride * alphabet;
    // Values are matched to the record's fields by position, so reordering the struct's fields
    // means reordering this list.
    return {static_cast<UiNameEntryLocalizedAlphabet>(alphabet),
            file,
            characters,
            count,
            (count + 1) * 2,
            address,
            address + 2,
            512,
            1};
}

// Row n must describe enum value n, because the lookup uses the enum value as the index.
constexpr std::array<WexorNameEntryLocalizedAlphabetRecord, kUiNameEntryLocalizedAlphabetCount> kAlphabets = {{
    Row(0, "rom:/menu/ltn16_alpha0.list", kAlpha0),
    Row(1, "rom:/menu/ltn16_alpha1.list", kAlpha1),
    Row(2, "rom:/menu/ltn16_alpha2.list", kAlpha2),
    Row(3, "rom:/menu/ltn16_euro.list", kEuro),
}};

// Returned by reference, so it has to live as long as the program rather than inside the lookup.
constexpr WexorNameEntryLocalizedAlphabetRecord kInvalid{};

}  // namespace

const std::array<WexorNameEntryLocalizedAlphabetRecord, kUiNameEntryLocalizedAlphabetCount>&
WexorNameEntryLocalizedAlphabetResources() {
    return kAlphabets;
}

const WexorNameEntryLocalizedAlphabetRecord& WexorNameEntryLocalizedAlphabetResource(
    UiNameEntryLocalizedAlphabet alphabet) {
    const auto index = static_cast<std::size_t>(alphabet);
    return index < kAlphabets.size() ? kAlphabets[index] : kInvalid;
}

}  // namespace wexor::ui
