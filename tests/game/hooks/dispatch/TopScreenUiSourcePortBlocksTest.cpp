// The single-screen source-port blocks over a real guest image: one table of the single-visit blocks
// (what they call, skip or branch to, with LR and the registers they change), the phase machines driven
// through their guest calls with the game's routines simulated, the free camera's hand-built prologue,
// work frame and epilogue over stand-ins of the game's camera sub-steps, and the developer camera.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/hooks/dispatch/TopScreenUiSourcePortBlocks.h"
#include "game/topscreen/camera/TopScreenFreeCameraGuestUpdate.h"
#include "game/topscreen/pause/TopScreenPauseTransactionRuntime.h"
#include "game/topscreen/pause/TopScreenSystemPageRuntime.h"
#include "game/topscreen/song/TopScreenVelloruGeometry.h"
#include "game/topscreen/song/TopScreenVelloruTextRuntime.h"
#include "game/topscreen/runtimes/TopScreenRuntimes.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "tests/game/support/GuestImageBuilder.h"
#include "tests/game/support/GuestRoutineDriver.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::MemoryBus;
using WexorA32Window::ExecuteTopScreenUiSourcePortBlock;
using WexorA32Window::NativeCandidateDispatchState;
using WexorNativeGame::NativeA32Memory;
using WexorTestSupport::GuestImageBuilder;
using WexorTestSupport::GuestRoutineDriver;
using Visit = GuestRoutineDriver::Visit;

constexpr std::uint32_t kSentinel = GuestRoutineDriver::kSentinelReturn;
// The table loop puts this in LR before a row's setup, so a row that expects it back says the
// block made no call and left LR alone. For 0x442F38 it is the resume PC too, because that block
// returns through LR.
constexpr std::uint32_t kLrMarker = 0x00123450;

// The callback the driver offers PCs to: the source-port blocks at the state's sites, a decline elsewhere
// (the driver then reports where the guest went on).
bool SourcePortCallback(std::uint32_t pc, GuestState& guest, MemoryBus&, ExecutionResult* result, std::uint32_t,
                        std::uint32_t* executed, void* user) {
    // The cast relies on Drive passing the address of the fixture's state as the driver's user
    // pointer.
    auto& state = *static_cast<NativeCandidateDispatchState*>(user);
    // Drive lists a single site, so the one block under test is ported and the driver stops at the
    // next PC that is neither that site nor a simulated routine. That PC comes back as declinedPc.
    if (std::find(state.dispatchSites.begin(), state.dispatchSites.end(), pc) == state.dispatchSites.end()) {
        return false;
    }
    return ExecuteTopScreenUiSourcePortBlock(pc, guest, state, result, executed);
}

// Public members: the case tables reach them.
class TopScreenSourcePortBlocks : public ::testing::Test {
public:
    TopScreenSourcePortBlocks() : driver(image.Memory()), bridge(image.Memory()) {
        state.memory = &image.Memory();
        state.topScreen = true;
        // The gap below the stack top leaves room for blocks that store above sp. The composition
        // prefix writes up to sp + 0x1E8, which still lies 0x1E18 bytes under the top.
        guest.r[13] = GuestImageBuilder::kStackTop - 0x2000;
    }

    // One visit of the block at `pc`; the guest's LR is the marker unless the case set it.
    bool Call(std::uint32_t pc) {
        // Both outputs are preset to values a handled visit must replace: a Wait kind with a PC
        // that no row expects, and a count of 0 where the table wants 1. A block that claims the
        // visit without filling them therefore fails the checks.
        result = ExecutionResult::Make(ExecutionResultKind::Wait, 0xDEAD0000);
        executed = 0;
        guest.r[15] = pc;
        // The block is entered directly, past the dispatchSites test, so a row needs no site list
        // and no simulated routine. A guest call shows up as the resume PC and is not run.
        return ExecuteTopScreenUiSourcePortBlock(pc, guest, state, &result, &executed);
    }

    // Runs a block through its whole phase machine. A simulated routine that returns with LR equal
    // to the block's PC brings the guest back to the block for its next phase; one that returns to
    // the following instruction ends the run there, as a decline.
    GuestRoutineDriver::Outcome Drive(std::uint32_t pc) {
        state.dispatchSites = {pc};
        return driver.Run(SourcePortCallback, &state, pc, guest);
    }

    void PlayScene(std::uint8_t sceneState) { image.BuildPlayState({sceneState, 0, 0}); }
    // Pause state 4 with both alternate-viewport bytes: the alternate pause viewport, and the route active.
    void AlternateViewport() {
        image.BuildPlayState({3, 0, 0});
        image.Write32(0x588E3C, 4);
        image.Write8(0x5C3F61, 1);
        image.Write8(0x5C3F62, 1);
    }

    // A renderer controller whose terminal renderer (visible) is `terminal`; r0 of the renderer update.
    std::uint32_t RendererController() {
        const std::uint32_t controller = image.Allocate(0x1000);
        terminal = image.Allocate(0x100);
        image.Write8(terminal + 0x6C, 1);
        // The visibility block reaches the terminal through this pointer. The address is also kept
        // in the fixture, so a check can read the byte without depending on what r0 holds after
        // the visit.
        image.Write32(controller + 0x6FC, terminal);
        return controller;
    }
    std::uint8_t TerminalVisibility() {
        // Starts at neither 0 nor 1, so a failed read cannot pass for hidden or visible.
        std::uint8_t visible = 0xFF;
        EXPECT_TRUE(image.Memory().Read8(terminal + 0x6C, &visible));
        return visible;
    }
    // The Game Over screen past its hold and fade (scene phase 5): the next update hides the terminal.
    void GameOverFaded() {
        guest.r[0] = RendererController();
        guest.r[1] = image.BuildPlayState({3, 0, 5});
        // The loop clears this word before setup, and 0 counts as a child screen, so the write has
        // to be made here. The child-screen row undoes it by writing 0 again.
        image.Write32(0x5C4344, 0xFFFFFFFF);  // no child screen
        // Puts the fade at its end without driving the updates before it. With 0 here instead, the
        // block is still in its hold: it counts one update and lets the game's call through.
        state.rendererVisibilityRoute.fade_step = 24;
    }
    // A projection record of the wide pause page: its near plane at + 16 and its scale at + 28.
    std::uint32_t ProjectionRecord() {
        const std::uint32_t record = image.Allocate(0x40);
        // The two fill words differ from each other and from the projected values, so a record
        // left alone can be told from a written one.
        image.Write32(record + 16, 0x11111111);
        image.Write32(record + 28, 0x22222222);
        return record;
    }
    bool Projected(std::uint32_t record) {
        // Compared as bit patterns, so no float rounding enters the test. As single-precision
        // floats they are about -0.005 for the near plane and 0.8 for the scale.
        return image.Read32(record + 16) == 0xBBA3D70Au && image.Read32(record + 28) == 0x3F4CCCCDu;
    }

    // Must stay the first member: the driver, the bridge and the items runtime take its memory in
    // their initialisers, and members are constructed in the order they are declared.
    GuestImageBuilder image;
    GuestRoutineDriver driver;
    WexorNativeGame::WexorNativeUiLifecycleBridge bridge;
    WexorNativeGame::TopScreenWideItemsRuntime items{image.Memory()};
    WexorNativeGame::TopScreenPauseProjectionState projection;
    NativeCandidateDispatchState state;
    GuestState guest{};
    ExecutionResult result;
    std::uint32_t executed = 0;
    std::uint32_t terminal = 0;
    // Carries the record's address from a row's setup to its check, since the two lambdas share
    // nothing but the fixture.
    std::uint32_t record = 0;
    // The blocks see this through state.pauseRouteLatch, and only in rows that set that pointer.
    // The loop clears both, so a latch cannot leak into the next row.
    std::uint8_t routeLatch = 0;
};

// One row of the table. The setup runs after the loop's reset and may override it; the check runs
// after the visit, for declining rows as well. Either may be null.
struct BlockCase {
    const char* name;
    std::uint32_t pc;
    std::function<void(TopScreenSourcePortBlocks&)> setup;
    std::optional<std::uint32_t> resume;  // nullopt: the block declines
    std::uint32_t lr = kLrMarker;         // LR after the block
    std::function<void(TopScreenSourcePortBlocks&)> check;
};

TEST_F(TopScreenSourcePortBlocks, SingleVisitBlocksCallSkipOrBranchAsTheirTableSays) {
    using F = TopScreenSourcePortBlocks;
    // How to read a row: a call resumes at the routine with LR at pc + 4, as 0x41952C goes to
    // 0x300240 with LR 0x419530. A skipped call resumes at pc + 4; at sites such as 0x419874 or
    // 0x300544 LR is then pc + 4 too, while at 0x41EAE0 and 0x42F5CC it keeps the marker. A plain
    // branch keeps the marker.
    const std::vector<BlockCase> cases = {
        {"routed composition, route inactive: r1 kept, call 0x300240", 0x41952C, [](F& f) { f.guest.r[1] = 1024; },
         0x300240, 0x419530, [](F& f) { EXPECT_EQ(f.guest.r[1], 1024u); }},
        {"routed composition, route active: 1024 becomes 1025", 0x4198B0,
         [](F& f) {
             // The active route is what turns 1024 into 1025; the row before passes the same 1024
             // with the route inactive and gets it back unchanged.
             f.AlternateViewport();
             f.guest.r[1] = 1024;
         },
         0x300240, 0x4198B4, [](F& f) { EXPECT_EQ(f.guest.r[1], 1025u); }},
        {"pause overlay, route active: call 0x41C500", 0x419874, [](F& f) { f.AlternateViewport(); }, 0x41C500,
         0x419878, nullptr},
        {"pause overlay, route inactive: skip", 0x419874, nullptr, 0x419878, 0x419878, nullptr},
        {"scene layer in scene state 5: skip", 0x300520, [](F& f) { f.PlayScene(5); }, 0x300524, 0x300524, nullptr},
        {"scene layer in scene state 7: skip", 0x300520, [](F& f) { f.PlayScene(7); }, 0x300524, 0x300524, nullptr},
        {"scene layer in play: call 0x4228E4", 0x300520, [](F& f) { f.PlayScene(3); }, 0x4228E4, 0x300524, nullptr},
        {"lower layer in scene state 5: skip", 0x30052C, [](F& f) { f.PlayScene(5); }, 0x300530, 0x300530, nullptr},
        {"lower layer: call 0x42CB54", 0x30052C, nullptr, 0x42CB54, 0x300530, nullptr},
        {"items layer: call 0x42CBCC", 0x300550, nullptr, 0x42CBCC, 0x300554, nullptr},
        {"items layer while the items page shows: on at 0x300554 without the call", 0x300550,
         [](F& f) {
             // This flag alone makes the difference to the row before: there the same PC calls
             // 0x42CBCC, here the call is dropped and the guest lands behind it.
             f.items.itemsPageActive = true;
             f.state.wideItems = &f.items;
         },
         0x300554, 0x300554, [](F& f) { f.state.wideItems = nullptr; }},
        {"0x41DDC8 goes to 0x41DEC8", 0x41DDC8, nullptr, 0x41DEC8, kLrMarker, nullptr},
        {"0x42E644: r0 = 0, on at 0x42E648", 0x42E644, [](F& f) { f.guest.r[0] = 77; }, 0x42E648, kLrMarker,
         [](F& f) { EXPECT_EQ(f.guest.r[0], 0u); }},
        {"0x42EC2C: N clear, Z set, on at 0x42F294", 0x42EC2C, [](F& f) { f.guest.cpsr = 0x80000010u; }, 0x42F294,
         kLrMarker, [](F& f) { EXPECT_EQ(f.guest.cpsr, 0x40000010u); }},
        {"0x442F38 returns", 0x442F38, nullptr, kLrMarker, kLrMarker, nullptr},
        {"touch button 12 is not drawn", 0x41EAE0, [](F& f) { f.image.Write32(0x50AF68, 12); }, 0x41EAE4, kLrMarker,
         nullptr},
        {"touch button 5 is drawn: call 0x42DDA8", 0x41EAE0, [](F& f) { f.image.Write32(0x50AF68, 5); }, 0x42DDA8,
         0x41EAE4, nullptr},
        {"pause page gate with page owner d: on at 0x41EC10", 0x41EB40, [](F& f) { f.image.Write32(0x50A530, 3); },
         0x41EC10, kLrMarker, nullptr},
        {"pause page gate without a page: declines", 0x41EB40, nullptr, std::nullopt, kLrMarker, nullptr},
        {"Quest draw gate not suppressed: declines", 0x42B9F4, nullptr, std::nullopt, kLrMarker, nullptr},
        {"control-flow contract 0x4848F0 -> 0x4848F4", 0x4848F0, nullptr, 0x4848F4, kLrMarker, nullptr},
        {"control-flow contract 0x42BF6C -> 0x42BF84", 0x42BF6C, nullptr, 0x42BF84, kLrMarker, nullptr},
        {"float load 0x469AEC: s1 = 0x42DC0000", 0x469AEC, nullptr, 0x469AF0, kLrMarker,
         [](F& f) { EXPECT_EQ(f.guest.vfp[1], 0x42DC0000u); }},
        {"dungeon-map icon site: r2 = -30", 0x442704, nullptr, 0x442708, kLrMarker,
         [](F& f) { EXPECT_EQ(f.guest.r[2], static_cast<std::uint32_t>(-30)); }},
        {"the field of view without ownership declines", 0x478EB8, nullptr, std::nullopt, kLrMarker, nullptr},
        {"the zoom at 100 percent declines", 0x23A930, nullptr, std::nullopt, kLrMarker, nullptr},
        {"pause projection without its state declines", 0x41EB28, nullptr, std::nullopt, kLrMarker, nullptr},
        {"pause projection: applied, then call 0x2FBC50", 0x41EB28,
         [](F& f) { f.state.pauseProjection = &f.projection; }, 0x2FBC50, 0x41EB2C,
         [](F& f) { f.state.pauseProjection = nullptr; }},
        {"touch page buttons drawn: the call through r1", 0x42F5CC,
         [](F& f) {
             f.image.Write32(0x50AF68, 5);
             // A target that no other row uses, which shows that the callee comes from r1 and not
             // from a fixed address.
             f.guest.r[1] = 0x00345670;
         },
         0x00345670, 0x42F5D0, nullptr},
        {"touch page buttons with a page open: not drawn", 0x42F5CC,
         [](F& f) {
             f.image.Write32(0x50A530, 1);
             // Loaded although no call is expected, so a block that called anyway would resume at
             // this address instead of 0x42F5D0.
             f.guest.r[1] = 0x00345670;
         },
         0x42F5D0, kLrMarker, nullptr},
        {"composition prefix: its registers and stack values, on at 0x2E2A04", 0x2E278C,
         [](F& f) {
             f.guest.r[4] = f.image.Allocate(0x8000);
             // The block takes r0 and s0 from this word, so the allocation has to reach past r4 +
             // 0x7F38. 1.0 here and 2.0 in s16 let the checks tell the two sources apart.
             f.image.Write32(f.guest.r[4] + 0x7F38, 0x3F800000);
             f.guest.vfp[16] = 0x40000000;
         },
         0x2E2A04, kLrMarker,
         [](F& f) {
             const std::uint32_t sp = f.guest.r[13];
             EXPECT_EQ(f.guest.r[0], 0x3F800000u);
             EXPECT_EQ(f.guest.r[8], f.guest.r[4] + 0x7C00);
             EXPECT_EQ(f.guest.vfp[0], 0x3F800000u);
             EXPECT_EQ(f.guest.vfp[1], 0x40000000u);
             EXPECT_EQ(f.guest.vfp[2], 0x40000000u);
             EXPECT_EQ(f.guest.vfp[3], 0x40000000u);
             // Four consecutive stack words, three copies of s16 followed by the word loaded from
             // r4 + 0x7F38: 2.0, 2.0, 2.0, 1.0.
             EXPECT_EQ((std::array<std::uint32_t, 4>{f.image.Read32(sp + 0x1DC), f.image.Read32(sp + 0x1E0),
                                                     f.image.Read32(sp + 0x1E4), f.image.Read32(sp + 0x1E8)}),
                       (std::array<std::uint32_t, 4>{0x40000000, 0x40000000, 0x40000000, 0x3F800000}));
         }},
        {"renderer visibility without a scene: call 0x427A3C", 0x300544,
         [](F& f) {
             f.guest.r[0] = f.RendererController();
             // A null scene is a normal case, in which the game's update is called. It differs
             // from the unreadable scene address further down, where the block declines.
             f.guest.r[1] = 0;
         },
         0x427A3C, 0x300548, [](F& f) { EXPECT_EQ(f.TerminalVisibility(), 1); }},
        {"renderer visibility, Game Over faded out: terminal hidden, the update skipped", 0x300544,
         [](F& f) { f.GameOverFaded(); }, 0x300548, 0x300548, [](F& f) { EXPECT_EQ(f.TerminalVisibility(), 0); }},
        {"renderer visibility, Game Over with the touch scene latch: call, the fade starts over", 0x300544,
         [](F& f) {
             f.GameOverFaded();
             // The fade is complete when this latch is set, yet the terminal stays visible and
             // fade_step falls from 24 to 0, so a later Game Over has to go through its fade
             // again.
             f.state.touchRuntimeSceneLatch = 1;
         },
         0x427A3C, 0x300548,
         [](F& f) {
             EXPECT_EQ(f.TerminalVisibility(), 1);
             EXPECT_EQ(f.state.rendererVisibilityRoute.fade_step, 0);
         }},
        {"renderer visibility, Game Over under a child screen: call", 0x300544,
         [](F& f) {
             f.GameOverFaded();
             f.image.Write32(0x5C4344, 0);
         },
         0x427A3C, 0x300548, [](F& f) { EXPECT_EQ(f.TerminalVisibility(), 1); }},
        {"renderer visibility, Game Over in a title-demo pause state: call", 0x300544,
         [](F& f) {
             f.GameOverFaded();
             // The pause state overrides a finished fade: everything else matches the row that
             // hides the terminal, but here the update is still called.
             f.image.Write32(0x588E3C, 2);
         },
         0x427A3C, 0x300548, [](F& f) { EXPECT_EQ(f.TerminalVisibility(), 1); }},
        {"renderer visibility, Game Over still holding: call, one update of the hold counted", 0x300544,
         [](F& f) {
             f.GameOverFaded();
             // Taking the fade back to its start leaves the block in the hold, where a visit adds
             // one to hold_updates (0 to 1) and does not touch the terminal.
             f.state.rendererVisibilityRoute.fade_step = 0;
         },
         0x427A3C, 0x300548,
         [](F& f) {
             EXPECT_EQ(f.state.rendererVisibilityRoute.hold_updates, 1);
             EXPECT_EQ(f.TerminalVisibility(), 1);
         }},
        {"renderer visibility in scene state 7 with word 4: terminal hidden, skipped", 0x300544,
         [](F& f) {
             f.guest.r[0] = f.RendererController();
             f.guest.r[1] = f.image.BuildPlayState({7, 0, 0});
             // In scene state 7 the renderer update is skipped whatever this word holds; the value
             // 4 decides whether the terminal is hidden as well. The next row leaves the word
             // alone and keeps the terminal visible.
             f.image.Write32(f.guest.r[1] + 0x104, 4);
         },
         0x300548, 0x300548, [](F& f) { EXPECT_EQ(f.TerminalVisibility(), 0); }},
        {"renderer visibility in scene state 7 with another word: skipped, terminal kept", 0x300544,
         [](F& f) {
             f.guest.r[0] = f.RendererController();
             f.guest.r[1] = f.image.BuildPlayState({7, 0, 0});
         },
         0x300548, 0x300548, [](F& f) { EXPECT_EQ(f.TerminalVisibility(), 1); }},
        {"renderer visibility with an unreadable scene: declines", 0x300544,
         [](F& f) {
             f.guest.r[0] = f.RendererController();
             f.guest.r[1] = 0x00001000;
         },
         std::nullopt, kLrMarker, nullptr},
        {"title logo fade hold: r0 from the logo state, r1 1, on at 0x1DAFF8", 0x1DADCC,
         [](F& f) {
             const std::uint32_t logoState = f.image.Allocate(8);
             f.image.Write32(logoState, 0x0000CAFE);
             // The block finds the logo state through a pointer stored among the code, hence the
             // code-word write. It then loads r0 from that address, so the expected 0xCAFE has
             // passed through two reads.
             f.image.WriteCodeWord(0x1DAD08, logoState);
             f.guest.r[4] = f.image.Allocate(0x200);
             f.guest.r[5] = f.image.Allocate(0x100);
             f.guest.vfp[16] = 0x000000C8;
             // Both registers start with a value that is neither expected result, so the check
             // proves the block wrote them.
             f.guest.r[0] = f.guest.r[1] = 0x77;
         },
         0x1DAFF8, kLrMarker,
         [](F& f) {
             EXPECT_EQ(f.guest.r[0], 0xCAFEu);
             EXPECT_EQ(f.guest.r[1], 1u);
             EXPECT_EQ(f.image.Read32(f.guest.r[4] + 464), 0xC8u) << "the logo's alpha";
             EXPECT_EQ(f.image.Read32(f.guest.r[4] + 476), 0xC8u) << "the logo's target alpha";
             std::uint16_t phase = 0;
             std::uint16_t step = 0;
             // Phase and step are neighbouring halfwords at 196 and 198. They are read separately
             // so that a single word store in the wrong order would be noticed.
             ASSERT_TRUE(f.image.Memory().Read16(f.guest.r[5] + 196, &phase));
             ASSERT_TRUE(f.image.Memory().Read16(f.guest.r[5] + 198, &step));
             EXPECT_EQ(phase, 3);
             EXPECT_EQ(step, 1);
             EXPECT_EQ(f.state.titleLogoFadeHoldCalls, 1u);
         }},
        {"title logo fade hold with an unwritable fade object: declines, writes nothing", 0x1DADCC,
         [](F& f) {
             const std::uint32_t logoState = f.image.Allocate(8);
             f.image.WriteCodeWord(0x1DAD08, logoState);
             f.guest.r[4] = f.image.Allocate(0x200);
             f.guest.r[5] = GuestImageBuilder::kCodeBase + 0x100;  // read-only
             f.guest.vfp[16] = 0x000000C8;
         },
         std::nullopt, kLrMarker,
         [](F& f) {
             // The logo object in r4 is writable in this row. A block that stored the alpha before
             // finding out that the fade object cannot be written would leave 0xC8 here, and the
             // game's own block would then run on half-changed state.
             EXPECT_EQ(f.image.Read32(f.guest.r[4] + 464), 0u);
             EXPECT_EQ(f.state.titleLogoFadeHoldCalls, 0u);
         }},
        {"wide page projection with the pause route latch: projected, the game's block runs", 0x41EE1C,
         [](F& f) {
             f.state.wideItems = &f.items;
             // The latch by itself is enough: the pause words are still cleared, so the route is
             // inactive in this row. The block projects the record and then declines, which is why
             // an expected decline still has effects to check.
             f.state.pauseRouteLatch = &f.routeLatch;
             f.routeLatch = 1;
             f.image.Write32(0x50A530, 1);
             f.record = f.ProjectionRecord();
             f.guest.r[1] = f.record;
         },
         std::nullopt, kLrMarker,
         [](F& f) {
             EXPECT_TRUE(f.items.pageProjected);
             EXPECT_TRUE(f.Projected(f.record));
         }},
        {"wide page projection with the route active: projected", 0x41EE1C,
         [](F& f) {
             f.state.wideItems = &f.items;
             f.AlternateViewport();
             f.image.Write32(0x50A530, 1);
             f.record = f.ProjectionRecord();
             f.guest.r[1] = f.record;
         },
         std::nullopt, kLrMarker, [](F& f) { EXPECT_TRUE(f.Projected(f.record)); }},
        {"wide page projection with neither latch nor route: the record is left alone", 0x41EE1C,
         [](F& f) {
             f.state.wideItems = &f.items;
             f.state.pauseRouteLatch = &f.routeLatch;
             f.image.Write32(0x50A530, 1);
             f.record = f.ProjectionRecord();
             f.guest.r[1] = f.record;
         },
         std::nullopt, kLrMarker,
         [](F& f) {
             // The loop does not reset the items runtime, and the first projection row left this
             // flag true. The block must therefore clear it when it does not project, not merely
             // leave it unset.
             EXPECT_FALSE(f.items.pageProjected);
             EXPECT_EQ(f.image.Read32(f.record + 16), 0x11111111u);
         }},
        {"a PC of none of the blocks declines", 0x300000, nullptr, std::nullopt, kLrMarker, nullptr},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        TopScreenSourcePortBlocks& f = *this;
        // The rows share one guest image, so the words they change are cleared first. Otherwise
        // pause state 4 from one row would make the route active in the next, and a skip would
        // turn into a call.
        image.Write32(0x5043E0, 0);
        image.Write32(0x588E3C, 0);
        image.Write8(0x5C3F61, 0);
        image.Write8(0x5C3F62, 0);
        image.Write32(0x50A530, 0);
        image.Write32(0x50AF68, 0);
        image.Write32(0x5C4344, 0);
        state.pauseRouteState = {};
        // The hold and fade counters live across visits by design, so a row has to start from zero
        // for a count such as hold_updates 1 to mean a single update.
        state.rendererVisibilityRoute = {};
        state.touchRuntimeSceneLatch = 0;
        state.titleLogoFadeHoldCalls = 0;
        state.wideItems = nullptr;
        state.pauseRouteLatch = nullptr;
        routeLatch = 0;
        // Clears the registers and flags of the previous row. The stack pointer and LR must be set
        // again afterwards, and before the setup, which may replace them.
        guest = GuestState{};
        guest.r[13] = GuestImageBuilder::kStackTop - 0x2000;
        guest.r[14] = kLrMarker;
        if (c.setup) {
            c.setup(f);
        }
        const bool handled = Call(c.pc);
        // An expectation and not an assertion, so one failing row does not hide the results of the
        // rows after it.
        EXPECT_EQ(handled, c.resume.has_value());
        // A declined visit promises nothing about the result, the count or LR, so those are
        // compared only when the block was expected to handle the PC and did.
        if (c.resume.has_value() && handled) {
            EXPECT_EQ(result.kind, ExecutionResultKind::Branch);
            EXPECT_EQ(result.pc, *c.resume);
            EXPECT_EQ(result.detail, c.pc) << "the hook PC is the completion's value";
            EXPECT_EQ(guest.r[15], *c.resume);
            // A handled visit counts as one instruction however much guest code it stands for: the
            // composition prefix goes from 0x2E278C to 0x2E2A04 and still reports 1.
            EXPECT_EQ(executed, 1u);
            EXPECT_EQ(guest.r[14], c.lr);
        }
        if (c.check) {
            // Runs for declines too. The projection rows and the read-only fade object row depend
            // on it, because what they prove is the state of memory after a decline.
            c.check(f);
        }
    }
}

// The input update boundary: a pause transaction gets the block before the song text, unless the song
// text's capture is already under way (its guest calls come back to this block).
TEST_F(TopScreenSourcePortBlocks, AtTheInputBoundaryASongCaptureUnderWayGoesBeforeAPauseTransaction) {
    image.BuildPlayState({3, 2, 0});  // the pause menu can be opened
    image.Write32(0x50AF68, 2);
    const std::uint32_t messages = image.Allocate(0x1000);
    image.WriteCodeWord(0x4D5480, 0x00100000);  // song 0's message base
    image.WriteCodeWord(0x3448C8, messages);    // the message system
    WexorNativeGame::TopScreenPauseTransactionRuntime transaction(image.Memory());
    WexorNativeGame::TopScreenVelloruTextRuntime song(image.Memory(), nullptr);
    state.pauseTransaction = &transaction;
    state.velloruTextRuntime = &song;
    WexorNativeGame::TopScreenVelloruGeometry geometry;
    geometry.valid = geometry.browsing = geometry.known = true;
    // Gives the song text work to do at the boundary. The idle runtime below is not prepared, and
    // with it the block declines.
    ASSERT_TRUE(song.Prepare(geometry, nullptr));

    // The song text waits for its routine, but no capture runs: the transaction goes first.
    transaction.RequestOpenLastPage(WexorNativeGame::NativeA32TopScreenPage::Items);
    ASSERT_TRUE(Call(0x41E988));
    EXPECT_NE(transaction.StepCount(), 0u);
    EXPECT_FALSE(song.CaptureRunning());
    // Drops the open request, so the visits that follow are decided by the song text alone.
    transaction.Reset();

    // Neither has work after all: the game's block runs.
    WexorNativeGame::TopScreenVelloruTextRuntime idle(image.Memory(), nullptr);
    state.velloruTextRuntime = &idle;
    EXPECT_FALSE(Call(0x41E988));
    state.velloruTextRuntime = &song;

    // The capture's allocation is out and returns here while a request is pending: the song text's
    // capture goes on (its constructor call) and the request waits.
    ASSERT_TRUE(Call(0x41E988));
    ASSERT_TRUE(song.CaptureRunning());
    // The same request as before, but made after the capture has started. That is the one
    // difference from the first visit, where the transaction won.
    transaction.RequestOpenLastPage(WexorNativeGame::NativeA32TopScreenPage::Items);
    // Plays the allocator's return: the result is in r0 and the guest is back at the boundary
    // block. If the transaction took this visit, the capture would lose the object it had asked
    // for.
    guest.r[0] = image.Allocate(76);  // the allocated text object
    ASSERT_TRUE(Call(0x41E988));
    EXPECT_EQ(result.pc, 0x2F57F0u) << "the text object's constructor";
    EXPECT_EQ(transaction.Request(), WexorNativeGame::TopScreenPauseRequest::OpenLastPage);
    // The request is still pending and no step was taken, so the transaction was postponed and not
    // dropped.
    EXPECT_EQ(transaction.StepCount(), 0u);
}

// Inside the System page's own page draw the wide page is projected whatever the route says; a projection
// that throws there first gives the System page's suppressed pause child words back.
TEST_F(TopScreenSourcePortBlocks, TheWidePageProjectionInsideTheSystemDrawCancelsTheSystemPageWhenItThrows) {
    // 7 here and 5 in the touch-button word are the values the System draw must put back. They
    // differ from what it shows the game meanwhile (1 for the child mode), so a missing restore is
    // visible.
    image.Write32(0x5043F4, 7);
    image.Write32(0x50AF68, 5);
    image.Write32(0x50A530, 1);  // the System page is open
    WexorNativeGame::TopScreenSystemPageRuntime system(image.Memory());
    system.Prepare(true);
    // The System page is advanced on a copy, which keeps the fixture's own registers as they were
    // for the projection calls below.
    GuestState systemGuest = guest;
    for (int visit = 0; visit < 3; ++visit) {  // the page routine, the viewport, then into the page draw
        ExecutionResult ignored;
        std::uint32_t handled = 0;
        ASSERT_TRUE(system.Execute(systemGuest, &ignored, &handled));
    }
    ASSERT_EQ(system.Phase(), 3);
    ASSERT_TRUE(system.SuppressionActive());
    ASSERT_EQ(image.Read32(0x5043F4), 1u) << "the page draw sees the System child mode";
    state.systemPage = &system;
    state.wideItems = &items;

    // The route is inactive and no latch is set: only the System draw asks for the projection.
    record = ProjectionRecord();
    guest.r[1] = record;
    EXPECT_FALSE(Call(0x41EE1C)) << "the game's block runs after the projection";
    EXPECT_TRUE(Projected(record));
    EXPECT_EQ(system.Phase(), 3) << "a projection that worked leaves the System draw running";

    guest.r[1] = 0x00001000;  // no record to write
    // Unlike a plain decline, a failed projection leaves by exception, so the System draw's later
    // phases will not run to restore the words. The block has to cancel the System page before the
    // exception leaves it.
    EXPECT_THROW(Call(0x41EE1C), std::runtime_error);
    EXPECT_EQ(system.Phase(), 0);
    EXPECT_FALSE(system.SuppressionActive());
    EXPECT_EQ(image.Read32(0x5043F4), 7u) << "the child mode is given back";
    EXPECT_EQ(image.Read32(0x50AF68), 5u) << "the touch-button word is given back";
}

TEST_F(TopScreenSourcePortBlocks, OverlayViewportWithTheRouteInactiveCallsTheOverlayDirectlyAndStaysIdle) {
    driver.AddRoutine(0x41F308);
    // The viewport routine is simulated although no call to it is expected. If the block did call
    // it, the visit would be recorded and the count of one would fail.
    driver.AddRoutine(0x2FEABC);
    state.uiBridge = &bridge;
    const GuestRoutineDriver::Outcome outcome = Drive(0x419838);
    ASSERT_EQ(outcome.declinedPc, 0x41983Cu) << "the guest goes on after the call";
    ASSERT_EQ(driver.Visits().size(), 1u);
    EXPECT_EQ(driver.Visits()[0].pc, 0x41F308u);
    EXPECT_EQ(state.overlayViewportDrawPhase, 0);
}

TEST_F(TopScreenSourcePortBlocks, OverlayViewportWithTheRouteActiveWrapsTheOverlayInThePauseViewport) {
    driver.AddRoutine(0x41F308);
    driver.AddRoutine(0x2FEABC);
    // Scene state 5 keeps the route active and asks for the full viewport afterwards.
    PlayScene(5);
    guest.r[0] = 0x99;
    const GuestRoutineDriver::Outcome outcome = Drive(0x419838);
    ASSERT_EQ(outcome.declinedPc, 0x41983Cu);
    // The first two calls return to the block's own PC so that it can issue the next one. The last
    // returns to 0x41983C, past the block, so the phase must already be back at 0 when that call
    // goes out.
    const std::vector<Visit> expected = {
        {0x2FEABC, {0, 40, 480, 320}, 0x419838, false},
        {0x41F308, {0, 40, 480, 320}, 0x419838, false},
        {0x2FEABC, {0, 0, 480, 400}, 0x41983C, false},
    };
    EXPECT_EQ(driver.Visits(), expected);
    EXPECT_EQ(state.overlayViewportDrawPhase, 0);
}

TEST_F(TopScreenSourcePortBlocks, PausePageInTheAlternateViewportKeepsItsR0AcrossTheViewportCall) {
    // Under the ARM calling convention a callee may change r0. Overwriting it on purpose means a
    // block that did not save the page's argument would pass 0xBAD to the draw.
    driver.AddRoutine(0x2FEABC, [](GuestState& g, NativeA32Memory&) { g.r[0] = 0xBAD; });
    driver.AddRoutine(0x41D1A8);
    AlternateViewport();
    guest.r[0] = 0x08001234;
    guest.r[1] = 11;
    const GuestRoutineDriver::Outcome outcome = Drive(0x419850);
    ASSERT_EQ(outcome.declinedPc, 0x419854u);
    ASSERT_EQ(driver.Visits().size(), 3u);
    EXPECT_EQ(driver.Visits()[0], (Visit{0x2FEABC, {0, 40, 480, 320}, 0x419850, false}));
    EXPECT_EQ(driver.Visits()[1].pc, 0x41D1A8u);
    EXPECT_EQ(driver.Visits()[1].args[0], 0x08001234u) << "the page draw gets the saved r0";
    EXPECT_EQ(driver.Visits()[1].lr, 0x419850u);
    EXPECT_EQ(driver.Visits()[2], (Visit{0x2FEABC, {0, 0, 480, 400}, 0x419854, false}));
    EXPECT_EQ(state.viewportDrawPhase, 0);
    // The saved r0 is cleared with the phase, so a later sequence cannot pick up the pointer of
    // this one.
    EXPECT_EQ(state.savedViewportR0, 0u);
}

TEST_F(TopScreenSourcePortBlocks, PauseControllerWithoutAlternateRenderersRunsPhaseTwoOnToTheFullViewport) {
    state.pauseControllerDrawPhase = 2;
    // With both renderers missing there is no call to wait for in their phases, so a single visit
    // runs from phase 2 to the viewport call and stores phase 5 for the return.
    state.alternateRendererPair = {0, 0};
    guest.r[14] = kLrMarker;
    ASSERT_TRUE(Call(0x41988C));
    EXPECT_EQ(result.pc, 0x2FEABCu);
    EXPECT_EQ(guest.r[14], 0x41988Cu) << "the viewport call comes back to the block";
    EXPECT_EQ((std::array<std::uint32_t, 4>{guest.r[0], guest.r[1], guest.r[2], guest.r[3]}),
              (std::array<std::uint32_t, 4>{0, 0, 480, 400}));
    EXPECT_EQ(state.pauseControllerDrawPhase, 5);

    // Phase 5 ends the sequence: the pair is cleared, the edge built (scene state 3) and the call skipped.
    state.uiBridge = &bridge;
    PlayScene(3);
    // Filled again by hand, since the pair was already zero and clearing it would otherwise prove
    // nothing.
    state.alternateRendererPair = {0x08000100, 0};
    ASSERT_TRUE(Call(0x41988C));
    EXPECT_EQ(result.pc, 0x419890u);
    EXPECT_EQ(state.pauseControllerDrawPhase, 0);
    EXPECT_EQ(state.alternateRendererPair, (std::array<std::uint32_t, 2>{0, 0}));
}

TEST_F(TopScreenSourcePortBlocks, PauseControllerDrawsEachPreparedRendererInItsOwnPhase) {
    state.pauseControllerDrawPhase = 2;
    // Only the second renderer exists, so phase 2 falls through to its draw in the same visit. The
    // phase stored is the one to resume in: 4 after this draw, against 5 when both are missing.
    state.alternateRendererPair = {0, 0x08000200};
    ASSERT_TRUE(Call(0x41988C));
    EXPECT_EQ(result.pc, 0x2F1280u) << "the missing first renderer passes on to the second";
    EXPECT_EQ(guest.r[0], 0x08000200u);
    EXPECT_EQ(guest.r[14], 0x41988Cu);
    EXPECT_EQ(state.pauseControllerDrawPhase, 4);
}

TEST_F(TopScreenSourcePortBlocks, TouchCoordinatesReadUntouchedAfterTheUpdateWhileTheMapPageIsOpen) {
    // The simulated update leaves a real touch position behind. The block must overwrite it after
    // the routine returns; doing so before the call would let 123 survive.
    driver.AddRoutine(0x4289DC, [](GuestState&, NativeA32Memory& m) { ASSERT_TRUE(m.Write16(0x50BB3A, 123)); });
    image.Write32(0x506CE8, 1);
    image.Write32(0x4FDABC, 1);
    const GuestRoutineDriver::Outcome outcome = Drive(0x41E984);
    ASSERT_EQ(outcome.declinedPc, 0x41E988u);
    ASSERT_EQ(driver.Visits().size(), 1u);
    // LR is the block's own PC and not 0x41E988: the block needs a second visit to replace the
    // coordinates once the update is done.
    EXPECT_EQ(driver.Visits()[0].lr, 0x41E984u);
    std::uint16_t x = 0;
    ASSERT_TRUE(image.Memory().Read16(0x50BB3A, &x));
    EXPECT_EQ(x, 0x7FFF);
    EXPECT_EQ(state.touchCoordinateUpdatePhase, 0);
}

TEST_F(TopScreenSourcePortBlocks, AlternateRenderersStayHiddenForTheGameCallAndComeBackAfterIt) {
    const std::uint32_t renderer = image.Allocate(0x100);
    image.Write32(0x5C4CD4, renderer);
    image.Write8(renderer + 0x6C, 1);
    std::uint8_t seen = 0xFF;
    // The byte is sampled from inside the simulated game routine, the one moment at which the
    // hiding can be observed. Before and after the run it reads 1.
    driver.AddRoutine(0x42A278, [&](GuestState&, NativeA32Memory& m) { ASSERT_TRUE(m.Read8(renderer + 0x6C, &seen)); });
    AlternateViewport();
    const GuestRoutineDriver::Outcome outcome = Drive(0x300538);
    ASSERT_EQ(outcome.declinedPc, 0x30053Cu);
    EXPECT_EQ(seen, 0) << "hidden during the call";
    std::uint8_t after = 0;
    ASSERT_TRUE(image.Memory().Read8(renderer + 0x6C, &after));
    EXPECT_EQ(after, 1);
    // The restore record has to be dropped along with the restore, so that a later visit does not
    // write this renderer's old visibility back again.
    EXPECT_FALSE(state.alternateRendererRestore);
}

TEST_F(TopScreenSourcePortBlocks, AFailedPauseReadDeclinesTheBlock) {
    GuestImageBuilder bare(GuestImageBuilder::Regions{true, false, true, true});
    // Call reads guest memory through this pointer, so the block now works on the reduced image
    // while the fixture's driver and bridge stay bound to the full one.
    state.memory = &bare.Memory();
    for (const std::uint32_t pc : {0x41952Cu, 0x419874u, 0x419838u, 0x300520u, 0x30052Cu}) {
        SCOPED_TRACE(pc);
        // With readable memory these sites branch somewhere even when the route is inactive. A
        // failed read must not be taken for an inactive route: the block declines and the game's
        // own code runs.
        EXPECT_FALSE(Call(pc));
    }
}

}  // namespace
