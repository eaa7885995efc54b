// What stands between a recorded frame and the window: the frame slots' command buffers, fences and
// semaphores, the order in which the swapchain part (core/VulkanSwapchain.h) and the legacy render passes
// its framebuffers are made for come and go, readback buffers, frame submission, and the present worker
// that takes vkQueuePresentKHR off the render thread when a separate present queue exists.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "frelk/backends/gfx_sdl2/GfxWindowBackendSDL2.h"
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/core/VulkanLifecycleSteps.h"
#include "frelk/backends/vulkan/VulkanCheck.h"

namespace Frelk {
namespace {

// Benchmark mode only for the exact value "1"; it is read afresh at every swapchain creation.
bool NoPresentRequested() {
    const char* value = std::getenv("KESTROWE_BENCHMARK_NO_PRESENT");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// The legacy render pass: colour then depth, one subpass, one dependency from outside. The overlay pass
// keeps what the frame drew and presents it; the main pass clears both.
VkRenderPass CreateLegacyRenderPass(VkDevice device, VkFormat colourFormat, VkFormat depthFormat, bool overlay,
                                    const char* what) {
    // The two variants differ only in load operations and the initial colour layout. Formats,
    // sample counts and the subpass are the same, so the passes are compatible and framebuffers
    // created with the main pass can also be used with the overlay pass. Changing a format or
    // sample count for one variant alone would break that.
    std::array<VkAttachmentDescription, 2> attachments{};
    attachments[0].format = colourFormat;
    attachments[0].samples = VK_SAMPLE_COUNT_1_BIT;
    attachments[0].loadOp = overlay ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachments[0].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachments[0].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachments[0].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // The initial layout has to suit the load operation. UNDEFINED lets the driver drop the old
    // pixels, which is fine before a clear, while the overlay's load needs the layout in which the
    // main pass leaves the image, PRESENT_SRC.
    attachments[0].initialLayout = overlay ? VK_IMAGE_LAYOUT_PRESENT_SRC_KHR : VK_IMAGE_LAYOUT_UNDEFINED;
    attachments[0].finalLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    attachments[1].format = depthFormat;
    attachments[1].samples = VK_SAMPLE_COUNT_1_BIT;
    attachments[1].loadOp = overlay ? VK_ATTACHMENT_LOAD_OP_DONT_CARE : VK_ATTACHMENT_LOAD_OP_CLEAR;
    // Depth does not outlive the pass, so the overlay pass has nothing to load and both variants
    // may start depth from UNDEFINED.
    attachments[1].storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachments[1].stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachments[1].stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachments[1].initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    attachments[1].finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;

    const VkAttachmentReference colour = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    const VkAttachmentReference depth = {1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &colour;
    subpass.pDepthStencilAttachment = &depth;

    constexpr VkPipelineStageFlags kStages = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                                             VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
                                             VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    // The dependency orders this pass's layout transitions, loads and clears after earlier colour
    // and depth writes. Without it the overlay pass could load colour before the main pass's store
    // is visible, or both could touch the depth image at once.
    VkSubpassDependency dependency{};
    dependency.srcSubpass = VK_SUBPASS_EXTERNAL;
    dependency.dstSubpass = 0;
    dependency.srcStageMask = kStages;
    dependency.dstStageMask = kStages;
    dependency.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    dependency.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT |
                               VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                               VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;

    VkRenderPassCreateInfo info = VkStruct<VkRenderPassCreateInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO);
    info.attachmentCount = static_cast<std::uint32_t>(attachments.size());
    info.pAttachments = attachments.data();
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 1;
    info.pDependencies = &dependency;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    CheckVk(vkCreateRenderPass(device, &info, nullptr, &renderPass), what);
    return renderPass;
}

}  // namespace

void GfxRenderingAPIVulkan::CreateCommandResources() {
    Step("CreateCommandResources");
    frameSync_.CreateCommandResources();
}

// The argument is true when NRI offers no swapchain. If NRI is supported but its swapchain cannot
// be made, CreateSwapchainResources makes up for the semaphores later through
// CreateMissingAcquireSemaphores.
void GfxRenderingAPIVulkan::CreateSyncObjects() {
    Step("CreateSyncObjects");
    frameSync_.CreateSyncObjects(!effectPasses_.nriSwapchain_.Supported());
}

void GfxRenderingAPIVulkan::LifecycleSteps::DestroySyncObjects() {
    backend_.frameSync_.DestroySyncObjects(backend_.nriPresentationActive_);
}

// Without a window callback the size is 0x0, which CreateSwapchainResources receives through
// Choose and RecreateSwapchain reads as a minimised window.
VkExtent2D GfxRenderingAPIVulkan::WindowSize() const {
    return windowSize_ ? windowSize_() : VkExtent2D{};
}

// Builds the Vulkan swapchain and whatever is sized or formatted after it. The early return for a
// zero extent creates nothing and leaves swapchainDirty set, so callers cannot assume that
// framebuffers exist afterwards; BeginRenderPassIfNeeded checks their count for this reason.
void GfxRenderingAPIVulkan::CreateSwapchainResources() {
    Step("CreateSwapchainResources");
    const VulkanSwapchainChoice choice = swapchain_.Choose(vulkanDevice_.Surface(), WindowSize(), frameState_.vsync);
    if (choice.extent.width == 0 || choice.extent.height == 0) {
        frameState_.swapchainDirty = true;  // a minimised window: try again once it has a size
        return;
    }
    // In no-present mode no image is acquired from a window surface, so both the fallback report
    // and the acquire semaphores are skipped.
    const bool noPresent = NoPresentRequested();
    if (noPresent) {
        spdlog::warn("WEXOR Vulkan benchmark no-present mode: frames are rendered but never presented");
    } else {
        if (effectPasses_.nriSwapchain_.Supported()) {
            // The NRI swapchain could not be made: the Vulkan swapchain takes its place.
            diagnostics_.SetVulkanPresentationFallback(WexorVulkanPresentationFallbackReason::NriSwapchainCreateFailed,
                                                       effectPasses_.nriSwapchain_.UnavailableReason());
            spdlog::warn("WEXOR NRI swapchain creation failed; using Vulkan: {}",
                         effectPasses_.nriSwapchain_.UnavailableReason());
        }
        // Acquisition from a Vulkan swapchain needs the slots' semaphores NRI would otherwise have given.
        frameSync_.CreateMissingAcquireSemaphores();
    }
    // The order of these four calls matters: the render passes read the colour and depth formats
    // from swapchain_, and the framebuffers need both the image views and renderPass_.
    swapchain_.CreateImages(vulkanDevice_.Surface(), choice, noPresent);
    swapchain_.CreateDepthImages();
    lifecycleSteps_->CreateRenderPasses();
    swapchain_.CreateFramebuffers(renderPass_, choice);
    // A suboptimal mark belongs to the swapchain that was presented. Both it and the dirty flag
    // are cleared only after every step above has succeeded, so an exception on the way leaves the
    // flag as it was.
    presentWorker_.ClearSuboptimal();
    frameState_.swapchainDirty = false;
    spdlog::info("WEXOR {} swapchain: {}x{}, {} images, format {}, present mode {}", "Vulkan",
                 swapchain_.Extent().width, swapchain_.Extent().height, swapchain_.ImageCount(),
                 static_cast<int>(swapchain_.Format()), static_cast<int>(choice.presentMode));
}

// Overwrites both handles without releasing the old ones, so DestroySwapchainResources has to run
// before a second call.
void GfxRenderingAPIVulkan::LifecycleSteps::CreateRenderPasses() {
    const VkFormat colour = backend_.swapchain_.Format();
    const VkFormat depth = backend_.swapchain_.DepthFormat();
    backend_.renderPass_ = CreateLegacyRenderPass(backend_.device_, colour, depth, false, "vkCreateRenderPass");
    backend_.overlayRenderPass_ =
        CreateLegacyRenderPass(backend_.device_, colour, depth, true, "vkCreateRenderPass(overlay)");
}

// Takes things down in the reverse order of their dependence: the users of the render passes and
// framebuffers first, then the passes, then the swapchain. It does not wait for the GPU or the
// present worker itself; RecreateSwapchain does both before calling it.
void GfxRenderingAPIVulkan::DestroySwapchainResources() {
    Step("DestroySwapchainResources");
    if (device_ == VK_NULL_HANDLE) {
        return;
    }
    ShutdownImGuiBackend();
    legacyApi_.DestroyPresentationPipelines();
    swapchain_.DestroyFramebuffers(nriPresentationActive_);
    // The loop goes through pointers to the members so that each handle is also nulled, which
    // makes a second call skip it.
    for (VkRenderPass* pass : {&overlayRenderPass_, &renderPass_}) {
        if (*pass != VK_NULL_HANDLE) {
            releaseQueue_.Destroy(*pass);
            *pass = VK_NULL_HANDLE;
        }
    }
    // The scanout targets and the interop's textures refer to swapchain images, so they are
    // dropped while swapchain_ can still list those images. After Destroy the handles would be
    // stale, and a new image could be given the same value.
    effectPasses_.nriScanout_.ResetTargets();
    for (VkImage image : swapchain_.Images()) {
        effectPasses_.interop_.ForgetTexture(image);
    }
    swapchain_.Destroy(nriPresentationActive_);
    if (nriPresentationActive_) {
        frameSync_.imageAvailableSemaphores_.clear();  // NRI owns them
        effectPasses_.nriSwapchain_.Shutdown();
    }
}

// Replaces the swapchain in one go: presents drained, worker stopped, device idle, old resources
// destroyed, new ones made, worker started again. The worker has to be restarted last because
// Queue hands it the new swapchain's handle.
void GfxRenderingAPIVulkan::RecreateSwapchain() {
    const VkExtent2D window = WindowSize();
    // The size is tested before anything is torn down. A minimised window therefore keeps its old
    // swapchain, and the dirty flag asks for another attempt.
    if (window.width == 0 || window.height == 0) {
        frameState_.swapchainDirty = true;
        return;
    }
    // The worker must never present to a destroyed swapchain.
    WaitForAllPresents();
    presentWorker_.Stop();
    // Command buffers still in flight may use the framebuffers and swapchain images, so the GPU
    // has to finish before they go.
    CheckVk(vkDeviceWaitIdle(device_), "vkDeviceWaitIdle(recreate swapchain)");
    DestroySwapchainResources();
    // A lost surface can be replaced only at this point: Vulkan requires its swapchain to be
    // destroyed first, and CreateSwapchainResources needs the new surface.
    if (frameState_.surfaceLost) {
        vulkanDevice_.RecreateSurface(window_->GetNativeWindow());
        frameState_.surfaceLost = false;
    }
    CreateSwapchainResources();
    StartPresentWorker();
    // The new swapchain may have another colour format, so the scanout is configured for it again.
    // A failure is only logged and does not stop the recreation.
    if (effectPasses_.nriScanout_.Available() && !effectPasses_.nriScanout_.Configure(swapchain_.Format())) {
        spdlog::warn("WEXOR NRI scanout reconfigure failed: {}", effectPasses_.nriScanout_.UnavailableReason());
    }
}

bool GfxRenderingAPIVulkan::SwapchainSurfaceChanged() const {
    return swapchain_.SurfaceChanged(vulkanDevice_.Surface(), WindowSize());
}

// Submits one command buffer with the frame's pending waits, at most two: the acquired image and a
// timeline value left by SplitFrameForExternalCompute. A frame that was split comes through here
// twice, once for the prefix and once for the continuation.
void GfxRenderingAPIVulkan::SubmitFrameCommandBuffer(VkCommandBuffer commandBuffer, VkFence fence,
                                                     VkSemaphore signalSemaphore, std::uint64_t signalValue) {
    std::array<VkSemaphore, 2> waits{};
    std::array<std::uint64_t, 2> waitValues{};
    const std::array<VkPipelineStageFlags, 2> waitStages = {VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                                                            VK_PIPELINE_STAGE_ALL_COMMANDS_BIT};
    std::uint32_t waitCount = 0;
    if (frameSync_.waitForAcquire_) {
        waits[waitCount++] =
            frameSync_.imageAvailableSemaphores_[frameState_.frameSlot];  // binary: its value is ignored
    }
    // Semaphore and value must share an index, so the value is stored before waitCount moves on.
    // With both waits the arrays are {acquire, pending} and {0, value}; with only the pending one,
    // it sits at index 0 and waitCount is 1.
    if (frameSync_.pendingWaitSemaphore_ != VK_NULL_HANDLE) {
        waitValues[waitCount] = frameSync_.pendingWaitValue_;
        waits[waitCount++] = frameSync_.pendingWaitSemaphore_;
    }
    VkTimelineSemaphoreSubmitInfo timeline =
        VkStruct<VkTimelineSemaphoreSubmitInfo>(VK_STRUCTURE_TYPE_TIMELINE_SEMAPHORE_SUBMIT_INFO);
    timeline.waitSemaphoreValueCount = waitCount;
    timeline.pWaitSemaphoreValues = waitValues.data();
    timeline.signalSemaphoreValueCount = signalSemaphore != VK_NULL_HANDLE ? 1 : 0;
    timeline.pSignalSemaphoreValues = &signalValue;

    VkSubmitInfo submit = VkStruct<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    // The timeline values are chained only when a timeline semaphore takes part. A signalValue of
    // 0 therefore means that signalSemaphore, if given, is binary.
    if (frameSync_.pendingWaitSemaphore_ != VK_NULL_HANDLE || signalValue != 0) {
        submit.pNext = &timeline;
    }
    submit.waitSemaphoreCount = waitCount;
    submit.pWaitSemaphores = waits.data();
    submit.pWaitDstStageMask = waitStages.data();
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commandBuffer;
    submit.signalSemaphoreCount = signalSemaphore != VK_NULL_HANDLE ? 1 : 0;
    submit.pSignalSemaphores = &signalSemaphore;
    CheckVk(vkQueueSubmit(vulkanDevice_.GraphicsQueue(), 1, &submit, fence), "vkQueueSubmit(frame)");
    // The waits are used up by a successful submission. A binary semaphore can be waited on once
    // per signal, so leaving waitForAcquire_ set would make the continuation of a split frame wait
    // for a signal that never comes.
    frameSync_.waitForAcquire_ = false;
    frameSync_.pendingWaitSemaphore_ = VK_NULL_HANDLE;
    frameSync_.pendingWaitValue_ = 0;
}

// Submits what the frame has recorded so far and carries on in a second command buffer, leaving
// room for outside GPU work in between. With values 5 and 6, the prefix signals 5, the outside
// work waits for 5 and signals 6, and the rest of the frame waits for 6. The caller must see to it
// that continuationValue gets signalled, or the continuation never runs.
VkCommandBuffer GfxRenderingAPIVulkan::SplitFrameForExternalCompute(VkSemaphore semaphore, std::uint64_t prefixValue,
                                                                    std::uint64_t continuationValue) {
    // A null result means that nothing was changed and the frame goes on in its current command
    // buffer. A split is refused inside an open render pass, because a command buffer cannot end
    // there, and a second time in the same frame. The values must rise because a timeline
    // semaphore only counts upwards.
    if (!frameState_.frameActive || frameSync_.externalComputeSplit_ || frameState_.renderPassOpen ||
        prefixValue == 0 || prefixValue >= continuationValue || semaphore == VK_NULL_HANDLE ||
        nativePicaTargets_.nativePicaRenderPassOpen_) {
        return VK_NULL_HANDLE;
    }
    const std::uint32_t slot = frameState_.frameSlot;
    CheckVk(vkEndCommandBuffer(frameSync_.frameCommandBuffers_[slot]), "vkEndCommandBuffer(external compute prefix)");
    // The prefix takes the frame's waits with it: it is the first of the frame's work to run.
    SubmitFrameCommandBuffer(frameSync_.frameCommandBuffers_[slot], VK_NULL_HANDLE, semaphore, prefixValue);
    // The prefix may still be running, so recording continues in the slot's other buffer. After
    // the swap, code that looks up frameCommandBuffers_ for this slot finds the continuation;
    // command buffer handles fetched before the split must not be recorded into any more.
    std::swap(frameSync_.frameCommandBuffers_[slot], frameSync_.continuationCommandBuffers_[slot]);
    const VkCommandBuffer continuation = frameSync_.frameCommandBuffers_[slot];
    CheckVk(vkResetCommandBuffer(continuation, 0), "vkResetCommandBuffer(external compute continuation)");
    VkCommandBufferBeginInfo begin = VkStruct<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    CheckVk(vkBeginCommandBuffer(continuation, &begin), "vkBeginCommandBuffer(external compute continuation)");
    // NRI's wrapper for this slot still refers to the prefix, so the continuation has to be
    // wrapped anew. Failure is logged and the split still goes ahead.
    if (effectPasses_.interop_.Available() && !effectPasses_.interop_.WrapFrameCommandBuffer(slot, continuation)) {
        spdlog::warn("WEXOR Vulkan NRI could not wrap external-compute continuation {}", slot);
    }
    // The wait is only noted here; the next SubmitFrameCommandBuffer turns it into a real one.
    frameSync_.externalComputeSplit_ = true;
    frameSync_.pendingWaitSemaphore_ = semaphore;
    frameSync_.pendingWaitValue_ = continuationValue;
    return continuation;
}

// Through NRI, queued to the present worker, or inline.
bool GfxRenderingAPIVulkan::PresentFrame() {
    const std::uint32_t image = frameState_.imageIndex;
    if (nriPresentationActive_) {
        // A result of 0 is success and 1 asks for a new swapchain; anything else is fatal. Only
        // the successful NRI present returns true, and the Vulkan paths below return false even
        // when they succeed.
        const int result = effectPasses_.nriSwapchain_.Present(image);
        if (result == 0) {
            return true;
        }
        if (result != 1) {
            throw std::runtime_error("NRI QueuePresent failed: " + effectPasses_.nriSwapchain_.UnavailableReason());
        }
        frameState_.swapchainDirty = true;
        return false;
    }
    const VkSemaphore renderFinished = swapchain_.RenderFinished(image);
    // The queued present has no result yet, so it can neither mark the swapchain dirty nor throw
    // here. The frame slot goes along so that WaitForFramePresent can later wait for this present.
    if (vulkanDevice_.Choice().dedicatedPresentQueue) {
        presentWorker_.Queue(swapchain_.Handle(), renderFinished, image, frameState_.frameSlot);
        return false;
    }
    const VkResult result =
        presentWorker_.Present(vulkanDevice_.PresentQueue(), swapchain_.Handle(), renderFinished, image);
    // A suboptimal present still reached the screen, so it is noted separately and does not set
    // swapchainDirty as an out-of-date swapchain does. VK_SUCCESS takes the last branch.
    if (result == VK_SUBOPTIMAL_KHR) {
        presentWorker_.MarkSuboptimal();
    } else if (result == VK_ERROR_OUT_OF_DATE_KHR) {
        frameState_.swapchainDirty = true;
    } else {
        CheckVk(result, "vkQueuePresentKHR");
    }
    return false;
}

// The worker exists only for Vulkan presentation on a dedicated queue. The two wait methods below
// test the same condition, so they return at once in the modes where no worker was started.
void GfxRenderingAPIVulkan::StartPresentWorker() {
    Step("StartPresentWorker");
    if (nriPresentationActive_ || !vulkanDevice_.Choice().dedicatedPresentQueue) {
        return;
    }
    presentWorker_.Start(vulkanDevice_.PresentQueue());
}

void GfxRenderingAPIVulkan::StopPresentWorker() {
    Step("StopPresentWorker");
    presentWorker_.Stop();
}

void GfxRenderingAPIVulkan::WaitForFramePresent(std::uint32_t slot) {
    if (nriPresentationActive_ || !vulkanDevice_.Choice().dedicatedPresentQueue) {
        return;
    }
    presentWorker_.WaitForFramePresent(slot);
}

void GfxRenderingAPIVulkan::WaitForAllPresents() {
    Step("WaitForAllPresents");
    if (nriPresentationActive_ || !vulkanDevice_.Choice().dedicatedPresentQueue) {
        return;
    }
    presentWorker_.WaitForAllPresents();
}

// Queued presents give PresentFrame no result, so their errors surface here, on the thread that
// makes this call.
void GfxRenderingAPIVulkan::ThrowDeferredPresentError() {
    presentWorker_.ThrowDeferredPresentError();
}

// Opens the main, clearing pass on the first draw that needs it; further calls do nothing while a
// pass is open. It also does nothing without framebuffers, so callers have to check renderPassOpen
// before they record draws.
void GfxRenderingAPIVulkan::BeginRenderPassIfNeeded() {
    if (!frameState_.frameActive || frameState_.renderPassOpen || legacyApi_.shadow2DEncodeActive_ ||
        swapchain_.FramebufferCount() == 0 || frameState_.imageIndex >= swapchain_.FramebufferCount()) {
        return;
    }
    const std::array<float, 4>& colour = ClearColor();
    std::array<VkClearValue, 2> clears{};
    clears[0].color = {{colour[0], colour[1], colour[2], colour[3]}};
    clears[1].depthStencil = {1.0f, 0};
    VkRenderPassBeginInfo begin = VkStruct<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
    begin.renderPass = renderPass_;
    begin.framebuffer = swapchain_.Framebuffer(frameState_.imageIndex);
    begin.renderArea = {{0, 0}, swapchain_.Extent()};
    begin.clearValueCount = static_cast<std::uint32_t>(clears.size());
    begin.pClearValues = clears.data();
    vkCmdBeginRenderPass(frameSync_.frameCommandBuffers_[frameState_.frameSlot], &begin, VK_SUBPASS_CONTENTS_INLINE);
    frameState_.renderPassOpen = true;
    // The pass counts as unused until something is drawn in it, and the overlay flag is reset
    // because this is the main pass.
    frameState_.renderPassUsed = false;
    overlayPassOpen_ = false;
    // Viewport and scissor may have been set before the pass was open, when
    // ApplyDynamicViewportAndScissor records nothing, so the stored values are recorded now.
    ApplyDynamicViewportAndScissor();
}

void GfxRenderingAPIVulkan::ApplyDynamicViewportAndScissor() {
    if (!frameState_.frameActive || !frameState_.renderPassOpen) {
        return;
    }
    const VkCommandBuffer commandBuffer = frameSync_.frameCommandBuffers_[frameState_.frameSlot];
    if (frameState_.viewportValid) {
        const std::array<float, 6>& v = frameState_.viewport;
        const VkViewport viewport = {v[0], v[1], v[2], v[3], v[4], v[5]};
        vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
    }
    if (frameState_.scissorValid) {
        // The clamp works on a copy, so the requested rectangle survives: a stored width of 1920
        // is recorded as 1280 on a 1280-wide swapchain and as 1920 again once the swapchain is
        // that wide.
        VkRect2D scissor = frameState_.scissor;
        scissor.extent.width = std::min(scissor.extent.width, swapchain_.Extent().width);
        scissor.extent.height = std::min(scissor.extent.height, swapchain_.Extent().height);
        vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
    }
}

// Only raises the flag, so a resize in the middle of a frame leaves the swapchain in use alone.
// CreateSwapchainResources lowers the flag once a new one is complete.
void GfxRenderingAPIVulkan::OnResize() {
    frameState_.swapchainDirty = true;
}

}  // namespace Frelk
