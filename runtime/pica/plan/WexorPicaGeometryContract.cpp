#include "runtime/pica/plan/WexorPicaGeometryContract.h"

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"

namespace WexorNativeGame {

void FinalizeWexorPicaGeometryContract(WexorPicaVulkanDrawPlan& plan) {
    CanonicalHashBuilder layout;
    layout.AppendBool(plan.indexed);
    layout.AppendBool(plan.indicesAre16Bit);
    layout.Append32(static_cast<std::uint32_t>(plan.baseVertex));
    layout.Append32(plan.vertexCount);
    layout.Append8(plan.drawState.topology);
    CanonicalHashBuilder content;
    content.state = (kWexorPicaCanonicalHashBasis ^ (plan.indexed ? 1u : 0u)) * kWexorPicaCanonicalHashPrime;
    bool available = true;
    for (const WexorPicaVulkanVertexBinding& binding : plan.vertexBindings) {
        layout.Append8(binding.binding);
        layout.Append16(binding.stride);
        layout.Append8(binding.inputRate);
        layout.Append32(binding.physicalAddress);
        layout.Append64(binding.Bytes().size());
        if (binding.contentIdentityValid) {
            content.Append64(binding.contentIdentity);
        } else {
            available = false;
        }
    }
    for (const WexorPicaVulkanVertexAttribute& attribute : plan.vertexAttributes) {
        layout.Append8(attribute.location);
        layout.Append8(attribute.binding);
        layout.Append8(attribute.format);
        layout.Append8(attribute.componentCount);
        layout.Append16(attribute.offset);
    }
    if (plan.indexed) {
        layout.Append32(plan.indexPhysicalAddress);
        layout.Append64(plan.IndexBytes().size());
        if (plan.indexContentIdentityValid) {
            content.Append64(plan.indexContentIdentity);
        } else {
            available = false;
        }
    }
    plan.geometryIdentity = layout.Finish();
    plan.geometryContentVersion = content.Finish();
    plan.geometryIdentityAvailable = available;
}

}  // namespace WexorNativeGame
