/*
 * Reads a table of scene capabilities published for one frame. An entry must be either wholly
 * empty or wholly filled in. PublishedCount and Find first check the whole table with Valid, so a
 * single bad entry makes them answer as if nothing were published.
 */
#include "frelk/wexor/effects/ExtensionScenePublicationTable.h"

namespace Frelk::Renderer {

bool ExtensionSceneCapabilityPublication::Empty() const {
    return capability.namespaceTag == 0 && capability.value == 0 && object == ExtensionObjectIdentity{} &&
           data == nullptr && version == 0 && sequenceId == 0 && frameId == 0;
}

bool ExtensionSceneCapabilityPublication::Published() const {
    return capability.namespaceTag != 0 && capability.value != 0 && object.Complete() && data != nullptr &&
           version != 0 && sequenceId != 0 && frameId != 0;
}

bool ExtensionScenePublicationTableView::Valid() const {
    for (std::size_t i = 0; i < publications_.size(); ++i) {
        const ExtensionSceneCapabilityPublication& entry = publications_[i];
        // A zero tag marks an unused entry, but leftovers in its other fields still make the table
        // invalid.
        if (entry.capability.namespaceTag == 0) {
            if (!entry.Empty()) {
                return false;
            }
            continue;
        }
        // Entries from another frame are refused, so stale data is not handed out. A table of
        // empty entries is valid even when frameId_ is 0.
        if (frameId_ == 0 || !entry.Published() || entry.frameId != frameId_) {
            return false;
        }
        // Capabilities must be unique, or the result of Find would depend on entry order.
        for (std::size_t j = 0; j < i; ++j) {
            if (publications_[j].Published() && publications_[j].capability == entry.capability) {
                return false;
            }
        }
    }
    return true;
}

std::size_t ExtensionScenePublicationTableView::PublishedCount() const {
    if (!Valid()) {
        return 0;
    }
    std::size_t count = 0;
    for (const ExtensionSceneCapabilityPublication& entry : publications_) {
        count += entry.Published() ? 1 : 0;
    }
    return count;
}

const ExtensionSceneCapabilityPublication* ExtensionScenePublicationTableView::Find(
    const ExtensionSceneCapabilityIdentity& capability) const {
    if (capability.Empty() || !Valid()) {
        return nullptr;
    }
    for (const ExtensionSceneCapabilityPublication& entry : publications_) {
        if (entry.Published() && entry.capability == capability) {
            // The pointer refers to the table's own storage and is usable only while that remains
            // unchanged.
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace Frelk::Renderer
