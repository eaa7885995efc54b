// The depth format choice over made-up format features: the first candidate that is both a depth
// attachment and sampleable, D32 without stencil first, and a clear error when none is.
#include "frelk/wexor/device/PicaDepthFormat.h"

#include <map>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace wexor::test {
namespace {

constexpr VkFormatFeatureFlags kAttachment = VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;
constexpr VkFormatFeatureFlags kSampled = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;

TEST(PicaDepthFormat, TakesTheFirstSampleableDepthAttachmentFormat) {
    struct Case {
        std::map<VkFormat, VkFormatFeatureFlags> features;
        VkFormat chosen;
    };
    const std::vector<Case> cases = {
        {{{VK_FORMAT_D32_SFLOAT, kAttachment | kSampled}, {VK_FORMAT_D24_UNORM_S8_UINT, kAttachment | kSampled}},
         VK_FORMAT_D32_SFLOAT},
        {{{VK_FORMAT_D32_SFLOAT, kAttachment}, {VK_FORMAT_D32_SFLOAT_S8_UINT, kAttachment | kSampled}},
         VK_FORMAT_D32_SFLOAT_S8_UINT},
        {{{VK_FORMAT_D32_SFLOAT, kSampled}, {VK_FORMAT_D24_UNORM_S8_UINT, kAttachment | kSampled}},
         VK_FORMAT_D24_UNORM_S8_UINT},
    };
    for (const Case& c : cases) {
        const VkFormat chosen = Frelk::Wexor::FindPicaDepthFormat([&](VkFormat format) {
            const auto found = c.features.find(format);
            return found == c.features.end() ? VkFormatFeatureFlags{0} : found->second;
        });
        EXPECT_EQ(chosen, c.chosen);
    }
    try {
        Frelk::Wexor::FindPicaDepthFormat([](VkFormat) { return kAttachment; });
        ADD_FAILURE() << "a depth format that cannot be sampled was chosen";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Vulkan device has no sampleable depth attachment format");
    }
}

}  // namespace
}  // namespace wexor::test
