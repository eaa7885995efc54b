#pragma once
// The diffuse GI pass's one check of Vulkan results: anything but success throws std::runtime_error with
// "<step> failed (VkResult <n>)", which each operation of the pass and its kernels catches at its own
// boundary. CallChecked makes the call and checks it; a test can arm a countdown that turns the n-th checked
// call into VK_ERROR_OUT_OF_DEVICE_MEMORY without making it, so every failure path is reachable on a
// healthy device and nothing half-made is left behind by the call that did not happen.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <utility>

namespace Frelk::Renderer::DiffuseGi {

void CheckPassVulkan(const char* step, VkResult result);

// The n-th checked call from now fails (1 is the next one); 0 disarms. Process-wide, for tests on one thread.
void SetPassVulkanFaultCountdownForTesting(std::uint32_t n);

// Checked calls made so far, process-wide: every object the pass and its kernels create is made through one,
// so a caller can tell that a call created nothing.
std::uint64_t PassVulkanCheckedCalls();

namespace detail {
bool PassVulkanFaultDue();
}  // namespace detail

// The call's result, or the injected failure without making the call.
template <class Call>
VkResult PassVulkanResult(Call&& call) {
    return detail::PassVulkanFaultDue() ? VK_ERROR_OUT_OF_DEVICE_MEMORY : std::forward<Call>(call)();
}

template <class Call>
void CallChecked(const char* step, Call&& call) {
    CheckPassVulkan(step, PassVulkanResult(std::forward<Call>(call)));
}

}  // namespace Frelk::Renderer::DiffuseGi
