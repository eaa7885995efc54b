#pragma once
// The table through which the renderer hands scene capabilities (the draw stream, the semantic view, the
// camera) to extension passes: one entry per capability, each naming its capability, the published object,
// the payload and its layout version, the source it was derived from and the frame the table belongs to. A
// view over entries it does not own; readers use `Find`, which refuses an unsound table, before following a
// pointer.
#include <cstddef>
#include <cstdint>
#include <span>

#include "frelk/wexor/effects/extension/ExtensionObjectIdentity.h"

namespace Frelk::Renderer {

// Empty when either word is 0.
struct ExtensionSceneCapabilityIdentity {
    std::uint64_t namespaceTag = 0;
    std::uint64_t value = 0;

    bool Empty() const { return namespaceTag == 0 || value == 0; }
    friend bool operator==(const ExtensionSceneCapabilityIdentity&, const ExtensionSceneCapabilityIdentity&) = default;
};

// object: the published object's namespace tag, its address as handle and version 1; sequenceId: the
// publisher's frame, generation or sequence counter the payload came from.
struct ExtensionSceneCapabilityPublication {
    ExtensionSceneCapabilityIdentity capability;
    ExtensionObjectIdentity object;
    const void* data = nullptr;
    std::uint32_t version = 0;
    std::uint64_t sequenceId = 0;
    std::uint64_t frameId = 0;

    // Every field 0: an unused slot.
    bool Empty() const;
    // Every field non-zero.
    bool Published() const;
};

class ExtensionScenePublicationTableView {
public:
    ExtensionScenePublicationTableView() = default;
    ExtensionScenePublicationTableView(std::uint64_t frameId,
                                       std::span<const ExtensionSceneCapabilityPublication> publications)
        : frameId_(frameId), publications_(publications) {}

    // An entry without a capability namespace tag is an unused slot and must be all zero; a used entry needs
    // a non-zero table frame id, every field non-zero, the table's frame id, and a capability no earlier
    // published entry has.
    bool Valid() const;
    std::uint64_t FrameId() const { return frameId_; }
    // 0 for an invalid table.
    std::size_t PublishedCount() const;
    // The first published entry of that capability; null for an empty identity or an invalid table. The
    // caller checks the version.
    const ExtensionSceneCapabilityPublication* Find(const ExtensionSceneCapabilityIdentity& capability) const;

private:
    std::uint64_t frameId_ = 0;
    std::span<const ExtensionSceneCapabilityPublication> publications_;
};

}  // namespace Frelk::Renderer
