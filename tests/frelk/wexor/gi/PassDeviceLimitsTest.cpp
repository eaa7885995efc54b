// What the diffuse GI pass asks of a device, tried on made-up limits (lavapipe's differ from a real
// device's): the storage-buffer count and the output formats' storage feature, the buffer range the
// planned buffers need at 2048 x 2048, the parameter upload at a 4096-byte uniform alignment, and the
// dispatch size of the larger of the work and output grids.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frelk/wexor/gi/pass/PassDeviceLimits.h"

namespace {

using namespace Frelk::Renderer::DiffuseGi;

// Limits that satisfy the checks below, so that a test can tighten one and know which check it
// trips. Fields not set here are zero from the value initialisation, so a check that begins to
// read another limit sees 0 until it is given a value here.
VkPhysicalDeviceLimits Generous() {
    VkPhysicalDeviceLimits limits{};
    limits.maxPerStageDescriptorStorageBuffers = 14;
    limits.maxStorageBufferRange = 0xFFFFFFFFu;
    limits.minUniformBufferOffsetAlignment = 256;
    limits.maxComputeWorkGroupCount[0] = limits.maxComputeWorkGroupCount[1] = 65535;
    return limits;
}

// The binding count is tested before the formats: 13 buffers with two sampled-only formats must
// report the buffers. 14 is itself enough, and either format lacking the storage bit is enough to
// fail.
TEST(PassDeviceLimits, BindingsComeBeforeTheStorageImageFeatures) {
    constexpr VkFormatFeatureFlags kStorage = VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
    constexpr VkFormatFeatureFlags kSampled = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
    struct Case {
        std::uint32_t storageBuffers;
        VkFormatFeatureFlags j;
        VkFormatFeatureFlags a;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {13, kStorage, kStorage, "the device binds fewer than 14 storage buffers per stage"},
        {13, kSampled, kSampled, "the device binds fewer than 14 storage buffers per stage"},
        {14, kSampled, kStorage, "the output formats are not storage images on this device"},
        {14, kStorage, kSampled, "the output formats are not storage images on this device"},
        {14, kStorage, kStorage, ""},
        {96, kStorage, kStorage, ""},
    };
    for (const Case& c : cases) {
        VkPhysicalDeviceLimits limits = Generous();
        limits.maxPerStageDescriptorStorageBuffers = c.storageBuffers;
        EXPECT_EQ(PassDeviceReason(limits, c.j, c.a), c.reason) << c.storageBuffers;
    }
}

// The buffer named is the first in plan order, not the largest. The hierarchy cells take 48 *
// 5586944 = 268173312 bytes and history A takes 64 * 2048 * 2048 = 268435456, both above the
// 134217728 limit, and the smaller hierarchy buffer is reported.
TEST(PassDeviceLimits, TheFirstBufferAboveTheStorageRangeIsNamed) {
    VkPhysicalDeviceLimits limits = Generous();
    limits.maxStorageBufferRange = 134217728;
    const PassExtent extent = MakeWorkScaleExtent(2048, 2048, 1);
    PassSettings settings = DefaultPassSettings();
    // Captures by reference, so each call plans again with the settings and limits as they stand
    // at that moment; the edits below rely on it.
    const auto plan = [&] { return PlanPassResources(extent, settings, {}, PassUniformAlignment(limits)); };
    // 48 bytes for each of 2048^2 + 1024^2 + 512^2 + 256^2 + 128^2 cells.
    EXPECT_EQ(plan()[PassResourceId::HierarchyCells].bytes,
              48ull * (2048 * 2048 + 1024 * 1024 + 512 * 512 + 256 * 256 + 128 * 128));
    EXPECT_EQ(PassStorageRangeReason(plan(), limits),
              "buffer 'hierarchy cells' exceeds the device's storage buffer range");
    // With the footprint and the cache both off the hierarchy is not used, which lets the next
    // oversized buffer come to the front.
    settings.gather.HierarchyFootprint = false;
    settings.gather.Cache = CacheMode::Off;
    // Stops the test here if the hierarchy is still in use, since the next expectation depends on
    // its buffers no longer being reported.
    ASSERT_FALSE(PassUsesHierarchy(settings));
    EXPECT_EQ(PassStorageRangeReason(plan(), limits), "buffer 'history A' exceeds the device's storage buffer range");
    // The limit is inclusive: a buffer of exactly the permitted range passes.
    limits.maxStorageBufferRange = 64u * 2048 * 2048;  // exactly history A
    EXPECT_EQ(PassStorageRangeReason(plan(), limits), "");
    // The uniform parameters buffer is not a storage buffer: a range below it names nothing for it.
    limits.maxStorageBufferRange = 16;
    // At a 16-byte range other buffers may well be named, so the test only requires that the
    // message does not mention the parameters.
    const PassResourcePlan small = PlanPassResources(MakeWorkScaleExtent(2, 2, 1), settings, {}, 256);
    EXPECT_EQ(PassStorageRangeReason(small, limits).find("parameters"), std::string::npos);
}

// The alignment used is never below 16, so a device reporting 1 still gets 16. The layout is built
// from the alignment alone, so the same blocks that fit in one update at 256 no longer fit when
// spaced for 4096.
TEST(PassDeviceLimits, AlignmentAndTheOneParameterUpload) {
    struct Case {
        VkDeviceSize alignment;
        std::uint32_t used;
        bool fits;
    };
    for (const Case& c : {Case{1, 16, true}, Case{16, 16, true}, Case{256, 256, true}, Case{4096, 4096, false}}) {
        VkPhysicalDeviceLimits limits = Generous();
        limits.minUniformBufferOffsetAlignment = c.alignment;
        EXPECT_EQ(PassUniformAlignment(limits), c.used);
        const PassParameterLayout layout = MakePassParameterLayout(PassUniformAlignment(limits));
        EXPECT_EQ(std::string(PassParameterLayoutReason(layout)),
                  c.fits ? "" : "parameter blocks exceed one command-stream update")
            << c.alignment << " gives " << layout.bytes << " bytes";
    }
}

// The group count is the extent divided by 8 and rounded up, and a limit equal to it passes: 640 /
// 8 = 80 and 360 / 8 = 45, while 641 needs 81.
TEST(PassDeviceLimits, DispatchesCoverTheLargerOfTheWorkAndOutputGrids) {
    struct Case {
        PassExtent extent;
        std::uint32_t groupsX;
        std::uint32_t groupsY;
        bool fits;
    };
    // At work scale 2 the work grid is 320 x 180 and needs just 40 x 23 groups. The last case
    // offers exactly that and must still fail, because the output grid needs 80 x 45.
    const std::vector<Case> cases = {
        {MakeWorkScaleExtent(640, 360, 1), 80, 45, true},
        {MakeWorkScaleExtent(640, 360, 1), 79, 45, false},
        {MakeWorkScaleExtent(640, 360, 1), 80, 44, false},
        {MakeWorkScaleExtent(641, 360, 1), 80, 45, false},  // 81 groups
        {MakeWorkScaleExtent(640, 360, 2), 80, 45, true},   // the 640 x 360 output counts
        {MakeWorkScaleExtent(640, 360, 2), 40, 23, false},
    };
    for (const Case& c : cases) {
        VkPhysicalDeviceLimits limits = Generous();
        limits.maxComputeWorkGroupCount[0] = c.groupsX;
        limits.maxComputeWorkGroupCount[1] = c.groupsY;
        EXPECT_EQ(std::string(PassDispatchReason(c.extent, limits)),
                  c.fits ? "" : "extent exceeds the device's dispatch limits")
            << c.extent.width << " x " << c.extent.height << " at " << c.extent.workScale << " in " << c.groupsX
            << " x " << c.groupsY;
    }
}

}  // namespace
