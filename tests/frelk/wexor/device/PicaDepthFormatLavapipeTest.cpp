// The depth format choice on a real device: lavapipe can render into and sample D32 without stencil,
// which is preferred.
#include <gtest/gtest.h>

#include "frelk/wexor/device/PicaDepthFormat.h"
#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"
#include "tests/support/Isolated.h"

namespace wexor::test {
namespace {

TEST(PicaDepthFormatLavapipe, ChoosesTheStencilLessD32) {
    WEXOR_REQUIRE_ISOLATED("frelk_device_depth_format_lavapipe");
    vulkan::HeadlessLavapipeDevice device;
    ASSERT_TRUE(device.Valid());
    EXPECT_EQ(Frelk::Wexor::FindPicaDepthFormat(device.PhysicalDevice()), VK_FORMAT_D32_SFLOAT);
}

}  // namespace
}  // namespace wexor::test
