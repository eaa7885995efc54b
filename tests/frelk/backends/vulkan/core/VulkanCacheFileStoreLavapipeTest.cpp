// The cache file store over a headless lavapipe device, without the renderer, with the validation layer
// on (every message fails the test, objects left alive at the device's end included). A store at the end
// of a run that cannot write its file never throws: it says why, and whatever stood in the file's place
// stays as it was. The pipeline cache it made goes through the release queue.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/backends/vulkan/core/VulkanCacheFileStore.h"
#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/NriPicaPipelineBridge.h"
#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"
#include "tests/frelk/vulkan/support/LogCapture.h"
#include "tests/support/Isolated.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/vuri/support/TempDir.h"

namespace wexor::test::vulkan {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;

TEST(VulkanCacheFileStoreLavapipeTest, AStoreThatCannotWriteSaysWhyAndLeavesWhatStoodInItsPlace) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_cache_file_store");
    const HeadlessLavapipeDevice device;
    ASSERT_TRUE(device.Valid());
    const vuri_test::TempDir folder;
    const fs::path file = folder.Path() / "pipeline_cache.bin";
    const struct {
        const char* name;
        // Called between the cache's creation and its store.
        std::function<void(ScopedEnvironment&)> block;
        std::string warning;
        bool folderStays;
    } cases[] = {
        {"a folder in the file's place", [&](ScopedEnvironment&) { fs::create_directories(file / "inside"); },
         "warning WEXOR Vulkan pipeline cache: ", true},
        {"a cache folder that cannot be named",
         [](ScopedEnvironment& environment) { environment.Set("KESTROWE_RENDERER_CACHE_DIR", "cache/wexor"); },
         "warning WEXOR Vulkan pipeline caches were not stored: KESTROWE_RENDERER_CACHE_DIR must be absolute", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(file);
        ScopedEnvironment environment;
        environment.Set("KESTROWE_RENDERER_CACHE_DIR", folder.Path().string());
        Frelk::VulkanReleaseQueue releaseQueue;
        releaseQueue.Bind(device.Device());
        Frelk::Wexor::NriInteropContext interop;
        Frelk::Wexor::NriPicaPipelineBridge bridge;
        Frelk::VulkanCacheFileStore store(releaseQueue, interop, bridge);
        store.Attach(device.PhysicalDevice(), device.Device());
        const LogCapture log;
        store.CreatePipelineCache();
        ASSERT_NE(store.PipelineCache(), VK_NULL_HANDLE);
        c.block(environment);
        EXPECT_NO_THROW(store.StorePipelineCaches());
        store.DestroyPipelineCache();
        EXPECT_EQ(store.PipelineCache(), VK_NULL_HANDLE);
        const std::vector<std::string> lines = log.LinesContaining("pipeline cache");
        EXPECT_THAT(lines, ElementsAre("info WEXOR Vulkan pipeline cache: new", testing::StartsWith(c.warning)));
        EXPECT_FALSE(fs::is_regular_file(file));
        EXPECT_EQ(fs::is_directory(file / "inside"), c.folderStays);
    }
}

}  // namespace
}  // namespace wexor::test::vulkan
