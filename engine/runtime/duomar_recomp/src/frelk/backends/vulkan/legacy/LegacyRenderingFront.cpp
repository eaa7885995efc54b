// The legacy rendering API's identity, combiner programs, fixed-function state, framebuffers and
// read-back. Textures, draws and Shadow 2D live in the legacy/gfx_vulkan_* files of their concern.
#include "frelk/backends/vulkan/legacy/LegacyRenderingFront.h"

#include <algorithm>
#include <stdexcept>

#include "frelk/backends/vulkan/VulkanCheck.h"
#include "frelk/backends/vulkan/legacy/LegacyProgram.h"
#include "frelk/backends/vulkan/legacy/ReadbackScaling.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"

namespace Frelk {
namespace {

// Adapts the renderer's generic interface to the Vulkan backend. Most calls store state in the
// shared legacy object, which later draws read, while viewport, scissor and render pass changes go
// on to the host at once. Programs live in a map keyed by two ids, and callers hold opaque
// pointers to its entries, so removing an entry ends the life of its pointer. Read-back takes the
// swapchain image and scales it to the caller's size, and several framebuffer operations do
// nothing.
constexpr std::uint16_t kNoDepth = 0xFFFF;

// Reported as long as the host has no physical device whose limit could be queried.
constexpr int kMaxTextureSizeWithoutDevice = 4096;

// ShaderProgram is just an opaque handle here, so the pointer must have come from AsShaderProgram.
// Null stays null in both directions.
VulkanShaderProgram* AsVulkanProgram(ShaderProgram* program) {
    return reinterpret_cast<VulkanShaderProgram*>(program);
}

ShaderProgram* AsShaderProgram(VulkanShaderProgram* program) {
    return reinterpret_cast<ShaderProgram*>(program);
}

}  // namespace

// The texture filter is kept in this class, so it is added to the host's frame on each call.
LegacyRenderingFrame LegacyRenderingFront::CallFrame() {
    LegacyRenderingFrame frame = frontHost_->LegacyFrame();
    frame.textureFilter = textureFilter_;
    return frame;
}

const char* LegacyRenderingFront::GetName() {
    return "Vulkan";
}
int LegacyRenderingFront::GetMaxTextureSize() {
    if (frontHost_->LegacyPhysicalDevice() == VK_NULL_HANDLE) {
        return kMaxTextureSizeWithoutDevice;
    }
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(frontHost_->LegacyPhysicalDevice(), &properties);
    return static_cast<int>(properties.limits.maxImageDimension2D);
}
GfxClipParameters LegacyRenderingFront::GetClipParameters() {
    return {true, true};
}
bool LegacyRenderingFront::SupportsWexorPicaFogLut() const {
    return true;
}
bool LegacyRenderingFront::SupportsWexorPicaTexture2() const {
    return true;
}

// Keeps the pointer without copying the program, so it must be an entry that is still in
// programs_.
void LegacyRenderingFront::LoadShader(ShaderProgram* program) {
    legacy_->currentProgram_ = AsVulkanProgram(program);
}
void LegacyRenderingFront::UnloadShader(ShaderProgram*) {
    legacy_->currentProgram_ = nullptr;
}
// Null tells the caller that the pair has not been built yet. A returned pointer addresses the map
// entry itself and ends with it.
ShaderProgram* LegacyRenderingFront::LookupShader(unsigned long long shader_id0, unsigned long long shader_id1) {
    const auto found = legacy_->programs_.find({shader_id0, shader_id1});
    return found == legacy_->programs_.end() ? nullptr : AsShaderProgram(&found->second);
}
// Accepts null and then reports no inputs and no textures. Just the first two textures are
// reported; use of the third is left out.
void LegacyRenderingFront::ShaderGetInfo(ShaderProgram* program, unsigned char* num_inputs, bool* used_textures) {
    const VulkanShaderProgram* vulkanProgram = AsVulkanProgram(program);
    *num_inputs = vulkanProgram == nullptr ? 0 : vulkanProgram->inputCount;
    used_textures[0] = vulkanProgram != nullptr && vulkanProgram->usesTexture0;
    used_textures[1] = vulkanProgram != nullptr && vulkanProgram->usesTexture1;
}

// Builds the pair's record, compiles both modules and makes the program current. A pair that
// already exists is rebuilt in its own entry, so pointers held by callers keep their address
// unless compilation fails, in which case the entry is erased and the exception goes on to the
// caller.
ShaderProgram* LegacyRenderingFront::CreateAndLoadNewShader(unsigned long long shader_id0,
                                                            unsigned long long shader_id1) {
    const std::pair<std::uint64_t, std::uint64_t> ids = {shader_id0, shader_id1};
    auto [entry, inserted] = legacy_->programs_.try_emplace(ids);
    VulkanShaderProgram& program = entry->second;
    const VkDevice device = frontHost_->LegacyDevice();
    if (!inserted && device != VK_NULL_HANDLE) {
        // Rebuilding a pair: draws recorded with its modules and pipelines may still be in flight.
        CheckVk(vkDeviceWaitIdle(device), "vkDeviceWaitIdle(rebuild shader)");
        // A rebuilt pair can produce the same pipeline key as before, so pipelines left in place
        // could be found again with the old modules in them.
        legacy_->DestroyPipelinesOfProgram(shader_id0, shader_id1);
        for (VkShaderModule module : {program.vertexModule, program.fragmentModule}) {
            if (module != VK_NULL_HANDLE) {
                frontReleases_->Destroy(module);
            }
        }
    }
    // Overwrites the whole record, including the old module handles, so it must come after their
    // release above.
    program = BuildShaderProgram(shader_id0, shader_id1);
    const std::string name = "wexor_" + std::to_string(shader_id0) + "_" + std::to_string(shader_id1);
    try {
        program.vertexModule =
            frontHost_->CompileShaderModule(BuildVertexShaderSource(program), true, (name + ".vert").c_str());
        program.fragmentModule = frontHost_->CompileShaderModule(
            BuildFragmentShaderSource(shader_id0, shader_id1, legacy_->srgbOutput_), false, (name + ".frag").c_str());
    } catch (...) {
        // No half-built program stays behind: a later call builds the pair again.
        if (program.vertexModule != VK_NULL_HANDLE) {
            // The fragment module needs no such step, because it is compiled last and a failure
            // there leaves no handle to release.
            frontReleases_->Destroy(program.vertexModule);
        }
        // When the loaded program is the one being rebuilt, the current pointer refers to the
        // entry about to be erased.
        if (legacy_->currentProgram_ == &program) {
            legacy_->currentProgram_ = nullptr;
        }
        legacy_->programs_.erase(entry);
        throw;
    }
    // Set after both compilations, so a program with a missing module does not become current
    // here.
    legacy_->currentProgram_ = &program;
    return AsShaderProgram(&program);
}

// Waits for the device, then removes the pipelines before the programs they were made from. Each
// ShaderProgram pointer handed out earlier is invalid afterwards, and no program is current.
void LegacyRenderingFront::ClearShaderCache() {
    const VkDevice device = frontHost_->LegacyDevice();
    if (device != VK_NULL_HANDLE) {
        CheckVk(vkDeviceWaitIdle(device), "vkDeviceWaitIdle(clear shader cache)");
        frontHost_->DestroyGraphicsPipelines();
    }
    legacy_->DestroyPrograms();
}

void LegacyRenderingFront::SetDepthTestAndMask(bool depth_test, bool depth_mask) {
    legacy_->SetDepthTestAndMask(depth_test, depth_mask);
}
// Stored for the next pipeline key, like the cull mode and the blend state; nothing is sent to
// Vulkan here.
void LegacyRenderingFront::SetZmodeDecal(bool decal) {
    legacy_->legacyState_.decal = decal;
}
bool LegacyRenderingFront::SetNativeCullMode(RendererDuomar::NativeCullMode mode) {
    legacy_->legacyState_.cull = mode;
    return true;
}
// The depth range is fixed at 0 to 1. The valid flag is set before the host call, so the new
// rectangle already counts as set when the host applies it.
void LegacyRenderingFront::SetViewport(int x, int y, int width, int height) {
    State().viewport = {static_cast<float>(x),
                        static_cast<float>(y),
                        static_cast<float>(width),
                        static_cast<float>(height),
                        0.0f,
                        1.0f};
    State().viewportValid = true;
    frontHost_->ApplyDynamicViewportAndScissor();
}
void LegacyRenderingFront::SetScissor(int x, int y, int width, int height) {
    // Vulkan's extent is unsigned, so a negative size is clamped to 0; a width of -5 would
    // otherwise become 4294967291.
    State().scissor = {
        {x, y}, {static_cast<std::uint32_t>(std::max(width, 0)), static_cast<std::uint32_t>(std::max(height, 0))}};
    State().scissorValid = true;
    frontHost_->ApplyDynamicViewportAndScissor();
}
void LegacyRenderingFront::SetUseAlpha(bool use_alpha) {
    legacy_->SetUseAlpha(use_alpha);
}
// Takes over the whole state, equations included, and lasts until the next call here or to
// SetUseAlpha.
bool LegacyRenderingFront::SetNativeBlendState(const RendererDuomar::NativeBlendState& state) {
    legacy_->legacyState_.blend = state;
    return true;
}
bool LegacyRenderingFront::SetWexorNativeTransform(const float* matrix) {
    return legacy_->SetWexorNativeTransform(matrix);
}
bool LegacyRenderingFront::SetWexorPicaFogShaderParameters(const unsigned int* lut, unsigned long lut_length,
                                                           bool enabled, unsigned long long lut_identity) {
    return legacy_->SetWexorPicaFogShaderParameters(lut, lut_length, enabled, lut_identity);
}
bool LegacyRenderingFront::SetWexorPicaAlphaTestShaderParameters(bool enabled, unsigned int function,
                                                                 unsigned char reference) {
    return legacy_->SetWexorPicaAlphaTestShaderParameters(enabled, function, reference);
}
void LegacyRenderingFront::SetCurrentPrimDepth(float depth) {
    legacy_->SetCurrentPrimDepth(depth);
}
// Takes effect through CallFrame, so frames that were already fetched keep the earlier filter.
void LegacyRenderingFront::SetTextureFilter(FilteringMode mode) {
    textureFilter_ = mode;
}
FilteringMode LegacyRenderingFront::GetTextureFilter() {
    return textureFilter_;
}
// The flag is built into the fragment source when a program is compiled. Programs that exist
// already keep their output until they are rebuilt, and no call here turns the flag off again.
void LegacyRenderingFront::SetSrgbMode() {
    legacy_->srgbOutput_ = true;
}

int LegacyRenderingFront::CreateFramebuffer() {
    return legacy_->CreateFramebuffer();
}
// Handles framebuffer 0 alone and uses just its size. An unchanged size returns early, which
// spares the host a needless extent check.
void LegacyRenderingFront::UpdateFramebufferParameters(int fb_id, unsigned int width, unsigned int height, unsigned int,
                                                       bool, bool, bool, bool) {
    if (fb_id != 0 ||
        (width == legacy_->requestedScreenSize_.width && height == legacy_->requestedScreenSize_.height)) {
        return;
    }
    legacy_->requestedScreenSize_ = {width, height};
    frontHost_->CheckLegacyScreenExtent();
}
bool LegacyRenderingFront::UpdateFramebufferParametersWithColorFormat(int fb_id, unsigned int width,
                                                                      unsigned int height, unsigned int msaa_level,
                                                                      bool opengl_invert_y, bool render_target,
                                                                      bool has_depth_buffer, bool can_extract_depth,
                                                                      GfxFramebufferColorFormat format) {
    // This format marks the Shadow 2D target, which may have an id other than 0 and so must be
    // handled before the id is tested.
    if (format == GfxFramebufferColorFormat::R32Uint) {
        return legacy_->RefreshWexorShadow2dTarget(CallFrame(), fb_id, width, height, msaa_level, render_target,
                                                   has_depth_buffer);
    }
    if (format != GfxFramebufferColorFormat::Default || fb_id != 0) {
        return false;
    }
    UpdateFramebufferParameters(fb_id, width, height, msaa_level, opengl_invert_y, render_target, has_depth_buffer,
                                can_extract_depth);
    // Means that the request was understood, even if the size was the same and nothing changed.
    return true;
}
// A framebuffer other than 0 makes LegacyDrawAllowed refuse draws. The noise scale reaches the
// shader with the next WriteDrawUniforms.
void LegacyRenderingFront::StartDrawToFramebuffer(int fb_id, float noise_scale) {
    legacy_->currentFramebuffer_ = fb_id;
    legacy_->noiseScale_ = noise_scale;
}
// Both flags are ignored; the call just makes sure that a render pass is open when framebuffer 0
// is current.
void LegacyRenderingFront::ClearFramebuffer(bool, bool) {
    if (legacy_->currentFramebuffer_ == 0 && !State().renderPassOpen) {
        frontHost_->BeginRenderPassIfNeeded();
    }
}
void LegacyRenderingFront::CopyFramebuffer(int, int, int, int, int, int, int, int, int, int) {}
void LegacyRenderingFront::ResolveMSAAColorBuffer(int, int) {}
void* LegacyRenderingFront::GetFramebufferTextureId(int) {
    return nullptr;
}
void LegacyRenderingFront::SelectTextureFb(int) {}

// Reads the swapchain whatever id is passed. The caller's buffer stays untouched if the arguments
// are empty or the host returns no pixels, whereas an image smaller than its stated extent throws.
void LegacyRenderingFront::ReadFramebufferToCPU(int, unsigned int width, unsigned int height,
                                                unsigned short* rgba16_buf) {
    if (width == 0 || height == 0 || rgba16_buf == nullptr) {
        return;
    }
    ReadbackImage image;
    const std::vector<std::uint8_t> pixels = frontHost_->ReadSwapchainRgba8(&image.width, &image.height, &image.bgra);
    if (pixels.empty()) {
        return;
    }
    // Four bytes per pixel are needed, so 400 by 240 takes 384000. The cast comes first so that
    // the product is computed in std::size_t.
    if (image.width == 0 || image.height == 0 ||
        pixels.size() < static_cast<std::size_t>(image.width) * image.height * 4) {
        throw std::runtime_error("invalid framebuffer readback extent");
    }
    image.pixels = pixels;
    ScaleToRgba5551(image, width, height, rgba16_buf);
}

// Differs from ReadFramebufferToCPU in its failures: missing or short pixel data returns false
// instead of throwing, and the output buffer is then left as it was.
bool LegacyRenderingFront::ReadFramebufferRgb8ToCPU(unsigned int width, unsigned int height, unsigned char* rgb8_buf) {
    if (width == 0 || height == 0 || rgb8_buf == nullptr) {
        return false;
    }
    ReadbackImage image;
    const std::vector<std::uint8_t> pixels = frontHost_->ReadSwapchainRgba8(&image.width, &image.height, &image.bgra);
    if (pixels.empty() || pixels.size() < static_cast<std::size_t>(image.width) * image.height * 4) {
        return false;
    }
    image.pixels = pixels;
    ScaleToRgb8(image, width, height, rgb8_buf);
    return true;
}

// Reads no depth at all: each requested coordinate is answered with 0xFFFF, so callers find an
// entry for every point they asked about. An empty set gives an empty map.
GfxPixelDepthMap LegacyRenderingFront::GetPixelDepth(int, const std::set<std::pair<float, float>>& coordinates) {
    GfxPixelDepthMap depths;
    for (const std::pair<float, float>& coordinate : coordinates) {
        depths[coordinate] = kNoDepth;
    }
    return depths;
}

}  // namespace Frelk
