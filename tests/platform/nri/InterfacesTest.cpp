// The device over lavapipe: the tables offered by name, the zeroed answer for every other name, and the
// device description read from the physical device.
#include <vulkan/vulkan.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/nri/support/NriTestDevice.h"

namespace wexor::test::nri {
namespace {

using namespace ::nri;
using NriLavapipeInterfaces = NriLavapipeTest;

bool AllZero(const void* table, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(table);
    return std::all_of(bytes, bytes + size, [](std::uint8_t byte) { return byte == 0; });
}

TEST_F(NriLavapipeInterfaces, OffersTheCoreAndWrapperTablesAndZeroesAnyOther) {
    CoreInterface core{};
    ASSERT_EQ(nriGetInterface(nri->Device(), "CoreInterface", sizeof(core), &core), Result::SUCCESS);
    EXPECT_NE(core.CmdBarrier, nullptr);
    EXPECT_NE(core.CreateComputePipeline, nullptr);
    WrapperVKInterface wrapper{};
    ASSERT_EQ(nriGetInterface(nri->Device(), "WrapperVKInterface", sizeof(wrapper), &wrapper), Result::SUCCESS);
    EXPECT_NE(wrapper.CreateTextureVK, nullptr);

    struct Case {
        const char* name;
        std::size_t size;
    };
    const Case refused[] = {
        {"UpscalerInterface", sizeof(UpscalerInterface)},
        {"SwapChainInterface", 64},
        {"coreinterface", sizeof(CoreInterface)},
        {"CoreInterface", sizeof(CoreInterface) - 8},  // a table of another layout
    };
    for (const Case& c : refused) {
        std::vector<std::uint8_t> table(c.size, 0xAB);
        EXPECT_NE(nriGetInterface(nri->Device(), c.name, c.size, table.data()), Result::SUCCESS) << c.name;
        EXPECT_TRUE(AllZero(table.data(), table.size())) << c.name;
    }
}

TEST_F(NriLavapipeInterfaces, DescribesTheDeviceFromItsLimits) {
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(nri->Vulkan().PhysicalDevice(), &properties);
    const DeviceDesc& desc = Core().GetDeviceDesc(nri->Device());
    EXPECT_EQ(desc.vendor, Vendor::UNKNOWN);  // lavapipe is none of the three
    EXPECT_EQ(desc.rootConstantMaxSize, properties.limits.maxPushConstantsSize);
    EXPECT_EQ(desc.uploadBufferTextureRowAlignment, properties.limits.optimalBufferCopyRowPitchAlignment);
    EXPECT_EQ(desc.uploadBufferTextureSliceAlignment, properties.limits.optimalBufferCopyOffsetAlignment);
    EXPECT_EQ(desc.constantBufferOffsetAlignment, properties.limits.minUniformBufferOffsetAlignment);
    EXPECT_EQ(desc.storageBufferOffsetAlignment, properties.limits.minStorageBufferOffsetAlignment);
}

// Wrappers borrow: destroying them leaves the renderer's objects usable (the validation layer reports a
// use of a destroyed handle, and the destroy below would fail on a double free).
TEST_F(NriLavapipeInterfaces, WrappersNeverDestroyWhatTheyWrap) {
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = 256;
    info.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    VkBuffer vkBuffer = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateBuffer(nri->VulkanDevice(), &info, nullptr, &vkBuffer), VK_SUCCESS);
    Buffer* buffer = nullptr;
    ASSERT_EQ(nri->Wrapper().CreateBufferVK(nri->Device(), {reinterpret_cast<std::uint64_t>(vkBuffer), 256, 4, nullptr},
                                            buffer),
              Result::SUCCESS);
    EXPECT_EQ(Core().GetBufferNativeObject(buffer), reinterpret_cast<std::uint64_t>(vkBuffer));
    Core().DestroyBuffer(buffer);
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(nri->VulkanDevice(), vkBuffer, &requirements);
    EXPECT_GT(requirements.size, 0u);
    vkDestroyBuffer(nri->VulkanDevice(), vkBuffer, nullptr);

    // A handle the device never made: destroying its wrapper must not reach Vulkan.
    Pipeline* pipeline = nullptr;
    ASSERT_EQ(nri->Wrapper().CreateGraphicsPipelineVK(nri->Device(), 0x1234, pipeline), Result::SUCCESS);
    Core().DestroyPipeline(pipeline);
}

}  // namespace
}  // namespace wexor::test::nri
