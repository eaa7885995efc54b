// The swapchain, frame synchronisation, present worker and frame cycle. Init and Shutdown already call
// these members in their places; the swapchain and the frame cycle themselves are not built yet, so
// the backend presents nothing and never has an active frame.
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"

namespace Frelk {

void GfxRenderingAPIVulkan::CreateCommandResources() {
    Step("CreateCommandResources");
}
void GfxRenderingAPIVulkan::CreateSyncObjects() {
    Step("CreateSyncObjects");
}
void GfxRenderingAPIVulkan::CreateSwapchainResources() {
    Step("CreateSwapchainResources");
}
void GfxRenderingAPIVulkan::DestroySwapchainResources() {
    Step("DestroySwapchainResources");
}
void GfxRenderingAPIVulkan::StartPresentWorker() {
    Step("StartPresentWorker");
}
void GfxRenderingAPIVulkan::WaitForAllPresents() {
    Step("WaitForAllPresents");
}
void GfxRenderingAPIVulkan::StopPresentWorker() {
    Step("StopPresentWorker");
}

void GfxRenderingAPIVulkan::StartFrame() {}
void GfxRenderingAPIVulkan::EndFrame() {}
void GfxRenderingAPIVulkan::FinishRender() {}
void GfxRenderingAPIVulkan::OnResize() {}

}  // namespace Frelk
