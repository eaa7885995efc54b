#pragma once

// The fixed-function state of one captured PICA draw, decoded once from the draw packet's register file
// into plain values: vertex attributes and loaders, the index array, three texture units, framebuffer,
// viewport and scissor, culling, depth, stencil, blending, logic operation and the vertex-shader
// registers that vertex programs need.
//
// The decoder refuses only what no draw can be built from (a vertex or index address past 4 GiB, a
// loader of more than twelve components, an invalid framebuffer format, and the reserved values of the
// cull, scissor, fragment and blend fields), and then leaves its output untouched. Values that are merely
// unusual decode without complaint; later stages decide whether they can draw them. It reads nothing but
// the register file and allocates nothing.

#include <array>
#include <cstdint>
#include <string>

#include "runtime/pica/decoding/WexorPicaColorFormat.h"
#include "runtime/pica/decoding/WexorPicaTevMode.h"
#include "runtime/pica/decoding/WexorPicaTextureState.h"
#include "runtime/pica/frontend/WexorPicaDrawPacket.h"

namespace WexorNativeGame {

// Depth-buffer format field (0x116 bits 0-1); 1 is refused.
enum class WexorPicaDepthFormat : std::uint8_t { D16 = 0, D24 = 2, D24S8 = 3 };

// Scissor mode field (0x065 bits 0-1); 2 is refused.
enum class WexorPicaScissorMode : std::uint8_t { Disabled = 0, Exclude = 1, Include = 3 };

// Fragment operation mode field (0x100 bits 0-1); 2 is refused.
enum class WexorPicaFragmentOperationMode : std::uint8_t { Default = 0, Gas = 1, Shadow = 3 };

struct WexorPicaVertexAttribute {
    std::uint8_t type = 0;             // 0 signed byte, 1 unsigned byte, 2 signed short, 3 float
    std::uint8_t component_count = 1;  // 1..4
    bool fixed = true;                 // a fixed value instead of array data

    bool operator==(const WexorPicaVertexAttribute&) const = default;
};

inline constexpr std::size_t kWexorPicaVertexAttributeCount = 16;
inline constexpr std::size_t kWexorPicaVertexLoaderCount = 12;

struct WexorPicaVertexLoader {
    std::uint32_t offset = 0;   // bytes from the attribute base
    std::uint32_t address = 0;  // physical
    std::uint8_t stride = 0;    // bytes per vertex
    std::uint8_t component_count = 0;
    // Codes below 12 name an attribute; 12..15 name padding.
    std::array<std::uint8_t, 12> components{};

    // A loader with components and a stride reads vertex data and gets a binding of its own.
    bool InUse() const { return component_count != 0 && stride != 0; }

    bool operator==(const WexorPicaVertexLoader&) const = default;
};

struct WexorPicaDecodedDrawState {
    std::uint32_t attribute_base_address = 0;
    std::uint8_t attribute_count = 0;  // 1..16 once decoded
    std::array<WexorPicaVertexAttribute, kWexorPicaVertexAttributeCount> attributes{};
    std::array<WexorPicaVertexLoader, kWexorPicaVertexLoaderCount> loaders{};
    bool indexed = false;
    bool indices_are_16_bit = false;
    std::uint32_t index_address = 0;
    std::uint32_t vertex_count = 0;
    std::uint32_t base_vertex = 0;
    std::array<WexorPicaTextureState, 3> textures{};
    bool texture2_uses_coordinate1 = false;
    std::uint32_t color_physical_address = 0;
    std::uint32_t depth_physical_address = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    WexorPicaFramebufferColorFormat color_format = WexorPicaFramebufferColorFormat::Rgba8;
    WexorPicaDepthFormat depth_format = WexorPicaDepthFormat::D16;
    bool flipped = false;
    bool color_writes_allowed = false;
    bool depth_stencil_writes_allowed = false;
    float half_width = 0.0f;
    float half_height = 0.0f;
    float depth_range = 0.0f;
    float near_plane = 0.0f;
    std::int16_t corner_x = 0;
    std::int16_t corner_y = 0;
    bool z_buffering = false;  // depth from z, else w-buffering
    WexorPicaScissorMode scissor_mode = WexorPicaScissorMode::Disabled;
    std::uint16_t x1 = 0;
    std::uint16_t y1 = 0;
    std::uint16_t x2 = 0;
    std::uint16_t y2 = 0;
    std::uint8_t cull_mode = 0;  // 0, 1 or 2
    WexorPicaFragmentOperationMode fragment_operation_mode = WexorPicaFragmentOperationMode::Default;
    std::uint8_t color_write_mask = 0;  // bit 0 red
    std::uint8_t logic_operation = 3;
    bool depth_test_enabled = false;  // testing or writing
    bool depth_write_enabled = false;
    // Compare functions: 0 never, 1 always, 2 equal, 3 not equal, 4 less, 5 less or equal, 6 greater,
    // 7 greater or equal.
    std::uint8_t depth_compare = 1;
    bool stencil_enabled = false;
    std::uint8_t stencil_compare = 1;
    std::uint8_t stencil_reference = 0;
    std::uint8_t stencil_compare_mask = 0;
    std::uint8_t stencil_write_mask = 0;
    std::uint8_t stencil_fail_operation = 0;
    std::uint8_t stencil_depth_fail_operation = 0;
    std::uint8_t stencil_pass_operation = 0;
    bool blend_enabled = false;  // else the logic operation applies
    std::uint8_t blend_color_equation = 0;
    std::uint8_t blend_alpha_equation = 0;
    std::uint8_t blend_source_color = 1;
    std::uint8_t blend_destination_color = 0;
    std::uint8_t blend_source_alpha = 1;
    std::uint8_t blend_destination_alpha = 0;
    std::array<float, 4> blend_constant{};
    bool uses_geometry_shader = false;
    std::uint16_t vertex_shader_main_offset = 0;
    std::uint8_t vertex_shader_last_input = 0;  // input attributes less one
    std::array<std::uint8_t, 16> vertex_shader_input_map{};
    std::uint16_t vertex_shader_output_mask = 0;
    std::uint8_t topology = 0;  // 0 triangles, 1 strip, 2 fan, 3 geometry primitive

    bool operator==(const WexorPicaDecodedDrawState&) const = default;
};

// Writes every field of `decoded` (whatever it held, even unset storage) and returns true, or returns false with
// `decoded` untouched and, when `error` is non-null, the reason in it. Reads the packet's registers and its indexed
// flag, nothing else: readers that compare those two know the decoded state is the same.
bool DecodeWexorPicaDrawState(const WexorPicaDrawPacket& packet, WexorPicaDecodedDrawState& decoded,
                              std::string* error = nullptr);

// The vertex layout registers, from the attribute formats to the last loader's components: everything the
// attribute and loader fields decode from except the attribute base.
inline constexpr std::size_t kWexorPicaVertexLayoutRegisterCount = 2 + 3 * kWexorPicaVertexLoaderCount;

// The framebuffer, rasterizer, blend and depth-stencil registers.
inline constexpr std::size_t kWexorPicaFixedFunctionRegisterCount = 24;

// What a run of decodes last accepted of the register groups that a run of draws mostly keeps, and what they
// decoded to: the vertex layout, whose loader addresses are worked out again from each draw's attribute
// base, each texture unit's settings, whose switch and address are decoded afresh, and the fixed-function
// registers. A group whose registers match is taken from here.
struct WexorPicaDrawStateDecodeMemo {
    bool layout_valid = false;
    std::array<std::uint32_t, kWexorPicaVertexLayoutRegisterCount> layout_registers{};
    std::uint8_t attribute_count = 0;
    std::array<WexorPicaVertexAttribute, kWexorPicaVertexAttributeCount> attributes{};
    std::array<WexorPicaVertexLoader, kWexorPicaVertexLoaderCount> loaders{};  // addresses left at 0
    std::uint32_t largest_loader_offset = 0;  // a base past ~this puts some loader past 4 GiB
    // The loaders with components and a stride, loader k at bit k, and how many: once a decode through the
    // memo is accepted, these are of its loaders, so that its captures need not look at all twelve.
    std::uint32_t loaders_with_data = 0;
    std::uint8_t loaders_with_data_count = 0;

    bool textures_valid = false;
    std::array<std::array<std::uint32_t, 4>, 3> texture_settings{};  // size, parameters, LOD, format
    std::array<WexorPicaTextureState, 3> textures{};

    bool fixed_function_valid = false;
    std::array<std::uint32_t, kWexorPicaFixedFunctionRegisterCount> fixed_function_registers{};
    WexorPicaDecodedDrawState fixed_function;  // only its fixed-function fields are kept
};

// The same as the plain decode for every packet; `memo` only spares work across a run of calls.
bool DecodeWexorPicaDrawState(const WexorPicaDrawPacket& packet, WexorPicaDecodedDrawState& decoded,
                              WexorPicaDrawStateDecodeMemo& memo, std::string* error = nullptr);

// True when the PICA fragment depth equals the rasterizer's window depth, so a generated shader need not
// write depth: a specialised build, not the shadow mode, depth from z, depth range exactly -1 and near
// plane exactly 0.
bool WexorPicaFragmentDepthIsRasterDepth(const WexorPicaDecodedDrawState& decoded, WexorPicaTevMode mode);

// A colour register (R in bits 0-7 up to A in bits 24-31) as four floats of byte / 255.
std::array<float, 4> DecodeColor(std::uint32_t color);

}  // namespace WexorNativeGame
