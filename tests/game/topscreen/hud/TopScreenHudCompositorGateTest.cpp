// The HUD compositor gate over one synthetic play scene that opens it, closed again by each of its
// conditions in turn; the cutscene step through the scene byte and the game's player predicate; the Quest
// page draw suppression; and failed reads that keep the gate closed with their message.
#include "game/topscreen/hud/TopScreenHudCompositorGate.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/game/support/GuestImageBuilder.h"

namespace {

using WexorNativeGame::ReadTopScreenHudCompositorGate;
using WexorNativeGame::ReadTopScreenQuestPageDrawSuppressed;
using WexorNativeGame::TopScreenHudCompositorGate;
using WexorTestSupport::GuestImageBuilder;

// A running play scene whose HUD may be drawn: state 3, substate 2, phase 0, the redraw gate and the HUD
// readiness set, no pause, no page owner and a player neither hidden nor in a cutscene.
struct PlayScene {
    // Writes the opening scene into the image and keeps the scene and player addresses, so that a
    // row can change one field relative to them. It has to run before a row's change, because its
    // own writes would otherwise undo some of them. The image is held by reference and must
    // outlive this object.
    explicit PlayScene(GuestImageBuilder& image) : image(image) {
        const GuestImageBuilder::SceneRecord record = image.BuildSceneRecord(3, 2);
        scene = record.scene;
        player = record.player;
        image.Write16(0x0058799C, 1);
        image.Write16(scene + 0x2E30, 1);
    }
    GuestImageBuilder& image;
    std::uint32_t scene = 0;
    std::uint32_t player = 0;
};

// Expects the read itself to succeed, so a false result means a closed gate and not a failed read,
// which would also leave the gate closed.
bool GateOpen(GuestImageBuilder& image) {
    TopScreenHudCompositorGate gate;
    std::string error;
    EXPECT_TRUE(ReadTopScreenHudCompositorGate(image.Memory(), &gate, &error)) << error;
    return gate.open;
}

TEST(TopScreenHudCompositorGate, OpensInAPlaySceneAndEachConditionClosesIt) {
    struct Row {
        const char* name;
        std::function<void(PlayScene&)> change;
        bool open;
    };
    // Rows start from the open scene and disturb one condition, so a closed gate points to that
    // condition. The alternate-mode row clears the readiness and sets the mode, proving that
    // either will do. In the row for the negative state byte, 0x80 read as a signed byte is -128.
    const std::vector<Row> rows = {
        {"the play scene", [](PlayScene&) {}, true},
        {"without a player the gate still opens", [](PlayScene& s) { s.image.Write32(s.scene + 0x20AC, 0); }, true},
        {"alternate HUD mode stands in for readiness",
         [](PlayScene& s) {
             s.image.Write16(s.scene + 0x2E30, 0);
             s.image.Write32(0x004FC690, 1);
         },
         true},
        {"an open pause page", [](PlayScene& s) { s.image.Write32(0x0050A530, 0x08001000); }, false},
        {"scene state", [](PlayScene& s) { s.image.Write8(s.scene + 0x100, 4); }, false},
        {"scene substate", [](PlayScene& s) { s.image.Write8(s.scene + 0x101, 1); }, false},
        {"the redraw gate", [](PlayScene& s) { s.image.Write16(0x0058799C, 0); }, false},
        {"the scene phase", [](PlayScene& s) { s.image.Write16(s.scene + 0x318C, 1); }, false},
        {"the pause state", [](PlayScene& s) { s.image.Write32(0x00588E3C, 2); }, false},
        {"neither readiness nor alternate HUD mode", [](PlayScene& s) { s.image.Write16(s.scene + 0x2E30, 0); }, false},
        {"the HUD block byte", [](PlayScene& s) { s.image.Write8(s.scene + 0x7F40, 1); }, false},
        {"a player HUD state", [](PlayScene& s) { s.image.Write16(s.player + 0x224E, 3); }, false},
        {"the scene's cutscene byte", [](PlayScene& s) { s.image.Write8(s.scene + 0x22A0, 1); }, false},
        // The player predicate's own inputs: a flag of the cutscene mask, a negative state byte and the
        // scene byte 20.
        {"a cutscene flag of the player", [](PlayScene& s) { s.image.Write32(s.player + 0x1710, 0x20000000); }, false},
        {"a negative player state byte", [](PlayScene& s) { s.image.Write8(s.player + 0x172A, 0x80); }, false},
        {"the scene's player cutscene byte", [](PlayScene& s) { s.image.Write8(s.scene + 0x5C2D, 20); }, false},
        {"the talk half with a talk state",
         [](PlayScene& s) {
             s.image.Write16(0x00588ED8, 1);
             s.image.Write8(s.player + 0x1AC, 22);
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new image for each row keeps one row's change from closing the gate for the next.
        GuestImageBuilder image;
        PlayScene scene(image);
        row.change(scene);
        EXPECT_EQ(GateOpen(image), row.open);
    }
}

// A read that fails returns false, closes the gate and names the stage that failed. The rows break
// one stage at a time, by unmapping a page or by pointing the scene or the player at an unmapped
// address.
TEST(TopScreenHudCompositorGate, AFailedReadKeepsItClosedWithItsMessage) {
    struct Row {
        const char* name;
        // Page base addresses to leave out of the image. Page 0x00588000 takes the pause state at
        // 0x00588E3C with it, and 0x0050A000 the page owner at 0x0050A530.
        std::vector<std::uint32_t> unmapped;
        std::function<void(PlayScene&)> change;
        const char* message;
    };
    const std::vector<Row> rows = {
        {"no scene",
         {},
         [](PlayScene& s) { s.image.Write32(0x005043E0, 0); },
         "cannot read native TopScreen HUD compositor gate"},
        {"an unmapped scene record",
         {},
         [](PlayScene& s) { s.image.Write32(0x005043E0, 0x20000000); },
         "cannot read native TopScreen HUD compositor gate"},
        {"the pause state page", {0x00588000}, [](PlayScene&) {}, "cannot read native TopScreen HUD compositor gate"},
        {"an unmapped player",
         {},
         [](PlayScene& s) { s.image.Write32(s.scene + 0x20AC, 0x20000000); },
         "cannot read native TopScreen player HUD state"},
        {"the page owners", {0x0050A000}, [](PlayScene&) {}, "cannot read native TopScreen competing UI owner"},
        // The player's HUD state readable, its cutscene flags on the unmapped page before it.
        {"the player's cutscene state",
         {0x08200000},
         [](PlayScene& s) { s.image.Write32(s.scene + 0x20AC, 0x08200F00 - 0x1710); },
         "cannot read native TopScreen cutscene mode"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GuestImageBuilder image({}, row.unmapped);
        PlayScene scene(image);
        row.change(scene);
        // Starts the gate open, so finding it closed afterwards proves that the failed read
        // cleared it.
        TopScreenHudCompositorGate gate{true};
        std::string error;
        EXPECT_FALSE(ReadTopScreenHudCompositorGate(image.Memory(), &gate, &error));
        EXPECT_FALSE(gate.open);
        EXPECT_EQ(error, row.message);
    }
    // With the error pointer null as well, the call has to report failure by its return value and
    // must not write a message.
    EXPECT_FALSE(ReadTopScreenHudCompositorGate(GuestImageBuilder().Memory(), nullptr, nullptr));
    std::string error;
    EXPECT_FALSE(ReadTopScreenHudCompositorGate(GuestImageBuilder().Memory(), nullptr, &error));
    EXPECT_EQ(error, "TopScreen HUD compositor gate output is null");
}

TEST(TopScreenHudCompositorGate, CutsceneModeReportsAnUnreadablePlayer) {
    GuestImageBuilder image;
    PlayScene scene(image);
    // Starts as true so that the false expected below must have been written by the call.
    bool cutscene = true;
    std::string error;
    EXPECT_TRUE(WexorNativeGame::ReadTopScreenGameplayInCutsceneMode(image.Memory(), scene.scene, scene.player,
                                                                     &cutscene, &error))
        << error;
    EXPECT_FALSE(cutscene);
    // The scene address is still good and the player address is unmapped, so the failure comes
    // from reading the player.
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenGameplayInCutsceneMode(image.Memory(), scene.scene, 0x20000000,
                                                                      &cutscene, &error));
    EXPECT_EQ(error, "cannot read native TopScreen cutscene mode");
    // Both addresses are readable again, which leaves the null output as the cause. The message
    // differs from the one for a failed read, so the two can be told apart.
    EXPECT_FALSE(WexorNativeGame::ReadTopScreenGameplayInCutsceneMode(image.Memory(), scene.scene, scene.player,
                                                                      nullptr, &error));
    EXPECT_EQ(error, "TopScreen cutscene-mode output is null");
}

// A page owner suppresses the draw whatever the flag says, while the scene gate byte counts when
// the caller asks for it. The last two rows hold the same memory and differ in useSceneGate alone.
TEST(TopScreenQuestPageDrawSuppressed, APageOwnerOrTheAskedSceneGateSuppressesIt) {
    struct Row {
        const char* name;
        std::uint32_t owner;  // at 0x00506CE8
        std::uint8_t sceneGate;
        bool useSceneGate;
        bool suppressed;
    };
    const Row rows[] = {
        {"nothing open", 0, 0, true, false},
        {"a page owner", 0x08001000, 0, false, true},
        {"the scene gate when asked", 0, 1, true, true},
        {"the scene gate when not asked", 0, 1, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GuestImageBuilder image;
        image.Write32(0x00506CE8, row.owner);
        image.Write8(0x005C3F71, row.sceneGate);
        // Starts as the opposite of the expected answer, so a call that succeeds without writing
        // its output fails the row.
        bool suppressed = !row.suppressed;
        std::string error;
        EXPECT_TRUE(ReadTopScreenQuestPageDrawSuppressed(image.Memory(), row.useSceneGate, &suppressed, &error))
            << error;
        EXPECT_EQ(suppressed, row.suppressed);
    }
    std::string error;
    bool suppressed = false;
    // The scene gate is not asked for here, so the failure can only concern the owner, whose
    // address 0x00506CE8 lies in the page left out.
    EXPECT_FALSE(
        ReadTopScreenQuestPageDrawSuppressed(GuestImageBuilder({}, {0x00506000}).Memory(), false, &suppressed, &error));
    EXPECT_EQ(error, "cannot read native TopScreen pause owner");
    // Now the owner is readable and the page holding the gate byte at 0x005C3F71 is left out.
    // Asking for the gate makes that read necessary, and the message names it.
    EXPECT_FALSE(
        ReadTopScreenQuestPageDrawSuppressed(GuestImageBuilder({}, {0x005C3000}).Memory(), true, &suppressed, &error));
    EXPECT_EQ(error, "cannot read native TopScreen runtime scene gate");
    // The image is whole, so the refusal comes from the null output alone and has its own message.
    EXPECT_FALSE(ReadTopScreenQuestPageDrawSuppressed(GuestImageBuilder().Memory(), true, nullptr, &error));
    EXPECT_EQ(error, "TopScreen Quest draw gate output is null");
}

}  // namespace
