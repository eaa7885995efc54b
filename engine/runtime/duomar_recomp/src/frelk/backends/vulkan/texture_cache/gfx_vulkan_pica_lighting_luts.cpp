// The lighting-table textures of native PICA draws: each distinct set of the 24 fragment-lighting tables
// becomes one 256 x 24 R32_UINT texture, entry j in row j / 256 and column j % 256, shared by every draw
// whose tables hash alike. The tables are few and small, so they stay until the shader resources go.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/texture_cache/NativePicaTextureMaker.h"
#include "frelk/interfaces/PicaDrawView.h"

namespace Frelk {
namespace {

constexpr std::uint32_t kLutWidth = 256;
constexpr std::uint32_t kLutRows = RendererDuomar::kPicaLightingLutEntryCount / kLutWidth;

}  // namespace

TextureRecord* GfxRenderingAPIVulkan::GetOrCreateNativePicaLightingLut(const RendererDuomar::PicaLightingLutView& view,
                                                                       std::string* error) {
    return picaTextureCache_.GetOrCreateNativePicaLightingLut(view, error, frameState_.frameNumber);
}

TextureRecord* NativePicaTextureCache::GetOrCreateNativePicaLightingLut(const RendererDuomar::PicaLightingLutView& view,
                                                                        std::string* error, std::uint64_t frameNumber) {
    try {
        if (view.entryCount != RendererDuomar::kPicaLightingLutEntryCount || !view.valid || view.identity == 0 ||
            view.entries == nullptr) {
            throw std::runtime_error("native PICA lighting LUT state is invalid");
        }
        const auto [position, inserted] = lightingLuts_.try_emplace(view.identity);
        NativePicaLightingLutTexture& lut = position->second;
        lut.lastUsedFrame = frameNumber;
        if (!inserted) {
            return &lut.texture;
        }
        try {
            // The tables are read with texelFetch: nearest, clamped, one level.
            lut.texture.requestedSampler.wrap_s = 0;
            lut.texture.requestedSampler.wrap_t = 0;
            lut.texture.requestedSampler.min_level = 0;
            lut.texture.requestedSampler.max_level = 0;
            const auto bytes = std::as_bytes(std::span(view.entries, view.entryCount));
            maker_.CreateNativePicaTextureImage(
                lut.texture, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), kLutWidth,
                kLutRows, 1, VK_FORMAT_R32_UINT, false);
        } catch (...) {
            // No overlay ever shows a table, so its objects are all there is to release.
            DestroyTextureObjects(lut.texture);
            lightingLuts_.erase(position);
            throw;
        }
        return &lut.texture;
    } catch (const std::exception& failure) {
        if (error != nullptr) {
            *error = failure.what();
        }
        return nullptr;
    }
}

}  // namespace Frelk
