// Pure translations of the interface's access, stage, layout, shader-stage and compare values to Vulkan.
#include <array>
#include <bit>
#include <iterator>

#include "platform/nri/NriObjects.h"

namespace nri {
namespace {

// One interface access and the Vulkan flags it turns into. Different rows may share flags: copy
// and resolve sources both become a transfer read.
struct AccessRow {
    AccessBits bits;
    VkAccessFlags2 vkBits;
};

// Row order does not matter, because ByBit indexes the rows by their bits. Storage access maps to
// read and write together, as the interface bit does not tell them apart.
constexpr AccessRow kAccess[] = {
    {Access::INDEX_BUFFER, VK_ACCESS_2_INDEX_READ_BIT},
    {Access::VERTEX_BUFFER, VK_ACCESS_2_VERTEX_ATTRIBUTE_READ_BIT},
    {Access::CONSTANT_BUFFER, VK_ACCESS_2_UNIFORM_READ_BIT},
    {Access::ARGUMENT_BUFFER, VK_ACCESS_2_INDIRECT_COMMAND_READ_BIT},
    {Access::COLOR_ATTACHMENT_READ, VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT},
    {Access::COLOR_ATTACHMENT_WRITE, VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT},
    {Access::DEPTH_STENCIL_ATTACHMENT_READ, VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT},
    {Access::DEPTH_STENCIL_ATTACHMENT_WRITE, VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT},
    {Access::INPUT_ATTACHMENT, VK_ACCESS_2_INPUT_ATTACHMENT_READ_BIT},
    {Access::SHADER_RESOURCE, VK_ACCESS_2_SHADER_READ_BIT},
    {Access::SHADER_RESOURCE_STORAGE, VK_ACCESS_2_SHADER_READ_BIT | VK_ACCESS_2_SHADER_WRITE_BIT},
    {Access::COPY_SOURCE, VK_ACCESS_2_TRANSFER_READ_BIT},
    {Access::COPY_DESTINATION, VK_ACCESS_2_TRANSFER_WRITE_BIT},
    {Access::RESOLVE_SOURCE, VK_ACCESS_2_TRANSFER_READ_BIT},
    {Access::RESOLVE_DESTINATION, VK_ACCESS_2_TRANSFER_WRITE_BIT},
    {Access::CLEAR_STORAGE, VK_ACCESS_2_TRANSFER_WRITE_BIT},
};

struct StageRow {
    StageBits bits;
    VkPipelineStageFlags2 vkBits;
};

// Some stages widen: index input also covers vertex attribute fetch, and depth-stencil covers both
// early and late tests, since a depth access may happen in either.
constexpr StageRow kStages[] = {
    {Stage::INDEX_INPUT, VK_PIPELINE_STAGE_2_INDEX_INPUT_BIT | VK_PIPELINE_STAGE_2_VERTEX_ATTRIBUTE_INPUT_BIT},
    {Stage::VERTEX_SHADER, VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT},
    {Stage::TESS_CONTROL_SHADER, VK_PIPELINE_STAGE_2_TESSELLATION_CONTROL_SHADER_BIT},
    {Stage::TESS_EVALUATION_SHADER, VK_PIPELINE_STAGE_2_TESSELLATION_EVALUATION_SHADER_BIT},
    {Stage::GEOMETRY_SHADER, VK_PIPELINE_STAGE_2_GEOMETRY_SHADER_BIT},
    {Stage::FRAGMENT_SHADER, VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT},
    {Stage::DEPTH_STENCIL_ATTACHMENT,
     VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT},
    {Stage::COLOR_ATTACHMENT, VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT},
    {Stage::COMPUTE_SHADER, VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT},
    {Stage::INDIRECT, VK_PIPELINE_STAGE_2_DRAW_INDIRECT_BIT},
    {Stage::COPY, VK_PIPELINE_STAGE_2_COPY_BIT},
    {Stage::CLEAR_STORAGE, VK_PIPELINE_STAGE_2_CLEAR_BIT},
    {Stage::RESOLVE, VK_PIPELINE_STAGE_2_RESOLVE_BIT},
};

// The rows indexed by bit position, so a conversion visits only the bits that are set.
template <typename Row, std::size_t N>
constexpr std::array<std::uint64_t, 32> ByBit(const Row (&rows)[N]) {
    // A row with several bits adds its flags at each of those positions, and rows sharing a bit
    // are merged. Positions without a row stay 0, so unknown bits convert to nothing.
    std::array<std::uint64_t, 32> byBit{};
    for (const Row& row : rows) {
        for (unsigned bit = 0; bit < 32; ++bit) {
            if ((row.bits & (1u << bit)) != 0) {
                byBit[bit] |= row.vkBits;
            }
        }
    }
    return byBit;
}

// Built at compile time, so the conversions do no table setup at run time.
constexpr std::array<std::uint64_t, 32> kAccessByBit = ByBit(kAccess);
constexpr std::array<std::uint64_t, 32> kStagesByBit = ByBit(kStages);

std::uint64_t Gather(const std::array<std::uint64_t, 32>& byBit, std::uint32_t bits) {
    std::uint64_t result = 0;
    // Clearing the lowest set bit makes one pass per set bit. For 0b1010 it reads entry 1, goes on
    // with 0b1000, reads entry 3 and stops at 0. An input of 0 returns 0.
    for (; bits != 0; bits &= bits - 1) {
        result |= byBit[static_cast<std::size_t>(std::countr_zero(bits))];
    }
    return result;
}

struct ShaderStageRow {
    StageBits stages;
    VkShaderStageFlags vkStages;
};

// Kept apart from kStages because these are flags for pipeline layouts and descriptors, not for
// barriers. Stages that run no shader have no row.
constexpr ShaderStageRow kShaderStages[] = {
    {Stage::VERTEX_SHADER, VK_SHADER_STAGE_VERTEX_BIT},
    {Stage::TESS_CONTROL_SHADER, VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT},
    {Stage::TESS_EVALUATION_SHADER, VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT},
    {Stage::GEOMETRY_SHADER, VK_SHADER_STAGE_GEOMETRY_BIT},
    {Stage::FRAGMENT_SHADER, VK_SHADER_STAGE_FRAGMENT_BIT},
    {Stage::COMPUTE_SHADER, VK_SHADER_STAGE_COMPUTE_BIT},
};

// Indexed by the numeric value of Layout, so the order must follow that enum. Several layouts
// share a Vulkan one: copy and resolve sources are both the transfer source layout.
constexpr VkImageLayout kLayouts[] = {
    VK_IMAGE_LAYOUT_UNDEFINED,
    VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
    VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
    VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL,
    VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
    VK_IMAGE_LAYOUT_GENERAL,
    VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
    VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
    VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
    VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
    VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
    VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
};
// Catches a layout added without its entry, but only the count is compared; two swapped entries
// would still compile.
static_assert(std::size(kLayouts) == static_cast<std::size_t>(Layout::MAX_NUM), "one Vulkan layout per layout");

// Also indexed by enum value, with ALWAYS at 1 and NEVER at 2, which differs from Vulkan's own
// numbering, so a plain cast would not do.
constexpr VkCompareOp kCompareOps[] = {
    VK_COMPARE_OP_NEVER,  // NONE: comparison off, the value is not read
    VK_COMPARE_OP_ALWAYS, VK_COMPARE_OP_NEVER,         VK_COMPARE_OP_EQUAL,   VK_COMPARE_OP_NOT_EQUAL,
    VK_COMPARE_OP_LESS,   VK_COMPARE_OP_LESS_OR_EQUAL, VK_COMPARE_OP_GREATER, VK_COMPARE_OP_GREATER_OR_EQUAL,
};
static_assert(std::size(kCompareOps) == static_cast<std::size_t>(CompareFunc::MAX_NUM), "one op per compare");

}  // namespace

VkAccessFlags2 ToVkAccess(AccessBits access) {
    return Gather(kAccessByBit, access);
}

// Converts barrier stages by the bit table, after taking out the two values that have a direct
// Vulkan counterpart.
VkPipelineStageFlags2 ToVkStages(StageBits stages) {
    // Compared for equality rather than tested as a mask: only the exact value ALL becomes all
    // commands, and other combinations go bit by bit.
    if (stages == Stage::ALL) {
        return VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    }
    if (stages == Stage::NONE) {
        return VK_PIPELINE_STAGE_2_NONE;
    }
    return Gather(kStagesByBit, stages);
}

// Stages without a shader are ignored, so COPY together with COMPUTE_SHADER gives just the compute
// flag, and COPY alone gives 0.
VkShaderStageFlags ToVkShaderStages(StageBits stages) {
    if (stages == Stage::ALL) {
        return VK_SHADER_STAGE_ALL;
    }
    VkShaderStageFlags result = 0;
    for (const ShaderStageRow& row : kShaderStages) {
        if ((stages & row.stages) != 0) {
            result |= row.vkStages;
        }
    }
    return result;
}

// An out-of-range value becomes UNDEFINED instead of reading past the table.
VkImageLayout ToVkLayout(Layout layout) {
    const auto index = static_cast<std::size_t>(layout);
    return index < std::size(kLayouts) ? kLayouts[index] : VK_IMAGE_LAYOUT_UNDEFINED;
}

// An out-of-range value becomes NEVER, the same operation that NONE maps to.
VkCompareOp ToVkCompareOp(CompareFunc func) {
    const auto index = static_cast<std::size_t>(func);
    return index < std::size(kCompareOps) ? kCompareOps[index] : VK_COMPARE_OP_NEVER;
}

}  // namespace nri
