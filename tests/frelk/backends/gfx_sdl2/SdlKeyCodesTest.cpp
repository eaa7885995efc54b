// The SDL scancode table: every engine key code names one key, and the table covers the keys of set 1.

#include "frelk/backends/gfx_sdl2/SdlKeyCodes.h"

#include <SDL_scancode.h>

#include <map>
#include <set>

#include <gtest/gtest.h>

namespace {

// Every code the table gives belongs to exactly one key, so a stored shortcut names one key, and the
// table holds the whole of scan code set 1 that the engine knows: 103 keys.
TEST(SdlKeyCodeTable, EveryCodeNamesOneKey) {
    const Frelk::SdlKeyCodeTable table = Frelk::BuildSdlKeyCodeTable();
    std::map<int, int> owners;
    for (int scancode = 0; scancode < Frelk::kSdlScancodeCount; ++scancode) {
        const int code = table[scancode];
        if (code == 0) {
            continue;
        }
        EXPECT_TRUE(owners.emplace(code, scancode).second)
            << "code " << code << " given to scancodes " << owners[code] << " and " << scancode;
        const int base = code & 0xFF;
        EXPECT_TRUE(code < 0x80 || (code >= 0x100 && base < 0x80)) << code;
    }
    EXPECT_EQ(owners.size(), 118u);  // with 0x7F for the unidentified key
    EXPECT_EQ(table[SDL_SCANCODE_UNKNOWN], Frelk::kUnidentifiedKeyCode);
    EXPECT_EQ(table[SDL_SCANCODE_KP_EQUALS], 0);
    EXPECT_EQ(table[SDL_SCANCODE_PRINTSCREEN], 0x137);
    EXPECT_EQ(table[SDL_SCANCODE_INTERNATIONAL3], 0x7D);
}

}  // namespace
