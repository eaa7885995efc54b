// The name-entry keyboards: their lists, counts and sizes, and the characters by keyboard row, written here
// as code points so that a wrong source encoding of the table shows.

#include <cstdint>
#include <string_view>

#include <gtest/gtest.h>

#include "game/ui_model/resources/WexorNameEntryAlphabet.h"

namespace {

using namespace wexor::ui;
using A = UiNameEntryLocalizedAlphabet;

TEST(WexorNameEntryAlphabetTest, ListsCountsAndAddresses) {
    struct Expected {
        std::string_view file;
        std::uint32_t count;
    };
    constexpr Expected kExpected[] = {{"rom:/menu/ltn16_alpha0.list", 47},
                                      {"rom:/menu/ltn16_alpha1.list", 47},
                                      {"rom:/menu/ltn16_alpha2.list", 46},
                                      {"rom:/menu/ltn16_euro.list", 61}};
    constexpr std::uint32_t kAddresses[] = {0x55B64C, 0x55B84C, 0x55BA4C, 0x55BC4C};
    const auto& alphabets = WexorNameEntryLocalizedAlphabetResources();
    ASSERT_EQ(alphabets.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const auto& record = alphabets[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(static_cast<std::size_t>(record.alphabet), i);
        EXPECT_EQ(&WexorNameEntryLocalizedAlphabetResource(static_cast<A>(i)), &record);
        EXPECT_EQ(record.list_file, kExpected[i].file);
        EXPECT_EQ(record.character_count, kExpected[i].count);
        EXPECT_EQ(record.characters.size(), kExpected[i].count);
        EXPECT_EQ(record.byte_size, (kExpected[i].count + 1) * 2);
        EXPECT_EQ(record.guest_address, kAddresses[i]);
        EXPECT_EQ(record.guest_characters_address, kAddresses[i] + 2);
        EXPECT_EQ(record.capacity, 512u);
        EXPECT_EQ(record.flag, 1);
    }

    const auto& none = WexorNameEntryLocalizedAlphabetResource(A::None);
    EXPECT_EQ(none.alphabet, A::None);
    EXPECT_EQ(none.list_file, "");
    EXPECT_EQ(none.characters.size(), 0u);
    EXPECT_EQ(none.character_count + none.byte_size + none.guest_address + none.capacity + none.flag, 0u);
    EXPECT_EQ(WexorNameEntryLocalizedAlphabetResource(static_cast<A>(9)).alphabet, A::None);
}

TEST(WexorNameEntryAlphabetTest, CharactersByRow) {
    const auto chars = [](A alphabet) { return WexorNameEntryLocalizedAlphabetResource(alphabet).characters; };
    EXPECT_EQ(chars(A::Alpha0), std::u16string_view(u"1234567890-=qwertyuiopasdfghjklzxcvbnm,./;' []\""));
    EXPECT_EQ(chars(A::Alpha1), std::u16string_view(u"1234567890-=QWERTYUIOPASDFGHJKLZXCVBNM,./;' []\""));
    EXPECT_EQ(chars(A::Alpha2), std::u16string_view(u"!@#$%^&*()_+QWERTYUIOPASDFGHJKLZXCVBNM<>?:~ {}"));

    constexpr char16_t kEuro[] = {
        // row 1: à á â ä æ è é ê ë ì í î
        0x00E0,
        0x00E1,
        0x00E2,
        0x00E4,
        0x00E6,
        0x00E8,
        0x00E9,
        0x00EA,
        0x00EB,
        0x00EC,
        0x00ED,
        0x00EE,
        // row 2: ï ò ó ô ö œ ù ú û ü
        0x00EF,
        0x00F2,
        0x00F3,
        0x00F4,
        0x00F6,
        0x0153,
        0x00F9,
        0x00FA,
        0x00FB,
        0x00FC,
        // row 3: ç ñ ß À Á Â Ä Æ È
        0x00E7,
        0x00F1,
        0x00DF,
        0x00C0,
        0x00C1,
        0x00C2,
        0x00C4,
        0x00C6,
        0x00C8,
        // row 4: É Ê Ë Ì Í Î Ï
        0x00C9,
        0x00CA,
        0x00CB,
        0x00CC,
        0x00CD,
        0x00CE,
        0x00CF,
        // row 5: Ò Ó Ô Ö Œ Ù Ú Û Ü
        0x00D2,
        0x00D3,
        0x00D4,
        0x00D6,
        0x0152,
        0x00D9,
        0x00DA,
        0x00DB,
        0x00DC,
        // past the rows: Ç Ñ ¡ ¿ € ¢ £ and seven spaces
        0x00C7,
        0x00D1,
        0x00A1,
        0x00BF,
        0x20AC,
        0x00A2,
        0x00A3,
        0x0020,
        0x0020,
        0x0020,
        0x0020,
        0x0020,
        0x0020,
        0x0020,
    };
    EXPECT_EQ(chars(A::Euro), std::u16string_view(kEuro, std::size(kEuro)));
}

}  // namespace
