#pragma once
// Checks a frame's published scene capabilities against what an extension pass requires: each
// requirement names a capability and the range of versions the pass understands. Pure.
#include <cstdint>
#include <span>

#include "frelk/wexor/effects/ExtensionScenePublicationTable.h"

namespace Frelk::Renderer {

// Valid with a non-zero identity, a minimum version above 0 and a maximum not below the minimum.
struct ExtensionSceneCapabilityRequirement {
    ExtensionSceneCapabilityIdentity identity;
    std::uint32_t minimumVersion = 0;
    std::uint32_t maximumVersion = 0;

    bool Valid() const { return !identity.Zero() && minimumVersion != 0 && maximumVersion >= minimumVersion; }
    friend bool operator==(const ExtensionSceneCapabilityRequirement&,
                           const ExtensionSceneCapabilityRequirement&) = default;
};

enum class ExtensionSceneCapabilityStatus : std::uint8_t {
    Satisfied = 0,
    InvalidPublications = 1,
    InvalidRequirement = 2,  // invalid, or a repeat of an earlier requirement
    NotPublished = 3,
    VersionOutOfRange = 4,
};

// The first failing requirement's identity (statuses 2 to 4) and, for status 4, the published version.
struct ExtensionSceneCapabilityResult {
    ExtensionSceneCapabilityStatus status = ExtensionSceneCapabilityStatus::Satisfied;
    ExtensionSceneCapabilityIdentity identity;
    std::uint32_t version = 0;

    friend bool operator==(const ExtensionSceneCapabilityResult&, const ExtensionSceneCapabilityResult&) = default;
};

// Invalid publications first; then the requirements in order, stopping at the first that fails.
ExtensionSceneCapabilityResult ResolveExtensionSceneCapabilities(
    const ExtensionScenePublicationTableView& publications,
    std::span<const ExtensionSceneCapabilityRequirement> requirements);

}  // namespace Frelk::Renderer
