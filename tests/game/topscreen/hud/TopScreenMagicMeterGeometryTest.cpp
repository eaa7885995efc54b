// The magic meter: small and large lengths, the second heart row moving it down, the fill of the amount
// read as a signed byte, and the states that hide it.
#include "game/topscreen/hud/TopScreenMagicMeterGeometry.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "game/ui_model/content/UiHudContent.h"

namespace {

using wexor::ui::UiContentStatus;
using wexor::ui::UiHudMagicContent;
using wexor::ui::UiPrimitive;
using wexor::ui::UiTextureIdentity;
using wexor::ui::ValidContent;
using WexorNativeGame::AppendTopScreenMagicMeterPresentation;
using WexorNativeGame::BuildTopScreenMagicMeterGeometry;

// A meter that passes every visibility check, so a test can spoil one field at a time. The
// capacity has to agree with the extended flag: 96 for the large meter and 48 for the small one.
UiHudMagicContent Magic(std::uint8_t amount, bool large) {
    UiHudMagicContent magic;
    magic.amount = ValidContent(amount);
    magic.capacity = ValidContent<std::uint16_t>(large ? 96 : 48);
    magic.byte_46 = ValidContent<std::uint8_t>(0);
    magic.acquired = ValidContent<std::uint8_t>(1);
    magic.extended = ValidContent<std::uint8_t>(large ? 1 : 0);
    return magic;
}

TEST(TopScreenMagicMeterGeometry, SmallAndLargeMetersAndTheSecondHeartRow) {
    // The pieces are indexed left cap, body, right cap, fill. The second argument decides the row:
    // 160 keeps the meter at 15.75, and 161 moves it down by 9.75 to 25.5.
    const auto small = BuildTopScreenMagicMeterGeometry(Magic(24, false), 160);
    EXPECT_TRUE(small.visible);
    EXPECT_EQ(small.positions[0][1], 15.75f);
    EXPECT_EQ(small.sizes[1][0], 49.5f);
    EXPECT_EQ(small.positions[2][0], 60.5f);
    EXPECT_FLOAT_EQ(small.sizes[3][0], 29.25f);  // half of 58.5
    EXPECT_EQ(small.positions[3][0], 6.5f);
    EXPECT_EQ(small.positions[3][1], 17.25f);

    const auto large = BuildTopScreenMagicMeterGeometry(Magic(96, true), 161);
    EXPECT_EQ(large.positions[0][1], 25.5f);
    // The large body is 61.5 longer than the small one, and the right cap and the full fill grow
    // by the same 61.5, which keeps the frame closed around the fill.
    EXPECT_EQ(large.sizes[1][0], 111.0f);
    EXPECT_EQ(large.positions[2][0], 122.0f);
    EXPECT_EQ(large.sizes[3][0], 120.0f);

    // 200 is -56 as a signed byte: a fill of negative width, which draws nothing.
    const auto negative = BuildTopScreenMagicMeterGeometry(Magic(200, false), 48);
    // The width is (200 - 256) / 48 × 58.5 = -68.25; it is neither clamped to zero nor taken as
    // 200.
    EXPECT_FLOAT_EQ(negative.sizes[3][0], 58.5f * -56.0f / 48.0f);
}

TEST(TopScreenMagicMeterGeometry, AppendsCapsBodyAndFillWithTheMirroredRightCap) {
    std::vector<UiPrimitive> list;
    const UiTextureIdentity texture{0, 0, "slot 2"};
    ASSERT_EQ(
        AppendTopScreenMagicMeterPresentation(BuildTopScreenMagicMeterGeometry(Magic(48, false), 48), texture, list),
        4u);
    ASSERT_EQ(list.size(), 4u);
    // The caps and body share role 2 and the fill has role 3, so later steps can tell frame from
    // content. The fill comes last in the list.
    EXPECT_EQ(list[0].role, 2);
    EXPECT_EQ(list[2].role, 2);
    EXPECT_EQ(list[3].role, 3);
    EXPECT_EQ(list[3].source_quad, 3u);
    EXPECT_EQ(list[3].layer, 11u);
    // The right cap starts at texel 143 and runs back 8, a negative width that mirrors the image
    // without a second one in the texture.
    EXPECT_FLOAT_EQ(list[2].uv.x, 143.0f / 512.0f);
    EXPECT_FLOAT_EQ(list[2].uv.width, -8.0f / 512.0f);
    EXPECT_FLOAT_EQ(list[3].uv.height, 4.0f / 256.0f);
    EXPECT_EQ(list[3].destination.width, 58.5f);
}

TEST(TopScreenMagicMeterGeometry, HiddenWithoutItsStatesOrTexture) {
    // Each variant breaks one condition: a readable zero in the acquired byte, an absent byte_46,
    // and an invalid amount. The second shows that a value which could not be read hides the meter
    // even though its stored number is unchanged.
    UiHudMagicContent notAcquired = Magic(10, false);
    notAcquired.acquired = ValidContent<std::uint8_t>(0);
    UiHudMagicContent stateUnread = Magic(10, false);
    stateUnread.byte_46.status = UiContentStatus::Absent;
    UiHudMagicContent amountInvalid = Magic(10, false);
    amountInvalid.amount.status = UiContentStatus::Invalid;
    for (const UiHudMagicContent& magic : {notAcquired, stateUnread, amountInvalid}) {
        EXPECT_FALSE(BuildTopScreenMagicMeterGeometry(magic, 48).visible);
        std::vector<UiPrimitive> list;
        EXPECT_EQ(AppendTopScreenMagicMeterPresentation(BuildTopScreenMagicMeterGeometry(magic, 48),
                                                        UiTextureIdentity{0, 0, "slot 2"}, list),
                  0u);
    }
    std::vector<UiPrimitive> list;
    // The same meter unspoilt, so the empty texture identity is the one reason left for appending
    // nothing.
    EXPECT_EQ(AppendTopScreenMagicMeterPresentation(BuildTopScreenMagicMeterGeometry(Magic(10, false), 48),
                                                    UiTextureIdentity{}, list),
              0u);
    EXPECT_TRUE(list.empty());
}

}  // namespace
