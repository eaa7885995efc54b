// Whether the pointer acts as the lower touch screen: the decision over the UI bridge's screens and the
// game's pause scene, read from guest memory.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "app/input/NativeA32GuestInput.h"
#include "game/input/NativeInputLatches.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace {

using WexorNativeGame::NativeA32Memory;

// Guest addresses the tests fill in. The scene phase is a 16-bit word inside the scene record, at
// 0x00510000 + 0x318C = 0x0051318C.
constexpr std::uint32_t kSceneRecordPointer = 0x005043E0;
constexpr std::uint32_t kPauseOwnerA = 0x00504484;
constexpr std::uint32_t kScene = 0x00510000;
constexpr std::uint32_t kScenePhase = kScene + 0x318C;

// Covers the pure decision without guest memory. With the single screen, the front end or the
// pause scene gives touch and a touch page alone does not; in the other layout only the touch page
// counts, even with both other flags set.
TEST(ResolveNativeA32TouchInputEnabledTest, TheSingleScreenLooksAtItsOwnScreensAndTheOtherLayoutAtTouchPages) {
    struct Case {
        bool singleScreen;
        bool touchPresentation;
        bool frontEndOrVersionChoice;
        bool pauseTouch;
        bool enabled;
    };
    const Case cases[] = {
        {true, false, false, false, false}, {true, true, false, false, false},   {true, false, true, false, true},
        {true, false, false, true, true},   {false, false, false, false, false}, {false, true, false, false, true},
        {false, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "single " << c.singleScreen << " touch page " << c.touchPresentation
                                        << " front end " << c.frontEndOrVersionChoice << " pause " << c.pauseTouch);
        EXPECT_EQ(WexorNativeGame::ResolveNativeA32TouchInputEnabled(c.singleScreen, c.touchPresentation,
                                                                     c.frontEndOrVersionChoice, c.pauseTouch),
                  c.enabled);
    }
}

// Guest memory holding the pause-menu words the reader samples, with a scene record at kScene when
// `scenePhase` is given.
void MapPauseState(NativeA32Memory& memory, bool withScene, std::uint16_t scenePhase, std::uint32_t ownerA) {
    // The region runs from 0x00500000 up to, but not including, 0x005D0000, so it holds each
    // address written below. The assertions return only from this helper, not from the calling
    // test.
    ASSERT_TRUE(memory.MapRegion({"pause", 0x00500000, 0x000D0000, true, false, {}}));
    ASSERT_TRUE(memory.Write32(0x005C4344, 0xFFFFFFFFu));
    ASSERT_TRUE(memory.Write32(kPauseOwnerA, ownerA));
    // Without a scene the pointer word is left unwritten, which is the "no scene record" case.
    if (withScene) {
        ASSERT_TRUE(memory.Write32(kSceneRecordPointer, kScene));
        ASSERT_TRUE(memory.Write8(kScene + 0x100, 3));
        ASSERT_TRUE(memory.Write16(kScenePhase, scenePhase));
    }
}

// Covers the overload that reads the flags from memory and the bridge. Only the lowest bit of the
// scene word matters: 3 and 0x8001 have it set and give touch, 2 does not.
TEST(ResolveNativeA32TouchInputEnabledTest, OnTheSingleScreenBitZeroOfThePauseSceneWordGivesTouch) {
    struct Case {
        const char* name;
        bool mapped;
        bool withScene;
        std::uint16_t scenePhase;
        std::uint32_t ownerA;
        bool singleScreenEnabled;
    };
    const Case cases[] = {
        {"no scene record", true, false, 0, 0, false},
        {"scene word 0", true, true, 0, 0, false},
        {"scene word 1", true, true, 1, 0, true},
        {"scene word 2", true, true, 2, 0, false},
        {"scene word 3", true, true, 3, 0, true},
        {"scene word 0x8001", true, true, 0x8001, 0, true},
        {"an open pause page alone", true, true, 0, 1, false},
        {"pause state unreadable", false, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh memory for each row, so no word from an earlier case remains.
        NativeA32Memory memory;
        // The unmapped row leaves the memory without regions: the reads cannot succeed, and the
        // answer must be no touch instead of a failure.
        if (c.mapped) {
            MapPauseState(memory, c.withScene, c.scenePhase, c.ownerA);
        }
        const WexorNativeGame::WexorNativeUiLifecycleBridge bridge(memory);
        EXPECT_EQ(WexorA32Window::ResolveNativeA32TouchInputEnabled(memory, bridge, true), c.singleScreenEnabled);
        // The console's own layout asks the bridge for a touch page, never the pause scene.
        EXPECT_FALSE(WexorA32Window::ResolveNativeA32TouchInputEnabled(memory, bridge, false));
    }
}

}  // namespace
