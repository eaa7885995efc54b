// The tests' long GPU waits (LongGpuWait.h).

#include "tests/support/vulkan/LongGpuWait.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace wexor::test::vulkan {

namespace {

constexpr std::chrono::minutes kSlice{1};

// Outside a running test, gtest has no current test info, so a placeholder stands in.
std::string RunningTest() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : std::string("(no test)");
}

// Repeats the wait one slice at a time, so a slow wait reports the test and its progress on stderr
// instead of staying silent until the limit.
VkResult WaitInSlices(const std::function<VkResult(std::uint64_t)>& wait, std::string_view what) {
    const std::uint64_t slice = std::chrono::duration_cast<std::chrono::nanoseconds>(kSlice).count();
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const VkResult result = wait(slice);
        // Success and errors such as a lost device return at once; only a timeout goes round
        // again.
        if (result != VK_TIMEOUT) {
            return result;
        }
        const auto waited = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
        const std::string test = RunningTest();
        // The limit is checked only after a slice has run out, so the whole wait can pass
        // kLongGpuWait by up to about a slice.
        if (waited >= kLongGpuWait) {
            // A string_view need not end in a null character, so its length is passed along.
            std::fprintf(stderr, "%s: gave up waiting for %.*s after %lld s\n", test.c_str(),
                         static_cast<int>(what.size()), what.data(), static_cast<long long>(waited.count()));
            return VK_TIMEOUT;
        }
        std::fprintf(stderr, "%s: still waiting for %.*s after %lld s\n", test.c_str(), static_cast<int>(what.size()),
                     what.data(), static_cast<long long>(waited.count()));
    }
}

}  // namespace

// VK_TRUE makes the wait last until all the fences are signalled, not just one.
VkResult WaitForFencesLong(VkDevice device, std::span<const VkFence> fences, std::string_view what) {
    return WaitInSlices(
        [&](std::uint64_t timeout) {
            return vkWaitForFences(device, static_cast<std::uint32_t>(fences.size()), fences.data(), VK_TRUE, timeout);
        },
        what);
}

VkResult WaitSemaphoresLong(VkDevice device, const VkSemaphoreWaitInfo& info, std::string_view what) {
    return WaitInSlices([&](std::uint64_t timeout) { return vkWaitSemaphores(device, &info, timeout); }, what);
}

}  // namespace wexor::test::vulkan
