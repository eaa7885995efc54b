#pragma once
// The state of the console's geometry and raster stages as display lists set it: matrices, lights and
// loaded vertices; texture memory, tiles, other modes, combine mode and colours. Plain records owned by
// the frame host, all zero when made; the display-list interpreter writes them. The frame host itself
// only resets the geometry stage at every frame start and drops texture resource references at shutdown.

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "frelk/interpreter/Framebuffers.h"

namespace Vuri {
class IResource;
}

namespace Frelk {

inline constexpr int kModelviewStackCapacity = 11;
inline constexpr int kMaxLights = 9;           // the last light in use is the ambient light
inline constexpr int kLoadedVertexCount = 68;  // 64 for vertex commands, 4 for rectangle corners

using Matrix4 = std::array<std::array<float, 4>, 4>;

struct RGBA {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
};

struct LightRecord {
    std::array<std::uint8_t, 3> col{};
    std::array<std::uint8_t, 3> colc{};  // copied colour
    std::array<std::int8_t, 3> dir{};    // directional lights
    // Point lights: position and attenuation factors.
    std::array<std::int16_t, 3> pos{};
    std::uint8_t constant_attenuation = 0;
    std::uint8_t linear_attenuation = 0;
    std::uint8_t quadratic_attenuation = 0;
};

struct LoadedVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    RGBA color;
    std::uint8_t clip_rej = 0;
};

struct GeometryStageState {
    std::array<Matrix4, kModelviewStackCapacity> modelview_matrix_stack{};
    std::uint8_t modelview_matrix_stack_size = 0;
    Matrix4 MP_matrix{};  // modelview top x projection
    Matrix4 P_matrix{};
    std::array<std::array<std::int8_t, 3>, 2> lookat{};
    std::array<std::array<float, 3>, 2> lookat_transformed{};
    std::array<LightRecord, kMaxLights> current_lights{};
    std::array<std::array<float, 3>, kMaxLights> current_lights_coeffs{};
    std::uint8_t current_num_lights = 0;
    bool lights_changed = false;
    std::uint32_t geometry_mode = 0;
    std::int16_t fog_mul = 0;
    std::int16_t fog_offset = 0;
    std::uint32_t extra_geometry_mode = 0;
    std::uint16_t texture_scaling_factor_s = 0;
    std::uint16_t texture_scaling_factor_t = 0;
    std::array<LoadedVertex, kLoadedVertexCount> loaded_vertices{};
};

// A source image and what is known of it beyond its address.
struct RawTexMetadata {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    float h_byte_scale = 1.0f;
    float v_pixel_scale = 1.0f;
    std::shared_ptr<Vuri::IResource> resource;  // the resource owning the image, if any
    std::uint8_t flags = 0;                     // bit 0 raw RGBA image, bit 1 image resource
};

struct PendingTextureImage {
    const std::uint8_t* addr = nullptr;
    std::uint8_t fmt = 0;
    std::uint8_t siz = 0;  // 0 4-bit, 1 8-bit, 2 16-bit, 3 32-bit texels
    std::uint32_t width = 0;
    RawTexMetadata raw_tex_metadata;
};

// One texture-memory slot.
struct LoadedTexture {
    const std::uint8_t* addr = nullptr;
    std::uint32_t size_bytes = 0;
    std::uint32_t full_image_line_size_bytes = 0;  // bytes between rows of the source image
    std::uint32_t tile_line_bytes = 0;             // bytes per loaded row of a tile load; 0 for a block load
    std::uint32_t full_width = 0;
    std::uint32_t full_height = 0;
    RawTexMetadata raw_tex_metadata;
    bool masked = false;
    bool blended = false;
};

struct TextureTile {
    std::uint8_t fmt = 0;
    std::uint8_t siz = 0;
    std::uint8_t cms = 0;  // bit 0 mirror, bit 1 clamp
    std::uint8_t cmt = 0;
    std::uint8_t shifts = 0;
    std::uint8_t shiftt = 0;
    std::uint32_t line_size_bytes = 0;
    std::uint16_t tmem = 0;  // in 64-bit words
    std::uint8_t palette = 0;
    float uls = 0.0f;  // quarter texels
    float ult = 0.0f;
    float lrs = 0.0f;
    float lrt = 0.0f;
    std::uint8_t tmem_index = 0;  // the slot the tile reads
};

struct PrimitiveDepth {
    std::uint16_t z = 0;
    std::uint16_t dz = 0;
};

struct RasterStageState {
    // Texture loading.
    std::array<const std::uint8_t*, 2> palettes{};
    std::array<const std::uint8_t*, 2> palette_dram_addr{};  // palette sources, the cache's identity
    std::array<std::uint8_t, 512> palette_buf{};
    PendingTextureImage texture_to_load;
    std::array<LoadedTexture, 2> loaded_texture;
    std::array<TextureTile, 8> texture_tile{};
    std::array<bool, 2> textures_changed{};
    std::uint8_t first_tile_index = 0;
    // Width and height in texels of what the last import bound to texture units 0 and 1 (0 when nothing).
    std::array<std::pair<std::uint32_t, std::uint32_t>, 2> imported_texture_size{};

    std::uint32_t other_mode_l = 0;
    std::uint32_t other_mode_h = 0;
    std::uint64_t combine_mode = 0;
    RGBA env_color;
    RGBA prim_color;
    RGBA fog_color;
    RGBA blend_color;
    RGBA fill_color;
    RGBA grayscale_color;
    std::uint8_t prim_lod_fraction = 0;
    bool grayscale = false;
    std::uint32_t intensity = 0;
    std::uint32_t key_r = 0;  // key parameters as the commands carry them
    std::uint32_t key_gb = 0;
    std::array<std::int16_t, 6> convert_k{};  // 9-bit signed convert coefficients
    PrimitiveDepth prim_depth;
    XYWidthHeight viewport;
    XYWidthHeight scissor;
    bool viewport_or_scissor_changed = false;
    const void* z_buf_address = nullptr;
    const void* color_image_address = nullptr;
};

// The geometry stage at the start of a frame: one modelview matrix, two lights, the default look-at
// directions transformed into model space.
void ResetGeometryStage(GeometryStageState& state);

// A direction given in signed bytes (127 = 1.0) multiplied by the modelview matrix (result[i] = sum over j
// of modelview[i][j] * direction[j]) and made unit length; a direction the matrix maps to zero stays zero.
std::array<float, 3> TransformDirection(const std::array<std::int8_t, 3>& direction, const Matrix4& modelview);

}  // namespace Frelk
