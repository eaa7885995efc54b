// The backend's choices over what a driver offers, against made-up offers: swapchain format, present
// mode, extent and image count, memory types, the sampler a texture's state asks for and the layout
// transitions textures go through.
#include "frelk/backends/vulkan/VulkanChoiceRules.h"

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace wexor::test {
namespace {

namespace Rules = Frelk::VulkanRules;

TEST(VulkanChoiceRules, SurfaceFormatPrefersUnormBgraInTheSrgbColourSpaceElseTakesTheFirst) {
    const VkSurfaceFormatKHR srgb = {VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    const VkSurfaceFormatKHR unorm = {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    const VkSurfaceFormatKHR unormOtherSpace = {VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_DISPLAY_P3_NONLINEAR_EXT};
    const VkSurfaceFormatKHR rgba = {VK_FORMAT_R8G8B8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    struct Case {
        std::vector<VkSurfaceFormatKHR> offered;
        VkSurfaceFormatKHR chosen;
    };
    // BGRA UNORM in the sRGB colour space wins wherever it stands in the list. In the second case
    // the same format in another colour space is passed over. In the third nothing matches on both
    // fields, so the first entry is taken, even though the second has the right colour space.
    const std::vector<Case> cases = {
        {{srgb, unorm}, unorm},
        {{unormOtherSpace, rgba, unorm}, unorm},
        {{unormOtherSpace, rgba}, unormOtherSpace},
        {{rgba}, rgba},
    };
    for (const Case& c : cases) {
        const VkSurfaceFormatKHR chosen = Rules::ChooseSurfaceFormat(c.offered);
        // Compared field by field because the Vulkan struct has no equality operator.
        EXPECT_EQ(chosen.format, c.chosen.format);
        EXPECT_EQ(chosen.colorSpace, c.chosen.colorSpace);
    }
}

TEST(VulkanChoiceRules, PresentModeIsFifoWithVsyncElseTheFastestOffered) {
    const VkPresentModeKHR immediate = VK_PRESENT_MODE_IMMEDIATE_KHR;
    const VkPresentModeKHR mailbox = VK_PRESENT_MODE_MAILBOX_KHR;
    const VkPresentModeKHR fifo = VK_PRESENT_MODE_FIFO_KHR;
    struct Case {
        std::vector<VkPresentModeKHR> offered;
        bool vsync;
        VkPresentModeKHR chosen;
    };
    // Vsync gives FIFO even when the list does not contain it, as in the second case; Vulkan
    // requires surfaces to support that mode. Without vsync the preference is immediate, then
    // mailbox, then FIFO, whatever the order offered: FIFO stands first in the third list and
    // still loses.
    const std::vector<Case> cases = {
        {{fifo, mailbox, immediate}, true, fifo},
        {{immediate}, true, fifo},
        {{fifo, mailbox, immediate}, false, immediate},
        {{fifo, mailbox}, false, mailbox},
        {{fifo}, false, fifo},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rules::ChoosePresentMode(c.offered, c.vsync), c.chosen)
            << "vsync " << c.vsync << ", " << c.offered.size() << " modes";
    }
}

TEST(VulkanChoiceRules, ExtentIsTheSurfacesUnlessItLeavesItToTheWindowWithinTheLimits) {
    VkSurfaceCapabilitiesKHR capabilities{};
    capabilities.minImageExtent = {64, 48};
    capabilities.maxImageExtent = {1024, 768};
    // A real current extent is binding, so the 1280 x 720 window passed below has no influence on
    // the result.
    capabilities.currentExtent = {800, 600};
    VkExtent2D extent = Rules::ChooseExtent(capabilities, 1280, 720);
    EXPECT_EQ(extent.width, 800u);
    EXPECT_EQ(extent.height, 600u);

    // The largest 32-bit value in both fields is how Vulkan says that the swapchain decides the
    // surface's size. Only then is the window size used.
    capabilities.currentExtent = {std::numeric_limits<std::uint32_t>::max(), std::numeric_limits<std::uint32_t>::max()};
    struct Case {
        VkExtent2D window;
        VkExtent2D chosen;
    };
    // Each axis is clamped by itself: 1280 falls to 1024 while 720 stays, and 10 rises to 64 while
    // 500 stays. A window of size zero still gives the minimum extent, 64 x 48.
    for (const Case& c : std::vector<Case>{{{1280, 720}, {1024, 720}}, {{10, 500}, {64, 500}}, {{0, 0}, {64, 48}}}) {
        extent = Rules::ChooseExtent(capabilities, c.window.width, c.window.height);
        EXPECT_EQ(extent.width, c.chosen.width);
        EXPECT_EQ(extent.height, c.chosen.height);
    }
}

TEST(VulkanChoiceRules, ImageCountIsOneAboveTheMinimumWithinAnyMaximum) {
    struct Case {
        std::uint32_t minimum;
        std::uint32_t maximum;
        std::uint32_t chosen;
    };
    // A maximum of 0 means no limit in Vulkan, so {2, 0} gives 3 and is not cut down to 0. With
    // {3, 3} the extra image does not fit and the count stays 3; {3, 8} has room for 4.
    for (const Case& c : std::vector<Case>{{2, 0, 3}, {3, 3, 3}, {3, 8, 4}, {1, 2, 2}}) {
        VkSurfaceCapabilitiesKHR capabilities{};
        capabilities.minImageCount = c.minimum;
        capabilities.maxImageCount = c.maximum;
        EXPECT_EQ(Rules::ChooseImageCount(capabilities), c.chosen) << c.minimum << "/" << c.maximum;
    }
}

// Builds a driver's memory table in which the entry at position i is the type selected by bit i of
// a typeBits mask. The Vulkan array has a fixed length of 32, so the list must not be longer. Heap
// indices stay 0.
VkPhysicalDeviceMemoryProperties MemoryTypes(const std::vector<VkMemoryPropertyFlags>& flags) {
    VkPhysicalDeviceMemoryProperties properties{};
    properties.memoryTypeCount = static_cast<std::uint32_t>(flags.size());
    for (std::size_t i = 0; i < flags.size(); ++i) {
        properties.memoryTypes[i].propertyFlags = flags[i];
    }
    return properties;
}

constexpr VkMemoryPropertyFlags kLocal = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
constexpr VkMemoryPropertyFlags kVisible = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
constexpr VkMemoryPropertyFlags kCoherent = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
constexpr VkMemoryPropertyFlags kCached = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;

TEST(VulkanChoiceRules, MemoryTypeIsTheLowestAllowedTypeWithEveryRequiredFlag) {
    // Type 0 is device-local only, type 1 visible and coherent, type 2 all three, and type 3
    // visible, coherent and cached.
    const VkPhysicalDeviceMemoryProperties properties =
        MemoryTypes({kLocal, kVisible | kCoherent, kLocal | kVisible | kCoherent, kVisible | kCoherent | kCached});
    struct Case {
        std::uint32_t typeBits;
        VkMemoryPropertyFlags required;
        std::uint32_t chosen;
    };
    // The mask decides before the flags do: 0xE excludes type 0, so a device-local request lands
    // on type 2, and 0x8 leaves only type 3 although types 1 and 2 are visible too. Requiring no
    // flags takes the first allowed type.
    const std::vector<Case> cases = {
        {0xF, kLocal, 0}, {0xE, kLocal, 2}, {0xF, kVisible | kCoherent, 1}, {0x8, kVisible, 3}, {0xF, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rules::FindMemoryType(properties, c.typeBits, c.required), c.chosen) << std::hex << c.typeBits;
    }
    // Three ways to find nothing: types 0 and 1 each have just one of the two flags, while type 2,
    // which has both, is masked out; an empty mask allows no type even when nothing is required;
    // and no type here has the protected flag.
    for (const auto& [typeBits, required] : std::vector<std::pair<std::uint32_t, VkMemoryPropertyFlags>>{
             {0x3, kLocal | kVisible}, {0x0, 0}, {0xF, VK_MEMORY_PROPERTY_PROTECTED_BIT}}) {
        try {
            Rules::FindMemoryType(properties, typeBits, required);
            ADD_FAILURE() << "found a type for " << std::hex << typeBits;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Vulkan memory type was not found");
        }
    }
}

TEST(VulkanChoiceRules, ReadbackPrefersCachedCoherentThenCachedThenCoherentMemory) {
    struct Case {
        std::vector<VkMemoryPropertyFlags> types;
        std::uint32_t typeBits;
        std::uint32_t chosen;
    };
    // In the second case cached memory beats coherent memory, so the chosen type may lack
    // coherence, and the mapped range then has to be invalidated before the CPU reads it. In the
    // third the mask hides the cached type, leaving the coherent one. In the last, cached and
    // coherent together win over an earlier type that is only cached.
    const std::vector<Case> cases = {
        // A cached coherent type wins over an earlier coherent-only one.
        {{kLocal, kVisible | kCoherent, kVisible | kCoherent | kCached}, 0x7, 2},
        {{kVisible | kCoherent, kVisible | kCached}, 0x3, 1},
        {{kVisible | kCoherent, kVisible | kCached}, 0x1, 0},
        {{kVisible | kCached, kVisible | kCoherent | kCached}, 0x3, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rules::FindReadbackMemoryType(MemoryTypes(c.types), c.typeBits), c.chosen);
    }
    try {
        // Mask 0x3 allows the device-local type and the one that is merely visible. The coherent
        // type at index 2 would do, but it is masked out, so the search has to throw.
        Rules::FindReadbackMemoryType(MemoryTypes({kLocal, kVisible, kVisible | kCoherent}), 0x3);
        ADD_FAILURE() << "host-visible memory without coherence or caching was taken";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Vulkan readback memory type was not found");
    }
}

TEST(VulkanChoiceRules, SamplerFollowsTheFilterAndWrapCodesWithLevelsClampedToTheUploadedOnes) {
    Frelk::RendererDuomar::NativeSamplerState state;
    state.min_filter = 5;
    state.mag_filter = 0;
    state.wrap_s = 2;
    state.wrap_t = 0;
    state.lod_bias = -0.5f;
    state.min_level = 1;
    // Higher than the uploaded data allows: with 9 levels the last one is level 8, so maxLod has
    // to come out as 8 and not 12.
    state.max_level = 12;
    VkSamplerCreateInfo info = Rules::SamplerCreateInfo(state, 9);
    EXPECT_EQ(info.minFilter, VK_FILTER_LINEAR);
    EXPECT_EQ(info.magFilter, VK_FILTER_NEAREST);
    // The mipmap mode comes from the minification code alone; the magnification code 0 does not
    // turn it to nearest.
    EXPECT_EQ(info.mipmapMode, VK_SAMPLER_MIPMAP_MODE_LINEAR);
    EXPECT_EQ(info.addressModeU, VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT);
    EXPECT_EQ(info.addressModeV, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE);
    // The third axis stays at repeat although the two wrap codes above ask for mirroring and
    // clamping.
    EXPECT_EQ(info.addressModeW, VK_SAMPLER_ADDRESS_MODE_REPEAT);
    EXPECT_EQ(info.mipLodBias, -0.5f);
    EXPECT_EQ(info.minLod, 1.0f);
    EXPECT_EQ(info.maxLod, 8.0f);
    EXPECT_EQ(info.anisotropyEnable, VK_FALSE);
    EXPECT_EQ(info.compareEnable, VK_FALSE);
    EXPECT_EQ(info.borderColor, VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK);
    // Nothing uploaded yet: the range collapses to level 0.
    info = Rules::SamplerCreateInfo(state, 0);
    // The minimum level of 1 has to drop to 0 as well, or minLod would lie above maxLod, which
    // Vulkan does not allow.
    EXPECT_EQ(info.minLod, 0.0f);
    EXPECT_EQ(info.maxLod, 0.0f);

    struct Filter {
        std::uint8_t code;
        VkFilter filter;
        VkSamplerMipmapMode mip;
    };
    // Codes 1, 3 and 5 filter linearly within a level, and only 4 and 5 blend between levels. The
    // unknown codes 6 and 255 fall back to nearest for both, so a bad value still gives a valid
    // sampler.
    const std::vector<Filter> filters = {
        {0, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST},
        {1, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_NEAREST},
        {2, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST},
        {3, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_NEAREST},
        {4, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_LINEAR},
        {5, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR},
        {6, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST},
        {255, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST},
    };
    for (const Filter& f : filters) {
        state.min_filter = state.mag_filter = f.code;
        // The same number is reused as a wrap code, which lets the loop also check that codes
        // above 2 fall back to repeat.
        state.wrap_s = state.wrap_t = f.code;
        info = Rules::SamplerCreateInfo(state, 1);
        EXPECT_EQ(info.minFilter, f.filter) << int(f.code);
        EXPECT_EQ(info.magFilter, f.filter) << int(f.code);
        EXPECT_EQ(info.mipmapMode, f.mip) << int(f.code);
        if (f.code > 2) {
            EXPECT_EQ(info.addressModeU, VK_SAMPLER_ADDRESS_MODE_REPEAT) << int(f.code);
        }
    }
}

TEST(VulkanChoiceRules, OnlyTheThreeTextureLayoutTransitionsAreSupported) {
    const VkImageLayout undefined = VK_IMAGE_LAYOUT_UNDEFINED;
    const VkImageLayout transfer = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    const VkImageLayout shaderRead = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    // Nothing has to be waited for or made visible, because leaving the undefined layout discards
    // the old contents; hence no source access.
    Rules::LayoutBarrier barrier = Rules::LayoutTransitionBarrier(undefined, transfer);
    EXPECT_EQ(barrier.sourceStage, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT);
    EXPECT_EQ(barrier.sourceAccess, 0u);
    EXPECT_EQ(barrier.destinationStage, VK_PIPELINE_STAGE_TRANSFER_BIT);
    EXPECT_EQ(barrier.destinationAccess, VK_ACCESS_TRANSFER_WRITE_BIT);
    // Makes the upload's writes visible to texture reads in the fragment shader. The destination
    // covers that stage alone, so sampling the image in another stage would need a wider barrier.
    barrier = Rules::LayoutTransitionBarrier(transfer, shaderRead);
    EXPECT_EQ(barrier.sourceStage, VK_PIPELINE_STAGE_TRANSFER_BIT);
    EXPECT_EQ(barrier.sourceAccess, VK_ACCESS_TRANSFER_WRITE_BIT);
    EXPECT_EQ(barrier.destinationStage, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    EXPECT_EQ(barrier.destinationAccess, VK_ACCESS_SHADER_READ_BIT);
    // For an image that becomes readable without an upload; its contents are undefined until
    // something writes them.
    barrier = Rules::LayoutTransitionBarrier(undefined, shaderRead);
    EXPECT_EQ(barrier.sourceStage, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT);
    EXPECT_EQ(barrier.destinationAccess, VK_ACCESS_SHADER_READ_BIT);

    // A sampled texture cannot go back for another upload through this rule, since shader-read to
    // transfer is refused. Going from a layout to itself is refused as well, as is the general
    // layout. An unsupported pair throws and is not given a catch-all barrier.
    for (const auto& [from, to] :
         std::vector<std::pair<VkImageLayout, VkImageLayout>>{{transfer, undefined},
                                                              {shaderRead, transfer},
                                                              {shaderRead, undefined},
                                                              {undefined, undefined},
                                                              {undefined, VK_IMAGE_LAYOUT_GENERAL}}) {
        try {
            Rules::LayoutTransitionBarrier(from, to);
            ADD_FAILURE() << from << " -> " << to << " was accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "unsupported WEXOR Vulkan image layout transition");
        }
    }
}

}  // namespace
}  // namespace wexor::test
