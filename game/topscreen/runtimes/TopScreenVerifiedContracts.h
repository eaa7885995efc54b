#pragma once

// The guest sites of the single-screen profile that the window session hooks and checks in the title
// module: the verified control-flow and float-load contracts, the dungeon-map icon coordinate sites and
// the item dispatch entries (all fixed by the game image), and the verified layout appliers. This build
// carries no layout patch table and no runtime quad streams, so applying the layout checks and changes
// nothing. Header tables are constexpr so that test title modules can publish block starts for them.

#include <array>
#include <cstdint>
#include <span>
#include <string>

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

struct TopScreenLayoutApplyStats {
    std::uint32_t contracts = 0;
    std::uint32_t words = 0;
    std::uint32_t changed_words = 0;
    std::uint32_t written_words = 0;
};

struct TopScreenRuntimeGeometryApplyStats {
    std::uint32_t streams = 0;
    std::uint32_t rebound_streams = 0;
    std::uint32_t unbound_streams = 0;
    std::uint32_t rebound_quads = 0;
    std::uint32_t written_words = 0;
};

// Both succeed without touching guest memory: there are no patch rows and no quad streams to apply.
bool ApplyTopScreenVerifiedLayout(NativeA32Memory& memory, TopScreenLayoutApplyStats* stats, std::string* error);
bool RebindTopScreenVerifiedRuntimeGeometry(NativeA32Memory& memory, TopScreenRuntimeGeometryApplyStats* stats,
                                            std::string* error);

}  // namespace WexorNativeGame
