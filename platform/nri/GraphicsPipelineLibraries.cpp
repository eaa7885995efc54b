// Pipelines linked from cached libraries. The four part keys are built word by word from the create info
// after normalising the values the pipeline sets dynamically; every cache change happens under the lock,
// every Vulkan creation outside it.
#include "platform/nri/GraphicsPipelineLibraries.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace kestrowe_nri {
namespace {

using Clock = std::chrono::steady_clock;

// The clock is steady, so the difference cannot be negative and the cast to unsigned keeps its
// value.
std::uint64_t NanosecondsSince(Clock::time_point start) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
}

// Looks at the first link of the chain alone: a rendering record behind another structure counts
// as missing, and Supported then refuses the create info. After Supported has passed, the result
// is not null, so the key writers and CreateLibrary dereference it without a test.
const VkPipelineRenderingCreateInfo* RenderingOf(const VkGraphicsPipelineCreateInfo& info) {
    const auto* rendering = static_cast<const VkPipelineRenderingCreateInfo*>(info.pNext);
    return rendering != nullptr && rendering->sType == VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO ? rendering
                                                                                                        : nullptr;
}

bool StatesPresentWithoutExtensions(const VkGraphicsPipelineCreateInfo& info) {
    // One array answers two questions: a missing state contributes the non-null address of `info`,
    // a present one its own pNext. The test for nulls below therefore passes only if the eight
    // states exist and none of them carries an extension structure.
    const void* next[] = {
        info.pVertexInputState ? info.pVertexInputState->pNext : &info,
        info.pInputAssemblyState ? info.pInputAssemblyState->pNext : &info,
        info.pViewportState ? info.pViewportState->pNext : &info,
        info.pRasterizationState ? info.pRasterizationState->pNext : &info,
        info.pMultisampleState ? info.pMultisampleState->pNext : &info,
        info.pDepthStencilState ? info.pDepthStencilState->pNext : &info,
        info.pColorBlendState ? info.pColorBlendState->pNext : &info,
        info.pDynamicState ? info.pDynamicState->pNext : &info,
    };
    const VkPipelineRenderingCreateInfo* rendering = RenderingOf(info);
    return info.pStages != nullptr && rendering != nullptr && rendering->pNext == nullptr &&
           std::all_of(std::begin(next), std::end(next), [](const void* p) { return p == nullptr; });
}

// Reads the list without a null test. DynamicStatesSupported checks the pointer before it calls
// this, and Normalise runs only after that check has passed.
bool HasState(const VkPipelineDynamicStateCreateInfo& dynamic, VkDynamicState state) {
    return std::find(dynamic.pDynamicStates, dynamic.pDynamicStates + dynamic.dynamicStateCount, state) !=
           dynamic.pDynamicStates + dynamic.dynamicStateCount;
}

bool DynamicStatesSupported(const VkPipelineDynamicStateCreateInfo& dynamic) {
    if (dynamic.dynamicStateCount == 0 || dynamic.pDynamicStates == nullptr) {
        return false;
    }
    // Either form of the viewport or scissor state will do. Both must be dynamic because the
    // pre-rasterisation key records their counts but not their rectangles; with fixed rectangles,
    // two different pipelines would share one library.
    const bool viewport =
        HasState(dynamic, VK_DYNAMIC_STATE_VIEWPORT) || HasState(dynamic, VK_DYNAMIC_STATE_VIEWPORT_WITH_COUNT_EXT);
    const bool scissor =
        HasState(dynamic, VK_DYNAMIC_STATE_SCISSOR) || HasState(dynamic, VK_DYNAMIC_STATE_SCISSOR_WITH_COUNT_EXT);
    // A single state that DynamicPart does not place, such as line width, refuses the create info.
    // StatesByPart relies on this when it uses the part number as an index.
    return viewport && scissor &&
           std::all_of(dynamic.pDynamicStates, dynamic.pDynamicStates + dynamic.dynamicStateCount,
                       [](VkDynamicState state) { return GraphicsPipelineLibraries::DynamicPart(state) >= 0; });
}

bool StagesSupported(const VkGraphicsPipelineCreateInfo& info, const ProgramBytes* programs) {
    // Reads two entries of both arrays, so it depends on Supported having checked the stage count
    // and the pointers first.
    for (std::uint32_t i = 0; i < 2; ++i) {
        const VkPipelineShaderStageCreateInfo& stage = info.pStages[i];
        const ProgramBytes& program = programs[i];
        // Extension structures and specialisation constants have no words in the keys, so stages
        // with them are refused. The size must be whole SPIR-V words because Program compares
        // words: 12 bytes are three words, 10 bytes are refused.
        if (stage.pNext != nullptr || stage.pSpecializationInfo != nullptr || stage.pName == nullptr ||
            (stage.stage != VK_SHADER_STAGE_VERTEX_BIT && stage.stage != VK_SHADER_STAGE_FRAGMENT_BIT) ||
            program.bytes == nullptr || program.size == 0 || program.size % 4 != 0) {
            return false;
        }
    }
    // Both stages passed the vertex-or-fragment test above, so two different ones are one of each,
    // in either order.
    return info.pStages[0].stage != info.pStages[1].stage;
}

// The normalised copies of the states that dynamic values touch.
struct NormalisedState {
    // The copies keep the caller's nested pointers, such as pAttachments, so the create info must
    // outlive them. They feed both the keys and CreateLibrary, so a library is built from the same
    // values its key records.
    VkPipelineRasterizationStateCreateInfo rasterization;
    VkPipelineDepthStencilStateCreateInfo depthStencil;
    VkPipelineColorBlendStateCreateInfo colorBlend;
};

NormalisedState Normalise(const VkGraphicsPipelineCreateInfo& info) {
    NormalisedState state{*info.pRasterizationState, *info.pDepthStencilState, *info.pColorBlendState};
    const VkPipelineDynamicStateCreateInfo& dynamic = *info.pDynamicState;
    const auto has = [&](VkDynamicState s) { return HasState(dynamic, s); };
    VkPipelineDepthStencilStateCreateInfo& ds = state.depthStencil;
    // A dynamic value is replaced by one constant, so pipelines differing only in it get equal
    // keys. With dynamic cull mode, front and back culling both become 0; with fixed cull mode
    // they keep separate libraries.
    if (has(VK_DYNAMIC_STATE_CULL_MODE_EXT)) {
        state.rasterization.cullMode = 0;
    }
    if (has(VK_DYNAMIC_STATE_FRONT_FACE_EXT)) {
        state.rasterization.frontFace = static_cast<VkFrontFace>(0);
    }
    ds.depthTestEnable = has(VK_DYNAMIC_STATE_DEPTH_TEST_ENABLE_EXT) ? VK_FALSE : ds.depthTestEnable;
    ds.depthWriteEnable = has(VK_DYNAMIC_STATE_DEPTH_WRITE_ENABLE_EXT) ? VK_FALSE : ds.depthWriteEnable;
    ds.depthCompareOp = has(VK_DYNAMIC_STATE_DEPTH_COMPARE_OP_EXT) ? VK_COMPARE_OP_ALWAYS : ds.depthCompareOp;
    ds.depthBoundsTestEnable = has(VK_DYNAMIC_STATE_DEPTH_BOUNDS_TEST_ENABLE_EXT) ? VK_FALSE : ds.depthBoundsTestEnable;
    // This one dynamic state covers both ends of the range, so both are cleared.
    if (has(VK_DYNAMIC_STATE_DEPTH_BOUNDS)) {
        ds.minDepthBounds = 0.0f;
        ds.maxDepthBounds = 0.0f;
    }
    ds.stencilTestEnable = has(VK_DYNAMIC_STATE_STENCIL_TEST_ENABLE_EXT) ? VK_FALSE : ds.stencilTestEnable;
    for (VkStencilOpState* face : {&ds.front, &ds.back}) {
        // The stencil-op state covers the three operations and the compare operation together,
        // while the reference and the two masks have dynamic states of their own and are tested
        // one by one.
        if (has(VK_DYNAMIC_STATE_STENCIL_OP_EXT)) {
            face->failOp = face->passOp = face->depthFailOp = VK_STENCIL_OP_KEEP;
            face->compareOp = VK_COMPARE_OP_ALWAYS;
        }
        face->reference = has(VK_DYNAMIC_STATE_STENCIL_REFERENCE) ? 0 : face->reference;
        face->compareMask = has(VK_DYNAMIC_STATE_STENCIL_COMPARE_MASK) ? 0 : face->compareMask;
        face->writeMask = has(VK_DYNAMIC_STATE_STENCIL_WRITE_MASK) ? 0 : face->writeMask;
    }
    // Blend constants set dynamically are no part of the output interface either.
    if (has(VK_DYNAMIC_STATE_BLEND_CONSTANTS)) {
        std::fill(std::begin(state.colorBlend.blendConstants), std::end(state.colorBlend.blendConstants), 0.0f);
    }
    return state;
}

class KeyWriter {
public:
    // Holds a reference, so a writer passed by value still appends to the caller's key.
    explicit KeyWriter(std::vector<std::uint64_t>& key) : key_(key) {}
    // Callers widen to 64 bits explicitly: a plain 32-bit integer would convert equally well to
    // this overload and to the float one, and the call would be ambiguous.
    void Put(std::uint64_t value) { key_.push_back(value); }
    // Floats are keyed by bit pattern, so 1.0f becomes 0x3F800000. 0.0 and -0.0 give different
    // keys, which costs at most an extra library, and a NaN equals itself, so the ordering of the
    // map stays well defined.
    void Put(float value) { key_.push_back(std::bit_cast<std::uint32_t>(value)); }
    void PutStencil(const VkStencilOpState& face) {
        for (std::uint64_t value :
             {std::uint64_t{face.failOp}, std::uint64_t{face.passOp}, std::uint64_t{face.depthFailOp},
              std::uint64_t{face.compareOp}, std::uint64_t{face.compareMask}, std::uint64_t{face.writeMask},
              std::uint64_t{face.reference}}) {
            Put(value);
        }
    }
    void PutStage(const VkPipelineShaderStageCreateInfo& stage, std::uint64_t program) {
        // The module handle stays out of the key and the program id stands for the code. A new
        // module made from the same SPIR-V has another handle but must still find the cached
        // library.
        Put(std::uint64_t{stage.flags});
        Put(std::uint64_t{stage.stage});
        Put(program);
        for (const char* c = stage.pName; *c != '\0'; ++c) {
            Put(std::uint64_t{static_cast<unsigned char>(*c)});
        }
        // The terminator closes the variable-length name, so the words after it cannot be taken
        // for more of it. "main" takes five words with the zero.
        Put(std::uint64_t{0});
    }
    void PutMultisample(const VkPipelineMultisampleStateCreateInfo& ms) {
        for (std::uint64_t value :
             {std::uint64_t{ms.flags}, std::uint64_t{ms.rasterizationSamples}, std::uint64_t{ms.sampleShadingEnable},
              std::uint64_t{ms.alphaToCoverageEnable}, std::uint64_t{ms.alphaToOneEnable}}) {
            Put(value);
        }
        Put(ms.minSampleShading);
        // Rounds up to whole 32-bit mask words: 1 sample gives (1 + 31) / 32 = 1, and 64 samples
        // give 95 / 32 = 2.
        const std::uint32_t groups = (static_cast<std::uint32_t>(ms.rasterizationSamples) + 31) / 32;
        for (std::uint32_t i = 0; i < groups; ++i) {
            // Vulkan treats a missing mask as all samples enabled, so null and an explicit
            // all-ones mask share a key.
            Put(std::uint64_t{ms.pSampleMask != nullptr ? ms.pSampleMask[i] : 0xFFFFFFFFu});
        }
    }

private:
    std::vector<std::uint64_t>& key_;
};

using PartStates = std::array<std::vector<VkDynamicState>, GraphicsPipelineLibraries::kPartNum>;

PartStates StatesByPart(const VkPipelineDynamicStateCreateInfo& dynamic) {
    PartStates states;
    // Needs a list that DynamicStatesSupported accepted, since a part of -1 would index outside
    // the array. Viewport, scissor, blend constants and stencil reference split into none for part
    // 0, two for part 1 and one each for parts 2 and 3.
    for (std::uint32_t i = 0; i < dynamic.dynamicStateCount; ++i) {
        states[GraphicsPipelineLibraries::DynamicPart(dynamic.pDynamicStates[i])].push_back(dynamic.pDynamicStates[i]);
    }
    for (std::vector<VkDynamicState>& part : states) {
        // Sorting keeps the order in which the caller listed the states out of the key.
        std::sort(part.begin(), part.end());
    }
    return states;
}

using Keys = std::array<std::vector<std::uint64_t>, GraphicsPipelineLibraries::kPartNum>;

void PutVertexInputKey(KeyWriter key, const VkGraphicsPipelineCreateInfo& info) {
    const VkPipelineVertexInputStateCreateInfo& vi = *info.pVertexInputState;
    const VkPipelineInputAssemblyStateCreateInfo& ia = *info.pInputAssemblyState;
    // The two counts come before the lists they describe, so different inputs cannot produce the
    // same run of words. One binding and two attributes take 6 + 3 + 8 = 17 words here, after the
    // dynamic-state words that Create wrote first.
    for (std::uint64_t value :
         {std::uint64_t{vi.flags}, std::uint64_t{ia.flags}, std::uint64_t{ia.topology},
          std::uint64_t{ia.primitiveRestartEnable}, std::uint64_t{vi.vertexBindingDescriptionCount},
          std::uint64_t{vi.vertexAttributeDescriptionCount}}) {
        key.Put(value);
    }
    for (std::uint32_t i = 0; i < vi.vertexBindingDescriptionCount; ++i) {
        const VkVertexInputBindingDescription& b = vi.pVertexBindingDescriptions[i];
        key.Put(std::uint64_t{b.binding});
        key.Put(std::uint64_t{b.stride});
        key.Put(std::uint64_t{b.inputRate});
    }
    for (std::uint32_t i = 0; i < vi.vertexAttributeDescriptionCount; ++i) {
        const VkVertexInputAttributeDescription& a = vi.pVertexAttributeDescriptions[i];
        key.Put(std::uint64_t{a.location});
        key.Put(std::uint64_t{a.binding});
        key.Put(std::uint64_t{a.format});
        key.Put(std::uint64_t{a.offset});
    }
}

void PutPreRasterisationKey(KeyWriter key, const VkGraphicsPipelineCreateInfo& info,
                            const VkPipelineRasterizationStateCreateInfo& rs,
                            const VkPipelineShaderStageCreateInfo& vertex, std::uint64_t program) {
    const VkPipelineViewportStateCreateInfo& vp = *info.pViewportState;
    // The view mask is in the keys of parts 1 to 3, whose libraries are given a rendering record.
    // Part 0 gets no such record and no such word.
    for (std::uint64_t value :
         {std::uint64_t{RenderingOf(info)->viewMask}, std::uint64_t{vp.flags}, std::uint64_t{vp.viewportCount},
          std::uint64_t{vp.scissorCount}, std::uint64_t{rs.flags}, std::uint64_t{rs.depthClampEnable},
          std::uint64_t{rs.polygonMode}, std::uint64_t{rs.cullMode}, std::uint64_t{rs.frontFace}}) {
        key.Put(value);
    }
    key.Put(rs.lineWidth);
    key.PutStage(vertex, program);
}

void PutFragmentKey(KeyWriter key, const VkGraphicsPipelineCreateInfo& info,
                    const VkPipelineDepthStencilStateCreateInfo& ds, const VkPipelineShaderStageCreateInfo& fragment,
                    std::uint64_t program) {
    key.PutStage(fragment, program);
    // Attachment formats are left out because CreateLibrary blanks them for this part. One
    // fragment library can therefore serve targets of different formats.
    for (std::uint64_t value :
         {std::uint64_t{RenderingOf(info)->viewMask}, std::uint64_t{ds.flags}, std::uint64_t{ds.depthTestEnable},
          std::uint64_t{ds.depthWriteEnable}, std::uint64_t{ds.depthCompareOp}, std::uint64_t{ds.depthBoundsTestEnable},
          std::uint64_t{ds.stencilTestEnable}}) {
        key.Put(value);
    }
    key.PutStencil(ds.front);
    key.PutStencil(ds.back);
    key.Put(ds.minDepthBounds);
    key.Put(ds.maxDepthBounds);
    // The multisample state is handed to the fragment library and to the output library, so both
    // keys carry it.
    key.PutMultisample(*info.pMultisampleState);
}

void PutOutputKey(KeyWriter key, const VkGraphicsPipelineCreateInfo& info,
                  const VkPipelineColorBlendStateCreateInfo& cb) {
    key.PutMultisample(*info.pMultisampleState);
    const VkPipelineRenderingCreateInfo& rendering = *RenderingOf(info);
    // The two attachment counts are written separately because each bounds its own list below, the
    // formats and the blend states.
    for (std::uint64_t value :
         {std::uint64_t{rendering.viewMask}, std::uint64_t{rendering.depthAttachmentFormat},
          std::uint64_t{rendering.stencilAttachmentFormat}, std::uint64_t{rendering.colorAttachmentCount},
          std::uint64_t{cb.flags}, std::uint64_t{cb.logicOpEnable}, std::uint64_t{cb.logicOp},
          std::uint64_t{cb.attachmentCount}}) {
        key.Put(value);
    }
    for (std::uint32_t i = 0; i < rendering.colorAttachmentCount; ++i) {
        key.Put(std::uint64_t{rendering.pColorAttachmentFormats[i]});
    }
    for (std::uint32_t i = 0; i < cb.attachmentCount; ++i) {
        const VkPipelineColorBlendAttachmentState& a = cb.pAttachments[i];
        for (std::uint64_t value :
             {std::uint64_t{a.blendEnable}, std::uint64_t{a.srcColorBlendFactor}, std::uint64_t{a.dstColorBlendFactor},
              std::uint64_t{a.colorBlendOp}, std::uint64_t{a.srcAlphaBlendFactor}, std::uint64_t{a.dstAlphaBlendFactor},
              std::uint64_t{a.alphaBlendOp}, std::uint64_t{a.colorWriteMask}}) {
            key.Put(value);
        }
    }
    for (float constant : cb.blendConstants) {
        key.Put(constant);
    }
}

// What one library creation needs besides the create info it is made from.
struct LibraryInput {
    // These only borrow: what they point to belongs to Create or its caller and has to last until
    // CreateLibrary returns. `stage` is null for parts 0 and 3.
    const VkGraphicsPipelineCreateInfo* info;
    const NormalisedState* state;
    const std::vector<VkDynamicState>* dynamicStates;
    const VkPipelineShaderStageCreateInfo* stage;  // parts 1 and 2
};

VkResult CreateLibrary(std::size_t part, const LibraryInput& input, VkDevice device,
                       PFN_vkCreateGraphicsPipelines create, PFN_vkDestroyPipeline destroy,
                       const VkAllocationCallbacks* allocator, VkPipelineCache cache, VkPipeline& library) {
    const VkGraphicsPipelineCreateInfo& source = *input.info;
    VkPipelineRenderingCreateInfo rendering = *RenderingOf(source);
    // Parts 1 and 2 get the view mask alone, as in their keys. With the real formats, a library
    // would depend on values its key does not show.
    if (part != 3) {
        rendering = {VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO,
                     nullptr,
                     rendering.viewMask,
                     0,
                     nullptr,
                     VK_FORMAT_UNDEFINED,
                     VK_FORMAT_UNDEFINED};
    }
    // The part number is the bit position in Vulkan's library flags: part 0 gives 1 (vertex input
    // interface), part 1 gives 2, part 2 gives 4 and part 3 gives 8 (fragment output interface).
    VkGraphicsPipelineLibraryCreateInfoEXT flags{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_LIBRARY_CREATE_INFO_EXT,
                                                 part != 0 ? &rendering : nullptr,
                                                 static_cast<VkGraphicsPipelineLibraryFlagsEXT>(1u << part)};
    VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO, nullptr, 0,
                                             static_cast<std::uint32_t>(input.dynamicStates->size()),
                                             input.dynamicStates->data()};
    // Starts zeroed so that states belonging to other parts stay null. A state passed in a branch
    // below must also be in that part's key; the layout is the exception, because one cache serves
    // one layout.
    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.pNext = &flags;
    info.flags = VK_PIPELINE_CREATE_LIBRARY_BIT_KHR;
    info.basePipelineIndex = -1;
    info.pDynamicState = &dynamic;
    if (part == 0) {
        info.pVertexInputState = source.pVertexInputState;
        info.pInputAssemblyState = source.pInputAssemblyState;
    } else if (part == 1) {
        info.stageCount = 1;
        info.pStages = input.stage;
        info.pViewportState = source.pViewportState;
        info.pRasterizationState = &input.state->rasterization;
        info.layout = source.layout;
    } else if (part == 2) {
        info.stageCount = 1;
        info.pStages = input.stage;
        info.pMultisampleState = source.pMultisampleState;
        info.pDepthStencilState = &input.state->depthStencil;
        info.layout = source.layout;
    } else {
        info.pMultisampleState = source.pMultisampleState;
        info.pColorBlendState = &input.state->colorBlend;
    }
    // Cleared first so that a handle left behind by a failed creation can be recognised. After any
    // result but VK_SUCCESS the library is null, which is why Release can erase a failed entry
    // without destroying anything.
    library = VK_NULL_HANDLE;
    const VkResult result = create(device, cache, 1, &info, allocator, &library);
    if (result != VK_SUCCESS && library != VK_NULL_HANDLE) {
        destroy(device, library, allocator);
        library = VK_NULL_HANDLE;
    }
    return result;
}

}  // namespace

bool GraphicsPipelineLibraries::Supported(const VkGraphicsPipelineCreateInfo& info, const ProgramBytes* programs) {
    // The order counts: the stage count and the null tests come first, because the lines below
    // dereference the states and StagesSupported reads two stages.
    if (info.flags != 0 || info.renderPass != VK_NULL_HANDLE || info.stageCount != 2 || programs == nullptr ||
        info.pStages == nullptr || !StatesPresentWithoutExtensions(info)) {
        return false;
    }
    const VkPipelineRasterizationStateCreateInfo& rs = *info.pRasterizationState;
    // Patch control points, rasteriser discard and depth bias have no words in the keys, so
    // accepting them would let different pipelines share a library.
    if (info.pInputAssemblyState->topology == VK_PRIMITIVE_TOPOLOGY_PATCH_LIST || rs.rasterizerDiscardEnable ||
        rs.depthBiasEnable || info.pMultisampleState->sampleShadingEnable) {
        return false;
    }
    return DynamicStatesSupported(*info.pDynamicState) && StagesSupported(info, programs);
}

int GraphicsPipelineLibraries::DynamicPart(VkDynamicState state) {
    // The numbers must agree with the states CreateLibrary hands to each part: depth test enable,
    // for one, goes with the depth-stencil state in part 2. A state added here also needs its
    // fixed value neutralised in Normalise, or that unused value would still split the keys.
    switch (state) {
        case VK_DYNAMIC_STATE_VERTEX_INPUT_BINDING_STRIDE_EXT:
            return 0;
        case VK_DYNAMIC_STATE_VIEWPORT:
        case VK_DYNAMIC_STATE_SCISSOR:
        case VK_DYNAMIC_STATE_DEPTH_BIAS:
        case VK_DYNAMIC_STATE_CULL_MODE_EXT:
        case VK_DYNAMIC_STATE_FRONT_FACE_EXT:
        case VK_DYNAMIC_STATE_VIEWPORT_WITH_COUNT_EXT:
        case VK_DYNAMIC_STATE_SCISSOR_WITH_COUNT_EXT:
            return 1;
        case VK_DYNAMIC_STATE_DEPTH_BOUNDS:
        case VK_DYNAMIC_STATE_STENCIL_COMPARE_MASK:
        case VK_DYNAMIC_STATE_STENCIL_WRITE_MASK:
        case VK_DYNAMIC_STATE_STENCIL_REFERENCE:
        case VK_DYNAMIC_STATE_DEPTH_TEST_ENABLE_EXT:
        case VK_DYNAMIC_STATE_DEPTH_WRITE_ENABLE_EXT:
        case VK_DYNAMIC_STATE_DEPTH_COMPARE_OP_EXT:
        case VK_DYNAMIC_STATE_DEPTH_BOUNDS_TEST_ENABLE_EXT:
        case VK_DYNAMIC_STATE_STENCIL_TEST_ENABLE_EXT:
        case VK_DYNAMIC_STATE_STENCIL_OP_EXT:
            return 2;
        case VK_DYNAMIC_STATE_BLEND_CONSTANTS:
            return 3;
        default:
            return -1;
    }
}

std::uint64_t GraphicsPipelineLibraries::Program(ProgramBytes program) {
    // Copying into words gives the table its own contents and removes any alignment demand on the
    // source. A null pointer gives an empty list, which gets an id like any other, and bytes after
    // the last whole word are ignored.
    std::vector<std::uint32_t> words(program.bytes != nullptr ? program.size / 4 : 0);
    if (!words.empty()) {
        std::memcpy(words.data(), program.bytes, words.size() * 4);
    }
    // The size is read before the insertion, so the first program gets 1. Single programs are not
    // erased, so an id keeps its meaning until Clear.
    const auto [found, inserted] = programs_.try_emplace(std::move(words), programs_.size() + 1);
    return found->second;
}

// Under the lock, builds the keys and claims one entry per part; unlocked, creates the libraries
// it was first to claim; locked, waits for those that other calls are creating; unlocked, links
// the four; locked again, gives up its claims through Release.
VkResult GraphicsPipelineLibraries::Create(VkDevice device, PFN_vkCreateGraphicsPipelines create,
                                           PFN_vkDestroyPipeline destroy, const VkAllocationCallbacks* allocator,
                                           VkPipelineCache cache, const VkGraphicsPipelineCreateInfo& info,
                                           const ProgramBytes* programs, VkPipeline* out) {
    std::unique_lock lock(mutex_);
    if (!Supported(info, programs)) {
        ++stats_.rejected;
        return VK_ERROR_FEATURE_NOT_PRESENT;
    }
    const NormalisedState state = Normalise(info);
    const PartStates dynamicStates = StatesByPart(*info.pDynamicState);
    // For stages listed as fragment, vertex, `vertex` is 1 and `1 - vertex` is 0. `programs` is
    // indexed the same way, so the bytes stay with their stage.
    const std::size_t vertex = info.pStages[0].stage == VK_SHADER_STAGE_VERTEX_BIT ? 0 : 1;
    const VkPipelineShaderStageCreateInfo* stages[kPartNum] = {nullptr, &info.pStages[vertex],
                                                               &info.pStages[1 - vertex], nullptr};
    Keys keys;
    for (std::size_t part = 0; part < kPartNum; ++part) {
        // The count goes first so that state numbers cannot be confused with the words after them.
        // A part without dynamic states starts with 0.
        keys[part].push_back(dynamicStates[part].size());
        keys[part].insert(keys[part].end(), dynamicStates[part].begin(), dynamicStates[part].end());
    }
    PutVertexInputKey(KeyWriter(keys[0]), info);
    PutPreRasterisationKey(KeyWriter(keys[1]), info, state.rasterization, *stages[1], Program(programs[vertex]));
    PutFragmentKey(KeyWriter(keys[2]), info, state.depthStencil, *stages[2], Program(programs[1 - vertex]));
    PutOutputKey(KeyWriter(keys[3]), info, state.colorBlend);

    std::array<PartCache::iterator, kPartNum> entries;
    std::array<bool, kPartNum> inserted{};
    for (std::size_t part = 0; part < kPartNum; ++part) {
        // An existing entry is left as it is; `inserted` tells whether this call has to create the
        // library. Iterators of a std::map survive insertions and the erasure of other entries, so
        // they can be kept while the lock is released.
        std::tie(entries[part], inserted[part]) = parts_[part].try_emplace(std::move(keys[part]));
        stats_.reused[part] += inserted[part] ? 0 : 1;
        // The use is counted before the lock goes, which stops a Release in another thread from
        // erasing or evicting the entry while this call works with it.
        ++entries[part]->second.users;
        // On a fresh object the first call stamps its entries 1 to 4 and the second 5 to 8, so the
        // smallest stamp marks the entry unused for longest.
        entries[part]->second.stamp = ++clock_;
    }
    lock.unlock();
    // A call finishes its own parts before waiting for anyone else's, so two calls needing parts
    // from each other cannot block one another. A failed part does not end the loop: the other
    // inserted entries must still become ready, or calls waiting for them would never go on.
    for (std::size_t part = 0; part < kPartNum; ++part) {
        if (!inserted[part]) {
            continue;
        }
        const auto start = Clock::now();
        VkPipeline library = VK_NULL_HANDLE;
        const LibraryInput input{&info, &state, &dynamicStates[part], stages[part]};
        const VkResult result = CreateLibrary(part, input, device, create, destroy, allocator, cache, library);
        const std::uint64_t ns = NanosecondsSince(start);
        {
            std::lock_guard guard(mutex_);
            Entry& entry = entries[part]->second;
            // Library, result and `ready` change under one lock, so a waiter that sees `ready`
            // sees the other two as well.
            entry.library = library;
            entry.result = result;
            entry.ready = true;
            stats_.creationNs[part] += ns;
            stats_.created[part] += result == VK_SUCCESS ? 1 : 0;
        }
        ready_.notify_all();
        if (result == VK_SUCCESS && (part == 1 || part == 2)) {
            std::printf("KESTROWE_NRI_GPL_SHADER_PART_CREATED part=%zu ms=%.1f rss_before=%llu rss_after=%llu\n", part,
                        static_cast<double>(ns) / 1e6, 0ull, 0ull);
        }
    }

    lock.lock();
    // A wake-up may be for a part of some other call, so the four entries are checked again each
    // time. If they were ready already, this does not wait.
    ready_.wait(lock, [&] {
        return std::all_of(entries.begin(), entries.end(), [](const auto& entry) { return entry->second.ready; });
    });
    VkResult result = VK_SUCCESS;
    // The test uses the old value and then lowers it, so the body sees 3, 2, 1, 0 and stops at the
    // first error. That error is returned without a link, and `*out` is not written.
    for (std::size_t part = kPartNum; part-- > 0 && result == VK_SUCCESS;) {
        result = entries[part]->second.result;
    }
    if (result == VK_SUCCESS) {
        // The handles are copied so that the link can run without the lock. The uses still held
        // keep the libraries from being destroyed meanwhile.
        const VkPipeline libraries[kPartNum] = {entries[0]->second.library, entries[1]->second.library,
                                                entries[2]->second.library, entries[3]->second.library};
        lock.unlock();
        const VkPipelineLibraryCreateInfoKHR linked{VK_STRUCTURE_TYPE_PIPELINE_LIBRARY_CREATE_INFO_KHR, nullptr,
                                                    kPartNum, libraries};
        VkGraphicsPipelineCreateInfo link{};
        link.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
        link.pNext = &linked;
        link.layout = info.layout;
        link.basePipelineIndex = -1;
        const auto start = Clock::now();
        result = create(device, cache, 1, &link, allocator, out);
        const std::uint64_t ns = NanosecondsSince(start);
        lock.lock();
        // Counted whatever the result, so failed links are part of the count and of the times.
        ++stats_.links;
        stats_.linkNs += ns;
        stats_.longestLinkNs = std::max(stats_.longestLinkNs, ns);
    }
    // An entry erased here belongs to this part's own map, so the iterators of the remaining parts
    // stay valid.
    for (std::size_t part = 0; part < kPartNum; ++part) {
        Release(entries[part], part, device, destroy, allocator);
    }
    return result;
}

// Ends one use of an entry (mutex held): a failed entry goes once unused, so a later request tries again;
// then the part cache is trimmed to its cap, least recently used unused entries first.
void GraphicsPipelineLibraries::Release(PartCache::iterator entry, std::size_t part, VkDevice device,
                                        PFN_vkDestroyPipeline destroy, const VkAllocationCallbacks* allocator) {
    PartCache& cache = parts_[part];
    // While other calls still use a failed entry they get the same error from it, and the last one
    // removes it. After the erase `entry` is invalid, and nothing below touches it.
    if (--entry->second.users == 0 && entry->second.result != VK_SUCCESS) {
        cache.erase(entry);
    }
    while (cache.size() > kMaxEntriesPerPart) {
        // With 129 entries, two of them unused and stamped 5 and 9, the one stamped 5 goes and the
        // loop ends at 128.
        auto oldest = cache.end();
        for (auto it = cache.begin(); it != cache.end(); ++it) {
            if (it->second.ready && it->second.users == 0 &&
                (oldest == cache.end() || it->second.stamp < oldest->second.stamp)) {
                oldest = it;
            }
        }
        // With the entries all in use, the cache stays above its cap until a later Release can
        // trim it.
        if (oldest == cache.end()) {
            return;
        }
        if (oldest->second.library != VK_NULL_HANDLE) {
            destroy(device, oldest->second.library, allocator);
        }
        cache.erase(oldest);
    }
}

void GraphicsPipelineLibraries::Clear(VkDevice device, PFN_vkDestroyPipeline destroy,
                                      const VkAllocationCallbacks* allocator) {
    // Entries go whatever their user count, so no Create may be under way: it holds iterators and
    // library handles while the lock is free.
    std::lock_guard guard(mutex_);
    if (stats_.links != 0 || stats_.rejected != 0) {
        for (std::size_t part = 0; part < kPartNum; ++part) {
            std::printf("KESTROWE_NRI_GPL_PART part=%zu created=%llu reused=%llu ns=%llu\n", part,
                        static_cast<unsigned long long>(stats_.created[part]),
                        static_cast<unsigned long long>(stats_.reused[part]),
                        static_cast<unsigned long long>(stats_.creationNs[part]));
        }
        std::printf("KESTROWE_NRI_GPL_LINK count=%llu ns=%llu max_ns=%llu rejected=%llu\n",
                    static_cast<unsigned long long>(stats_.links), static_cast<unsigned long long>(stats_.linkNs),
                    static_cast<unsigned long long>(stats_.longestLinkNs),
                    static_cast<unsigned long long>(stats_.rejected));
    }
    for (PartCache& cache : parts_) {
        for (auto& [key, entry] : cache) {
            if (entry.library != VK_NULL_HANDLE) {
                destroy(device, entry.library, allocator);
            }
        }
        cache.clear();
    }
    // Goes together with the part caches because ids start from 1 again; keys kept from before
    // would then name the wrong programs.
    programs_.clear();
}

GraphicsPipelineLibraries::Statistics GraphicsPipelineLibraries::Stats() const {
    std::lock_guard guard(mutex_);
    return stats_;
}

std::size_t GraphicsPipelineLibraries::CachedParts(std::size_t part) const {
    std::lock_guard guard(mutex_);
    // Entries still being created count too. A part of 4 or more makes `at` throw.
    return parts_.at(part).size();
}

}  // namespace kestrowe_nri
