#pragma once
// Which concrete image or object stands for each effect resource while the display effect graph runs this
// frame: one entry per resource (0 to 38), bound as an image (image, view, format, extent, frame serial and
// colour encoding) or as a semantic object. Passes look up what they read; an entry counts only when it is
// fully bound. Plain values, no GPU object: images and views travel as their 64-bit handles.
// Refuses: bindings of resources above 38, incomplete image descriptions, colour resources without a colour
// encoding and other resources with one, null objects; a refused binding changes nothing.
#include <array>
#include <cstdint>
#include <vector>

#include "frelk/wexor/effects/EffectGraph.h"

#include "frelk/wexor/effects/EffectImageConventions.h"
#include "frelk/wexor/effects/EffectResource.h"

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

// The reads of one pass resolved against the table: how many it declares, how many are bound, and the
// first declared read left unbound (`None` when every read resolved).
struct DisplayEffectReadResolution {
    std::uint32_t declaredReads = 0;
    std::uint32_t resolvedReads = 0;
    EffectResource firstUnresolved = EffectResource::None;

    bool Complete() const { return resolvedReads == declaredReads; }
};

class DisplayEffectResourceTable {
public:
    bool BindImage(EffectResource resource, std::uint64_t image, std::uint64_t view, std::uint32_t format,
                   std::uint32_t width, std::uint32_t height, std::uint64_t frameSerial, SceneColorEncoding encoding);
    bool BindSemanticObject(EffectResource resource, const void* object, std::uint32_t size, std::uint64_t serial);
    void Unbind(EffectResource resource);
    void Clear();

    // The entry when the resource is at most 38 and bound, else null.
    const EffectResourceBinding* Find(EffectResource resource) const;
    // Resolves every read (Read or ReadWrite) among the uses; writes are not looked up.
    DisplayEffectReadResolution ResolveReads(const std::vector<EffectResourceUse>& uses) const;

private:
    std::array<EffectResourceBinding, kEffectResourceCount> entries_{};
};

}  // namespace Frelk::Wexor
