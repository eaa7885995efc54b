/*
 * Checks how a module's answer, or its absence, becomes a requirements value with a description,
 * an error text and extension lists. The first test hands in descriptors whose callback is one of
 * two fakes, Offers or Refuses. The second goes through the process-wide lookup, so it holds only
 * where no module is installed.
 */
#include "frelk/wexor/upscalers/NriNgxVulkanRequirements.h"

#include <gtest/gtest.h>

#include <cstring>

#include "frelk/wexor/DlssModule.h"

namespace {

using Frelk::Wexor::DlssModuleDescriptor;
using Frelk::Wexor::KestroweDlssRequirements;

// Offers counts the null entry in its length of 2, so the reader meets it as an element of the
// list and not as a terminator.
const char* const kInstanceExtensions[] = {"VK_KHR_get_physical_device_properties2", nullptr};
const char* const kDeviceExtensions[] = {"VK_NVX_binary_import", "VK_KHR_push_descriptor"};

bool Offers(KestroweDlssRequirements* out, char*, std::size_t) {
    *out = {2, kInstanceExtensions, 2, kDeviceExtensions};
    return true;
}

bool Refuses(KestroweDlssRequirements*, char* error, std::size_t bytes) {
    // strncpy ends the text with a zero only if the buffer is longer than its 22 characters.
    std::strncpy(error, "NGX runtime is too old", bytes);
    return false;
}

TEST(NriNgxVulkanRequirementsTest, FromTheModuleOrItsAbsence) {
    const auto missing = Frelk::Wexor::QueryNriNgxVulkanRequirements(nullptr, "the module is missing");
    EXPECT_FALSE(missing.available);
    EXPECT_EQ(missing.description, "unknown");
    EXPECT_EQ(missing.error, "the module is missing");

    DlssModuleDescriptor module;
    module.description = "NGX 3.10";
    module.queryRequirements = Offers;
    const auto offered = Frelk::Wexor::QueryNriNgxVulkanRequirements(&module, "");
    EXPECT_TRUE(offered.available);
    EXPECT_EQ(offered.description, "NGX 3.10");
    // A null name in the module's list is skipped rather than copied.
    EXPECT_EQ(offered.instanceExtensions, std::vector<std::string>{"VK_KHR_get_physical_device_properties2"});
    EXPECT_EQ(offered.deviceExtensions, (std::vector<std::string>{"VK_NVX_binary_import", "VK_KHR_push_descriptor"}));

    // The module is present this time but has no description, which must read the same as a
    // missing module.
    module.description = nullptr;
    module.queryRequirements = Refuses;
    const auto refused = Frelk::Wexor::QueryNriNgxVulkanRequirements(&module, "");
    EXPECT_FALSE(refused.available);
    EXPECT_EQ(refused.description, "unknown");
    EXPECT_EQ(refused.error, "NGX runtime is too old");
}

TEST(NriNgxVulkanRequirementsTest, WithoutAnInstalledModule) {
    // No module is installed beside the test program.
    EXPECT_EQ(Frelk::Wexor::DlssModule(), nullptr);
    EXPECT_EQ(Frelk::Wexor::DlssModuleUnavailableReason(), "the DLSS module (libkestrowe_dlss.so) is not installed");
    const auto& requirements = Frelk::Wexor::GetNriNgxVulkanRequirements();
    EXPECT_FALSE(requirements.available);
    EXPECT_EQ(requirements.error, Frelk::Wexor::DlssModuleUnavailableReason());
    // Equal addresses show that the answer is kept and shared between calls, not built anew for
    // each caller.
    EXPECT_EQ(&requirements, &Frelk::Wexor::GetNriNgxVulkanRequirements());
}

}  // namespace
