// The synthetic guest image itself: its regions behave like the game's, and its records land where the
// game keeps them.

#include <cstdint>

#include <gtest/gtest.h>

#include "tests/game/support/GuestImageBuilder.h"

namespace {

using WexorTestSupport::GuestImageBuilder;

TEST(GuestImageBuilder, RegionsSitWhereTheGameKeepsThem) {
    GuestImageBuilder image;
    WexorNativeGame::NativeA32Memory& memory = image.Memory();
    // Code is mapped for execution but not for guest writes, which is why the literal further down
    // needs WriteCodeWord.
    EXPECT_TRUE(memory.IsExecutable(0x00100000, 4));
    EXPECT_FALSE(memory.IsWritable(0x00100000, 4));
    // The whole range is checked at once: 0x004F0000 + 0xE0000 = 0x005D0000, the first address
    // past it, and the read of that address below must fail.
    EXPECT_TRUE(memory.IsWritable(0x004F0000, 0xE0000));
    // The last word below 0x10000000.
    EXPECT_TRUE(memory.IsWritable(0x0FFFFFFC, 4));
    // The preset value shows that a failed read leaves its output alone.
    std::uint32_t value = 0xFEEDu;
    EXPECT_FALSE(memory.Read32(0x00000000, &value));
    EXPECT_FALSE(memory.Read32(0x005D0000, &value));
    EXPECT_EQ(value, 0xFEEDu);

    // A literal of the code image goes in through the host path only.
    EXPECT_FALSE(memory.Write32(0x00100010, 1));
    image.WriteCodeWord(0x00100010, 0x12345678);
    EXPECT_EQ(image.Read32(0x00100010), 0x12345678u);

    // The unmapped word is the one in which BuildPlayState leaves the play state's address, as the
    // next test reads it.
    GuestImageBuilder withoutGlobals({.globals = false});
    EXPECT_FALSE(withoutGlobals.Memory().IsMapped(0x005043E0, 4));
}

TEST(GuestImageBuilder, ThePlayStateHoldsItsActorListsAndTheObjectsTheirData) {
    GuestImageBuilder image;
    const std::uint32_t play = image.BuildPlayState({.sceneState = 3, .roomState = 2, .scenePhase = 5});
    EXPECT_EQ(image.Read32(0x005043E0), play);
    std::uint8_t byte = 0;
    ASSERT_TRUE(image.Memory().Read8(play + 0x100, &byte));
    EXPECT_EQ(byte, 3);

    const std::uint32_t first = image.BuildActor({.id = 20, .category = 2});
    const std::uint32_t second = image.BuildActor({.id = 21, .category = 2});
    image.PushActor(play, 2, first);
    image.PushActor(play, 2, second);
    // A list entry takes 8 bytes, the length first and the head 4 bytes later, so list 2 starts 2
    // * 8 = 16 bytes in.
    EXPECT_EQ(image.Read32(play + 0x2098 + 16), 2u);  // length of list 2
    // A push goes to the head: the newer actor links to the older one at 0x130, and 0 ends the
    // chain.
    EXPECT_EQ(image.Read32(play + 0x209C + 16), second);
    EXPECT_EQ(image.Read32(second + 0x130), first);
    EXPECT_EQ(image.Read32(first + 0x130), 0u);

    const std::uint32_t texture = image.BuildTextureObject(0x08100000);
    image.SetPauseSharedTexture(15, texture);
    // Entries are 4-byte words, so index 15 lies at 15 * 4 = 60.
    EXPECT_EQ(image.Read32(0x0055B490 + 60), texture);
    EXPECT_EQ(image.Read32(texture + 0x4C), 0x08100000u);
    EXPECT_EQ(image.Read32(image.BuildFontObject(0x08200000) + 4), 0x08200000u);
}

}  // namespace
