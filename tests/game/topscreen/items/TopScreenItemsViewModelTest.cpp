// The item view model over synthetic gear-page memory: opening with X on the gear page and with Y from
// the picker, the opening-button zoom rule, the pitch clamp, the yaw wrap and write-back, the stick's dead
// zone, the pan clamps, the two preview restores on B, closing when the model or the page goes, and the
// matrix the transform hook writes, checked against the formula over a synthetic sine table.
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/items/TopScreenWideItemsRuntime.h"
#include "tests/game/support/GuestRoutineDriver.h"
#include "tests/game/topscreen/items/TopScreenItemsUpdateRig.h"

namespace {

using namespace WexorNativeGame;
using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::GuestState;
using Rig = WexorTestSupport::TopScreenItemsUpdateRig;
using Sequence = TopScreenWideItemsRuntime::Sequence;

constexpr std::uint32_t kModel = 0x00560000;
constexpr std::uint32_t kMatrix = 0x00561000;
constexpr std::uint32_t kViewModelObject = 0x004FC67C;
constexpr std::uint32_t kPreviewed = 0x004FC6AC;
constexpr std::uint32_t kCirclePad = 0x005655AC;
// Laid out as the rig's call words: function, then r0 to r3. The open and close sounds differ in
// r0 alone, so a test that mixes them up fails on that word.
constexpr Rig::CallWords kOpenSound = {0x0037547C, 0x01000497, 0, 4, 0x0054AC20};
constexpr Rig::CallWords kCloseSound = {0x0037547C, 0x01000496, 0, 4, 0x0054AC20};

std::uint32_t Bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// A shown item model at 90 degrees previewing item 59, with position (3, 4, 5) and scale 2.
void ShownModel(Rig& rig) {
    // The viewer finds the model through this pointer and then reads byte 285 as the shown flag.
    // Tests that need a missing or hidden model start from this state and break one of the two.
    rig.Put(kViewModelObject, kModel);
    rig.Put8(kModel + 285, 1);
    // Both item bytes hold 59. The viewer gives up on the item when both carry 0x8C, so a test has
    // to change the two together to take the item away.
    rig.Put8(kModel + 282, 59);
    rig.Put8(kModel + 283, 59);
    // The angle is a halfword in whole degrees, while the viewer keeps its yaw in 1/65536 turns,
    // so the value is converted on opening and again on each write-back.
    rig.Put16(kModel + 280, 90);
    rig.Put(kModel + 8, Bits(3.0f));
    rig.Put(kModel + 12, Bits(4.0f));
    rig.Put(kModel + 16, Bits(5.0f));
    rig.Put(kModel + 20, Bits(2.0f));
    rig.Put(kPreviewed, 59);
}

void Stick(Rig& rig, std::int16_t x, std::int16_t y) {
    // The stick is two signed halfwords, x and then y. The cast keeps the two's complement bits,
    // so -12 is stored as 0xFFF4 and must be sign-extended by the reader.
    rig.Put16(kCirclePad, static_cast<std::uint16_t>(x));
    rig.Put16(kCirclePad + 2, static_cast<std::uint16_t>(y));
}

// Opens the viewer with X on the gear page; X stays held.
std::vector<Rig::CallWords> OpenWithX(Rig& rig) {
    ShownModel(rig);
    // X is set as pressed and as held. The press opens the viewer, and the held bit then lets the
    // tests check that the same hold does not zoom.
    rig.Pad(kTopScreenPadX, kTopScreenPadX);
    return rig.Update();
}

TEST(TopScreenItemsViewModelTest, XOnTheGearPageOpensTheViewerAtTheModelsOwnAngle) {
    Rig rig;
    const std::vector<Rig::CallWords> calls = OpenWithX(rig);
    EXPECT_EQ(calls, std::vector<Rig::CallWords>{kOpenSound});
    EXPECT_TRUE(rig.runtime.viewModelActive);
    EXPECT_EQ(rig.runtime.viewModelMode, 2u);
    EXPECT_EQ(rig.runtime.viewModelOpenButton, kTopScreenPadX);
    // 90 degrees become 90 · 65536 / 360 = 16384, a quarter turn.
    EXPECT_EQ(rig.runtime.viewModelYaw, 16384u);
    EXPECT_EQ(rig.runtime.viewModelPreviousItem, 59);
    // The four words are the press and repeat words with their copies. All have to be zero after
    // the update, or the page below would react to the same X; the held word is not among them.
    for (const std::uint32_t address : {Rig::kPadPressed, Rig::kPadPressedCopy, Rig::kPadRepeat, Rig::kPadRepeatCopy}) {
        EXPECT_EQ(rig.Get(address), 0u) << "the opening press is the viewer's";
    }
}

TEST(TopScreenItemsViewModelTest, NothingOpensWithoutAPreviewAModelOrTheGearPage) {
    enum class Missing { Preview, NoPreviewItem, Model, Hidden, Page, Picker };
    // Each round takes a fresh rig that would open the viewer and removes one condition, so a
    // failure points at the one check named by the trace.
    for (const Missing missing :
         {Missing::Preview, Missing::NoPreviewItem, Missing::Model, Missing::Hidden, Missing::Page, Missing::Picker}) {
        SCOPED_TRACE(static_cast<int>(missing));
        Rig rig;
        ShownModel(rig);
        switch (missing) {
            case Missing::Preview:
                rig.Put(kPreviewed, 0xFFFFFFFF);
                break;
            case Missing::NoPreviewItem:
                // The previewed word is a valid number here, unlike the 0xFFFFFFFF above, yet 138
                // still counts as no preview. The per-item table uses the same value for items
                // that have none.
                rig.Put(kPreviewed, 138);
                break;
            case Missing::Model:
                rig.Put(kViewModelObject, kModel + 2);  // unaligned
                break;
            case Missing::Hidden:
                rig.Put8(kModel + 285, 0);
                break;
            case Missing::Page:
                rig.Put(Rig::kGearPageMode, 1);
                break;
            case Missing::Picker:
                // With the picker choosing on top of the gear page, X must not open the viewer for
                // the page underneath, even though the model and the page mode are in order.
                rig.runtime.picker.phase = kTopScreenPickerChoosing;
                rig.runtime.picker.fromGearPage = true;
                break;
        }
        rig.Pad(kTopScreenPadX, kTopScreenPadX);
        rig.Update();
        EXPECT_FALSE(rig.runtime.viewModelActive);
    }
}

TEST(TopScreenItemsViewModelTest, XHeldSinceOpeningZoomsInOnlyAfterItWasReleasedWhileYStillZoomsOut) {
    Rig rig;
    OpenWithX(rig);
    // X has been down since the opening press, so it is ignored as a zoom button for these three
    // updates and the zoom stays at exactly 1.
    for (int update = 0; update < 3; ++update) {
        rig.Pad(0, kTopScreenPadX);
        rig.Update();
    }
    EXPECT_EQ(rig.runtime.viewModelZoom, 1.0f);
    // Both buttons are down, but X is still locked by the opening press. Y alone counts and
    // divides the zoom by 1.04; had both counted, the two factors would have cancelled out.
    rig.Pad(0, kTopScreenPadX | kTopScreenPadY);
    rig.Update();
    EXPECT_EQ(rig.runtime.viewModelZoom, 1.0f / 1.04f);
    // One update with X up is what unlocks it. The flag stays set from then on, so the next hold
    // of X zooms in.
    rig.Pad(0, 0);
    rig.Update();
    EXPECT_TRUE(rig.runtime.viewModelOpenReleased);
    rig.Pad(0, kTopScreenPadX);
    rig.Update();
    // The expected value repeats the runtime's operations in the same order, a division and then a
    // multiplication. Comparing with plain 1.0f could fail on float rounding.
    EXPECT_EQ(rig.runtime.viewModelZoom, 1.0f / 1.04f * 1.04f);
    // The pad words stay in memory, so X remains held without another Pad call. Growing by 1.04
    // from about 1 passes 2.5 after 24 updates, so 60 are enough to sit on the upper bound.
    for (int update = 0; update < 60; ++update) {
        rig.Update();
    }
    EXPECT_EQ(rig.runtime.viewModelZoom, 2.5f);
    rig.Pad(0, kTopScreenPadY);
    // From 2.5 down to 0.5 is a factor of 5, which takes 42 divisions by 1.04. The remaining
    // updates show that the lower bound holds.
    for (int update = 0; update < 60; ++update) {
        rig.Update();
    }
    EXPECT_EQ(rig.runtime.viewModelZoom, 0.5f);
}

TEST(TopScreenItemsViewModelTest, OpenedWithYFromThePickerYZoomsOutOnlyAfterItWasReleased) {
    Rig rig;
    ShownModel(rig);
    Sequence sequence;
    // Mode 1 is the picker's way in and passes its own item, 62, while the model still previews
    // 59. Two calls are therefore queued: the item load and the opening sound.
    rig.runtime.EnterViewModel(sequence, 1, 62);
    ASSERT_TRUE(rig.runtime.viewModelActive);
    EXPECT_EQ(rig.runtime.viewModelOpenButton, kTopScreenPadY);
    ASSERT_EQ(sequence.calls.size(), 2u);
    EXPECT_EQ(sequence.calls[0].pc, 0x002E9B00u) << "the game loads the picker's item";
    EXPECT_EQ(sequence.calls[0].r[0], 62u);
    // The second argument is the held mask that drives the zoom. Y opened the viewer and has not
    // been up yet, so this step changes nothing.
    rig.runtime.StepViewModel(sequence, kTopScreenPadY, 0);
    EXPECT_EQ(rig.runtime.viewModelZoom, 1.0f);
    // The lock covers the opening button alone. X multiplies by 1.04 at once, while Y in the same
    // mask is still ignored.
    rig.runtime.StepViewModel(sequence, kTopScreenPadX | kTopScreenPadY, 0);
    EXPECT_EQ(rig.runtime.viewModelZoom, 1.04f) << "X zooms in at once";
    // An empty mask releases Y, so the step after it divides and brings 1.04 back through 1.04f /
    // 1.04f.
    rig.runtime.StepViewModel(sequence, 0, 0);
    rig.runtime.StepViewModel(sequence, kTopScreenPadY, kTopScreenPadY);
    EXPECT_EQ(rig.runtime.viewModelZoom, 1.04f / 1.04f);
}

TEST(TopScreenItemsViewModelTest, YInThePickerOpenedFromTheGearPageShowsThePickersItemUntilB) {
    Rig rig;
    ShownModel(rig);
    // The picker's state is set by hand instead of being opened through input: it is choosing for
    // the shield action, was started from the gear page and has the adult slots. Y must then act
    // on the picker's choice, not on the previewed item 59.
    rig.runtime.picker.phase = kTopScreenPickerChoosing;
    rig.runtime.picker.action = TopScreenDpadAction::ShieldToggle;
    rig.runtime.picker.fromGearPage = true;
    rig.runtime.picker.slots = rig.runtime.dpadAdult;
    rig.Pad(kTopScreenPadY, kTopScreenPadY);
    const std::vector<Rig::CallWords> opened = rig.Update();
    // The load has to come before the sound, and its r0 is 62, the picker's item. The previewed
    // word in memory stays at 59, which is why closing later finds nothing to restore.
    EXPECT_EQ(opened, (std::vector<Rig::CallWords>{{0x002E9B00, 62, 0, 0, 0}, kOpenSound})) << "the first shield";
    ASSERT_TRUE(rig.runtime.viewModelActive);
    EXPECT_EQ(rig.runtime.viewModelMode, 1u);
    rig.Pad(0, kTopScreenPadY);
    rig.Update();
    EXPECT_EQ(rig.runtime.viewModelZoom, 1.0f) << "Y held since opening";
    rig.Pad(kTopScreenPadB, kTopScreenPadB);
    EXPECT_EQ(rig.Update(), std::vector<Rig::CallWords>{kCloseSound}) << "the preview was not changed";
    EXPECT_FALSE(rig.runtime.viewModelActive);
    // B is used up by closing the viewer. If it also reached the picker in the same update, one
    // press would close both.
    EXPECT_NE(rig.runtime.picker.phase, kTopScreenPickerIdle) << "back in the picker";
}

TEST(TopScreenItemsViewModelTest, AnItemWithoutAPreviewDoesNotOpenFromThePicker) {
    Rig rig;
    ShownModel(rig);
    // A byte table indexed by item gives its preview, and 138 marks an item without one. The entry
    // is zero in the other tests, where item 62 opens normally.
    rig.Put8(0x004D2EC0 + 62, 138);
    Sequence sequence;
    rig.runtime.EnterViewModel(sequence, 1, 62);
    EXPECT_FALSE(rig.runtime.viewModelActive);
    EXPECT_TRUE(sequence.calls.empty());
}

TEST(TopScreenItemsViewModelTest, TheStickTurnsOutsideItsDeadZoneWithPitchClampedYawWrappedAndWrittenBack) {
    struct Case {
        std::int16_t x, y;
        std::uint16_t yaw;
        std::int16_t pitch;
    };
    // From yaw 65000 and pitch 0, after one step.
    const std::vector<Case> cases = {
        {12, -12, 65000, 0},       {-12, 12, 65000, 0}, {13, 0, 65000 + 95, 0}, {127, 0, 392, 0},
        {-128, 0, 65000 - 936, 0}, {0, 13, 65000, -63}, {0, -127, 65000, 619},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(::testing::Message() << entry.x << "," << entry.y);
        Rig rig;
        ShownModel(rig);
        Sequence sequence;
        rig.runtime.EnterViewModel(sequence, 2, -1);
        // The yaw is set after entering because entering loads it from the model's angle. 65000
        // lies 536 below a full turn, close enough for one step to wrap.
        rig.runtime.viewModelYaw = 65000;
        Stick(rig, entry.x, entry.y);
        rig.runtime.StepViewModel(sequence, 0, 0);
        EXPECT_EQ(rig.runtime.viewModelYaw, entry.yaw);
        EXPECT_EQ(rig.runtime.viewModelPitch, entry.pitch);
        // The model gets whole degrees, rounded down: yaw 392 gives 392 · 360 / 65536 = 2 and yaw
        // 65000 gives 357. The widening cast keeps the product from being cut to 16 bits.
        EXPECT_EQ(rig.Get16(kModel + 280), (static_cast<std::uint32_t>(entry.yaw) * 360) >> 16);
    }
    Rig rig;
    ShownModel(rig);
    Sequence sequence;
    rig.runtime.EnterViewModel(sequence, 2, -1);
    // The second direction starts from the first one's bound. At about 619 a step, 24 steps reach
    // 14336 (78.75 degrees) and the way across to -14336 takes about 47, so 60 steps suffice for
    // both.
    for (const std::int16_t y : {std::int16_t{-127}, std::int16_t{127}}) {
        Stick(rig, 0, y);
        for (int step = 0; step < 60; ++step) {
            rig.runtime.StepViewModel(sequence, 0, 0);
        }
        EXPECT_EQ(rig.runtime.viewModelPitch, y < 0 ? 14336 : -14336);
    }
}

TEST(TopScreenItemsViewModelTest, TheDpadPansWithinItsBounds) {
    Rig rig;
    ShownModel(rig);
    Sequence sequence;
    rig.runtime.EnterViewModel(sequence, 2, -1);
    // Right adds to x and down subtracts from y, 0.4 each per step, and the two axes move in the
    // same step.
    rig.runtime.StepViewModel(sequence, kTopScreenPadRight | kTopScreenPadDown, 0);
    EXPECT_EQ(rig.runtime.viewModelPanX, 0.4f);
    EXPECT_EQ(rig.runtime.viewModelPanY, -0.4f);
    // 51 steps of 0.4 would give 20.4, past both bounds; x stops at 12 and y at -9.
    for (int step = 0; step < 50; ++step) {
        rig.runtime.StepViewModel(sequence, kTopScreenPadRight | kTopScreenPadDown, 0);
    }
    EXPECT_EQ(rig.runtime.viewModelPanX, 12.0f);
    EXPECT_EQ(rig.runtime.viewModelPanY, -9.0f);
    // Crossing x from 12 to -12 takes 60 steps of 0.4, so 80 are enough to reach the opposite
    // bounds.
    for (int step = 0; step < 80; ++step) {
        rig.runtime.StepViewModel(sequence, kTopScreenPadLeft | kTopScreenPadUp, 0);
    }
    EXPECT_EQ(rig.runtime.viewModelPanX, -12.0f);
    EXPECT_EQ(rig.runtime.viewModelPanY, 9.0f);
}

TEST(TopScreenItemsViewModelTest, BClosesTheViewerAndRestoresThePreviewByEitherPath) {
    struct Case {
        std::int32_t previous;  // previewed when the viewer opened
        std::vector<Rig::CallWords> calls;
        std::uint32_t previewedAfter;
    };
    const std::vector<Case> cases = {
        {70, {{0x002E112C, kModel, 70, 0, 0}, kCloseSound}, 70},
        {-1, {{0x002E9B00, 0xFFFFFFFF, 0, 0, 0}, kCloseSound}, 62},
        {62, {kCloseSound}, 62},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.previous);
        Rig rig;
        OpenWithX(rig);
        // Opening stored 59 here. Overwriting it picks the restore path, because closing compares
        // this value with the previewed word.
        rig.runtime.viewModelPreviousItem = entry.previous;
        rig.Put(kPreviewed, 62);  // the picker or the game changed the preview meanwhile
        rig.Pad(kTopScreenPadB, kTopScreenPadB);
        EXPECT_EQ(rig.Update(), entry.calls);
        EXPECT_FALSE(rig.runtime.viewModelActive);
        EXPECT_EQ(rig.Get(kPreviewed), entry.previewedAfter);
        EXPECT_EQ(rig.Get(Rig::kPadPressedCopy), 0u) << "B is the viewer's";
    }
}

TEST(TopScreenItemsViewModelTest, TheViewerClosesWhenItsModelOrItsPageGoes) {
    enum class Gone { Object, Hidden, NoItem, Page };
    for (const Gone gone : {Gone::Object, Gone::Hidden, Gone::NoItem, Gone::Page}) {
        SCOPED_TRACE(static_cast<int>(gone));
        Rig rig;
        OpenWithX(rig);
        switch (gone) {
            case Gone::Object:
                rig.Put(kViewModelObject, 0);
                break;
            case Gone::Hidden:
                rig.Put8(kModel + 285, 0);
                break;
            case Gone::NoItem:
                // Both bytes are needed to say that the item is gone; the last part of this test
                // changes one of them and the viewer stays open.
                rig.Put8(kModel + 282, 0x8C);
                rig.Put8(kModel + 283, 0x8C);
                break;
            case Gone::Page:
                rig.Put(Rig::kGearPageMode, 0);
                break;
        }
        // No button is down, so the close can come from nothing but the missing model, item or
        // page.
        rig.Pad(0, 0);
        EXPECT_EQ(rig.Update(), std::vector<Rig::CallWords>{kCloseSound});
        EXPECT_FALSE(rig.runtime.viewModelActive);
        EXPECT_TRUE(rig.runtime.viewModelClosed);
        EXPECT_EQ(rig.Get(kPreviewed), 59u) << "no preview restore";
    }
    Rig rig;
    OpenWithX(rig);
    rig.Put8(kModel + 282, 0x8C);  // one item byte alone is still an item
    rig.Pad(0, 0);
    EXPECT_TRUE(rig.Update().empty());
    EXPECT_TRUE(rig.runtime.viewModelActive);
}

// A synthetic sine table in the game's layout: {sin, cos, sin slope, cos slope} per 1/256 turn.
void SineTable(Rig& rig) {
    // The angle is computed straight from the record number, so record 256 is valid as the
    // neighbour of record 255 and gives the sine and cosine of a full turn.
    const auto value = [](std::uint32_t record, bool cosine) {
        const double angle = 2.0 * 3.14159265358979323846 * record / 256.0;
        return static_cast<float>(cosine ? std::cos(angle) : std::sin(angle));
    };
    for (std::uint32_t record = 0; record < 256; ++record) {
        const std::uint32_t at = 0x004DF42C + 16 * record;
        rig.Put(at, Bits(value(record, false)));
        rig.Put(at + 4, Bits(value(record, true)));
        // The slope is the full difference to the next record, so a fraction from 0 to 1 runs from
        // this record's value to the next one's.
        rig.Put(at + 8, Bits(value(record + 1, false) - value(record, false)));
        rig.Put(at + 12, Bits(value(record + 1, true) - value(record, true)));
    }
}

// The table lookup as the game does it, independent of the runtime's reader.
std::pair<float, float> Lookup(Rig& rig, std::uint16_t angle) {
    // The high byte picks the record and the low byte is the fraction. 0x2345 uses record 35 with
    // a fraction of 69/256.
    const std::uint32_t at = 0x004DF42C + 16 * (angle >> 8);
    const float fraction = static_cast<float>(angle & 0xFF) / 256.0f;
    const auto f = [&](std::uint32_t offset) { return std::bit_cast<float>(rig.Get(at + offset)); };
    return {f(0) + fraction * f(8), f(4) + fraction * f(12)};
}

std::vector<std::uint32_t> Matrix(Rig& rig) {
    std::vector<std::uint32_t> words;
    for (std::uint32_t index = 0; index < 12; ++index) {
        words.push_back(rig.Get(kMatrix + 4 * index));
    }
    return words;
}

TEST(TopScreenItemsViewModelTest, TheTransformIsUnrotatedWhereTheGameLeftNoRotationAndRotatedElse) {
    Rig rig;
    ShownModel(rig);
    SineTable(rig);
    Sequence sequence;
    rig.runtime.EnterViewModel(sequence, 2, -1);
    rig.runtime.viewModelZoom = 1.5f;
    rig.runtime.viewModelPanX = 0.8f;
    rig.runtime.viewModelPanY = -1.2f;
    rig.runtime.viewModelYaw = 0x2345;
    rig.runtime.viewModelPitch = -14336;
    const float k = 2.0f * 1.5f;
    // Plus and minus zero both count as no rotation, so a check for an all-zero word would miss
    // the second. The word is set in each round because the transform overwrites it.
    for (const std::uint32_t zero : {0x00000000u, 0x80000000u}) {
        rig.Put(kMatrix + 36, zero);
        rig.runtime.WriteViewModelTransform(kModel, kMatrix);
        // Scale 2 times zoom 1.5 puts 3 on the diagonal. Pan moves x and y but not z, and the yaw
        // and pitch set above have no effect here.
        EXPECT_EQ(Matrix(rig), (std::vector<std::uint32_t>{Bits(k), 0, 0, Bits(3.0f + 0.8f), 0, Bits(k), 0,
                                                           Bits(4.0f + -1.2f), 0, 0, Bits(k), Bits(5.0f)}));
    }
    rig.Put(kMatrix + 36, Bits(0.25f));
    rig.runtime.WriteViewModelTransform(kModel, kMatrix);
    const auto [sinY, cosY] = Lookup(rig, 0x2345);
    // The pitch gets 1820 units, about ten degrees, before the lookup. -14336 + 1820 = -12516
    // wraps to 53020 as an unsigned angle, which is record 207 with a fraction of 28/256.
    const auto [sinP, cosP] = Lookup(rig, static_cast<std::uint16_t>(-14336 + 1820));
    // This is the yaw rotation followed by the pitch rotation, scaled by k. The words are compared
    // bit for bit, so the products must be grouped from left to right as the runtime does it.
    EXPECT_EQ(Matrix(rig),
              (std::vector<std::uint32_t>{Bits(k * cosY), 0, Bits(k * sinY), Bits(3.0f + 0.8f), Bits(k * sinP * sinY),
                                          Bits(k * cosP), Bits(-k * sinP * cosY), Bits(4.0f + -1.2f),
                                          Bits(-k * cosP * sinY), Bits(k * sinP), Bits(k * cosP * cosY), Bits(5.0f)}));
    // Interpolating between 256 records is off by less than 1e-4, so a tolerance of 1e-3 accepts
    // the table but not a wrong angle or sign.
    EXPECT_LT(std::abs(sinP - static_cast<float>(std::sin(-12516.0 * 2 * 3.14159265358979 / 65536))), 1e-3f)
        << "the pitch tilted by ten degrees";
}

TEST(TopScreenItemsViewModelTest, TheTransformHookCallsTheGamesMultiplyOnlyWhileTheViewerIsOpen) {
    Rig rig;
    ShownModel(rig);
    SineTable(rig);
    rig.Put(kMatrix + 36, 0);
    GuestState guest = rig.guest;
    // The hook takes the matrix address from r8 and reads the multiply's first argument from the
    // word at r6 + 252.
    guest.r[6] = 0x00562000;
    guest.r[8] = kMatrix;
    rig.Put(0x00562000 + 252, 0x00563000);
    ExecutionResult result{};
    std::uint32_t blocks = 0;
    // With the viewer closed the hook declines and leaves the matrix alone, although the model and
    // the sine table are ready.
    EXPECT_FALSE(rig.runtime.ExecuteViewModelTransform(guest, &result, &blocks));
    EXPECT_EQ(rig.Get(kMatrix), 0u);
    Sequence sequence;
    rig.runtime.EnterViewModel(sequence, 2, -1);
    const GuestState before = guest;
    ASSERT_TRUE(rig.runtime.ExecuteViewModelTransform(guest, &result, &blocks));
    EXPECT_EQ(blocks, 1u);
    EXPECT_EQ(result.kind, ExecutionResultKind::Branch);
    EXPECT_EQ(result.pc, 0x003721E0u);
    EXPECT_EQ(result.detail, 0x00425878u);
    // Starting from a copy of the earlier state proves that no register beyond these four changes.
    // r0 and r1 are the multiply's arguments, and r14 makes it return behind the replaced call.
    GuestState expected = before;
    expected.r[0] = 0x00563000;
    expected.r[1] = kMatrix;
    expected.r[14] = 0x00425884;
    expected.r[15] = 0x003721E0;
    EXPECT_EQ(WexorTestSupport::GuestRoutineDriver::RegisterDifferences(guest, expected), "");
    EXPECT_EQ(rig.Get(kMatrix), Bits(2.0f));
    // An unreadable sine table is the game's fault to report, with nothing of the matrix written.
    NativeA32Memory bare;
    ASSERT_TRUE(bare.MapRegion({"game", 0x004F0000, 0x100000, true, false, {}}));
    TopScreenWideItemsRuntime runtime(bare);
    ASSERT_TRUE(bare.Write32(kModel + 20, Bits(1.0f)));
    // A nonzero word here selects the rotated form, which needs the sine table; with zero the
    // transform would not depend on it. The one mapped region starts above the table's address.
    ASSERT_TRUE(bare.Write32(kMatrix + 36, Bits(1.0f)));
    try {
        runtime.WriteViewModelTransform(kModel, kMatrix);
        ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "TopScreen cannot read the native sine table");
    }
    // The start value differs from zero, so a failed read cannot pass for an untouched matrix.
    std::uint32_t first = 0xEEEEEEEE;
    ASSERT_TRUE(bare.Read32(kMatrix, &first));
    EXPECT_EQ(first, 0u);
}

}  // namespace
