// The NRI scanout pass at the backend's start-up on lavapipe: it comes up with the swapchain pipelines, so the
// start-up log has no scanout line; switched off, the line names the switch. One process per entry
// (scanout_startup.cmake).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/frelk/vulkan/support/LogCapture.h"
#include "tests/frelk/vulkan/support/VulkanBackendFixture.h"
#include "tests/support/Isolated.h"

namespace wexor::test::vulkan {
namespace {

class NriPicaScanoutStartupTest : public VulkanBackendTest {};

TEST_F(NriPicaScanoutStartupTest, ComesUpOnLavapipe) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_nri_scanout_startup");
    LogCapture log;
    MakeVulkanBackend().Init();
    EXPECT_THAT(log.Lines(), testing::Contains("info WEXOR Vulkan NRI v180 interop enabled"));
    EXPECT_THAT(log.LinesContaining("NRI PICA scanout"), testing::IsEmpty());
}

TEST_F(NriPicaScanoutStartupTest, SwitchedOffLogsItsReason) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_nri_scanout_switch");
    Environment().Set("WEXOR_GRAPHICS_NRI_SCANOUT", "0");
    LogCapture log;
    MakeVulkanBackend().Init();
    EXPECT_THAT(log.LinesContaining("NRI PICA scanout"),
                testing::ElementsAre("info WEXOR Vulkan NRI PICA scanout unavailable: NRI PICA scanout disabled by "
                                     "environment"));
}

}  // namespace
}  // namespace wexor::test::vulkan
