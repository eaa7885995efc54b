// The geometry side of native PICA draws on the Vulkan backend: a draw's vertex sources described for the
// registry, its geometry resolved there (retiring what the registry evicts), the geometry phase run by the
// recorder's part (NativePicaDrawGeometryPhase), and the frames that part and the recorder's geometry
// placement work in.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/draw/VulkanDrawRecorderHost.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawGeometrySources.h"
#include "frelk/wexor/effects/PicaExtensionGraph.h"

namespace Frelk {

using RendererDuomar::PicaDrawView;

bool DescribeNativePicaDrawGeometrySources(const PicaDrawView& draw, NativePicaDrawGeometrySources& sources) {
    if (draw.vertexBindings.size() > sources.bindings.size() ||
        draw.vertexAttributes.size() > sources.attributes.size()) {
        sources = {};
        return false;
    }
    // Entries past the draw's counts are reset in place, the used ones written once below: assigning a
    // fresh record first built a zeroed copy of the whole record and stored it over every entry. Entries
    // past the record's former counts are default already (see the header), so only those between the
    // draw's counts and the former ones are reset: a record described again for a draw of the same counts
    // resets nothing.
    const auto resetBetween = [](auto& entries, std::size_t used, std::size_t former) {
        const std::size_t end = std::min(former, entries.size());
        if (used < end) {
            std::fill(entries.begin() + static_cast<std::ptrdiff_t>(used),
                      entries.begin() + static_cast<std::ptrdiff_t>(end),
                      typename std::remove_reference_t<decltype(entries)>::value_type{});
        }
    };
    resetBetween(sources.bindings, draw.vertexBindings.size(), sources.bindingCount);
    resetBetween(sources.streams, draw.vertexBindings.size(), sources.bindingCount);
    resetBetween(sources.attributes, draw.vertexAttributes.size(), sources.attributeCount);
    for (std::size_t i = 0; i < draw.vertexBindings.size(); ++i) {
        const RendererDuomar::PicaVertexBindingView& binding = draw.vertexBindings[i];
        const auto perInstance = static_cast<std::uint8_t>(binding.perInstance ? 1 : 0);
        sources.bindings[i] = {binding.binding, binding.stride, perInstance};
        sources.streams[i] = {binding.binding, binding.stride, perInstance, binding.bytes.data(), binding.bytes.size()};
    }
    // Consecutive draws mostly read the same attributes: a record whose entries were written from attributes
    // byte-equal to the draw's holds them already.
    using AttributeView = RendererDuomar::PicaVertexAttributeView;
    static_assert(std::has_unique_object_representations_v<AttributeView>);
    const std::size_t attributeCount = draw.vertexAttributes.size();
    const bool attributesHeld =
        attributeCount == sources.attributeCount &&
        (attributeCount == 0 || std::memcmp(sources.describedAttributes.data(), draw.vertexAttributes.data(),
                                            attributeCount * sizeof(AttributeView)) == 0);
    if (!attributesHeld) {
        for (std::size_t i = 0; i < attributeCount; ++i) {
            const AttributeView& attribute = draw.vertexAttributes[i];
            sources.attributes[i] = {attribute.location, attribute.binding, attribute.format, attribute.componentCount,
                                     attribute.offset};
        }
        std::copy(draw.vertexAttributes.begin(), draw.vertexAttributes.end(), sources.describedAttributes.begin());
    }
    sources.bindingCount = draw.vertexBindings.size();
    sources.attributeCount = draw.vertexAttributes.size();
    return true;
}

NativePicaGeometryPlacementFrame GfxRenderingAPIVulkan::DrawRecorderHost::GeometryPlacementFrame() {
    const std::uint32_t s = backend_.frameState_.frameSlot;
    FrameResources& slot = backend_.commonResources_.frameResources_[s];
    return {s, backend_.frameState_.frameNumber, &slot.vertexArena, &slot.vertexBytesUsed, &slot.retiredBuffers};
}

Wexor::PicaGeometryResolveResult GfxRenderingAPIVulkan::DrawRecorderHost::ResolveNativePicaGeometry(
    const PicaDrawView& draw, const NativePicaDrawGeometrySources& sources, bool repackForNri) {
    Wexor::PicaGeometryRequest request;
    request.identity = draw.geometryIdentity;
    request.contentVersion = draw.geometryContentVersion;
    request.persistent = draw.geometryIdentityAvailable;
    request.stamp = backend_.frameState_.frameNumber;
    request.streams = sources.streams.data();
    request.streamCount = sources.bindingCount;
    request.attributes = sources.attributes.data();
    request.attributeCount = sources.attributeCount;
    request.indexData = draw.indexBytes.data();
    request.indexByteCount = draw.indexBytes.size();
    request.indexed = draw.indexed;
    request.indexShift = draw.indicesAre16Bit ? 1 : 0;
    request.vertexCount = draw.vertexCount;
    request.repackForNri = repackForNri;
    request.topology = draw.topology;
    Wexor::PicaGeometryResolveResult resolved = backend_.sceneState_.geometryRegistry_.Resolve(request);
    for (const std::uint64_t identity : backend_.sceneState_.geometryRegistry_.TakeEvictedIdentities()) {
        backend_.drawRecorder_.RetireNativePicaGeometry(identity, backend_.frameState_.frameSlot);
    }
    return resolved;
}

NativePicaDrawGeometryFrame GfxRenderingAPIVulkan::DrawRecorderHost::DrawGeometryFrame() {
    FrameResources& slot = backend_.commonResources_.frameResources_[backend_.frameState_.frameSlot];
    NativePicaDrawGeometryFrame frame;
    frame.device = backend_.device_;
    frame.frameSlot = backend_.frameState_.frameSlot;
    frame.frameNumber = backend_.frameState_.frameNumber;
    frame.texturePackGeneration = backend_.frameSettings_.texturePackGeneration_;
    frame.uniformAlignment = backend_.vulkanDevice_.Choice().uniformBufferAlignment;
    frame.uniformArena = &slot.uniformArena;
    frame.uniformBytesUsed = &slot.uniformBytesUsed;
    frame.directionalCasterPass = backend_.effectPasses_.directionalShadowBarrierPlan_.Valid() &&
                                  Wexor::PicaExtensionPassEnabled(backend_.effectPasses_.compiledEffectGraph_,
                                                                  Wexor::PicaExtensionPass::DirectionalShadowLighting);
    frame.geometryShaders = backend_.picaPipelines_.nativePicaGeometryShaders_;
    return frame;
}

}  // namespace Frelk
