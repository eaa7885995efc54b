#include "frelk/wexor/effects/extension/ExtensionSceneCapabilities.h"

namespace Frelk::Renderer {

ExtensionSceneCapabilityResult ResolveExtensionSceneCapabilities(
    const ExtensionScenePublicationTableView& publications,
    std::span<const ExtensionSceneCapabilityRequirement> requirements) {
    using Status = ExtensionSceneCapabilityStatus;
    if (!publications.Valid()) {
        return {Status::InvalidPublications, {}, 0};
    }
    for (std::size_t i = 0; i < requirements.size(); ++i) {
        const ExtensionSceneCapabilityRequirement& requirement = requirements[i];
        bool repeated = false;
        for (std::size_t j = 0; j < i; ++j) {
            repeated = repeated || requirements[j].identity == requirement.identity;
        }
        if (!requirement.Valid() || repeated) {
            return {Status::InvalidRequirement, requirement.identity, 0};
        }
        const ExtensionSceneCapabilityPublication* published = publications.Find(requirement.identity);
        if (published == nullptr) {
            return {Status::NotPublished, requirement.identity, 0};
        }
        if (published->version < requirement.minimumVersion || published->version > requirement.maximumVersion) {
            return {Status::VersionOutOfRange, requirement.identity, published->version};
        }
    }
    return {};
}

}  // namespace Frelk::Renderer
