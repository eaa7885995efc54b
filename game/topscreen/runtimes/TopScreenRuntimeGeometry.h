#pragma once

// The runtime geometry the game built from its layout constants when a page object was created: after
// the verified layout replaced the constants, each page's vertex and texture-coordinate arrays are rebuilt
// from the patched values, and the gear page's texture stages are set to nearest filtering. Every stream,
// binding, source pair and texture stage is checked before any word is written.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace WexorNativeGame {

class NativeA32Memory;

// A page layout object at `owner`: the word at `binding_offset` points to the page's runtime geometry
// binding (0 while the page was never built); the four offsets hold arrays of float pairs, one pair per
// quad: x and y, width and height, u and v, width and height of the texture rectangle in texels.
struct TopScreenRuntimeQuadStream {
    std::uint32_t owner;
    std::uint16_t binding_offset;
    std::uint16_t position_offset;
    std::uint16_t size_offset;
    std::uint16_t uv_origin_offset;
    std::uint16_t uv_size_offset;
    std::uint16_t quad_count;
    const char* name;
};

inline constexpr std::array<TopScreenRuntimeQuadStream, 5> kTopScreenVerifiedRuntimeQuadStreams = {{
    {0x005066F8, 0x024, 0x0C0, 0x1E8, 0x438, 0x310, 37, "items_main"},
    {0x0050446C, 0x00C, 0x070, 0x1D0, 0x490, 0x330, 41, "gear_main"},
    {0x00506CB0, 0x014, 0x0B0, 0x240, 0x560, 0x3D0, 50, "dungeon_map_main"},
    {0x00506CB0, 0x010, 0x6F0, 0x7E0, 0x9C0, 0x8D0, 30, "map_page_shared"},
    {0x0050A508, 0x008, 0x044, 0x2B4, 0x794, 0x524, 78, "system_menu_main"},
}};

struct TopScreenRuntimeGeometryApplyStats {
    std::uint32_t streams = 0;
    std::uint32_t rebound_streams = 0;
    std::uint32_t unbound_streams = 0;  // binding word 0
    std::uint32_t rebound_quads = 0;
    std::uint32_t written_words = 0;
};

std::span<const TopScreenRuntimeQuadStream> TopScreenVerifiedRuntimeQuadStreams();

// Rebuilds every bound stream's positions (z words kept) and uvs in single precision and zeroes the gear
// texture stages' filter words; all writes are queued and host-written only after every check passed.
bool RebindTopScreenVerifiedRuntimeGeometry(NativeA32Memory& memory, TopScreenRuntimeGeometryApplyStats* stats,
                                            std::string* error);

}  // namespace WexorNativeGame
