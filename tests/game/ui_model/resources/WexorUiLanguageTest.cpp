// The language table: folders, flags and the lookups past the last language.

#include <cstddef>

#include <gtest/gtest.h>

#include "game/ui_model/resources/WexorUiLanguage.h"

namespace {

using namespace wexor::ui;

// The cast also makes the number one past the last language, which the lookups below must handle.
WexorUiLanguage L(std::size_t language) {
    return static_cast<WexorUiLanguage>(language);
}

TEST(WexorUiLanguageTest, LanguagesAndTheirFolders) {
    const auto& languages = WexorFrontendLanguageResources();
    ASSERT_EQ(languages.size(), 10u);
    EXPECT_EQ(languages[0].display_name, "Japanese");
    EXPECT_EQ(languages[0].root_path, "rom:/menu/00_JP_JAPANESE/");
    EXPECT_TRUE(languages[0].has_menu_resources);
    EXPECT_FALSE(languages[0].loads_localized_alphabets);
    EXPECT_EQ(languages[4].display_name, "EU French");
    EXPECT_EQ(languages[5].root_path, "rom:/menu/05_US_FRENCH/");
    EXPECT_EQ(languages[9].display_name, "EU Dutch");
    EXPECT_EQ(languages[9].root_path, "rom:/menu/09_EU_DUTCH/");
    // The two flags are independent: Dutch has no menu resources but still loads the localized
    // alphabets, and Japanese is the other way round.
    EXPECT_FALSE(languages[9].has_menu_resources);
    EXPECT_TRUE(languages[9].loads_localized_alphabets);
    for (std::size_t i = 0; i < languages.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(languages[i].language), i);
        // The directory index matches the position, as does the number that starts the folder
        // name, such as 05 for language 5.
        EXPECT_EQ(languages[i].directory_index, i);
        EXPECT_EQ(WexorFrontendLanguageResourceFor(L(i)), &languages[i]);
    }
    // An unknown language gives nullptr here, whereas the alphabet question below answers it with
    // a plain false, the same answer as for Japanese.
    EXPECT_EQ(WexorFrontendLanguageResourceFor(L(10)), nullptr);

    EXPECT_FALSE(WexorNameEntryLoadsLocalizedAlphabets(L(0)));
    EXPECT_TRUE(WexorNameEntryLoadsLocalizedAlphabets(L(1)));
    EXPECT_TRUE(WexorNameEntryLoadsLocalizedAlphabets(L(9)));
    EXPECT_FALSE(WexorNameEntryLoadsLocalizedAlphabets(L(10)));
}

}  // namespace
