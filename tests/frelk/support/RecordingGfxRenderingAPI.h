/*
 * Stands in for a rendering backend by sending every overridden slot through Record, which appends
 * the call text to `calls` and then lets `failures` decide whether to throw. Only after that does
 * a slot change state or return its answer. A test normally fills `script` and queues failures
 * first, then runs the code that draws, then compares `calls`. `script` is also live state:
 * handing out ids advances its counters and setting the texture filter overwrites its value.
 * Nothing here empties `calls`, so a test that checks in stages clears it itself.
 */
#pragma once

// A rendering API that records every call of a pure slot with its arguments (see RecordedCalls.h) and
// keeps every default of the interface, so it behaves like a backend that supplies only what it must.
// Results come from `script`; a slot can be scripted to throw std::runtime_error on its next call.
// Shader programs are opaque tokens, one per pair of combiner identities.

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frelk/interfaces/GfxRenderingAPI.h"
#include "tests/frelk/support/RecordedCalls.h"

namespace wexor::test {

// The unique_ptr values in shaders_ make this class non-copyable, so tests share one instance by
// reference or pointer.
class RecordingGfxRenderingAPI : public Frelk::GfxRenderingAPI {
public:
    // Answers for the slots that return something. They are read at the time of each call, so a
    // test may change them between calls.
    struct Script {
        std::string name = "Recording";
        int max_texture_size = 8192;
        Frelk::GfxClipParameters clip_parameters{};
        // The id the next NewTexture returns. Starting at 1 means 0 is not handed out unless a
        // test sets it.
        unsigned int next_texture_id = 1;
        int next_framebuffer_id = 1;
        unsigned char shader_num_inputs = 0;
        std::array<bool, 2> shader_used_textures{};
        // The one depth reported for every coordinate; the default is the largest 16-bit value.
        std::uint16_t pixel_depth = 0xFFFF;
        // Both handles are returned as they are and never dereferenced or freed here, so the test
        // keeps ownership of whatever they point to.
        void* framebuffer_texture = nullptr;
        void* texture_handle = nullptr;
        // Serves as the starting value and as the current one, since SetTextureFilter overwrites
        // it.
        Frelk::FilteringMode texture_filter = Frelk::FilteringMode::ThreePoint;
    };

    Script script;
    // One entry per call in call order, including calls that threw.
    std::vector<std::string> calls;
    // Use this directly for FailCall, when earlier calls of the same slot should pass first.
    ScriptedFailures failures;

    // Makes the next call of the named slot throw std::runtime_error(message).
    void FailNext(std::string slot, std::string message) { failures.FailNext(std::move(slot), std::move(message)); }
    // Forwards to ClearColor(), which this class does not override, so reading it adds nothing to
    // `calls`.
    const std::array<float, 4>& StoredClearColor() const { return ClearColor(); }

    const char* GetName() override;
    int GetMaxTextureSize() override;
    Frelk::GfxClipParameters GetClipParameters() override;
    void UnloadShader(Frelk::ShaderProgram* program) override;
    void LoadShader(Frelk::ShaderProgram* program) override;
    void ClearShaderCache() override;
    Frelk::ShaderProgram* CreateAndLoadNewShader(unsigned long long shader_id0, unsigned long long shader_id1) override;
    Frelk::ShaderProgram* LookupShader(unsigned long long shader_id0, unsigned long long shader_id1) override;
    void ShaderGetInfo(Frelk::ShaderProgram* program, unsigned char* num_inputs, bool* used_textures) override;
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
    Frelk::GfxPixelDepthMap GetPixelDepth(int fb_id, const std::set<std::pair<float, float>>& coordinates) override;
    void* GetFramebufferTextureId(int fb_id) override;
    void SelectTextureFb(int fb_id) override;
    void DeleteTexture(unsigned int texture_id) override;
    void SetTextureFilter(Frelk::FilteringMode mode) override;
    Frelk::FilteringMode GetTextureFilter() override;
    void SetSrgbMode() override;
    void* GetTextureById(int id) override;
    void SetCurrentPrimDepth(float depth) override;

private:
    // Defined in the .cpp, so inline code in this header cannot call it.
    template <typename... Args>
    void Record(std::string_view slot, const Args&... args);

    // Owns the tokens, keyed by the ordered pair of shader ids. Each token is its own allocation,
    // so its address holds until ClearShaderCache or destruction.
    std::map<std::pair<unsigned long long, unsigned long long>, std::unique_ptr<std::byte>> shaders_;
};

}  // namespace wexor::test
