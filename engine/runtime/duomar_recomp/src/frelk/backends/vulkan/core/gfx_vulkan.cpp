// The renderer host's legacy rendering API on Vulkan: identity, combiner programs, fixed-function
// state, framebuffers and the title side. Textures, draws, pipelines, read-back and the overlay live
// in the gfx_vulkan_* files of their concern.
#include <algorithm>
#include <cstring>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"

#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/backends/vulkan/VisualClock.h"
#include "frelk/backends/vulkan/legacy/LegacyProgram.h"
#include "frelk/interfaces/TitleSceneViewSubmission.h"
#include "frelk/backends/vulkan/VulkanCheck.h"

namespace Frelk {
namespace {

constexpr int kMaxTextureSizeWithoutDevice = 4096;

VulkanShaderProgram* AsVulkanProgram(ShaderProgram* program) {
    return reinterpret_cast<VulkanShaderProgram*>(program);
}

ShaderProgram* AsShaderProgram(VulkanShaderProgram* program) {
    return reinterpret_cast<ShaderProgram*>(program);
}

}  // namespace

const char* GfxRenderingAPIVulkan::GetName() {
    return "Vulkan";
}
int GfxRenderingAPIVulkan::GetMaxTextureSize() {
    if (vulkanDevice_.PhysicalDevice() == VK_NULL_HANDLE) {
        return kMaxTextureSizeWithoutDevice;
    }
    VkPhysicalDeviceProperties properties;
    vkGetPhysicalDeviceProperties(vulkanDevice_.PhysicalDevice(), &properties);
    return static_cast<int>(properties.limits.maxImageDimension2D);
}
GfxClipParameters GfxRenderingAPIVulkan::GetClipParameters() {
    return {true, true};
}
bool GfxRenderingAPIVulkan::SupportsWexorPicaFogLut() const {
    return true;
}
bool GfxRenderingAPIVulkan::SupportsWexorPicaTexture2() const {
    return true;
}

void GfxRenderingAPIVulkan::LoadShader(ShaderProgram* program) {
    legacyApi_.currentProgram_ = AsVulkanProgram(program);
}
void GfxRenderingAPIVulkan::UnloadShader(ShaderProgram*) {
    legacyApi_.currentProgram_ = nullptr;
}
ShaderProgram* GfxRenderingAPIVulkan::LookupShader(unsigned long long shader_id0, unsigned long long shader_id1) {
    const auto found = legacyApi_.programs_.find({shader_id0, shader_id1});
    return found == legacyApi_.programs_.end() ? nullptr : AsShaderProgram(&found->second);
}
void GfxRenderingAPIVulkan::ShaderGetInfo(ShaderProgram* program, unsigned char* num_inputs, bool* used_textures) {
    const VulkanShaderProgram* vulkanProgram = AsVulkanProgram(program);
    *num_inputs = vulkanProgram == nullptr ? 0 : vulkanProgram->inputCount;
    used_textures[0] = vulkanProgram != nullptr && vulkanProgram->usesTexture0;
    used_textures[1] = vulkanProgram != nullptr && vulkanProgram->usesTexture1;
}

ShaderProgram* GfxRenderingAPIVulkan::CreateAndLoadNewShader(unsigned long long shader_id0,
                                                             unsigned long long shader_id1) {
    const std::pair<std::uint64_t, std::uint64_t> ids = {shader_id0, shader_id1};
    auto [entry, inserted] = legacyApi_.programs_.try_emplace(ids);
    VulkanShaderProgram& program = entry->second;
    if (!inserted && device_ != VK_NULL_HANDLE) {
        // Rebuilding a pair: draws recorded with its modules and pipelines may still be in flight.
        CheckVk(vkDeviceWaitIdle(device_), "vkDeviceWaitIdle(rebuild shader)");
        legacyApi_.DestroyPipelinesOfProgram(shader_id0, shader_id1);
        for (VkShaderModule module : {program.vertexModule, program.fragmentModule}) {
            if (module != VK_NULL_HANDLE) {
                releaseQueue_.Destroy(module);
            }
        }
    }
    program = BuildShaderProgram(shader_id0, shader_id1);
    const std::string name = "wexor_" + std::to_string(shader_id0) + "_" + std::to_string(shader_id1);
    try {
        program.vertexModule = CompileShaderModule(BuildVertexShaderSource(program), true, (name + ".vert").c_str());
        program.fragmentModule = CompileShaderModule(
            BuildFragmentShaderSource(shader_id0, shader_id1, legacyApi_.srgbOutput_), false, (name + ".frag").c_str());
    } catch (...) {
        // No half-built program stays behind: a later call builds the pair again.
        if (program.vertexModule != VK_NULL_HANDLE) {
            releaseQueue_.Destroy(program.vertexModule);
        }
        if (legacyApi_.currentProgram_ == &program) {
            legacyApi_.currentProgram_ = nullptr;
        }
        legacyApi_.programs_.erase(entry);
        throw;
    }
    legacyApi_.currentProgram_ = &program;
    return AsShaderProgram(&program);
}

void GfxRenderingAPIVulkan::ClearShaderCache() {
    if (device_ != VK_NULL_HANDLE) {
        CheckVk(vkDeviceWaitIdle(device_), "vkDeviceWaitIdle(clear shader cache)");
        DestroyGraphicsPipelines();
    }
    legacyApi_.DestroyPrograms();
}

void GfxRenderingAPIVulkan::SetDepthTestAndMask(bool depth_test, bool depth_mask) {
    legacyApi_.SetDepthTestAndMask(depth_test, depth_mask);
}
void GfxRenderingAPIVulkan::SetZmodeDecal(bool decal) {
    legacyApi_.legacyState_.decal = decal;
}
bool GfxRenderingAPIVulkan::SetNativeCullMode(RendererDuomar::NativeCullMode mode) {
    legacyApi_.legacyState_.cull = mode;
    return true;
}
void GfxRenderingAPIVulkan::SetViewport(int x, int y, int width, int height) {
    frameState_.viewport = {static_cast<float>(x),
                            static_cast<float>(y),
                            static_cast<float>(width),
                            static_cast<float>(height),
                            0.0f,
                            1.0f};
    frameState_.viewportValid = true;
    ApplyDynamicViewportAndScissor();
}
void GfxRenderingAPIVulkan::SetScissor(int x, int y, int width, int height) {
    frameState_.scissor = {
        {x, y}, {static_cast<std::uint32_t>(std::max(width, 0)), static_cast<std::uint32_t>(std::max(height, 0))}};
    frameState_.scissorValid = true;
    ApplyDynamicViewportAndScissor();
}
void GfxRenderingAPIVulkan::SetUseAlpha(bool use_alpha) {
    legacyApi_.SetUseAlpha(use_alpha);
}
bool GfxRenderingAPIVulkan::SetNativeBlendState(const RendererDuomar::NativeBlendState& state) {
    legacyApi_.legacyState_.blend = state;
    return true;
}
bool GfxRenderingAPIVulkan::SetWexorNativeTransform(const float* matrix) {
    return legacyApi_.SetWexorNativeTransform(matrix);
}
bool GfxRenderingAPIVulkan::SetWexorPicaFogShaderParameters(const unsigned int* lut, unsigned long lut_length,
                                                            bool enabled, unsigned long long lut_identity) {
    return legacyApi_.SetWexorPicaFogShaderParameters(lut, lut_length, enabled, lut_identity);
}
bool GfxRenderingAPIVulkan::SetWexorPicaAlphaTestShaderParameters(bool enabled, unsigned int function,
                                                                  unsigned char reference) {
    return legacyApi_.SetWexorPicaAlphaTestShaderParameters(enabled, function, reference);
}
void GfxRenderingAPIVulkan::SetCurrentPrimDepth(float depth) {
    legacyApi_.SetCurrentPrimDepth(depth);
}
void GfxRenderingAPIVulkan::SetTextureFilter(FilteringMode mode) {
    textureFilter_ = mode;
}
FilteringMode GfxRenderingAPIVulkan::GetTextureFilter() {
    return textureFilter_;
}
void GfxRenderingAPIVulkan::SetSrgbMode() {
    legacyApi_.srgbOutput_ = true;
}

int GfxRenderingAPIVulkan::CreateFramebuffer() {
    return legacyApi_.CreateFramebuffer();
}
void GfxRenderingAPIVulkan::UpdateFramebufferParameters(int fb_id, unsigned int width, unsigned int height,
                                                        unsigned int, bool, bool, bool, bool) {
    if (fb_id != 0 ||
        (width == legacyApi_.requestedScreenSize_.width && height == legacyApi_.requestedScreenSize_.height)) {
        return;
    }
    legacyApi_.requestedScreenSize_ = {width, height};
    if (!frameState_.initialized) {
        return;
    }
    const VkExtent2D extent = swapchain_.Choose(vulkanDevice_.Surface(), WindowSize(), frameState_.vsync).extent;
    if (extent.width != swapchain_.Extent().width || extent.height != swapchain_.Extent().height) {
        frameState_.swapchainDirty = true;
    }
}
bool GfxRenderingAPIVulkan::UpdateFramebufferParametersWithColorFormat(int fb_id, unsigned int width,
                                                                       unsigned int height, unsigned int msaa_level,
                                                                       bool opengl_invert_y, bool render_target,
                                                                       bool has_depth_buffer, bool can_extract_depth,
                                                                       GfxFramebufferColorFormat format) {
    if (format == GfxFramebufferColorFormat::R32Uint) {
        return legacyApi_.RefreshWexorShadow2dTarget(LegacyFrame(), fb_id, width, height, msaa_level, render_target,
                                                     has_depth_buffer);
    }
    if (format != GfxFramebufferColorFormat::Default || fb_id != 0) {
        return false;
    }
    UpdateFramebufferParameters(fb_id, width, height, msaa_level, opengl_invert_y, render_target, has_depth_buffer,
                                can_extract_depth);
    return true;
}
void GfxRenderingAPIVulkan::StartDrawToFramebuffer(int fb_id, float noise_scale) {
    legacyApi_.currentFramebuffer_ = fb_id;
    legacyApi_.noiseScale_ = noise_scale;
}
void GfxRenderingAPIVulkan::ClearFramebuffer(bool, bool) {
    if (legacyApi_.currentFramebuffer_ == 0 && !frameState_.renderPassOpen) {
        BeginRenderPassIfNeeded();
    }
}
void GfxRenderingAPIVulkan::CopyFramebuffer(int, int, int, int, int, int, int, int, int, int) {}
void GfxRenderingAPIVulkan::ResolveMSAAColorBuffer(int, int) {}
void* GfxRenderingAPIVulkan::GetFramebufferTextureId(int) {
    return nullptr;
}
void GfxRenderingAPIVulkan::SelectTextureFb(int) {}

void GfxRenderingAPIVulkan::WaitForIdle() {
    WaitForAllPresents();
    if (device_ != VK_NULL_HANDLE) {
        CheckVk(vkDeviceWaitIdle(device_), "vkDeviceWaitIdle(background)");
    }
}
void GfxRenderingAPIVulkan::ResumeFromBackground() {
    frameState_.swapchainDirty = true;
}

bool GfxRenderingAPIVulkan::PublishSceneView(const Wexor::TitleSceneViewSubmission& view) {
    if (view.sceneIdentity != 0) {
        // The native display graph restarts its global-illumination history on a new scene.
        if (sceneIdentity_ != 0 && sceneIdentity_ != view.sceneIdentity) {
            sceneChanged_ = true;
        }
        sceneIdentity_ = view.sceneIdentity;
    }
    Wexor::SceneViewRuntime& scene = Wexor::SceneViewRuntime::Instance();
    if (view.cameraValid) {
        scene.PublishPerspectiveCamera(view.viewportWidth, view.viewportHeight, view.left, view.right, view.bottom,
                                       view.top, view.nearPlane, view.farPlane, view.eye, view.target);
    } else {
        scene.PublishPerspective(view.viewportWidth, view.viewportHeight, view.left, view.right, view.bottom, view.top,
                                 view.nearPlane, view.farPlane);
    }
    return true;
}

}  // namespace Frelk
