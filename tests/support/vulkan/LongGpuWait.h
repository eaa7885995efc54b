#pragma once
// GPU waits of the tests. On a loaded machine (a parallel build beside the tests, lavapipe sharing one
// core) work that takes milliseconds alone can take minutes, so a test never fails a wait on a short time:
// it waits in slices of a minute, writes one progress line per slice to standard error, and gives up only
// after kLongGpuWait with a line that names the running test and the wait. Every result other than
// VK_TIMEOUT returns at once.

#include <chrono>
#include <span>
#include <string_view>

#include <vulkan/vulkan.h>

namespace wexor::test::vulkan {

inline constexpr std::chrono::minutes kLongGpuWait{10};

// vkWaitForFences over all of `fences` (wait-all).
VkResult WaitForFencesLong(VkDevice device, std::span<const VkFence> fences, std::string_view what);

// vkWaitSemaphores with `info`.
VkResult WaitSemaphoresLong(VkDevice device, const VkSemaphoreWaitInfo& info, std::string_view what);

}  // namespace wexor::test::vulkan
