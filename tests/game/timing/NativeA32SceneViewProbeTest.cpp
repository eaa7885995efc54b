/*
 * Checks how observed guest calls and guest memory become timing and view snapshots. The view
 * probe takes a frustum from a perspective call and, once a PlayState is known, reads the camera
 * from the bus; the player probe remembers two addresses from an update entry and reads the
 * player's fields on capture. A fake bus holds the planted values, counts reads and can refuse a
 * chosen one, which makes the read order part of what is tested. The last test turns a view
 * snapshot into a capture and checks which fields its identity depends on.
 */
#include "game/timing/NativeA32SceneViewProbe.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/timing/NativeA32SceneViewCapture.h"
#include "tests/app/support/FakeMemoryBus.h"

namespace {

using wexor::test::FakeMemoryBus;
using WexorNativeGame::NativeA32PlayerTimingProbe;
using WexorNativeGame::NativeA32PlayerTimingSnapshot;
using WexorNativeGame::NativeA32SceneViewProbe;
using WexorNativeGame::NativeA32SceneViewSnapshot;

// The bases lie 0x100000 apart, far more than the largest offset used (0x249F), so the planted
// structures cannot overlap.
constexpr std::uint32_t kPlayState = 0x08100000;
constexpr std::uint32_t kPlayer = 0x08200000;
constexpr std::uint32_t kTimeState = 0x08300000;
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Stores the float's bit pattern, so NaN and infinity reach the probe through memory like any
// other value.
void PokeFloat(FakeMemoryBus& bus, std::uint32_t address, float value) {
    bus.Poke32(address, std::bit_cast<std::uint32_t>(value));
}

// The eye takes three floats from 0x1B8 and the target follows directly at 0x1B8 + 12 = 0x1C4. The
// id is stored as 16 raw bits, so -1 becomes 0xFFFF and has to be read back as signed.
void PlantCamera(FakeMemoryBus& bus, std::array<float, 3> eye, std::array<float, 3> at, std::int16_t camera_id) {
    bus.Poke16(kPlayState + 0x104, static_cast<std::uint16_t>(camera_id));
    for (std::uint32_t i = 0; i < 3; ++i) {
        PokeFloat(bus, kPlayState + 0x1B8 + 4 * i, eye[i]);
        PokeFloat(bus, kPlayState + 0x1C4 + 4 * i, at[i]);
    }
}

// Left, right, bottom, top, near and far of a frustum the probe accepts. Each call takes a new
// serial, even with the same values.
void ObserveValid(NativeA32SceneViewProbe& probe) {
    probe.ObservePerspective(0x2FDE9C, 0x00123456, -1.0f, 1.0f, -0.75f, 0.75f, 1.0f, 1000.0f);
}

TEST(NativeA32SceneViewProbe, OnlyFiniteNonDegenerateFrustaAreKeptAndOnlyTheyTakeASerial) {
    struct Row {
        const char* what;
        std::array<float, 6> frustum;
        bool valid;
    };
    // The valid rows come first, so each bad row runs with a good perspective in place and shows
    // that it is kept. Near must be above 0 and far beyond near, while left and right, or bottom
    // and top, need only differ.
    const std::vector<Row> rows = {
        {"ordinary", {-1, 1, -0.75f, 0.75f, 1, 1000}, true},
        {"mirrored sides are still a frustum", {1, -1, 0.75f, -0.75f, 0.5f, 2}, true},
        {"left equals right", {1, 1, -1, 1, 1, 10}, false},
        {"bottom equals top", {-1, 1, 2, 2, 1, 10}, false},
        {"near is 0", {-1, 1, -1, 1, 0, 10}, false},
        {"near is negative", {-1, 1, -1, 1, -1, 10}, false},
        {"far equals near", {-1, 1, -1, 1, 5, 5}, false},
        {"far before near", {-1, 1, -1, 1, 5, 4}, false},
        {"NaN left", {kNan, 1, -1, 1, 1, 10}, false},
        {"infinite far", {-1, 1, -1, 1, 1, kInf}, false},
        {"negative infinite bottom", {-1, 1, -kInf, 1, 1, 10}, false},
    };
    NativeA32SceneViewProbe probe;
    std::uint64_t expected_serial = 0;
    std::uint64_t invalid = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A copy, taken before the call, because the probe replaces its perspective in place.
        const std::optional<NativeA32SceneViewSnapshot> before = probe.perspective;
        const auto& f = row.frustum;
        probe.ObservePerspective(0x2FDE9C, 0x00100010, f[0], f[1], f[2], f[3], f[4], f[5]);
        if (row.valid) {
            ++expected_serial;
            ASSERT_TRUE(probe.perspective);
            EXPECT_EQ(probe.perspective->serial, expected_serial);
            EXPECT_EQ(probe.perspective->frustum, row.frustum);
            EXPECT_EQ(probe.perspective->guest_function, 0x2FDE9Cu);
            EXPECT_EQ(probe.perspective->guest_return_address, 0x00100010u);
            EXPECT_EQ(probe.LastError(), "");
        } else {
            ++invalid;
            EXPECT_EQ(probe.LastError(), "native perspective frustum is invalid");
            ASSERT_EQ(probe.perspective.has_value(), before.has_value());
            if (before) {
                // A rejected frustum neither clears nor renumbers the last good one.
                EXPECT_EQ(probe.perspective->serial, before->serial);
            }
        }
    }
    // Rejected calls count as observations too: 11 rows make 11 observations, 9 of them invalid.
    // Only the 2 valid ones take a serial, so the next is 3.
    EXPECT_EQ(probe.Stats().perspective_observations, rows.size());
    EXPECT_EQ(probe.Stats().invalid_perspective_observations, invalid);
    EXPECT_EQ(probe.Stats().next_serial, expected_serial + 1);
}

TEST(NativeA32SceneViewProbe, CapturesWithoutAPlayStateCarryTheFrustumOnlyAndShareTheSerial) {
    FakeMemoryBus bus;
    NativeA32SceneViewProbe probe;
    // Without a perspective the capture fails before any read, so it is not counted as a read
    // failure.
    EXPECT_FALSE(probe.Capture(bus));
    EXPECT_EQ(probe.LastError(), "native perspective has not been observed");
    EXPECT_EQ(probe.Stats().snapshots_captured, 0u);
    EXPECT_EQ(probe.Stats().read_failures, 0u);

    probe.ObservePlayState(0);
    EXPECT_EQ(probe.Stats().play_state_address, 0u);
    ObserveValid(probe);
    // The serial belongs to the observed perspective, not to the capture, so two captures of one
    // observation both carry 1 while the capture count goes to 2.
    const auto first = probe.Capture(bus);
    const auto second = probe.Capture(bus);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->serial, 1u);
    EXPECT_EQ(second->serial, 1u);
    EXPECT_EQ(first->play_state_address, 0u);
    EXPECT_FALSE(first->camera_available);
    EXPECT_EQ(first->eye, (std::array<float, 3>{}));
    EXPECT_EQ(first->at, (std::array<float, 3>{}));
    // With no PlayState address there is nothing to read, and the eye and target stay at zero.
    EXPECT_EQ(bus.Reads(), 0u);
    EXPECT_EQ(probe.Stats().snapshots_captured, 2u);
    EXPECT_EQ(probe.LastError(), "");
}

TEST(NativeA32SceneViewProbe, ACameraIdThatIsNegativeOrUnreadableLeavesTheCaptureValid) {
    struct Row {
        const char* what;
        std::int16_t camera_id;
        bool refuse_camera_read;
        bool id_valid;
    };
    // The camera id is optional: a bad one clears its valid flag, but the eye and target are still
    // read and the capture succeeds.
    for (const Row& row :
         {Row{"camera 3", 3, false, true}, Row{"camera -1", -1, false, false}, Row{"unreadable id", 3, true, false}}) {
        SCOPED_TRACE(row.what);
        FakeMemoryBus bus;
        PlantCamera(bus, {1, 2, 3}, {4, 5, 6}, row.camera_id);
        if (row.refuse_camera_read) {
            bus.RefuseRead(1);  // the camera id is read first
        }
        NativeA32SceneViewProbe probe;
        ObserveValid(probe);
        probe.ObservePlayState(kPlayState);
        probe.ObservePlayState(0);  // not a PlayState: the last one stays
        const auto view = probe.Capture(bus);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->play_state_address, kPlayState);
        EXPECT_TRUE(view->camera_available);
        EXPECT_EQ(view->eye, (std::array<float, 3>{1, 2, 3}));
        EXPECT_EQ(view->at, (std::array<float, 3>{4, 5, 6}));
        EXPECT_EQ(view->camera_id_valid, row.id_valid);
        // An id that is not valid is reported as 0, whatever was in memory, so the flag must be
        // checked before 0 is taken for a camera.
        EXPECT_EQ(view->camera_id, row.id_valid ? row.camera_id : 0);
        EXPECT_EQ(probe.Stats().snapshots_captured, 1u);
    }
}

TEST(NativeA32SceneViewProbe, AnUnreadableNonFiniteOrDirectionlessCameraFailsTheCapture) {
    struct Row {
        const char* what;
        std::array<float, 3> eye;
        std::array<float, 3> at;
        // Read 1 is the camera id, whose failure is tolerated, so the refusals that must fail the
        // capture start at 2.
        std::uint64_t refused_read;  // 0: none; 2..7 are eye x .. target z
        bool ok;
    };
    // Eye and target must be finite and far enough apart to give a direction. Being unequal is not
    // enough: 5e-5 apart is refused and 0.25 apart is accepted.
    const std::vector<Row> rows = {
        {"eye equals target", {5, 5, 5}, {5, 5, 5}, 0, false},   {"5e-5 apart", {5, 5, 5}, {5, 5, 5.00005f}, 0, false},
        {"0.25 apart", {0, 0, 0}, {0, 0, 0.25f}, 0, true},       {"NaN eye", {kNan, 0, 0}, {0, 0, 1}, 0, false},
        {"infinite target", {0, 0, 0}, {0, kInf, 1}, 0, false},  {"eye x unreadable", {0, 0, 0}, {0, 0, 1}, 2, false},
        {"target z unreadable", {0, 0, 0}, {0, 0, 1}, 7, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FakeMemoryBus bus;
        PlantCamera(bus, row.eye, row.at, 0);
        if (row.refused_read != 0) {
            bus.RefuseRead(row.refused_read);
        }
        NativeA32SceneViewProbe probe;
        ObserveValid(probe);
        probe.ObservePlayState(kPlayState);
        const auto view = probe.Capture(bus);
        EXPECT_EQ(view.has_value(), row.ok);
        // A value that was read but cannot be used counts as a read failure as well, with the same
        // message as a refused read.
        EXPECT_EQ(probe.Stats().read_failures, row.ok ? 0u : 1u);
        EXPECT_EQ(probe.Stats().snapshots_captured, row.ok ? 1u : 0u);
        EXPECT_EQ(probe.LastError(), row.ok ? "" : "could not read a valid native PlayState View");
    }
}

TEST(NativeA32SceneViewProbe, ResetForgetsThePlayStateAndThePerspectiveButKeepsCountersAndSerials) {
    FakeMemoryBus bus;
    PlantCamera(bus, {0, 0, 0}, {0, 0, 1}, 0);
    NativeA32SceneViewProbe probe;
    ObserveValid(probe);
    probe.ObservePlayState(kPlayState);
    ASSERT_TRUE(probe.Capture(bus));
    probe.Reset();
    EXPECT_EQ(probe.Stats().play_state_address, 0u);
    // Fails because the perspective is gone too, and the capture count stays at 1.
    EXPECT_FALSE(probe.Capture(bus));
    EXPECT_EQ(probe.Stats().snapshots_captured, 1u);
    ObserveValid(probe);
    const auto view = probe.Capture(bus);
    ASSERT_TRUE(view);
    // Numbering goes on after Reset, so a view from before it and one from after it never share a
    // serial.
    EXPECT_EQ(view->serial, 2u);
    EXPECT_FALSE(view->camera_available);  // no camera until the player's update runs again
}

// Distinct values at every player field, so that a field read from another offset shows.
void PlantPlayer(FakeMemoryBus& bus) {
    // Category 2 is the value the probe accepts as the player; another one makes the capture fail.
    bus.Poke8(kPlayer + 0x2, 2);
    for (std::uint32_t i = 0; i < 3; ++i) {
        // Small whole numbers are exact as floats, so the expectations can compare with ==.
        PokeFloat(bus, kPlayer + 0x28 + 4 * i, 10.0f + i);
        PokeFloat(bus, kPlayer + 0x60 + 4 * i, 20.0f + i);
    }
    PokeFloat(bus, kPlayer + 0x6C, 30.0f);
    PokeFloat(bus, kPlayer + 0x221C, 31.0f);
    PokeFloat(bus, kPlayer + 0x84, 32.0f);
    PokeFloat(bus, kPlayer + 0x290, 33.0f);
    PokeFloat(bus, kPlayer + 0x294, 34.0f);
    PokeFloat(bus, kPlayer + 0x298, 35.0f);
    PokeFloat(bus, kPlayer + 0x29C, 36.0f);
    bus.Poke32(kPlayer + 0x284, 0x08400000);
    bus.Poke32(kPlayer + 0x1708, 0x001E2000);
    bus.Poke32(kPlayer + 0x1710, 0x80000001);
    bus.Poke32(kPlayer + 0x1714, 0x40000002);
    // Values with the top bit set show whether a field is read as signed. 0x8001 must stay
    // unsigned, while 0xC000 becomes 0xC000 - 0x10000 = -16384 and 0xFFFE becomes -2.
    bus.Poke16(kPlayer + 0x90, 0x8001);
    bus.Poke16(kPlayer + 0xBE, 0xC000);
    bus.Poke16(kPlayer + 0x1220, 0xFFFE);
    bus.Poke16(kPlayer + 0x1222, 0x0102);
    bus.Poke8(kPlayer + 0x174F, 0x41);
    bus.Poke8(kPlayer + 0x2C5, 0x42);
    bus.Poke16(kPlayer + 0x2224, 0xFFFF);
    // A signed byte: 0xFD - 0x100 = -3. Its neighbour at 0x2229 is unsigned and must not be mixed
    // into it.
    bus.Poke8(kPlayer + 0x2228, 0xFD);
    bus.Poke8(kPlayer + 0x2229, 0x43);
    bus.Poke16(kPlayer + 0x2248, 0xFF00);
    bus.Poke8(kPlayer + 0x2278, 3);
    bus.Poke8(kPlayer + 0x2279, 9);
    bus.Poke8(kPlayer + 0x227A, 0x51);
    bus.Poke8(kPlayer + 0x227B, 0x52);
    bus.Poke8(kPlayer + 0x227C, 0x53);
    bus.Poke8(kPlayer + 0x247E, 0x54);
    bus.Poke8(kPlayer + 0x2482, 0x55);
    // Four adjacent bytes with four values. No expectation uses the 0x33 at 0x248A, so a field
    // taken from one byte too far or too near shows up.
    bus.Poke8(kPlayer + 0x2488, 0x11);
    bus.Poke8(kPlayer + 0x2489, 0x22);
    bus.Poke8(kPlayer + 0x248A, 0x33);
    bus.Poke8(kPlayer + 0x248B, 0x44);
    bus.Poke8(kPlayer + 0x249E, 0x80);
    bus.Poke8(kPlayer + 0x249F, 0x56);
    // The update rate takes two steps: a pointer at a fixed guest address, then a signed halfword
    // at 0x110 from where it points. 0xFFFD reads as -3.
    bus.Poke32(0x51B2F4, kTimeState);
    bus.Poke16(kTimeState + 0x110, 0xFFFD);
}

// An update entry passes the player in R0 and the PlayState in R1. The probe gets no bus here, so
// it can only note the addresses; memory is read when Capture runs.
NativeA32PlayerTimingProbe ObservedPlayer() {
    NativeA32PlayerTimingProbe probe;
    wexor::recomp::a32::GuestState guest{};
    guest.r[0] = kPlayer;
    guest.r[1] = kPlayState;
    probe.ObserveUpdateEntry(guest);
    return probe;
}

TEST(NativeA32PlayerTimingProbe, ACaptureReadsEveryFieldFromItsOffsetAndSplitsThePackedBytes) {
    FakeMemoryBus bus;
    PlantPlayer(bus);
    NativeA32PlayerTimingProbe probe = ObservedPlayer();
    // The result is held by value in the optional, and the reference below stays valid as long as
    // that optional lives.
    const std::optional<NativeA32PlayerTimingSnapshot> captured = probe.Capture(bus);
    ASSERT_TRUE(captured) << probe.LastError();
    const NativeA32PlayerTimingSnapshot& s = *captured;
    EXPECT_EQ(s.player_address, kPlayer);
    EXPECT_EQ(s.play_state_address, kPlayState);
    EXPECT_EQ(s.time_state_address, kTimeState);
    EXPECT_EQ(s.world_position, (std::array<float, 3>{10, 11, 12}));
    EXPECT_EQ(s.velocity, (std::array<float, 3>{20, 21, 22}));
    EXPECT_EQ(s.actor_speed, 30.0f);
    EXPECT_EQ(s.player_speed, 31.0f);
    EXPECT_EQ(s.floor_height, 32.0f);
    EXPECT_EQ(s.animation_frame, 33.0f);
    EXPECT_EQ(s.animation_play_speed, 34.0f);
    EXPECT_EQ(s.animation_start_frame, 35.0f);
    EXPECT_EQ(s.animation_end_frame, 36.0f);
    EXPECT_EQ(s.animation_resource, 0x08400000u);
    EXPECT_EQ(s.action_function, 0x001E2000u);
    EXPECT_EQ(s.state_flags_1, 0x80000001u);
    EXPECT_EQ(s.state_flags_2, 0x40000002u);
    // Unsigned, unlike the yaw after it: both have the top bit set, but only the yaw turns
    // negative.
    EXPECT_EQ(s.background_check_flags, 0x8001u);
    EXPECT_EQ(s.shape_yaw, -16384);
    EXPECT_EQ(s.random_turn_state, -2);
    EXPECT_EQ(s.random_turn_timer, 0x0102);
    EXPECT_EQ(s.attention_persistence_counter, 0x41u);
    EXPECT_EQ(s.category, 2u);
    EXPECT_EQ(s.animation_mode, 0x42u);
    // 0xFFFF has to come back as 65535 and not as -1.
    EXPECT_EQ(s.underwater_timer, 0xFFFFu);
    EXPECT_EQ(s.melee_weapon_action_timer, -3);
    EXPECT_EQ(s.melee_weapon_combo_state, 0x43u);
    EXPECT_EQ(s.item_action_state_or_burn_timer, -256);
    EXPECT_EQ(s.ledge_climb_type, 3u);
    EXPECT_EQ(s.ledge_climb_delay_timer, 9u);
    EXPECT_EQ(s.textbox_button_cooldown_timer, 0x51u);
    EXPECT_EQ(s.damage_flicker_animation_counter, 0x52u);
    EXPECT_EQ(s.damage_run_timer, 0x53u);
    EXPECT_EQ(s.item_action_cooldown_timer, 0x54u);
    EXPECT_EQ(s.collision_sfx_cooldown_timer, 0x55u);
    EXPECT_EQ(s.invincibility_timer, 0x11);
    EXPECT_EQ(s.floor_type_timer, 0x22u);
    EXPECT_EQ(s.previous_floor_type, 0x44u);
    // The lowest signed byte: 0x80 - 0x100 = -128.
    EXPECT_EQ(s.respawn_damage_state, -128);
    EXPECT_EQ(s.fairy_revive_grace_timer, 0x56u);
    EXPECT_EQ(s.time_state_update_rate, -3);
    EXPECT_EQ(probe.Stats().snapshots_captured, 1u);
    EXPECT_EQ(probe.Stats().read_failures, 0u);
    EXPECT_EQ(probe.LastError(), "");
}

TEST(NativeA32PlayerTimingProbe, AFailedReadOrAnotherActorYieldsNoSnapshot) {
    constexpr const char* kReadFailure = "could not read the native Player timing state";
    constexpr const char* kCategory = "Player_Update argument does not identify the player category";
    struct Row {
        const char* what;
        std::uint8_t category;
        std::uint32_t time_state;
        std::uint64_t refused_read;  // 0: none
        const char* error;
    };
    // 38 reads: 36 player fields, the time-state pointer, the update rate.
    const std::vector<Row> rows = {
        {"category 4", 4, kTimeState, 0, kCategory},
        {"time-state pointer 0", 2, 0, 0, kReadFailure},
        {"category unreadable", 2, kTimeState, 1, kReadFailure},
        {"a field in the middle unreadable", 2, kTimeState, 20, kReadFailure},
        {"update rate unreadable", 2, kTimeState, 38, kReadFailure},
        {"category 4 and a failed read: the read speaks", 4, kTimeState, 38, kReadFailure},
    };
    // Each row spoils one capture and then lets the same probe capture from a good bus, so a
    // failure must not make the probe forget its addresses.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FakeMemoryBus bus;
        PlantPlayer(bus);
        // Overwrites what PlantPlayer stored, so it has to come after that call.
        bus.Poke8(kPlayer + 0x2, row.category);
        bus.Poke32(0x51B2F4, row.time_state);
        if (row.refused_read != 0) {
            bus.RefuseRead(row.refused_read);
        }
        NativeA32PlayerTimingProbe probe = ObservedPlayer();
        EXPECT_FALSE(probe.Capture(bus));
        EXPECT_EQ(probe.LastError(), row.error);
        // A wrong category and a null time-state pointer count here as well. In the last row the
        // refused read 38 wins over category 4, so the category is judged only after all the
        // reads.
        EXPECT_EQ(probe.Stats().read_failures, 1u);
        EXPECT_EQ(probe.Stats().snapshots_captured, 0u);
        // Success clears the message.
        FakeMemoryBus good;
        // A second bus is used because the first keeps the row's spoiled values.
        PlantPlayer(good);
        EXPECT_TRUE(probe.Capture(good));
        EXPECT_EQ(probe.LastError(), "");
    }
    FakeMemoryBus bus;
    PlantPlayer(bus);
    // Planting goes past the read counter, so the count after the capture is the probe's own.
    EXPECT_EQ(bus.Reads(), 0u);
    NativeA32PlayerTimingProbe counted = ObservedPlayer();
    ASSERT_TRUE(counted.Capture(bus));
    // Pins the number the rows depend on: if a field is added, the refusal at 38 no longer hits
    // the update rate.
    EXPECT_EQ(bus.Reads(), 38u);
}

TEST(NativeA32PlayerTimingProbe, NoCaptureBeforeAnUpdateEntryWithBothArguments) {
    FakeMemoryBus bus;
    PlantPlayer(bus);
    NativeA32PlayerTimingProbe probe;
    EXPECT_FALSE(probe.Capture(bus));
    wexor::recomp::a32::GuestState guest{};
    guest.r[0] = kPlayer;  // no PlayState
    // R1 is still 0, so this entry is counted but supplies no context. Both addresses are needed
    // before Capture reads anything.
    probe.ObserveUpdateEntry(guest);
    EXPECT_FALSE(probe.Capture(bus));
    EXPECT_EQ(probe.LastError(), "Player_Update has not supplied a player context");
    EXPECT_EQ(probe.Stats().read_failures, 0u);
    EXPECT_EQ(probe.Stats().update_entries_observed, 1u);
    EXPECT_EQ(bus.Reads(), 0u);
}

TEST(NativeA32SceneViewCapture, TheIdentityFollowsEveryFieldButTheSerial) {
    // Every field tested below gets a value other than its neighbours', so a mix-up in the
    // conversion or a changed field can be seen.
    NativeA32SceneViewSnapshot base;
    base.serial = 4;
    base.play_state_address = kPlayState;
    base.guest_function = 0x2FDE9C;
    base.guest_return_address = 0x00100010;
    base.frustum = {-1, 1, -0.75f, 0.75f, 1, 1000};
    base.eye = {1, 2, 3};
    base.at = {4, 5, 6};
    base.camera_available = true;
    base.camera_id = 2;
    base.camera_id_valid = true;

    const auto capture = WexorNativeGame::ToNativeA32SceneViewCapture(base);
    EXPECT_TRUE(capture.valid);
    // Zero must not come out as the identity of a valid view.
    EXPECT_NE(capture.identity, 0u);
    EXPECT_EQ(capture.contextAddress, kPlayState);
    EXPECT_EQ(capture.left, -1.0f);
    EXPECT_EQ(capture.farPlane, 1000.0f);
    EXPECT_EQ(capture.target, base.at);
    EXPECT_TRUE(capture.cameraValid);
    EXPECT_TRUE(capture.positionValid);
    EXPECT_EQ(capture.position, base.eye);
    // A view snapshot alone leaves the scene id unset.
    EXPECT_FALSE(capture.sceneId);

    NativeA32SceneViewSnapshot later = base;
    // Observing the same view again raises the serial only, and the identity must then stay the
    // same.
    later.serial = 9;
    EXPECT_EQ(WexorNativeGame::ToNativeA32SceneViewCapture(later).identity, capture.identity);

    struct Change {
        const char* what;
        void (*apply)(NativeA32SceneViewSnapshot&);
    };
    // One field changes per row. The frustum is sampled at its first and last value, the eye and
    // target at one component each. In the last row the id stays 2 and only its flag changes, so
    // the flag has to count by itself.
    const std::vector<Change> changes = {
        {"play state", [](NativeA32SceneViewSnapshot& s) { s.play_state_address += 4; }},
        {"function", [](NativeA32SceneViewSnapshot& s) { s.guest_function += 4; }},
        {"return address", [](NativeA32SceneViewSnapshot& s) { s.guest_return_address += 4; }},
        {"left", [](NativeA32SceneViewSnapshot& s) { s.frustum[0] = -2; }},
        {"far", [](NativeA32SceneViewSnapshot& s) { s.frustum[5] = 999; }},
        {"eye z", [](NativeA32SceneViewSnapshot& s) { s.eye[2] = 3.5f; }},
        {"target x", [](NativeA32SceneViewSnapshot& s) { s.at[0] = -4; }},
        {"camera available", [](NativeA32SceneViewSnapshot& s) { s.camera_available = false; }},
        {"camera id", [](NativeA32SceneViewSnapshot& s) { s.camera_id = 3; }},
        {"camera id valid", [](NativeA32SceneViewSnapshot& s) { s.camera_id_valid = false; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // A fresh copy for each row, so that changes do not add up and hide a field that has no
        // effect.
        NativeA32SceneViewSnapshot changed = base;
        change.apply(changed);
        EXPECT_NE(WexorNativeGame::ToNativeA32SceneViewCapture(changed).identity, capture.identity);
    }

    // No snapshot gives a capture marked as not valid.
    const auto none = WexorNativeGame::ToNativeA32SceneViewCapture(std::nullopt);
    EXPECT_FALSE(none.valid);
    NativeA32SceneViewSnapshot frustum_only = base;
    frustum_only.camera_available = false;
    // The eye still holds 1, 2, 3 here, so the position's validity must come from the camera flag
    // and not from the values.
    EXPECT_FALSE(WexorNativeGame::ToNativeA32SceneViewCapture(frustum_only).positionValid);
}

}  // namespace
