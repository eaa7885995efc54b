// The renderer's feature choice: what it uses follows what the device supports, everything else stays off
// even where supported (each enabled feature can cost the driver a slower path).
#include <vulkan/vulkan.h>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/DeviceFeatureChain.h"

namespace {

// Checks how EnableDeviceFeatures carries core features from an offered chain to an enabled one,
// and how a new chain links its structures. Each CoreFeatureCase names one feature by member
// pointer, so a single loop can set it in one chain and read it from the other. The second test
// needs no device either: it compares addresses alone.
struct CoreFeatureCase {
    const char* name;
    VkBool32 VkPhysicalDeviceFeatures::*feature;
    bool chosen;
};

TEST(DeviceFeatureChain, EnablesTheRenderersCoreFeaturesExactlyWhereSupported) {
    const CoreFeatureCase cases[] = {
        {"drawIndirectFirstInstance", &VkPhysicalDeviceFeatures::drawIndirectFirstInstance, true},
        {"logicOp", &VkPhysicalDeviceFeatures::logicOp, true},
        {"fragmentStoresAndAtomics", &VkPhysicalDeviceFeatures::fragmentStoresAndAtomics, true},
        {"robustBufferAccess", &VkPhysicalDeviceFeatures::robustBufferAccess, false},
        {"vertexPipelineStoresAndAtomics", &VkPhysicalDeviceFeatures::vertexPipelineStoresAndAtomics, false},
    };
    for (const CoreFeatureCase& c : cases) {
        for (const VkBool32 supported : {VK_FALSE, VK_TRUE}) {
            Frelk::DeviceFeatureChain offered;
            offered.core.features.*c.feature = supported;
            // A new chain for each round, so a feature enabled in the previous round cannot leak
            // into this one.
            Frelk::DeviceFeatureChain enabled;
            Frelk::EnableDeviceFeatures(offered, enabled);
            EXPECT_EQ(enabled.core.features.*c.feature, c.chosen ? supported : VK_FALSE)
                << c.name << " supported=" << supported;
        }
    }
}

// Vulkan follows these pNext pointers, so each must hold the address of a member of this same
// object; a pointer into another chain would dangle once that one is gone.
TEST(DeviceFeatureChain, KeepsItsChainPointingAtItsOwnMembers) {
    const Frelk::DeviceFeatureChain chain;
    EXPECT_EQ(chain.core.pNext, &chain.v12);
    EXPECT_EQ(chain.v12.pNext, &chain.sync2);
    EXPECT_EQ(chain.sync2.pNext, &chain.dynamicRendering);
    EXPECT_EQ(chain.dynamicRendering.pNext, &chain.pipelineLibrary);
    EXPECT_EQ(chain.pipelineLibrary.pNext, &chain.extendedDynamicState);
    EXPECT_EQ(chain.extendedDynamicState.pNext, nullptr);
}

}  // namespace
