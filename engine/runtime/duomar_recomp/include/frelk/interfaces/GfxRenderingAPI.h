#pragma once

// The rendering-API interface every backend of the renderer host implements: shader programs,
// textures, samplers, fixed-function state, triangle draws, framebuffers, read-back, the frame cycle and
// a few game-specific switches. It derives from the PICA render backend, so one backend object serves
// the renderer host and the PICA path.
//
// Pure operations have no default. The others default to "not supported": false without a message,
// or nothing done. Callers that need an optional capability first ask the matching Supports operation.
//
// Frame cycle, once per host frame: StartFrame; state changes and draws; EndFrame; the window
// backend's swap begins; FinishRender; the swap ends. A backend is used by one thread at a time: the
// render command thread during the game, the main thread at start-up and shutdown.

#include <array>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "frelk/interfaces/GfxRenderingTypes.h"
#include "frelk/interfaces/PicaRenderBackend.h"

namespace Frelk {

// Depth read back at each requested framebuffer coordinate.
using GfxPixelDepthMap = std::unordered_map<std::pair<float, float>, std::uint16_t, hash_pair_ff>;

class GfxRenderingAPI : public RendererDuomar::PicaRenderBackend {
public:
    ~GfxRenderingAPI() override;

    // The PICA operations a plain rendering backend does not perform.
    bool SubmitPicaDraw(const RendererDuomar::PicaDrawView& draw, std::string* error) override;
    bool SubmitPicaDisplayTransfer(const RendererDuomar::PicaDisplayTransferView& transfer,
                                   std::string* error) override;
    bool ClearPicaRenderTarget(unsigned long long render_target_namespace, unsigned int color_physical_address,
                               std::string* error) override;
    bool SubmitPicaMemoryFill(const RendererDuomar::PicaMemoryFillView& fill, std::string* error) override;

    virtual const char* GetName() = 0;
    virtual int GetMaxTextureSize() = 0;
    virtual GfxClipParameters GetClipParameters() = 0;
    virtual void UnloadShader(ShaderProgram* program) = 0;
    virtual void LoadShader(ShaderProgram* program) = 0;
    virtual void ClearShaderCache() = 0;
    // Programs are named by their two combiner identities.
    virtual ShaderProgram* CreateAndLoadNewShader(unsigned long long shader_id0, unsigned long long shader_id1) = 0;
    virtual ShaderProgram* LookupShader(unsigned long long shader_id0,
                                        unsigned long long shader_id1) = 0;  // null: not built
    virtual void ShaderGetInfo(ShaderProgram* program, unsigned char* num_inputs, bool* used_textures) = 0;
    virtual unsigned int NewTexture() = 0;
    virtual void SelectTexture(int tile, unsigned int texture_id) = 0;
    virtual void UploadTexture(const unsigned char* rgba32_buf, unsigned int width, unsigned int height) = 0;
    virtual void SetSamplerParameters(int sampler, bool linear_filter, unsigned int cms, unsigned int cmt) = 0;
    virtual bool UploadTextureMipLevel(unsigned int level, const unsigned char* rgba32_buf, unsigned int width,
                                       unsigned int height);
    virtual bool SetNativeSamplerParameters(int tile, const RendererDuomar::NativeSamplerState& state);
    virtual void SetDepthTestAndMask(bool depth_test, bool depth_mask) = 0;
    virtual void SetZmodeDecal(bool decal) = 0;
    virtual void SetViewport(int x, int y, int width, int height) = 0;
    virtual void SetScissor(int x, int y, int width, int height) = 0;
    virtual void SetUseAlpha(bool use_alpha) = 0;
    // Maps opaque and source-alpha blending onto SetUseAlpha; refuses every other blend.
    virtual bool SetNativeBlendState(const RendererDuomar::NativeBlendState& state);
    // Accepts only the mode without culling.
    virtual bool SetNativeCullMode(RendererDuomar::NativeCullMode mode);
    virtual bool SetWexorNativeTransform(const float* matrix);
    virtual bool DrawTrianglesCached(unsigned long long geometry_key, unsigned long long content_key,
                                     const float* buffer, unsigned long buffer_length, unsigned long triangle_count);
    virtual void DrawTriangles(float* buffer, unsigned long buffer_length, unsigned long triangle_count) = 0;
    virtual void Init() = 0;
    virtual void Shutdown();
    virtual void OnResize() = 0;
    virtual void StartFrame() = 0;
    // Whether the frame begun by StartFrame is open for drawing.
    virtual bool HasActiveFrame() const;
    virtual void EndFrame() = 0;
    virtual void FinishRender() = 0;
    virtual void WaitForIdle();
    // Called when the application returns from the background; rebuilds what depends on the window.
    virtual void ResumeFromBackground();
    virtual int CreateFramebuffer() = 0;
    virtual void UpdateFramebufferParameters(int fb_id, unsigned int width, unsigned int height,
                                             unsigned int msaa_level, bool opengl_invert_y, bool render_target,
                                             bool has_depth_buffer, bool can_extract_depth) = 0;
    // The default serves the default colour format only.
    virtual bool UpdateFramebufferParametersWithColorFormat(int fb_id, unsigned int width, unsigned int height,
                                                            unsigned int msaa_level, bool opengl_invert_y,
                                                            bool render_target, bool has_depth_buffer,
                                                            bool can_extract_depth, GfxFramebufferColorFormat format);
    virtual bool SupportsWexorShadow2dR32uiPipeline() const;
    // The R32UI framebuffer `fb_id` bound as the depth texture that Shadow2D programs sample on `unit`.
    virtual bool BindWexorShadow2dTexture(int fb_id, unsigned int unit);
    virtual bool SetWexorShadow2dShaderParameters(unsigned int bias, bool orthographic, bool invert);
    virtual bool SupportsWexorPicaFogLut() const;
    virtual bool SetWexorPicaFogShaderParameters(const unsigned int* lut, unsigned long lut_length, bool enabled,
                                                 unsigned long long lut_identity);
    virtual bool SetWexorPicaAlphaTestShaderParameters(bool enabled, unsigned int function, unsigned char reference);
    virtual bool SupportsWexorPicaTexture2() const;
    virtual NativePicaBackendStats GetNativePicaBackendStats() const;
    virtual void SetNativePicaGeometryCacheEnabled(bool enabled);
    virtual bool StartWexorShadow2dDepthEncodePass(int fb_id, unsigned int flags);
    virtual void EndWexorShadow2dDepthEncodePass();
    virtual bool DrawWexorShadow2dDepthEncodedTriangles(float* buffer, unsigned long buffer_length,
                                                        unsigned long triangle_count);
    virtual void StartDrawToFramebuffer(int fb_id, float noise_scale) = 0;
    // Destination, source, then the source and destination rectangles.
    virtual void CopyFramebuffer(int fb_dst_id, int fb_src_id, int src_x0, int src_y0, int src_x1, int src_y1,
                                 int dst_x0, int dst_y0, int dst_x1, int dst_y1) = 0;
    virtual void SetClearColor(float r, float g, float b, float a);
    virtual void ClearFramebuffer(bool color, bool depth) = 0;
    // The default clears the whole depth buffer, ignoring the region, and never touches colour.
    virtual void ClearDepthRegion(int x, int y, int width, int height);
    virtual void ReadFramebufferToCPU(int fb_id, unsigned int width, unsigned int height,
                                      unsigned short* rgba16_buf) = 0;
    virtual bool ReadFramebufferRgb8ToCPU(unsigned int width, unsigned int height, unsigned char* rgb8_buf);
    virtual void ResolveMSAAColorBuffer(int fb_id_target, int fb_id_source) = 0;
    virtual GfxPixelDepthMap GetPixelDepth(int fb_id, const std::set<std::pair<float, float>>& coordinates) = 0;
    virtual void* GetFramebufferTextureId(int fb_id) = 0;  // a texture handle for the GUI
    virtual void SelectTextureFb(int fb_id) = 0;
    virtual void DeleteTexture(unsigned int texture_id) = 0;
    virtual void SetTextureFilter(FilteringMode mode) = 0;
    virtual FilteringMode GetTextureFilter() = 0;
    virtual void SetSrgbMode() = 0;
    virtual void* GetTextureById(int id) = 0;  // a texture handle for the GUI; null when unknown
    virtual void SetCurrentPrimDepth(float depth) = 0;

protected:
    // Red, green, blue, alpha as the default SetClearColor stored them.
    const std::array<float, 4>& ClearColor() const { return clear_color_; }

private:
    std::array<float, 4> clear_color_{};
};

}  // namespace Frelk
