// The geometry side of native PICA draws on the Vulkan backend: a draw's vertex sources described for the
// registry, its geometry resolved there (retiring what the registry evicts), the geometry phase run by the
// recorder's part (NativePicaDrawGeometryPhase), and the frames that part and the recorder's geometry
// placement work in.
#include <algorithm>
#include <cstddef>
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
    // fresh record first built a zeroed copy of the whole record and stored it over every entry.
    const auto resetFrom = [](auto& entries, std::size_t used) {
        std::fill(entries.begin() + static_cast<std::ptrdiff_t>(used), entries.end(),
                  typename std::remove_reference_t<decltype(entries)>::value_type{});
    };
    resetFrom(sources.bindings, draw.vertexBindings.size());
    resetFrom(sources.streams, draw.vertexBindings.size());
    resetFrom(sources.attributes, draw.vertexAttributes.size());
    for (std::size_t i = 0; i < draw.vertexBindings.size(); ++i) {
        const RendererDuomar::PicaVertexBindingView& binding = draw.vertexBindings[i];
        const auto perInstance = static_cast<std::uint8_t>(binding.perInstance ? 1 : 0);
        sources.bindings[i] = {binding.binding, binding.stride, perInstance};
        sources.streams[i] = {binding.binding, binding.stride, perInstance, binding.bytes.data(), binding.bytes.size()};
    }
    for (std::size_t i = 0; i < draw.vertexAttributes.size(); ++i) {
        const RendererDuomar::PicaVertexAttributeView& attribute = draw.vertexAttributes[i];
        sources.attributes[i] = {attribute.location, attribute.binding, attribute.format, attribute.componentCount,
                                 attribute.offset};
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
