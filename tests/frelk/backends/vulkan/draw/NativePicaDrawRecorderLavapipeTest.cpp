// The draw recorder part's geometry buffers over a headless lavapipe device, without the renderer, with
// the validation layer on (every message fails the test, objects left alive at the device's end
// included): an evicted geometry entry leaves the cache and its buffers wait on the list of the slot that
// recorded the eviction, still usable by a command, until that slot is released, while the other slot's
// release leaves them; the shutdown release destroys every cached and every retired buffer once, and a
// buffer released without a device is left as it was.
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/BufferAllocation.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawRecorder.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"
#include "tests/frelk/vulkan/support/HeadlessVulkanObjects.h"
#include "tests/support/Isolated.h"
#include "tests/support/vulkan/LoadedLibraries.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::BufferAllocation;
using Frelk::NativePicaGeometryCacheEntry;

constexpr VkDeviceSize kBytes = 256;

class NativePicaDrawRecorderLavapipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("frelk_vulkan_native_pica_draw_recorder_part");
        librariesBefore_ = LoadedLibraries();
        device_.emplace();
        PinLibrariesLoadedSince(librariesBefore_);
        ASSERT_TRUE(device_->Valid());
        releaseQueue_.Bind(device_->Device());
        commands_.emplace(*device_);
    }

    // The part's shutdown release, then the test's own objects, then the device: the layer reports what
    // is left.
    void TearDown() override {
        if (!device_) {
            return;
        }
        vkDeviceWaitIdle(device_->Device());
        recorder_.DestroyNativePicaGeometryBuffers();
        recorder_.DestroyRetiredNativePicaGeometryBuffers();
        releaseQueue_.DestroyAll();
        commands_.reset();
        PinLibrariesLoadedSince(librariesBefore_);
        device_.reset();
    }

    // A host-visible buffer mapped for its life, as the backend makes the geometry buffers.
    BufferAllocation MakeBuffer() {
        HeadlessBuffer made =
            MakeHeadlessBuffer(*device_, kBytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        return {made.buffer, made.memory, kBytes, made.mapped};
    }

    // A cached entry with a vertex buffer and, when asked, an index buffer.
    void Cache(std::uint64_t identity, bool indexBuffer) {
        NativePicaGeometryCacheEntry& entry = recorder_.nativePicaGeometryCache_[identity];
        entry.vertexBuffer = MakeBuffer();
        if (indexBuffer) {
            entry.indexBuffer = MakeBuffer();
        }
        entry.slotBytes = kBytes / 2;
    }

    // Fills the buffers on the GPU: a destroyed one is a validation message.
    void Use(const std::vector<BufferAllocation>& buffers) {
        commands_->Submit([&](VkCommandBuffer commandBuffer) {
            for (const BufferAllocation& buffer : buffers) {
                vkCmdFillBuffer(commandBuffer, buffer.buffer, 0, VK_WHOLE_SIZE, 0x5A5A5A5Au);
            }
        });
    }

    static std::set<VkBuffer> Handles(const std::vector<BufferAllocation>& buffers) {
        std::set<VkBuffer> handles;
        for (const BufferAllocation& buffer : buffers) {
            handles.insert(buffer.buffer);
        }
        return handles;
    }

    std::set<std::string> librariesBefore_;
    std::optional<HeadlessLavapipeDevice> device_;
    Frelk::VulkanReleaseQueue releaseQueue_;
    Frelk::Wexor::NriInteropContext interop_;
    Frelk::NativePicaDrawRecorder recorder_{releaseQueue_, interop_};
    std::optional<HeadlessCommands> commands_;
};

// For each recording slot: the evicted entry is forgotten at once, its two buffers move onto that slot's
// list (an unknown identity retires nothing), survive a command and the other slot's release, and go with
// their own slot's release; the entry left in the cache keeps its buffer throughout.
TEST_F(NativePicaDrawRecorderLavapipeTest, AnEvictedEntryWaitsOnItsSlotUntilThatSlotIsReleased) {
    for (const std::uint32_t slot : {0u, 1u}) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        Cache(1, true);
        Cache(2, false);
        const std::set<VkBuffer> evicted = {recorder_.nativePicaGeometryCache_[1].vertexBuffer.buffer,
                                            recorder_.nativePicaGeometryCache_[1].indexBuffer.buffer};
        const BufferAllocation kept = recorder_.nativePicaGeometryCache_[2].vertexBuffer;

        recorder_.RetireNativePicaGeometry(9, slot);  // not cached: nothing
        EXPECT_TRUE(recorder_.retiredGeometryBuffers_[slot].empty());
        recorder_.RetireNativePicaGeometry(1, slot);
        EXPECT_FALSE(recorder_.nativePicaGeometryCache_.contains(1));
        EXPECT_TRUE(recorder_.nativePicaGeometryCache_.contains(2));
        EXPECT_EQ(Handles(recorder_.retiredGeometryBuffers_[slot]), evicted);
        EXPECT_TRUE(recorder_.retiredGeometryBuffers_[slot ^ 1u].empty());
        Use(recorder_.retiredGeometryBuffers_[slot]);

        // Frame numbers name their slot by parity: the frame after is the other slot's.
        recorder_.ReleaseRetiredNativePicaGeometryBuffers(slot + 1);
        EXPECT_EQ(Handles(recorder_.retiredGeometryBuffers_[slot]), evicted);
        Use(recorder_.retiredGeometryBuffers_[slot]);
        vkDeviceWaitIdle(device_->Device());
        recorder_.ReleaseRetiredNativePicaGeometryBuffers(slot + 2);
        EXPECT_TRUE(recorder_.retiredGeometryBuffers_[slot].empty());
        recorder_.ReleaseRetiredNativePicaGeometryBuffers(slot + 2);  // again: nothing left to destroy
        Use({kept});
        vkDeviceWaitIdle(device_->Device());
        recorder_.DestroyNativePicaGeometryBuffers();
    }
}

// At shutdown every cached entry's buffers (index buffers included) and every slot's retired buffers go
// once: the cache and the lists end empty, and releasing again destroys nothing twice.
TEST_F(NativePicaDrawRecorderLavapipeTest, TheShutdownReleaseDestroysEveryCachedAndRetiredBufferOnce) {
    Cache(1, true);
    Cache(2, false);
    Cache(3, true);
    Cache(4, false);
    recorder_.RetireNativePicaGeometry(3, 0);
    recorder_.RetireNativePicaGeometry(4, 1);
    EXPECT_EQ(recorder_.retiredGeometryBuffers_[0].size(), 2u);
    EXPECT_EQ(recorder_.retiredGeometryBuffers_[1].size(), 1u);
    vkDeviceWaitIdle(device_->Device());

    recorder_.DestroyNativePicaGeometryBuffers();
    EXPECT_TRUE(recorder_.nativePicaGeometryCache_.empty());
    EXPECT_EQ(recorder_.retiredGeometryBuffers_[0].size(), 2u) << "the cache's release leaves the retired lists";
    recorder_.DestroyRetiredNativePicaGeometryBuffers();
    EXPECT_TRUE(recorder_.retiredGeometryBuffers_[0].empty());
    EXPECT_TRUE(recorder_.retiredGeometryBuffers_[1].empty());

    recorder_.DestroyNativePicaGeometryBuffers();
    recorder_.DestroyRetiredNativePicaGeometryBuffers();
}

// A release with no device bound (before the device exists or after it is gone) touches nothing and leaves
// the record; with the device, the record ends zeroed.
TEST_F(NativePicaDrawRecorderLavapipeTest, ABufferReleasedWithoutADeviceIsLeftAsItWas) {
    BufferAllocation buffer = MakeBuffer();
    const BufferAllocation made = buffer;
    Frelk::VulkanReleaseQueue unbound;
    Frelk::DestroyBufferAllocation(unbound, interop_, buffer);
    EXPECT_EQ(buffer.buffer, made.buffer);
    EXPECT_EQ(buffer.memory, made.memory);
    EXPECT_EQ(buffer.mapped, made.mapped);
    Use({buffer});
    vkDeviceWaitIdle(device_->Device());

    Frelk::DestroyBufferAllocation(releaseQueue_, interop_, buffer);
    EXPECT_EQ(buffer.buffer, VK_NULL_HANDLE);
    EXPECT_EQ(buffer.memory, VK_NULL_HANDLE);
    EXPECT_EQ(buffer.mapped, nullptr);
    EXPECT_EQ(buffer.size, 0u);
}

}  // namespace
}  // namespace wexor::test::vulkan
