/*
 * Asks the DLSS module which Vulkan instance and device extensions it needs and copies the answer
 * into strings that the result owns. A missing module or a failed query gives a result without the
 * available mark, carrying the reason as its error.
 */
#include "frelk/wexor/upscalers/NriNgxVulkanRequirements.h"

#include <array>

#include "frelk/wexor/DlssModule.h"

namespace Frelk::Wexor {

namespace {

// A null array gives an empty list whatever the count says. Null entries are dropped, so the list
// can be shorter than count.
std::vector<std::string> Names(const char* const* names, std::uint32_t count) {
    std::vector<std::string> copied;
    for (std::uint32_t i = 0; names != nullptr && i < count; ++i) {
        if (names[i] != nullptr) {
            copied.emplace_back(names[i]);
        }
    }
    return copied;
}

}  // namespace

NriNgxVulkanRequirements QueryNriNgxVulkanRequirements(const DlssModuleDescriptor* module,
                                                       const std::string& missingModuleReason) {
    NriNgxVulkanRequirements requirements;
    if (module == nullptr) {
        requirements.error = missingModuleReason;
        return requirements;
    }
    if (module->description != nullptr) {
        requirements.description = module->description;
    }
    // Zero-filled, so a module without a query function yields an empty error text.
    std::array<char, kDlssModuleErrorBytes> error{};
    KestroweDlssRequirements query;
    if (module->queryRequirements == nullptr || !module->queryRequirements(&query, error.data(), error.size())) {
        // Ends the text even if the module filled the whole buffer, so the string conversion stops
        // inside it.
        error.back() = '\0';
        requirements.error = error.data();
        return requirements;
    }
    requirements.instanceExtensions = Names(query.instanceExtensions, query.instanceExtensionCount);
    requirements.deviceExtensions = Names(query.deviceExtensions, query.deviceExtensionCount);
    requirements.available = true;
    return requirements;
}

const NriNgxVulkanRequirements& GetNriNgxVulkanRequirements() {
    // Queried once, on the first call; later calls return that same answer, a failure included.
    static const NriNgxVulkanRequirements requirements =
        QueryNriNgxVulkanRequirements(DlssModule(), DlssModuleUnavailableReason());
    return requirements;
}

}  // namespace Frelk::Wexor
