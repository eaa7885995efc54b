// The actor-visibility hook over a synthetic play state in real guest memory: whole update walks through the
// hook sequence, the widening without the extended draw distance, the distance patches on the read-only code
// image, the light overflow region and the small sites, and that no other PC is a site.

#include "game/hooks/actors/NativeActorVisibilityHook.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/hooks/NativeGameplayHooks.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using WexorNativeGame::NativeActorVisibilityState;
using WexorTestSupport::GuestImageBuilder;

// Hook PCs as the game's code places them.
constexpr std::uint32_t kFrameStart = 0x41633C;
constexpr std::uint32_t kWalkStart = 0x461904;
constexpr std::uint32_t kDecision = 0x461AC4;
constexpr std::uint32_t kUpdateReturn = 0x461BBC;
constexpr std::uint32_t kRemoval = 0x2D5F68;
constexpr std::uint32_t kRemovalReturn = 0x461D2C;
constexpr std::uint32_t kWalkEnd = 0x461EC8;
constexpr std::uint32_t kLightAllocation = 0x35BFB4;
constexpr std::uint32_t kDrawRoutine = 0x200000;

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

// A K1 play state: an identity view (depth = z, w = 1), the light-pool record with 10 lights in use, and the
// actors of the test in its lists. Culled actors sit just past the console's side (x = 11.3 with scale 10),
// inside a view widened 1.6 times.
struct Walk {
    GuestImageBuilder image;
    NativeActorVisibilityState state;
    wexor::recomp::a32::GuestState guest{};
    std::uint32_t play = 0;
    std::uint32_t record = 0;
    std::vector<std::uint32_t> actors;  // in walk order

    Walk() {
        play = image.BuildPlayState({});
        const float rows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
        for (std::uint32_t index = 0; index < 16; ++index) {
            image.WriteFloat(play + 0x5BB4 + 4 * index, rows[index]);
        }
        record = image.Allocate(16);
        image.Write32(record, 0x4000);
        image.Write32(record + 4, 0x5656A0);
        image.Write32(record + 8, 0x5656A0);
        image.Write32(record + 12, 0x5696A0 - 10 * 128);
        image.Write32(play, record);
        state.extended = true;
        state.horizontalExpansion = 1.6f;
        state.memory = &image.Memory();
        image.WriteCodeWord(0x3AF234, std::bit_cast<std::uint32_t>(2102500.0f));
        image.WriteCodeWord(0x3B3274, std::bit_cast<std::uint32_t>(1322500.0f));
    }

    // An actor in list `list` whose game sample (+0xEC) says what the game's culling saw.
    std::uint32_t Add(std::uint32_t list, float x, float z, std::uint32_t draw = kDrawRoutine, std::uint16_t id = 7) {
        const std::uint32_t actor = image.BuildActor(
            {.id = id, .category = static_cast<std::uint8_t>(list), .position = {x, 0.0f, z}, .draw = draw});
        const float sample[7] = {x, 0.0f, z, 1.0f, 1000.0f, 10.0f, 5.0f};
        for (std::uint32_t index = 0; index < 7; ++index) {
            image.WriteFloat(actor + 0xEC + 4 * index, sample[index]);
        }
        image.Write8(actor + 0x120, 1);  // the game culled it as outside
        image.PushActor(play, list, actor);
        return actor;
    }

    bool Hook(std::uint32_t pc) {
        return WexorNativeGame::ApplyNativeActorVisibilityHook(pc, guest, image.Memory(), state);
    }

    void Start() {
        ASSERT_TRUE(Hook(kFrameStart));
        guest.r[0] = play;
        guest.r[1] = play + 0x208C;
        guest.r[14] = 0x2E2CE0;
        ASSERT_TRUE(Hook(kWalkStart));
        // The chains hold the newest actor first.
        actors.clear();
        for (std::uint32_t list = 0; list < 12; ++list) {
            for (std::uint32_t actor = image.Read32(play + 0x209C + 8 * list); actor != 0;
                 actor = image.Read32(actor + 0x130)) {
                actors.push_back(actor);
            }
        }
    }

    // The game's culling decision for a culled actor; true when the hook let it through.
    bool Decide(std::uint32_t actor, std::uint32_t position) {
        guest.r[0] = 0;
        guest.r[1] = 0;
        guest.r[4] = actor;
        guest.r[5] = position;
        EXPECT_TRUE(Hook(kDecision));
        return guest.r[0] == 1;
    }

    void UpdateReturn(std::uint32_t actor, std::uint32_t position) {
        guest.r[4] = actor;
        guest.r[5] = position;
        EXPECT_TRUE(Hook(kUpdateReturn));
    }

    std::uint8_t Byte(std::uint32_t address) {
        std::uint8_t value = 0;
        EXPECT_TRUE(image.Memory().Read8(address, &value));
        return value;
    }
};

TEST(NativeActorVisibilityHook, AWalkExtends32Of40CulledActorsAndPutsEveryByteBack) {
    Walk walk;
    for (std::uint32_t index = 0; index < 40; ++index) {
        walk.Add(index % 12, 11.3f, 100.0f + static_cast<float>(index));
    }
    walk.Start();
    ASSERT_TRUE(walk.state.walkValid);
    ASSERT_EQ(walk.state.reservations.size(), 40u);
    EXPECT_EQ(walk.state.reserve, 40u);
    EXPECT_EQ(walk.state.lights, 11u);

    std::size_t shown = 0;
    bool removed = false;
    for (std::uint32_t position = 0; position < walk.actors.size(); ++position) {
        const std::uint32_t actor = walk.actors[position];
        walk.image.Write32(actor + 4, 0x40);  // stale flag bit the restore must clear (fade 0)
        walk.image.Write8(actor + 0x121, 7);
        const bool near = walk.image.Read32(actor + 0x30) < std::bit_cast<std::uint32_t>(132.0f);
        const bool extended = walk.Decide(actor, position);
        EXPECT_EQ(extended, near) << position;
        if (!extended) {
            walk.UpdateReturn(actor, position);
            continue;
        }
        ++shown;
        EXPECT_EQ(walk.guest.r[1], 2u);
        EXPECT_EQ(walk.Byte(actor + 0x120), 0);
        EXPECT_TRUE(WexorNativeGame::NativeActorVisibilityHasPendingRestore(walk.state));
        if (!removed) {
            removed = true;
            // Removed from inside the update: the restore waits for the call's return.
            walk.guest.r[1] = actor;
            walk.guest.r[14] = 0x461D2C;
            ASSERT_TRUE(walk.Hook(kRemoval));
            EXPECT_EQ(walk.Byte(actor + 0x120), 0);
            ASSERT_TRUE(walk.Hook(kRemovalReturn));
        } else {
            walk.UpdateReturn(actor, position);
        }
        EXPECT_FALSE(WexorNativeGame::NativeActorVisibilityHasPendingRestore(walk.state));
        EXPECT_EQ(walk.Byte(actor + 0x120), 1);
        EXPECT_EQ(walk.image.Read32(actor + 4), 0u);
        EXPECT_EQ(walk.Byte(actor + 0x121), 0);
    }
    EXPECT_EQ(shown, 32u);
    EXPECT_EQ(walk.state.extendedActors, 32u);
    EXPECT_EQ(walk.state.denied, 8);
    EXPECT_EQ(walk.state.reserve, 0u);

    testing::internal::CaptureStderr();
    ASSERT_TRUE(walk.Hook(kWalkEnd));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(walk.state.retained.size(), 32u);
    EXPECT_FALSE(walk.state.budgetActive);
    EXPECT_EQ(walk.state.walks, 1u);  // a walk with denials counts
    EXPECT_EQ(walk.state.invalidWalks, 0u);
    EXPECT_NE(log.find("KESTROWE_ACTOR_VISIBILITY_BUDGET walks=1 epoch=1 denied=8 valid=1 lights=11 previous=0 "
                       "peak=11 budget=120 reserve=4 retained=32\n"),
              std::string::npos)
        << log;
}

TEST(NativeActorVisibilityHook, RetainedActorsComeFirstInTheNextWalk) {
    Walk walk;
    for (std::uint32_t index = 0; index < 40; ++index) {
        walk.Add(0, 11.3f, 100.0f + static_cast<float>(index));
    }
    // Last walk extended the farthest actor (walked first: the newest is the head).
    walk.Start();
    const std::uint32_t farthest = walk.actors.front();
    walk.state.retained.push_back({(static_cast<std::uint64_t>(farthest) << 16) | 7, 0});
    walk.Start();
    EXPECT_TRUE(walk.Decide(farthest, 0));
    // The 32nd nearest (z = 131) lost its place to it.
    EXPECT_FALSE(walk.Decide(walk.actors[40 - 32], 40 - 32));
    EXPECT_TRUE(walk.Decide(walk.actors[40 - 31], 40 - 31));
}

TEST(NativeActorVisibilityHook, AFadingActorKeepsItsFadeAndSecondaryByteAndGetsFlagBit0x40) {
    Walk walk;
    const std::uint32_t actor = walk.Add(3, 0.0f, 2000.0f);  // beyond the game's forward distance, not the deepened one
    walk.image.Write8(actor + 0x120, 2);
    walk.image.Write8(actor + 0x19E, 10);
    walk.image.Write8(actor + 0x121, 7);
    walk.image.Write32(actor + 4, 0x1);
    walk.Start();
    ASSERT_TRUE(walk.Decide(actor, 0));
    EXPECT_EQ(walk.Byte(actor + 0x120), 0);
    EXPECT_EQ(walk.Byte(actor + 0x19E), 8);  // the saved fade 9, one step lower while shown
    walk.image.Write8(actor + 0x19E, 6);     // the game's own fade moves on during the update
    walk.UpdateReturn(actor, 0);
    EXPECT_EQ(walk.Byte(actor + 0x120), 2);
    EXPECT_EQ(walk.Byte(actor + 0x19E), 9);
    EXPECT_EQ(walk.Byte(actor + 0x121), 7);  // no init routine, a draw routine and a fade: kept
    EXPECT_EQ(walk.image.Read32(actor + 4), 0x41u);
    ASSERT_TRUE(walk.Hook(kWalkEnd));
    ASSERT_EQ(walk.state.retained.size(), 1u);
    EXPECT_EQ(walk.state.retained[0].fade, 6);  // read back before the restore wrote the saved fade
    EXPECT_EQ(walk.state.walks, 0u);            // a clean walk is not counted
}

TEST(NativeActorVisibilityHook, AnUnbudgetedDrawRoutineAnywhereAbortsTheFramesExtension) {
    Walk walk;
    const std::uint32_t culled = walk.Add(0, 11.3f, 100.0f);
    walk.Add(11, 0.0f, 100.0f, 0x228A34);
    testing::internal::CaptureStderr();
    for (std::uint64_t frame = 1; frame <= 4; ++frame) {
        walk.Start();
        EXPECT_FALSE(walk.state.walkValid);
        EXPECT_FALSE(walk.Decide(culled, 0));
        EXPECT_EQ(walk.Byte(culled + 0x120), 1);
        ASSERT_TRUE(walk.Hook(kWalkEnd));
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(walk.state.invalidWalks, 4u);
    EXPECT_EQ(walk.state.budgetDenied, 4u);
    // Logged at walk counts 1, 2 and 4.
    EXPECT_EQ(Count(log, "KESTROWE_ACTOR_VISIBILITY_BUDGET"), 3u) << log;
    EXPECT_NE(log.find("walks=2 epoch=2 denied=1 valid=0"), std::string::npos) << log;
    EXPECT_NE(log.find("walks=4 epoch=4 "), std::string::npos) << log;
    EXPECT_EQ(log.find("walks=3 "), std::string::npos) << log;
}

TEST(NativeActorVisibilityHook, BrokenWalksAreNeverExtended) {
    const struct {
        const char* name;
        void (*breakIt)(Walk&);
    } cases[] = {
        {"a cycle", [](Walk& walk) { walk.image.Write32(walk.actors.back() + 0x130, walk.actors.front()); }},
        {"an unreadable actor", [](Walk& walk) { walk.image.Write32(walk.actors.back() + 0x130, 0x20000000); }},
        {"an actor at the top of the address space",
         [](Walk& walk) { walk.image.Write32(walk.actors.back() + 0x130, 0xFFFFFF00u); }},
        {"another caller", [](Walk& walk) { walk.guest.r[14] = 0x2E2CE4; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Walk walk;
        walk.Add(0, 11.3f, 100.0f);
        walk.Add(0, 11.3f, 110.0f);
        walk.Start();
        ASSERT_TRUE(walk.state.walkValid);
        c.breakIt(walk);
        walk.guest.r[0] = walk.play;
        ASSERT_TRUE(walk.Hook(kWalkStart));
        EXPECT_FALSE(walk.state.walkValid);
        EXPECT_FALSE(walk.Decide(walk.actors.front(), 0));
    }
}

TEST(NativeActorVisibilityHook, WithoutTheLightBudgetNoCulledActorIsExtended) {
    Walk walk;
    const std::uint32_t actor = walk.Add(0, 11.3f, 100.0f);
    walk.state.memory = nullptr;  // no overflow region: 116 lights at most
    walk.image.Write32(walk.record + 12, 0x5696A0 - 117 * 128);
    walk.Start();
    ASSERT_TRUE(walk.state.walkValid);
    EXPECT_FALSE(walk.Decide(actor, 0));
    EXPECT_EQ(walk.state.budgetDenied, 1u);
    walk.image.Write32(walk.record + 12, 0x5696A0 - 115 * 128);  // 115 + the reserve of 1
    EXPECT_TRUE(walk.Decide(actor, 0));
}

TEST(NativeActorVisibilityHook, WideningAloneShowsCulledActorsWithoutBudgetAndRewritesTheirClass) {
    Walk walk;
    walk.state.extended = false;
    const std::uint32_t inside = walk.Add(0, 11.3f, 100.0f);
    const std::uint32_t outside = walk.Add(0, 30.0f, 100.0f);
    const std::uint32_t beyond = walk.Add(0, 0.0f, 2000.0f);
    walk.image.Write8(beyond + 0x120, 2);
    walk.image.Write8(outside + 0x120, 0);  // a stale class the test rewrites
    // No walk start: the volume comes from R7 − 0x2000.
    walk.guest.r[7] = walk.play + 0x2000;
    EXPECT_TRUE(walk.Decide(inside, 0));
    EXPECT_EQ(walk.Byte(inside + 0x120), 0);
    EXPECT_FALSE(walk.Decide(outside, 1));
    EXPECT_EQ(walk.Byte(outside + 0x120), 1);
    EXPECT_FALSE(walk.Decide(beyond, 2));
    EXPECT_EQ(walk.Byte(beyond + 0x120), 2);
    EXPECT_EQ(walk.state.extendedActors, 1u);
    EXPECT_FALSE(WexorNativeGame::NativeActorVisibilityHasPendingRestore(walk.state));
    // At the console's own width nothing changes.
    walk.state.horizontalExpansion = 1.0f;
    walk.image.Write8(inside + 0x120, 1);
    EXPECT_FALSE(walk.Decide(inside, 0));
    EXPECT_EQ(walk.Byte(inside + 0x120), 1);
}

TEST(NativeActorVisibilityHook, AStateLoadForgetsTheWalk) {
    Walk walk;
    const std::uint32_t actor = walk.Add(0, 11.3f, 100.0f);
    walk.Start();
    ASSERT_TRUE(walk.Decide(actor, 0));
    ASSERT_TRUE(WexorNativeGame::NativeActorVisibilityHasPendingRestore(walk.state));
    WexorNativeGame::ResetNativeActorVisibilityAfterStateLoad(walk.state);
    EXPECT_FALSE(WexorNativeGame::NativeActorVisibilityHasPendingRestore(walk.state));
    EXPECT_TRUE(walk.state.reservations.empty());
    EXPECT_FALSE(walk.state.budgetActive);
    EXPECT_FALSE(walk.state.cachedVolumeValid);
    EXPECT_EQ(walk.state.epoch, 0u);
    EXPECT_EQ(walk.state.lights, 0u);
    EXPECT_EQ(walk.state.extendedActors, 1u);  // the run's counters stay
    EXPECT_TRUE(walk.state.extended);
}

// The block-entry policy passes the hook over at every PC outside kNativeActorVisibilityHookPcs, so the hook
// must act at exactly those: every word-aligned PC of the code image, over a started walk whose state and
// registers a stray site would change.
TEST(NativeActorVisibilityHook, ItActsAtItsListedPcsAndNowhereElse) {
    Walk walk;
    walk.Add(0, 11.3f, 100.0f);
    walk.Start();
    const auto& listed = WexorNativeGame::kNativeActorVisibilityHookPcs;
    const wexor::recomp::a32::GuestState guest = walk.guest;
    const std::uint32_t epoch = walk.state.epoch;
    const std::size_t reservations = walk.state.reservations.size();
    std::size_t acted = 0;
    for (std::uint32_t pc = 0x00100000; pc < 0x00500000; pc += 4) {
        if (std::binary_search(listed.begin(), listed.end(), pc)) {
            continue;  // the listed sites act on the walk; their own tests cover them
        }
        if (WexorNativeGame::ApplyNativeActorVisibilityHook(pc, walk.guest, walk.image.Memory(), walk.state)) {
            ++acted;
        }
    }
    EXPECT_EQ(acted, 0u);
    EXPECT_EQ(std::memcmp(&guest, &walk.guest, sizeof guest), 0);
    EXPECT_EQ(walk.state.epoch, epoch);
    EXPECT_EQ(walk.state.reservations.size(), reservations);
    for (const std::uint32_t pc : listed) {
        wexor::recomp::a32::GuestState scratch = walk.guest;
        NativeActorVisibilityState copy = walk.state;
        EXPECT_TRUE(WexorNativeGame::ApplyNativeActorVisibilityHook(pc, scratch, walk.image.Memory(), copy))
            << std::hex << pc;
    }
}

}  // namespace
