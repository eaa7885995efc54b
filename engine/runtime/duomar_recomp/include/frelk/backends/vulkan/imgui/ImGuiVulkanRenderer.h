#pragma once
// Dear ImGui's draw data recorded into a Vulkan command buffer, for the overlay of the Vulkan backend.
// The packaged Dear ImGui ships a Vulkan backend that binds only its font texture and cannot register
// other textures; the overlay also shows framebuffers and artwork, so this renderer binds each draw
// command's own descriptor set (an ImTextureID is a VkDescriptorSet made by ImGui_ImplVulkan_AddTexture).
// It offers the calls the Vulkan backend makes, under the names it makes them by.
//
// One renderer per process, like ImGui's own backends: Init stores the device objects and makes the set
// layout, pipeline layout, pool and font sampler (so textures can be added before the first frame);
// NewFrame creates the pipeline (GLSL compiled at run time) and uploads the current ImGui context's font
// atlas on first use, or again when the atlas's texture id is no longer the renderer's; RenderDrawData
// records into the caller's open render pass; Shutdown waits for the device and releases everything
// (textures added and not removed included, and the font atlas's texture id is cleared).
// Init refuses (false, logged) a second Init, a missing description, physical device, device, queue or
// render pass, an image count below the minimum, a minimum below 2, or neither a pool nor a pool size.
// A pool given by the caller must allow freeing single sets (RemoveTexture and Shutdown give sets back).
// The other calls do nothing while the renderer is down, and NewFrame nothing without an ImGui context.
// Every Vulkan failure after Init throws std::runtime_error naming the call.
#include <vulkan/vulkan.h>

#include <cstdint>

struct ImDrawData;

struct ImGui_ImplVulkan_InitInfo {
    std::uint32_t ApiVersion = 0;
    VkInstance Instance = VK_NULL_HANDLE;
    VkPhysicalDevice PhysicalDevice = VK_NULL_HANDLE;
    VkDevice Device = VK_NULL_HANDLE;
    std::uint32_t QueueFamily = 0;
    VkQueue Queue = VK_NULL_HANDLE;
    // Null: the renderer creates its own pool with room for DescriptorPoolSize combined image samplers.
    VkDescriptorPool DescriptorPool = VK_NULL_HANDLE;
    std::uint32_t DescriptorPoolSize = 0;
    VkRenderPass RenderPass = VK_NULL_HANDLE;
    std::uint32_t Subpass = 0;
    std::uint32_t MinImageCount = 0;
    // Number of frames that may be in flight: one vertex and index buffer pair per frame.
    std::uint32_t ImageCount = 0;
    VkSampleCountFlagBits MSAASamples = VK_SAMPLE_COUNT_1_BIT;
    VkPipelineCache PipelineCache = VK_NULL_HANDLE;
};

bool ImGui_ImplVulkan_Init(ImGui_ImplVulkan_InitInfo* info);
void ImGui_ImplVulkan_Shutdown();
void ImGui_ImplVulkan_NewFrame();
// Records the draw lists into the command buffer, inside the render pass given to Init, which the
// caller has begun. Null or empty draw data, or a display under one pixel, records nothing. Each frame
// in flight has its own geometry buffers, used in turn, so the caller must not record more than
// ImageCount frames ahead of the GPU. A command's clip rectangle becomes its scissor, clamped to the
// framebuffer (commands clipped away are skipped, as are commands without a texture); user callbacks run
// in order and ImDrawCallback_ResetRenderState restores the renderer's state.
void ImGui_ImplVulkan_RenderDrawData(ImDrawData* drawData, VkCommandBuffer commandBuffer);
// A descriptor set sampling the view in the given layout; usable as an ImTextureID until removed.
// Null while the renderer is down. Removing a set the renderer did not hand out does nothing; the caller
// removes a set only once no recorded frame still uses it (the backend waits for the device first).
VkDescriptorSet ImGui_ImplVulkan_AddTexture(VkSampler sampler, VkImageView imageView, VkImageLayout imageLayout);
void ImGui_ImplVulkan_RemoveTexture(VkDescriptorSet descriptorSet);
