#pragma once
// Checks a frame's published scene capabilities against what an extension pass requires: each requirement
// names a capability and the range of layout versions the pass understands. Pure.
#include <cstdint>
#include <span>

#include "frelk/wexor/effects/ExtensionScenePublicationTable.h"

namespace Frelk::Renderer {

struct ExtensionSceneCapabilityRequirement {
    ExtensionSceneCapabilityIdentity capability;
    std::uint32_t minimumVersion = 0;
    std::uint32_t maximumVersion = 0;

    // Both identity words non-zero, a minimum above 0 and a maximum not below it.
    bool Valid() const {
        return capability.namespaceTag != 0 && capability.value != 0 && minimumVersion != 0 &&
               maximumVersion >= minimumVersion;
    }
    bool Accepts(std::uint32_t version) const {
        return Valid() && minimumVersion <= version && version <= maximumVersion;
    }
    friend bool operator==(const ExtensionSceneCapabilityRequirement&,
                           const ExtensionSceneCapabilityRequirement&) = default;
};

enum class ExtensionSceneCapabilityStatus : std::uint8_t {
    Satisfied = 0,
    InvalidTable = 1,
    InvalidRequirement = 2,  // invalid, or repeats an earlier requirement's capability
    NotPublished = 3,
    VersionOutOfRange = 4,
};

// capability and index name the first failing requirement (index = requirementCount on success);
// publishedVersion is set for VersionOutOfRange only. All zero for an invalid table.
struct ExtensionSceneCapabilityResolution {
    ExtensionSceneCapabilityStatus status = ExtensionSceneCapabilityStatus::Satisfied;
    ExtensionSceneCapabilityIdentity capability;
    std::uint64_t requirementCount = 0;
    std::uint64_t index = 0;
    std::uint32_t publishedVersion = 0;

    friend bool operator==(const ExtensionSceneCapabilityResolution&,
                           const ExtensionSceneCapabilityResolution&) = default;
};

// An invalid table first; then the requirements in order, stopping at the first that fails.
ExtensionSceneCapabilityResolution ResolveExtensionSceneCapabilities(
    ExtensionScenePublicationTableView table, std::span<const ExtensionSceneCapabilityRequirement> requirements);

}  // namespace Frelk::Renderer
