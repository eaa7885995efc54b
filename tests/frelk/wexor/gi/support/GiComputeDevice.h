#pragma once
// A lavapipe device for GI compute runs that keeps what it created for them: the set and pipeline layouts
// by their descriptor types, and the compute pipelines by their SPIR-V and layout. lavapipe translates a
// large kernel at each pipeline creation (the gather kernel about 2.5 s under the sanitizers), so a case
// that runs one kernel over several inputs gives its runners one device and creates the pipeline once.
// A runner made without one has its own. Synchronisation validation is on, and any validation message
// fails the running test.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/frelk/vulkan/support/HeadlessLavapipeDevice.h"

namespace wexor::test::gi {

class GiComputeDevice {
public:
    struct Layout {
        VkDescriptorSetLayout set = VK_NULL_HANDLE;
        VkPipelineLayout pipeline = VK_NULL_HANDLE;
    };

    GiComputeDevice();
    ~GiComputeDevice();
    GiComputeDevice(const GiComputeDevice&) = delete;
    GiComputeDevice& operator=(const GiComputeDevice&) = delete;

    bool Valid() const { return device_.Valid(); }
    const vulkan::HeadlessLavapipeDevice& Lavapipe() const { return device_; }

    // The layouts of one set whose binding i has descriptor type types[i], one of each, for compute.
    // Null handles (with a test failure) when a Vulkan call fails.
    Layout LayoutOf(const std::vector<VkDescriptorType>& types);
    // The compute pipeline of `words` (entry point "main") under LayoutOf(types). Null (with a test
    // failure) when a Vulkan call fails.
    VkPipeline PipelineOf(const std::vector<VkDescriptorType>& types, const std::vector<std::uint32_t>& words);

private:
    struct Layouts {
        Layout layout;
        std::map<std::vector<std::uint32_t>, VkPipeline> pipelines;
    };

    std::set<std::string> librariesBefore_;  // noted before the device, so the driver stays loaded
    vulkan::HeadlessLavapipeDevice device_;
    std::map<std::vector<VkDescriptorType>, Layouts> layouts_;
};

}  // namespace wexor::test::gi
