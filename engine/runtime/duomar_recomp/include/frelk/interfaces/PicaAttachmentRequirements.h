#pragma once
// Which colour attachments a PICA render target has besides location 0, the PICA colour: a byte of flags.
// Zero is the colour attachment alone; any of the six base guide bits gives the guides of locations 1 to
// 6 (a target has them all or none); the diffuse albedo bit adds location 7.
#include <cstdint>

namespace Frelk::RendererDuomar {

struct PicaAttachmentRequirements {
    static constexpr std::uint8_t kBaseGuides = 0x3f;
    static constexpr std::uint8_t kDiffuseAlbedoGuide = 0x40;

    std::uint8_t flags = 0;

    bool operator==(const PicaAttachmentRequirements&) const = default;
};

// 1 for the colour attachment alone, 8 with the diffuse albedo guide, otherwise 7.
constexpr std::uint32_t PicaColorAttachmentCount(PicaAttachmentRequirements requirements) {
    if (requirements.flags == 0) {
        return 1;
    }
    return (requirements.flags & PicaAttachmentRequirements::kDiffuseAlbedoGuide) != 0 ? 8 : 7;
}

}  // namespace Frelk::RendererDuomar
