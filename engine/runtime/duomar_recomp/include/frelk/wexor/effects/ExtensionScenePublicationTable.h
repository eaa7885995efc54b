#pragma once
// The table through which the renderer hands scene capabilities (the draw stream, the semantic view, the
// camera) to the effect graph: one record per capability, each naming its capability, its owner, the
// published object, its version, its generation and the publication it belongs to. A view over records
// it does not own; readers check `Valid` (or use `Find`, which does) before following a pointer.
#include <cstddef>
#include <cstdint>

namespace Frelk::Renderer {

struct ExtensionSceneCapabilityIdentity {
    std::uint64_t tag = 0;
    std::uint64_t value = 0;

    bool Zero() const { return tag == 0 && value == 0; }
    bool operator==(const ExtensionSceneCapabilityIdentity&) const = default;
};

struct ExtensionSceneCapabilityPublication {
    ExtensionSceneCapabilityIdentity identity;  // zero: an unused record
    std::uint64_t owner = 0;
    const void* pointer = nullptr;
    std::uint32_t version = 0;
    std::uint64_t generation = 0;
    std::uint64_t publicationId = 0;
};

class ExtensionScenePublicationTableView {
public:
    ExtensionScenePublicationTableView() = default;
    ExtensionScenePublicationTableView(std::uint64_t publicationId, const ExtensionSceneCapabilityPublication* records,
                                       std::size_t count)
        : publicationId_(publicationId), records_(records), count_(count) {}

    // True without a used record (unused records all zero); otherwise every used record has every field
    // non-zero and the table's non-zero publication id, unused ones are all zero, and no capability is
    // published twice.
    bool Valid() const;
    // The first used record of that capability; null for a zero identity or an invalid table.
    const ExtensionSceneCapabilityPublication* Find(const ExtensionSceneCapabilityIdentity& identity) const;

    std::uint64_t PublicationId() const { return publicationId_; }
    std::size_t Count() const { return count_; }

private:
    std::uint64_t publicationId_ = 0;
    const ExtensionSceneCapabilityPublication* records_ = nullptr;
    std::size_t count_ = 0;
};

}  // namespace Frelk::Renderer
