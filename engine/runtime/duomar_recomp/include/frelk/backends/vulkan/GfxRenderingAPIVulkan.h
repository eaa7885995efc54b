#pragma once
// The Vulkan rendering backend of the renderer host: one object per run, created by the engine window
// over the SDL2 window backend opened for Vulkan. It owns every Vulkan object of the renderer, the NRI
// interop context and the effect passes, and it alone releases them, in Shutdown.
//
// Lifecycle: the constructor creates nothing on the GPU. Init brings the device up and publishes the
// graphics capabilities; it throws std::runtime_error when the window is not a Vulkan window, when no
// usable adapter exists or the adapter override is invalid, or when a core Vulkan object cannot be
// created (and std::invalid_argument for a bad KESTROWE_VULKAN_PRESENT_DISPATCH); a second Init does
// nothing. A component that may be missing never fails Init: it logs why and is published unavailable.
// Shutdown releases everything in reverse dependency order; it is safe before Init, after a throwing
// Init (it releases what was created) and twice. The destructor calls Shutdown.
//
// Only the code that creates the backend includes this header: it carries the Vulkan headers.
#include <vulkan/vulkan.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "frelk/backends/vulkan/RendererComponents.h"
#include "frelk/interfaces/GfxRenderingAPI.h"
#include "frelk/interfaces/PicaProgramPreparationBackend.h"
#include "frelk/interfaces/TitleRenderBackend.h"
#include "frelk/wexor/device/VulkanAdapterSelection.h"
#include "frelk/wexor/settings/records/GraphicsSettings.h"

namespace Frelk {

class GfxWindowBackendSDL2;

class GfxRenderingAPIVulkan : public GfxRenderingAPI,
                              public Wexor::TitleRenderBackend,
                              public RendererDuomar::PicaProgramPreparationBackend {
public:
    using QueueFamilies = Wexor::VulkanQueueFamilies;

    struct SwapchainSupport {
        VkSurfaceCapabilitiesKHR capabilities{};
        std::vector<VkSurfaceFormatKHR> formats;
        std::vector<VkPresentModeKHR> presentModes;
    };

    // Receives the name of every lifecycle step as Init and Shutdown reach it.
    using LifecycleObserver = std::function<void(std::string_view step)>;

    explicit GfxRenderingAPIVulkan(GfxWindowBackendSDL2* window);
    ~GfxRenderingAPIVulkan() override;
    GfxRenderingAPIVulkan(const GfxRenderingAPIVulkan&) = delete;
    GfxRenderingAPIVulkan& operator=(const GfxRenderingAPIVulkan&) = delete;

    // Lifecycle.
    void Init() override;
    void Shutdown() override;
    void JoinStartupPreparation();
    void SetLifecycleObserver(LifecycleObserver observer) { lifecycleObserver_ = std::move(observer); }

    // Accessors.
    bool HasActiveFrame() const override { return frameActive_; }
    std::pair<std::uint32_t, std::uint32_t> OverlayOutputSize() const override {
        return {swapchainExtent_.width, swapchainExtent_.height};
    }
    void SetPresentationSettingsHeld(bool held) override { presentationHeld_ = held; }
    bool PicaSequenceDrawPreparationNeedsFragmentState() const override { return geometryProviderPlan_.Valid(); }
    void SetNativePicaGeometryCacheEnabled(bool) override {}

    // What the bring-up chose, for diagnostics and the tests.
    VkDevice Device() const { return device_; }
    std::uint32_t VendorId() const { return vendorId_; }
    Wexor::ShaderPreparationMode PreparationMode() const { return shaderPreparationMode_; }
    const RendererDuomar::PicaPreparationQueue* PreparationQueue() const { return preparationQueue_.get(); }
    const WexorVulkanDiagnostics& Diagnostics() const { return diagnostics_; }
    Wexor::SceneSurfaceRegistry& SceneSurfaces() { return sceneSurfaces_; }
    Wexor::ResourceStateTracker& ResourceStates() { return resourceStates_; }

    // Legacy rendering API.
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

    // Title side.
    bool PrepareOverlay(std::string* error) override;
    bool ApplyPresentationSettings(const Wexor::TitlePresentationSettingsView& settings, std::string* error) override;
    bool PublishSceneView(const Wexor::TitleSceneViewSubmission& view) override;
    bool ResetTitleState(std::string* error) override;

    // Start-up program preparation.
    void PrepareNativePicaPrograms(std::span<const RendererDuomar::PicaVertexArtifact> programs) override;
    bool UsesAlwaysAvailablePrograms() const override;
    void RegisterTitlePassPrograms(std::span<const Renderer::PassShaderArtifact> programs) override;
    RendererDuomar::PicaPreparationStatus PreparationStatus() const override;

private:
    // Device bring-up.
    void CreateInstance();
    void CreateSurface();
    void PickPhysicalDevice();
    void CreateLogicalDevice();
    QueueFamilies FindQueueFamilies(VkPhysicalDevice physicalDevice) const;
    bool DeviceSupportsSwapchain(VkPhysicalDevice physicalDevice) const;
    SwapchainSupport QuerySwapchainSupport(VkPhysicalDevice physicalDevice) const;
    std::vector<VkQueueFamilyProperties> QueueFamilyProperties(VkPhysicalDevice physicalDevice) const;

    // Init steps.
    void InitNriComponents();
    void InitNriPicaComponents();
    void InitEffectPasses();
    void PublishCapabilities();
    void PublishUpscalerCapabilities();
    void PublishPresentationCapabilities();
    void SettlePreparationMode();
    void InitScenePasses();

    // Shutdown steps.
    void DrainStartupPreparation();
    void ShutdownPasses();
    void DestroyLegacyResources();
    void ForgetRunState();

    // Members of the frame cycle, the caches, the shader resolution and the native PICA layers; each
    // does nothing until its layer is built.
    void ConfigureNativePicaAotShaders();
    void FinishNativePicaAotShaders();
    void CreatePipelineCache();
    void StorePipelineCache();
    void LoadDlssFeatureRecord();
    std::string ShaderCacheDirectory();
    std::vector<std::uint8_t> LoadNriPipelineCache();
    void CreateCommandResources();
    void CreateSyncObjects();
    void CreateSwapchainResources();
    void DestroySwapchainResources();
    void StartPresentWorker();
    void WaitForAllPresents();
    void StopPresentWorker();
    void CreateShaderResources();
    void CreateFrameResources();
    void CreateFallbackTexture();
    void DestroyGraphicsPipelines();
    void ShutdownImGuiBackend();
    void FlushGpuTextureCopyPrefix();
    void DestroyNativePicaGeometryResources();
    void DestroyNativePicaShaderResources();
    void DestroyGpuTextureCopySurfaces();
    void DestroyRawCopyEncodeResources();

    void Step(std::string_view name) const;

    // Window.
    GfxWindowBackendSDL2* window_;

    // Device.
    VkInstance instance_ = VK_NULL_HANDLE;
    VkSurfaceKHR surface_ = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice_ = VK_NULL_HANDLE;
    VkDevice device_ = VK_NULL_HANDLE;
    VkPipelineCache pipelineCache_ = VK_NULL_HANDLE;
    std::uint32_t graphicsQueueFamily_ = 0;
    std::uint32_t presentQueueFamily_ = 0;
    VkQueue graphicsQueue_ = VK_NULL_HANDLE;
    VkQueue presentQueue_ = VK_NULL_HANDLE;
    bool dedicatedPresentQueue_ = false;
    std::uint32_t physicalDeviceCount_ = 0;
    std::uint32_t physicalDeviceIndex_ = 0;
    std::uint32_t vendorId_ = 0;
    std::uint32_t deviceId_ = 0;
    bool synchronization2Enabled_ = false;
    bool dynamicRenderingEnabled_ = false;
    bool pipelineLibrariesEnabled_ = false;
    bool allPipelineLibrariesEnabled_ = false;
    bool nisDeviceFeatures_ = false;
    bool fsrDeviceFeatures_ = false;
    bool surfaceCapabilities2Enabled_ = false;
    bool sharedPresentFamily_ = false;
    bool ngxVulkanReady_ = false;
    std::string ngxUnavailableDetail_;
    std::vector<std::string> ngxDeviceExtensions_;
    std::string ngxVersion_;
    Wexor::ShaderPreparationMode shaderPreparationMode_ = Wexor::ShaderPreparationMode::Sync;
    VkSampleCountFlags msaaSampleCounts_ = 0;
    std::optional<VkResolveModeFlagBits> depthResolveMode_;
    VkDeviceSize storageBufferAlignment_ = 16;
    VkDeviceSize uniformBufferAlignment_ = 16;
    std::vector<std::string> instanceExtensions_;  // the names the instance was created with

    // DLSS feature record.
    std::atomic<bool> dlssRecordPending_{false};

    // Presentation and swapchain.
    VkFormat swapchainFormat_ = VK_FORMAT_UNDEFINED;
    VkExtent2D swapchainExtent_{};
    VkFormat depthFormat_ = VK_FORMAT_UNDEFINED;
    bool initialized_ = false;
    bool frameActive_ = false;
    bool vsync_ = true;
    bool presentationHeld_ = false;
    FilteringMode textureFilter_ = FilteringMode::ThreePoint;

    // Native PICA state.
    Wexor::GraphicsSettings settings_;
    bool surfaceCalibrationTrace_ = false;
    Wexor::EffectGeometryProviderPlan geometryProviderPlan_;
    Wexor::BrixelizerScene brixelizerScene_;
    Wexor::BrixelizerGiPass brixelizerGi_;
    Wexor::ScreenSpaceGiProvider screenSpaceGi_;

    // Diagnostics.
    WexorVulkanDiagnostics diagnostics_;
    Wexor::RendererValidationTelemetry validationTelemetry_;
    WexorVulkanValidation validation_;
    WexorVulkanGpuProfiler gpuProfiler_;
    VulkanScanoutProbe scanoutProbe_;

    // Start-up program preparation.
    std::vector<std::thread> preparationThreads_;
    std::unique_ptr<RendererDuomar::PicaPreparationQueue> preparationQueue_;

    // NRI interop and effects, constructed in this order.
    Wexor::NriInteropContext interop_;
    Wexor::AmbientOcclusionPass gtao_;
    Wexor::CacaoPass cacao_;
    Wexor::MxaoPass mxao_;
    Wexor::FidelityFxSssrPass sssr_;
    Wexor::HiZDepthPyramidPass hiZDepthPyramid_;
    Wexor::HiZReflectionPass hiZReflection_;
    Wexor::InteractiveGrassPass interactiveGrass_;
    Wexor::WorldDebugLinePass worldDebugLines_;
    Wexor::LinearSceneColorPass linearSceneColor_;
    Wexor::MotionVectorPass motionVectors_;
    Wexor::NriDirectionalShadowPass directionalShadows_;
    Wexor::NriEffectGraphTransientImageArena transientArena_;
    Wexor::NriPicaDisplayCopyPass displayCopies_;
    Wexor::NriPicaDisplayCopyPass rawCopyCapture_;
    Wexor::NriPicaDisplayCopyPass rawCopyDerivation_;
    Wexor::NriPicaMemoryFillClearPass memoryFillClears_;
    Wexor::NriPicaScanoutPass nriScanout_;
    Wexor::NriPicaPipelineBridge pipelineBridge_;
    Wexor::NriPicaRenderTargetInitPass renderTargetInit_;
    Wexor::NriPicaRenderTargetOwner renderTargetOwner_;
    Wexor::NriPicaTextureImageOwner textureImages_;
    Wexor::NriPicaTextureImageOwner displayImages_;
    Wexor::NriPicaTextureUploadPass textureUploads_;
    Wexor::NriSwapchain nriSwapchain_;
    Wexor::PicaDynamicRenderingScope dynamicRendering_;
    Wexor::NriUpscalerPass upscaler_;
    Wexor::UpscalerOrientationPass upscalerOrientation_;
    Wexor::UpscalerGuidePass upscalerGuide_;
    Wexor::NativeUiOverlayPass nativeUiOverlay_;
    Wexor::SceneCompositePass sceneComposite_;
    Wexor::Smaa1xPass smaa_;
    Wexor::ReflectionIblPass reflectionIbl_;
    Wexor::ReflectionMaterialResolvePass reflectionMaterialResolve_;
    Wexor::TemporalAaPass taa_;
    Wexor::SceneSurfaceRegistry sceneSurfaces_;
    Wexor::ResourceStateTracker resourceStates_;

    LifecycleObserver lifecycleObserver_;
};

}  // namespace Frelk
