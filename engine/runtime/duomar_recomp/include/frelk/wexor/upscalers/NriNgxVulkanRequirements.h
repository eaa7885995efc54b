#pragma once
// What the optional DLSS module needs of the Vulkan instance and device, asked of the module once per
// process (thread-safe) before the device bring-up enables the listed extensions. Without the module, or
// when its query fails, the requirements are unavailable and say why.
#include <string>
#include <vector>

namespace Frelk::Wexor {

struct DlssModuleDescriptor;

struct NriNgxVulkanRequirements {
    bool available = false;
    std::vector<std::string> instanceExtensions;
    std::vector<std::string> deviceExtensions;
    std::string description = "unknown";  // the module's version text
    std::string error;                    // why the requirements are unavailable
};

// The requirements of a module (null: none); what GetNriNgxVulkanRequirements computes once.
NriNgxVulkanRequirements QueryNriNgxVulkanRequirements(const DlssModuleDescriptor* module,
                                                       const std::string& missingModuleReason);
const NriNgxVulkanRequirements& GetNriNgxVulkanRequirements();

}  // namespace Frelk::Wexor
