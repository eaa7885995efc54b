#include "frelk/wexor/effects/ExtensionScenePublicationTable.h"

namespace Frelk::Renderer {
namespace {

bool AllZero(const ExtensionSceneCapabilityPublication& record) {
    return record.identity.Zero() && record.owner == 0 && record.pointer == nullptr && record.version == 0 &&
           record.generation == 0 && record.publicationId == 0;
}

bool Complete(const ExtensionSceneCapabilityPublication& record, std::uint64_t publicationId) {
    return record.identity.tag != 0 && record.identity.value != 0 && record.owner != 0 && record.pointer != nullptr &&
           record.version != 0 && record.generation != 0 && record.publicationId == publicationId;
}

}  // namespace

bool ExtensionScenePublicationTableView::Valid() const {
    if (count_ != 0 && records_ == nullptr) {
        return false;
    }
    bool used = false;
    for (std::size_t i = 0; i < count_; ++i) {
        const ExtensionSceneCapabilityPublication& record = records_[i];
        if (record.identity.Zero()) {
            if (!AllZero(record)) {
                return false;
            }
            continue;
        }
        used = true;
        if (publicationId_ == 0 || !Complete(record, publicationId_)) {
            return false;
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (records_[j].identity == record.identity) {
                return false;
            }
        }
    }
    return !used || publicationId_ != 0;
}

const ExtensionSceneCapabilityPublication* ExtensionScenePublicationTableView::Find(
    const ExtensionSceneCapabilityIdentity& identity) const {
    if (identity.Zero() || !Valid()) {
        return nullptr;
    }
    for (std::size_t i = 0; i < count_; ++i) {
        if (records_[i].identity == identity) {
            return &records_[i];
        }
    }
    return nullptr;
}

}  // namespace Frelk::Renderer
