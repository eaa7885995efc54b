/*
 * Turns failed Vulkan results into exceptions and keeps two process-wide atomics, a call counter
 * and a fault countdown.
 */
#include "frelk/wexor/gi/pass/PassVulkanCheck.h"

#include <atomic>
#include <stdexcept>
#include <string>

namespace Frelk::Renderer::DiffuseGi {

namespace {
std::atomic<std::uint32_t> faultCountdown{0};
std::atomic<std::uint64_t> checkedCalls{0};
}  // namespace

void CheckPassVulkan(const char* step, VkResult result) {
    // Positive status codes such as VK_INCOMPLETE throw too, not just errors.
    if (result != VK_SUCCESS) {
        throw std::runtime_error(std::string(step) + " failed (VkResult " + std::to_string(static_cast<int>(result)) +
                                 ")");
    }
}

void SetPassVulkanFaultCountdownForTesting(std::uint32_t n) {
    faultCountdown.store(n, std::memory_order_relaxed);
}

std::uint64_t PassVulkanCheckedCalls() {
    return checkedCalls.load(std::memory_order_relaxed);
}

bool detail::PassVulkanFaultDue() {
    checkedCalls.fetch_add(1, std::memory_order_relaxed);
    std::uint32_t n = faultCountdown.load(std::memory_order_relaxed);
    // A failed exchange reloads n, so concurrent callers each take a separate step. With a
    // countdown of 3, the third call sees n == 1 and returns true; later calls find 0 and return
    // false.
    while (n != 0) {
        if (faultCountdown.compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) {
            return n == 1;
        }
    }
    return false;
}

}  // namespace Frelk::Renderer::DiffuseGi
