#pragma once

// The Metal rendering API: the overlay and the legacy combiner path drawn into the Metal layer of an SDL
// renderer. Every framebuffer records into its own command buffer and render encoder per frame; vertices
// stream into three buffers that rotate per frame; combiner programs are libraries compiled from the Metal
// shader template, with one pipeline per supported sample count. No native PICA work is drawn.
//
// All Metal work goes through a MetalDevice; the backend owns it. Render thread only.
//
// Three RGBA5551 rules live side by side on purpose: the read-back kernel takes channel × 0x1F truncated and
// alpha > 0, the screen capture takes byte >> 3 and A >> 7 (a screen pixel (B, G, R, A) = (255, 0, 0, 127)
// reads 0x003E), and the OpenGL backend takes byte >> 3 and alpha ≠ 0.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frelk/backends/gfx_metal/MetalDevice.h"
#include "frelk/interfaces/GfxRenderingAPI.h"

namespace Frelk {

inline constexpr std::size_t kMetalVertexBufferBytes = 0x4B0000;
inline constexpr std::size_t kMetalVertexBufferCount = 3;
inline constexpr std::size_t kMetalDepthQueryPoints = 1024;
inline constexpr int kMetalTextureSlots = 6;  // texture 0, texture 1, mask 0, mask 1, blend 0, blend 1
inline constexpr int kMetalMaxSampleCount = 8;
inline constexpr std::int32_t kMetalFrameCountWrap = 150;

// The embedded source of the "depthKernel" and "convertToRGB5A1" compute kernels.
extern const char* const kMetalKernelSource;

struct TextureDataMetal {
    MetalTexture texture;  // the resolve or single-sample colour
    MetalTexture msaa_texture;
    MetalSampler sampler;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t filtering = 0;  // 0 when set up for linear filtering, else 1
    bool linear_filtering = false;
    bool live = true;  // false once deleted; its id waits for a later NewTexture
};

struct FramebufferMetal {
    MetalCommandBuffer command_buffer;
    std::optional<MetalRenderPass> render_pass_descriptor;
    MetalRenderEncoder command_encoder;
    MetalTexture depth_texture;
    MetalTexture msaa_depth_texture;
    std::uint32_t texture_id = 0;
    bool has_depth_buffer = false;
    std::uint32_t msaa_level = 0;
    bool render_target = false;
    bool has_ended_encoding = false;
    bool has_bound_vertex_buffer = false;
    bool has_bound_fragment_buffer = false;
    bool has_sent_draw_uniforms = false;  // this encoder has the draw uniforms at fragment index 1
    const struct ShaderProgramMetal* last_shader_program = nullptr;
    std::array<MetalTexture, kMetalTextureSlots> last_bound_textures{};
    std::array<MetalSampler, kMetalTextureSlots> last_bound_samplers{};
    MetalScissorRect scissor_rect;
    MetalViewport viewport;
    std::int8_t last_depth_test = -1;
    std::int8_t last_depth_mask = -1;
    std::uint8_t last_zmode_decal = 255;
    bool readback_mode = false;
};

struct ShaderProgramMetal {
    std::uint64_t shader_id0 = 0;
    std::uint64_t shader_id1 = 0;  // the whole id: programs of ids that differ above bit 31 differ
    std::uint8_t input_count = 0;
    std::uint8_t float_count = 0;
    bool used_textures[2] = {};
    bool used_masks[2] = {};
    bool used_blend[2] = {};
    bool stale = false;
    std::array<MetalRenderPipeline, kMetalMaxSampleCount + 1> pipeline_states{};  // by sample count 1 … 8
    bool skipped_draw_logged = false;
};

// The pool's hash: id1 + ((s × s + s) >> 1) with s = id0 + the low 32 bits of id1.
std::uint64_t hash_pair_shader_ids(std::uint64_t id0, std::uint64_t id1);

struct ShaderIdPairHash {
    std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& ids) const {
        return static_cast<std::size_t>(hash_pair_shader_ids(ids.first, ids.second));
    }
};

// The largest supported count from `requested` down to 2; else 1 for a non-zero request and 0 for 0.
std::uint32_t MetalSampleCount(std::uint32_t requested, const std::array<bool, kMetalMaxSampleCount + 1>& supported);
// Address mode of a combiner clamp code: 0 Repeat, 1 MirrorRepeat, 2 ClampToEdge, 3 MirrorClampToEdge, else
// ClampToEdge.
MetalAddressMode MetalAddressModeOf(std::uint32_t code);
// One screen-capture pixel as RGBA5551.
std::uint16_t MetalCapturePixelToRgba5551(std::uint8_t b, std::uint8_t g, std::uint8_t r, std::uint8_t a);
// The ".ZFightingMode" slope scale of a decal for a framebuffer height.
float MetalDecalSlopeScale(int z_fighting_mode, int framebuffer_height);

class GfxRenderingAPIMetal : public GfxRenderingAPI {
public:
    explicit GfxRenderingAPIMetal(std::unique_ptr<MetalDevice> device);
    ~GfxRenderingAPIMetal() override;

    // The GUI host's four operations.
    bool MetalInit(SDL_Renderer* renderer);
    void NewFrame();
    void SetupFloatingFrame();
    void RenderDrawData(ImDrawData* data);
    bool NonUniformThreadGroupSupported();

    const char* GetName() override;
    int GetMaxTextureSize() override;
    GfxClipParameters GetClipParameters() override;
    void UnloadShader(ShaderProgram* program) override;
    void LoadShader(ShaderProgram* program) override;
    void ClearShaderCache() override;
    ShaderProgram* CreateAndLoadNewShader(unsigned long long shader_id0, unsigned long long shader_id1) override;
    ShaderProgram* LookupShader(unsigned long long shader_id0, unsigned long long shader_id1) override;
    void ShaderGetInfo(ShaderProgram* program, unsigned char* num_inputs, bool* used_textures) override;
    unsigned int NewTexture() override;
    void SelectTexture(int tile, unsigned int texture_id) override;
    void UploadTexture(const unsigned char* rgba32_buf, unsigned int width, unsigned int height) override;
    void SetSamplerParameters(int sampler, bool linear_filter, unsigned int cms, unsigned int cmt) override;
    void SetDepthTestAndMask(bool depth_test, bool depth_mask) override;
    void SetZmodeDecal(bool decal) override;
    void SetViewport(int x, int y, int width, int height) override;
    void SetScissor(int x, int y, int width, int height) override;
    void SetUseAlpha(bool use_alpha) override;
    void DrawTriangles(float* buffer, unsigned long buffer_length, unsigned long triangle_count) override;
    void Init() override;
    void OnResize() override;
    void StartFrame() override;
    void EndFrame() override;
    void FinishRender() override;
    int CreateFramebuffer() override;
    void UpdateFramebufferParameters(int fb_id, unsigned int width, unsigned int height, unsigned int msaa_level,
                                     bool opengl_invert_y, bool render_target, bool has_depth_buffer,
                                     bool can_extract_depth) override;
    void StartDrawToFramebuffer(int fb_id, float noise_scale) override;
    void CopyFramebuffer(int fb_dst_id, int fb_src_id, int src_x0, int src_y0, int src_x1, int src_y1, int dst_x0,
                         int dst_y0, int dst_x1, int dst_y1) override;
    void ClearFramebuffer(bool color, bool depth) override;
    void ReadFramebufferToCPU(int fb_id, unsigned int width, unsigned int height, unsigned short* rgba16_buf) override;
    void ResolveMSAAColorBuffer(int fb_id_target, int fb_id_source) override;
    GfxPixelDepthMap GetPixelDepth(int fb_id, const std::set<std::pair<float, float>>& coordinates) override;
    void* GetFramebufferTextureId(int fb_id) override;
    void SelectTextureFb(int fb_id) override;
    void DeleteTexture(unsigned int texture_id) override;
    void SetTextureFilter(FilteringMode mode) override;
    FilteringMode GetTextureFilter() override;
    void SetSrgbMode() override;
    void* GetTextureById(int id) override;
    void SetCurrentPrimDepth(float depth) override;

    // Read by tests.
    const std::vector<TextureDataMetal>& Textures() const { return textures; }
    const std::vector<FramebufferMetal>& Framebuffers() const { return framebuffers; }
    std::int32_t FrameCount() const { return frame_uniforms.frame_count; }
    std::size_t FrameIndex() const { return frame_index; }
    std::size_t VertexOffset() const { return vertex_offset; }
    std::size_t ShaderProgramCount() const { return shader_program_pool.size(); }
    ShaderProgramMetal* CurrentShaderProgram() const { return current_shader_program; }
    MetalDevice& Device() { return *device; }

private:
    struct FrameUniforms {
        std::int32_t frame_count = 0;
        float noise_scale = 0.0f;
    };
    struct DrawUniforms {
        std::int32_t filtering[kMetalTextureSlots] = {};
        float prim_depth = 0.0f;
    };
    static_assert(sizeof(FrameUniforms) == 8);
    static_assert(sizeof(DrawUniforms) == 28);

    bool ValidFramebuffer(int fb_id) const {
        return fb_id >= 0 && static_cast<std::size_t>(fb_id) < framebuffers.size();
    }
    bool ValidTexture(std::uint32_t id) const { return id < textures.size(); }
    void MakeSampler(TextureDataMetal& texture, bool linear, std::uint32_t cms, std::uint32_t cmt);
    void ReleaseTextureObjects(TextureDataMetal& texture);
    MetalTexture NewDepthTexture(std::uint32_t width, std::uint32_t height, std::uint32_t samples);
    // The encoder was replaced: nothing of the old one's bound state holds.
    static void ForgetEncoderState(FramebufferMetal& fb);
    // A new render encoder on the framebuffer's pass with its stored viewport and scissor.
    void ReopenEncoder(int fb_id, const char* label_format);
    // Init's device work: the screen's sampler, the supported sample counts and the kernels.
    void SetUpDevice();
    void CompileKernels();
    void ReadScreen(unsigned int width, unsigned int height, unsigned short* out);
    void ReadOffscreen(int fb_id, unsigned int width, unsigned int height, unsigned short* out);

    std::unique_ptr<MetalDevice> device;
    SDL_Renderer* renderer = nullptr;
    MetalLayer layer;
    bool has_device = false;
    MetalCommandQueue command_queue;
    MetalCommandQueue readback_command_queue;
    std::size_t frame_index = 0;
    std::array<MetalBuffer, kMetalVertexBufferCount> vertex_buffers{};
    std::size_t vertex_offset = 0;
    std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, ShaderProgramMetal, ShaderIdPairHash>
        shader_program_pool;
    ShaderProgramMetal* current_shader_program = nullptr;
    std::vector<TextureDataMetal> textures;
    std::vector<std::uint32_t> free_texture_ids;
    std::vector<FramebufferMetal> framebuffers;
    FrameUniforms frame_uniforms;
    MetalBuffer frame_uniform_buffer;
    DrawUniforms draw_uniforms;
    std::array<std::array<std::uint32_t, 2>, kMetalDepthQueryPoints> depth_query_coords{};
    MetalBuffer coord_buffer;
    MetalBuffer depth_output_buffer;
    std::size_t depth_output_capacity = 0;
    std::array<bool, kMetalMaxSampleCount + 1> msaa_supported{};
    MetalFunction depth_kernel;
    MetalFunction convert_kernel;
    MetalComputePipeline convert_pipeline;
    bool capture_requested = false;
    std::uint32_t capture_width = 0;
    std::uint32_t capture_height = 0;
    MetalBuffer capture_buffer;
    std::uint32_t captured_width = 0;  // the size the pending capture was taken at
    std::uint32_t captured_height = 0;
    MetalCommandBuffer capture_command_buffer;
    bool capture_pending = false;
    MetalDrawable current_drawable;
    std::set<int> drawn_framebuffers;
    std::optional<MetalAutoreleasePool> frame_pool;
    int current_tile = 0;
    std::uint32_t current_texture_ids[kMetalTextureSlots] = {};
    int current_framebuffer = 0;
    int current_framebuffer_height = 0;
    FilteringMode texture_filter = FilteringMode::ThreePoint;
    bool non_uniform_threadgroups = false;
    bool depth_test = false;
    bool depth_mask = false;
    bool zmode_decal = false;
    bool srgb_mode = false;
    float current_prim_depth = 0.0f;
    bool prim_depth_changed = true;
    bool oversized_draw_logged = false;
    std::vector<std::pair<MetalDepthStencilDescriptor, MetalDepthStencilState>> depth_stencil_states;
};

}  // namespace Frelk
