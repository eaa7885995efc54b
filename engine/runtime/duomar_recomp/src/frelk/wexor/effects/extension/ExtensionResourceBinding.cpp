/*
 * Decides when a binding of an extension resource is usable and answers queries over a table of
 * them by linear scan. Bound is the one test of usability, shared by Valid, Find and BoundCount.
 * ValidateReads looks up each reading use through Find and tallies hits and misses.
 */
#include "frelk/wexor/effects/extension/ExtensionResourceBinding.h"

#include <limits>

#include "frelk/wexor/effects/extension/ExtensionSaturatingCount.h"

namespace Frelk::Renderer {

// An Image needs a nonzero format and extent, while a SemanticObject needs all three zero and the
// low bit of imageFlag clear. Any other kind, Empty included, is never bound.
bool ExtensionResourceBinding::Bound() const {
    if (!resource.Complete() || !object.Complete()) {
        return false;
    }
    if (kind == ExtensionResourceBindingKind::Image) {
        return format != 0 && width != 0 && height != 0;
    }
    return kind == ExtensionResourceBindingKind::SemanticObject && format == 0 && width == 0 && height == 0 &&
           (imageFlag & 1u) == 0;
}

bool ExtensionResourceBindingTableView::Valid() const {
    for (std::size_t index = 0; index < bindings_.size(); ++index) {
        const ExtensionResourceBinding& binding = bindings_[index];
        if (binding.kind == ExtensionResourceBindingKind::Empty) {
            continue;
        }
        if (!binding.Bound()) {
            return false;
        }
        // Comparing only with earlier entries checks each pair once. Empty entries were skipped
        // above, so gaps in the table are allowed.
        for (std::size_t earlier = 0; earlier < index; ++earlier) {
            if (bindings_[earlier].Bound() && bindings_[earlier].resource == binding.resource) {
                return false;
            }
        }
    }
    return true;
}

const ExtensionResourceBinding* ExtensionResourceBindingTableView::Find(
    const ExtensionResourceIdentity& identity) const {
    if (!identity.Complete()) {
        return nullptr;
    }
    for (const ExtensionResourceBinding& binding : bindings_) {
        if (binding.resource == identity && binding.Bound()) {
            return &binding;
        }
    }
    return nullptr;
}

std::size_t ExtensionResourceBindingTableView::BoundCount() const {
    std::size_t count = 0;
    for (const ExtensionResourceBinding& binding : bindings_) {
        count += binding.Bound() ? 1 : 0;
    }
    return count;
}

ExtensionResourceReadValidation ExtensionResourceBindingTableView::ValidateReads(
    std::span<const ExtensionResourceUse> uses) const {
    ExtensionResourceReadValidation validation;
    for (const ExtensionResourceUse& use : uses) {
        if (!ExtensionAccessReads(use.access)) {
            continue;
        }
        AddSaturating(validation.readCount);
        // The conditional picks which counter grows, so readCount equals boundCount plus
        // missingCount until one saturates. A resource read by two uses counts twice.
        AddSaturating(Find(use.resource) != nullptr ? validation.boundCount : validation.missingCount);
    }
    return validation;
}

}  // namespace Frelk::Renderer
