#pragma once

// Where the renderer may hook into a generated PICA vertex shader, and what the vertex-program analysis
// found out about the program: five byte offsets into the text, a capability word and four layout records
// (texture-coordinate routes, transform matrices, skeleton, surface tint and normal).
//
// Every record is a plain value of byte fields. A record nobody filled is in its not-found state: presence
// or kind byte 0, count bytes 0, every register and component byte 255; `Available()` says whether a filled
// record is complete and every index lies inside the register file it names, so a renderer may trust a
// record only through it. `ValidFor` ties a hook layout to the one text it was recorded for.

#include <array>
#include <cstdint>
#include <string_view>

namespace Frelk::RendererDuomar {

inline constexpr std::uint8_t kPicaVertexLayoutNone = 255;
inline constexpr std::uint64_t kPicaVertexHookOffsetUnset = ~std::uint64_t{0};
inline constexpr std::uint32_t kPicaVertexHookLayoutTag = 10;

// Capability bits of `PicaVertexShaderHookLayout::flags`.
inline constexpr std::uint32_t kPicaVertexHookAlways = 0x07;
inline constexpr std::uint32_t kPicaVertexHookTextureCoordinates = 0x08;
inline constexpr std::uint32_t kPicaVertexHookTransform = 0x10;
inline constexpr std::uint32_t kPicaVertexHookSkeleton = 0x20;
inline constexpr std::uint32_t kPicaVertexHookViewVector = 0x40;  // view-vector semantics 18, 19 and 20 all mapped
inline constexpr std::uint32_t kPicaVertexHookSurface = 0x80;

// One float-uniform component: a uniform register (below 96) and a lane (0..3 for x..w).
struct PicaVertexUniformComponent {
    std::uint8_t uniform = kPicaVertexLayoutNone;
    std::uint8_t component = kPicaVertexLayoutNone;

    bool Available() const;
    bool operator==(const PicaVertexUniformComponent&) const = default;
};

// One way a texture coordinate is produced: from an input register scaled by a uniform component, chosen
// by a boolean uniform.
struct PicaVertexTextureCoordinateRoute {
    std::uint8_t input_register = kPicaVertexLayoutNone;
    PicaVertexUniformComponent scale;
    std::uint8_t boolean_uniform = kPicaVertexLayoutNone;

    bool Available() const;
    bool operator==(const PicaVertexTextureCoordinateRoute&) const = default;
};

struct PicaVertexTextureCoordinateLayout {
    std::uint8_t present = 0;
    std::uint8_t boolean_uniform = kPicaVertexLayoutNone;          // encloses the coordinate code
    PicaVertexUniformComponent call_selector;                      // broadcast before the call
    std::uint8_t routine_compare_uniform = kPicaVertexLayoutNone;  // compared at the start of the routine
    std::uint8_t routine_compare_x = kPicaVertexLayoutNone;
    std::uint8_t routine_compare_y = kPicaVertexLayoutNone;
    PicaVertexUniformComponent first_selector;
    std::uint8_t first_compare_uniform = kPicaVertexLayoutNone;
    std::uint8_t first_compare_x = kPicaVertexLayoutNone;
    std::uint8_t first_compare_y = kPicaVertexLayoutNone;
    std::uint8_t u_uniform = kPicaVertexLayoutNone;  // row producing u
    std::uint8_t v_uniform = kPicaVertexLayoutNone;  // row producing v
    PicaVertexUniformComponent offset;               // shared by every route
    std::array<PicaVertexTextureCoordinateRoute, 3> routes{};
    std::uint8_t route_count = 0;  // 1..3 when found

    bool Available() const;
    bool operator==(const PicaVertexTextureCoordinateLayout&) const = default;
};

struct PicaVertexTransformLayout {
    std::uint8_t operation = 0;  // 1 when found
    std::uint8_t projection_first_uniform = kPicaVertexLayoutNone;
    std::uint8_t projection_rows = 0;  // 4
    std::uint8_t view_first_uniform = kPicaVertexLayoutNone;
    std::uint8_t view_rows = 0;  // 3
    std::uint8_t model_first_uniform = kPicaVertexLayoutNone;
    std::uint8_t model_rows = 0;  // 3
    std::uint8_t position_input = kPicaVertexLayoutNone;
    std::uint8_t normal_input = kPicaVertexLayoutNone;

    bool Available() const;
    bool operator==(const PicaVertexTransformLayout&) const = default;
};

struct PicaVertexSkeletonLayout {
    std::uint8_t operation = 0;                                               // 1 when found
    std::uint8_t enable_boolean_uniform = kPicaVertexLayoutNone;              // skinned rather than rigid
    std::uint8_t multiple_influence_boolean_uniform = kPicaVertexLayoutNone;  // 255: no bone-count switch
    std::uint8_t palette_first_uniform = kPicaVertexLayoutNone;
    std::uint8_t rows_per_matrix = 0;  // 3
    std::uint8_t bone_index_input = kPicaVertexLayoutNone;
    std::uint8_t bone_weight_input = kPicaVertexLayoutNone;
    std::uint8_t maximum_influences = 0;  // 1..4

    bool Available() const;
    bool operator==(const PicaVertexSkeletonLayout&) const = default;
};

struct PicaVertexSurfaceLayout {
    std::uint8_t normal_temporary = kPicaVertexLayoutNone;  // holds the view-space normal
    std::uint8_t tint_boolean_uniform = kPicaVertexLayoutNone;
    std::uint8_t tint_first_uniform = kPicaVertexLayoutNone;  // the two moved at the start of the tint block
    std::uint8_t tint_second_uniform = kPicaVertexLayoutNone;
    std::uint8_t inner_boolean_uniform = kPicaVertexLayoutNone;
    std::uint8_t inner_input = kPicaVertexLayoutNone;  // scaled in the inner block
    PicaVertexUniformComponent inner_scale;
    PicaVertexUniformComponent light_selector;  // compared at the end of the tint block
    std::array<std::uint8_t, 3> light_rows = {kPicaVertexLayoutNone, kPicaVertexLayoutNone, kPicaVertexLayoutNone};
    // Skinned normals.
    PicaVertexUniformComponent bone_index_scale;
    PicaVertexUniformComponent bone_weight_scale;
    PicaVertexUniformComponent normal_scale;
    PicaVertexUniformComponent position_scale;  // optional
    PicaVertexUniformComponent bone_count;      // moved before the bone comparison
    PicaVertexUniformComponent bone_comparison_x;
    PicaVertexUniformComponent bone_comparison_y;
    std::uint8_t reserved = kPicaVertexLayoutNone;

    bool Available() const;
    bool SkinnedNormalsAvailable() const;
    bool operator==(const PicaVertexSurfaceLayout&) const = default;
};

static_assert(sizeof(PicaVertexTextureCoordinateLayout) == 29);
static_assert(sizeof(PicaVertexTransformLayout) == 9);
static_assert(sizeof(PicaVertexSkeletonLayout) == 8);
static_assert(sizeof(PicaVertexSurfaceLayout) == 28);

struct PicaVertexShaderHookLayout {
    std::uint32_t tag = 0;  // kPicaVertexHookLayoutTag once recorded
    std::uint64_t source_size = 0;
    // Byte offsets into the text; kPicaVertexHookOffsetUnset until recorded.
    std::uint64_t declarations_end = kPicaVertexHookOffsetUnset;  // after the inputs, outputs and uniform block
    std::uint64_t program_begin = kPicaVertexHookOffsetUnset;     // equal to declarations_end
    std::uint64_t program_end = kPicaVertexHookOffsetUnset;       // after the program and its newline
    std::uint64_t main_begin = kPicaVertexHookOffsetUnset;        // after "void main() {"
    std::uint64_t main_end = kPicaVertexHookOffsetUnset;          // at the closing "}\n" of main
    std::uint32_t flags = 0;
    std::array<PicaVertexTextureCoordinateLayout, 3> texture_coordinates{};
    PicaVertexTransformLayout transform;
    PicaVertexSkeletonLayout skeleton;
    PicaVertexSurfaceLayout surface;

    // True when the layout was recorded for a text of exactly this length, with the five offsets set,
    // inside it and in their order.
    bool ValidFor(std::string_view source) const;
    // The transform record when it is complete and inside the register files, else null.
    const PicaVertexTransformLayout* TransformProgram() const { return transform.Available() ? &transform : nullptr; }
    bool operator==(const PicaVertexShaderHookLayout&) const = default;
};

}  // namespace Frelk::RendererDuomar
