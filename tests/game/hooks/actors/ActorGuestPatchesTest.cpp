// The actor-visibility hook's changes outside actors: the draw-distance constants of the read-only code image
// and globals, the light overflow region below the game's light pool, and the small sites that zero S0, answer
// the visibility query and scale the Obj_Mure2 distance.

#include "game/hooks/actors/NativeActorVisibilityHook.h"

#include <bit>
#include <string>

#include <gtest/gtest.h>

#include "tests/game/support/GuestImageBuilder.h"

namespace {

using WexorNativeGame::NativeActorVisibilityState;
using WexorTestSupport::GuestImageBuilder;

constexpr std::uint32_t kObjMureSites[] = {0x3BC5DC, 0x3CC298};
constexpr std::uint32_t kLightAllocation = 0x35BFB4;

// Expected values are compared as raw words, so a patched float must match bit for bit, with no
// tolerance.
std::uint32_t Bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// The two rows at play + 0x5BB4 are the first two of an identity matrix, so x and y come through
// unchanged. state.memory holds the address of this object's own guest memory, so each test builds
// its fixture in place and does not copy it.
struct Image {
    GuestImageBuilder image;
    NativeActorVisibilityState state;
    wexor::recomp::a32::GuestState guest{};
    std::uint32_t play = 0;

    Image() {
        play = image.BuildPlayState({});
        const float rows[8] = {1, 0, 0, 0, 0, 1, 0, 0};
        for (std::uint32_t index = 0; index < 8; ++index) {
            image.WriteFloat(play + 0x5BB4 + 4 * index, rows[index]);
        }
        state.memory = &image.Memory();
    }

    bool Hook(std::uint32_t pc) {
        return WexorNativeGame::ApplyNativeActorVisibilityHook(pc, guest, image.Memory(), state);
    }
};

// The six Obj_Mure distances: five globals and one literal of the code image.
constexpr std::uint32_t kObjMure[] = {0x5354B8, 0x5354BC, 0x5354C0, 0x5354C4, 0x5354C8, 0x3CC430};
// In the order of kObjMure. These are plain distances, so the extended draw distance multiplies
// them by 5: 1600 becomes 8000, 40 becomes 200.
constexpr float kObjMureReference[] = {1600, 1600, 1000, 1000, 1000, 40};

// Plants all six words through WriteCodeWord, because an ordinary guest write to the code image is
// refused.
void WriteObjMure(GuestImageBuilder& image, float factor) {
    for (std::size_t index = 0; index < 6; ++index) {
        image.WriteCodeWord(kObjMure[index], Bits(factor * kObjMureReference[index]));
    }
}

TEST(ActorGuestPatches, ObjMureDistancesFollowTheExtendedDrawDistanceInTheReadOnlyImage) {
    Image t;
    WriteObjMure(t.image, 1.0f);
    ASSERT_FALSE(t.image.Memory().Write32(0x3CC430, 0));  // the guest cannot write the code image
    // Either site has to patch all six words by itself. Each pass ends with the reference values
    // back in place, so the second site starts from the same state as the first.
    for (std::uint32_t site : kObjMureSites) {
        t.state.extended = true;
        ASSERT_TRUE(t.Hook(site));
        for (std::size_t index = 0; index < 6; ++index) {
            EXPECT_EQ(t.image.Read32(kObjMure[index]), Bits(5.0f * kObjMureReference[index])) << index;
        }
        // Switching the option off has to undo the factor: the hook meets 8000 here and must bring
        // it back to 1600.
        t.state.extended = false;
        ASSERT_TRUE(t.Hook(site));
        for (std::size_t index = 0; index < 6; ++index) {
            EXPECT_EQ(t.image.Read32(kObjMure[index]), Bits(kObjMureReference[index])) << index;
        }
    }
    // The game's allowance byte at 165 or more keeps the reference distances.
    t.image.Write8(t.play + 0x2094, 165);
    t.state.extended = true;
    ASSERT_TRUE(t.Hook(kObjMureSites[0]));
    // The literal would read 200 had the factor been applied; the allowance byte outweighs the
    // extended flag.
    EXPECT_EQ(t.image.Read32(0x3CC430), Bits(40.0f));
}

TEST(ActorGuestPatches, AnUnexpectedDistanceIsLeftAloneReportedOnceAndStopsThePatching) {
    Image t;
    WriteObjMure(t.image, 1.0f);
    // Index 2 of the six, so there are words both before and after it to show where the patching
    // stops.
    t.image.WriteCodeWord(0x5354C0, Bits(1234.0f));
    t.state.extended = true;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(t.Hook(kObjMureSites[0]));
    // The second site meets the same bad word, yet the log below must still hold a single line.
    ASSERT_TRUE(t.Hook(kObjMureSites[1]));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[actor-visibility] Obj_Mure distance 449a4000 at 005354c0 is not the EUR value\n");
    EXPECT_EQ(t.image.Read32(0x5354B8), Bits(8000.0f));  // before the mismatch
    EXPECT_EQ(t.image.Read32(0x5354C0), Bits(1234.0f));
    EXPECT_EQ(t.image.Read32(0x5354C4), Bits(1000.0f));  // after it: untouched
    EXPECT_EQ(t.image.Read32(0x3CC430), Bits(40.0f));
}

// These two words are squared distances, 1450 * 1450 and 1150 * 1150, so the factor is 25 where
// Obj_Mure uses 5.
TEST(ActorGuestPatches, ObjMure3DistancesArePatchedAtTheWalkStartAndAMismatchLeavesTheSecondUnchecked) {
    Image t;
    t.image.WriteCodeWord(0x3AF234, Bits(2102500.0f));
    // This word starts out already extended. The hook must recognise it and leave it, since
    // multiplying again would give 625 times the reference.
    t.image.WriteCodeWord(0x3B3274, Bits(25.0f * 1322500.0f));
    t.guest.r[0] = t.play;
    t.state.extended = true;
    ASSERT_TRUE(t.Hook(0x461904));
    EXPECT_EQ(t.image.Read32(0x3AF234), Bits(25.0f * 2102500.0f));
    EXPECT_EQ(t.image.Read32(0x3B3274), Bits(25.0f * 1322500.0f));
    t.state.extended = false;
    ASSERT_TRUE(t.Hook(0x461904));
    EXPECT_EQ(t.image.Read32(0x3AF234), Bits(2102500.0f));
    EXPECT_EQ(t.image.Read32(0x3B3274), Bits(1322500.0f));

    t.image.WriteCodeWord(0x3AF234, Bits(5.0f));
    t.state.extended = true;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(t.Hook(0x461904));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[actor-visibility] Obj_Mure3 distance 40a00000 at 003af234 is not the EUR value\n");
    // The second word holds a good reference value and the option is on, so it would have become
    // 25 times larger had the hook gone on past the mismatch.
    EXPECT_EQ(t.image.Read32(0x3B3274), Bits(1322500.0f));
}

// A full-size pool record: 0x4000 bytes from 0x5656A0 hold 128 lights of 128 bytes. The word at
// +12 is the allocation pointer, which starts at the top, 0x5696A0, and moves down as lights are
// taken.
struct LightPool : Image {
    std::uint32_t record = 0;
    LightPool() {
        record = image.Allocate(16);
        image.Write32(record, 0x4000);
        image.Write32(record + 4, 0x5656A0);
        image.Write32(record + 8, 0x5656A0);
        state.extended = true;
        guest.r[1] = record;
    }
    void Pointer(std::uint32_t value) { image.Write32(record + 12, value); }
    std::uint32_t Pointer() { return image.Read32(record + 12); }
};

TEST(ActorGuestPatches, TheLightPoolOverflowsIntoARegionMappedOnceAndWrapsAtItsBottom) {
    LightPool t;
    t.Pointer(0x5696A0 - 20 * 128);
    ASSERT_TRUE(t.Hook(kLightAllocation));
    EXPECT_EQ(t.Pointer(), 0x5696A0u - 20 * 128);  // room left in the game's pool
    // 20 lights in use plus the one about to be allocated. The hook leaves the pointer itself
    // alone here; taking off the 128 bytes is not its part.
    EXPECT_EQ(t.state.lights, 21u);
    EXPECT_FALSE(t.image.Memory().IsMapped(0x6100000, 1));

    // 0x40 bytes remain, less than the 128 a light needs, so the test for room must look at the
    // whole light and not just at whether the pointer is above the base.
    t.Pointer(0x5656A0 + 0x40);  // inside the last light of the pool
    ASSERT_TRUE(t.Hook(kLightAllocation));
    // The region is also used from the top down: 0x6100000 + 0x40000. The count becomes 129, the
    // full pool of 128 plus this light.
    EXPECT_EQ(t.Pointer(), 0x6140000u);
    EXPECT_TRUE(t.image.Memory().IsMapped(0x6100000, 0x40000));
    EXPECT_TRUE(t.image.Memory().Write32(0x6100000, 1));
    EXPECT_EQ(t.state.lightOverflows, 1u);
    EXPECT_EQ(t.state.lights, 129u);

    t.Pointer(0x6100000);  // the overflow region used up: back to its top
    ASSERT_TRUE(t.Hook(kLightAllocation));
    EXPECT_EQ(t.Pointer(), 0x6140000u);
    EXPECT_EQ(t.state.lightWraps, 1u);
    EXPECT_EQ(t.state.lightOverflows, 1u);
    // The wrap must not raise the peak: a count that included the whole used-up region would be
    // far above 129.
    EXPECT_EQ(t.state.peakLights, 129u);
    EXPECT_FALSE(t.state.overflowUnavailable);

    t.state.extended = false;  // without the extended draw distance the pointer stays
    t.Pointer(0x5656A0);
    ASSERT_TRUE(t.Hook(kLightAllocation));
    EXPECT_EQ(t.Pointer(), 0x5656A0u);
    EXPECT_EQ(t.state.lights, 129u);
}

TEST(ActorGuestPatches, APartlyMappedOverflowRangeIsReportedOnceAndThePointerStays) {
    LightPool t;
    WexorNativeGame::NativeA32MemoryRegionConfig config;
    config.name = "other";
    config.base_address = 0x6100000;
    // 4 KiB at the bottom of the 256 KiB range is enough to make mapping the whole region
    // impossible.
    config.size = 0x1000;
    config.writable = true;
    ASSERT_TRUE(t.image.Memory().MapRegion(config));
    testing::internal::CaptureStderr();
    for (int call = 0; call < 2; ++call) {
        // The pointer is set again so that both calls find the pool full; the second must fail
        // just as quietly as the pointer check demands, without a second log line.
        t.Pointer(0x5656A0);
        ASSERT_TRUE(t.Hook(kLightAllocation));
        EXPECT_EQ(t.Pointer(), 0x5656A0u);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[actor-visibility] light overflow region unavailable: the range is partly mapped\n");
    EXPECT_TRUE(t.state.overflowUnavailable);
    EXPECT_EQ(t.state.lightOverflows, 0u);
    EXPECT_EQ(t.state.lights, 129u);
}

TEST(ActorGuestPatches, TheSmallSitesZeroS0OnlyWithTheExtendedDrawDistance) {
    Image t;
    const std::uint32_t object = t.image.Allocate(4);
    const struct {
        std::uint32_t pc;
        std::uint16_t id;
        bool zeroed;
    } cases[] = {
        {0x1B5FE0, 0, true}, {0x1B60E8, 0, true}, {0x341CD8, 365, true}, {0x341CD8, 326, true}, {0x341CD8, 327, false},
    };
    for (const auto& c : cases) {
        for (bool extended : {false, true}) {
            t.image.Write16(object, c.id);
            t.guest.r[4] = object;
            // S0 is refilled for every case, otherwise a zero left by the previous one would pass
            // for a new one. The object's id matters at 0x341CD8, where 365 and 326 are zeroed and
            // 327 is not.
            t.guest.vfp[0] = Bits(3.0f);
            t.state.extended = extended;
            ASSERT_TRUE(t.Hook(c.pc));
            EXPECT_EQ(t.guest.vfp[0], extended && c.zeroed ? Bits(0.0f) : Bits(3.0f)) << std::hex << c.pc << c.id;
        }
    }
    // One instruction past the first site, the hook must report that it did not act.
    EXPECT_FALSE(t.Hook(0x1B5FE4));
}

TEST(ActorGuestPatches, TheVisibilityQueryAnswersVisibleInsideTheWidenedVolume) {
    Image t;
    t.state.extended = true;
    t.state.horizontalExpansion = 1.6f;
    const std::uint32_t actor = t.image.Allocate(0x200);
    // x, y, depth, 1/w as the game keeps it, forward, scale, downward: shown by the widening 1.6 only when
    // w is at least 1.25.
    const float sample[7] = {12.0f, 0.0f, 100.0f, 1.0f, 1000.0f, 10.0f, 5.0f};
    for (std::uint32_t index = 0; index < 7; ++index) {
        t.image.WriteFloat(actor + 0xEC + 4 * index, sample[index]);
    }
    t.guest.r[4] = actor;
    // This site carries the play state in R11 with 0x2000 added, and the hook has to take that off
    // again.
    t.guest.r[11] = t.play + 0x2000;
    const struct {
        // Written to the 1/w slot at +0xF8. x = 12 is 2 beyond the scale of 10: at 0.5 that gives
        // 1, inside 1.6, while at 1.0 it gives 2, outside. Zero and negative values are refused
        // although the product would be small.
        float w;
        std::uint8_t allowance;
        std::uint32_t answer;
    } cases[] = {{1.0f, 0, 0}, {0.5f, 0, 1}, {2.0f, 0, 0}, {0.0f, 0, 0}, {-1.0f, 0, 0}, {0.5f, 165, 0}};
    for (const auto& c : cases) {
        t.image.WriteFloat(actor + 0xF8, c.w);
        t.image.Write8(t.play + 0x2094, c.allowance);
        // Cleared each time so that an answer of 1 cannot carry over into the next case.
        t.guest.r[0] = 0;
        ASSERT_TRUE(t.Hook(0x34E854));
        EXPECT_EQ(t.guest.r[0], c.answer) << c.w << " " << int(c.allowance);
    }
}

// The value at +0x1DC is scaled in place. Sideways 30 and depth 40 give a squared distance of
// 2500; with x halved by an expansion of 2 it is 225 + 1600 = 1825. Raising the base by 2500 /
// 1825 therefore has the same effect as narrowing x, and 4 becomes about 5.48.
TEST(ActorGuestPatches, ObjMure2DistanceIsRaisedForTheExtendedViewAndWidenedSideways) {
    Image t;
    const std::uint32_t actor = t.image.Allocate(0x200);
    t.image.WriteFloat(actor + 0xEC, 30.0f);
    t.image.WriteFloat(actor + 0xF4, 40.0f);
    t.guest.r[0] = actor;
    t.guest.r[1] = t.play;
    const struct {
        float base;
        bool extended;
        float expansion;
        float expected;
    } cases[] = {
        {1.0f, true, 1.0f, 25.0f},
        {4.0f, false, 2.0f, 4.0f * 2500.0f / 1825.0f},
        {4.0f, false, 1.0f, 4.0f},
        {2.0f, true, 2.0f, 2.0f},  // neither of the game's two bases
    };
    for (const auto& c : cases) {
        // The hook overwrites this field, so each case must put its own base back first.
        t.image.WriteFloat(actor + 0x1DC, c.base);
        t.state.extended = c.extended;
        t.state.horizontalExpansion = c.expansion;
        ASSERT_TRUE(t.Hook(0x3AEF48));
        EXPECT_FLOAT_EQ(std::bit_cast<float>(t.image.Read32(actor + 0x1DC)), c.expected) << c.base;
    }
}

}  // namespace
