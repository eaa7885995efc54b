// The Game Over screen's renderer route over a synthetic renderer controller (256 renderer slots, 256
// owner slots, a terminal renderer with two colour blocks): the 60-update hold, the 24 fade steps, the
// hiding with owner reconcile, scene state 7, a Game Over entered mid-way, and preflight failures that
// leave guest memory byte-identical.
#include "game/topscreen/pause/TopScreenRendererVisibility.h"

#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/topscreen/pause/TopScreenGameOverDraw.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace {

using WexorNativeGame::NativeA32Memory;
using WexorNativeGame::TopScreenPauseDrawInputs;
using WexorNativeGame::TopScreenRendererVisibilityAction;
using WexorNativeGame::TopScreenRendererVisibilityInputs;
using WexorNativeGame::TopScreenRendererVisibilityRouteState;

constexpr std::uint32_t kController = 0x00700000;
constexpr std::uint32_t kRenderers = 0x00600000;  // renderer k at kRenderers + 0x1000 k
// The same address as Renderer(15), the last record that fits in the 0x10000-byte renderer region.
// Tests can therefore use the lower indices without overlapping the terminal.
constexpr std::uint32_t kTerminal = kRenderers + 0xF000;
constexpr std::uint32_t kBlocks = 0x00620000;  // the terminal's colour blocks at +0 and +0x100

constexpr std::uint32_t Renderer(std::uint32_t index) {
    return kRenderers + 0x1000 * index;
}
// Slot 255, the last one, lies at +0xEF4, so the whole table fits in the 0x1000 bytes mapped for
// the controller.
constexpr std::uint32_t RendererSlot(std::uint32_t slot) {
    return kController + 0xAF8 + 4 * slot;
}
// Slot 1 is special: its owner word at +0x6FC is also where AddTerminal stores the terminal
// renderer. Calling AddRenderer with slot 1 afterwards would overwrite that pointer.
constexpr std::uint32_t OwnerSlot(std::uint32_t slot) {
    return kController + 0x6F8 + 4 * slot;
}

struct Fixture {
    NativeA32Memory memory;

    // With false the renderer records are read-only for Put8 and Put32 as well, because these use
    // guest writes. AddTerminal and AddRenderer therefore need a writable fixture; a read-only one
    // has to be filled with WriteHostBytes.
    explicit Fixture(bool renderersWritable = true) {
        EXPECT_TRUE(memory.MapRegion({"globals", 0x005C5000, 0x1000, true, false, {}}));
        EXPECT_TRUE(memory.MapRegion({"controller", kController, 0x1000, true, false, {}}));
        EXPECT_TRUE(memory.MapRegion({"renderers", kRenderers, 0x10000, renderersWritable, false, {}}));
        EXPECT_TRUE(memory.MapRegion({"blocks", kBlocks, 0x1000, true, false, {}}));
    }

    // The terminal renderer, visible, in the controller at 0x005C588C, with full byte channels.
    void AddTerminal() {
        Put32(0x005C588C, kController);
        Put32(kController + 0x6FC, kTerminal);
        Put32(kTerminal + 0x64, kBlocks);
        Put32(kTerminal + 0x68, kBlocks + 0x100);
        Put8(kTerminal + 0x6C, 1);
        // Starting from 255 makes the first fade step visible in every channel, since 255 * 23 /
        // 24 is 244.375 and the test expects 244.
        for (const std::uint32_t channel : {0xA0u, 0xA1u, 0xA2u, 0xA3u, 0xAFu}) {
            Put8(kTerminal + channel, 255);
        }
    }
    // Renderer `index` in slot `slot`, with its visibility and the slot's owner word.
    void AddRenderer(std::uint32_t slot, std::uint32_t index, std::uint8_t visibility, std::uint32_t owner) {
        Put32(RendererSlot(slot), Renderer(index));
        Put8(Renderer(index) + 0x6C, visibility);
        Put32(OwnerSlot(slot), owner);
    }
    void Put32(std::uint32_t address, std::uint32_t value) { EXPECT_TRUE(memory.Write32(address, value)); }
    void Put8(std::uint32_t address, std::uint8_t value) { EXPECT_TRUE(memory.Write8(address, value)); }
    std::uint32_t Get32(std::uint32_t address) {
        // The preset keeps a read that stores nothing from looking like a genuine zero, which
        // several tests expect as a result.
        std::uint32_t value = 0xEEEEEEEE;
        memory.Read32(address, &value);
        return value;
    }
    std::uint8_t Get8(std::uint32_t address) {
        std::uint8_t value = 0xEE;
        memory.Read8(address, &value);
        return value;
    }
    // Packs the four mapped regions one after another: globals at 0, controller at 0x1000,
    // renderers at 0x2000 and blocks at 0x12000. Together they make 0x13000 bytes, so comparing
    // two snapshots covers all the memory the fixture maps. A new region must be added here too,
    // or changes in it go unnoticed.
    std::vector<std::uint8_t> Snapshot() {
        std::vector<std::uint8_t> bytes(0x13000);
        std::span<std::uint8_t> all(bytes);
        memory.ReadBytes(0x005C5000, all.subspan(0, 0x1000));
        memory.ReadBytes(kController, all.subspan(0x1000, 0x1000));
        memory.ReadBytes(kRenderers, all.subspan(0x2000, 0x10000));
        memory.ReadBytes(kBlocks, all.subspan(0x12000, 0x1000));
        return bytes;
    }
};

// Scene state 3 with substate 2 is what the preparation treats as a Game Over. The phase decides
// whether its updates count, and a test leaves the Game Over by changing the substate to 1.
TopScreenPauseDrawInputs GameOverInputs(std::uint16_t phase) {
    TopScreenPauseDrawInputs inputs;
    inputs.scene_present = true;
    inputs.scene_state = 3;
    inputs.scene_substate = 2;
    inputs.scene_phase = phase;
    return inputs;
}

// Follows one Game Over from start to end with a single route state, so each block depends on the
// counters the previous one left. The preparation drives the hold and the fade, then the route
// resolver takes over for the hiding.
TEST(TopScreenRendererVisibilityTest, GameOverHoldsSixtyUpdatesThenFadesOverTwentyFourThenHides) {
    Fixture fixture;
    fixture.AddTerminal();
    // The renderer's owner slot starts free and has to stay free through the hold; the claim is
    // checked only after the route has run.
    fixture.AddRenderer(5, 1, 1, 0);
    TopScreenRendererVisibilityRouteState state;
    std::string error;

    // Entered at phase 3: nothing counts yet.
    for (int update = 0; update < 5; ++update) {
        ASSERT_TRUE(WexorNativeGame::PrepareTopScreenGameOverDraw(fixture.memory, kController, GameOverInputs(3), false,
                                                                  &state, &error))
            << error;
    }
    EXPECT_EQ(state.fade_step, 0);
    EXPECT_EQ(state.hold_updates, 0);

    // Taken before the first counted update, so the comparison below spans all 60 of them.
    const std::vector<std::uint8_t> before = fixture.Snapshot();
    for (int update = 0; update < 60; ++update) {
        ASSERT_TRUE(WexorNativeGame::PrepareTopScreenGameOverDraw(fixture.memory, kController, GameOverInputs(4), false,
                                                                  &state, &error));
    }
    EXPECT_EQ(state.hold_updates, 60);
    EXPECT_EQ(state.fade_step, 0);
    EXPECT_EQ(fixture.Snapshot(), before) << "the hold writes nothing";

    // The 61st counted update is the first that fades. The hold is finished by then, and a single
    // call moves the step from 0 to 1.
    ASSERT_TRUE(WexorNativeGame::PrepareTopScreenGameOverDraw(fixture.memory, kController, GameOverInputs(4), false,
                                                              &state, &error));
    EXPECT_EQ(state.fade_step, 1);
    for (const std::uint32_t channel : {0xA0u, 0xA1u, 0xA2u, 0xA3u, 0xAFu}) {
        // The brightness left after step n is (24 - n) / 24, so step 1 leaves 23/24 of 255, an
        // integer 244.
        EXPECT_EQ(fixture.Get8(kTerminal + channel), 244) << channel;
    }
    // The first and last checked float of each colour block, at +0xF0 and +0xFC; the second block
    // starts 0x100 further on. They hold the fraction itself, not a value scaled to 255.
    for (const std::uint32_t address : {kBlocks + 0xF0, kBlocks + 0xFC, kBlocks + 0x1F0, kBlocks + 0x1FC}) {
        EXPECT_FLOAT_EQ(std::bit_cast<float>(fixture.Get32(address)), 23.0f / 24.0f) << std::hex << address;
    }
    EXPECT_EQ(fixture.Get8(kTerminal + 0xA4), 0) << "between the channels nothing is written";

    // Step 1 is already done, so 23 more calls reach step 24. They use phase 5, which shows that
    // the fade goes on when the phase moves past 4.
    for (int update = 2; update <= 24; ++update) {
        ASSERT_TRUE(WexorNativeGame::PrepareTopScreenGameOverDraw(fixture.memory, kController, GameOverInputs(5), false,
                                                                  &state, &error));
    }
    EXPECT_EQ(state.fade_step, 24);
    EXPECT_EQ(fixture.Get8(kTerminal + 0xAF), 0);
    // Compares raw bits: the float must be exactly +0.0, whose word is zero, and not merely close
    // to it.
    EXPECT_EQ(fixture.Get32(kBlocks + 0x1FC), 0u);
    EXPECT_EQ(fixture.Get8(kTerminal + 0x6C), 1) << "still shown until the fade is over";

    // From now on the route hides the terminal, claims free owner slots and skips the game's update.
    TopScreenRendererVisibilityInputs inputs;
    inputs.controller = kController;
    inputs.scene_present = true;
    inputs.scene_state = 3;
    inputs.scene_phase = 6;
    TopScreenRendererVisibilityAction action;
    ASSERT_TRUE(
        WexorNativeGame::ResolveTopScreenRendererVisibilityRoute(fixture.memory, inputs, &state, &action, &error));
    EXPECT_TRUE(action.skip_renderer_update);
    EXPECT_EQ(state.fade_step, 24);
    EXPECT_EQ(fixture.Get8(kTerminal + 0x6C), 0);
    // The claim writes the renderer's own address into the owner word, here 0x00601000 for
    // renderer 1 in slot 5.
    EXPECT_EQ(fixture.Get32(OwnerSlot(5)), Renderer(1));
    EXPECT_FALSE(state.owner_conflict);

    // Leaving the Game Over zeroes the route state.
    state.owner_conflict = true;
    TopScreenPauseDrawInputs play = GameOverInputs(4);
    play.scene_substate = 1;
    ASSERT_TRUE(
        WexorNativeGame::PrepareTopScreenGameOverDraw(fixture.memory, kController, play, false, &state, &error));
    EXPECT_EQ(state.fade_step, 0);
    EXPECT_EQ(state.hold_updates, 0);
    EXPECT_FALSE(state.owner_conflict);
}

// Covers the four owner situations in one table, then the same operation reached through the
// route. A conflict is reported through the flag and is not an error: the call still returns true
// and the terminal is still hidden.
TEST(TopScreenRendererVisibilityTest, ReconcileClaimsOnlyFreeOrOwnSlotsAndStillHidesTheTerminal) {
    Fixture fixture;
    fixture.AddTerminal();
    fixture.AddRenderer(0, 1, 1, 0);            // free slot: claimed
    fixture.AddRenderer(2, 2, 1, Renderer(2));  // its own: written again
    fixture.AddRenderer(7, 3, 1, Renderer(9));  // another renderer's: conflict, untouched
    fixture.AddRenderer(9, 4, 0, 0);            // hidden: untouched
    bool conflict = false;
    std::string error;
    ASSERT_TRUE(
        WexorNativeGame::ReconcileAndHideTopScreenRenderer(fixture.memory, kController, true, &conflict, &error))
        << error;
    EXPECT_TRUE(conflict);
    EXPECT_EQ(fixture.Get32(OwnerSlot(0)), Renderer(1));
    EXPECT_EQ(fixture.Get32(OwnerSlot(7)), Renderer(9));
    // A free owner word alone is not enough for a claim, the renderer in the slot must also be
    // visible.
    EXPECT_EQ(fixture.Get32(OwnerSlot(9)), 0u);
    EXPECT_EQ(fixture.Get8(kTerminal + 0x6C), 0);
    EXPECT_EQ(fixture.Get32(OwnerSlot(2)), Renderer(2));

    // Through the route in scene state 7: word 4 reconciles on every call, another word touches nothing.
    Fixture seven;
    seven.AddTerminal();
    // Slot 3 belongs to renderer 5 while renderer 1 sits in it, so each reconcile meets a conflict
    // and the flag shows that it ran.
    seven.AddRenderer(3, 1, 1, Renderer(5));
    TopScreenRendererVisibilityRouteState state;
    // Any step other than 0 would do. It lets the test tell keeping the counters, with word 4,
    // from clearing them, with word 5.
    state.fade_step = 9;
    TopScreenRendererVisibilityAction action;
    TopScreenRendererVisibilityInputs inputs;
    inputs.controller = kController;
    inputs.scene_present = true;
    inputs.scene_state = 7;
    inputs.scene_word = 4;
    for (int call = 0; call < 2; ++call) {
        ASSERT_TRUE(
            WexorNativeGame::ResolveTopScreenRendererVisibilityRoute(seven.memory, inputs, &state, &action, &error));
        EXPECT_TRUE(action.skip_renderer_update);
        EXPECT_TRUE(state.owner_conflict);
        EXPECT_EQ(seven.Get8(kTerminal + 0x6C), 0);
        // Makes the terminal visible again, so the second pass has to hide it anew. After the last
        // pass it stays visible, and the snapshot for word 5 would then reveal an unwanted hiding.
        seven.Put8(kTerminal + 0x6C, 1);
    }
    EXPECT_EQ(state.fade_step, 9) << "scene state 7 with word 4 keeps the counters";
    inputs.scene_word = 5;
    const std::vector<std::uint8_t> before = seven.Snapshot();
    ASSERT_TRUE(
        WexorNativeGame::ResolveTopScreenRendererVisibilityRoute(seven.memory, inputs, &state, &action, &error));
    // Skipping the game's update and hiding the terminal are separate decisions: with word 5 the
    // update is still skipped although guest memory is left alone.
    EXPECT_TRUE(action.skip_renderer_update);
    EXPECT_FALSE(state.owner_conflict);
    EXPECT_EQ(state.fade_step, 0);
    EXPECT_EQ(seven.Snapshot(), before);

    // Scene state 5 is neither the Game Over nor state 7, so the route steps aside and lets the
    // game's own renderer update run.
    inputs.scene_state = 5;
    ASSERT_TRUE(
        WexorNativeGame::ResolveTopScreenRendererVisibilityRoute(seven.memory, inputs, &state, &action, &error));
    EXPECT_FALSE(action.skip_renderer_update);
}

// The route state can start empty while guest memory already shows the end of a fade. Two signs
// together mark that: the terminal is hidden, and a visible renderer owns its slot. The counters
// then jump to their final values, so that the hold and fade are not played again.
TEST(TopScreenRendererVisibilityTest, AGameOverEnteredAfterTheFadeCountsAsFaded) {
    Fixture fixture;
    fixture.AddTerminal();
    fixture.Put8(kTerminal + 0x6C, 0);
    // The owner word holds the renderer's own address, exactly what a finished reconcile leaves
    // behind.
    fixture.AddRenderer(2, 1, 1, Renderer(1));
    TopScreenRendererVisibilityRouteState state;
    std::string error;
    ASSERT_TRUE(WexorNativeGame::PrepareTopScreenGameOverDraw(fixture.memory, kController, GameOverInputs(5), false,
                                                              &state, &error))
        << error;
    EXPECT_EQ(state.fade_step, WexorNativeGame::kTopScreenGameOverAuxiliaryRouteMode);
    EXPECT_EQ(state.hold_updates, 60);

    // Without a claimed renderer the Game Over starts its hold as usual.
    Fixture unclaimed;
    unclaimed.AddTerminal();
    unclaimed.Put8(kTerminal + 0x6C, 0);
    unclaimed.AddRenderer(2, 1, 1, 0);
    // Clears the counters of the previous call; with the hold already at 60 this would not be a
    // new Game Over.
    state = {};
    ASSERT_TRUE(WexorNativeGame::PrepareTopScreenGameOverDraw(unclaimed.memory, kController, GameOverInputs(5), false,
                                                              &state, &error));
    EXPECT_EQ(state.fade_step, 0);
    // Phase 5 counts this very update, so the hold starts at 1 on the first call.
    EXPECT_EQ(state.hold_updates, 1);

    EXPECT_FALSE(WexorNativeGame::PrepareTopScreenGameOverDraw(fixture.memory, kController, GameOverInputs(5), false,
                                                               nullptr, &error));
    EXPECT_EQ(error, "missing TopScreen GameOver presentation state");
    // The state is emptied again so that the resume check runs, and nothing is mapped at
    // 0x00900000 for it to read.
    state = {};
    EXPECT_FALSE(WexorNativeGame::PrepareTopScreenGameOverDraw(fixture.memory, 0x00900000, GameOverInputs(5), false,
                                                               &state, &error));
    EXPECT_EQ(error, "cannot read GameOver resume state");
}

// Reads that fail name what could not be read: guest memory in pieces, so that the controller record, a
// renderer or a terminal renderer ends where the operation needs it.
TEST(TopScreenRendererVisibilityTest, ReadFailuresNameWhatCouldNotBeRead) {
    constexpr std::uint32_t kPage = 0x00800000;
    struct Case {
        const char* name;
        std::uint32_t controllerSize;  // bytes of the controller record that are mapped
        bool controllerWritable;
        // Also the way to choose how far a reconcile gets: 0 leaves the slot empty, 0x00900000
        // names an unmapped record, and kPage + 0x100 a visible one that needs its owner word
        // written.
        std::uint32_t slotRenderer;  // renderer slot 0 (0: none)
        std::uint32_t terminal;
        int operation;  // 0 reconcile, 1 hide without reconcile, 2 fade, 3 Game Over preparation
        const char* message;
    };
    // The colour block case relies on a gap. Its terminal is at 0x00800F90, which puts the
    // pointers +0x64 and +0x68 at 0x00800FF4 and 0x00800FF8, between the two renderer regions. The
    // first byte channel, +0xA0, lies at 0x00801030 and is mapped, so the byte channels pass and
    // the pointers fail.
    const Case cases[] = {
        {"renderer slots beyond the record", 0x800, true, 0, 0, 0, "cannot read TopScreen renderer table"},
        {"renderer not mapped", 0x1000, true, 0x00900000, 0, 0, "cannot read TopScreen renderer visibility"},
        {"owner slots read-only", 0x1000, false, kPage + 0x100, 0, 0,
         "cannot preflight TopScreen renderer owner table"},
        {"terminal word beyond the record", 0x6F8, true, 0, 0, 1, "cannot read TopScreen terminal renderer"},
        // The terminal's byte channels lie in the renderer page, its colour block pointers just before it.
        {"colour block pointers not mapped", 0x1000, true, 0, kPage + 0x1000 - 0x70, 2,
         "cannot read TopScreen renderer color blocks"},
        // A hidden terminal asks whether a Game Over was entered already faded: the slots cannot be read.
        {"Game Over slots beyond the record", 0x800, true, 0, kPage + 0x1000 + 0x200, 3,
         "cannot read GameOver resumed choices"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NativeA32Memory memory;
        ASSERT_TRUE(memory.MapRegion({"globals", 0x005C5000, 0x1000, true, false, {}}));
        std::vector<std::uint8_t> record(c.controllerSize, 0);
        // Stores a little-endian word but drops the bytes beyond the record. With a record of
        // 0x6F8 bytes the terminal word at 0x6FC is left out altogether, and one of 0x800 bytes
        // has no renderer slots.
        const auto put = [&](std::uint32_t offset, std::uint32_t value) {
            for (std::uint32_t byte = 0; byte < 4 && offset + byte < record.size(); ++byte) {
                record[offset + byte] = static_cast<std::uint8_t>(value >> (8 * byte));
            }
        };
        put(0x6FC, c.terminal);
        put(0xAF8, c.slotRenderer);
        // The contents are handed over with the mapping because a guest write could not fill the
        // record once it is read-only.
        ASSERT_TRUE(
            memory.MapRegion({"controller", kController, c.controllerSize, c.controllerWritable, false, record}));
        std::vector<std::uint8_t> renderer(0x1000, 0);
        renderer[0x100 + 0x6C] = 1;  // the renderer at kPage + 0x100 is visible
        // This page is all zeros, so the terminal at kPage + 0x1200 has visibility 0, the hidden
        // state the Game Over case needs.
        ASSERT_TRUE(memory.MapRegion({"renderer page", kPage + 0x1000, 0x1000, true, false, {}}));
        // The last 0x80 bytes are cut off, leaving 0x00800F80 to 0x00800FFF unmapped.
        ASSERT_TRUE(memory.MapRegion({"renderers", kPage, 0x1000 - 0x80, true, false,
                                      std::vector<std::uint8_t>(renderer.begin(), renderer.end() - 0x80)}));
        // The fade takes no controller argument and finds the record through this word.
        ASSERT_TRUE(memory.Write32(0x005C588C, kController));
        std::string error;
        bool conflict = false;
        TopScreenRendererVisibilityRouteState state;
        bool ok = true;
        switch (c.operation) {
            case 0:
                ok = WexorNativeGame::ReconcileAndHideTopScreenRenderer(memory, kController, true, &conflict, &error);
                break;
            case 1:
                // Without the reconcile the slot tables are not consulted, so the terminal word is
                // the first thing that can fail in a record this short.
                ok = WexorNativeGame::ReconcileAndHideTopScreenRenderer(memory, kController, false, &conflict, &error);
                break;
            case 2:
                ok = WexorNativeGame::ApplyTopScreenRendererFade(memory, 1, &error);
                break;
            default:
                ok = WexorNativeGame::PrepareTopScreenGameOverDraw(memory, kController, GameOverInputs(4), false,
                                                                   &state, &error);
                break;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, c.message);
    }
}

// The operations check every target before their first write. Each case therefore blocks a late
// target and leaves the earlier ones writable: a write made too soon would show up in the
// snapshot.
TEST(TopScreenRendererVisibilityTest, PreflightFailuresLeaveEveryPageByteIdentical) {
    struct Case {
        const char* name;
        bool renderersWritable;
        bool fade;  // the fade, else reconcile and hide
        std::uint32_t blockPointer;
        const char* message;
    };
    // In the first case owner slot 0 is free and writable, yet it must stay unclaimed because the
    // terminal cannot be hidden. In the third the byte channels are writable, yet they must keep
    // 255 because a colour block is unmapped.
    const Case cases[] = {
        {"terminal not writable", false, false, kBlocks, "cannot preflight TopScreen terminal renderer"},
        {"byte channels not writable", false, true, kBlocks, "cannot preflight TopScreen renderer byte fade"},
        {"colour block unmapped", true, true, 0x00900000, "cannot preflight TopScreen renderer float fade"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This fixture is only a place to prepare the records, and it has to be writable for that.
        // The operation runs on the target.
        Fixture fixture(true);
        fixture.AddTerminal();
        fixture.AddRenderer(0, 1, 1, 0);
        // Replaces the second block pointer that AddTerminal stored; the first one stays good in
        // each case.
        fixture.Put32(kTerminal + 0x68, c.blockPointer);
        Fixture target(c.renderersWritable);
        // Copy the prepared renderer pages into a fixture whose renderer region may be read-only.
        std::vector<std::uint8_t> pages(0x10000);
        fixture.memory.ReadBytes(kRenderers, pages);
        ASSERT_TRUE(target.memory.WriteHostBytes(kRenderers, pages));
        // The globals and controller regions are not part of the copied pages, so their words are
        // set again. Owner slot 0 is left at zero and is therefore free.
        target.Put32(0x005C588C, kController);
        target.Put32(kController + 0x6FC, kTerminal);
        target.Put32(RendererSlot(0), Renderer(1));
        const std::vector<std::uint8_t> before = target.Snapshot();
        std::string error;
        bool conflict = true;
        const bool ok = c.fade ? WexorNativeGame::ApplyTopScreenRendererFade(target.memory, 3, &error)
                               : WexorNativeGame::ReconcileAndHideTopScreenRenderer(target.memory, kController, true,
                                                                                    &conflict, &error);
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(target.Snapshot(), before);
    }

    // Nothing is stored at 0x005C588C, so there is no controller. The fade accepts that as nothing
    // to do, while reconcile and hide, which is given its controller by the caller, reports a
    // controller of 0 as an error.
    Fixture empty;
    std::string error;
    EXPECT_TRUE(WexorNativeGame::ApplyTopScreenRendererFade(empty.memory, 1, &error)) << "no controller: nothing";
    bool conflict = false;
    EXPECT_FALSE(WexorNativeGame::ReconcileAndHideTopScreenRenderer(empty.memory, 0, true, &conflict, &error));
    EXPECT_EQ(error, "missing TopScreen renderer controller state");
    TopScreenRendererVisibilityInputs inputs;
    // Both the state and the action are missing; the resolver reports this as an error.
    EXPECT_FALSE(
        WexorNativeGame::ResolveTopScreenRendererVisibilityRoute(empty.memory, inputs, nullptr, nullptr, &error));
    EXPECT_EQ(error, "missing TopScreen renderer visibility output");
}

}  // namespace
