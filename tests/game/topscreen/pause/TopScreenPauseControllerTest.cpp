// The pause controller update: its action with the route inactive and active, the fade that starts at
// renderer phase 8 and ends at 1.0 on step 20, and the reads of its inputs.
#include "game/topscreen/pause/TopScreenPauseController.h"

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/guest/memory/NativeA32Memory.h"

namespace {

using WexorNativeGame::NativeA32Memory;
using WexorNativeGame::TopScreenPauseControllerAction;
using WexorNativeGame::TopScreenPauseControllerInputs;
using WexorNativeGame::TopScreenPauseControllerState;

// Both addresses lie clear of the fixed pages that the input reader uses, so these regions can be
// mapped beside them.
constexpr std::uint32_t kRenderer = 0x00600000;
constexpr std::uint32_t kBlocks = 0x00610000;
// Offsets of the 14 floats that the fade writes in the renderer. They step by 0x3C in two runs,
// 0x54 to 0x108 and 0x234 to 0x450; the jump between the runs is five steps, so four places there
// are not checked.
constexpr std::uint32_t kFields[] = {0x54,  0x90,  0xCC,  0x108, 0x234, 0x270, 0x2AC,
                                     0x2E8, 0x324, 0x360, 0x39C, 0x3D8, 0x414, 0x450};

// Guest memory hands out integer words, so the bits are reinterpreted rather than converted:
// 0x3F800000 becomes 1.0f.
float ReadFloat(NativeA32Memory& memory, std::uint32_t address) {
    std::uint32_t bits = 0;
    memory.Read32(address, &bits);
    return std::bit_cast<float>(bits);
}

TEST(TopScreenPauseControllerTest, ActionsFollowTheRouteTheSceneAndTheRendererPhase) {
    // Nothing is mapped, since no row reaches phase 8 and a row without a fade must succeed
    // without guest memory.
    NativeA32Memory memory;
    struct Case {
        const char* name;
        bool routeActive;
        bool scenePresent;
        std::uint8_t sceneState;
        std::uint32_t pauseState;
        bool alternate;
        std::uint32_t renderer;
        std::uint8_t phase;
        TopScreenPauseControllerAction action;
    };
    using enum TopScreenPauseControllerAction;
    // Each row that skips isolates its cause. The first keeps the alternate viewport open to show
    // that scene state 7 wins over it, and the active scene 7 row has a renderer in phase 1, which
    // would otherwise run the update. With the route active, phases 1 and 2 run and their
    // neighbours 0 and 3 skip.
    const Case cases[] = {
        {"inactive, scene 7", false, true, 7, 4, true, kRenderer, 1, SkipUpdate},
        {"inactive, alternate viewport", false, true, 3, 4, true, kRenderer, 1, RunUpdateThenDrawAlternate},
        {"inactive, pause state 4 without the gates", false, true, 3, 4, false, kRenderer, 1, RunUpdate},
        {"inactive, no scene", false, false, 0, 4, true, kRenderer, 1, RunUpdate},
        {"active, scene 7", true, true, 7, 0, false, kRenderer, 1, SkipUpdate},
        {"active, no renderer", true, true, 3, 0, false, 0, 0, SkipUpdate},
        {"active, phase 0", true, true, 3, 0, false, kRenderer, 0, SkipUpdate},
        {"active, phase 1", true, true, 3, 0, false, kRenderer, 1, RunUpdate},
        {"active, phase 2", true, true, 3, 0, false, kRenderer, 2, RunUpdate},
        {"active, phase 3", true, true, 3, 0, false, kRenderer, 3, SkipUpdate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TopScreenPauseControllerInputs inputs;
        inputs.draw.scene_present = c.scenePresent;
        inputs.draw.scene_state = c.sceneState;
        inputs.draw.pause_state = c.pauseState;
        inputs.draw.alternate_gate = c.alternate;
        inputs.draw.alternate_open = c.alternate;
        inputs.pause_renderer = c.renderer;
        inputs.renderer_phase = c.phase;
        TopScreenPauseControllerState state;
        // Inactive rows begin in the middle of a fade, at step 7, and must come out reset. Active
        // rows begin clean and must stay so, because none of them is in phase 8.
        state.fading = !c.routeActive;
        state.fade_step = c.routeActive ? 0 : 7;
        // None of the rows expects 9, so an action that was left unwritten fails the comparison.
        auto action = static_cast<TopScreenPauseControllerAction>(9);
        std::string error;
        ASSERT_TRUE(
            WexorNativeGame::ResolveTopScreenPauseController(memory, inputs, c.routeActive, &state, &action, &error))
            << error;
        EXPECT_EQ(action, c.action);
        EXPECT_FALSE(state.fading);
        EXPECT_EQ(state.fade_step, 0);
    }
    std::string error;
    EXPECT_FALSE(WexorNativeGame::ResolveTopScreenPauseController(memory, {}, true, nullptr, nullptr, &error));
    EXPECT_EQ(error, "missing TopScreen pause-controller output");
}

TEST(TopScreenPauseControllerTest, FadeStartsAtPhaseEightAndReachesOneAtStepTwentyOnce) {
    NativeA32Memory memory;
    ASSERT_TRUE(memory.MapRegion({"renderer", kRenderer, 0x1000, true, false, {}}));
    ASSERT_TRUE(memory.MapRegion({"blocks", kBlocks, 0x1000, true, false, {}}));
    // The words at 0x5C4 and 0x5C8 of the renderer point to further colour blocks, which fade
    // along with the renderer's own fields.
    ASSERT_TRUE(memory.Write32(kRenderer + 0x5C4, kBlocks));
    ASSERT_TRUE(memory.Write32(kRenderer + 0x5C8, 0));  // a missing block is skipped
    TopScreenPauseControllerInputs inputs;
    inputs.draw.scene_present = true;
    inputs.draw.scene_state = 3;
    inputs.pause_renderer = kRenderer;
    inputs.renderer_phase = 8;
    TopScreenPauseControllerState state;
    TopScreenPauseControllerAction action{};
    std::string error;
    // The first pass sees phase 8 and begins the fade; later passes see phase 9. The step goes up
    // by one per call and the update is skipped meanwhile, the twentieth call included.
    for (int step = 1; step <= 20; ++step) {
        ASSERT_TRUE(WexorNativeGame::ResolveTopScreenPauseController(memory, inputs, true, &state, &action, &error))
            << error;
        EXPECT_EQ(action, TopScreenPauseControllerAction::SkipUpdate);
        EXPECT_EQ(state.fade_step, step);
        inputs.renderer_phase = 9;  // fading stays on once begun
    }
    // The comparison is exact: after 20 steps of 0.05 the fields must hold 1.0f itself, not a
    // value close to it.
    for (const std::uint32_t field : kFields) {
        EXPECT_EQ(ReadFloat(memory, kRenderer + field), 1.0f) << std::hex << field;
    }
    EXPECT_EQ(ReadFloat(memory, kBlocks + 0xFC), 1.0f);

    // One finished field is cleared by hand. If the update applied the last step once more, this
    // field would return to 1.0.
    ASSERT_TRUE(memory.Write32(kRenderer + 0x54, 0));
    inputs.renderer_phase = 1;
    ASSERT_TRUE(WexorNativeGame::ResolveTopScreenPauseController(memory, inputs, true, &state, &action, &error));
    EXPECT_EQ(state.fade_step, 20);
    EXPECT_EQ(ReadFloat(memory, kRenderer + 0x54), 0.0f) << "not applied again";
    EXPECT_EQ(action, TopScreenPauseControllerAction::RunUpdate);

    // Step 1 writes 0.05; a colour block that is not mapped stops the fade before any write.
    ASSERT_TRUE(WexorNativeGame::ApplyTopScreenPauseControllerFade(memory, kRenderer, 1, &error));
    EXPECT_EQ(ReadFloat(memory, kRenderer + 0x450), 0.05f);
    // Step 4 would write 0.2. The renderer's fields are mapped and writable, so 0x450 still
    // holding 0.05 shows that the block pointers are checked before the first field is written.
    ASSERT_TRUE(memory.Write32(kRenderer + 0x5C8, 0x00900000));
    EXPECT_FALSE(WexorNativeGame::ApplyTopScreenPauseControllerFade(memory, kRenderer, 4, &error));
    EXPECT_EQ(error, "cannot preflight TopScreen controller color fade");
    EXPECT_EQ(ReadFloat(memory, kRenderer + 0x450), 0.05f);
    // A renderer address of 0 means there is nothing to fade and counts as success.
    EXPECT_TRUE(WexorNativeGame::ApplyTopScreenPauseControllerFade(memory, 0, 4, &error));
}

TEST(TopScreenPauseControllerTest, InputsReadTheRendererAndItsPhase) {
    NativeA32Memory memory;
    // The scene pointer in these pages stays 0, so no scene record has to be mapped.
    for (const std::uint32_t page :
         {0x00504000u, 0x00506000u, 0x0050A000u, 0x0050B000u, 0x00587000u, 0x00588000u, 0x005C3000u, 0x005C4000u}) {
        ASSERT_TRUE(memory.MapRegion({"page " + std::to_string(page), page, 0x1000, true, false, {}}));
    }
    TopScreenPauseControllerInputs inputs;
    std::string error;
    ASSERT_TRUE(WexorNativeGame::ReadTopScreenPauseControllerInputs(memory, &inputs, &error)) << error;
    // A null renderer pointer is a valid state: the read succeeds and reports phase 0 without
    // following the pointer.
    EXPECT_EQ(inputs.pause_renderer, 0u);
    EXPECT_EQ(inputs.renderer_phase, 0);

    ASSERT_TRUE(memory.MapRegion({"renderer", kRenderer, 0x1000, true, false, {}}));
    ASSERT_TRUE(memory.Write32(0x0050BB50, kRenderer));
    // The phase is the byte at offset 4 of the renderer, reached through the pointer at
    // 0x0050BB50.
    ASSERT_TRUE(memory.Write8(kRenderer + 4, 8));
    ASSERT_TRUE(memory.Write32(0x00588E3C, 4));
    ASSERT_TRUE(WexorNativeGame::ReadTopScreenPauseControllerInputs(memory, &inputs, &error)) << error;
    EXPECT_EQ(inputs.pause_renderer, kRenderer);
    EXPECT_EQ(inputs.renderer_phase, 8);
    EXPECT_EQ(inputs.draw.pause_state, 4u);

    // The pointer is not null but leads to an unmapped page, so the fixed words read well and the
    // phase read fails. The caller's earlier renderer address must survive, which means the output
    // is filled in last.
    ASSERT_TRUE(memory.Write32(0x0050BB50, 0x00900000));
    const TopScreenPauseControllerInputs kept = inputs;
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenPauseControllerInputs(memory, &inputs, &error));
    EXPECT_EQ(error, "cannot read TopScreen pause renderer phase");
    EXPECT_EQ(inputs.pause_renderer, kept.pause_renderer);
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenPauseControllerInputs(memory, nullptr, &error));
    EXPECT_EQ(error, "missing TopScreen pause-controller inputs");
    // With no page mapped the fixed state fails first, and its message differs from the one for
    // the renderer phase.
    NativeA32Memory empty;
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenPauseControllerInputs(empty, &inputs, &error));
    EXPECT_EQ(error, "cannot read TopScreen pause-controller state");
}

}  // namespace
