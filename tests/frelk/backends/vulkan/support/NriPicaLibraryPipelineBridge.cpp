/*
 * Builds real pipelines through the NRI library on a headless lavapipe device, so that preparation
 * can be tested against a working driver. The constructor wraps the existing Vulkan device and
 * makes one layout; PreparePipeline then translates a description, creates the pipeline, destroys
 * it and reports whether that worked. The layout is shared by all calls and carries the library
 * statistics. Messages from NRI are gathered under a mutex for tests to inspect.
 */
#include "tests/frelk/backends/vulkan/support/NriPicaLibraryPipelineBridge.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>

#include "platform/nri/NriObjects.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::RendererDuomar::NriPicaGraphicsPipelineDesc;
using Frelk::RendererDuomar::NriPicaPipelineFactory;

// Vulkan's compare ops in their order (never .. always) as the stand-in numbers them.
constexpr ::nri::CompareFunc kCompareFuncs[] = {
    ::nri::CompareFunc::NEVER,         ::nri::CompareFunc::LESS,    ::nri::CompareFunc::EQUAL,
    ::nri::CompareFunc::LESS_EQUAL,    ::nri::CompareFunc::GREATER, ::nri::CompareFunc::NOT_EQUAL,
    ::nri::CompareFunc::GREATER_EQUAL, ::nri::CompareFunc::ALWAYS,
};

::nri::Format NriFormat(VkFormat format) {
    // An undefined format becomes UNKNOWN without a conversion; callers have to decide whether
    // UNKNOWN means absent or unsupported.
    return format == VK_FORMAT_UNDEFINED ? ::nri::Format::UNKNOWN
                                         : nriConvertVKFormatToNRI(static_cast<std::uint32_t>(format));
}

}  // namespace

// A failure on the way leaves the later pointers null, which is what the destructor relies on.
NriPicaLibraryPipelineBridge::NriPicaLibraryPipelineBridge(HeadlessLavapipeDevice& device) {
    if (!device.Valid()) {
        return;
    }
    const ::nri::QueueFamilyVKDesc family{1, ::nri::QueueType::GRAPHICS, device.QueueFamily()};
    // The library extensions are named only where the Vulkan device enabled them, as the renderer does.
    std::vector<const char*> extensions = {"VK_KHR_synchronization2", "VK_KHR_dynamic_rendering"};
    if (device.PipelineLibraries()) {
        extensions.insert(extensions.end(), {"VK_EXT_graphics_pipeline_library", "VK_KHR_pipeline_library",
                                             "VK_EXT_extended_dynamic_state"});
    }
    ::nri::DeviceCreationVKDesc desc;
    desc.vkInstance = device.Instance();
    desc.vkPhysicalDevice = device.PhysicalDevice();
    desc.vkDevice = device.Device();
    // The description only points at family and extensions, so both must stay alive until the
    // device has been created.
    desc.queueFamilies = &family;
    desc.queueFamilyNum = 1;
    // At Vulkan 1.2 synchronization2 and dynamic rendering are not yet core, which is why they are
    // named as extensions above.
    desc.minorVersion = 2;
    desc.enabledExtensions = extensions.data();
    desc.enabledExtensionNum = static_cast<std::uint32_t>(extensions.size());
    desc.callbackInterface.MessageCallback = CollectMessage;
    // The callback finds its way back through this address, so the bridge must stay in place as
    // long as the device lives.
    desc.callbackInterface.userArg = this;
    desc.enableNRIValidation = true;
    if (nriCreateDeviceFromVKDevice(desc, device_) != ::nri::Result::SUCCESS || device_ == nullptr) {
        ADD_FAILURE() << "the render-interface device did not come up over lavapipe";
        device_ = nullptr;
        return;
    }
    // The function table must be filled before the first call through core_, which is the layout
    // creation below.
    EXPECT_EQ(nriGetInterface(*device_, "CoreInterface", sizeof(core_), &core_), ::nri::Result::SUCCESS);
    // The programs of the preparation read no descriptors, so an empty layout serves every part.
    const ::nri::PipelineLayoutDesc layout{};
    EXPECT_EQ(core_.CreatePipelineLayout(*device_, layout, layout_), ::nri::Result::SUCCESS);
}

NriPicaLibraryPipelineBridge::~NriPicaLibraryPipelineBridge() {
    // The layout goes first because it belongs to the device. If the constructor returned early
    // the layout is null, and the table, never filled, is not called.
    if (layout_ != nullptr) {
        core_.DestroyPipelineLayout(layout_);
    }
    if (device_ != nullptr) {
        nriDestroyDevice(device_);
    }
}

void NriPicaLibraryPipelineBridge::CollectMessage(::nri::Message, const char*, std::uint32_t, const char* text,
                                                  void* userArg) {
    auto& bridge = *static_cast<NriPicaLibraryPipelineBridge*>(userArg);
    // The lock lets messages arrive from several threads. A null text is stored as an empty
    // string, since a std::string cannot be built from null.
    const std::lock_guard lock(bridge.mutex_);
    bridge.messages_.emplace_back(text != nullptr ? text : "");
}

// Returns false for a description it cannot express in NRI, before creating anything. Success
// means the driver accepted the pipeline; the pipeline itself is not kept.
bool NriPicaLibraryPipelineBridge::PreparePipeline(const NriPicaGraphicsPipelineDesc& desc,
                                                   NriPicaPipelineFactory factory) {
    // These limits guard the code below: the compare op indexes a table of eight, the vertex
    // counts are narrowed to 8 bits, and the color count indexes the formats. Stencil and logic
    // ops are refused because nothing here translates them, and a cull mode above BACK_BIT would
    // be front and back together.
    if (!Valid() || desc.vertexSpirv.empty() || desc.fragmentSpirv.empty() || desc.colorAttachmentCount == 0 ||
        desc.colorAttachmentCount > desc.colorFormats.size() || desc.stencilEnable || desc.logicOpEnable ||
        desc.cullMode > VK_CULL_MODE_BACK_BIT ||
        static_cast<std::size_t>(desc.depthCompareOp) >= std::size(kCompareFuncs) ||
        (desc.topology != VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST &&
         desc.topology != VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP) ||
        desc.vertexBindings.size() > 255 || desc.vertexAttributes.size() > 255) {
        return false;
    }
    std::vector<::nri::VertexStreamDesc> streams;
    for (const VkVertexInputBindingDescription& binding : desc.vertexBindings) {
        streams.push_back({static_cast<std::uint16_t>(binding.stride), static_cast<std::uint16_t>(binding.binding),
                           binding.inputRate == VK_VERTEX_INPUT_RATE_INSTANCE
                               ? ::nri::VertexStreamStepRate::PER_INSTANCE
                               : ::nri::VertexStreamStepRate::PER_VERTEX});
    }
    std::vector<::nri::VertexAttributeDesc> attributes;
    for (const VkVertexInputAttributeDescription& attribute : desc.vertexAttributes) {
        const ::nri::Format format = NriFormat(attribute.format);
        if (format == ::nri::Format::UNKNOWN) {
            return false;
        }
        attributes.push_back(
            {attribute.location, attribute.offset, format, static_cast<std::uint16_t>(attribute.binding)});
    }
    // This holds raw pointers into both vectors, so neither may grow from here until the pipeline
    // is created.
    const ::nri::VertexInputDesc input{attributes.data(), static_cast<std::uint8_t>(attributes.size()), streams.data(),
                                       static_cast<std::uint8_t>(streams.size())};

    std::array<::nri::ColorAttachmentDesc, ::nri::MAX_COLOR_ATTACHMENTS> colors{};
    for (std::uint32_t index = 0; index < desc.colorAttachmentCount; ++index) {
        colors[index].format = NriFormat(desc.colorFormats[index]);
        if (colors[index].format == ::nri::Format::UNKNOWN) {
            return false;
        }
        // The mask drops bits outside the four channels, and the cast relies on both interfaces
        // numbering the channel bits alike.
        colors[index].colorWriteMask =
            static_cast<::nri::ColorWriteBits>(desc.colorBlend[index].colorWriteMask & ::nri::ColorWrite::RGBA);
    }
    const ::nri::Format depthFormat = NriFormat(desc.depthFormat);
    // UNKNOWN is fine when no depth format was asked for; it is a failure only when a defined
    // format has no counterpart.
    if (desc.depthFormat != VK_FORMAT_UNDEFINED && depthFormat == ::nri::Format::UNKNOWN) {
        return false;
    }

    // Sizes are given in bytes, four for each SPIR-V word, and "main" is the entry point of
    // shaders compiled from GLSL.
    const ::nri::ShaderDesc shaders[] = {
        {::nri::Stage::VERTEX_SHADER, desc.vertexSpirv.data(), desc.vertexSpirv.size_bytes(), "main"},
        {::nri::Stage::FRAGMENT_SHADER, desc.fragmentSpirv.data(), desc.fragmentSpirv.size_bytes(), "main"}};
    ::nri::MultisampleDesc multisample;
    // Vulkan's sample bits equal their counts, so VK_SAMPLE_COUNT_4_BIT passes as 4; a count left
    // at zero is taken as one sample.
    multisample.sampleNum = static_cast<std::uint8_t>(desc.sampleCount == 0 ? 1 : desc.sampleCount);
    multisample.alphaToCoverage = desc.alphaToCoverage;

    ::nri::GraphicsPipelineDesc pipelineDesc;
    pipelineDesc.pipelineLayout = layout_;
    pipelineDesc.vertexInput = &input;
    pipelineDesc.inputAssembly.topology = desc.topology == VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP
                                              ? ::nri::Topology::TRIANGLE_STRIP
                                              : ::nri::Topology::TRIANGLE_LIST;
    // The cast depends on none, front and back having the values 0, 1 and 2 in both enums; the
    // check at the top keeps larger values out.
    pipelineDesc.rasterization.cullMode = static_cast<::nri::CullMode>(desc.cullMode);
    pipelineDesc.rasterization.frontCounterClockwise = desc.frontFace == VK_FRONT_FACE_COUNTER_CLOCKWISE;
    pipelineDesc.multisample = &multisample;
    pipelineDesc.outputMerger.colors = colors.data();
    pipelineDesc.outputMerger.colorNum = desc.colorAttachmentCount;
    // With the test off a depth write still happens, so it compares with "always".
    pipelineDesc.outputMerger.depth.compareFunc = desc.depthTest    ? kCompareFuncs[desc.depthCompareOp]
                                                  : desc.depthWrite ? ::nri::CompareFunc::ALWAYS
                                                                    : ::nri::CompareFunc::NONE;
    pipelineDesc.outputMerger.depth.write = desc.depthWrite;
    pipelineDesc.outputMerger.depthStencilFormat = depthFormat;
    pipelineDesc.shaders = shaders;
    pipelineDesc.shaderNum = 2;
    // Only the Startup factory builds from pipeline libraries; every other factory gets one
    // monolithic pipeline.
    pipelineDesc.libraryMode = factory == NriPicaPipelineFactory::Startup
                                   ? ::nri::PipelineLibraryMode::PIPELINE_LIBRARIES
                                   : ::nri::PipelineLibraryMode::MONOLITHIC;
    ::nri::Pipeline* pipeline = nullptr;
    if (core_.CreateGraphicsPipeline(*device_, pipelineDesc, pipeline) != ::nri::Result::SUCCESS ||
        pipeline == nullptr) {
        return false;
    }
    core_.DestroyPipeline(pipeline);
    return true;
}

kestrowe_nri::GraphicsPipelineLibraries::Statistics NriPicaLibraryPipelineBridge::LibraryStatistics() const {
    // Without a layout the device never came up, so the statistics are those of a fresh object.
    return layout_ != nullptr ? layout_->libraries.Stats() : kestrowe_nri::GraphicsPipelineLibraries::Statistics{};
}

std::vector<std::string> NriPicaLibraryPipelineBridge::Messages() const {
    // The copy is made under the lock, so the caller can read it while further messages arrive.
    const std::lock_guard lock(mutex_);
    return messages_;
}

}  // namespace wexor::test::vulkan
