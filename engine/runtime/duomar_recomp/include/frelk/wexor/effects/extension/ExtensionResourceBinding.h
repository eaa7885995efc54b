#pragma once
// What a renderer bound to the portable graph's resources for one frame, and a read-only view that finds the
// bound entry of an identity and checks a pass's reads against them. Pure values.
#include <cstddef>
#include <cstdint>
#include <span>

#include "frelk/wexor/effects/extension/ExtensionResourceGraph.h"

namespace Frelk::Renderer {

inline constexpr std::uint8_t kExtensionBindingImage = 1;
inline constexpr std::uint8_t kExtensionBindingSemantic = 2;

// An image binding has a non-zero format, width and height and its final byte set; a semantic binding has
// all four zero. Both need a non-zero identity, namespace tag, handle and validity word.
struct ExtensionResourceBinding {
    ExtensionResourceIdentity identity;
    std::uint8_t kind = 0;
    std::uint64_t namespaceTag = 0;
    std::uint64_t handle = 0;
    std::uint32_t validity = 0;
    std::uint64_t serial = 0;
    std::uint32_t format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t image = 0;

    // Every field filled as its kind wants.
    bool Bound() const;
    // Nothing filled at all: an empty slot of a table.
    bool Empty() const;

    friend bool operator==(const ExtensionResourceBinding&, const ExtensionResourceBinding&) = default;
};

struct ExtensionResourceReadValidation {
    std::size_t reads = 0;
    std::size_t found = 0;
    std::size_t missing = 0;

    friend bool operator==(const ExtensionResourceReadValidation&, const ExtensionResourceReadValidation&) = default;
};

class ExtensionResourceBindingTableView {
public:
    ExtensionResourceBindingTableView() = default;
    explicit ExtensionResourceBindingTableView(std::span<const ExtensionResourceBinding> bindings)
        : bindings_(bindings) {}

    // The first bound binding with that identity; null for a zero identity or when none is bound.
    const ExtensionResourceBinding* Find(const ExtensionResourceIdentity& identity) const;
    std::size_t BoundCount() const;
    // Over the uses that read (Read or ReadWrite): how many, how many have a bound binding, how many not.
    ExtensionResourceReadValidation ValidateReads(std::span<const ExtensionResourceUse> uses) const;
    // No identity bound twice and no entry that is neither empty nor completely bound.
    bool Valid() const;
    std::span<const ExtensionResourceBinding> Bindings() const { return bindings_; }

private:
    std::span<const ExtensionResourceBinding> bindings_;
};

}  // namespace Frelk::Renderer
