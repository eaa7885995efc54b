#pragma once
// Which concrete image or object stands for each effect resource while the display effect graph runs this
// frame: one entry per resource (0 to 38), bound as an image (image, view, format, extent, frame serial and
// colour encoding) or as a semantic value or object, and beside it the same binding in the portable
// vocabulary of the extension resource graph, so extension code finds it by identity. Passes resolve what
// they declare to read in one step. Plain values, no GPU object: images and views travel as 64-bit handles.
// Refuses: bindings of resources above 38, incomplete image descriptions, colour resources without a colour
// encoding and other resources with one, null values and objects; a refused binding changes nothing.
#include <array>
#include <cstdint>
#include <span>

#include "frelk/wexor/effects/EffectGraph.h"
#include "frelk/wexor/effects/EffectImageConventions.h"
#include "frelk/wexor/effects/EffectResource.h"
#include "frelk/wexor/effects/extension/ExtensionResourceBinding.h"

namespace Frelk::Wexor {

enum class EffectResourceBindingKind : std::uint8_t {
    None = 0,
    Image = 1,
    Semantic = 2,
};

struct EffectResourceBinding {
    EffectResource resource = EffectResource::DisplaySource;
    EffectResourceBindingKind kind = EffectResourceBindingKind::None;
    std::uint64_t handle = 0;  // the image for images, the object's address for semantic bindings
    std::uint64_t serial = 0;  // the frame serial (images) or the object's generation
    const void* object = nullptr;
    std::uint32_t objectSize = 0;
    std::uint64_t image = 0;   // VkImage
    std::uint64_t view = 0;    // VkImageView
    std::uint32_t format = 0;  // VkFormat
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t imageDescribed = 0;
    SceneColorEncoding encoding{};  // 0 for anything but a colour image

    // An image with image, view, format and extent, or a semantic binding with its handle.
    bool Bound() const;
};

// Whether the resource is one of the colour images (display source, reflections, linear scene colour,
// composite, temporal, upscaled and anti-aliased colour, upscaler source), which carry an encoding.
bool EffectResourceIsColor(EffectResource resource);

// Portable bindings: tag "WEXORIMG" for images, "WEXORSEM" for semantic bindings.
inline constexpr std::uint64_t kWexorImageBindingTag = 0x5745584F52494D47ull;
inline constexpr std::uint64_t kWexorSemanticBindingTag = 0x5745584F5253454Dull;

// What a set of reads asks of the table: bit n for resource n, and the portable view's counts.
struct EffectResourceBindingValidation {
    std::uint64_t declaredMask = 0;
    std::uint64_t resolvedMask = 0;
    std::uint64_t missingMask = 0;
    std::uint32_t declaredReadCount = 0;
    std::uint32_t resolvedReadCount = 0;
    std::uint32_t missingReadCount = 0;

    friend bool operator==(const EffectResourceBindingValidation&, const EffectResourceBindingValidation&) = default;
};

// The reads of one pass resolved against the table; a binding is null where a read is unbound or undeclared.
struct EffectResourceReadSet {
    EffectResourceBindingValidation validation;
    std::array<const EffectResourceBinding*, kEffectResourceCount> bindings{};

    bool Declares(EffectResource resource) const;
    const EffectResourceBinding* Find(EffectResource resource) const;
    // The binding of the first use, in order, that reads a colour resource; null when there is none or that
    // first colour read is not in the set. Never looks past the first colour read.
    const EffectResourceBinding* FindFirstColorRead(std::span<const EffectResourceUse> uses) const;
};

class DisplayEffectResourceTable {
public:
    bool BindImage(EffectResource resource, std::uint64_t image, std::uint64_t view, std::uint32_t format,
                   std::uint32_t width, std::uint32_t height, std::uint64_t frameSerial, SceneColorEncoding encoding);
    bool BindSemantic(EffectResource resource, std::uint64_t value, std::uint64_t serial);
    bool BindSemanticObject(EffectResource resource, const void* object, std::uint32_t size, std::uint64_t serial);
    void Unbind(EffectResource resource);
    void Clear();

    // The entry when the resource is at most 38 and bound, else null.
    const EffectResourceBinding* Find(EffectResource resource) const;
    Renderer::ExtensionResourceBindingTableView PortableBindings() const;
    std::size_t BoundCount() const;
    // The reads (Read or ReadWrite) among the uses, checked through the portable view in batches of 39.
    EffectResourceBindingValidation ValidateReads(std::span<const EffectResourceUse> uses) const;
    EffectResourceReadSet ResolveReads(std::span<const EffectResourceUse> uses) const;

private:
    std::array<EffectResourceBinding, kEffectResourceCount> entries_{};
    std::array<Renderer::ExtensionResourceBinding, kEffectResourceCount> portable_{};
};

}  // namespace Frelk::Wexor
