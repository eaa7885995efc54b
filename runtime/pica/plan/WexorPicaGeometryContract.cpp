#include "runtime/pica/plan/WexorPicaGeometryContract.h"

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/decoding/WexorPicaCanonicalStreamMemo.h"

namespace WexorNativeGame {

namespace {

// The structural stream: the draw's scalars, every binding's header and data length, every attribute
// and the index buffer's address and length.
template <typename Stream>
void AppendLayout(Stream& layout, const WexorPicaVulkanDrawPlan& plan) {
    layout.AppendBool(plan.indexed);
    layout.AppendBool(plan.indicesAre16Bit);
    layout.Append32(static_cast<std::uint32_t>(plan.baseVertex));
    layout.Append32(plan.vertexCount);
    layout.Append8(plan.drawState.topology);
    for (const WexorPicaVulkanVertexBinding& binding : plan.vertexBindings) {
        layout.Append8(binding.binding);
        layout.Append16(binding.stride);
        layout.Append8(binding.inputRate);
        layout.Append32(binding.physicalAddress);
        layout.Append64(binding.Bytes().size());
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
    }
}

// Draws of one mesh repeat their layout draw after draw: the stream is compared with this thread's last
// before it is hashed.
std::uint64_t LayoutIdentity(const WexorPicaVulkanDrawPlan& plan) {
    CanonicalStreamRecorder recorder;
    AppendLayout(recorder, plan);
    if (recorder.Overflowed()) {
        CanonicalHashBuilder layout;
        AppendLayout(layout, plan);
        return layout.Finish();
    }
    thread_local CanonicalStreamMemo memo;
    return FinishWexorPicaCanonicalHash(memo.State(kWexorPicaCanonicalHashBasis, recorder.Bytes()));
}

}  // namespace

void FinalizeWexorPicaGeometryContract(WexorPicaVulkanDrawPlan& plan) {
    CanonicalHashBuilder content;
    content.state = (kWexorPicaCanonicalHashBasis ^ (plan.indexed ? 1u : 0u)) * kWexorPicaCanonicalHashPrime;
    bool available = true;
    for (const WexorPicaVulkanVertexBinding& binding : plan.vertexBindings) {
        if (binding.contentIdentityValid) {
            content.Append64(binding.contentIdentity);
        } else {
            available = false;
        }
    }
    if (plan.indexed) {
        if (plan.indexContentIdentityValid) {
            content.Append64(plan.indexContentIdentity);
        } else {
            available = false;
        }
    }
    plan.geometryIdentity = LayoutIdentity(plan);
    plan.geometryContentVersion = content.Finish();
    plan.geometryIdentityAvailable = available;
}

}  // namespace WexorNativeGame
