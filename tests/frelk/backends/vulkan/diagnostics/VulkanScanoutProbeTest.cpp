// The scanout probe: the statistics of a picture without a device, and the probe on a headless lavapipe
// device with synchronisation validation, copying images that rest in the present layout as swapchain
// images do. The rows are read back from the CSV file.
#include <array>
#include <cstdint>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/diagnostics/ScanoutSampleStatistics.h"
#include "frelk/backends/vulkan/diagnostics/VulkanScanoutProbe.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"
#include "tests/frelk/vulkan/support/HeadlessVulkanObjects.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/vulkan/LoadedLibraries.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"
#include "tests/vuri/support/TempDir.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::SampleScanout;
using Frelk::ScanoutSampleStatistics;

// FNV-1a over the bytes, the reference for the hash.
std::uint64_t Fnv1a(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (std::uint8_t b : bytes) {
        // The xor comes before the multiplication, as FNV-1a requires, and the product wraps
        // modulo 2^64. With no bytes the starting value comes back, which is what the empty
        // picture expects.
        hash = (hash ^ b) * 0x100000001b3ull;
    }
    return hash;
}

// The pixels are packed without row padding, so pixel (x, y) starts at byte (y * width + x) * 4. A
// width or height of 0 gives no bytes.
std::vector<std::uint8_t> Picture(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> pixel) {
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t i = 0; i < width * height; ++i) {
        bytes.insert(bytes.end(), pixel.begin(), pixel.end());
    }
    return bytes;
}

// Samples are taken at 0, 8, 16 and so on in both directions, so a side counts its length divided
// by 8, rounded up. A 9x9 picture gives 2 * 2 = 4 samples and a 16x8 one gives 2 * 1 = 2.
TEST(ScanoutSampleStatisticsTest, EveryEighthPixelOfEveryEighthRowIsSampled) {
    struct Case {
        const char* name;
        std::uint32_t width;
        std::uint32_t height;
        std::array<std::uint8_t, 4> pixel;
        std::uint64_t samples;
        std::uint64_t black;
        double mean;
    };
    // The cases fix the limit for black: bytes of 4 still count, while a single colour byte of 5
    // does not. The mean is taken over the three colour bytes, so {0, 0, 5} gives 5 / 3 and {10,
    // 20, 30} gives 20.
    const std::vector<Case> cases{
        {"1x1", 1, 1, {10, 20, 30, 255}, 1, 0, 20.0},   {"9x9", 9, 9, {4, 4, 4, 0}, 4, 4, 4.0},
        {"black 16x8", 16, 8, {0, 0, 0, 0}, 2, 2, 0.0}, {"one byte bright", 8, 8, {0, 0, 5, 0}, 1, 0, 5.0 / 3.0},
        {"empty", 0, 0, {1, 2, 3, 4}, 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScanoutSampleStatistics s = SampleScanout(Picture(c.width, c.height, c.pixel), c.width, c.height);
        EXPECT_EQ(s.samples, c.samples);
        EXPECT_EQ(s.black, c.black);
        EXPECT_DOUBLE_EQ(s.meanRgb, c.mean);
        std::vector<std::uint8_t> sampled;
        for (std::uint64_t i = 0; i < c.samples; ++i) {
            // Three bytes a sample go into the hash; the fourth is left out, so a change of alpha
            // alone does not alter it.
            sampled.insert(sampled.end(), c.pixel.begin(), c.pixel.begin() + 3);
        }
        EXPECT_EQ(s.hash, Fnv1a(sampled));
    }
    // Only the sampled pixels count: a bright pixel at (1, 1) of a black 9x9 picture is not seen, one at
    // (8, 8) is.
    std::vector<std::uint8_t> picture = Picture(9, 9, {0, 0, 0, 0});
    picture[(1 * 9 + 1) * 4] = 200;
    EXPECT_EQ(SampleScanout(picture, 9, 9).black, 4u);
    // This is byte (72 + 8) * 4 = 320 of 324, the start of the last pixel. Both coordinates are
    // multiples of 8, so one of the four samples stops being black.
    picture[(8 * 9 + 8) * 4] = 200;
    EXPECT_EQ(SampleScanout(picture, 9, 9).black, 3u);
    // Fewer bytes than the picture needs: nothing is read.
    EXPECT_EQ(SampleScanout(std::vector<std::uint8_t>(10), 9, 9).samples, 0u);
}

// The statistics see bytes in memory order and know nothing of the format. Both pictures average
// (200 + 40 + 0) / 3 = 80, but the swapped bytes change the hash, so hashes compare only between
// pictures of the same channel order.
TEST(ScanoutSampleStatisticsTest, BgraAndRgbaOfOnePictureShareBlackAndMeanButNotTheHash) {
    const ScanoutSampleStatistics rgba = SampleScanout(Picture(16, 16, {200, 40, 0, 255}), 16, 16);
    const ScanoutSampleStatistics bgra = SampleScanout(Picture(16, 16, {0, 40, 200, 255}), 16, 16);
    EXPECT_EQ(rgba.black, bgra.black);
    EXPECT_DOUBLE_EQ(rgba.meanRgb, bgra.meanRgb);
    EXPECT_NE(rgba.hash, bgra.hash);
}

// The default stream format keeps six significant digits, hence 33.3333 and 1.23457e+06. The hash
// is an integer and prints in full, here up to the largest 64-bit value, and the flag prints as 1
// or 0.
TEST(ScanoutSampleStatisticsTest, ARowPrintsTheMeanInTheStreamsDefaultFormat) {
    std::ostringstream out;
    Frelk::WriteScanoutProbeRow(out, {7, 1, 9, 9, true, {4, 1, 100.0 / 3.0, 42}});
    Frelk::WriteScanoutProbeRow(out, {8, 0, 1, 1, false, {1, 0, 1234567.0, 18446744073709551615ull}});
    EXPECT_EQ(out.str(), "7,1,9,9,1,4,1,33.3333,42\n8,0,1,1,0,1,0,1.23457e+06,18446744073709551615\n");
}

class VulkanScanoutProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_LAVAPIPE("frelk_vulkan_scanout_probe");
        librariesBefore_ = LoadedLibraries();
        // The present layout comes from the swapchain extension, so the device must be asked for
        // it although no swapchain is created.
        device_.emplace(HeadlessDeviceOptions{.synchronizationValidation = true, .presentLayouts = true});
        PinLibrariesLoadedSince(librariesBefore_);
        ASSERT_TRUE(device_->Valid());
        commands_.emplace(*device_);
        queue_.Bind(device_->Device());
        path_ = folder_.File("probe.csv");
        // The path is set here but takes effect at Initialize, which each test calls itself and
        // can precede with another path.
        environment_.Set("KESTROWE_VULKAN_SCANOUT_PROBE", path_);
    }
    void TearDown() override {
        // The device is still empty if SetUp ended at the lavapipe requirement, and then there is
        // nothing to release.
        if (!device_) {
            return;
        }
        // Some tests have already shut the probe down, so a second call must do no harm. It comes
        // before DestroyAll so that a buffer it may still hand to the queue is destroyed while the
        // device exists.
        probe_.Shutdown();
        for (HeadlessImage& image : images_) {
            DestroyHeadlessImage(*device_, image);
        }
        // Destroying the queue's contents at once is allowed only when the GPU no longer uses
        // them, hence the wait.
        vkDeviceWaitIdle(device_->Device());
        queue_.DestroyAll();
        queue_.Bind(VK_NULL_HANDLE);
        commands_.reset();
        device_.reset();
        PinLibrariesLoadedSince(librariesBefore_);
    }

    // An image of one colour resting in the present layout.
    VkImage PresentedImage(VkFormat format, VkExtent2D extent, VkClearColorValue color) {
        images_.push_back(MakeHeadlessImage(
            *device_, format, extent,
            VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
            VK_IMAGE_ASPECT_COLOR_BIT));
        const VkImage image = images_.back().image;
        commands_->Submit([&](VkCommandBuffer cmd) {
            const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            VkImageMemoryBarrier barrier{};
            barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
            barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            // The undefined old layout discards the contents, which is fine because the clear
            // overwrites the whole image.
            barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
            barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.image = image;
            barrier.subresourceRange = range;
            vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr,
                                 0, nullptr, 1, &barrier);
            vkCmdClearColorImage(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &color, 1, &range);
            // The same barrier is reused for the way out. It makes the clear's write available
            // before the layout changes, and without it the later copy could read stale pixels.
            barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            barrier.dstAccessMask = 0;
            barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
            barrier.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
            vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0,
                                 nullptr, 0, nullptr, 1, &barrier);
        });
        return image;
    }

    void Record(VkImage image, VkFormat format, VkExtent2D extent, std::uint32_t slot, std::uint64_t frame) {
        // The slot number also serves as the image index, and only slot 0 is flagged as natively
        // presented, so a row's second and fifth columns reveal its slot.
        commands_->Submit(
            [&](VkCommandBuffer cmd) { probe_.Record(cmd, image, format, extent, slot, slot, frame, slot == 0); });
    }

    // The file is read again from its start at each call. The tests call this after Shutdown, when
    // the pending rows have been written.
    std::vector<std::string> Lines() const {
        std::ifstream in(path_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    std::set<std::string> librariesBefore_;
    vuri_test::TempDir folder_;
    std::string path_;
    ScopedEnvironment environment_;
    std::optional<HeadlessLavapipeDevice> device_;
    std::optional<HeadlessCommands> commands_;
    Frelk::VulkanReleaseQueue queue_;
    // Declared after the queue it is built on, so it is destroyed before it.
    Frelk::VulkanScanoutProbe probe_{queue_};
    std::vector<HeadlessImage> images_;
};

constexpr const char* kHeader = "frame,image,width,height,native_presented,samples,black,mean_rgb,hash";

TEST_F(VulkanScanoutProbeTest, ShutdownWritesBothPendingRowsInSlotOrder) {
    probe_.Initialize(device_->PhysicalDevice(), device_->Device(), 2);
    ASSERT_TRUE(probe_.Enabled());
    const VkImage gray = PresentedImage(VK_FORMAT_R8G8B8A8_UNORM, {9, 9}, {{0.2f, 0.2f, 0.2f, 1.0f}});
    const VkImage black = PresentedImage(VK_FORMAT_B8G8R8A8_UNORM, {16, 8}, {{0.0f, 0.0f, 0.0f, 1.0f}});
    // Slot 1 is recorded first and with the lower frame number, so slot order and recording order
    // differ and the file shows which one Shutdown follows.
    Record(black, VK_FORMAT_B8G8R8A8_UNORM, {16, 8}, 1, 12);
    Record(gray, VK_FORMAT_R8G8B8A8_UNORM, {9, 9}, 0, 13);
    probe_.Shutdown();
    // 0.2 * 255 = 51. The 9x9 picture has 4 samples of 3 bytes, so 12 bytes are hashed; the 16x8
    // one has 2 samples, so 6.
    const std::uint64_t grayHash = Fnv1a(std::vector<std::uint8_t>(12, 51));
    const std::uint64_t blackHash = Fnv1a(std::vector<std::uint8_t>(6, 0));
    EXPECT_EQ(Lines(), (std::vector<std::string>{kHeader, "13,0,9,9,1,4,0,51," + std::to_string(grayHash),
                                                 "12,1,16,8,0,2,2,0," + std::to_string(blackHash)}));
}

TEST_F(VulkanScanoutProbeTest, ALargerPictureReplacesTheSlotsBufferAndASmallerOneKeepsIt) {
    probe_.Initialize(device_->PhysicalDevice(), device_->Device(), 2);
    const VkClearColorValue white{{1.0f, 1.0f, 1.0f, 1.0f}};
    const VkImage small = PresentedImage(VK_FORMAT_R8G8B8A8_SRGB, {8, 8}, white);
    const VkImage large = PresentedImage(VK_FORMAT_R8G8B8A8_SRGB, {32, 16}, white);
    Record(small, VK_FORMAT_R8G8B8A8_SRGB, {8, 8}, 0, 1);
    // Consume turns the finished copy into a row and frees the slot for the next Record.
    probe_.Consume(0);
    const VkBuffer first = probe_.Slots()[0].buffer;
    EXPECT_EQ(probe_.Slots()[0].capacity, 8u * 8u * 4u);
    Record(large, VK_FORMAT_R8G8B8A8_SRGB, {32, 16}, 0, 2);
    probe_.Consume(0);
    const VkBuffer second = probe_.Slots()[0].buffer;
    EXPECT_EQ(probe_.Slots()[0].capacity, 32u * 16u * 4u);
    // 32 * 16 * 4 = 2048 bytes do not fit into the first buffer's 256, so it was replaced and
    // handed to the release queue.
    EXPECT_EQ(queue_.Pending<VkBuffer>(), 1u);  // the first buffer waits for its slot's fence
    Record(small, VK_FORMAT_R8G8B8A8_SRGB, {8, 8}, 0, 3);
    probe_.Consume(0);
    // The small picture needs 256 of the 2048 bytes, so neither the buffer nor its capacity
    // changes.
    EXPECT_EQ(probe_.Slots()[0].buffer, second);
    EXPECT_EQ(probe_.Slots()[0].capacity, 32u * 16u * 4u);
    EXPECT_NE(first, VK_NULL_HANDLE);
    probe_.Shutdown();
    const std::vector<std::string> written = Lines();
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(written[1].rfind("1,0,8,8,1,1,0,255,", 0), 0u) << written[1];
    EXPECT_EQ(written[2].rfind("2,0,32,16,1,8,0,255,", 0), 0u) << written[2];
    // The buffer is still the large one, but the row must describe the 8x8 picture: one sample,
    // where 32x16 gives 4 * 2 = 8.
    EXPECT_EQ(written[3].rfind("3,0,8,8,1,1,0,255,", 0), 0u) << written[3];
}

TEST_F(VulkanScanoutProbeTest, AnotherFormatAnEmptyExtentOrASlotOutOfRangeIsNotProbed) {
    probe_.Initialize(device_->PhysicalDevice(), device_->Device(), 2);
    const VkImage packed = PresentedImage(VK_FORMAT_A2B10G10R10_UNORM_PACK32, {8, 8}, {{1.0f, 0.0f, 0.0f, 1.0f}});
    const VkImage plain = PresentedImage(VK_FORMAT_R8G8B8A8_UNORM, {8, 8}, {{1.0f, 0.0f, 0.0f, 1.0f}});
    // This format packs 10-bit channels into one word, so its bytes are not whole colour channels
    // and cannot be sampled as such.
    Record(packed, VK_FORMAT_A2B10G10R10_UNORM_PACK32, {8, 8}, 0, 1);
    // The image itself is valid; only the extent passed to the probe has no width.
    Record(plain, VK_FORMAT_R8G8B8A8_UNORM, {0, 8}, 1, 2);
    commands_->Submit([&](VkCommandBuffer cmd) {
        // Slot 2 lies just past the two slots the probe was initialised with. The direct call
        // keeps the image index at a valid 0, so the slot alone is out of range.
        probe_.Record(cmd, plain, VK_FORMAT_R8G8B8A8_UNORM, {8, 8}, 2, 0, 3, false);
    });
    probe_.Shutdown();
    // The header stands alone: none of the three calls left a pending row for Shutdown to write.
    EXPECT_EQ(Lines(), std::vector<std::string>{kHeader});
}

TEST_F(VulkanScanoutProbeTest, AnUnsetOrEmptyPathLeavesItOffAndAnUnopenableOneFails) {
    environment_.Set("KESTROWE_VULKAN_SCANOUT_PROBE", "");
    probe_.Initialize(device_->PhysicalDevice(), device_->Device(), 2);
    EXPECT_FALSE(probe_.Enabled());
    EXPECT_TRUE(probe_.Slots().empty());
    environment_.Set("KESTROWE_VULKAN_SCANOUT_PROBE", folder_.Unreachable("probe.csv").string());
    try {
        // The same probe is initialised again after having stayed off, and this time the call has
        // to throw; reaching the next line is the failure.
        probe_.Initialize(device_->PhysicalDevice(), device_->Device(), 2);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Cannot open Vulkan scanout probe output");
    }
    // A failed Initialize leaves the probe off, not half started, so the Shutdown in TearDown can
    // still run.
    EXPECT_FALSE(probe_.Enabled());
}

}  // namespace
}  // namespace wexor::test::vulkan
