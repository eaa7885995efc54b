// The one table of formats: the interface's numbering, its Vulkan format and the texel block size.
#include <iterator>

#include "platform/nri/NriObjects.h"

namespace nri {
namespace {

// Translates between the interface's formats and Vulkan's, and supplies block sizes and image
// aspects, without any mutable state. One constant table feeds both directions: going to Vulkan, a
// format's number is the index of its row, and going back, the rows are searched for the Vulkan
// value. Direct indexing works only while the table has one row per enumerator in enum order, and
// two compile-time checks enforce that. Values outside the table resolve to the UNKNOWN row or to
// UNKNOWN itself. Aspects are the exception: they come from a switch on the Vulkan format, not
// from the table.
struct FormatRow {
    Format format;
    VkFormat vkFormat;
    std::uint32_t blockBytes;
    std::uint32_t blockWidth;
};

// blockBytes counts a whole block and blockWidth is its side in texels. BC1 has 8 bytes and width
// 4, so a 16x16 image is 4 x 4 blocks, or 128 bytes; RGBA8 has width 1, so its 4 bytes are one
// texel. Vulkan's PACK names list components from the highest bit down, the reverse of the
// interface's, so B5_G6_R5 pairs with R5G6B5.
constexpr FormatRow kFormats[] = {
    {Format::UNKNOWN, VK_FORMAT_UNDEFINED, 0, 1},
    {Format::R8_UNORM, VK_FORMAT_R8_UNORM, 1, 1},
    {Format::R8_SNORM, VK_FORMAT_R8_SNORM, 1, 1},
    {Format::R8_UINT, VK_FORMAT_R8_UINT, 1, 1},
    {Format::R8_SINT, VK_FORMAT_R8_SINT, 1, 1},
    {Format::RG8_UNORM, VK_FORMAT_R8G8_UNORM, 2, 1},
    {Format::RG8_SNORM, VK_FORMAT_R8G8_SNORM, 2, 1},
    {Format::RG8_UINT, VK_FORMAT_R8G8_UINT, 2, 1},
    {Format::RG8_SINT, VK_FORMAT_R8G8_SINT, 2, 1},
    {Format::BGRA8_UNORM, VK_FORMAT_B8G8R8A8_UNORM, 4, 1},
    {Format::BGRA8_SRGB, VK_FORMAT_B8G8R8A8_SRGB, 4, 1},
    {Format::RGBA8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, 4, 1},
    {Format::RGBA8_SRGB, VK_FORMAT_R8G8B8A8_SRGB, 4, 1},
    {Format::RGBA8_SNORM, VK_FORMAT_R8G8B8A8_SNORM, 4, 1},
    {Format::RGBA8_UINT, VK_FORMAT_R8G8B8A8_UINT, 4, 1},
    {Format::RGBA8_SINT, VK_FORMAT_R8G8B8A8_SINT, 4, 1},
    {Format::R16_UNORM, VK_FORMAT_R16_UNORM, 2, 1},
    {Format::R16_SNORM, VK_FORMAT_R16_SNORM, 2, 1},
    {Format::R16_UINT, VK_FORMAT_R16_UINT, 2, 1},
    {Format::R16_SINT, VK_FORMAT_R16_SINT, 2, 1},
    {Format::R16_SFLOAT, VK_FORMAT_R16_SFLOAT, 2, 1},
    {Format::RG16_UNORM, VK_FORMAT_R16G16_UNORM, 4, 1},
    {Format::RG16_SNORM, VK_FORMAT_R16G16_SNORM, 4, 1},
    {Format::RG16_UINT, VK_FORMAT_R16G16_UINT, 4, 1},
    {Format::RG16_SINT, VK_FORMAT_R16G16_SINT, 4, 1},
    {Format::RG16_SFLOAT, VK_FORMAT_R16G16_SFLOAT, 4, 1},
    {Format::RGBA16_UNORM, VK_FORMAT_R16G16B16A16_UNORM, 8, 1},
    {Format::RGBA16_SNORM, VK_FORMAT_R16G16B16A16_SNORM, 8, 1},
    {Format::RGBA16_UINT, VK_FORMAT_R16G16B16A16_UINT, 8, 1},
    {Format::RGBA16_SINT, VK_FORMAT_R16G16B16A16_SINT, 8, 1},
    {Format::RGBA16_SFLOAT, VK_FORMAT_R16G16B16A16_SFLOAT, 8, 1},
    {Format::R32_UINT, VK_FORMAT_R32_UINT, 4, 1},
    {Format::R32_SINT, VK_FORMAT_R32_SINT, 4, 1},
    {Format::R32_SFLOAT, VK_FORMAT_R32_SFLOAT, 4, 1},
    {Format::RG32_UINT, VK_FORMAT_R32G32_UINT, 8, 1},
    {Format::RG32_SINT, VK_FORMAT_R32G32_SINT, 8, 1},
    {Format::RG32_SFLOAT, VK_FORMAT_R32G32_SFLOAT, 8, 1},
    {Format::RGB32_UINT, VK_FORMAT_R32G32B32_UINT, 12, 1},
    {Format::RGB32_SINT, VK_FORMAT_R32G32B32_SINT, 12, 1},
    {Format::RGB32_SFLOAT, VK_FORMAT_R32G32B32_SFLOAT, 12, 1},
    {Format::RGBA32_UINT, VK_FORMAT_R32G32B32A32_UINT, 16, 1},
    {Format::RGBA32_SINT, VK_FORMAT_R32G32B32A32_SINT, 16, 1},
    {Format::RGBA32_SFLOAT, VK_FORMAT_R32G32B32A32_SFLOAT, 16, 1},
    {Format::B5_G6_R5_UNORM, VK_FORMAT_R5G6B5_UNORM_PACK16, 2, 1},
    {Format::B5_G5_R5_A1_UNORM, VK_FORMAT_A1R5G5B5_UNORM_PACK16, 2, 1},
    {Format::B4_G4_R4_A4_UNORM, VK_FORMAT_A4R4G4B4_UNORM_PACK16, 2, 1},
    {Format::R10_G10_B10_A2_UNORM, VK_FORMAT_A2B10G10R10_UNORM_PACK32, 4, 1},
    {Format::R10_G10_B10_A2_UINT, VK_FORMAT_A2B10G10R10_UINT_PACK32, 4, 1},
    {Format::R11_G11_B10_UFLOAT, VK_FORMAT_B10G11R11_UFLOAT_PACK32, 4, 1},
    {Format::R9_G9_B9_E5_UFLOAT, VK_FORMAT_E5B9G9R9_UFLOAT_PACK32, 4, 1},
    {Format::BC1_RGBA_UNORM, VK_FORMAT_BC1_RGBA_UNORM_BLOCK, 8, 4},
    {Format::BC1_RGBA_SRGB, VK_FORMAT_BC1_RGBA_SRGB_BLOCK, 8, 4},
    {Format::BC2_RGBA_UNORM, VK_FORMAT_BC2_UNORM_BLOCK, 16, 4},
    {Format::BC2_RGBA_SRGB, VK_FORMAT_BC2_SRGB_BLOCK, 16, 4},
    {Format::BC3_RGBA_UNORM, VK_FORMAT_BC3_UNORM_BLOCK, 16, 4},
    {Format::BC3_RGBA_SRGB, VK_FORMAT_BC3_SRGB_BLOCK, 16, 4},
    {Format::BC4_R_UNORM, VK_FORMAT_BC4_UNORM_BLOCK, 8, 4},
    {Format::BC4_R_SNORM, VK_FORMAT_BC4_SNORM_BLOCK, 8, 4},
    {Format::BC5_RG_UNORM, VK_FORMAT_BC5_UNORM_BLOCK, 16, 4},
    {Format::BC5_RG_SNORM, VK_FORMAT_BC5_SNORM_BLOCK, 16, 4},
    {Format::BC6H_RGB_UFLOAT, VK_FORMAT_BC6H_UFLOAT_BLOCK, 16, 4},
    {Format::BC6H_RGB_SFLOAT, VK_FORMAT_BC6H_SFLOAT_BLOCK, 16, 4},
    {Format::BC7_RGBA_UNORM, VK_FORMAT_BC7_UNORM_BLOCK, 16, 4},
    {Format::BC7_RGBA_SRGB, VK_FORMAT_BC7_SRGB_BLOCK, 16, 4},
    {Format::D16_UNORM, VK_FORMAT_D16_UNORM, 2, 1},
    {Format::D24_UNORM_S8_UINT, VK_FORMAT_D24_UNORM_S8_UINT, 4, 1},
    {Format::D32_SFLOAT, VK_FORMAT_D32_SFLOAT, 4, 1},
    {Format::D32_SFLOAT_S8_UINT_X24, VK_FORMAT_D32_SFLOAT_S8_UINT, 8, 1},
};

// Adding an enumerator without a row, or a row without an enumerator, stops the build here. The
// count alone would miss swapped rows, which the second assertion catches.
static_assert(std::size(kFormats) == static_cast<std::size_t>(Format::MAX_NUM), "one row per format");

// Runs at compile time. If the R8_UNORM and R8_SNORM rows were swapped, index 1 would hold a
// format numbered 2 and the result would be false.
constexpr bool RowsInEnumOrder() {
    for (std::size_t i = 0; i < std::size(kFormats); ++i) {
        if (static_cast<std::size_t>(kFormats[i].format) != i) {
            return false;
        }
    }
    return true;
}
static_assert(RowsInEnumOrder(), "rows are indexed by format");

// Out-of-range values fall back to row 0, giving VK_FORMAT_UNDEFINED, 0 bytes and width 1. A
// negative value becomes a huge index in the cast, so the one comparison covers both ends.
const FormatRow& RowOf(Format format) {
    const auto index = static_cast<std::size_t>(format);
    return index < std::size(kFormats) ? kFormats[index] : kFormats[0];
}

}  // namespace

VkFormat ToVkFormat(Format format) {
    return RowOf(format).vkFormat;
}

// For an unknown format the block bytes are 0 but the width is 1, so a caller may divide by the
// width but must check the bytes before dividing by them.
FormatProps FormatPropsOf(Format format) {
    const FormatRow& row = RowOf(format);
    return {row.blockBytes, row.blockWidth};
}

// Every format not listed counts as colour, VK_FORMAT_UNDEFINED included. A depth format added to
// the table therefore needs a case here too, or its views would ask for the colour aspect. The
// combined formats return both bits, so a view range built from this covers depth and stencil
// together.
VkImageAspectFlags AspectOf(VkFormat format) {
    switch (format) {
        case VK_FORMAT_D16_UNORM:
        case VK_FORMAT_D32_SFLOAT:
            return VK_IMAGE_ASPECT_DEPTH_BIT;
        case VK_FORMAT_D24_UNORM_S8_UINT:
        case VK_FORMAT_D32_SFLOAT_S8_UINT:
            return VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
        default:
            return VK_IMAGE_ASPECT_COLOR_BIT;
    }
}

}  // namespace nri

// A linear search that returns the first match; no Vulkan format appears twice in the table, so
// the answer is unambiguous. A format the table lacks gives UNKNOWN, just as VK_FORMAT_UNDEFINED
// does, and the caller cannot tell the two apart.
nri::Format nriConvertVKFormatToNRI(std::uint32_t vkFormat) {
    if (vkFormat == VK_FORMAT_UNDEFINED) {
        return nri::Format::UNKNOWN;
    }
    for (const nri::FormatRow& row : nri::kFormats) {
        if (static_cast<std::uint32_t>(row.vkFormat) == vkFormat) {
            return row.format;
        }
    }
    return nri::Format::UNKNOWN;
}

// UNKNOWN and out-of-range values give VK_FORMAT_UNDEFINED. Any format with a row survives the
// trip to Vulkan and back unchanged.
std::uint32_t nriConvertNRIFormatToVK(nri::Format format) {
    return static_cast<std::uint32_t>(nri::ToVkFormat(format));
}
