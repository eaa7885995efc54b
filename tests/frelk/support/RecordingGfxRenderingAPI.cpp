// The recording rendering API: each pure slot recorded with its arguments and answered from the script.

#include "tests/frelk/support/RecordingGfxRenderingAPI.h"

#include <stdexcept>

namespace wexor::test {

// Every slot goes through here before it does anything else, so a slot that throws has changed no
// id, shader token or filter. The body is in this .cpp, which is why only code in this file can
// instantiate it.
template <typename... Args>
void RecordingGfxRenderingAPI::Record(std::string_view slot, const Args&... args) {
    // The call text is added before the failure check, so a call that throws still shows up in
    // `calls`.
    calls.push_back(CallText(slot, args...));
    // Take counts down every pending failure of this slot, so it must run exactly once per call.
    // With FailCall("NewTexture", 2, "full") the first call returns 1, the second throws and the
    // third returns 2, because the throwing call used up no id.
    if (auto message = failures.Take(slot)) {
        throw std::runtime_error(*message);
    }
}

// The pointer leads into script.name, so it stays valid only until a test changes that string or
// the object goes away.
const char* RecordingGfxRenderingAPI::GetName() {
    Record("GetName");
    return script.name.c_str();
}

int RecordingGfxRenderingAPI::GetMaxTextureSize() {
    Record("GetMaxTextureSize");
    return script.max_texture_size;
}

Frelk::GfxClipParameters RecordingGfxRenderingAPI::GetClipParameters() {
    Record("GetClipParameters");
    return script.clip_parameters;
}

// Unloading is recorded only. The token stays in shaders_, so LookupShader still finds the program
// afterwards.
void RecordingGfxRenderingAPI::UnloadShader(Frelk::ShaderProgram* program) {
    Record("UnloadShader", program);
}

void RecordingGfxRenderingAPI::LoadShader(Frelk::ShaderProgram* program) {
    Record("LoadShader", program);
}

// Clearing frees the tokens, so program pointers handed out earlier must not be used as live
// programs any more. If this call is scripted to throw, the tokens survive.
void RecordingGfxRenderingAPI::ClearShaderCache() {
    Record("ClearShaderCache");
    shaders_.clear();
}

// Asking twice for the same pair of ids returns the same pointer. The pair is ordered, so (1,2)
// and (2,1) are two programs. No separate LoadShader entry is recorded for the load.
Frelk::ShaderProgram* RecordingGfxRenderingAPI::CreateAndLoadNewShader(unsigned long long shader_id0,
                                                                       unsigned long long shader_id1) {
    Record("CreateAndLoadNewShader", shader_id0, shader_id1);
    // operator[] adds an empty pointer for a new pair, and the check below fills it with one byte
    // whose address serves as the identity.
    auto& token = shaders_[{shader_id0, shader_id1}];
    if (!token) {
        token = std::make_unique<std::byte>();
    }
    // The result points at a single byte and not at a real ShaderProgram, so it may be compared
    // and passed around but never dereferenced.
    return reinterpret_cast<Frelk::ShaderProgram*>(token.get());
}

// Uses find and not operator[], so a miss returns null without adding an entry that a later lookup
// would meet.
Frelk::ShaderProgram* RecordingGfxRenderingAPI::LookupShader(unsigned long long shader_id0,
                                                             unsigned long long shader_id1) {
    Record("LookupShader", shader_id0, shader_id1);
    const auto found = shaders_.find({shader_id0, shader_id1});
    return found == shaders_.end() ? nullptr : reinterpret_cast<Frelk::ShaderProgram*>(found->second.get());
}

// Gives the same scripted answer for every program, null included. The output pointers are left
// out of the call text, since their addresses would differ between runs.
void RecordingGfxRenderingAPI::ShaderGetInfo(Frelk::ShaderProgram* program, unsigned char* num_inputs,
                                             bool* used_textures) {
    Record("ShaderGetInfo", program);
    if (num_inputs != nullptr) {
        *num_inputs = script.shader_num_inputs;
    }
    // A caller that passes used_textures must provide room for two flags.
    if (used_textures != nullptr) {
        used_textures[0] = script.shader_used_textures[0];
        used_textures[1] = script.shader_used_textures[1];
    }
}

// Ids count up from script.next_texture_id, and DeleteTexture does not give one back for reuse.
unsigned int RecordingGfxRenderingAPI::NewTexture() {
    Record("NewTexture");
    return script.next_texture_id++;
}

void RecordingGfxRenderingAPI::SelectTexture(int tile, unsigned int texture_id) {
    Record("SelectTexture", tile, texture_id);
}

// Only the buffer's address is recorded. The pixels are neither read nor copied, so `calls` cannot
// show what was uploaded.
void RecordingGfxRenderingAPI::UploadTexture(const unsigned char* rgba32_buf, unsigned int width, unsigned int height) {
    Record("UploadTexture", rgba32_buf, width, height);
}

void RecordingGfxRenderingAPI::SetSamplerParameters(int sampler, bool linear_filter, unsigned int cms,
                                                    unsigned int cmt) {
    Record("SetSamplerParameters", sampler, linear_filter, cms, cmt);
}

void RecordingGfxRenderingAPI::SetDepthTestAndMask(bool depth_test, bool depth_mask) {
    Record("SetDepthTestAndMask", depth_test, depth_mask);
}

void RecordingGfxRenderingAPI::SetZmodeDecal(bool decal) {
    Record("SetZmodeDecal", decal);
}

void RecordingGfxRenderingAPI::SetViewport(int x, int y, int width, int height) {
    Record("SetViewport", x, y, width, height);
}

void RecordingGfxRenderingAPI::SetScissor(int x, int y, int width, int height) {
    Record("SetScissor", x, y, width, height);
}

void RecordingGfxRenderingAPI::SetUseAlpha(bool use_alpha) {
    Record("SetUseAlpha", use_alpha);
}

// As with uploads, the vertex data appears only as an address, or as "null"; the two counts are
// what a test can compare reliably.
void RecordingGfxRenderingAPI::DrawTriangles(float* buffer, unsigned long buffer_length, unsigned long triangle_count) {
    Record("DrawTriangles", buffer, buffer_length, triangle_count);
}

void RecordingGfxRenderingAPI::Init() {
    Record("Init");
}

void RecordingGfxRenderingAPI::OnResize() {
    Record("OnResize");
}

// The frame slots keep no state and enforce no order; a wrong sequence shows only in the order of
// `calls`.
void RecordingGfxRenderingAPI::StartFrame() {
    Record("StartFrame");
}

void RecordingGfxRenderingAPI::EndFrame() {
    Record("EndFrame");
}

void RecordingGfxRenderingAPI::FinishRender() {
    Record("FinishRender");
}

int RecordingGfxRenderingAPI::CreateFramebuffer() {
    Record("CreateFramebuffer");
    return script.next_framebuffer_id++;
}

void RecordingGfxRenderingAPI::UpdateFramebufferParameters(int fb_id, unsigned int width, unsigned int height,
                                                           unsigned int msaa_level, bool opengl_invert_y,
                                                           bool render_target, bool has_depth_buffer,
                                                           bool can_extract_depth) {
    Record("UpdateFramebufferParameters", fb_id, width, height, msaa_level, opengl_invert_y, render_target,
           has_depth_buffer, can_extract_depth);
}

// Floats use the stream's default format of six significant digits: 1.0f becomes "1" and a third
// becomes "0.333333".
void RecordingGfxRenderingAPI::StartDrawToFramebuffer(int fb_id, float noise_scale) {
    Record("StartDrawToFramebuffer", fb_id, noise_scale);
}

// The destination id comes before the source id in the text, but the source rectangle comes before
// the destination rectangle.
void RecordingGfxRenderingAPI::CopyFramebuffer(int fb_dst_id, int fb_src_id, int src_x0, int src_y0, int src_x1,
                                               int src_y1, int dst_x0, int dst_y0, int dst_x1, int dst_y1) {
    Record("CopyFramebuffer", fb_dst_id, fb_src_id, src_x0, src_y0, src_x1, src_y1, dst_x0, dst_y0, dst_x1, dst_y1);
}

void RecordingGfxRenderingAPI::ClearFramebuffer(bool color, bool depth) {
    Record("ClearFramebuffer", color, depth);
}

// Nothing is written to rgba16_buf, so the caller finds its earlier contents there.
void RecordingGfxRenderingAPI::ReadFramebufferToCPU(int fb_id, unsigned int width, unsigned int height,
                                                    unsigned short* rgba16_buf) {
    Record("ReadFramebufferToCPU", fb_id, width, height, rgba16_buf);
}

void RecordingGfxRenderingAPI::ResolveMSAAColorBuffer(int fb_id_target, int fb_id_source) {
    Record("ResolveMSAAColorBuffer", fb_id_target, fb_id_source);
}

// Records how many coordinates were asked for, not which ones. Each gets the same
// script.pixel_depth, so two coordinates on framebuffer 1 record "GetPixelDepth(1,2)" and return
// two equal depths; an empty set returns an empty map.
Frelk::GfxPixelDepthMap RecordingGfxRenderingAPI::GetPixelDepth(int fb_id,
                                                                const std::set<std::pair<float, float>>& coordinates) {
    Record("GetPixelDepth", fb_id, coordinates.size());
    Frelk::GfxPixelDepthMap depths;
    for (const auto& coordinate : coordinates) {
        depths.emplace(coordinate, script.pixel_depth);
    }
    return depths;
}

void* RecordingGfxRenderingAPI::GetFramebufferTextureId(int fb_id) {
    Record("GetFramebufferTextureId", fb_id);
    return script.framebuffer_texture;
}

void RecordingGfxRenderingAPI::SelectTextureFb(int fb_id) {
    Record("SelectTextureFb", fb_id);
}

void RecordingGfxRenderingAPI::DeleteTexture(unsigned int texture_id) {
    Record("DeleteTexture", texture_id);
}

void RecordingGfxRenderingAPI::SetTextureFilter(Frelk::FilteringMode mode) {
    Record("SetTextureFilter", mode);
    // Writing back into the script makes GetTextureFilter return the last mode set. A scripted
    // failure above leaves the old mode in place.
    script.texture_filter = mode;
}

Frelk::FilteringMode RecordingGfxRenderingAPI::GetTextureFilter() {
    Record("GetTextureFilter");
    return script.texture_filter;
}

void RecordingGfxRenderingAPI::SetSrgbMode() {
    Record("SetSrgbMode");
}

// The same handle is returned for every id; the id matters only in the recorded text.
void* RecordingGfxRenderingAPI::GetTextureById(int id) {
    Record("GetTextureById", id);
    return script.texture_handle;
}

void RecordingGfxRenderingAPI::SetCurrentPrimDepth(float depth) {
    Record("SetCurrentPrimDepth", depth);
}

}  // namespace wexor::test
