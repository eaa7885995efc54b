// NRI PICA pipeline creation: the refusals, the translation of the description into NRI's, the library
// mode with its one monolithic retry, the statistics, the failure lines and the creation trace.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>
#include <utility>

#include "frelk/backends/vulkan/NriPicaPipelineBridge.h"
#include "frelk/backends/vulkan/NriPicaPipelineBridgeImpl.h"
#include "frelk/wexor/shaders/SpirvStageInterface.h"

namespace Frelk::RendererDuomar {
namespace {

// Failure lines past this many are counted only.
constexpr std::uint64_t kPrintedFailureLines = 16;

// The index is the numeric VkCompareOp and the entry is the numeric nri::CompareFunc, so the order
// must follow Vulkan's enum: VK_COMPARE_OP_LESS, value 1, picks 5.
constexpr std::uint8_t kCompareTable[] = {2, 5, 3, 6, 7, 4, 8, 1};
// Indexed by VkLogicOp in the same way. VK_LOGIC_OP_NO_OP, value 5, maps to 0 and gets its real
// effect in FillOutputMerger.
constexpr std::uint8_t kLogicTable[] = {1, 2, 3, 4, 5, 0, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// UNKNOWN for formats without an NRI equivalent, VK_FORMAT_UNDEFINED among them.
nri::Format NriFormat(VkFormat format) {
    return format == VK_FORMAT_UNDEFINED ? nri::Format::UNKNOWN
                                         : nriConvertVKFormatToNRI(static_cast<std::uint32_t>(format));
}

// Guards the narrowing casts in FillVertexInput: 65535 passes, while 65536 would wrap to 0 there.
bool FitsU16(std::uint32_t value) {
    return value <= std::numeric_limits<std::uint16_t>::max();
}

// Everything the NRI description points at, kept alive for the creation call.
struct NriPipelineStorage {
    Wexor::MatchedVertexStage vertex;
    std::vector<nri::VertexStreamDesc> streams;
    std::vector<nri::VertexAttributeDesc> attributes;
    nri::VertexInputDesc vertexInput;
    std::array<nri::ShaderDesc, 2> shaders{};
    nri::MultisampleDesc multisample;
    std::array<nri::ColorAttachmentDesc, nri::MAX_COLOR_ATTACHMENTS> colors{};
    nri::GraphicsPipelineDesc desc;
};

// Runs before any translation. The fill functions rely on these limits for their casts and array
// reads and do not check again.
bool Refused(const NriPicaGraphicsPipelineDesc& desc) {
    // The attachment count is bounded here because the format loop below indexes colorFormats with
    // it. The limit of 255 keeps the binding and attribute counts within the 8-bit fields of the
    // NRI vertex input. Culling both faces has value 3, above VK_CULL_MODE_BACK_BIT, and is
    // refused.
    if (desc.vertexSpirv.empty() || desc.fragmentSpirv.empty() || desc.colorAttachmentCount == 0 ||
        desc.colorAttachmentCount > kNriPicaColorAttachmentSlots || desc.vertexBindings.size() > 255 ||
        desc.vertexAttributes.size() > 255 || desc.cullMode > VK_CULL_MODE_BACK_BIT ||
        (desc.topology != VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST &&
         desc.topology != VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP)) {
        return true;
    }
    for (const VkVertexInputBindingDescription& binding : desc.vertexBindings) {
        if (!FitsU16(binding.binding) || !FitsU16(binding.stride)) {
            return true;
        }
    }
    // Every attribute is checked, including those the vertex shader turns out not to read and
    // FillVertexInput later drops.
    for (const VkVertexInputAttributeDescription& attribute : desc.vertexAttributes) {
        if (!FitsU16(attribute.binding) || NriFormat(attribute.format) == nri::Format::UNKNOWN) {
            return true;
        }
    }
    for (std::uint32_t i = 0; i < desc.colorAttachmentCount; ++i) {
        if (NriFormat(desc.colorFormats[i]) == nri::Format::UNKNOWN) {
            return true;
        }
    }
    // VK_FORMAT_UNDEFINED counts as unknown, so a description without a depth format is refused
    // too.
    return NriFormat(desc.depthFormat) == nri::Format::UNKNOWN;
}

// Values 1 to 18 are cast directly because both enums number these factors alike. Zero and
// anything above 18 become ZERO.
nri::BlendFactor NriBlendFactor(VkBlendFactor factor) {
    const auto value = static_cast<std::uint32_t>(factor);
    return value >= 1 && value <= 18 ? static_cast<nri::BlendFactor>(value) : nri::BlendFactor::ZERO;
}

// Only the five core operations, 0 to 4, are cast. Extension blend operations have far larger
// values and fall back to ADD.
nri::BlendFunc NriBlendFunc(VkBlendOp op) {
    const auto value = static_cast<std::uint32_t>(op);
    return value < 5 ? static_cast<nri::BlendFunc>(value) : nri::BlendFunc::ADD;
}

// Needs storage.vertex to be filled first, since the matched vertex stage decides which attributes
// are kept. Streams are all kept, even when no remaining attribute uses them.
void FillVertexInput(const NriPicaGraphicsPipelineDesc& desc, NriPipelineStorage& storage) {
    for (const VkVertexInputBindingDescription& binding : desc.vertexBindings) {
        storage.streams.push_back(
            {static_cast<std::uint16_t>(binding.stride), static_cast<std::uint16_t>(binding.binding),
             binding.inputRate == VK_VERTEX_INPUT_RATE_INSTANCE ? nri::VertexStreamStepRate::PER_INSTANCE
                                                                : nri::VertexStreamStepRate::PER_VERTEX});
    }
    // Attributes the vertex shader does not read stay out of the vertex input.
    for (const VkVertexInputAttributeDescription& attribute : desc.vertexAttributes) {
        if (storage.vertex.ReadsAttribute(attribute.location)) {
            storage.attributes.push_back({attribute.location, attribute.offset, NriFormat(attribute.format),
                                          static_cast<std::uint16_t>(attribute.binding)});
        }
    }
    // The data pointers are taken only after the last push_back, because a growing vector may
    // reallocate and leave an earlier pointer dangling.
    storage.vertexInput = {storage.attributes.data(), static_cast<std::uint8_t>(storage.attributes.size()),
                           storage.streams.data(), static_cast<std::uint8_t>(storage.streams.size())};
    storage.desc.vertexInput = &storage.vertexInput;
}

void FillOutputMerger(const NriPicaGraphicsPipelineDesc& desc, NriPipelineStorage& storage) {
    nri::OutputMergerDesc& merger = storage.desc.outputMerger;
    // The test and the write flag combine into one compare function: test off with write on gives
    // ALWAYS, both off gives NONE, and test on uses the requested operation.
    if (desc.depthTest) {
        merger.depth.compareFunc = ToNriCompare(desc.depthCompareOp);
    } else {
        // Depth writes with the test off stay possible: they compare with "always".
        merger.depth.compareFunc = desc.depthWrite ? nri::CompareFunc::ALWAYS : nri::CompareFunc::NONE;
    }
    merger.depth.write = desc.depthWrite;
    if (desc.stencilEnable) {
        merger.stencil.front = ToNriStencilDesc(desc.stencilFront);
        merger.stencil.back = ToNriStencilDesc(desc.stencilBack);
    }
    for (std::uint32_t i = 0; i < desc.colorAttachmentCount; ++i) {
        const VkPipelineColorBlendAttachmentState& blend = desc.colorBlend[i];
        nri::ColorAttachmentDesc& color = storage.colors[i];
        color.format = NriFormat(desc.colorFormats[i]);
        color.colorBlend = {NriBlendFactor(blend.srcColorBlendFactor), NriBlendFactor(blend.dstColorBlendFactor),
                            NriBlendFunc(blend.colorBlendOp)};
        color.alphaBlend = {NriBlendFactor(blend.srcAlphaBlendFactor), NriBlendFactor(blend.dstAlphaBlendFactor),
                            NriBlendFunc(blend.alphaBlendOp)};
        // The cast works because the red, green, blue and alpha bits have the same values in both
        // APIs.
        color.colorWriteMask = static_cast<nri::ColorWriteBits>(blend.colorWriteMask);
        color.blendEnabled = blend.blendEnable != VK_FALSE;
    }
    if (desc.logicOpEnable) {
        merger.logicFunc = ToNriLogic(desc.logicOp);
        // This has to follow the attachment loop, which would otherwise overwrite the cleared
        // masks. It clears the whole array, including slots past colorNum that the pipeline does
        // not look at.
        if (desc.logicOp == VK_LOGIC_OP_NO_OP) {
            // NRI has no "no-op" logic function: the attachments keep their contents by writing nothing.
            for (nri::ColorAttachmentDesc& color : storage.colors) {
                color.colorWriteMask = nri::ColorWrite::NONE;
            }
        }
    }
    merger.colors = storage.colors.data();
    merger.colorNum = desc.colorAttachmentCount;
    merger.depthStencilFormat = NriFormat(desc.depthFormat);
}

// The order matters: the matched vertex stage comes first, because both the vertex input and the
// first shader entry are derived from it.
void FillPipelineDesc(const NriPicaGraphicsPipelineDesc& desc, NriPipelineStorage& storage) {
    // The game's vertex shaders write more than a fragment shader reads: the pipeline gets one that writes
    // only what its fragment shader reads.
    storage.vertex = Wexor::MatchVertexStage(desc.vertexSpirv, desc.fragmentSpirv);
    FillVertexInput(desc, storage);
    // SPIR-V is held as 32-bit words while NRI takes the size in bytes, hence the factor of 4.
    storage.shaders[0] = {nri::Stage::VERTEX_SHADER, storage.vertex.words.data(), storage.vertex.words.size() * 4,
                          "main"};
    // The fragment code is not copied: this points into the caller's memory, which must stay valid
    // until the creation call returns.
    storage.shaders[1] = {nri::Stage::FRAGMENT_SHADER, desc.fragmentSpirv.data(), desc.fragmentSpirv.size() * 4,
                          "main"};
    storage.desc.shaders = storage.shaders.data();
    storage.desc.shaderNum = 2;
    storage.desc.inputAssembly.topology = desc.topology == VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP
                                              ? nri::Topology::TRIANGLE_STRIP
                                              : nri::Topology::TRIANGLE_LIST;
    // The direct cast is valid for none, front and back, the only modes Refused lets through.
    storage.desc.rasterization.cullMode = static_cast<nri::CullMode>(desc.cullMode);
    storage.desc.rasterization.frontCounterClockwise = desc.frontFace == VK_FRONT_FACE_COUNTER_CLOCKWISE;
    // A description that leaves the sample count zero means one sample.
    storage.multisample.sampleNum = static_cast<std::uint8_t>(desc.sampleCount == 0 ? 1 : desc.sampleCount);
    storage.multisample.alphaToCoverage = desc.alphaToCoverage;
    // All bits set, so the mask excludes no sample.
    storage.multisample.sampleMask = 0xFFFFFFFFu;
    storage.desc.multisample = &storage.multisample;
    FillOutputMerger(desc, storage);
}

}  // namespace

// An operation past the end of the table, 8 or higher, gives NONE instead of reading out of
// bounds.
nri::CompareFunc ToNriCompare(VkCompareOp op) {
    const auto value = static_cast<std::uint32_t>(op);
    return value < std::size(kCompareTable) ? static_cast<nri::CompareFunc>(kCompareTable[value])
                                            : nri::CompareFunc::NONE;
}

// The eight stencil operations are numbered alike in both APIs and are cast; other values become
// KEEP. Masks are cut to their low 8 bits, so 0xFFFFFFFF becomes 0xFF. The reference value of the
// Vulkan state is not carried over.
nri::StencilDesc ToNriStencilDesc(const VkStencilOpState& state) {
    const auto op = [](VkStencilOp value) {
        return static_cast<std::uint32_t>(value) < 8 ? static_cast<nri::StencilFunc>(value) : nri::StencilFunc::KEEP;
    };
    nri::StencilDesc desc;
    desc.compareFunc = ToNriCompare(state.compareOp);
    desc.fail = op(state.failOp);
    desc.pass = op(state.passOp);
    desc.depthFail = op(state.depthFailOp);
    desc.writeMask = static_cast<std::uint8_t>(state.writeMask);
    desc.compareMask = static_cast<std::uint8_t>(state.compareMask);
    return desc;
}

nri::LogicFunc ToNriLogic(VkLogicOp op) {
    const auto value = static_cast<std::uint32_t>(op);
    return value < std::size(kLogicTable) ? static_cast<nri::LogicFunc>(kLogicTable[value]) : nri::LogicFunc::NONE;
}

// The environment is read once, on the first call, and later changes have no effect. Only the
// first character counts: "1" and "10" enable the trace, "true" does not.
bool NriPicaPipelineTraceEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("KESTROWE_NRI_PIPELINE_TRACE");
        return value != nullptr && value[0] == '1';
    }();
    return enabled;
}

// Mixes in each byte by xor and then multiply, as FNV-1a does. Bytes are taken from the low end of
// each word by shifting, so the result does not depend on host byte order: 0x07230203 feeds 03,
// 02, 23, 07. An empty span returns the starting value.
std::uint64_t NriPicaTraceProgramHash(std::span<const std::uint32_t> words) {
    std::uint64_t hash = 0x14650fb0739d0383ull;
    for (const std::uint32_t word : words) {
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (word >> shift) & 0xFFu;
            hash *= 0x100000001b3ull;
        }
    }
    return hash;
}

// Neither this assignment nor the gate call in CreatePipeline takes a lock, so set the gate while
// no creation is running. An empty gate turns the check off.
void NriPicaPipelineBridge::SetCreationGate(CreationGate gate) {
    impl_->creationGate = std::move(gate);
}

nri::Pipeline* NriPicaPipelineBridge::CreatePipeline(const NriPicaGraphicsPipelineDesc& desc,
                                                     NriPicaPipelineFactory factory) {
    // These early exits leave no trace: no attempt or failure is counted and no line is printed,
    // so the statistics cover only descriptions that reached creation.
    if (!Available() || Refused(desc)) {
        return nullptr;
    }
    Impl& impl = *impl_;
    InitializePipelineCache({});
    NriPipelineStorage storage;
    FillPipelineDesc(desc, storage);
    storage.desc.pipelineLayout = impl.layout;
    storage.desc.pipelineCache = PipelineCache();
    // Each factory has its own switch: Default follows allLibraries and Startup follows
    // librariesOrAll. Any other combination builds a monolithic pipeline.
    const bool libraries = (factory == NriPicaPipelineFactory::Default && impl.allLibraries) ||
                           (factory == NriPicaPipelineFactory::Startup && impl.librariesOrAll);
    storage.desc.libraryMode =
        libraries ? nri::PipelineLibraryMode::PIPELINE_LIBRARIES : nri::PipelineLibraryMode::MONOLITHIC;

    const nri::CoreInterface& core = *impl.core;
    const auto create = [&](nri::Pipeline*& made) {
        // The gate is asked on every attempt, so a monolithic retry asks it again. A refusal is
        // reported as an ordinary FAILURE and takes the same fallback and counting path as a
        // failed NRI call.
        if (impl.creationGate && !impl.creationGate(desc)) {
            made = nullptr;
            return nri::Result::FAILURE;
        }
        return core.CreateGraphicsPipeline(*impl.interop->Device(), storage.desc, made);
    };
    const auto start = std::chrono::steady_clock::now();
    nri::Pipeline* pipeline = nullptr;
    nri::Result result = create(pipeline);
    // Whatever a failed call left in the pointer is discarded, so from here on a null pipeline
    // alone means failure.
    if (result != nri::Result::SUCCESS) {
        pipeline = nullptr;
    }
    bool fellBack = false;
    if (libraries && pipeline == nullptr) {
        fellBack = true;
        // The retry reuses the filled description and changes nothing but the library mode.
        storage.desc.libraryMode = nri::PipelineLibraryMode::MONOLITHIC;
        // This replaces the first result, so the failure line below reports the code of the retry,
        // not of the library attempt that caused it.
        result = create(pipeline);
        if (result != nri::Result::SUCCESS) {
            pipeline = nullptr;
        }
    }
    // Covers the gate and both attempts when there was a fallback. It is taken before tracing and
    // locking so that neither adds to the measured time.
    const auto nanoseconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    // Failed creations are traced as well. After a fallback the flag is 0, because the last
    // attempt did not use libraries.
    impl.TracePipelineCreation(desc, libraries && !fellBack, nanoseconds);

    // The lock covers only the counters and the failure line; the slow creation has already
    // finished outside it.
    std::lock_guard lock(impl.statisticsMutex);
    NriPicaPipelineStatistics& statistics = impl.statistics;
    // Counts calls, not NRI attempts: a library failure followed by a retry still adds one.
    ++statistics.creationAttempts;
    statistics.creationNanoseconds += nanoseconds;
    if (fellBack && pipeline != nullptr) {
        ++statistics.libraryFallbacks;
    }
    // A rescued creation counts as a failure too. One library failure with a successful retry adds
    // 1 each to creationAttempts, libraryFallbacks, creationFailures and created, so created plus
    // creationFailures can exceed creationAttempts.
    if (fellBack || pipeline == nullptr) {
        // The increment is part of the condition so it happens even when nothing is printed: the
        // 16th failure still gets a line, the 17th is only counted.
        if (++statistics.creationFailures <= kPrintedFailureLines) {
            std::fprintf(stderr,
                         "KESTROWE_NRI_PIPELINE_CREATE_FAILED vs=%016llx fs=%016llx libraries=%u result=%d "
                         "fallback=%s\n",
                         static_cast<unsigned long long>(NriPicaTraceProgramHash(desc.vertexSpirv)),
                         static_cast<unsigned long long>(NriPicaTraceProgramHash(desc.fragmentSpirv)),
                         libraries ? 1u : 0u, static_cast<int>(result),
                         !fellBack ? "none" : (pipeline != nullptr ? "monolithic" : "failed"));
        }
    }
    if (pipeline != nullptr) {
        ++statistics.created;
    }
    return pipeline;
}

// Collects the whole description into one string and writes it with a single call, which keeps the
// pieces of one creation together when several threads trace.
void NriPicaPipelineBridge::Impl::TracePipelineCreation(const NriPicaGraphicsPipelineDesc& desc, bool libraries,
                                                        std::uint64_t nanoseconds) const {
    // Leaving here also spares the hashing of both shaders when the trace is off.
    if (!NriPicaPipelineTraceEnabled()) {
        return;
    }
    std::string line = "KESTROWE_NRI_PIPELINE_CREATE";
    char piece[160];
    // snprintf returns the length it wanted to write, which can exceed the buffer. The clamp
    // appends at most 159 characters, so a return of 200 adds the 159 that were stored; a negative
    // return adds nothing.
    const auto add = [&line, &piece](int written) {
        if (written > 0) {
            line.append(piece, std::min<std::size_t>(static_cast<std::size_t>(written), sizeof(piece) - 1));
        }
    };
    add(std::snprintf(piece, sizeof(piece), " vs=%016llx fs=%016llx libraries=%u ms=%.3f",
                      static_cast<unsigned long long>(NriPicaTraceProgramHash(desc.vertexSpirv)),
                      static_cast<unsigned long long>(NriPicaTraceProgramHash(desc.fragmentSpirv)), libraries ? 1u : 0u,
                      static_cast<double>(nanoseconds) / 1.0e6));
    // These are the raw Vulkan numbers from the description, before translation: a sample count of
    // 0 is shown as 0 although the pipeline is built with 1.
    add(std::snprintf(piece, sizeof(piece),
                      " topo=%u cull=%u front=%u samples=%u a2c=%u depth=%u/%u/%u stencil=%u logic=%u/%u ds=%u "
                      "colors=%u",
                      static_cast<unsigned>(desc.topology), static_cast<unsigned>(desc.cullMode),
                      static_cast<unsigned>(desc.frontFace), static_cast<unsigned>(desc.sampleCount),
                      desc.alphaToCoverage ? 1u : 0u, desc.depthTest ? 1u : 0u, desc.depthWrite ? 1u : 0u,
                      static_cast<unsigned>(desc.depthCompareOp), desc.stencilEnable ? 1u : 0u,
                      desc.logicOpEnable ? 1u : 0u, static_cast<unsigned>(desc.logicOp),
                      static_cast<unsigned>(desc.depthFormat), desc.colorAttachmentCount));
    if (desc.stencilEnable) {
        for (const VkStencilOpState* state : {&desc.stencilFront, &desc.stencilBack}) {
            // Masks are printed in hex at full width, while the pipeline receives only their low 8
            // bits.
            add(std::snprintf(piece, sizeof(piece), " st=%u/%u/%u/%u/%x/%x", static_cast<unsigned>(state->failOp),
                              static_cast<unsigned>(state->passOp), static_cast<unsigned>(state->depthFailOp),
                              static_cast<unsigned>(state->compareOp), state->compareMask, state->writeMask));
        }
    }
    // The second bound repeats the limit from Refused, so the array reads stay in range without
    // relying on the caller.
    for (std::uint32_t i = 0; i < desc.colorAttachmentCount && i < kNriPicaColorAttachmentSlots; ++i) {
        const VkPipelineColorBlendAttachmentState& blend = desc.colorBlend[i];
        add(std::snprintf(
            piece, sizeof(piece), " c%u=%u:%u:%u/%u/%u/%u/%u/%u:%x", i, static_cast<unsigned>(desc.colorFormats[i]),
            static_cast<unsigned>(blend.blendEnable), static_cast<unsigned>(blend.srcColorBlendFactor),
            static_cast<unsigned>(blend.dstColorBlendFactor), static_cast<unsigned>(blend.colorBlendOp),
            static_cast<unsigned>(blend.srcAlphaBlendFactor), static_cast<unsigned>(blend.dstAlphaBlendFactor),
            static_cast<unsigned>(blend.alphaBlendOp), static_cast<unsigned>(blend.colorWriteMask)));
    }
    for (const VkVertexInputBindingDescription& binding : desc.vertexBindings) {
        add(std::snprintf(piece, sizeof(piece), " b%u=%u/%u", binding.binding, binding.stride,
                          static_cast<unsigned>(binding.inputRate)));
    }
    // Lists every attribute of the description, so it can show more than the pipeline's vertex
    // input, which leaves out those the shader does not read.
    for (const VkVertexInputAttributeDescription& attribute : desc.vertexAttributes) {
        add(std::snprintf(piece, sizeof(piece), " a%u=%u/%u/%u", attribute.location, attribute.binding,
                          static_cast<unsigned>(attribute.format), attribute.offset));
    }
    line.push_back('\n');
    std::fputs(line.c_str(), stderr);
}

}  // namespace Frelk::RendererDuomar
