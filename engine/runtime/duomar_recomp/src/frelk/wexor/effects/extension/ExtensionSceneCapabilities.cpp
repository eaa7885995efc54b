/*
 * Matches a list of capability requirements against a table of published capabilities and stops at
 * the first one that fails. The result then carries the status, the capability and its index; on
 * success the index equals the requirement count. An invalid table ends the call before any
 * requirement is counted.
 */
#include "frelk/wexor/effects/extension/ExtensionSceneCapabilities.h"

namespace Frelk::Renderer {

ExtensionSceneCapabilityResolution ResolveExtensionSceneCapabilities(
    ExtensionScenePublicationTableView table, std::span<const ExtensionSceneCapabilityRequirement> requirements) {
    using Status = ExtensionSceneCapabilityStatus;
    ExtensionSceneCapabilityResolution resolution;
    if (!table.Valid()) {
        resolution.status = Status::InvalidTable;
        return resolution;
    }
    resolution.requirementCount = requirements.size();
    for (std::size_t i = 0; i < requirements.size(); ++i) {
        const ExtensionSceneCapabilityRequirement& requirement = requirements[i];
        // Returns a copy of the resolution, so further fields such as publishedVersion must be set
        // before the call.
        const auto fail = [&](Status status) {
            resolution.status = status;
            resolution.capability = requirement.capability;
            resolution.index = i;
            return resolution;
        };
        bool repeated = false;
        // Looks only at earlier entries, so the repeat is reported and not the first occurrence:
        // for A, B, A the index is 2.
        for (std::size_t j = 0; j < i; ++j) {
            repeated = repeated || requirements[j].capability == requirement.capability;
        }
        if (!requirement.Valid() || repeated) {
            return fail(Status::InvalidRequirement);
        }
        const ExtensionSceneCapabilityPublication* published = table.Find(requirement.capability);
        if (published == nullptr) {
            return fail(Status::NotPublished);
        }
        if (!requirement.Accepts(published->version)) {
            resolution.publishedVersion = published->version;
            return fail(Status::VersionOutOfRange);
        }
    }
    resolution.index = resolution.requirementCount;
    return resolution;
}

}  // namespace Frelk::Renderer
