#pragma once

// The guest sites of the single-screen profile that the window session hooks and checks in the title
// module: the verified control-flow and float-load contracts with their resolvers, the title-logo fade
// hold, the camera scalar, the dungeon-map icon coordinate sites and the item dispatch entries (all fixed
// by the game image). The verified layout and the runtime geometry rebind, which the session applies with
// them, come with this header. Header tables are constexpr so that test title modules can publish block
// starts for them.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "game/topscreen/runtimes/TopScreenRuntimeGeometry.h"
#include "game/topscreen/runtimes/TopScreenVerifiedLayout.h"

// Declared only: the fixture title modules include this header for its tables.
namespace wexor::recomp::a32 {
struct ExecutionResult;
struct GuestState;
}  // namespace wexor::recomp::a32

namespace WexorNativeGame {

class NativeA32Memory;

// At `pc` the guest continues at `target`, skipping the instructions in between.
struct TopScreenControlFlowContract {
    std::uint32_t pc;
    std::uint32_t target;
    const char* name;
};

// At `pc` the named single-precision register (0 = s0, 1 = s1) receives `value` and the guest continues
// at pc + 4.
struct TopScreenFloatLoadContract {
    std::uint32_t pc;
    std::uint8_t floatRegister;
    std::uint32_t value;
    const char* name;
};

inline constexpr std::array<TopScreenControlFlowContract, 9> kTopScreenControlFlowContracts = {{
    {0x42BF6C, 0x42BF84, "pause_quest_prompt_use_top_screen_geometry"},
    {0x2E27C0, 0x2E2A04, "gameplay_draw_skip_native_lower_screen_composition"},
    {0x4848F0, 0x4848F4, "hint_movie_skip_renderer_4e4_submission"},
    {0x484944, 0x484948, "hint_movie_skip_renderer_4e8_submission"},
    {0x4849B0, 0x4849B4, "hint_movie_skip_renderer_4ec_submission"},
    {0x324638, 0x32463C, "transform_uniforms_skip_command_bind"},
    {0x32464C, 0x324650, "transform_uniforms_skip_block0_upload"},
    {0x324658, 0x32465C, "transform_uniforms_skip_block4_upload"},
    {0x324664, 0x324668, "transform_uniforms_skip_command_stats"},
}};

inline constexpr std::array<TopScreenFloatLoadContract, 2> kTopScreenFloatLoadContracts = {{
    {0x469AE8, 0, 0x42040000, "quest_auxiliary_renderer_origin_x"},
    {0x469AEC, 1, 0x42DC0000, "quest_auxiliary_renderer_origin_y"},
}};

inline constexpr std::array<std::uint32_t, 6> kTopScreenDungeonMapIconCoordinateSites = {0x4426B4, 0x4426D4, 0x442704,
                                                                                         0x442730, 0x442760, 0x44278C};

// The four item-query contract PCs, the slot item function and the two items-selection sites; sorted.
inline constexpr std::array<std::uint32_t, 7> kTopScreenItemDispatchEntries = {0x2C3950, 0x2C3960, 0x2C3970, 0x2EC3E4,
                                                                               0x3494F4, 0x349504, 0x433B6C};

std::span<const TopScreenControlFlowContract> TopScreenVerifiedControlFlowContracts();
std::span<const TopScreenFloatLoadContract> TopScreenVerifiedFloatLoadContracts();
std::span<const std::uint32_t> TopScreenDungeonMapIconCoordinateSites();
std::span<const std::uint32_t> TopScreenItemDispatchEntries();

// True with the target for a contract PC; false (target untouched) for any other PC or a null target.
bool ResolveTopScreenControlFlow(std::uint32_t pc, std::uint32_t* target);
// True with the register (0 = s0, 1 = s1) and the float bits for a float-load PC; the guest then
// continues at pc + 4.
bool ResolveTopScreenFloatLoad(std::uint32_t pc, std::uint8_t* floatRegister, std::uint32_t* value);

// The registers and the PC the title screen's block 0x001DADCC continues with after the fade hold.
struct TopScreenTitleLogoFadeHoldResult {
    std::uint32_t r0 = 0;
    std::uint32_t r1 = 0;
    std::uint32_t resume_pc = 0;
};

// Holds the title logo at `value` (guest s16) and its fade object in its held phase: every read and every
// target's writability is checked before the first write, so a failed preflight writes nothing.
bool ApplyTopScreenTitleLogoFadeHold(NativeA32Memory& memory, std::uint32_t logo_object, std::uint32_t fade_object,
                                     std::uint32_t value, TopScreenTitleLogoFadeHoldResult* result, std::string* error);

// {input bits, scaled bits}: at 100 percent the bits pass unchanged (a NaN too); otherwise
// (percent * 0.01f) * value in single precision.
std::pair<std::uint32_t, std::uint32_t> ResolveTopScreenCameraNormal1Scalar(std::uint32_t bits, std::uint8_t percent);

// At a dungeon-map icon site: r2 = -30 (the icon's x), the guest continues at site + 4, `handled` 1.
// At any other PC (or without a result record) false, and nothing changes.
bool ExecuteTopScreenDungeonMapIconCoordinate(std::uint32_t pc, wexor::recomp::a32::GuestState& guest,
                                              wexor::recomp::a32::ExecutionResult* result, std::uint32_t* handled);

}  // namespace WexorNativeGame
