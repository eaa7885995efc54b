#include "frelk/wexor/effects/extension/ExtensionResourceBinding.h"

namespace Frelk::Renderer {

bool ExtensionResourceBinding::Bound() const {
    if (!identity.Valid() || namespaceTag == 0 || handle == 0 || validity == 0) {
        return false;
    }
    if (kind == kExtensionBindingImage) {
        return format != 0 && width != 0 && height != 0 && image != 0;
    }
    return kind == kExtensionBindingSemantic && format == 0 && width == 0 && height == 0 && image == 0;
}

bool ExtensionResourceBinding::Empty() const {
    return *this == ExtensionResourceBinding{};
}

const ExtensionResourceBinding* ExtensionResourceBindingTableView::Find(
    const ExtensionResourceIdentity& identity) const {
    if (!identity.Valid()) {
        return nullptr;
    }
    for (const ExtensionResourceBinding& binding : bindings_) {
        if (binding.identity == identity && binding.Bound()) {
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
        ++validation.reads;
        ++(Find(use.identity) != nullptr ? validation.found : validation.missing);
    }
    return validation;
}

bool ExtensionResourceBindingTableView::Valid() const {
    for (std::size_t index = 0; index < bindings_.size(); ++index) {
        const ExtensionResourceBinding& binding = bindings_[index];
        if (!binding.Bound()) {
            if (!binding.Empty()) {
                return false;
            }
            continue;
        }
        for (std::size_t earlier = 0; earlier < index; ++earlier) {
            if (bindings_[earlier].Bound() && bindings_[earlier].identity == binding.identity) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace Frelk::Renderer
