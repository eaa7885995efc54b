// The "roll_dash" option: the dash state after the game's dash query with its speed multipliers and
// animation rates, the speed sites, the dash animation swap, and the animation step with its cross-fade
// phases, over the synthetic game image.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/guest/cpu/A32CompareFlags.h"
#include "tests/game/topscreen/gameplay/TopScreenGameplayRig.h"
#include "tests/game/topscreen/gameplay/support/TavikArchiveWriter.h"

namespace {

using wexor::recomp::a32::CompareNzcv;
using wexor::recomp::a32::kCpsrNzcvMask;
using WexorTestSupport::Bits;
using WexorTestSupport::Float;
using WexorTestSupport::GuestRoutineCallRun;
using WexorTestSupport::GuestRoutineCallScript;
using WexorTestSupport::GuestRoutineDriver;

class TopScreenDashTest : public WexorTestSupport::TopScreenGameplayRig {
protected:
    // The base class has to run first, since it provides the runtime and the guest image that the
    // next two steps change.
    void SetUp() override {
        TopScreenGameplayRig::SetUp();
        runtime->config.roll_dash = true;
        DashingHero();
    }
};

// The site asks the game's query by sending the guest to 0x0037577C with the return address set to
// the site itself. When the query returns, the site is entered a second time, takes the answer and
// lets the game's own block run.
TEST_F(TopScreenDashTest, TheDashStateCallsTheGamesQueryWithTheContext) {
    const wexor::recomp::a32::GuestState entry = guest;
    const GuestRoutineCallRun run = Run(0x001E1B54);
    ASSERT_TRUE(run.faults.empty()) << run.faults.front();
    ASSERT_EQ(run.calls.size(), 1u);
    EXPECT_EQ(run.calls[0].function, 0x0037577Cu);
    EXPECT_EQ(run.calls[0].args[0], context);
    EXPECT_EQ(run.calls[0].lr, 0x001E1B54u);
    EXPECT_EQ(run.calls[0].sp, kSp);
    EXPECT_FALSE(run.resumed) << "the game's block runs after the query";
    // The game's block at this address runs next with these registers, so whatever the query call
    // changed must be put back. Apart from the pc, the state has to equal the one saved at entry.
    wexor::recomp::a32::GuestState expected = entry;
    expected.r[15] = 0x001E1B54;
    EXPECT_EQ(GuestRoutineDriver::RegisterDifferences(guest, expected), "");
    EXPECT_EQ(runtime->Stats().dash_queries, 1u);
    EXPECT_EQ(runtime->Stats().dash_frames, 1u);
    EXPECT_TRUE(runtime->ShouldObserve(0x0012966C)) << "the dash is active";

    // Without the game's permission words the query is not asked, and no dash is active.
    for (const auto& [name, address] : {std::pair{"dash word", 0x0058799Cu}, std::pair{"context bit", context + 20}}) {
        SCOPED_TRACE(name);
        image.Write32(address, 0);
        const GuestRoutineCallRun declined = Run(0x001E1B54);
        EXPECT_TRUE(declined.calls.empty());
        EXPECT_FALSE(runtime->ShouldObserve(0x0012966C));
        // Writes the cleared word back, so the second pass tests the context bit with the dash
        // word present again.
        DashingHero();
    }
}

TEST_F(TopScreenDashTest, TheSpeedMultiplierFollowsTheDashFramesAndTheHero) {
    // A dash starts at 1.0, is boosted for two frames and then settles at 1.18. Byte 423 lowers
    // the adult's boost from 1.425 to 1.25 but leaves the child's 1.35 alone. The animation rate
    // does not follow this curve: it is 1.425 from the first frame on.
    struct Row {
        const char* name;
        bool child;
        std::uint8_t heavy;              // hero +423
        std::vector<float> multipliers;  // frame by frame from the dash's first
        float rate;
    };
    const Row rows[] = {
        {"adult", false, 0, {1.0f, 1.425f, 1.425f, 1.18f, 1.18f}, 1.425f},
        {"adult with byte 423 at 1", false, 1, {1.0f, 1.25f, 1.25f, 1.18f}, 1.425f},
        {"child", true, 0, {1.0f, 1.35f, 1.35f, 1.18f}, 1.425f},
        {"child with byte 423 at 1", true, 1, {1.0f, 1.35f, 1.35f, 1.18f}, 1.425f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        runtime->Reset();
        // A refused frame before each row makes the next accepted one the first frame of a new
        // dash, which is where the expected list begins.
        DashFrame(false);
        image.Write32(0x0058795C, row.child ? 1 : 0);
        image.Write8(hero + 423, row.heavy);
        for (std::size_t frame = 0; frame < row.multipliers.size(); ++frame) {
            DashFrame();
            EXPECT_EQ(runtime->DashSpeedMultiplier(), row.multipliers[frame]) << "frame " << frame;
            EXPECT_EQ(runtime->DashAnimationRate(), row.rate);
        }
    }
    // Bit 0 of hero +144 restarts the count: the boost again, then twice more before 1.18.
    image.Write32(0x0058795C, 0);
    image.Write8(hero + 423, 0);
    // Unlike a new dash, a restart has no frame at 1.0. The frame with the bit set is already
    // boosted, two more follow with the bit clear, and the fourth is back at 1.18.
    image.Write16(hero + 144, 1);
    DashFrame();
    EXPECT_EQ(runtime->DashSpeedMultiplier(), 1.425f);
    image.Write16(hero + 144, 0);
    DashFrame();
    EXPECT_EQ(runtime->DashSpeedMultiplier(), 1.425f);
    DashFrame();
    EXPECT_EQ(runtime->DashSpeedMultiplier(), 1.425f);
    DashFrame();
    EXPECT_EQ(runtime->DashSpeedMultiplier(), 1.18f);
    // The count saturates at 255 and the multiplier stays 1.18.
    for (int frame = 0; frame < 300; ++frame) {
        DashFrame();
    }
    EXPECT_EQ(runtime->DashSpeedMultiplier(), 1.18f);

    // A state flag of 0x08A02000 ends the dash; so does the game's refusal.
    image.Write32(hero + 5904, 0x00002000);
    // One bit of the mask is enough, here 0x00002000. Both factors fall back to 1.0 in the same
    // frame although the game's query would still allow the dash.
    DashFrame();
    EXPECT_EQ(runtime->DashSpeedMultiplier(), 1.0f);
    EXPECT_EQ(runtime->DashAnimationRate(), 1.0f);
    EXPECT_FALSE(runtime->ShouldObserve(0x0012966C));
    image.Write32(hero + 5904, 0);
    DashFrame();
    DashFrame();
    EXPECT_TRUE(runtime->ShouldObserve(0x0012966C));
    DashFrame(false);
    EXPECT_FALSE(runtime->ShouldObserve(0x0012966C));
}

// The sites have two different conditions. 0x0012966C is observed while a dash is active, but
// 0x00251B40 and 0x00251D34 also need a multiplier other than 1, so the first frame of a dash
// leaves them to the game.
TEST_F(TopScreenDashTest, AMultiplierOfOneLeavesTheTurnAndMoveSitesAlone) {
    DashFrame();  // the first frame: active, multiplier 1
    EXPECT_TRUE(runtime->ShouldObserve(0x0012966C));
    EXPECT_FALSE(runtime->ShouldObserve(0x00251B40));
    EXPECT_FALSE(runtime->ShouldObserve(0x00251D34));
    EXPECT_FALSE(Step(0x00251D34));
    DashFrame();
    EXPECT_TRUE(runtime->ShouldObserve(0x00251B40));
    EXPECT_TRUE(runtime->ShouldObserve(0x00251D34));
    // The option is read when the sites are asked, so switching it off silences them at once,
    // without another dash frame.
    runtime->config.roll_dash = false;
    EXPECT_FALSE(runtime->ShouldObserve(0x00251B40));
    EXPECT_FALSE(runtime->ShouldObserve(0x0012966C));
}

TEST_F(TopScreenDashTest, TheSpeedSitesScaleTheGamesSpeedBySpeedMultiplier) {
    DashFrame();
    // The second frame is needed because the first has multiplier 1, at which the move and turn
    // sites do nothing.
    DashFrame();
    ASSERT_EQ(runtime->DashSpeedMultiplier(), 1.425f);
    ASSERT_TRUE(Step(0x0012966C));
    EXPECT_EQ(guest.r[15], 0x00129680u);

    const std::uint32_t actor = image.Allocate(256);
    const std::uint32_t speeds = image.Allocate(1024);
    const std::uint32_t input = image.Allocate(64);
    // The move site reads the game's speed at +540 and scales it: 4.0 times 1.425 is 5.7, expected
    // both in the actor at +108 and in s0.
    image.WriteFloat(speeds + 540, 4.0f);
    image.Write16(input + 32, 0x1234);
    guest.r[4] = actor;
    guest.r[6] = speeds;
    guest.r[7] = input;
    ASSERT_TRUE(Step(0x00251D34));
    EXPECT_EQ(image.Read32(actor + 108), Bits(4.0f * 1.425f));
    // The upper half of the word at +52 is the halfword at +54 in little-endian memory. The angle
    // from input +32 is copied there, the same field that the turn rows below use as the facing.
    EXPECT_EQ(image.Read32(actor + 52) >> 16, 0x1234u);
    EXPECT_EQ(guest.vfp[0], Bits(4.0f * 1.425f));
    EXPECT_EQ(guest.r[0], actor);
    EXPECT_EQ(guest.r[14], 0x00251D4Cu);
    // The site also stands in for the game's call: it sets the return address to 0x00251D4C and
    // continues in the called function at 0x0035FB14.
    EXPECT_EQ(guest.r[15], 0x0035FB14u);
    EXPECT_EQ(result.detail, 0x00251D34u);

    // The magnitude is the shortest way round a 16-bit circle, so 0xF000 and 0x1000 are 0x2000
    // apart. Up to and including 0x6000 the game goes on at 0x00251B80, above that at 0x00251B64.
    // The last row needs more than 16 signed bits: the difference is -0x8000, and its magnitude
    // 0x8000 does not fit an int16_t.
    struct Turn {
        std::uint16_t target;
        std::uint16_t facing;
        std::uint32_t magnitude;
        std::uint32_t next;
    };
    const Turn turns[] = {
        {0x1000, 0x7000, 0x6000, 0x00251B80},
        {0x1000, 0x7001, 0x6001, 0x00251B64},
        {0xF000, 0x1000, 0x2000, 0x00251B80},  // across the wrap
        {0x8000, 0x0000, 0x8000, 0x00251B64},
    };
    for (const Turn& turn : turns) {
        SCOPED_TRACE(turn.magnitude);
        image.Write16(input + 32, turn.target);
        image.Write16(actor + 54, turn.facing);
        // The condition flags start clear, so the ones checked below must come from this step and
        // not from the row before.
        guest.cpsr = 0x0000001F;
        ASSERT_TRUE(Step(0x00251B40));
        EXPECT_EQ(guest.r[0], turn.magnitude);
        // The target is sign-extended into r9, so 0xF000 arrives as 0xFFFFF000.
        EXPECT_EQ(guest.r[9], static_cast<std::uint32_t>(static_cast<std::int16_t>(turn.target)));
        EXPECT_EQ(guest.vfp[23], Bits(4.0f * 1.425f));
        // The game's code after the site may still test the flags, so they must be what a compare
        // of the magnitude with 0x6000 leaves. At exactly 0x6000 that means Z and C set.
        EXPECT_EQ(guest.cpsr & kCpsrNzcvMask, CompareNzcv(turn.magnitude, 0x6000));
        EXPECT_EQ(guest.r[15], turn.next);
    }
    EXPECT_EQ(runtime->Stats().dash_speed_applications, 5u);
    // The input pointer now leads to an address the turn cannot be read from. The site has to
    // throw instead of turning with a made-up angle.
    guest.r[7] = 0x00000400;
    try {
        Step(0x00251B40);
        ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "TopScreen roll dash cannot read the turn");
    }
}

// The selector is the halfword at timing +96: 434 is the game's value and 457 the dash's. The
// second dash frame finds 457 already there and must not take it for the original, or the 434
// would be lost.
TEST_F(TopScreenDashTest, TheDashSwapsTheGamesDashSelectorAndPutsItBack) {
    DashFrame();
    EXPECT_EQ(image.Read32(timing + 96) & 0xFFFF, 457u);
    DashFrame();
    EXPECT_EQ(image.Read32(timing + 96) & 0xFFFF, 457u);
    runtime->config.roll_dash = false;
    EXPECT_TRUE(runtime->ShouldObserve(0x001E1B54)) << "the swap must be put back";
    // The frame site stays observed with the option off for this one purpose. Once the 434 is back
    // nothing is pending, and the site goes quiet.
    DashFrame();  // the option off: no query, the dash ends
    EXPECT_EQ(image.Read32(timing + 96) & 0xFFFF, 434u);
    EXPECT_FALSE(runtime->ShouldObserve(0x001E1B54));

    // A selector the game set to 457 itself is not the runtime's to put back.
    runtime->config.roll_dash = true;
    image.Write16(timing + 96, 457);
    DashFrame();
    DashFrame(false);
    // The runtime made no swap here, so ending the dash has nothing to undo. Writing 434 would
    // overwrite the game's own choice.
    EXPECT_EQ(image.Read32(timing + 96) & 0xFFFF, 457u);
}

// The dash roll site over an installed archive: the hero dashing with dash kind 2 (animation 296, slot 6).
class TopScreenDashRollTest : public TopScreenDashTest {
protected:
    void SetUp() override {
        // The archive is written and its path set before the parent's SetUp, which has to find the
        // path in place. The two entry names also show that the .qanm ending is optional.
        archiveFile = std::make_unique<WexorTestSupport::TemporaryFile>(
            WexorTestSupport::WriteTavikArchive({{"adult/ft_dash.qanm", WexorTestSupport::TavikQanm(64, 1)},
                                                 {"child/nml_dash", WexorTestSupport::TavikQanm(32, 2)}}));
        archivePath = archiveFile->Path();
        TopScreenDashTest::SetUp();
        image.Write32(context + 23540, 10);
        // The 40 pool entries here and the 25 bones below are the largest values that still allow
        // a blend; the failure rows further down go one above each.
        image.Write32(context + 13332, 40);
        image.Write8(hero + 712, 25);
        // This byte and the values at +636, +716 and +8788 are all different, so each can be
        // recognised again in the arguments of the blend calls.
        image.Write8(hero + 725, 0x5A);
        image.Write32(hero + 636, 0x0000B00B);
        image.WriteFloat(hero + 716, 0.75f);
        image.WriteFloat(hero + 8788, 2.0f);
        // The game's own animation 296: its last frame number (28) at +16 past the offset at +20.
        ownAnimation = image.Allocate(64);
        // The offset 8 is added to the fixed 16, which puts the last frame number at +24, where
        // the next line writes it.
        image.Write32(ownAnimation + 20, 8);
        image.Write32(ownAnimation + 24, 28);
        image.Write32(animations + 4 * 296, ownAnimation);
        guest.r[4] = hero;
        guest.r[8] = 296;
        guest.r[9] = context;
        guest.vfp[0] = Bits(1.0f);
    }

    // The roll site of one game frame.
    GuestRoutineCallRun Roll(std::int32_t frame) {
        image.Write32(context + 23540, static_cast<std::uint32_t>(frame));
        // An earlier roll leaves the registers changed, so all the inputs of the site are set
        // again. The stack and thread pointers matter most, because a running phase is tied to
        // both.
        guest.r[13] = kSp;
        guest.thread_pointer = kThread;
        guest.r[4] = hero;
        guest.r[8] = 296;
        guest.r[9] = context;
        guest.vfp[0] = Bits(1.0f);
        GuestRoutineCallScript script;
        script.stackWords = 3;
        // Each call returns 0xC000 plus its own index, so a register holding 0xC001 is known to
        // carry the second call's result.
        script.result = [](std::size_t call) { return 0x0000C000u + static_cast<std::uint32_t>(call); };
        return Run(0x002BE8B0, script);
    }

    std::unique_ptr<WexorTestSupport::TemporaryFile> archiveFile;
    std::uint32_t ownAnimation = 0;
};

TEST_F(TopScreenDashRollTest, SwitchingToTheReplacementCrossFadesThroughTheBlendPhases) {
    // Frame 10 before the dash: the game's animation at the plain rate, straight back to the game.
    GuestRoutineCallRun run = Roll(10);
    ASSERT_TRUE(run.faults.empty()) << run.faults.front();
    // Without a fade the runtime makes no call of its own. It enters the animation step at
    // 0x002DD8B0 with the return address behind the site, so the game carries on without coming
    // back here.
    EXPECT_TRUE(run.resumed);
    EXPECT_EQ(run.resumePc, 0x002DD8B0u);
    EXPECT_EQ(guest.r[14], 0x002BE8BCu);
    EXPECT_EQ(guest.vfp[0], Bits(1.0f));

    DashFrame();
    ASSERT_TRUE(runtime->TavikExtActive());
    // With a replacement animation installed the rate is 0.8; without an archive it is 1.425.
    EXPECT_EQ(runtime->DashAnimationRate(), 0.8f);

    // Frame 11 with the replacement: a cross-fade from the game's animation.
    run = Roll(11);
    ASSERT_TRUE(run.faults.empty()) << run.faults.front();
    // In numbers: the weight is 1 - 0.5/6 = 0.9167, the step rate 0.8 and the ratio 1.25, so the
    // rate is 0.8 * (0.9167 * 0.25 + 1) = 0.9833. The fade thus starts close to the old rate of
    // 1.0 and nears 0.8 as the weight falls. The results are compared bit by bit, so the order of
    // the operations matters.
    const float weight = 1.0f - 0.5f * (1.0f / 6.0f);
    const float stepRate = 1.0f * 0.8f;
    const float ratio = 1.0f / stepRate;  // the last frame's rate over this one's
    const float rate = stepRate * (weight * (ratio - 1.0f) + 1.0f);
    // The four calls are the phases of one fade: the animation step, a pool call, the pose of the
    // blend source, and a second pool call.
    ASSERT_EQ(run.calls.size(), 4u);
    EXPECT_EQ(run.calls[0].function, 0x002DD8B0u);
    EXPECT_EQ(run.calls[0].args[0], hero);
    EXPECT_EQ(run.calls[0].args[1], context);
    EXPECT_EQ(run.calls[0].s[0], Bits(rate));
    // The return address is the site itself, which is how the next phase gets control after the
    // call.
    EXPECT_EQ(run.calls[0].lr, 0x002BE8B0u);
    EXPECT_EQ(run.calls[1].function, 0x00324154u);
    EXPECT_EQ(run.calls[1].args[0], context + 13328);
    EXPECT_EQ(run.calls[1].args[1], hero + 596);
    EXPECT_EQ(run.calls[1].sp, kSp);
    EXPECT_EQ(run.calls[2].function, 0x002BD9ECu);
    EXPECT_EQ(run.calls[2].args[0], 0x0000C001u) << "the pool call's result";
    EXPECT_EQ(run.calls[2].args[1], 0x0000B00Bu);
    EXPECT_EQ(run.calls[2].args[2], animations + 4 * 296) << "the game's animation is the blend source";
    EXPECT_EQ(run.calls[2].args[3], 25u);
    // 29 is the last frame number 28 plus one, and 2.0 comes from hero +8788. The product is left
    // unsimplified because rounding could make its bits differ from those of 2.0.
    EXPECT_EQ(run.calls[2].s[0], Bits(29.0f * (1.0f / 29.0f) * 2.0f));
    // The stack pointer is lowered by 32 bytes for this call to hold its stack arguments: the
    // blend buffer, the byte from hero +725 and a 0. The next call must see the old value again.
    EXPECT_EQ(run.calls[2].sp, kSp - 32);
    EXPECT_EQ(run.calls[2].stack, (std::vector<std::uint32_t>{0x06210000, 0x5A, 0}));
    EXPECT_EQ(run.calls[3].function, 0x00324154u);
    EXPECT_EQ(run.calls[3].sp, kSp);
    // The pose blend goes back to the game's code after the site.
    EXPECT_TRUE(run.resumed);
    EXPECT_EQ(run.resumePc, 0x002C3814u);
    EXPECT_EQ(guest.r[14], 0x002BE8BCu);
    // r0 carries the second pool call's result, followed by the bone count, the float from hero
    // +716 as raw bits, and the blend buffer.
    EXPECT_EQ(guest.r[0], 0x0000C003u);
    EXPECT_EQ(guest.r[1], 25u);
    EXPECT_EQ(guest.r[2], Bits(0.75f));
    EXPECT_EQ(guest.r[3], 0x06210000u);
    EXPECT_EQ(guest.vfp[0], Bits(weight));
    EXPECT_EQ(guest.r[13], kSp);
    EXPECT_FALSE(runtime->Busy());
    EXPECT_EQ(runtime->Stats().dash_blends, 1u);
    EXPECT_EQ(runtime->Stats().dash_blend_poses, 1u);
    // The buffer holds pose data that guest code writes, so it is mapped writable but not
    // executable.
    EXPECT_TRUE(image.Memory().IsWritable(0x06210000, 4096));
    EXPECT_FALSE(image.Memory().IsExecutable(0x06210000, 4096));

    // A gap of a frame ends the fade: no phases.
    run = Roll(13);
    EXPECT_EQ(run.calls.size(), 0u);
    EXPECT_EQ(run.resumePc, 0x002DD8B0u);
    EXPECT_EQ(guest.r[14], 0x002BE8BCu);
}

TEST_F(TopScreenDashRollTest, ABlendThatCannotRunEndsTheCrossFadeAfterTheStep) {
    // Each row breaks one condition of the blend. The animation step has already been called when
    // the blend is given up, so it must not run twice: the guest resumes behind the site with the
    // step's result.
    struct Row {
        const char* name;
        void (*damage)(TopScreenDashRollTest&);
    };
    const Row rows[] = {
        {"a blend source holding 0",
         [](TopScreenDashRollTest& rig) { rig.image.Write32(rig.animations + 4 * 296, 0); }},
        {"more than 40 pool entries", [](TopScreenDashRollTest& rig) { rig.image.Write32(rig.context + 13332, 41); }},
        {"more than 25 bones", [](TopScreenDashRollTest& rig) { rig.image.Write8(rig.hero + 712, 26); }},
        {"no blend buffer",
         [](TopScreenDashRollTest& rig) {
             // Another region already occupies the address of the blend buffer, so the runtime's
             // own mapping of it has to fail.
             ASSERT_TRUE(rig.image.Memory().MapRegion({"taken", 0x06210000, 4096, false, false, {}}));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The damage stays in the image and the runtime, so the whole rig is built again for each
        // row.
        TearDown();
        SetUp();
        row.damage(*this);
        Roll(10);
        DashFrame();
        testing::internal::CaptureStderr();
        const GuestRoutineCallRun run = Roll(11);
        const std::string printed = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(run.faults.empty()) << run.faults.front();
        ASSERT_EQ(run.calls.size(), 1u);
        EXPECT_TRUE(run.resumed);
        EXPECT_EQ(run.resumePc, 0x002BE8BCu);
        EXPECT_EQ(guest.r[0], 0x0000C000u) << "the step's own result goes on";
        // The phase must be closed even when the blend fails; otherwise the next roll would be
        // taken for the return of a call.
        EXPECT_FALSE(runtime->Busy());
        EXPECT_EQ(runtime->Stats().dash_blend_poses, 0u);
        if (std::string(row.name) == "no blend buffer") {
            EXPECT_EQ(printed, "TopScreen roll dash cannot map its blend buffer: guest memory regions overlap\n");
            // Never tried again.
            testing::internal::CaptureStderr();
            // Frame 12 follows directly on 11, so only the remembered failure keeps the message
            // from appearing a second time.
            Roll(12);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        }
    }
}

TEST_F(TopScreenDashRollTest, ReEntryFromAnotherCallerFails) {
    Roll(10);
    DashFrame();
    // The second pass resets the runtime to drop the phase left open by the first, then rolls
    // frame 12 so that frame 13 can start a new fade.
    for (const bool otherThread : {false, true}) {
        SCOPED_TRACE(otherThread ? "another thread" : "another stack");
        if (otherThread) {
            runtime->Reset();
            Roll(12);
            DashFrame();
        }
        image.Write32(context + 23540, otherThread ? 13 : 11);
        guest.r[13] = kSp;
        guest.thread_pointer = kThread;
        // A single step, unlike a full run, stops while the first call is still out. The return
        // address at the site shows that the runtime is waiting for it.
        ASSERT_TRUE(Step(0x002BE8B0));
        ASSERT_EQ(guest.r[14], 0x002BE8B0u) << "a fade started";
        // The phase keeps the site observed with the option off.
        runtime->config.roll_dash = false;
        // The called function will return to this address whatever the option says, so the site
        // must stay observed until the phase is over.
        EXPECT_TRUE(runtime->ShouldObserve(0x002BE8B0));
        EXPECT_TRUE(runtime->Busy());
        runtime->config.roll_dash = true;
        if (otherThread) {
            // Each pass changes just one of the two values, which proves that the thread and the
            // stack are both compared.
            guest.thread_pointer = kThread + 0x200;
        } else {
            guest.r[13] = kSp - 8;
        }
        try {
            Step(0x002BE8B0);
            ADD_FAILURE() << "no throw";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "TopScreen roll dash re-entry caller does not match");
        }
    }
}

TEST_F(TopScreenDashRollTest, TheAnimationQueryAnswersTheSlotWordOfTheAgeSet) {
    EXPECT_FALSE(runtime->ShouldObserve(0x0034807C));
    DashFrame();
    ASSERT_TRUE(runtime->TavikExtActive());
    // The adult words start at 0x06000080 and the child's 64 bytes later, with four bytes per
    // slot. Animation 296 is slot 6, so the adult answer is 0x06000098 and the child's 0x060000D8.
    // A child without its own ft_dash still gets an answer, but an adult gets none for nml_dash,
    // which exists for the child alone.
    struct Row {
        const char* name;
        bool child;
        std::uint32_t archiveObject;
        std::int32_t index;
        std::uint32_t answer;  // 0: none
    };
    const Row rows[] = {
        {"adult ft_dash", false, 0, 296, 0x06000080 + 4 * 6},
        {"adult without nml_dash", false, 0, 109, 0},
        {"child nml_dash", true, 0, 109, 0x06000080 + 4 * 1 + 64},
        {"child ft_dash from the adult", true, 0, 296, 0x06000080 + 4 * 6 + 64},
        {"not a dash animation", false, 0, 110, 0},
        {"no animation", false, 0, -1, 0},
        {"another archive", false, 0x08100000, 296, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        image.Write32(0x0058795C, row.child ? 1 : 0);
        DashFrame();
        guest.r[0] = row.archiveObject != 0 ? row.archiveObject : archive;
        guest.r[1] = static_cast<std::uint32_t>(row.index);
        // A marker: a query that is not answered must leave r3 as the game had it.
        guest.r[3] = 0x33;
        guest.r[14] = 0x00348800;
        const std::uint64_t before = runtime->Stats().tavik_ext_answers;
        EXPECT_EQ(Step(0x0034807C), row.answer != 0);
        if (row.answer == 0) {
            EXPECT_EQ(guest.r[3], 0x33u);
            continue;
        }
        EXPECT_EQ(guest.r[0], row.answer);
        EXPECT_EQ(guest.r[3], row.answer);
        // An answered query skips the game's lookup and returns straight to its caller.
        EXPECT_EQ(guest.r[15], 0x00348800u);
        EXPECT_EQ(runtime->Stats().tavik_ext_answers, before + 1);
    }
    // The hero's archive with another current entry is not answered.
    image.Write32(0x0058795C, 0);
    image.Write32(entries + 16, 581);
    guest.r[0] = archive;
    guest.r[1] = 296;
    EXPECT_FALSE(Step(0x0034807C));
}

TEST_F(TopScreenDashRollTest, TheRegionIsMappedOnceAndRewrittenWhenItsHashDiffers) {
    DashFrame();
    ASSERT_TRUE(image.Memory().IsMapped(0x06000000, 4096));
    const std::uint32_t magic = image.Read32(0x06000000);
    const std::uint32_t hash = image.Read32(0x06000004);
    EXPECT_EQ(magic, 0x58545354u);
    // A loaded state brought another image (another hash): it is written over after the reset.
    image.Write32(0x06000004, hash ^ 1);
    // This junk sits in the body of the image, so its disappearance shows that the whole image was
    // written again and not just the hash.
    image.Write32(0x06000100, 0xDEADBEEF);
    runtime->Reset();
    DashFrame();
    EXPECT_EQ(image.Read32(0x06000004), hash);
    EXPECT_NE(image.Read32(0x06000100), 0xDEADBEEFu);
    // The same image is left as it is.
    image.Write32(0x06000FF0, 0x1234);
    runtime->Reset();
    DashFrame();
    // The marker does not belong to the image. It survives because a matching hash stops the
    // rewrite, which keeps the words that guest code has saved in the region.
    EXPECT_EQ(image.Read32(0x06000FF0), 0x1234u);
    EXPECT_TRUE(runtime->TavikExtActive());
}

TEST_F(TopScreenDashRollTest, AResetRestoresTheAnimationWordsThatPointIntoTheImage) {
    DashFrame();
    // Guest code patched animations 296 (bit 6) and 139 (bit 11) and saved their words.
    image.Write32(0x06000008, archive);
    // This word has one bit per slot whose original animation word was saved, and the saved words
    // follow at 0x06000010, four bytes each. Slot 6 is therefore at 0x06000028.
    image.Write32(0x0600000C, (1u << 6) | (1u << 11) | (1u << 12));
    image.Write32(0x06000010 + 4 * 6, 0x0830AAAA);
    image.Write32(0x06000010 + 4 * 11, 0x0830BBBB);
    image.Write32(animations + 4 * 296, 0x06000098);
    image.Write32(animations + 4 * 139, 0x060000FC);
    image.Write32(animations + 4 * 360, 0x08300000);  // bit 12: no longer pointing into the image
    runtime->Reset();
    EXPECT_TRUE(runtime->ShouldObserve(0x001E1B54));
    // The restore must not depend on the option: the game's table would otherwise keep pointing
    // into the image.
    runtime->config.roll_dash = false;
    DashFrame();
    EXPECT_EQ(image.Read32(animations + 4 * 296), 0x0830AAAAu);
    EXPECT_EQ(image.Read32(animations + 4 * 139), 0x0830BBBBu);
    EXPECT_EQ(image.Read32(animations + 4 * 360), 0x08300000u);
    // The whole mask is cleared, bit 12 included. Its table word had already been replaced by the
    // game, so it is dropped without a write and the counter shows two restores.
    EXPECT_EQ(image.Read32(0x0600000C), 0u);
    EXPECT_EQ(runtime->Stats().tavik_ext_entry_restores, 2u);
    EXPECT_FALSE(runtime->ShouldObserve(0x001E1B54));

    // Without a hero archive the restore waits for one.
    image.Write32(0x0600000C, 1);
    runtime->Reset();
    // With no archive at hero +600 there is no table to write to. The mask keeps its bit and the
    // site stays observed, so a later frame can finish the work.
    image.Write32(hero + 600, 0);
    DashFrame();
    EXPECT_TRUE(runtime->ShouldObserve(0x001E1B54));
    EXPECT_EQ(image.Read32(0x0600000C), 1u);
}

TEST_F(TopScreenDashTest, WithoutAnArchiveTheLineIsPrintedOnceAndNoQueryIsAnswered) {
    testing::internal::CaptureStderr();
    DashFrame();
    DashFrame();
    // The reset does not forget that the line was printed, so the third dash frame stays silent.
    runtime->Reset();
    DashFrame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "TopScreen Tavik animations unavailable: vantri_tavik_ext.qar is not installed\n");
    EXPECT_EQ(runtime->LastError(), "vantri_tavik_ext.qar is not installed");
    EXPECT_FALSE(runtime->TavikExtActive());
    EXPECT_FALSE(runtime->ShouldObserve(0x0034807C));
    EXPECT_FALSE(image.Memory().IsMapped(0x06000000, 1));
    // The speed part of the option goes on.
    EXPECT_EQ(runtime->DashAnimationRate(), 1.425f);
}

class TopScreenDashArchiveFileTest : public TopScreenDashTest {
protected:
    // Left empty on purpose: each row has to set its archive path first and then calls the
    // parent's SetUp itself.
    void SetUp() override {}
};

TEST_F(TopScreenDashArchiveFileTest, UnreadableOrInvalidArchivesAreReportedWithTheirReason) {
    const std::filesystem::path missing = std::filesystem::temp_directory_path() / "wexor-no-such-archive.qar";
    // This file can be read but is no archive, so it leads to the format message instead of the
    // "cannot read" one.
    WexorTestSupport::TemporaryFile invalid(std::vector<std::uint8_t>(30, 7));
    // Larger than anything that can be mapped below the blend buffer (sparse: nothing is written).
    WexorTestSupport::TemporaryFile huge(
        WexorTestSupport::WriteTavikArchive({{"adult/ft_dash", WexorTestSupport::TavikQanm(16, 1)}}));
    // One byte over the 64 MiB limit. The size alone has it refused, although the content at its
    // start is a valid archive.
    std::filesystem::resize_file(huge.Path(), (64u << 20) + 1);
    WexorTestSupport::TemporaryFile largest(
        WexorTestSupport::WriteTavikArchive({{"adult/ft_dash", WexorTestSupport::TavikQanm(16, 1)}}));
    std::filesystem::resize_file(largest.Path(), 64u << 20);
    struct Row {
        std::filesystem::path path;
        std::string error;
    };
    const Row rows[] = {
        {missing, "cannot read " + missing.string()},
        {std::filesystem::temp_directory_path(), "cannot read " + std::filesystem::temp_directory_path().string()},
        {invalid.Path(), "vantri_tavik_ext.qar is not a QAR v1 archive"},
        {huge.Path(), "cannot read " + huge.Path().string()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path.string());
        archivePath = row.path;
        // The rig is built again for each row because the line is printed once per runtime, and a
        // reset would not bring it back.
        TopScreenDashTest::SetUp();
        testing::internal::CaptureStderr();
        DashFrame();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "TopScreen Tavik animations unavailable: " + row.error + "\n");
        EXPECT_EQ(runtime->LastError(), row.error);
        EXPECT_FALSE(runtime->TavikExtActive());
    }
    // 64 MiB exactly is read, and its animation installed.
    archivePath = largest.Path();
    TopScreenDashTest::SetUp();
    testing::internal::CaptureStderr();
    DashFrame();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // resize_file fills the added part with zeros, so this also shows that bytes after the
    // archive's own content do not spoil it.
    EXPECT_TRUE(runtime->TavikExtActive());
}

}  // namespace
