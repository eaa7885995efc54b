#pragma once
// What a client bound to the portable graph's resources for one frame, and a read-only view that checks the
// table, finds the bound entry of an identity and checks a pass's reads against it. Pure values; the view
// allocates nothing, as it is used every frame.
#include <cstddef>
#include <cstdint>
#include <span>

#include "frelk/wexor/effects/extension/ExtensionObjectIdentity.h"
#include "frelk/wexor/effects/extension/ExtensionResourceGraph.h"

namespace Frelk::Renderer {

enum class ExtensionResourceBindingKind : std::uint8_t {
    Empty = 0,
    Image = 1,
    SemanticObject = 2,
};

// An image has a non-zero format, width and height; a semantic object has all three zero and bit 0 of
// imageFlag clear. Both need a complete resource and object identity.
struct ExtensionResourceBinding {
    ExtensionResourceIdentity resource;
    ExtensionResourceBindingKind kind = ExtensionResourceBindingKind::Empty;
    ExtensionObjectIdentity object;
    std::uint64_t frameSerial = 0;
    std::uint32_t format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t imageFlag = 0;

    bool Bound() const;

    friend bool operator==(const ExtensionResourceBinding&, const ExtensionResourceBinding&) = default;
};

// Over the uses that read: how many, how many found bound, how many not found.
struct ExtensionResourceReadValidation {
    std::uint32_t readCount = 0;
    std::uint32_t boundCount = 0;
    std::uint32_t missingCount = 0;

    friend bool operator==(const ExtensionResourceReadValidation&, const ExtensionResourceReadValidation&) = default;
};

class ExtensionResourceBindingTableView {
public:
    ExtensionResourceBindingTableView() = default;
    explicit ExtensionResourceBindingTableView(std::span<const ExtensionResourceBinding> bindings)
        : bindings_(bindings) {}

    // Entries of kind Empty are ignored whatever they hold; every other entry must be bound, of a kind the
    // table knows, and name a resource no earlier bound entry names.
    bool Valid() const;
    // The first bound entry of that identity; null for an incomplete identity. Does not check Valid, so a
    // caller that needs a sound table checks it first.
    const ExtensionResourceBinding* Find(const ExtensionResourceIdentity& identity) const;
    std::size_t BoundCount() const;
    ExtensionResourceReadValidation ValidateReads(std::span<const ExtensionResourceUse> uses) const;
    std::span<const ExtensionResourceBinding> Bindings() const { return bindings_; }

private:
    std::span<const ExtensionResourceBinding> bindings_;
};

}  // namespace Frelk::Renderer
