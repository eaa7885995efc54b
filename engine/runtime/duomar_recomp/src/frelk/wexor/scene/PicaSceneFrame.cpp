// The scene frame's lifecycle, accessors and statistics.
#include "frelk/wexor/scene/PicaSceneFrame.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <span>

#include "frelk/wexor/scene/PicaSceneFrameImpl.h"
#include "runtime/pica/memory/WexorPicaPrefetch.h"

namespace Frelk::Wexor {

using namespace RendererDuomar;

PicaSceneFrame::PicaSceneFrame() : impl_(std::make_unique<Impl>()) {}

// Defined here, where `Impl` is complete: a `unique_ptr` can't destroy a type that is only
// declared.
PicaSceneFrame::~PicaSceneFrame() = default;

// Starts a frame whether or not one is active. What one frame counts or records is emptied, while
// the shader and layout catalogs, the cameras, the decoded states and the record slots stay for
// the next draws to use again.
void PicaSceneFrame::BeginFrame(std::uint32_t frameSlot, std::uint64_t frameId) {
    impl_->active = true;
    impl_->frameSlot = frameSlot;
    impl_->frameId = frameId;
    impl_->submittedCount = 0;
    impl_->temporalSample = Impl::EmptyTemporalSample();
    impl_->ReleaseDraws();
    // Emptied together with the draws, because each record names its bindings by an index into
    // this list.
    impl_->bindingList.clear();
    impl_->directionalShadowCasters.clear();
    impl_->counters = {};
    impl_->canonicalPipelines.BeginFrame();
    impl_->canonicalRegisterStates.BeginFrame();
    impl_->vertexUniformHashes.BeginFrame();
    impl_->previousVertexUniformHashes.BeginFrame();
    impl_->fragmentUniformHashes.BeginFrame();
}

// A refused sample leaves the current one in place. `BeginFrame` overwrites the sample, so it has
// to be set after that call in every frame.
bool PicaSceneFrame::SetTemporalSample(const PicaFrameTemporalSample& sample) {
    if (!impl_->active || !sample.Available()) {
        return false;
    }
    impl_->temporalSample = sample;
    return true;
}

void PicaSceneFrame::Reset() {
    // Comes before the catalogs are cleared: the records point at programs and layouts the
    // catalogs own, and with the draw count at 0 no accessor hands out such a record. It also sets
    // `active`, which is why the next line has to follow it.
    BeginFrame(0, 0);
    impl_->active = false;
    impl_->shaderCatalog.clear();
    // These slots point at entries of the catalog just cleared, and `FindShader` returns a slot
    // with an equal key without asking the catalog.
    impl_->recentShaders = {};
    impl_->vertexLayoutCatalog.clear();
    // This layout belonged to the cleared catalog; null makes `LastVertexLayoutFor` miss whatever
    // bytes it is given.
    impl_->lastVertexLayout = nullptr;
    impl_->lastVertexBindingBytes.clear();
    impl_->lastVertexAttributeBytes.clear();
    impl_->vertexLayoutsCreated = 0;
    // Tokens given out earlier carry the old number, so `RecordDescription` no longer takes their
    // layout pointers, whose layouts are gone.
    impl_->layoutCatalog = Impl::NextLayoutCatalog();
    impl_->cameras = {};
    impl_->nativeStates.Clear();  // with the catalog: its entries may name the programs' layouts
    impl_->vertexUniformHashes.Clear();
    impl_->previousVertexUniformHashes.Clear();
    impl_->fragmentUniformHashes.Clear();
}

std::uint64_t PicaSceneFrame::Impl::NextLayoutCatalog() {
    // Shared by all scene frames of the process. The first catalog gets 1, so 0 names none.
    // Relaxed order is enough, as the numbers only have to differ and publish no other data.
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// A draw described with this token gets the layout without its lists being compared, so it may
// only go with the same bindings and attributes as the last recorded draw.
PicaSceneVertexLayoutToken PicaSceneFrame::LastRecordedVertexLayout() const {
    if (impl_->drawCount == 0) {
        return {};
    }
    return {impl_->drawStorage[impl_->drawCount - 1].vertexLayout, impl_->layoutCatalog};
}

bool PicaSceneFrame::Active() const {
    return impl_->active;
}

std::uint32_t PicaSceneFrame::FrameSlot() const {
    return impl_->frameSlot;
}

std::uint64_t PicaSceneFrame::SubmittedCount() const {
    return impl_->submittedCount;
}

// Counted apart from `Record`, which neither reads nor changes this number.
void PicaSceneFrame::CountSubmission() {
    if (impl_->active) {
        ++impl_->submittedCount;
    }
}

std::uint64_t PicaSceneFrame::FrameId() const {
    return impl_->frameId;
}

const PicaFrameTemporalSample& PicaSceneFrame::TemporalSample() const {
    return impl_->temporalSample;
}

// The span lasts until the next `Record` or `BeginFrame`: a new slot can move the whole storage,
// and a new frame refills the slots in place.
std::span<const PicaResolvedDrawRecord> PicaSceneFrame::Draws() const {
    return impl_->Draws();
}

// The view holds plain pointers and the counts of this moment, so draws recorded later are missing
// from it and may leave its pointers dangling.
PicaResolvedDrawStreamView PicaSceneFrame::ResolvedDrawStream() const {
    PicaResolvedDrawStreamView stream;
    stream.frameId = impl_->frameId;
    stream.draws = impl_->drawStorage.data();
    stream.drawCount = impl_->drawCount;
    stream.vertexBindings = impl_->bindingList.data();
    stream.vertexBindingCount = impl_->bindingList.size();
    stream.frame = this;
    stream.submittedCount = impl_->submittedCount;
    return stream;
}

std::span<const PicaSceneVertexBufferBinding> PicaSceneFrame::VertexBindings(
    const PicaResolvedDrawRecord& record) const {
    const std::size_t size = impl_->bindingList.size();
    // Compares without adding the two, so no sum can wrap. With 10 bindings, a first of 8 and a
    // count of 3 fail because 3 > 10 - 8; the first test keeps that subtraction from going below
    // zero.
    if (record.firstVertexBinding > size || record.vertexBindingCount > size - record.firstVertexBinding) {
        return {};
    }
    return std::span<const PicaSceneVertexBufferBinding>(impl_->bindingList)
        .subspan(record.firstVertexBinding, record.vertexBindingCount);
}

// `index` is the draw's place in `Draws()`, since each recorded draw appends one entry. An index
// past the end answers false.
bool PicaSceneFrame::DirectionalShadowCaster(std::size_t index) const {
    return index < impl_->directionalShadowCasters.size() && impl_->directionalShadowCasters[index] != 0;
}

bool PicaSceneFrame::HasSceneDrawOnColorTarget(std::uint32_t colorPhysicalAddress) const {
    if (colorPhysicalAddress == 0) {
        return false;
    }
    const std::span<const PicaResolvedDrawRecord> draws = impl_->Draws();
    return std::any_of(draws.begin(), draws.end(), [&](const PicaResolvedDrawRecord& draw) {
        return draw.domain == 1 && draw.resolvedRenderTargetState.colorPhysicalAddress == colorPhysicalAddress;
    });
}

namespace {

// The three groups are independent, so a draw adds at most one to each. A value without a case is
// counted nowhere, and a group's sum can then be below the draw count.
void CountClassification(const PicaResolvedDrawRecord& draw, PicaSceneFrameStats& stats) {
    switch (draw.domain) {
        case 1:
            ++stats.sceneDomainDraws;
            break;
        case 2:
            ++stats.uiDomainDraws;
            break;
        case 3:
            ++stats.otherDomainDraws;
            break;
        case 0:
            ++stats.unknownDomainDraws;
            break;
        default:
            break;
    }
    switch (draw.layer) {
        case 1:
            ++stats.opaqueWorldLayerDraws;
            break;
        case 2:
            ++stats.transparentWorldLayerDraws;
            break;
        case 3:
            ++stats.atmosphereLayerDraws;
            break;
        case 4:
            ++stats.uiLayerDraws;
            break;
        case 0:
            ++stats.unknownLayerDraws;
            break;
        default:
            break;
    }
    switch (draw.provenance) {
        case 1:
            ++stats.nativeModelPassProvenanceDraws;
            break;
        case 2:
            ++stats.nativeControlFlowProvenanceDraws;
            break;
        case 3:
            ++stats.nativeUiLifecycleProvenanceDraws;
            break;
        case 0:
            ++stats.unknownProvenanceDraws;
            break;
        default:
            break;
    }
    // `Record` rejects draws whose raster, target or material state is not resolved, so those
    // three totals follow the draw count; the GPU resource total can be lower.
    stats.resolvedRasterStates += draw.resolvedRasterState.kind == kPicaSceneStateResolved ? 1 : 0;
    stats.resolvedRenderTargetStates += draw.resolvedRenderTargetState.kind == kPicaSceneStateResolved ? 1 : 0;
    stats.resolvedRenderTargetGpuResources += draw.resolvedRenderTargetState.GpuResourcesPresent() ? 1 : 0;
    stats.resolvedMaterialStates += draw.resolvedMaterialState.kind == kPicaSceneStateResolved ? 1 : 0;
}

}  // namespace

PicaSceneFrameStats PicaSceneFrame::Stats() const {
    PicaSceneFrameStats stats;
    // Held at the 32-bit maximum, where a plain cast would wrap to a small number.
    stats.drawCount =
        static_cast<std::uint32_t>(std::min<std::size_t>(impl_->drawCount, std::numeric_limits<std::uint32_t>::max()));
    const PicaFrameTemporalSample& sample = impl_->temporalSample;
    // The fields after this one are copied even when it is 0; just after `BeginFrame` the
    // multiplier reads 1.
    stats.temporalSampleValid = impl_->active && sample.Available() ? 1 : 0;
    stats.syntheticTemporalSample = sample.synthetic ? 1 : 0;
    stats.temporalSampleMultiplier = sample.multiplier;
    stats.temporalSampleOrdinal = sample.ordinal;
    // The records are kilobytes apart and the frame's work has pushed them out of the caches: the lines
    // the classification reads (the domain and layer, and the three resolved states' kinds and surfaces)
    // are asked for several records ahead. The hints are made here, not in a helper of their own: g++
    // drops the calls of a function that only prefetches.
    const std::span<const PicaResolvedDrawRecord> draws = impl_->Draws();
    constexpr std::size_t kAhead = 8;
    for (std::size_t i = 0; i < draws.size(); ++i) {
        // With 20 draws, steps 0 to 11 ask for records 8 to 19, and the last eight steps ask for
        // nothing, as there is no record that far ahead.
        if (i + kAhead < draws.size()) {
            const PicaResolvedDrawRecord& next = draws[i + kAhead];
            WexorNativeGame::PrefetchWexorPicaBytes<1>(&next.domain);
            WexorNativeGame::PrefetchWexorPicaBytes<1>(&next.resolvedRasterState.kind);
            WexorNativeGame::PrefetchWexorPicaBytes<sizeof(next.resolvedRenderTargetState)>(
                &next.resolvedRenderTargetState);
            WexorNativeGame::PrefetchWexorPicaBytes<1>(&next.resolvedMaterialState.kind);
        }
        CountClassification(draws[i], stats);
    }
    // From here on the numbers were gathered while recording. Rejected draws have no record, so
    // they are not part of `drawCount`.
    stats.shadowCasters = impl_->Counter(PicaSceneCounter::ShadowCasters);
    stats.shadowCastersWithLitReceivers = impl_->Counter(PicaSceneCounter::ShadowCastersWithLitReceivers);
    stats.nativeLightingStates = impl_->Counter(PicaSceneCounter::NativeLightingStates);
    stats.nativeFragmentLightingStates = impl_->Counter(PicaSceneCounter::NativeFragmentLightingStates);
    stats.nativeFragmentLightingEnabledDraws = impl_->Counter(PicaSceneCounter::FragmentLightingEnabled);
    stats.nativeFogStates = impl_->Counter(PicaSceneCounter::FogStates);
    stats.nativeTransformStates = impl_->Counter(PicaSceneCounter::TransformStates);
    stats.previousNativeTransformStates = impl_->Counter(PicaSceneCounter::PreviousTransformStates);
    stats.nativeSkeletonStates = impl_->Counter(PicaSceneCounter::SkeletonStates);
    stats.previousNativeSkeletonStates = impl_->Counter(PicaSceneCounter::PreviousSkeletonStates);
    stats.rejectedDraws = impl_->Counter(PicaSceneCounter::RejectedDraws);
    stats.boundTextures = impl_->Counter(PicaSceneCounter::BoundTextures);
    stats.shaderCatalogEntries = impl_->shaderCatalog.size();
    // The map's size would count hashes, and one hash can hold several layouts. Like the shader
    // entries, this total grows across frames until `Reset`.
    stats.vertexLayoutCatalogEntries = impl_->vertexLayoutsCreated;
    stats.canonicalPipelineEntries = impl_->canonicalPipelines.Count();
    stats.canonicalFullRegisterStateEntries = impl_->canonicalRegisterStates.Count();
    stats.nativeStatesDecoded = impl_->nativeStates.Decoded();
    return stats;
}

}  // namespace Frelk::Wexor
