// The "aiming_reticle" option: the steady-aim count before a ray is cast, the ray's record on the caller's
// stack, the hit's reticle scales, the model's material loop with its finish, and the scale block over the
// reticle matrix, over the synthetic game image with the game's functions played by the guest-call driver.

#include <cstdint>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/guest/cpu/A32CompareFlags.h"
#include "tests/game/topscreen/gameplay/TopScreenGameplayRig.h"

namespace {

using wexor::recomp::a32::CompareNzcv;
using wexor::recomp::a32::kCpsrNzcvMask;
using WexorTestSupport::Bits;
using WexorTestSupport::Float;
using WexorTestSupport::GuestRoutineCallRun;
using WexorTestSupport::GuestRoutineCallScript;
using WexorTestSupport::GuestRoutineDriver;

// This address is both the entry and the return point. A first visit samples the aim and may set
// up a guest call whose LR is this same address, so the next visit continues with the answer in
// r0. When Execute answers false, the game's own block runs.
constexpr std::uint32_t kHook = 0x0047B144;

// The fixture puts the rig's hero into a state that passes the sampling checks, so each case only
// has to break or vary one condition.
class TopScreenReticleTest : public WexorTestSupport::TopScreenGameplayRig {
protected:
    void SetUp() override {
        TopScreenGameplayRig::SetUp();
        runtime->config.aiming_reticle = true;
        held = image.Allocate(128);
        image.Write32(hero + 4644, held);
        image.Write16(held, 22);
        image.Write8(hero + 425, 15);
        // The held item turned a quarter away from the hero: the hero's yaw (0) is the aim.
        image.Write16(held + 54, 0x4000);
        image.Write16(hero + 74, 0);
        // With yaw 0 and this pitch the ray runs straight along +z: the first case expects it to
        // go from z 300 to z 6300, with x and y unchanged.
        image.Write16(hero + 72, 130);  // pitch 0
        image.WriteFloat(held + 40, 100.0f);
        image.WriteFloat(held + 44, 200.0f);
        image.WriteFloat(held + 48, 300.0f);
        // SP is left off an 8-byte boundary on purpose, so the cases show that the cast aligns it
        // down before laying out its frame. Every stack address is then checked against kC, not
        // against this value.
        guest.r[13] = kSp - 4;
    }

    // A runtime that has sampled nothing yet.
    void Fresh() {
        runtime = std::make_unique<WexorNativeGame::TopScreenGameplayRuntime>(image.Memory(), archivePath);
        runtime->config.quick_put_away = false;
        runtime->config.landing_roll_fix = false;
        runtime->config.roll_dash = false;
        runtime->config.aiming_reticle = true;
    }

    // Frames sampled without a cast.
    void Sample(int frames) {
        for (int frame = 0; frame < frames; ++frame) {
            guest.r[15] = kHook;
            EXPECT_FALSE(Step(kHook)) << "frame " << frame;
        }
    }

    // The casting frame through the driver: the ray cast answers `hit` and leaves the hit point.
    GuestRoutineCallRun Cast(bool hit, std::array<float, 3> point, std::uint32_t modelData = 0) {
        GuestRoutineCallScript script;
        script.result = [hit, modelData](std::size_t call) {
            return call == 0 ? (hit ? 1u : 0u) : call == 1 ? modelData : 0u;
        };
        // The hit point is written when the ray returns, because the runtime reads it on the visit
        // after that. The address is the one passed in r3, and it holds only while the guest's SP
        // is the one from SetUp.
        script.onReturn = [this, point](std::size_t call, wexor::recomp::a32::GuestState&) {
            if (call == 0) {
                for (std::uint32_t axis = 0; axis < 3; ++axis) {
                    image.WriteFloat(kC - 152 + 4 * axis, point[axis]);
                }
            }
        };
        return Run(kHook, script);
    }

    static constexpr std::uint32_t kC = kSp - 8;  // the caller's SP rounded down to 8
    std::uint32_t held = 0;
};

TEST_F(TopScreenReticleTest, ASteadyAimCastsOnTheFifthSampledFrame) {
    Sample(4);
    EXPECT_EQ(runtime->Stats().reticle_casts, 0u);
    // The registers are kept because the cast overwrites the arguments, SP, LR and PC. Without a
    // hit they must all come back before the game's block runs.
    const wexor::recomp::a32::GuestState entry = guest;
    ASSERT_TRUE(Step(kHook));
    EXPECT_EQ(runtime->Stats().reticle_casts, 1u);
    EXPECT_EQ(guest.r[15], 0x00369F9Cu);
    EXPECT_EQ(guest.r[14], kHook);
    EXPECT_EQ(guest.r[0], context + 2712);
    EXPECT_EQ(guest.r[1], kC - 408);
    EXPECT_EQ(guest.r[2], kC - 280);
    EXPECT_EQ(guest.r[3], kC - 152);
    EXPECT_EQ(guest.r[13], kC - 544);
    // Arguments past the fourth go on the stack in the ARM calling convention, so these six words
    // start exactly at the new SP. The first and last are pointers to neighbouring words inside
    // the same frame.
    const std::vector<std::uint32_t> record = {kC - 476, 1, 1, 1, 0, kC - 472};
    for (std::uint32_t word = 0; word < record.size(); ++word) {
        EXPECT_EQ(image.Read32(kC - 544 + 4 * word), record[word]) << "ray word " << word;
    }
    const float start[] = {100.0f, 200.0f, 300.0f};
    const float end[] = {100.0f, 200.0f, 6300.0f};
    for (std::uint32_t axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(Float(image.Read32(kC - 408 + 4 * axis)), start[axis]);
        EXPECT_EQ(Float(image.Read32(kC - 280 + 4 * axis)), end[axis]);
    }
    EXPECT_TRUE(runtime->Busy());
    // No hit: the caller's registers back, the game's block runs.
    guest.r[0] = 0;
    EXPECT_FALSE(Step(kHook));
    wexor::recomp::a32::GuestState expected = entry;
    expected.r[15] = kHook;
    EXPECT_EQ(GuestRoutineDriver::RegisterDifferences(guest, expected), "");
    EXPECT_EQ(runtime->Stats().reticle_hits, 0u);
    EXPECT_FALSE(runtime->Busy());
}

// The limit is tested from both sides: a change of 768 restarts the count and 767 does not.
TEST_F(TopScreenReticleTest, ATurnOf768OrAnotherHeldItemRestartsTheCount) {
    Sample(3);
    image.Write16(hero + 74, 768);  // the aim turns by 768
    image.Write16(held + 54, 768);
    // Had the count survived the turn, 3 + 2 frames would have cast on the second of these. Since
    // the turned frame counts as the first of a new run, four pass without a cast.
    Sample(4);
    ASSERT_TRUE(Step(kHook)) << "the fifth frame after the turn";
    Fresh();

    Sample(1);
    image.Write16(hero + 74, 768 + 767);
    image.Write16(held + 54, 768 + 767);
    // One frame before the small turn, three after it and the step below make five, so the cast
    // comes only if the turn did not restart the count.
    Sample(3);
    ASSERT_TRUE(Step(kHook)) << "a turn of 767 keeps the count";
    Fresh();

    Sample(4);
    image.Write16(held, 23);  // another item in hand: not sampled at all
    Sample(1);
    image.Write16(held, 22);
    // The frame with item 23 breaks the run: the four frames before it no longer count, and five
    // new ones are needed.
    Sample(4);
    EXPECT_TRUE(Step(kHook));
}

TEST_F(TopScreenReticleTest, OnlyAnAimingHeroInPlayIsSampled) {
    struct Row {
        const char* name;
        // This is an index into the address table in the loop, not a guest address.
        std::uint32_t address;
        std::uint32_t value;
        std::uint8_t size;
    };
    const Row rows[] = {
        {"context +8500 set", 0, 1, 4},
        {"aiming state 12", 1, 12, 1},
        {"state flag 0x00800000", 2, 0x00800000, 4},
        {"the game state 4", 3, 4, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::uint32_t addresses[] = {context + 8500, hero + 425, hero + 5904, context + 256};
        const std::uint32_t address = addresses[row.address];
        // The whole word is saved and written back even for the byte rows, so the neighbouring
        // bytes survive too.
        const std::uint32_t old = image.Read32(address);
        if (row.size == 1) {
            image.Write8(address, static_cast<std::uint8_t>(row.value));
        } else {
            image.Write32(address, row.value);
        }
        // Eight frames are more than the five a cast needs, so a row that was wrongly sampled
        // would show up here.
        Sample(8);
        EXPECT_EQ(runtime->Stats().reticle_casts, 0u);
        image.Write32(address, old);
    }
    // Aiming states 8 to 11 sample as 15 does.
    image.Write8(hero + 425, 9);
    // The count starts from nothing here, which shows that the excluded frames before it added
    // nothing to it.
    Sample(4);
    EXPECT_TRUE(Step(kHook));
}

TEST_F(TopScreenReticleTest, TheHitsDistanceScalesTheReticle) {
    struct Row {
        const char* name;
        std::array<float, 3> hit;
        float scale;
        float contextScale;
    };
    // The rows fit distance / 700, held to 0.25 to 1.6 for the runtime's scale and 0.25 to 3 for
    // the context's. At 1400 the ratio is 2, so the first is cut to 1.6 while the second stays 2.
    // The distance is measured from the held item's position.
    const Row rows[] = {
        {"at the origin", {100.0f, 200.0f, 300.0f}, 0.25f, 0.25f},
        {"7000 away", {100.0f, 200.0f, 7300.0f}, 1.6f, 3.0f},
        {"1400 away", {100.0f, 1600.0f, 300.0f}, 1.6f, 2.0f},
        {"700 away", {800.0f, 200.0f, 300.0f}, 1.0f, 1.0f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        Sample(4);
        const GuestRoutineCallRun run = Cast(true, row.hit);
        ASSERT_TRUE(run.faults.empty()) << run.faults.front();
        ASSERT_EQ(run.calls.size(), 1u);
        EXPECT_FALSE(run.resumed);
        EXPECT_EQ(runtime->ReticleScale(), row.scale);
        EXPECT_EQ(Float(image.Read32(context + 8740)), row.contextScale);
        for (std::uint32_t axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(Float(image.Read32(context + 8452 + 4 * axis)), row.hit[axis]);
        }
        // Without a reticle model the reticle is finished at once.
        EXPECT_EQ(Float(image.Read32(context + 8508)), 120.0f);
        EXPECT_EQ(image.Read32(context + 8516) & 0xFFFF, 375u);
        // Each row expects 2 although the image still holds the byte from the row before. The
        // counter therefore lives in the runtime, which Fresh replaces, and is not read back from
        // the guest.
        EXPECT_EQ(image.Read32(context + 8520) >> 8 & 0xFF, 2u);
        // The scale block is only hooked while there is something to scale; at exactly 1 the
        // game's block is left alone.
        EXPECT_EQ(runtime->ShouldObserve(0x0047B814), row.scale != 1.0f);
    }
    EXPECT_EQ(runtime->Stats().reticle_hits, 1u);
    // The notification counter moves on by 2 with every finish.
    Cast(true, {100.0f, 200.0f, 300.0f});
    EXPECT_EQ(image.Read32(context + 8520) >> 8 & 0xFF, 4u);
    // The next frame's first visit puts the scale back to 1.
    Step(kHook);
    EXPECT_EQ(runtime->ReticleScale(), 1.0f);
}

TEST_F(TopScreenReticleTest, TheMaterialLoopVisitsEveryEntryAndFinishesTheModel) {
    const std::uint32_t model = image.Allocate(64);
    const std::uint32_t modelData = image.Allocate(16);
    const std::uint32_t colours = image.Allocate(512);
    image.Write32(modelData, colours);
    image.Write32(context + 8728, model);
    // Non-empty entries at k = 0 (first list), 5 and 23 (second list).
    std::vector<std::uint32_t> materials;
    for (const std::uint32_t k : {0u, 5u, 23u}) {
        const std::uint32_t entry = image.Allocate(32);
        image.Write32(entry + 12, 0x0000E000 + k);
        materials.push_back(0x0000E000 + k);
        // Even k is slot k / 2 of the list at +8620 and odd k is slot (k - 1) / 2 of the list at
        // +8672, with 4 bytes per slot. So k = 5 lands at +8680 and k = 23 at +8716.
        image.Write32(k % 2 == 0 ? context + 8620 + 2 * k : context + 8672 + 2 * (k - 1), entry);
    }
    Sample(4);
    const GuestRoutineCallRun run = Cast(true, {100.0f, 200.0f, 1000.0f}, modelData);
    ASSERT_TRUE(run.faults.empty()) << run.faults.front();
    // The five calls are the ray, the model lookup and one per non-empty entry; empty slots are
    // skipped without a call.
    ASSERT_EQ(run.calls.size(), 5u);
    EXPECT_EQ(run.calls[1].function, 0x00372F0Cu);
    EXPECT_EQ(run.calls[1].args[0], model);
    EXPECT_EQ(run.calls[1].args[1], 41u);
    // The lookup runs on the caller's own SP, not on the lowered frame the ray used.
    EXPECT_EQ(run.calls[1].sp, kSp - 4);
    for (std::size_t index = 0; index < materials.size(); ++index) {
        EXPECT_EQ(run.calls[2 + index].function, 0x00372D94u);
        EXPECT_EQ(run.calls[2 + index].args[0], materials[index]);
        EXPECT_EQ(run.calls[2 + index].args[1], modelData);
        EXPECT_EQ(run.calls[2 + index].lr, kHook);
    }
    EXPECT_FALSE(run.resumed);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Float(image.Read32(colours + 108 + 16 * i)), 1.0f);
        EXPECT_EQ(Float(image.Read32(colours + 172 + 16 * i)), 0.05f);
        EXPECT_EQ(Float(image.Read32(colours + 236 + 16 * i)), 0.05f);
    }
    EXPECT_EQ(image.Read32(context + 8516) >> 16 & 0xFF, 2u) << "the byte at +8518";
    EXPECT_EQ(image.Read32(context + 8732), 2u);
    EXPECT_EQ(Float(image.Read32(context + 8508)), 120.0f);
    EXPECT_FALSE(runtime->Busy());

    // A model already done is not visited again.
    Sample(0);
    // A steady aim casts again on the next visit without another five frames, so the ray is the
    // one call left.
    const GuestRoutineCallRun again = Cast(true, {100.0f, 200.0f, 1000.0f}, modelData);
    EXPECT_EQ(again.calls.size(), 1u);
}

TEST_F(TopScreenReticleTest, WithoutRoomBelowTheCallersStackTheCastFails) {
    Sample(4);
    // Aligned down, 500 is 496, less than the 544 bytes the frame takes, so the new SP would wrap
    // below zero. It is set after sampling because only the casting frame needs the room.
    guest.r[13] = 500;
    try {
        Step(kHook);
        ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "TopScreen aiming reticle has no caller stack");
    }
}

TEST_F(TopScreenReticleTest, TheScaleBlockScalesTheNineMatrixFloats) {
    Sample(4);
    Cast(true, {100.0f, 200.0f, 7300.0f});
    ASSERT_EQ(runtime->ReticleScale(), 1.6f);
    const std::uint32_t records = image.Allocate(512);
    const std::uint32_t factors = image.Allocate(128);
    const std::uint32_t model = image.Allocate(256);
    image.WriteFloat(0x0050C920, 0.5f);
    image.Write32(records + 4 * 3 + 180, model);
    // Below 1 the factor comes from s20, otherwise from the record. With 0.5 the product is 3 *
    // 0.5 * 1.6 = 2.4, and with 2 it is 2 * 0.5 * 1.6 = 1.6.
    for (const float a : {0.5f, 2.0f}) {
        SCOPED_TRACE(a);
        image.WriteFloat(records + 300, a);
        image.WriteFloat(factors + 80, 1.0f);
        const std::uint32_t sp = kSp - 0x200;
        // The matrix is scaled in place, so it is refilled on each pass. Each float holds its own
        // offset, which makes a wrongly scaled or swapped element easy to recognise.
        for (std::uint32_t offset = 144; offset < 192; offset += 4) {
            image.WriteFloat(sp + offset, static_cast<float>(offset));
        }
        guest.r[4] = factors;
        guest.r[5] = 3;
        guest.r[6] = records;
        guest.r[10] = 0x1234ABu;
        guest.r[13] = sp;
        guest.vfp[20] = Bits(3.0f);
        guest.cpsr = 0x0000001F;
        ASSERT_TRUE(Step(0x0047B814));
        const float k = (a >= 1.0f ? a : 3.0f) * 0.5f * 1.6f;
        for (std::uint32_t offset = 144; offset < 192; offset += 4) {
            // The fourth float of each row of four is left as it was; the other nine are scaled.
            const bool scaled = offset != 156 && offset != 172 && offset != 188;
            EXPECT_EQ(Float(image.Read32(sp + offset)), scaled ? static_cast<float>(offset) * k : offset)
                << "offset " << offset;
        }
        // The registers must end as the replaced block leaves them: s0 and s1 hold the last scaled
        // float, at +184, after and before scaling.
        EXPECT_EQ(Float(guest.vfp[0]), 184.0f * k);
        EXPECT_EQ(Float(guest.vfp[1]), 184.0f);
        EXPECT_EQ(guest.r[7], records + 12);
        EXPECT_EQ(guest.r[1], sp + 144);
        EXPECT_EQ(guest.cpsr & kCpsrNzcvMask, CompareNzcv(Bits(a), 0x3F800000));
        EXPECT_EQ(image.Read32(model + 172) & 0xFF, 0xABu);
        EXPECT_EQ(guest.r[0], model);
        // Unlike the casts, this call returns into the game's code and not to the hook, so the
        // runtime gets no second visit for it.
        EXPECT_EQ(guest.r[14], 0x0047B8BCu);
        EXPECT_EQ(guest.r[15], 0x003721E0u);
        EXPECT_EQ(result.detail, 0x0047B814u);
    }
}

}  // namespace
