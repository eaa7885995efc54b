// The timer and countdown blocks driven through the typed dispatcher over the real gameplay clock at 30 Hz
// and 60 Hz: every block's field moves only on logical ticks, its counters split into advances and holds,
// and its exit and registers are those the guest code after the block reads. Then the edges of single
// blocks, and the declines and failures that leave the guest as it was. Offsets, literals and exits are
// copied from the game's documented layout.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "game/timing/NativeFrameRateContract.h"
#include "game/timing/NativeGameplayClock.h"
#include "game/hooks/NativeGameplayHooks.h"
#include "game/hooks/typed/WexorTypedGameplayStats.h"
#include "tests/game/hooks/typed/support/TimerBlockFixture.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::GuestState;
using namespace WexorNativeGame;
using namespace WexorTestSupport;

constexpr std::uint32_t kZ = 0x40000000u;
constexpr std::uint32_t kC = 0x20000000u;
constexpr std::uint32_t kN = 0x80000000u;

using F = TimerBlockFixture;

struct TimerRow {
    std::string name;
    std::uint32_t pc = 0;
    TimerField field;                          // the field that moves; width 0: the block has none
    std::uint32_t start = 0;                   // its value before the first step
    std::int32_t delta = 0;                    // its change on a logical tick
    std::function<void(F&)> seed;              // the rest of the object
    std::function<void(F&, GuestState&)> arm;  // the registers the guest holds at the entry
    std::uint32_t tickExit = 0;
    std::uint32_t holdExit = 0;
    std::string_view category;
    std::string_view blockCalls;
    std::string_view advances;
    std::string_view holds;
    // Registers after the block, given the field's new value and whether the step was a tick.
    std::function<void(const GuestState&, std::uint32_t, bool)> check;
    bool writesTheObject = true;  // false: a global or nothing is written
};

std::uint32_t Mask(std::uint8_t width) {
    return width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
}

void R4R5(F& f, GuestState& g) {
    g.r[4] = f.object;
    g.r[5] = f.object + 0x100;
}

// The sign actor's countdown blocks: R0 holds the loaded halfword and the flags are its compare with 0.
std::function<void(F&, GuestState&)> LoadedHalf(std::uint32_t offset, bool r7Zero = false) {
    return [=](F& f, GuestState& g) {
        R4R5(f, g);
        g.r[0] = Sext16(f.Get(offset, 2));
        F::SetFlags(g, CmpFlags(g.r[0], 0));
        if (r7Zero) {
            g.r[7] = 0;
        }
    };
}

void PlayerStack(F& f, GuestState& g) {
    f.PutAt(kTimerStack + 64, f.object + 0x2400, 4);
    g.r[4] = f.object;
    g.r[5] = f.object + 0x1000;
    g.r[6] = f.object + 0x2000;
}

struct SiteLayout {
    std::uint32_t entry, resume;
    std::uint8_t base, check;
    std::uint32_t checkOffset, fieldOffset;
    bool isSigned, nonZero;
};

// The camera-mode countdown sites as the game's code lays them out.
const std::vector<SiteLayout> kSites = {
    {0x2029C4, 0x2029CC, 4, 5, 32, 0x3A, false, false}, {0x2033E4, 0x2033EC, 4, 5, 36, 0x30, false, false},
    {0x234E38, 0x234E40, 4, 5, 48, 0x4A, false, false}, {0x235508, 0x235510, 4, 6, 28, 0x1C, false, false},
    {0x236CB8, 0x236CC0, 4, 5, 52, 0x4A, false, false}, {0x2378FC, 0x237904, 6, 4, 48, 0x4C, false, false},
    {0x23A268, 0x23A270, 4, 5, 36, 0x4C, true, true},   {0x23A340, 0x23A2BC, 4, 5, 36, 0x4E, false, false},
    {0x23A45C, 0x23A464, 4, 5, 36, 0x3E, false, false}, {0x23D3FC, 0x23D404, 4, 5, 28, 0x24, false, false},
    {0x25CB84, 0x25CB8C, 4, 5, 36, 0x2C, false, false}, {0x275F28, 0x275F30, 4, 5, 40, 0x40, false, false},
};

void ArmSite(const SiteLayout& s, F& f, GuestState& g) {
    g.r[s.base] = f.object;
    g.r[s.check] = f.object + s.checkOffset;
    const std::uint32_t raw = f.Get(s.fieldOffset, 2);
    g.r[0] = s.isSigned ? Sext16(raw) : raw;
    F::SetFlags(g, s.nonZero ? CmpFlags(g.r[0], 0) : 0);
}

std::vector<TimerRow> SiteRows() {
    std::vector<TimerRow> rows;
    for (const SiteLayout& s : kSites) {
        TimerRow row;
        row.name = "camera mode site " + std::to_string(s.entry);
        row.pc = s.entry;
        row.field = {s.fieldOffset, 2};
        row.start = 100;
        row.delta = -1;
        row.arm = [s](F& f, GuestState& g) { ArmSite(s, f, g); };
        row.tickExit = row.holdExit = s.resume;
        row.category = "camera_calls";
        row.blockCalls = "camera_mode_frame_countdown_block_calls";
        row.advances = "camera_mode_frame_countdown_logical_advances";
        row.holds = "camera_mode_frame_countdown_intermediate_holds";
        row.check = [](const GuestState& g, std::uint32_t value, bool) { EXPECT_EQ(g.r[0], value); };
        rows.push_back(row);
    }
    return rows;
}

void R0IsValue(const GuestState& g, std::uint32_t value, bool) {
    EXPECT_EQ(g.r[0], value);
}

std::vector<TimerRow> ActorRows() {
    std::vector<TimerRow> rows;
    auto add = [&](TimerRow row) { rows.push_back(std::move(row)); };

    add({"enqo blink countdown",
         0x1B6028,
         {0x2B8, 2},
         100,
         -1,
         [](F& f) { f.Put(0x2BA, 1, 2); },
         [](F& f, GuestState& g) {
             g.r[4] = f.object;
             g.r[11] = f.object + 0x200;
         },
         0x1B6130,
         0x1B6130,
         "actor_calls",
         "enqo_blink_block_calls",
         "enqo_blink_logical_advances",
         "enqo_blink_intermediate_holds",
         [](const GuestState& g, std::uint32_t value, bool tick) {
             if (tick) {
                 EXPECT_EQ(g.r[0], value);
                 EXPECT_EQ(g.cpsr & 0xF0000000u, CmpFlags(value, 0));
             }
         }});
    add({"enkanban phase",
         0x22C2C4,
         {0x1A8, 1},
         7,
         +1,
         nullptr,
         [](F& f, GuestState& g) {
             g.r[4] = f.object;
             g.r[0] = f.Get(0x1A8, 1);
         },
         0x22C2CC,
         0x22C2CC,
         "actor_calls",
         "enkanban_phase_block_calls",
         "enkanban_phase_logical_advances",
         "enkanban_phase_intermediate_holds",
         R0IsValue});
    add({"enkanban state-0 countdown",
         0x22C31C,
         {0x1B2, 2},
         100,
         -1,
         nullptr,
         LoadedHalf(0x1B2),
         0x22C324,
         0x22C324,
         "actor_calls",
         "enkanban_state0_countdown_block_calls",
         "enkanban_state0_countdown_logical_advances",
         "enkanban_state0_countdown_intermediate_holds",
         R0IsValue});
    add({"enkanban actor flag countdown",
         0x22C32C,
         {0x1F2, 2},
         100,
         -1,
         nullptr,
         LoadedHalf(0x1F2),
         0x22C350,
         0x22C350,
         "actor_calls",
         "enkanban_actor_flag_countdown_block_calls",
         "enkanban_actor_flag_countdown_logical_advances",
         "enkanban_actor_flag_countdown_intermediate_holds",
         [](const GuestState& g, std::uint32_t value, bool tick) {
             if (tick) {
                 EXPECT_EQ(g.r[0], value);
                 EXPECT_EQ(g.cpsr & 0xF0000000u, CmpFlags(value, 1));
             }
         }});
    return rows;
}

std::vector<TimerRow> SignRows() {
    std::vector<TimerRow> rows;
    auto add = [&](TimerRow row) { rows.push_back(std::move(row)); };
    add({"enkanban interaction cooldown",
         0x22C374,
         {0x1F5, 1},
         100,
         -1,
         nullptr,
         [](F& f, GuestState& g) {
             R4R5(f, g);
             g.r[0] = f.Get(0x1F5, 1);
             F::SetFlags(g, CmpFlags(g.r[0], 0));
         },
         0x22C400,
         0x22C400,
         "actor_calls",
         "enkanban_interaction_cooldown_block_calls",
         "enkanban_interaction_cooldown_logical_advances",
         "enkanban_interaction_cooldown_intermediate_holds",
         R0IsValue});
    add({"enkanban draw gate",
         0x22C93C,
         {0x1EE, 2},
         100,
         -1,
         [](F& f) { f.Put(0x1F0, 10, 2); },
         LoadedHalf(0x1EE, true),
         0x22C984,
         0x22C984,
         "actor_calls",
         "enkanban_draw_gate_ramp_block_calls",
         "enkanban_draw_gate_ramp_logical_advances",
         "enkanban_draw_gate_ramp_intermediate_holds",
         [](const GuestState& g, std::uint32_t value, bool tick) {
             if (tick) {
                 // At or above the threshold the value rises by 255 and is clamped to 255.
                 EXPECT_EQ(g.r[0], value);
                 EXPECT_EQ(g.r[1], 255u);
             }
         }});
    add({"enkanban piece lifetime",
         0x22CF00,
         {0x1AA, 2},
         100,
         -1,
         [](F& f) { f.Put(0x1AC, 2, 1); },
         LoadedHalf(0x1AA),
         0x22CF20,
         0x22CF20,
         "actor_calls",
         "enkanban_piece_lifetime_block_calls",
         "enkanban_piece_lifetime_logical_decrements",
         "enkanban_piece_lifetime_intermediate_holds",
         R0IsValue});
    add({"enkanban ripple gate",
         0x22D1E0,
         {0, 0},
         0,
         0,
         [](F& f) { f.Put(0x1A8, 0x02, 1); },
         [](F& f, GuestState& g) {
             g.r[4] = f.object;
             g.r[0] = 0x01;  // the phase has no bit of the mask: the ripple is pending
         },
         0x22D1EC,
         0x22D364,
         "actor_calls",
         "enkanban_ripple_gate_calls",
         "enkanban_ripple_dispatches",
         "enkanban_ripple_intermediate_suppressions",
         [](const GuestState& g, std::uint32_t, bool) {
             EXPECT_EQ(g.r[1], 0x02u);
             EXPECT_EQ(g.cpsr & (kN | kZ), kZ);
         },
         false});
    return rows;
}

std::vector<TimerRow> CameraRows() {
    std::vector<TimerRow> rows;
    auto add = [&](TimerRow row) { rows.push_back(std::move(row)); };
    add({"camera special-5 timer",
         0x25B6C8,
         {0x1C, 2},
         100,
         -1,
         nullptr,
         [](F& f, GuestState& g) {
             g.r[4] = f.object;
             g.r[7] = f.object + 0x1C;
             g.r[2] = 0;
             g.r[0] = Sext16(f.Get(0x1C, 2));
             F::SetFlags(g, CmpFlags(g.r[0], 0));
         },
         0x25B80C,
         0x25B80C,
         "camera_calls",
         "camera_special5_timer_block_calls",
         "camera_special5_timer_logical_decrements",
         "camera_special5_timer_intermediate_holds",
         R0IsValue});
    add({"camera water distortion timer",
         0x2D0A80,
         {0x198, 2},
         100,
         -1,
         nullptr,
         [](F& f, GuestState& g) {
             g.r[5] = f.object;
             g.r[4] = f.object + 0x100;
             g.r[6] = f.object + 0x168;
         },
         0x2D0A94,
         0x2D0A94,
         "camera_calls",
         "camera_water_distortion_timer_block_calls",
         "camera_water_distortion_timer_logical_advances",
         "camera_water_distortion_timer_intermediate_holds",
         R0IsValue});
    add({"camera floor-miss counter",
         0x2D86F0,
         {0x516F38, 4, true},
         41,
         +1,
         nullptr,
         [](F& f, GuestState& g) {
             R4R5(f, g);
             g.r[7] = 0x516E9C;
         },
         0x2D86FC,
         0x2D86FC,
         "camera_calls",
         "camera_floor_miss_counter_block_calls",
         "camera_floor_miss_counter_logical_advances",
         "camera_floor_miss_counter_intermediate_holds",
         R0IsValue,
         false});
    add({"camera interface delay",
         0x2D89D0,
         {0x516EC4, 4, true},
         100,
         -1,
         nullptr,
         [](F& f, GuestState& g) {
             R4R5(f, g);
             g.r[7] = 0x516E9C;
             g.r[8] = 0x3200;
             g.r[1] = f.GetAt(0x516EC4, 4);
         },
         0x2D89D8,
         0x2D89D8,
         "camera_calls",
         "camera_interface_delay_block_calls",
         "camera_interface_delay_logical_advances",
         "camera_interface_delay_intermediate_holds",
         R0IsValue,
         false});
    return rows;
}

std::vector<TimerRow> UpdateLoopRows() {
    std::vector<TimerRow> rows;
    auto add = [&](TimerRow row) { rows.push_back(std::move(row)); };
    add({"actor update context freeze",
         0x461460,
         {0x002, 1},
         100,
         -1,
         nullptr,
         [](F& f, GuestState& g) { g.r[0] = f.object; },
         0x461474,
         0x461474,
         "actor_calls",
         "actor_update_all_context_freeze_block_calls",
         "actor_update_all_context_freeze_logical_advances",
         "actor_update_all_context_freeze_intermediate_holds",
         [](const GuestState& g, std::uint32_t value, bool) {
             EXPECT_EQ(g.r[0], value);
             EXPECT_EQ(g.r[1], kTimerObject);
             EXPECT_EQ(g.cpsr & 0xF0000000u, kC);
         }});
    add({"actor update instance freeze",
         0x461730,
         {0x118, 2},
         100,
         -1,
         nullptr,
         [](F& f, GuestState& g) {
             g.r[4] = f.object;
             g.r[0] = f.object + 0x100;
         },
         // A frozen actor is not updated on this step, tick or not.
         0x4617C4,
         0x4617C4,
         "actor_calls",
         "actor_update_all_instance_freeze_block_calls",
         "actor_update_all_instance_freeze_logical_advances",
         "actor_update_all_instance_freeze_intermediate_holds",
         [](const GuestState& g, std::uint32_t value, bool) {
             EXPECT_EQ(g.r[1], value);
             EXPECT_EQ(g.cpsr & (kN | kZ | kC), 0u);
         }});
    // Timer B at 0 holds on every step, so the counters count timer A alone here.
    add({"actor update effect timers",
         0x461784,
         {0x11A, 2},
         100,
         -1,
         nullptr,
         [](F& f, GuestState& g) {
             g.r[4] = f.object;
             g.r[0] = f.object + 0x100;
         },
         0x4617A4,
         0x4617A4,
         "actor_calls",
         "actor_update_all_effect_timer_block_calls",
         "actor_update_all_effect_timer_logical_field_advances",
         "actor_update_all_effect_timer_intermediate_field_holds",
         nullptr});
    return rows;
}

std::vector<TimerRow> PlayerTimerRows() {
    std::vector<TimerRow> rows;
    auto add = [&](TimerRow row) { rows.push_back(std::move(row)); };
    add({"player respawn damage",
         0x250B08,
         {0x249E, 1},
         0x9C /* -100 */,
         +1,
         nullptr,
         [](F& f, GuestState& g) {
             g.r[4] = f.object;
             g.r[6] = f.object + 0x2000;
             g.r[0] = Sext8(f.Get(0x249E, 1));
         },
         0x250B44,
         0x250B44,
         "player_calls",
         "respawn_damage_block_calls",
         "respawn_damage_logical_advances",
         "respawn_damage_intermediate_holds",
         [](const GuestState& g, std::uint32_t value, bool) {
             EXPECT_EQ(g.r[0], Sext8(value));
             EXPECT_EQ(g.cpsr & 0xF0000000u, CmpFlags(Sext8(value), 0));
         }});
    add({"player common countdown c0",
         0x250B50,
         {0x247E, 1},
         100,
         -1,
         nullptr,
         [](F& f, GuestState& g) {
             PlayerStack(f, g);
             g.r[10] = 0x00C00000;
         },
         0x250BE4,
         0x250BE4,
         "player_calls",
         "common_countdown_block_calls",
         "common_countdown_logical_field_advances",
         "common_countdown_logical_field_intermediate_holds",
         [](const GuestState& g, std::uint32_t, bool) {
             EXPECT_EQ(g.r[1], 0x00C0208Cu);
             EXPECT_EQ(g.r[5], kTimerObject + 0x1000);
             EXPECT_EQ(g.cpsr & 0xF0000000u, kZ);
         }});
    add({"player invincibility",
         0x250BE4,
         {0x2488, 1},
         100,
         -1,
         [](F& f) { f.Put(0x1708, 0x00352000, 4); },
         PlayerStack,
         0x250C30,
         0x250C30,
         "player_calls",
         "invincibility_timer_block_calls",
         "invincibility_timer_logical_advances",
         "invincibility_timer_intermediate_holds",
         [](const GuestState& g, std::uint32_t value, bool tick) {
             EXPECT_EQ(g.r[1], tick ? value + 1 : value);  // the old timer
             EXPECT_EQ(g.r[0], g.r[1] - 1);
             EXPECT_EQ(g.r[2], 0x00351300u);
             EXPECT_EQ(g.cpsr & 0xF0000000u, CmpFlags(0x00352000, 0x00351300));
         }});
    add({"player damage run",
         0x250C30,
         {0x227C, 1},
         100,
         -1,
         nullptr,
         [](F& f, GuestState& g) {
             g.r[4] = f.object;
             g.r[6] = f.object + 0x2000;
             g.r[10] = 0x08123450;
         },
         0x3C45F4,
         0x3C45F4,
         "player_calls",
         "damage_run_timer_block_calls",
         "damage_run_timer_logical_advances",
         "damage_run_timer_intermediate_holds",
         [](const GuestState& g, std::uint32_t, bool) {
             EXPECT_EQ(g.r[0], 0x08123450u);
             EXPECT_EQ(g.r[1], kTimerObject);
             EXPECT_EQ(g.r[14], 0x250C4Cu);
         }});
    add({"player damage flicker",
         0x4BF6D8,
         {0x227B, 1},
         3,
         +10,
         nullptr,
         [](F& f, GuestState& g) {
             g.r[4] = f.object;
             g.r[5] = f.object + 0x2000;
             g.r[11] = 10;
         },
         0x4BF6F8,
         0x4BF6F8,
         "player_calls",
         "damage_flicker_counter_block_calls",
         "damage_flicker_counter_logical_advances",
         "damage_flicker_counter_intermediate_holds",
         [](const GuestState& g, std::uint32_t value, bool tick) {
             EXPECT_EQ(g.r[11], 10u);
             EXPECT_EQ(g.r[0], tick ? value : value + 10);  // step + the old counter
         }});
    add({"player attention persistence",
         0x25101C,
         {0x174F, 1},
         10,
         +1,
         nullptr,
         [](F& f, GuestState& g) {
             g.r[4] = f.object;
             g.r[5] = f.object + 0x1000;
         },
         0x251044,
         0x251044,
         "player_calls",
         "attention_persistence_block_calls",
         "attention_persistence_logical_advances",
         "attention_persistence_intermediate_holds",
         R0IsValue});
    return rows;
}

std::vector<TimerRow> PlayerActionRows() {
    std::vector<TimerRow> rows;
    auto add = [&](TimerRow row) { rows.push_back(std::move(row)); };
    add({"player fishing state",
         0x251374,
         {0x2248, 2},
         0xFFEC /* -20 */,
         +1,
         nullptr,
         [](F& f, GuestState& g) {
             g.r[0] = 2;
             g.r[4] = f.object;
             g.r[6] = f.object + 0x2000;
             g.r[7] = f.object + 0x2200;
         },
         0x251384,
         0x251384,
         "player_calls",
         "fishing_state_block_calls",
         "fishing_state_logical_advances",
         "fishing_state_intermediate_holds",
         [](const GuestState& g, std::uint32_t value, bool) {
             EXPECT_EQ(g.r[0], Sext16(value));
             EXPECT_EQ(g.cpsr & 0xF0000000u, kN | kC);  // the old state compared with 0
         }});
    add({"player melee action timer",
         0x2518B4,
         {0x2228, 1},
         100,
         -1,
         [](F& f) { f.Put(0x2229, 5, 1); },
         [](F& f, GuestState& g) {
             g.r[4] = f.object;
             g.r[6] = f.object + 0x2000;
             g.r[7] = f.object + 0x2200;
         },
         0x2518D4,
         0x2518D4,
         "player_calls",
         "melee_action_timer_block_calls",
         "melee_action_timer_logical_advances",
         "melee_action_timer_intermediate_holds",
         R0IsValue});
    return rows;
}

std::vector<TimerRow> PlayerComboRows() {
    std::vector<TimerRow> rows;
    auto add = [&](TimerRow row) { rows.push_back(std::move(row)); };
    add({"player weapon-tip combo",
         0x313C48,
         {0x229, 1},
         3,
         +1,
         nullptr,
         [](F& f, GuestState& g) {
             g.r[0] = f.object;
             g.r[1] = f.Get(0x229, 1);
             g.r[2] = kWeaponTipTarget;
             g.vfp[0] = 0x40000000;  // 2.0
         },
         0x313C74,
         0x313C74,
         "player_calls",
         "melee_weapon_tip_combo_block_calls",
         "melee_weapon_tip_combo_logical_advances",
         "melee_weapon_tip_combo_intermediate_holds",
         [](const GuestState& g, std::uint32_t value, bool) {
             EXPECT_EQ(g.r[0], 9 - value);
             EXPECT_EQ(g.r[1], value);
             // S0 = 2 × (0.75 + (9 − combo) × 0.25), exact in binary32.
             float s0 = 0;
             std::memcpy(&s0, &g.vfp[0], 4);
             EXPECT_EQ(s0, 2.0f * (0.75f + static_cast<float>(9 - static_cast<int>(value)) * 0.25f));
         }});
    add({"player underwater increment",
         0x25205C,
         {0x2224, 2},
         100,
         +1,
         nullptr,
         [](F& f, GuestState& g) {
             g.r[4] = f.object;
             g.r[7] = f.object + 0x2200;
             g.r[0] = f.Get(0x2224, 2);
             g.r[1] = 450;
         },
         0x252064,
         0x252064,
         "player_calls",
         "underwater_timer_increment_block_calls",
         "underwater_timer_logical_advances",
         "underwater_timer_intermediate_holds",
         R0IsValue});
    add({"player random turn decrement",
         0x25344C,
         {0x002, 2},
         100,
         -1,
         nullptr,
         [](F& f, GuestState& g) {
             g.r[4] = f.object;
             g.r[3] = Sext16(f.Get(0x002, 2));
         },
         0x25346C,
         0x25346C,
         "player_calls",
         "random_turn_timer_decrement_block_calls",
         "random_turn_timer_logical_advances",
         "random_turn_timer_intermediate_holds",
         [](const GuestState& g, std::uint32_t value, bool) { EXPECT_EQ(g.r[3], value); }});
    add({"player random turn refresh",
         0x253460,
         {0, 0},
         0,
         0,
         nullptr,
         [](F& f, GuestState& g) {
             g.r[4] = f.object;
             g.r[3] = 0;
         },
         0x3702C8,
         0x2534A0,
         "player_calls",
         "random_turn_timer_refresh_block_calls",
         "random_turn_timer_rng_dispatches",
         "random_turn_timer_rng_intermediate_suppressions",
         [](const GuestState& g, std::uint32_t, bool tick) {
             if (tick) {
                 EXPECT_EQ(g.r[14], 0x253468u);
             }
         },
         false});
    return rows;
}

std::vector<TimerRow> AllRows() {
    std::vector<TimerRow> rows;
    for (auto part : {ActorRows, SignRows, CameraRows, UpdateLoopRows, PlayerTimerRows, PlayerActionRows,
                      PlayerComboRows, SiteRows}) {
        for (TimerRow& row : part()) {
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

void Seed(const TimerRow& row, F& f) {
    if (row.seed) {
        row.seed(f);
    }
    if (row.field.width != 0) {
        f.SetField(row.field, row.start);
    }
}

class TypedTimerBlocks : public ::testing::TestWithParam<unsigned> {
protected:
    TypedTimerBlocks() : contract(ResolveNativeFrameRateContract(GetParam(), 0u)) { ResetWexorTypedGameplayStats(); }

    static constexpr std::uint64_t kTicks = 6;
    std::uint64_t Steps() const { return GetParam() == 30 ? kTicks : 2 * kTicks; }

    NativeFrameRateContract contract;
};

TEST_P(TypedTimerBlocks, EveryBlockMovesItsFieldOnlyOnLogicalTicks) {
    const std::vector<TimerRow> rows = AllRows();
    ASSERT_EQ(rows.size(), 39u);  // 27 members with a logical-frame timer and the 12 camera-mode sites
    for (const TimerRow& row : rows) {
        SCOPED_TRACE(row.name);
        ResetWexorTypedGameplayStats();
        F f;
        Seed(row, f);
        NativeGameplayClock clock(contract);
        // Built as the window session builds it: the contract's rate and the clock's context.
        const WexorTypedGameplayContext context{static_cast<float>(contract.native_update_rate), &clock.Context()};
        std::uint64_t ticks = 0;
        for (std::uint64_t step = 1; step <= Steps(); ++step) {
            clock.Advance();
            const bool tick = clock.Context().crossed_logical_frame;
            ticks += tick ? 1 : 0;
            GuestState guest = F::BaseRegisters();
            row.arm(f, guest);
            const std::uint32_t before = row.field.width != 0 ? f.Field(row.field) : 0;
            ExecutionResult result;
            std::uint32_t blocks = 0;
            ASSERT_TRUE(ExecuteWexorTypedGameplay(row.pc, guest, f.image.Memory(), &result, context, &blocks))
                << "step " << step;
            const std::uint32_t exit = tick ? row.tickExit : row.holdExit;
            EXPECT_EQ(guest.r[15], exit) << "step " << step;
            EXPECT_EQ(result.kind, ExecutionResultKind::Branch);
            EXPECT_EQ(result.pc, exit);
            EXPECT_EQ(result.detail, row.pc);
            EXPECT_EQ(blocks, 1u);
            EXPECT_EQ(guest.cpsr & 0x0FFFFFFFu, kGuestCpsrRest) << "step " << step;
            std::uint32_t after = 0;
            if (row.field.width != 0) {
                after = f.Field(row.field);
                const std::uint32_t expected =
                    tick ? (before + static_cast<std::uint32_t>(row.delta)) & Mask(row.field.width) : before;
                EXPECT_EQ(after, expected) << "step " << step;
            }
            if (row.check) {
                row.check(guest, after, tick);
            }
        }
        ASSERT_EQ(ticks, kTicks);
        if (row.field.width != 0) {
            EXPECT_EQ(f.Field(row.field),
                      (row.start + static_cast<std::uint32_t>(row.delta * 6)) & Mask(row.field.width));
        }
        const WexorTypedGameplayStats stats = GetWexorTypedGameplayStats();
        EXPECT_EQ(stats.calls, Steps());
        EXPECT_EQ(Counter(stats, row.category), Steps());
        EXPECT_EQ(Counter(stats, row.blockCalls), Steps());
        EXPECT_EQ(Counter(stats, row.advances), kTicks);
        EXPECT_EQ(Counter(stats, row.holds), Steps() - kTicks);
        EXPECT_EQ(stats.retained_aot_fallbacks, 0u);
    }
}

TEST_P(TypedTimerBlocks, WithoutATimeContextEveryTimedBlockDeclinesAndChangesNothing) {
    for (const TimerRow& row : AllRows()) {
        SCOPED_TRACE(row.name);
        ResetWexorTypedGameplayStats();
        F f;
        Seed(row, f);
        const WexorTypedGameplayContext context{static_cast<float>(contract.native_update_rate), nullptr};
        GuestState guest = F::BaseRegisters();
        row.arm(f, guest);
        const GuestState entry = guest;
        const std::uint32_t before = row.field.width != 0 ? f.Field(row.field) : 0;
        ExecutionResult result;
        EXPECT_FALSE(ExecuteWexorTypedGameplay(row.pc, guest, f.image.Memory(), &result, context, nullptr));
        EXPECT_EQ(std::memcmp(&guest, &entry, sizeof guest), 0);
        if (row.field.width != 0) {
            EXPECT_EQ(f.Field(row.field), before);
        }
        const WexorTypedGameplayStats stats = GetWexorTypedGameplayStats();
        EXPECT_EQ(stats.retained_aot_fallbacks, 1u);
        EXPECT_EQ(stats.calls, 0u);
        EXPECT_EQ(stats.read_failures + stats.write_failures, 0u);
    }
}

TEST_P(TypedTimerBlocks, AReadOnlyObjectIsAWriteFailureOnATickAndAHoldBetweenTicks) {
    for (const TimerRow& row : AllRows()) {
        if (!row.writesTheObject) {
            continue;
        }
        SCOPED_TRACE(row.name);
        ResetWexorTypedGameplayStats();
        F f(kReadOnlyTimerObject);
        Seed(row, f);
        NativeGameplayClock clock(contract);
        const WexorTypedGameplayContext context{static_cast<float>(contract.native_update_rate), &clock.Context()};
        std::uint64_t failures = 0;
        for (std::uint64_t step = 1; step <= Steps(); ++step) {
            clock.Advance();
            const bool tick = clock.Context().crossed_logical_frame;
            GuestState guest = F::BaseRegisters();
            row.arm(f, guest);
            const GuestState entry = guest;
            ExecutionResult result;
            const bool ran = ExecuteWexorTypedGameplay(row.pc, guest, f.image.Memory(), &result, context, nullptr);
            // Between ticks nothing is written, so a read-only object holds like any other.
            EXPECT_EQ(ran, !tick) << "step " << step;
            if (!ran) {
                ++failures;
                EXPECT_EQ(std::memcmp(&guest, &entry, sizeof guest), 0);
            }
            EXPECT_EQ(f.Field(row.field), row.start);
        }
        const WexorTypedGameplayStats stats = GetWexorTypedGameplayStats();
        EXPECT_EQ(stats.write_failures, failures);
        EXPECT_EQ(stats.retained_aot_fallbacks, failures);
        EXPECT_EQ(Counter(stats, row.holds), Steps() - failures);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, TypedTimerBlocks, ::testing::Values(30u, 60u),
                         [](const auto& info) { return std::to_string(info.param) + "Hz"; });

}  // namespace
