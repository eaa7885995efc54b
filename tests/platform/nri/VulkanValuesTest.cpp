// The Vulkan values the stand-in gives the interface's numbers: access, stage, layout and compare tables
// and the format table both ways. The interface values on the left are the numbers the renderer stores.
#include <vulkan/vulkan.h>

#include <cstdint>

#include <gtest/gtest.h>

#include "platform/nri/NriObjects.h"

namespace nri {
namespace {

// Walks tables of interface values through the conversion functions and compares the results with
// Vulkan constants written out by hand. Many rows use raw numbers, so a renumbered interface enum
// fails here even if its names still match. Several mappings are many-to-one, and values with no
// counterpart have a fixed fallback that the tables pin down too. The format tests also convert
// back, which shows that the two directions agree.
TEST(NriVulkanValues, AccessBitsMapToSynchronisation2Access) {
    struct Case {
        AccessBits access;
        VkAccessFlags2 expected;
    };
    // Bit 16 yields read and write together. Bits 18 and 20 both become a transfer read, and 19,
    // 21 and 22 a transfer write, because Vulkan does not tell these uses apart by access. 0x1E0
    // is bits 5 to 8. 0x7D85EF leaves out bits 4, 9, 11 to 14 and 17; the last row shows that bit
    // 4 adds no access.
    const Case cases[] = {
        {0, VK_ACCESS_2_NONE},
        {1u << 0, VK_ACCESS_2_INDEX_READ_BIT},
        {1u << 1, VK_ACCESS_2_VERTEX_ATTRIBUTE_READ_BIT},
        {1u << 2, VK_ACCESS_2_UNIFORM_READ_BIT},
        {1u << 3, VK_ACCESS_2_INDIRECT_COMMAND_READ_BIT},
        {1u << 10, VK_ACCESS_2_INPUT_ATTACHMENT_READ_BIT},
        {1u << 15, VK_ACCESS_2_SHADER_READ_BIT},
        {1u << 16, VK_ACCESS_2_SHADER_READ_BIT | VK_ACCESS_2_SHADER_WRITE_BIT},
        {1u << 18, VK_ACCESS_2_TRANSFER_READ_BIT},
        {1u << 19, VK_ACCESS_2_TRANSFER_WRITE_BIT},
        {1u << 20, VK_ACCESS_2_TRANSFER_READ_BIT},
        {1u << 21, VK_ACCESS_2_TRANSFER_WRITE_BIT},
        {1u << 22, VK_ACCESS_2_TRANSFER_WRITE_BIT},
        // The attachment mask the dynamic-rendering scope uses.
        {0x1E0, VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT |
                    VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT},
        // Every access at once, and a bit the interface does not define.
        {0x7D85EF, VK_ACCESS_2_INDEX_READ_BIT | VK_ACCESS_2_VERTEX_ATTRIBUTE_READ_BIT | VK_ACCESS_2_UNIFORM_READ_BIT |
                       VK_ACCESS_2_INDIRECT_COMMAND_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT |
                       VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT |
                       VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT | VK_ACCESS_2_INPUT_ATTACHMENT_READ_BIT |
                       VK_ACCESS_2_SHADER_READ_BIT | VK_ACCESS_2_SHADER_WRITE_BIT | VK_ACCESS_2_TRANSFER_READ_BIT |
                       VK_ACCESS_2_TRANSFER_WRITE_BIT},
        {1u << 4, VK_ACCESS_2_NONE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToVkAccess(c.access), c.expected) << "access 0x" << std::hex << c.access;
    }
}

TEST(NriVulkanValues, StageBitsMapToSynchronisation2Stages) {
    struct Case {
        StageBits stages;
        VkPipelineStageFlags2 expected;
    };
    // Zero does not mean an empty set here: it widens to all commands, while 0x7FFFFFFF is the
    // value that gives no stage. One interface stage can also become several Vulkan ones:
    // INDEX_INPUT adds vertex attribute input, and the two bits of 0x300 expand to three stages,
    // since depth testing happens both early and late.
    const Case cases[] = {
        {0, VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT},
        {0x7FFFFFFF, VK_PIPELINE_STAGE_2_NONE},
        {0x300, VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT |
                    VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT},
        {Stage::VERTEX_SHADER | Stage::FRAGMENT_SHADER | Stage::COMPUTE_SHADER,
         VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT |
             VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT},
        {Stage::INDEX_INPUT, VK_PIPELINE_STAGE_2_INDEX_INPUT_BIT | VK_PIPELINE_STAGE_2_VERTEX_ATTRIBUTE_INPUT_BIT},
        {Stage::COPY, VK_PIPELINE_STAGE_2_COPY_BIT},
        {Stage::CLEAR_STORAGE, VK_PIPELINE_STAGE_2_CLEAR_BIT},
        {Stage::RESOLVE, VK_PIPELINE_STAGE_2_RESOLVE_BIT},
        {Stage::INDIRECT, VK_PIPELINE_STAGE_2_DRAW_INDIRECT_BIT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToVkStages(c.stages), c.expected) << "stages 0x" << std::hex << c.stages;
    }
    // Shader stage flags are a separate Vulkan type with its own bit values, used for instance in
    // descriptor bindings, so they have their own conversion. The casts bring the enum constants,
    // and the int that | yields, to the flags type the function is compared with.
    EXPECT_EQ(ToVkShaderStages(Stage::ALL), static_cast<VkShaderStageFlags>(VK_SHADER_STAGE_ALL));
    EXPECT_EQ(ToVkShaderStages(Stage::COMPUTE_SHADER), static_cast<VkShaderStageFlags>(VK_SHADER_STAGE_COMPUTE_BIT));
    EXPECT_EQ(ToVkShaderStages(Stage::VERTEX_SHADER | Stage::FRAGMENT_SHADER),
              static_cast<VkShaderStageFlags>(VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT));
}

TEST(NriVulkanValues, LayoutsMapToImageLayouts) {
    struct Case {
        Layout layout;
        VkImageLayout expected;
    };
    // Storage goes to GENERAL because Vulkan requires a layout that allows shader writes, and the
    // resolve layouts share the transfer ones because Vulkan has none for resolves. MAX_NUM is a
    // count and not a layout, so it must fall back to UNDEFINED instead of indexing past a table.
    const Case cases[] = {
        {Layout::UNDEFINED, VK_IMAGE_LAYOUT_UNDEFINED},
        {Layout::COLOR_ATTACHMENT, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL},
        {Layout::DEPTH_STENCIL_ATTACHMENT, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL},
        {Layout::DEPTH_STENCIL_READONLY, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL},
        {Layout::SHADER_RESOURCE, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {Layout::SHADER_RESOURCE_STORAGE, VK_IMAGE_LAYOUT_GENERAL},
        {Layout::INPUT_ATTACHMENT, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {Layout::COPY_SOURCE, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL},
        {Layout::COPY_DESTINATION, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL},
        {Layout::RESOLVE_SOURCE, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL},
        {Layout::RESOLVE_DESTINATION, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL},
        {Layout::PRESENT, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR},
        {Layout::MAX_NUM, VK_IMAGE_LAYOUT_UNDEFINED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToVkLayout(c.layout), c.expected) << "layout " << static_cast<int>(c.layout);
    }
}

TEST(NriVulkanValues, CompareNumbersMapToCompareOps) {
    // Indexed by the interface number, whose order is not Vulkan's: ALWAYS is 1 here but 7 in
    // Vulkan, and LESS is 5 here but 1 there, so a plain cast would pick the wrong operator.
    // Numbers 0 and 2 both give NEVER.
    const VkCompareOp expected[] = {
        VK_COMPARE_OP_NEVER,         VK_COMPARE_OP_ALWAYS,    VK_COMPARE_OP_NEVER,
        VK_COMPARE_OP_EQUAL,         VK_COMPARE_OP_NOT_EQUAL, VK_COMPARE_OP_LESS,
        VK_COMPARE_OP_LESS_OR_EQUAL, VK_COMPARE_OP_GREATER,   VK_COMPARE_OP_GREATER_OR_EQUAL};
    // The bound must equal the length of the array above.
    for (std::uint8_t number = 0; number < 9; ++number) {
        // int{number} makes a failure print a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(ToVkCompareOp(static_cast<CompareFunc>(number)), expected[number]) << "compare " << int{number};
    }
    EXPECT_EQ(static_cast<int>(LogicFunc::COPY), 4);  // NO_OP has no number
    EXPECT_EQ(static_cast<int>(LogicFunc::XOR), 6);
    // This is Vulkan's last core stencil operation, so an entry missing or added earlier in the
    // interface enum would shift its number and fail here.
    EXPECT_EQ(static_cast<int>(StencilFunc::DECREMENT_AND_WRAP), static_cast<int>(VK_STENCIL_OP_DECREMENT_AND_WRAP));
}

TEST(NriFormats, ConvertBothWaysWithUnknownWhereThereIsNoEquivalent) {
    struct Case {
        std::uint32_t vkFormat;
        Format format;
    };
    // Names can list channels in opposite orders for the same bits. Vulkan's packed names start at
    // the high bits and the interface's at the low ones, so A2B10G10R10 pairs with R10_G10_B10_A2.
    const Case cases[] = {
        {VK_FORMAT_R8G8B8A8_UNORM, Format::RGBA8_UNORM},
        {VK_FORMAT_B8G8R8A8_SRGB, Format::BGRA8_SRGB},
        {VK_FORMAT_R16G16B16A16_SFLOAT, Format::RGBA16_SFLOAT},
        {VK_FORMAT_R32_UINT, Format::R32_UINT},
        {VK_FORMAT_A2B10G10R10_UNORM_PACK32, Format::R10_G10_B10_A2_UNORM},
        {VK_FORMAT_B10G11R11_UFLOAT_PACK32, Format::R11_G11_B10_UFLOAT},
        {VK_FORMAT_BC7_SRGB_BLOCK, Format::BC7_RGBA_SRGB},
        {VK_FORMAT_D24_UNORM_S8_UINT, Format::D24_UNORM_S8_UINT},
        {VK_FORMAT_D32_SFLOAT_S8_UINT, Format::D32_SFLOAT_S8_UINT_X24},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nriConvertVKFormatToNRI(c.vkFormat), c.format) << "Vulkan format " << c.vkFormat;
        EXPECT_EQ(nriConvertNRIFormatToVK(c.format), c.vkFormat) << "format " << static_cast<int>(c.format);
    }
    // No equivalent: a Vulkan format the interface lacks, an unknown number, and past the end of the table.
    for (std::uint32_t vkFormat : {std::uint32_t{VK_FORMAT_UNDEFINED}, std::uint32_t{VK_FORMAT_R8G8B8_UNORM},
                                   std::uint32_t{VK_FORMAT_ASTC_4x4_UNORM_BLOCK}, 0x7FFFFFFFu}) {
        // The conversion takes a plain integer, so it has to cope with numbers far outside its
        // table, such as 0x7FFFFFFF, by returning UNKNOWN.
        EXPECT_EQ(nriConvertVKFormatToNRI(vkFormat), Format::UNKNOWN) << "Vulkan format " << vkFormat;
    }
    // UNKNOWN, the count itself and a number cast in from outside the enum all have to give
    // UNDEFINED without reading beyond the table.
    EXPECT_EQ(nriConvertNRIFormatToVK(Format::UNKNOWN), std::uint32_t{VK_FORMAT_UNDEFINED});
    EXPECT_EQ(nriConvertNRIFormatToVK(Format::MAX_NUM), std::uint32_t{VK_FORMAT_UNDEFINED});
    EXPECT_EQ(nriConvertNRIFormatToVK(static_cast<Format>(200)), std::uint32_t{VK_FORMAT_UNDEFINED});
}

TEST(NriFormats, EveryFormatRoundTripsThroughVulkan) {
    // Runs up to MAX_NUM, so a format added before it is checked without an edit here and fails
    // until both directions and the size table know it.
    for (int number = 1; number < static_cast<int>(Format::MAX_NUM); ++number) {
        const auto format = static_cast<Format>(number);
        const std::uint32_t vkFormat = nriConvertNRIFormatToVK(format);
        EXPECT_NE(vkFormat, std::uint32_t{VK_FORMAT_UNDEFINED}) << "format " << number;
        // Also proves that no two interface formats share a Vulkan format: if two did, the way
        // back could return just one of them and the other would fail.
        EXPECT_EQ(nriConvertVKFormatToNRI(vkFormat), format) << "format " << number;
        // A zero block size would turn size and pitch calculations based on it into zero.
        EXPECT_NE(FormatPropsOf(format).blockBytes, 0u) << "format " << number;
    }
}

}  // namespace
}  // namespace nri
