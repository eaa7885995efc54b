#pragma once
// What a PICA texture copy done on the GPU leaves behind: the captured picture, the copy's byte spans and
// its identity; and the renderer's store of them: the surfaces by key, the registry that finds a surface
// from a producer reference, the latest copy per destination, the producers a visual frame pinned, and
// the rules that decide which surfaces may go. Keys start at 1, so 0 names no surface. The store holds
// no GPU object of its own: the renderer releases a surface's images before it forgets the surface.
// Render thread only; the tokens' reference counts are read, never waited on.
#include <vulkan/vulkan.h>

#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "frelk/interfaces/PicaRenderTypes.h"

namespace Frelk {

// A copyable value: copying duplicates the vectors and shares the token.
struct GpuTextureCopySurface {
    std::uint64_t key = 0;  // assigned at publication
    std::uint64_t targetNamespace = 0;
    std::uint64_t producer = 0;  // completion identity of the copy
    std::uint64_t version = 0;   // submission sequence at which the copy was registered
    std::uint32_t destinationAddress = 0;
    // The source render target as the capture dump sees it ...
    std::uint32_t nativeByteSize = 0;
    std::uint32_t nativeWidth = 0;
    std::uint32_t nativeHeight = 0;
    std::uint8_t nativeFormat = 0;
    // ... and as the tiled source surface of the copy (derivation, encoders, savestates).
    std::uint32_t sourceAddress = 0;
    std::uint32_t sourceWidth = 0;
    std::uint32_t sourceHeight = 0;
    std::uint8_t sourceFormat = 0;
    std::vector<RendererDuomar::PicaRawCopySpan> spans;
    std::uint32_t internalWidth = 0;  // of the captured images, in real pixels
    std::uint32_t internalHeight = 0;
    std::uint8_t encoding = 2;  // Wexor::SceneColorEncoding of the capture
    bool sceneEffects = false;
    VkImage image = VK_NULL_HANDLE;  // RGBA8, NRI-owned
    std::uint32_t imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    std::uint64_t producerSerial = 0;            // frame serial during which the copy was recorded
    std::uint64_t consumerSerial = 0;            // frame serial of the last derivation or lookup that used it
    std::vector<std::uint8_t> restoredPixels;    // RGBA8 from a savestate, waiting for an image
    VkImage rawImage = VK_NULL_HANDLE;           // the target's own colour, without scene effects
    std::vector<std::uint8_t> encodedBytes;      // the capture as guest bytes, made by the first read
    std::shared_ptr<const std::uint64_t> token;  // holds key; every guest-byte reader holds a copy
};

// An image offered for capture: what a copy of a render target's scene must sample.
struct GpuTextureCopySourceImport {
    VkImage image = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_R8G8B8A8_UNORM;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool sourceShaderRead = false;  // the image rests in the shader-read state, else colour attachment
    std::uint8_t encoding = 2;      // Wexor::SceneColorEncoding
    bool sceneEffects = false;
};

// Finds the surface of a producer reference.
struct GpuTextureCopyProducerKey {
    std::uint64_t targetNamespace = 0;
    std::uint64_t producer = 0;
    std::uint64_t version = 0;

    auto operator<=>(const GpuTextureCopyProducerKey&) const = default;
};

using GpuTextureCopySurfaces = std::map<std::uint64_t, GpuTextureCopySurface>;
using GpuTextureCopyProducerRegistry = std::map<GpuTextureCopyProducerKey, std::uint64_t>;

// The latest copy delivered to one destination.
struct GpuTextureCopyLatest {
    std::uint64_t producer = 0;
    bool bytesDelivered = false;
};

// A guest-byte reader still holds the surface: its token has owners besides the surface itself.
bool GpuTextureCopySurfaceHeld(const GpuTextureCopySurface& surface);

struct GpuTextureCopySurfaceStore {
    struct Statistics {
        std::uint64_t lazyEncodes = 0;
        std::uint64_t bytesReadBack = 0;
        std::uint64_t bytesServed = 0;
        std::uint64_t synchronousWaits = 0;
        std::uint64_t derivationDispatches = 0;  // regions recorded into derived textures
        std::uint64_t restoredProducers = 0;     // surfaces a savestate restore brought back
    };

    GpuTextureCopySurfaces copySurfaces;
    GpuTextureCopyProducerRegistry producerRegistry;
    std::set<std::pair<std::uint64_t, std::uint64_t>> pinnedProducers;  // (targetNamespace, producer)
    bool pinnedProducersValid = false;
    std::map<std::pair<std::uint64_t, std::uint32_t>, GpuTextureCopyLatest> latestCopies;  // by destination
    std::uint64_t nextKey = 0;
    std::uint64_t highWaterMark = 0;  // most surfaces live at once
    Statistics statistics;

    // Gives a surface with an image its key and a new token and stores a copy; the registry then names it
    // for its (namespace, producer, version), an earlier surface of the triple staying until it retires.
    // A surface without an image is not published.
    void Publish(GpuTextureCopySurface& surface);
    // Pins every registered (namespace, producer) whose producer a reference names, in any version, and
    // marks the pinned set valid.
    void Pin(std::span<const RendererDuomar::PicaTextureCopyReference> references);
    // In key order, the surfaces the GPU finished with by `completed` that no reader holds and nothing
    // protects: a pin when the pinned set is valid, being the latest copy of its destination otherwise.
    std::vector<std::uint64_t> RetiredKeys(std::uint64_t completed) const;
    // In key order, every surface no reader holds.
    std::vector<std::uint64_t> UnheldKeys() const;
    // Forgets the surface and every registry entry naming it.
    void Forget(std::uint64_t key);
    // Drops the latest copies and the pins, and marks the pinned set invalid.
    void ClearProtection();
};

}  // namespace Frelk
