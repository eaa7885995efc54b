// The growth rule of the grass GPU buffers, and on lavapipe that a grown buffer replaces the old one
// without destroying what earlier commands of the frame may still name.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/wexor/grass/gpu/GrassGpuBuffer.h"
#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"
#include "tests/support/Isolated.h"

namespace Frelk::Wexor {
namespace {

// A request is rounded up to a power of two with 4096 as the floor, so even size 0 gets a real
// buffer. An exact power stays as it is: 4096 remains 4096, while 4097 goes to 8192 and 70000,
// between 65536 and 131072, to the latter. The 2^33 row fails if the size passes through 32 bits
// on the way.
TEST(GrassGpuBuffer, CapacityIsTheNextPowerOfTwoOfAtLeast4096Bytes) {
    const std::uint64_t cases[][2] = {{0, 4096},    {1, 4096},       {4096, 4096},
                                      {4097, 8192}, {70000, 131072}, {1ull << 33, 1ull << 33}};
    for (const auto& [size, capacity] : cases) {
        EXPECT_EQ(GrassGpuBufferCapacity(size), capacity) << size;
    }
}

TEST(GrassGpuBuffer, GrowsOnlyWhenTooSmallAndHandsTheOldBufferToTheReleaseQueue) {
    WEXOR_REQUIRE_ISOLATED("frelk_grass_gpu_buffer_lavapipe");
    wexor::test::vulkan::HeadlessLavapipeDevice device({.synchronizationValidation = true, .rendererFeatures = true});
    ASSERT_TRUE(device.Valid());
    VulkanReleaseQueue release;
    release.Bind(device.Device());
    const VkMemoryPropertyFlags host = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    const VkBufferUsageFlags usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;

    GrassGpuBuffer buffer;
    // EnsureBuffer returns true when it made a new buffer, which tells the caller that the old
    // handle no longer holds.
    EXPECT_TRUE(EnsureBuffer(device.PhysicalDevice(), device.Device(), buffer, 100, usage, host, &release));
    EXPECT_EQ(buffer.capacity, 4096u);
    ASSERT_NE(buffer.mapped, nullptr);
    std::memset(buffer.mapped, 0xAB, 4096);  // the whole capacity is mapped
    const VkBuffer first = buffer.buffer;

    // 4096 bytes exactly fill the capacity, so nothing is replaced and nothing is queued.
    EXPECT_FALSE(EnsureBuffer(device.PhysicalDevice(), device.Device(), buffer, 4096, usage, host, &release));
    EXPECT_EQ(buffer.buffer, first);
    EXPECT_EQ(release.Pending(), 0u);

    // One byte more forces growth. The buffer and its memory are queued as two separate objects,
    // which is why the plain count further down is 2.
    EXPECT_TRUE(EnsureBuffer(device.PhysicalDevice(), device.Device(), buffer, 4097, usage, host, &release));
    EXPECT_EQ(buffer.capacity, 8192u);
    EXPECT_NE(buffer.mapped, nullptr);
    EXPECT_EQ(release.Pending<VkBuffer>(), 1u);
    EXPECT_EQ(release.Pending<VkDeviceMemory>(), 1u);

    // Without a release queue the old buffer goes at once, after the device is idle.
    EXPECT_TRUE(EnsureBuffer(device.PhysicalDevice(), device.Device(), buffer, 10000, usage, host, nullptr));
    EXPECT_EQ(buffer.capacity, 16384u);
    // The count is unchanged because the 8192-byte buffer was replaced without the queue.
    EXPECT_EQ(release.Pending(), 2u);

    // Without the host-visible property in the request the buffer has no mapping.
    GrassGpuBuffer local;
    EXPECT_TRUE(EnsureBuffer(device.PhysicalDevice(), device.Device(), local, 70000,
                             usage | VK_BUFFER_USAGE_TRANSFER_DST_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, &release));
    EXPECT_EQ(local.capacity, 131072u);
    EXPECT_EQ(local.mapped, nullptr);

    // The queued objects and both live buffers may be destroyed only once the device has finished
    // with them.
    vkDeviceWaitIdle(device.Device());
    release.DestroyAll();
    DestroyBuffer(device.Device(), buffer);
    DestroyBuffer(device.Device(), local);
    EXPECT_EQ(buffer.buffer, VK_NULL_HANDLE);
}

}  // namespace
}  // namespace Frelk::Wexor
