#pragma once
// The texture cache's look-ups a draw's textures and a prepared caster's units are made through, as the
// backend that owns the cache answers them: the host interfaces of the parts that bind textures derive
// from this, and the backend implements it once.
#include <cstdint>
#include <string>

namespace Frelk::RendererDuomar {
struct PicaLightingLutView;
struct PicaTextureView;
}  // namespace Frelk::RendererDuomar

namespace Frelk {

struct TextureRecord;

class NativePicaDrawTextureLookups {
public:
    virtual ~NativePicaDrawTextureLookups() = default;
    // A unit's texture and a draw's lighting tables (null with the failure text in error), and the
    // texture an unbound unit samples.
    virtual TextureRecord* GetOrCreateNativePicaTexture(const RendererDuomar::PicaTextureView& view, std::string* error,
                                                        std::uint64_t replacementGeneration,
                                                        std::uint64_t drawNamespace,
                                                        const std::uint64_t* contentHash) = 0;
    virtual TextureRecord* GetOrCreateNativePicaLightingLut(const RendererDuomar::PicaLightingLutView& view,
                                                            std::string* error) = 0;
    virtual const TextureRecord& FallbackTexture() const = 0;
};

}  // namespace Frelk
