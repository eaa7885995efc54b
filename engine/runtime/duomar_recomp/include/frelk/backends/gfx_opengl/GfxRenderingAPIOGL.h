/*
 * Declares a GfxRenderingAPI implementation that draws with OpenGL objects and keeps its own
 * record of them. Textures and framebuffers sit in vectors, compiled programs in a map keyed by a
 * pair of shader ids, and reusable geometry in a keyed vertex cache. Beside the requested state
 * the class remembers what was last applied, using marker values for "unknown". These records
 * describe one context, so GL calls made elsewhere on it can leave them out of step with the
 * driver.
 */
#pragma once

// The OpenGL rendering API: the overlay and the legacy combiner path on an OpenGL 4.1 core context, with the
// combiner programs generated from the shader templates. The native PICA path is not served; only its
// completion queue works.
//
// Mesa accepts more than a strict 4.1 core driver does. Wrap code 3 (GL_MIRROR_CLAMP_TO_EDGE) is core only
// from 4.4, and the Shadow2D depth-encode program is written as "#version 130" with `attribute`: a strict
// driver may refuse either, and the Shadow2D path then reports false.
//
// Every operation runs on the thread that owns the context. Init needs a current GLX context (GLEW does not
// load through EGL).

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "frelk/backends/gfx_opengl/OpenGLAttributeLayout.h"
#include "frelk/interfaces/GfxRenderingAPI.h"

namespace Frelk {

struct TextureInfo {
    // Sixteen bits hold sizes up to 65535; 65536 would wrap to 0.
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t filtering = 0;  // 0: last set up for linear filtering, 1 otherwise
};

// In GL the name 0 means no texture and no renderbuffer, but framebuffer 0 is the window's own, so
// a default record refers to that.
struct FramebufferOGL {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool has_depth_buffer = false;
    std::uint32_t msaa_level = 0;
    // GL counts rows from the bottom: a 20-row rectangle 10 rows below the top of a 240-row target
    // starts at y 240 - 10 - 20 = 210.
    bool invert_y = false;
    // Integer colour targets follow other GL rules: they are not blended, are cleared with
    // unsigned values and are read through integer samplers.
    bool is_r32ui = false;
    std::uint32_t framebuffer = 0;
    std::uint32_t color_texture = 0;
    // A renderbuffer cannot be sampled as a texture, so multisampled colour has to be blitted to a
    // texture before a shader can read it.
    std::uint32_t color_msaa_renderbuffer = 0;
    std::uint32_t depth_renderbuffer = 0;
};

// Uniform locations of a program, in the order of kOpenGLUniformNames.
enum OpenGLUniform : int {
    kUniformFrameCount,
    kUniformNoiseScale,
    kUniformPrimDepth,
    kUniformTextureWidth,
    kUniformTextureHeight,
    kUniformTextureFiltering,
    kUniformShadow2dTextureBias,
    kUniformShadow2dOrthographic,
    kUniformShadow2dInvert,
    kUniformPicaFogLut,
    kUniformPicaFogFlip,
    kUniformPicaAlphaTestEnabled,
    kUniformPicaAlphaTestFunc,
    kUniformPicaAlphaTestRef,
    kUniformModelViewProjection,
    // Must stay at the end: its value, 15 for the entries above, sizes both the name table and
    // ShaderProgram::uniforms. A new uniform goes before it, with its name at the same index in
    // the table.
    kOpenGLUniformCount,
};

// A missing name at the end would still compile and leave a null pointer in that slot, so extend
// this table together with the enum.
extern const std::array<const char*, kOpenGLUniformCount> kOpenGLUniformNames;

struct ShaderProgram {
    std::uint32_t program = 0;
    std::uint8_t input_count = 0;
    bool used_textures[2] = {};
    bool used_masks[2] = {};
    bool used_blend[2] = {};
    std::uint8_t float_count = 0;
    // Signed because GL answers -1 for an attribute the linked program does not use. The zero
    // default is itself a valid location, so entries from attribute_count on carry no meaning.
    std::int32_t attribute_locations[kOpenGLMaxAttributes] = {};
    std::uint8_t attribute_sizes[kOpenGLMaxAttributes] = {};
    std::uint8_t attribute_count = 0;
    // Zero is a valid location too, so these mean nothing until they are looked up after linking.
    // GL answers -1 for an absent uniform and ignores writes to it.
    std::array<std::int32_t, kOpenGLUniformCount> uniforms{};
    // Kept per program because GL stores uniform values in the program object: a table uploaded to
    // one program is not seen by another.
    std::uint64_t fog_lut_identity = 0;
    // Needed beside the identity, since its starting value 0 could also be a real identity.
    bool fog_lut_uploaded = false;
};

class GfxRenderingAPIOGL : public GfxRenderingAPI {
public:
    // One uploaded piece of geometry. The map key says which geometry it is and content_id which
    // data it holds, so changed data under a known key can be told from a hit.
    struct CachedVertexBuffer {
        std::uint32_t buffer = 0;
        std::uint64_t content_id = 0;
        std::uint64_t float_count = 0;
        std::uint64_t triangle_count = 0;
        // Has the same width as frame_count, so the unsigned difference of the two gives the age
        // even across a wrap: 2 - 0xFFFFFFFF is 3.
        std::uint32_t last_used_frame = 0;
    };

    struct PicaState {
        std::vector<unsigned long long> completions;
    };

    static constexpr std::size_t kMaxCachedVertexBuffers = 1024;
    static constexpr int kTextureUnits = 6;
    // The first unit past the six regular ones, 0 to 5. The per-unit arrays below have
    // kTextureUnits entries, so this value must not index them.
    static constexpr int kShadow2dUnit = 6;

    GfxRenderingAPIOGL() = default;
    ~GfxRenderingAPIOGL() override;

    // PICA: refused, but for the completion queue.
    bool PublishPicaCompositionSequence(const RendererDuomar::PicaCompositionSequenceView& sequence,
                                        std::string* error) override;
    bool SubmitPicaDraw(const RendererDuomar::PicaDrawView& draw, std::string* error) override;
    bool SubmitPicaDisplayTransfer(const RendererDuomar::PicaDisplayTransferView& transfer,
                                   std::string* error) override;
    bool ClearPicaRenderTarget(unsigned long long render_target_namespace, unsigned int color_physical_address,
                               std::string* error) override;
    bool SubmitPicaMemoryFill(const RendererDuomar::PicaMemoryFillView& fill, std::string* error) override;
    bool QueuePicaCompletion(unsigned long long completion_id, std::string* error) override;
    std::vector<unsigned long long> TakePicaCompletions() override;
    bool ResetPicaState(std::string* error) override;

    const char* GetName() override;
    int GetMaxTextureSize() override;
    GfxClipParameters GetClipParameters() override;
    void UnloadShader(ShaderProgram* program) override;
    void LoadShader(ShaderProgram* program) override;
    void ClearShaderCache() override;
    // Null for a pair the backend refuses (see OpenGLRefusesCombiner); draws then do nothing.
    ShaderProgram* CreateAndLoadNewShader(unsigned long long shader_id0, unsigned long long shader_id1) override;
    // The program stays owned by the backend; callers must not delete it or use it after its pool
    // entry is erased.
    ShaderProgram* LookupShader(unsigned long long shader_id0, unsigned long long shader_id1) override;
    void ShaderGetInfo(ShaderProgram* program, unsigned char* num_inputs, bool* used_textures) override;
    unsigned int NewTexture() override;
    void SelectTexture(int tile, unsigned int texture_id) override;
    void UploadTexture(const unsigned char* rgba32_buf, unsigned int width, unsigned int height) override;
    void SetSamplerParameters(int sampler, bool linear_filter, unsigned int cms, unsigned int cmt) override;
    // Each level halves the one before, with a minimum of 1: level 5 of a 64 by 16 texture is 2 by
    // 1. GL treats a mipmapped texture as incomplete if a level in its range is missing or has
    // another size.
    bool UploadTextureMipLevel(unsigned int level, const unsigned char* rgba32_buf, unsigned int width,
                               unsigned int height) override;
    bool SetNativeSamplerParameters(int tile, const RendererDuomar::NativeSamplerState& state) override;
    void SetDepthTestAndMask(bool depth_test, bool depth_mask) override;
    void SetZmodeDecal(bool decal) override;
    void SetViewport(int x, int y, int width, int height) override;
    void SetScissor(int x, int y, int width, int height) override;
    void SetUseAlpha(bool use_alpha) override;
    bool SetNativeBlendState(const RendererDuomar::NativeBlendState& state) override;
    bool SetNativeCullMode(RendererDuomar::NativeCullMode mode) override;
    bool SetWexorNativeTransform(const float* matrix) override;
    // geometry_key and content_key are separate so that geometry which keeps its identity can
    // still announce new vertex data.
    bool DrawTrianglesCached(unsigned long long geometry_key, unsigned long long content_key, const float* buffer,
                             unsigned long buffer_length, unsigned long triangle_count) override;
    void DrawTriangles(float* buffer, unsigned long buffer_length, unsigned long triangle_count) override;
    void Init() override;
    void Shutdown() override;
    void OnResize() override;
    void StartFrame() override;
    void EndFrame() override;
    void FinishRender() override;
    int CreateFramebuffer() override;
    void UpdateFramebufferParameters(int fb_id, unsigned int width, unsigned int height, unsigned int msaa_level,
                                     bool opengl_invert_y, bool render_target, bool has_depth_buffer,
                                     bool can_extract_depth) override;
    bool UpdateFramebufferParametersWithColorFormat(int fb_id, unsigned int width, unsigned int height,
                                                    unsigned int msaa_level, bool opengl_invert_y, bool render_target,
                                                    bool has_depth_buffer, bool can_extract_depth,
                                                    GfxFramebufferColorFormat format) override;
    bool SupportsWexorShadow2dR32uiPipeline() const override;
    bool BindWexorShadow2dTexture(int fb_id, unsigned int unit) override;
    bool SetWexorShadow2dShaderParameters(unsigned int bias, bool orthographic, bool invert) override;
    bool SupportsWexorPicaFogLut() const override;
    bool SetWexorPicaFogShaderParameters(const unsigned int* lut, unsigned long lut_length, bool flip,
                                         unsigned long long lut_identity) override;
    bool SetWexorPicaAlphaTestShaderParameters(bool enabled, unsigned int function, unsigned char reference) override;
    bool SupportsWexorPicaTexture2() const override;
    NativePicaBackendStats GetNativePicaBackendStats() const override;
    void SetNativePicaGeometryCacheEnabled(bool enabled) override;
    // Opens a pass that EndWexorShadow2dDepthEncodePass closes; the depth-encoded draws belong
    // between the two.
    bool StartWexorShadow2dDepthEncodePass(int fb_id, unsigned int clear_value) override;
    void EndWexorShadow2dDepthEncodePass() override;
    bool DrawWexorShadow2dDepthEncodedTriangles(float* buffer, unsigned long buffer_length,
                                                unsigned long triangle_count) override;
    void StartDrawToFramebuffer(int fb_id, float noise_scale) override;
    // Both rectangles are given by corners, not by origin and size: 10 to 30 spans 20 pixels.
    void CopyFramebuffer(int fb_dst_id, int fb_src_id, int src_x0, int src_y0, int src_x1, int src_y1, int dst_x0,
                         int dst_y0, int dst_x1, int dst_y1) override;
    void ClearFramebuffer(bool color, bool depth) override;
    void ClearDepthRegion(int x, int y, int width, int height) override;
    void ReadFramebufferToCPU(int fb_id, unsigned int width, unsigned int height, unsigned short* rgba16_buf) override;
    void ResolveMSAAColorBuffer(int fb_id_target, int fb_id_source) override;
    // The set has already merged equal coordinates, so its size is the number of distinct points
    // to read.
    GfxPixelDepthMap GetPixelDepth(int fb_id, const std::set<std::pair<float, float>>& coordinates) override;
    void* GetFramebufferTextureId(int fb_id) override;
    void SelectTextureFb(int fb_id) override;
    void DeleteTexture(unsigned int texture_id) override;
    void SetTextureFilter(FilteringMode mode) override;
    FilteringMode GetTextureFilter() override;
    void SetSrgbMode() override;
    void* GetTextureById(int id) override;
    void SetCurrentPrimDepth(float depth) override;

    void InitNativePica();
    void ShutdownNativePica();
    void InvalidateLegacyStateAfterPica();
    void SetUniforms(ShaderProgram* program) const;
    // GL records the buffer bound at the moment an attribute pointer is set. Binding another
    // buffer alone leaves the attributes reading the old one, so the pointers must be set again
    // after a change.
    void BindArrayBufferForCurrentShader(std::uint32_t buffer);
    void PrepareTriangleDraw();
    void SetPerDrawUniforms();
    std::string BuildFsShader(const CCFeatures& features) const;
    bool EnsureWexorShadow2dDepthEncodeProgram();

    // Read by tests and the benchmark.
    const std::vector<FramebufferOGL>& Framebuffers() const { return framebuffers; }
    const std::vector<TextureInfo>& Textures() const { return textures; }
    std::size_t CachedVertexBufferCount() const { return vertex_cache.size(); }
    bool HasCachedVertexBuffer(unsigned long long key) const { return vertex_cache.contains(key); }
    // Counts the pool alone; refused pairs sit in their own set and are not included.
    std::size_t ShaderProgramCount() const { return shader_program_pool.size(); }
    ShaderProgram* CurrentShaderProgram() const { return current_shader_program; }
    int MaxMsaaLevel() const { return max_msaa_level; }
    std::size_t PixelDepthCapacity() const { return pixel_depth_capacity; }

private:
    using ProgramKey = std::pair<unsigned long long, unsigned long long>;

    // The sign is tested before the cast, so a negative id never becomes a huge index. With three
    // framebuffers, 0 to 2 pass while -1 and 3 fail, and with none every id fails.
    bool ValidFramebuffer(int fb_id) const {
        return fb_id >= 0 && static_cast<std::size_t>(fb_id) < framebuffers.size();
    }
    void ActivateTextureUnit(int unit);
    void SetBlendEnabled(bool enabled);
    void SetScissorEnabled(bool enabled);
    void PointAttributes(const ShaderProgram& program) const;
    void BindCurrentFramebuffer() const;
    // GL calls a framebuffer incomplete when its colour and depth attachments differ in sample
    // count, so depth storage has to follow the msaa value used for colour.
    void AttachDepth(FramebufferOGL& fb, std::uint32_t width, std::uint32_t height, std::uint32_t msaa,
                     bool has_depth_buffer, bool rebuild);
    // An id used as an index needs id + 1 entries: texture 7 takes at least 8. Growth may move the
    // elements, so references into the vector do not survive it.
    void GrowTextures(std::uint32_t id);
    // GL rejects a blit from a multisampled source when the two rectangles differ in size. Going
    // from 640 by 480 to 1280 by 960 therefore takes two steps: resolve at 640 by 480 into this
    // target, then scale.
    std::uint32_t ResolveScratch(std::uint32_t width, std::uint32_t height);
    void EnsurePixelDepthCapacity(std::size_t count);

    bool depth_test = false;
    bool depth_mask = false;
    bool zmode_decal = false;
    // 0xFF is neither 0 nor 1, so a comparison with a requested bool differs and the state counts
    // as not yet applied. The same marker is used for the blend, scissor and texture-unit records.
    std::uint8_t last_depth_test = 0xFF;
    std::uint8_t last_depth_mask = 0xFF;
    std::uint8_t last_zmode_decal = 0xFF;
    bool srgb_mode = false;
    float current_prim_depth = 0.0f;
    bool prim_depth_changed = false;
    std::vector<TextureInfo> textures;
    std::uint32_t current_texture_ids[kTextureUnits] = {};
    std::uint32_t bound_textures[kTextureUnits] = {};
    std::uint8_t current_tile = 0;
    std::uint8_t active_texture_unit = 0xFF;
    std::uint8_t blend_enabled = 0xFF;
    std::uint8_t scissor_enabled = 0xFF;
    // A std::map keeps its elements in place when others are added, so the raw program pointers
    // below stay valid as the pool grows. Erasing an entry ends that, and pointers to it must be
    // cleared with it.
    std::map<ProgramKey, ShaderProgram> shader_program_pool;
    // Remembers refused pairs apart from the pool, so a refusal needs no empty ShaderProgram entry
    // there.
    std::set<ProgramKey> refused_programs;
    ShaderProgram* current_shader_program = nullptr;
    // Not an owner: it points at a program held elsewhere, as current_shader_program does.
    ShaderProgram* attribute_program = nullptr;
    std::uint32_t stream_buffer = 0;
    std::uint32_t bound_array_buffer = 0;
    std::unordered_map<unsigned long long, CachedVertexBuffer> vertex_cache;
    std::uint32_t shadow2d_encode_program = 0;
    // -1 is GL's answer for an attribute that was not found, so it cannot be mistaken for location
    // 0.
    std::int32_t shadow2d_encode_position = -1;
    // A core profile context refuses to draw without a bound vertex array object, and attribute
    // pointers are stored in it.
    std::uint32_t vertex_array = 0;
    std::uint32_t frame_count = 0;
    std::vector<FramebufferOGL> framebuffers;
    // An index into framebuffers, which starts out empty, so even 0 is out of range until an entry
    // has been added.
    std::size_t current_framebuffer = 0;
    float noise_scale = 0.0f;
    FilteringMode texture_filter = FilteringMode::ThreePoint;
    // One sample means no multisampling, a value that holds before the driver's limit is known.
    int max_msaa_level = 1;
    std::uint32_t pixel_depth_renderbuffer = 0;
    std::uint32_t pixel_depth_framebuffer = 0;
    std::size_t pixel_depth_capacity = 0;
    int max_renderbuffer_size = 1;
    // The backend's own single-sampled target for resolving an MSAA source before a scaled copy.
    std::uint32_t resolve_framebuffer = 0;
    std::uint32_t resolve_texture = 0;
    // The size of the resolve target's current storage; it must change together with the texture,
    // or a later copy would trust the wrong size.
    std::uint32_t resolve_width = 0;
    std::uint32_t resolve_height = 0;
    bool geometry_cache_enabled = true;
    // Null after construction, so code that reaches the completion queue must first see that it
    // has been allocated.
    std::unique_ptr<PicaState> pica_state;
};

}  // namespace Frelk
