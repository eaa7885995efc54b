// The directional map of one target for one frame: the casters of the scene frame, the light, the frame
// plan, the keyframe layouts with their page caches, the pages drawn into the layout atlases and composed
// into the target's atlas, and the receiver state the draws sample. Any failure returns false; from the
// moment the history is taken the target's receiver state is empty, so a later failure leaves the target
// without a shadow for this frame rather than with another light's layout.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frelk/backends/vulkan/NativeSceneView.h"
#include "frelk/wexor/passes/shadows/ShadowKeyHash.h"
#include "frelk/wexor/grass/scene/DirectionalShadowMatrix.h"
#include "frelk/wexor/nri/NriBufferGeneration.h"
#include "frelk/wexor/passes/shadows/DirectionalShadowSceneSampler.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowPassImpl.h"
#include "frelk/wexor/shadows/PicaDirectionalShadowLightSelection.h"
#include "frelk/wexor/shadows/PicaEnvironmentKeyLight.h"
#include "frelk/wexor/shadows/ShadowCasterStabilityTrace.h"
#include "frelk/wexor/shadows/rooms/RoomShadowShell.h"
#include "frelk/wexor/shadows/rooms/RoomShadowShellBuilder.h"
#include "runtime/pica/frontend/PicaSceneShadowCasterTracker.h"

namespace Frelk::Wexor {

namespace {

using RendererDuomar::PicaResolvedDrawRecord;
using RendererDuomar::PicaSceneTextureBinding;
using RendererDuomar::VirtualShadowCaster;
using RendererDuomar::VirtualShadowLayout;
using RendererDuomar::VirtualShadowMapCache;
using RendererDuomar::VirtualShadowPageRequest;
using TargetHistory = NriDirectionalShadowTargets::TargetHistory;

// The side in texels of one page's square in an atlas. It is wider than the page's own texels:
// RenderPages divides the two to find how much of the tile the interior covers, and the rest is a
// border around it.
constexpr std::uint32_t kTile = RendererDuomar::kVirtualShadowTileTexels;
// Counted in settled frames in a row. One frame with a construction or a fading layout sets the
// count back to zero.
constexpr std::uint32_t kTrimFrames = 600;
// Four floats of scale and offset (16 bytes) and the 32-bit sector after them (4 bytes), as
// RenderPages packs them.
constexpr std::uint32_t kPagePushBytes = 20;

// The stages of LastExecutionStage.
constexpr std::uint8_t kStageChecked = 1;
// A stage is stored when its step has succeeded, so after a failure the value names the last step
// that passed. With 2 stored, for example, the candidates were found and the choice of a light
// failed.
constexpr std::uint8_t kStageCandidates = 2;
constexpr std::uint8_t kStageLight = 3;
constexpr std::uint8_t kStagePlan = 4;
constexpr std::uint8_t kStageHistory = 5;
// Stored once the command buffer and the descriptors are at hand but before a page is prepared, so
// a failure while preparing, drawing or copying pages also leaves this value.
constexpr std::uint8_t kStagePages = 6;
constexpr std::uint8_t kStagePublished = 7;

// The size is compared with what is left after the offset, because offset + size could wrap around
// in 64 bits. With an extent of 100, offset 90 and size 20 fail, since 20 is more than the 10
// left. An empty range passes, even at the very end, so callers for which a size of zero is wrong
// test that themselves.
bool Inside(std::uint64_t offset, std::uint64_t size, std::uint64_t extent) {
    return offset <= extent && size <= extent - offset;
}

// How the trace lines name a target.
std::uint64_t TraceTarget(const RendererDuomar::ShadowTargetKey& key) {
    return ShadowKeyBytes(ShadowKeyValue(kShadowKeyBasis, key.identity), &key.value, 4);
}

std::uint64_t StateKey(VkImage image) {
    return reinterpret_cast<std::uint64_t>(image);
}

// A missing entry counts as a mismatch, so callers can pass the result of a lookup directly and
// read the entry's other fields after a true result.
bool EntryIs(const EffectPassOutputBarrier* entry, ResourceAccess write, ResourceAccess final, ResourceAccess extra) {
    return entry != nullptr && entry->writeAccess == write && entry->finalAccess == final &&
           entry->intermediateAccess == extra;
}

// The length is taken in double precision. The negated comparison sends a vector that is too short
// to the fallback and also one whose length is NaN. {0, 3, 4} has length 5 and gives {0, 0.6,
// 0.8}. A blend of two opposite directions at equal weight cancels out and gives the fallback.
std::array<float, 3> Normalized(const std::array<float, 3>& v, const std::array<float, 3>& fallback) {
    const double length = std::sqrt(double{v[0]} * v[0] + double{v[1]} * v[1] + double{v[2]} * v[2]);
    if (!(length > 1e-6)) {
        return fallback;
    }
    return {static_cast<float>(v[0] / length), static_cast<float>(v[1] / length), static_cast<float>(v[2] / length)};
}

// One execution's state between its steps.
class MapExecution {
public:
    // The description is kept by reference and the core interface is taken from the pass, so both
    // must outlive the execution. ExecuteMap builds one on its stack for a single Run.
    MapExecution(NriDirectionalShadowPass::Impl& impl, const NriDirectionalShadowExecuteDesc& desc)
        : impl_(impl), desc_(desc), core_(impl.Core()) {}

    bool Run(const NativeSceneView& view, const EffectPassBarrierPlan& plan, bool available);

private:
    bool Checked(const NativeSceneView& view, const EffectPassBarrierPlan& plan, bool available);
    bool Candidates();
    bool ChooseLight();
    bool BuildPlan();
    void FilterCasters();
    bool PrepareLayout(std::int32_t slot, const RendererDuomar::VirtualShadowConstruction* budget);
    bool RenderPages(std::int32_t slot, VkImage image, bool ownAtlas);
    bool Compose(std::int32_t slot);
    bool Transition(VkImage image, ResourceAccess access);
    void PublishReceiver(std::int32_t displayed, std::int32_t older, float weight);
    // The first texel column of a slot's part of the composed atlas. With three layouts across and
    // a size of 4096, slot 2 starts at 8192. With one layout across, the slots share column 0. The
    // receiver state stores the slot number rather than this texel offset.
    std::uint32_t Column(std::int32_t slot) const {
        return history_->layoutsAcross == 1 ? 0u : static_cast<std::uint32_t>(slot) * history_->size;
    }

    NriDirectionalShadowPass::Impl& impl_;
    const NriDirectionalShadowExecuteDesc& desc_;
    const nri::CoreInterface& core_;
    const PicaSceneFrame* sceneFrame_ = nullptr;
    const EffectPassOutputBarrier* atlasEntry_ = nullptr;
    const EffectPassOutputBarrier* pageEntry_ = nullptr;
    // Pointers into the draws of the scene frame, in draw order. They are valid as long as that
    // frame keeps its records.
    std::vector<const PicaResolvedDrawRecord*> candidates_;
    // Borrowed from the light snapshot of a candidate record, which owns it. It stays null when no
    // candidate carries directional lights, and Run then uses zero as the lighting key.
    const RendererDuomar::PicaSceneDirectionalLights* sceneLights_ = nullptr;
    std::array<float, 3> lightDirection_{};
    float lightStrength_ = 1.0f;
    // The draw whose view matrix gives the camera position. With the key light it is simply the
    // first candidate; with a native light it is the record the selection returned.
    const PicaResolvedDrawRecord* selected_ = nullptr;
    DirectionalShadowFrameInput input_;
    // The plan for this frame's actual light direction. The pages are drawn with the plans in
    // slotPlans_, which follow the keyframe direction of their slot; this one supplies the
    // resolution, the bias, the filter values and the strength.
    DirectionalShadowFramePlan plan_;
    std::size_t rejectAlphaProgram_ = 0;
    std::size_t rejectPipeline_ = 0;
    TargetHistory* history_ = nullptr;
    nri::CommandBuffer* commandBuffer_ = nullptr;
    // The descriptor slots of the current frame slot, shared with the other maps of the same
    // frame. Set in Run before the first layout is prepared, because PrepareLayout takes slots
    // from it.
    DirectionalShadowFrameDescriptors* frame_ = nullptr;
    std::array<DirectionalShadowFramePlan, 3> slotPlans_{};
};

// The barrier entries are looked up first, and an invalid plan gives null for both. No null entry
// is read later: EntryIs rejects it, and Run stops before it uses the entries.
bool MapExecution::Checked(const NativeSceneView& view, const EffectPassBarrierPlan& plan, bool available) {
    atlasEntry_ = plan.Valid() ? plan.Find(EffectResource::DirectionalShadowMap) : nullptr;
    pageEntry_ = plan.Valid() ? plan.Find(EffectResource::DirectionalShadowDepth) : nullptr;
    if (!available || desc_.settings.Mode != DirectionalShadowMode::VirtualShadowMaps ||
        !ShadowPassAuthorizedOnTarget("DirectionalShadowMap", desc_.authorization, desc_.surfaceIdentity,
                                      desc_.targetKey)) {
        return false;
    }
    sceneFrame_ = ShadowExecutionSceneFrame(view, desc_.frameIndex, desc_.frameSlot);
    if (sceneFrame_ == nullptr) {
        return false;
    }
    // The accesses asked for are the order in which Run uses the composed atlas: static pages are
    // copied in, moving casters are drawn over them as depth, and the shaders read the result. A
    // plan with other accesses would not match the transitions recorded below.
    const bool atlasUsable = EntryIs(atlasEntry_, ResourceAccess::CopyDestination, ResourceAccess::ShaderRead,
                                     ResourceAccess::DepthStencilAttachment) &&
                             atlasEntry_->readLater != 0;
    // A layout atlas is first drawn as depth, then copied from by Compose, then left readable.
    const bool pagesUsable = EntryIs(pageEntry_, ResourceAccess::DepthStencilAttachment, ResourceAccess::ShaderRead,
                                     ResourceAccess::CopySource);
    return atlasUsable && pagesUsable;
}

// Collects the draws that cast into this target: marked as casters by the scene frame, with valid
// matrices, and with the same colour target as the request. A draw into another target has its own
// view and must not be mixed in. An empty result is a failure, so the later steps can rely on a
// first candidate.
bool MapExecution::Candidates() {
    candidates_.clear();
    const std::span<const PicaResolvedDrawRecord> draws = sceneFrame_->Draws();
    for (std::size_t i = 0; i < draws.size(); ++i) {
        const PicaResolvedDrawRecord& record = draws[i];
        const RendererDuomar::ShadowTargetKey key{record.resolvedRenderTargetState.namespaceId,
                                                  record.resolvedRenderTargetState.colorPhysicalAddress};
        if (!sceneFrame_->DirectionalShadowCaster(i) || !record.worldToViewValid ||
            !record.nativeVertexState.viewInverseValid || !record.nativeVertexState.clipToWorldValid ||
            key != desc_.targetKey) {
            continue;
        }
        // Tested before the record is added, so a list of exactly the limit is accepted and it is
        // the next matching draw that fails the map.
        if (candidates_.size() == kDirectionalShadowCasterLimit) {
            return false;  // no partial shadow: a caster the map would leave out could light a shadowed room
        }
        candidates_.push_back(&record);
    }
    return !candidates_.empty();
}

// Picks one light from two sources. An active key light with positive intensity wins and takes its
// direction from the environment, or from the description when there is none. Otherwise the native
// lights of the candidates are weighed against each other, provided the native strength is
// positive. The result is a direction, a strength, a weight and the record for the camera.
bool MapExecution::ChooseLight() {
    // The first candidate that carries directional lights speaks for the whole scene. The search
    // runs before the light is chosen because Run needs the continuity epoch of these lights in
    // both cases.
    for (const PicaResolvedDrawRecord* record : candidates_) {
        if (record->lightSnapshots.directionalLights != nullptr) {
            sceneLights_ = record->lightSnapshots.directionalLights.get();
            break;
        }
    }
    RendererDuomar::DirectionalShadowLightTelemetry& telemetry = impl_.lightTelemetry;
    float weight = 0.0f;
    if (desc_.keyLightActive && desc_.keyLightIntensity > 0.0f) {
        const RendererDuomar::PicaEnvironmentLighting* environment = desc_.environment;
        lightDirection_ = environment != nullptr
                              ? RendererDuomar::ResolvePicaEnvironmentKeyDirection(*environment, sceneLights_)
                              : desc_.keyLightDirection;
        lightStrength_ = 1.0f;
        // With a key direction that is not authored, the shadow takes over the strength of the
        // scene's main light. An authored direction, a missing environment or a scene without a
        // main light keeps the full strength of 1.
        if (environment != nullptr && sceneLights_ != nullptr &&
            environment->keyLightDirection != RendererDuomar::KeyLightDirection::Authored) {
            if (const RendererDuomar::PicaSceneDirectionalLight* main =
                    RendererDuomar::FindPicaSceneMainDirectional(*sceneLights_)) {
                lightStrength_ = RendererDuomar::PicaSceneMainShadowStrength(*sceneLights_, *main);
            }
        }
        weight = desc_.keyLightIntensity;
        telemetry.candidateCount = 1;
        telemetry.clusterCount = 1;
        // The key light belongs to no draw, so the first candidate stands for the view. Candidates
        // has made sure that there is one.
        selected_ = candidates_.front();
        impl_.usedNativeLight = false;
    } else {
        // Written as a negated comparison so that a NaN strength is turned down together with zero
        // and negative ones.
        if (!(desc_.nativeDirectStrength > 0.0f)) {
            return false;
        }
        const RendererDuomar::PicaDirectionalShadowLightSelection selection =
            RendererDuomar::ResolvePicaDirectionalShadowLightSelection(candidates_);
        lightDirection_ = selection.direction;
        lightStrength_ = selection.strength;
        weight = selection.energy;
        selected_ = selection.record;
        telemetry.candidateCount = selection.candidateCount;
        telemetry.clusterCount = selection.clusterCount;
        impl_.usedNativeLight = true;
    }
    telemetry.direction = lightDirection_;
    telemetry.weight = weight;
    // The native selection may return no record, and either source may give no weight. Both end
    // the map before the target's history is touched.
    return selected_ != nullptr && weight > 0.0f;
}

bool MapExecution::BuildPlan() {
    DirectionalShadowMatrix viewInverse{};
    if (!InvertDirectionalShadowMatrix(selected_->worldToView, viewInverse)) {
        return false;
    }
    // Elements 12 to 14 of the inverted view matrix are its translation, which is the camera's
    // position in world space.
    input_.cameraPosition = {viewInverse[12], viewInverse[13], viewInverse[14]};
    input_.lightDirection = lightDirection_;
    input_.settings = desc_.settings;
    // This plan stands on its own. The plans of the layout slots, built from a copy of this input
    // in PrepareLayout, are the ones that continue from a previous layout.
    input_.previousLayout = nullptr;
    // Without an environment the casters keep their native culling; with one, that holds just for
    // its native face setting.
    input_.nativeCasterCulling = desc_.environment == nullptr ||
                                 desc_.environment->shadowCasterFaces == RendererDuomar::ShadowCasterFaces::Native;
    plan_ = BuildDirectionalShadowFramePlan(input_);
    if (plan_.status != DirectionalShadowPlanStatus::Ready) {
        return false;
    }
    impl_.lightTelemetry.direction = plan_.lightDirection;
    return true;
}

// Turns the candidates into the caster list that the rest of the execution indexes. A draw that
// cannot be drawn here is left out and counted, which does not fail the map, unlike too many
// candidates. After this step the order must stay as it is: the cache records, the reference flags
// and the prepared casters use the same index.
void MapExecution::FilterCasters() {
    std::vector<NriDirectionalShadowCaster>& casters = impl_.casters;
    casters.clear();
    for (const PicaResolvedDrawRecord* record : candidates_) {
        // An alpha-tested draw that the alpha program cannot take is dropped rather than drawn
        // without its test.
        if (DirectionalShadowCasterAlphaTested(*record) && !UsesAlphaCasterProgram(*record)) {
            ++rejectAlphaProgram_;
            continue;
        }
        nri::Pipeline* pipeline = impl_.GetOrCreatePipeline(*record, plan_, false);
        if (pipeline == nullptr) {
            ++rejectPipeline_;
            continue;
        }
        casters.push_back({record, pipeline, nullptr, nullptr});
    }
    // The contact depth draws the native casters kept here, also where room shells replace them.
    impl_.contactCasters.clear();
    for (const NriDirectionalShadowCaster& caster : casters) {
        impl_.contactCasters.push_back(caster.record);
    }
    // For interior shells the list is changed in place. A replaced entry has a null record and
    // points to a shell and its vertex buffer instead, and the later steps tell the two kinds
    // apart by that null.
    if (desc_.environment != nullptr &&
        desc_.environment->shadowCasterFaces == RendererDuomar::ShadowCasterFaces::InteriorShells) {
        ReplaceRoomShadowCastersAndReport(impl_.casterPipelines, casters, plan_, desc_.frameIndex,
                                          {candidates_.size(), rejectAlphaProgram_, rejectPipeline_},
                                          impl_.shellReportLimiter, std::chrono::steady_clock::now());
    }
}

// Plans the step from the tracked access, records the barrier, counts it and then commits the new
// state. The commit comes last so that a barrier that could not be recorded leaves the tracker
// with the access the image really has.
bool MapExecution::Transition(VkImage image, ResourceAccess access) {
    ResourceStateTracker& states = impl_.targets.States();
    const ResourceTransition transition = states.PlanTransition(StateKey(image), {access, 0});
    if (!NriInteropAccess::CmdTextureBarrier(*impl_.context, desc_.frameSlot, image, transition)) {
        return false;
    }
    impl_.barrierExecution.RecordGraphTransition(transition);
    states.Commit(transition);
    return true;
}

// Makes one layout slot ready to draw: its atlas, a plan from the slot's own light direction, the
// page requests of its cache, and a descriptor set for each caster those requests use. A null
// budget asks for pages without a limit. A slot under construction can be prepared again in the
// same execution once it is displayed; that takes new descriptor slots, so the draws already
// recorded keep theirs.
bool MapExecution::PrepareLayout(std::int32_t slot, const RendererDuomar::VirtualShadowConstruction* budget) {
    NriDirectionalShadowTargets::LayoutEntry& entry = history_->layouts[static_cast<std::size_t>(slot)];
    if (!impl_.targets.EnsureLayoutAtlas(*history_, static_cast<std::uint32_t>(slot))) {
        return false;
    }
    DirectionalShadowFrameInput input = input_;
    // The keyframe's direction, not that of the current light. The slot's pages stay usable while
    // the light moves because the layout does not turn with it.
    input.lightDirection = history_->keyframes.SlotDirections()[static_cast<std::size_t>(slot)];
    // Continues from the slot's last layout when there is one. Trimming clears the flag, so a slot
    // whose atlas was given back starts afresh.
    input.previousLayout = entry.preparedValid ? &entry.preparedLayout : nullptr;
    const DirectionalShadowFramePlan plan = BuildDirectionalShadowFramePlan(input);
    if (plan.status != DirectionalShadowPlanStatus::Ready) {
        return false;
    }
    entry.preparedLayout = plan.layout;
    entry.preparedValid = true;
    slotPlans_[static_cast<std::size_t>(slot)] = plan;

    // Shells are seen from the slot's own direction: their sector decides which of their faces cast.
    std::vector<VirtualShadowCaster>& records = impl_.slotCasterRecords;
    // A copy, because the shell records below depend on this slot's direction and the next slot
    // needs the common list unchanged.
    records = impl_.casterRecords;
    // The depth bias goes into the shell records, so a change of bias gives them a different key.
    // Native casters already carry their pipeline state from Run.
    const std::uint64_t biasHash =
        ShadowKeyBytes(ShadowKeyBytes(0, &plan.depthBiasConstant, 4), &plan.depthBiasSlope, 4);
    const std::uint32_t sector = RendererDuomar::RoomShadowSector(plan.lightDirection);
    for (std::size_t i = 0; i < impl_.casters.size(); ++i) {
        if (impl_.casters[i].shell != nullptr) {
            records[i] = RendererDuomar::RoomShadowCaster(*impl_.casters[i].shell, sector, biasHash);
        }
    }
    entry.cache.Prepare(plan.layout, records, desc_.frameIndex, budget);
    RendererDuomar::VirtualShadowPageStatistics& totals = impl_.lightTelemetry.pages;
    const RendererDuomar::VirtualShadowPageStatistics& statistics = entry.cache.Statistics();
    // Sums over the preparations of this execution. A slot prepared twice, first as construction
    // and then as displayed, adds its numbers twice; entry.statistics keeps those of the last
    // preparation alone.
    totals.considered += statistics.considered;
    totals.mapped += statistics.mapped;
    totals.upToDate += statistics.upToDate;
    totals.empty += statistics.empty;
    totals.evicted += statistics.evicted;
    totals.unmapped += statistics.unmapped;
    totals.staticUpdated += statistics.staticUpdated;
    totals.staticReused += statistics.staticReused;
    totals.pending += statistics.pending;
    entry.statistics = statistics;
    entry.pendingPages = statistics.pending;
    impl_.lightTelemetry.preparedPages += static_cast<std::uint32_t>(entry.cache.Requests().size());

    // Marks the casters that at least one requested page draws. The others take no descriptor
    // slot, which matters because the slots of a frame are limited and shared.
    std::vector<std::uint8_t>& referenced = impl_.referenced;
    referenced.assign(impl_.casters.size(), 0);
    for (const std::uint32_t index : entry.cache.StaticCasters()) {
        referenced[index] = 1;
    }
    for (const std::uint32_t index : entry.cache.DynamicCasters()) {
        referenced[index] = 1;
    }
    std::vector<DirectionalShadowPreparedCaster>& prepared = impl_.prepared[static_cast<std::size_t>(slot)];
    // Clears the results of the slot's last preparation. An unreferenced caster keeps null
    // pointers, and RenderPages treats those as an error if a page should name it.
    prepared.assign(impl_.casters.size(), {});
    for (std::size_t i = 0; i < impl_.casters.size(); ++i) {
        if (referenced[i] == 0) {
            continue;
        }
        const NriDirectionalShadowCaster& caster = impl_.casters[i];
        DirectionalShadowPreparedCaster& out = prepared[i];
        out.pipeline = caster.pipeline;
        if (out.pipeline == nullptr) {
            return false;
        }
        if (caster.record == nullptr) {
            DirectionalShadowFrameDescriptors& frame = *frame_;
            // Map casters take slots upwards from zero and the contact casters hold the top end,
            // so the arena is full when the two meet.
            if (frame.cursor >= frame.contactTop || caster.shellBuffer == nullptr || impl_.placeholderView == nullptr ||
                impl_.placeholderSampler == nullptr) {
                return false;
            }
            const std::uint32_t k = frame.cursor++;
            // The index is widened before the multiplication, so the byte offset is computed in 64
            // bits. The block holds two matrices of 64 bytes, the one to world space and then the
            // light matrix, in the layout BindCasterAt writes too.
            auto* block = static_cast<std::uint8_t*>(frame.mapped) + std::uint64_t{k} * frame.stride;
            std::memset(block, 0, 64);  // shell vertices are already in world space
            std::memcpy(block + 64, plan.layout.lightMatrix.data(), 64);
            // No descriptors are passed, so the set gets the slot's uniform view and placeholders.
            impl_.WriteCasterSet(frame, k, {});
            out.set = frame.casterSets[k];
            out.vertexBuffer = caster.shellBuffer->buffer;
        } else if (!impl_.BindCaster(*frame_, *sceneFrame_, *caster.record, plan.layout.lightMatrix, out)) {
            return false;
        }
    }
    return true;
}

// Draws the requested pages of one slot in one of two ways. With ownAtlas the static casters go
// into the layout's own atlas, on tiles cleared first. Without it the dynamic casters go into the
// composed atlas, over the static depth that Compose has copied there. The image must already be a
// depth attachment, and PrepareLayout must have filled the slot's casters.
bool MapExecution::RenderPages(std::int32_t slot, VkImage image, bool ownAtlas) {
    const NriDirectionalShadowTargets::LayoutEntry& entry = history_->layouts[static_cast<std::size_t>(slot)];
    const VirtualShadowMapCache& cache = entry.cache;
    const VirtualShadowLayout& layout = entry.preparedLayout;
    // A layout atlas holds one slot and starts at zero. In the composed atlas the slot has its own
    // column.
    const std::uint32_t x0 = ownAtlas ? 0u : Column(slot);
    if (!impl_.BeginCasterRendering(*commandBuffer_, *frame_, image)) {
        return false;
    }

    const std::uint32_t perRow = RendererDuomar::VirtualShadowTilesPerRow(history_->size);
    const std::uint32_t sector =
        RendererDuomar::RoomShadowSector(slotPlans_[static_cast<std::size_t>(slot)].lightDirection);
    const std::vector<DirectionalShadowPreparedCaster>& prepared = impl_.prepared[static_cast<std::size_t>(slot)];
    const nri::Pipeline* bound = nullptr;
    bool ok = true;
    for (const VirtualShadowPageRequest& request : cache.Requests()) {
        // A request can be there for the static part, the dynamic part or both, so each pass skips
        // the pages that have nothing for it.
        if (ownAtlas ? !request.staticRedraw : request.dynamicCasterCount == 0) {
            continue;
        }
        // Physical pages fill the atlas row by row. With 32 tiles per row, page 70 lies in column
        // 6 of row 2, since 70 = 2 x 32 + 6.
        const std::int32_t x = static_cast<std::int32_t>(x0 + kTile * (request.physicalPage % perRow));
        const std::int32_t y = static_cast<std::int32_t>(kTile * (request.physicalPage / perRow));
        const nri::Rect tile{x, y, kTile, kTile};
        // Just this tile is cleared, to the far depth of 1. The attachment is loaded with its
        // contents, and the neighbouring tiles may hold pages still in use. The composed atlas is
        // not cleared, as that would remove the static depth just copied.
        if (ownAtlas) {
            nri::ClearAttachmentDesc clear{};
            clear.value.depthStencil = {1.0f, 0};
            clear.planes = nri::Plane::DEPTH;
            core_.CmdClearAttachments(*commandBuffer_, &clear, 1, &tile, 1);
        }
        // Top-left origin: tile rows run with light-space y, as the receivers address a page's texels
        // (local y = light y x 128 / page size from the tile's first interior row). A bottom-left origin
        // mirrored every page against the receivers, which then sampled 1.0 under their casters.
        const nri::Viewport viewport{
            static_cast<float>(x), static_cast<float>(y), float(kTile), float(kTile), 0.0f, 1.0f, false};
        core_.CmdSetViewports(*commandBuffer_, &viewport, 1);
        // The scissor matches the tile, so a caster reaching past the page cannot write into the
        // page next to it.
        core_.CmdSetScissors(*commandBuffer_, &tile, 1);
        // The level is clamped to the last one, which keeps the lookup inside the array.
        const float levelSize =
            layout.levels[std::min(request.key.level, RendererDuomar::kVirtualShadowMaxLevels - 1)].pageSize;
        // Scale and offset place the page's interior in the middle of the tile, as light x times
        // scale plus offset. With 128 page texels, k is twice inner. For page size 8 and cell 3
        // the page covers light x from 24 to 32: 24 gives 6 - 7 = -1 times inner, 28 gives 0 and
        // 32 gives +1 times inner. What lies between inner and 1 is the tile's border.
        const float k = 256.0f / float(kTile);
        const float inner = float(RendererDuomar::kVirtualShadowPageTexels) / float(kTile);
        std::array<std::uint8_t, kPagePushBytes> push{};
        const std::array<float, 4> scaleOffset{k / levelSize, k / levelSize,
                                               -(1.0f + 2.0f * float(request.key.cellX)) * inner,
                                               -(1.0f + 2.0f * float(request.key.cellY)) * inner};
        std::memcpy(push.data(), scaleOffset.data(), 16);
        // The sector of the slot's own direction, the same one PrepareLayout used for the shell
        // records. With another sector the faces drawn would not be the ones the cache has
        // recorded.
        std::memcpy(push.data() + 16, &sector, 4);
        core_.CmdSetRootConstants(*commandBuffer_, 0, push.data(), kPagePushBytes);
        const std::vector<std::uint32_t>& list = ownAtlas ? cache.StaticCasters() : cache.DynamicCasters();
        const std::uint32_t first = ownAtlas ? request.firstStaticCaster : request.firstDynamicCaster;
        const std::uint32_t count = ownAtlas ? request.staticCasterCount : request.dynamicCasterCount;
        // A request names a range in the cache's shared caster list. The loop also stops at the
        // end of the list, so a range that is too long is cut.
        for (std::uint32_t c = first; c < first + count && c < list.size(); ++c) {
            const std::uint32_t index = list[c];
            const DirectionalShadowPreparedCaster& caster = prepared[index];
            const NriDirectionalShadowCaster& source = impl_.casters[index];
            // This break leaves the inner loop and the test after it leaves the outer one, so the
            // rendering is still ended before the failure is returned.
            if (caster.pipeline == nullptr || caster.set == nullptr || caster.vertexBuffer == nullptr) {
                ok = false;
                break;
            }
            // The last pipeline is remembered across pages, which saves binding it again for
            // neighbouring draws. It starts as null in each call because a new rendering has none
            // bound yet.
            if (caster.pipeline != bound) {
                core_.CmdSetPipeline(*commandBuffer_, *caster.pipeline);
                bound = caster.pipeline;
            }
            core_.CmdSetDescriptorSet(*commandBuffer_, 0, *caster.set);
            if (source.record == nullptr) {
                // A shell has a single vertex stream from the start of its own buffer and is drawn
                // without indices.
                const nri::VertexBufferDesc buffer{caster.vertexBuffer, 0};
                core_.CmdSetVertexBuffers(*commandBuffer_, 0, &buffer, 1);
                core_.CmdDraw(*commandBuffer_, {source.shellBuffer->vertexCount, 1, 0, 0});
            } else {
                const PicaResolvedDrawRecord& record = *source.record;
                // The vertex streams and the indices of a native draw lie in one buffer at
                // different offsets, and BindCasterAt has checked those ranges.
                for (const RendererDuomar::PicaSceneVertexBufferBinding& binding :
                     sceneFrame_->VertexBindings(record)) {
                    const nri::VertexBufferDesc buffer{caster.vertexBuffer, binding.offset};
                    core_.CmdSetVertexBuffers(*commandBuffer_, binding.binding, &buffer, 1);
                }
                if (record.indexed) {
                    core_.CmdSetIndexBuffer(*commandBuffer_, *caster.vertexBuffer, record.indexOffset,
                                            nri::IndexType::UINT16);
                    core_.CmdDrawIndexed(*commandBuffer_, {record.elementCount, 1, 0, record.baseVertex, 0});
                } else {
                    core_.CmdDraw(*commandBuffer_, {record.elementCount, 1, 0, 0});
                }
                if (UsesAlphaCasterProgram(record)) {
                    ++impl_.alphaCasterCount;
                }
            }
            // Counts draws rather than distinct casters: one that falls on three pages adds three.
            ++impl_.casterCount;
        }
        if (!ok) {
            break;
        }
    }
    core_.CmdEndRendering(*commandBuffer_);
    return ok;
}

// Copies the requested tiles of a layout atlas to the same place in the slot's column of the
// composed atlas. It moves the layout atlas to copy source itself; the caller must have made the
// composed atlas a copy destination. It must run outside a rendering, which RenderPages has ended
// by then.
bool MapExecution::Compose(std::int32_t slot) {
    const NriDirectionalShadowTargets::LayoutEntry& entry = history_->layouts[static_cast<std::size_t>(slot)];
    if (!Transition(entry.atlas.image, ResourceAccess::CopySource)) {
        return false;
    }
    nri::Texture* source = NriInteropAccess::Texture(*impl_.context, entry.atlas.image);
    nri::Texture* destination = NriInteropAccess::Texture(*impl_.context, history_->composedAtlas.image);
    if (source == nullptr || destination == nullptr) {
        return false;
    }
    const std::uint32_t perRow = RendererDuomar::VirtualShadowTilesPerRow(history_->size);
    const std::uint32_t shift = Column(slot);
    // Requests without a static redraw are copied too. The composed tile may still hold the moving
    // casters of an earlier frame, and the copy puts the bare static depth back before new ones
    // are drawn.
    for (const VirtualShadowPageRequest& request : entry.cache.Requests()) {
        const auto x = static_cast<std::uint16_t>(kTile * (request.physicalPage % perRow));
        const auto y = static_cast<std::uint16_t>(kTile * (request.physicalPage / perRow));
        nri::TextureRegionDesc from{};
        from.x = x;
        from.y = y;
        from.width = kTile;
        from.height = kTile;
        from.depth = 1;
        nri::TextureRegionDesc to = from;
        to.x = static_cast<std::uint16_t>(x + shift);
        core_.CmdCopyTexture(*commandBuffer_, *destination, &to, *source, &from);
    }
    return true;
}

// Hands the finished layouts to the receivers. Run calls it when the drawing and the final
// transitions have succeeded, so a state with a displayed slot points at pages that were recorded.
// An older slot below zero means that there is no fade.
void MapExecution::PublishReceiver(std::int32_t displayed, std::int32_t older, float weight) {
    RendererDuomar::PicaDirectionalShadowHistoryState& state = history_->receiver;
    NriDirectionalShadowTargets::LayoutEntry& shown = history_->layouts[static_cast<std::size_t>(displayed)];
    state.displayedSlot = displayed;
    state.olderSlot = older;
    // The commit comes before the page table is read, so the copy published here includes the
    // pages of this execution.
    shown.cache.Commit();
    state.displayedLayout = shown.preparedLayout;
    state.pageTable = shown.cache.PageTable();
    state.layoutsAcross = history_->layoutsAcross;
    state.displayedColumn = history_->layoutsAcross == 1 ? 0u : static_cast<std::uint32_t>(displayed);
    // Full weight and no older layout are the defaults; the branch below replaces both during a
    // fade.
    state.weight = 1.0f;
    state.olderLayout.reset();
    std::array<float, 3> blended = shown.preparedLayout.lightDirection;
    if (older >= 0) {
        NriDirectionalShadowTargets::LayoutEntry& faded = history_->layouts[static_cast<std::size_t>(older)];
        faded.cache.Commit();
        // A new object for each publication, so that whoever still holds the last one does not see
        // it change.
        auto layout = std::make_shared<RendererDuomar::PicaDirectionalShadowOlderLayout>();
        layout->layout = faded.preparedLayout;
        layout->pageTable = faded.cache.PageTable();
        layout->column = history_->layoutsAcross == 1 ? 0u : static_cast<std::uint32_t>(older);
        state.olderLayout = std::move(layout);
        state.weight = weight;
        const std::array<float, 3>& o = faded.preparedLayout.lightDirection;
        const std::array<float, 3>& d = shown.preparedLayout.lightDirection;
        // The weight belongs to the displayed layout. At 0.25, with the older direction {1, 0, 0}
        // and the displayed one {0, 1, 0}, the mix is {0.75, 0.25, 0}, and normalized about {0.95,
        // 0.32, 0}. If the mix has no length, the displayed direction is used.
        blended = Normalized(
            {o[0] + weight * (d[0] - o[0]), o[1] + weight * (d[1] - o[1]), o[2] + weight * (d[2] - o[2])}, d);
    }
    // The receivers get the direction of this frame's light, not that of the keyframes. The
    // blended direction goes to the telemetry alone, where the lag is its angle in degrees to this
    // one.
    state.lightDirection = plan_.lightDirection;
    state.frameId = desc_.frameIndex;
    state.strength = plan_.strength * std::clamp(lightStrength_, 0.0f, 1.0f);
    const float range = shown.preparedLayout.depthRange;
    // The bias shrinks as the depth range grows, and a negative constant counts as zero. A
    // constant of 2 with a range of 100 gives 2 x 0.5 / 200 = 0.005. A range that is not positive
    // gives zero instead of a division by it.
    state.bias = range > 0.0f ? std::max(plan_.depthBiasConstant, 0.0f) * 0.5f / (2.0f * range) : 0.0f;
    state.pcfRadius = plan_.pcfRadius;
    state.normalBias = plan_.normalBias;
    state.contactValid = false;  // until the contact step of this execution succeeds
    history_->lastUse = desc_.frameIndex;

    RendererDuomar::VirtualShadowKeyframeTelemetry& keyframes = impl_.keyframeTelemetry;
    keyframes.displayedLayouts = older >= 0 ? 2u : 1u;
    keyframes.weight = state.weight;
    keyframes.blendedDirection = blended;
    keyframes.lag =
        static_cast<float>(RendererDuomar::VirtualShadowKeyframes::AngleDegrees(blended, plan_.lightDirection));
}

// Runs the steps in an order they depend on: each reads members that the ones before it have set.
// Up to the plan nothing of the target is changed, so a failure there leaves its receiver state as
// it was. After that the state is emptied, and PublishReceiver at the end fills it again.
bool MapExecution::Run(const NativeSceneView& view, const EffectPassBarrierPlan& plan, bool available) {
    if (!Checked(view, plan, available)) {
        return false;
    }
    impl_.stage = kStageChecked;
    if (!Candidates()) {
        return false;
    }
    impl_.stage = kStageCandidates;
    if (!ChooseLight()) {
        return false;
    }
    impl_.stage = kStageLight;
    if (!BuildPlan()) {
        return false;
    }
    impl_.stage = kStagePlan;
    FilterCasters();

    history_ = impl_.targets.EnsureTarget(desc_.targetKey, plan_.layout.resolution, desc_.frameIndex);
    if (history_ == nullptr) {
        return false;
    }
    history_->receiver = FreshDirectionalShadowHistoryState();
    impl_.stage = kStageHistory;

    // The cache records: a native caster's identity also names its pipeline state, so a new depth bias or
    // culling redraws its pages.
    std::vector<VirtualShadowCaster>& records = impl_.casterRecords;
    // One record per caster in the same order as impl_.casters, since the caches answer with
    // indices into this list.
    records.clear();
    for (const NriDirectionalShadowCaster& caster : impl_.casters) {
        if (caster.record == nullptr) {
            // Sector and bias of zero just fill the place. PrepareLayout overwrites this record in
            // its copy, when the slot's direction is known.
            records.push_back(RendererDuomar::RoomShadowCaster(*caster.shell, 0, 0));
            continue;
        }
        VirtualShadowCaster record = caster.record->shadowCaster;
        // An identity of zero stays zero; mixing in the pipeline key would turn it into an
        // ordinary one.
        if (record.contentIdentity != 0) {
            record.contentIdentity =
                ShadowKeyValue(record.contentIdentity, impl_.PipelineKey(*caster.record, plan_, false));
        }
        records.push_back(record);
    }
    if (CasterTraceRequested()) {
        impl_.SampleCasterTrace(desc_);
    }

    // Keyframes.
    const std::uint64_t lightingKey = sceneLights_ != nullptr ? sceneLights_->continuityEpoch : 0;
    // Resolution and maximum distance are the settings the keyframes are told about. Bias changes
    // reach the caches through the caster records instead.
    std::uint64_t settingsKey = ShadowKeyBytes(kShadowKeyBasis, &plan_.layout.resolution, 4);
    settingsKey = ShadowKeyBytes(settingsKey, &plan_.layout.maximumDistance, 4);
    RendererDuomar::VirtualShadowKeyframes& keyframes = history_->keyframes;
    // A reference to the keyframes' stored result. The resident page count is taken from it before
    // Begin is called, because Begin works out a new result.
    const RendererDuomar::VirtualShadowKeyframeResult& previous = keyframes.LastResult();
    const std::uint32_t resident =
        previous.displayed >= 0 ? history_->layouts[static_cast<std::size_t>(previous.displayed)].statistics.mapped
                                : 0u;
    const RendererDuomar::VirtualShadowKeyframeResult begun =
        keyframes.Begin(plan_.lightDirection, lightingKey, settingsKey, resident);

    // Trim: once settled for long enough, the layouts not displayed give their atlases back.
    const bool settled = begun.construction < 0 && begun.older < 0;
    // The count stops at the limit, so it cannot overflow, and it stays there while the scene
    // remains settled. The trim below then runs in each such frame, until a construction or a fade
    // sets the count to zero.
    history_->trimCounter = settled ? std::min(history_->trimCounter + 1, kTrimFrames) : 0u;
    std::uint32_t across = 1;
    if (history_->trimCounter >= kTrimFrames) {
        for (std::int32_t s = 0; s < 3; ++s) {
            if (s != begun.displayed) {
                impl_.targets.Retire(history_->layouts[static_cast<std::size_t>(s)].atlas, desc_.frameIndex);
                // The cached pages went with the atlas, so the cache and the previous layout must
                // be dropped too. Otherwise a later construction would count pages as up to date
                // that are no longer there.
                history_->layouts[static_cast<std::size_t>(s)].cache.Invalidate();
                history_->layouts[static_cast<std::size_t>(s)].preparedValid = false;
            }
        }
    } else if (history_->keyframes.Parameters().keyframeMode &&
               (begun.construction >= 0 || begun.older >= 0 || history_->layoutsAcross > 1)) {
        across = 3;
    }
    if (history_->trimCounter >= kTrimFrames || !history_->keyframes.Parameters().keyframeMode) {
        across = 1;
    }
    bool resized = false;
    if (!impl_.targets.ResizeAtlas(*history_, across, desc_.frameIndex, resized)) {
        return false;
    }
    if (resized) {
        // The resized atlas does not hold the pages the layouts composed into the last one. This
        // must come before PrepareLayout, where the caches decide which pages to request.
        for (NriDirectionalShadowTargets::LayoutEntry& entry : history_->layouts) {
            entry.cache.InvalidateComposition();
        }
    }

    commandBuffer_ = NriInteropAccess::CommandBuffer(*impl_.context, desc_.frameSlot);
    if (commandBuffer_ == nullptr) {
        return false;
    }
    frame_ = impl_.BeginFrameDescriptors(desc_.frameSlot, desc_.frameIndex);
    if (frame_ == nullptr) {
        return false;
    }
    impl_.barrierExecution = plan.BeginExecution(1);
    impl_.keyframeTelemetry.cut = begun.cut;
    impl_.stage = kStagePages;

    std::int32_t displayed = begun.displayed;
    std::int32_t older = begun.older;
    float weight = begun.weight;
    // The layout atlases this execution transitions: each one is an image of the page-atlas resource.
    std::array<bool, 3> touched{};
    // A layout under construction is filled a budget of pages at a time while another is
    // displayed. Its pages are drawn and composed here, before the displayed ones, because
    // EndConstruction may make this slot the displayed one in the same frame.
    if (begun.construction >= 0) {
        const std::int32_t t = begun.construction;
        // The budget is a signed count, so the unsigned value is cut to the largest signed one
        // first: 0xffffffff becomes 0x7fffffff rather than -1.
        RendererDuomar::VirtualShadowConstruction budget{
            static_cast<std::int32_t>(std::min<std::uint32_t>(begun.budget, 0x7fffffffu))};
        if (!PrepareLayout(t, begun.unbounded ? nullptr : &budget)) {
            return false;
        }
        NriDirectionalShadowTargets::LayoutEntry& entry = history_->layouts[static_cast<std::size_t>(t)];
        const auto pages = static_cast<std::uint32_t>(entry.cache.Requests().size());
        impl_.keyframeTelemetry.constructionPages = pages;
        impl_.keyframeTelemetry.unbounded = begun.unbounded;
        impl_.keyframeTelemetry.constructionBudget = begun.unbounded ? pages : begun.budget;
        impl_.keyframeTelemetry.pendingPages = entry.pendingPages;
        if (begun.unbounded && CasterTraceRequested()) {
            const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
            std::fprintf(stderr,
                         "[vsm-keyframe] v=1 target=%016llx frame=%llu t=%llu event=unbounded age=%u pending=%u "
                         "pages=%u\n",
                         static_cast<unsigned long long>(TraceTarget(desc_.targetKey)),
                         static_cast<unsigned long long>(desc_.frameIndex), static_cast<unsigned long long>(now),
                         begun.age, entry.pendingPages, pages);
        }
        if (pages != 0) {
            touched[static_cast<std::size_t>(t)] = true;
            // The short-circuit keeps the order: layout atlas to depth, draw, composed atlas to
            // copy destination, copy. The first step that fails skips the others.
            if (!Transition(entry.atlas.image, pageEntry_->writeAccess) || !RenderPages(t, entry.atlas.image, true) ||
                !Transition(history_->composedAtlas.image, atlasEntry_->writeAccess) || !Compose(t)) {
                return false;
            }
        }
        // The drawn pages are committed before the construction is ended, and before this slot may
        // be prepared again below. The second preparation can then build on them.
        entry.cache.Commit();
        // The number of pages still pending tells the keyframes how far the layout has come. What
        // they return replaces the displayed slot, the older slot and the weight from Begin.
        const RendererDuomar::VirtualShadowKeyframeResult& ended = keyframes.EndConstruction(entry.pendingPages);
        impl_.keyframeTelemetry.rotation = ended.rotation;
        displayed = ended.displayed;
        older = ended.older;
        weight = ended.weight;
    }
    // No slot can be shown yet. The receiver state stays empty and the target has no shadow in
    // this frame.
    if (displayed < 0) {
        return false;
    }
    // At full weight the older layout no longer adds anything, so it is dropped before pages are
    // prepared and drawn for it. The negated form treats a NaN weight the same way.
    if (older >= 0 && !(weight < 1.0f)) {
        older = -1;
    }

    bool anyPages = false;
    bool anyDirect = false;
    // Brings the static pages of the shown layouts up to date in their own atlases. Composing
    // waits until both are done, so that the composed atlas changes its access once for the copies
    // and once for the draws instead of per slot.
    for (const std::int32_t slot : {displayed, older}) {
        if (slot < 0) {
            continue;
        }
        if (!PrepareLayout(slot, nullptr)) {
            return false;
        }
        NriDirectionalShadowTargets::LayoutEntry& entry = history_->layouts[static_cast<std::size_t>(slot)];
        const std::vector<VirtualShadowPageRequest>& requests = entry.cache.Requests();
        anyPages = anyPages || !requests.empty();
        const bool own = std::any_of(requests.begin(), requests.end(), [](const auto& r) { return r.staticRedraw; });
        anyDirect = anyDirect || std::any_of(requests.begin(), requests.end(),
                                             [](const auto& r) { return r.dynamicCasterCount != 0; });
        if (own && (!Transition(entry.atlas.image, ResourceAccess::DepthStencilAttachment) ||
                    !RenderPages(slot, entry.atlas.image, true))) {
            return false;
        }
    }
    std::uint64_t layoutAtlases = 0;
    for (const NriDirectionalShadowTargets::LayoutEntry& entry : history_->layouts) {
        layoutAtlases += entry.atlas.image != VK_NULL_HANDLE ? 1 : 0;
    }
    // The composed atlas counts as one square per layout across and each layout atlas as one more,
    // at 4 bytes per texel. With a size of 4096, three across and three layout atlases this is 6 x
    // 4096 x 4096 x 4 = 402653184 bytes.
    impl_.lightTelemetry.atlasBytes =
        (history_->layoutsAcross + layoutAtlases) * std::uint64_t{history_->size} * history_->size * 4;

    // Without a request in either layout the composed atlas keeps what it holds and just gets its
    // final transition. With one, the copies come first and the dynamic casters second, as a copy
    // after the draws would erase them.
    if (anyPages) {
        if (!Transition(history_->composedAtlas.image, ResourceAccess::CopyDestination) || !Compose(displayed) ||
            (older >= 0 && !Compose(older))) {
            return false;
        }
        if (anyDirect && (!Transition(history_->composedAtlas.image, ResourceAccess::DepthStencilAttachment) ||
                          !RenderPages(displayed, history_->composedAtlas.image, false) ||
                          (older >= 0 && !RenderPages(older, history_->composedAtlas.image, false)))) {
            return false;
        }
    }
    // A construction layout neither displayed nor blended yet also ends in the final access, so no layout
    // atlas is left as a copy source between frames; the plan's page-atlas transitions are counted once per
    // atlas transitioned, so the emitted count stays within the planned one.
    touched[static_cast<std::size_t>(displayed)] = true;
    if (older >= 0) {
        touched[static_cast<std::size_t>(older)] = true;
    }
    if (!Transition(history_->composedAtlas.image, atlasEntry_->finalAccess)) {
        return false;
    }
    std::uint32_t atlases = 0;
    for (std::size_t slot = 0; slot < touched.size(); ++slot) {
        if (touched[slot]) {
            ++atlases;
            if (!Transition(history_->layouts[slot].atlas.image, pageEntry_->finalAccess)) {
                return false;
            }
        }
    }
    // The plan already contains the transitions of one page atlas, so those of the further ones
    // are added here.
    impl_.barrierExecution.plannedGraphTransitions +=
        plan.BeginOutputExecution(EffectResource::DirectionalShadowDepth, atlases - 1).plannedGraphTransitions;
    PublishReceiver(displayed, older, weight);
    // The map is already published at this point, and nothing is read back from the contact step
    // here. If it does not succeed, the map stays in use and the contact part remains marked
    // invalid.
    impl_.RunContactStep(desc_, plan, *commandBuffer_, *frame_, *sceneFrame_, *selected_, plan_, *history_);
    impl_.stage = kStagePublished;
    return true;
}

}  // namespace

// The authorization must match the pass on the given surface, and that surface must be the target
// itself: its first two words are compared with the target's identity and value. Without the
// second test an authorization for one surface could be used to draw another target's shadow.
bool ShadowPassAuthorizedOnTarget(std::string_view passName, const Renderer::ExtensionPassAuthorization& authorization,
                                  const Renderer::ExtensionSurfaceIdentity& surface,
                                  const RendererDuomar::ShadowTargetKey& target) {
    const std::uint64_t passId = Renderer::StableExtensionPassId(passName);
    const bool authorized = authorization.Matches(passId, 3, surface) || authorization.Matches(passId, 9, surface);
    return authorized && surface.words[0] == target.identity && surface.words[1] == target.value;
}

// Returns the frame when the view and the frame both carry the expected frame number and the frame
// belongs to the expected slot, and null otherwise. A frame from another slot or another time
// would name buffers that do not belong to the commands being recorded.
const PicaSceneFrame* ShadowExecutionSceneFrame(const NativeSceneView& view, std::uint64_t frameIndex,
                                                std::uint32_t frameSlot) {
    const PicaSceneFrame* frame = view.Active() ? view.PicaFrame() : nullptr;
    if (frame == nullptr || view.FrameId() != frameIndex || !frame->Active() || frame->FrameId() != frameIndex ||
        frame->FrameSlot() != frameSlot) {
        return nullptr;
    }
    return frame;
}

bool NriDirectionalShadowPass::Impl::ExecuteMap(const NriDirectionalShadowExecuteDesc& desc,
                                                const NativeSceneView& view, const EffectPassBarrierPlan& plan,
                                                bool available) {
    // The results of the last execution are cleared before anything can fail, so a caller that
    // reads them after a false result does not see old counts.
    usedNativeLight = false;
    casterCount = 0;
    alphaCasterCount = 0;
    lightTelemetry = {};
    keyframeTelemetry = {};
    keyframeTelemetry.weight = 1.0f;
    stage = 0;
    barrierExecution = {};
    if (!available) {
        return false;
    }
    MapExecution execution(*this, desc);
    return execution.Run(view, plan, available);
}

// Gives the descriptor slots for a frame. The first call with a new frame number destroys the
// views of the slot's last frame and starts the cursors again, so the caller must be sure that the
// GPU has finished with that frame. Further calls with the same number go on from the current
// cursor and keep the sets already used. Two frame slots are told apart, by the lowest bit.
DirectionalShadowFrameDescriptors* NriDirectionalShadowPass::Impl::BeginFrameDescriptors(std::uint32_t frameSlot,
                                                                                         std::uint64_t frameId) {
    DirectionalShadowFrameDescriptors& frame = frames[frameSlot & 1u];
    if (frame.casterPool == nullptr || frame.mapped == nullptr) {
        return nullptr;
    }
    // The directional and the point maps of one frame share the slot's uniform slots and sets.
    if (frame.frameId != frameId) {
        for (nri::Descriptor* descriptor : frame.perFrameDescriptors) {
            Core().DestroyDescriptor(descriptor);
        }
        frame.perFrameDescriptors.clear();
        frame.frameId = frameId;
        frame.cursor = 0;
        frame.contactCursor = 0;
        frame.contactTop = kDirectionalShadowArenaSlots;
        casterPipelines.BeginFrameSlot(frameSlot & 1u);
    }
    return &frame;
}

// Binds into the next free slot. The cursor moves on after a success, so a caster that fails
// leaves its slot to the next one. No binding is kept here, so new views last for this frame.
bool NriDirectionalShadowPass::Impl::BindCaster(DirectionalShadowFrameDescriptors& frame,
                                                const PicaSceneFrame& sceneFrame,
                                                const RendererDuomar::PicaResolvedDrawRecord& record,
                                                const std::array<float, 16>& lightMatrix,
                                                DirectionalShadowPreparedCaster& prepared) {
    if (frame.cursor >= frame.contactTop ||
        !BindCasterAt(frame, sceneFrame, record, lightMatrix, frame.cursor, nullptr, prepared)) {
        return false;
    }
    ++frame.cursor;
    return true;
}

// Fills slot k for one draw: the wrapped buffers, the two matrices and the descriptor set. With
// kept it reuses whatever the slot's last binding still describes and updates that binding at the
// end; without it everything is made anew. The prepared caster is complete only when the result is
// true, since its vertex buffer is set before the last checks. On a failure the kept binding is
// left as it was.
bool NriDirectionalShadowPass::Impl::BindCasterAt(DirectionalShadowFrameDescriptors& frame,
                                                  const PicaSceneFrame& sceneFrame,
                                                  const RendererDuomar::PicaResolvedDrawRecord& record,
                                                  const std::array<float, 16>& lightMatrix, std::uint32_t k,
                                                  DirectionalShadowContactBinding* kept,
                                                  DirectionalShadowPreparedCaster& prepared) {
    const nri::CoreInterface& core = Core();
    const VkBuffer uniformHandle = reinterpret_cast<VkBuffer>(record.uniformBuffer);
    const VkBuffer vertexHandle = reinterpret_cast<VkBuffer>(record.vertexBuffer);
    if (uniformHandle == VK_NULL_HANDLE || vertexHandle == VK_NULL_HANDLE) {
        return false;
    }
    // Under one buffer generation a handle still names the buffer it was wrapped for, so the wrappers
    // kept for the same handles and sizes are the ones a lookup would find.
    const std::uint64_t generation = kept != nullptr ? NriBufferGeneration() : 0;
    const bool sameBuffers = kept != nullptr && kept->uniforms != nullptr && kept->vertices != nullptr &&
                             kept->bufferGeneration == generation && kept->uniformHandle == uniformHandle &&
                             kept->vertexHandle == vertexHandle &&
                             kept->uniformBufferSize == record.uniformBufferSize &&
                             kept->vertexBufferSize == record.vertexBufferSize;
    nri::Buffer* uniforms = sameBuffers ? kept->uniforms : nullptr;
    nri::Buffer* vertices = sameBuffers ? kept->vertices : nullptr;
    // The wrapping must come before the lookup, which finds the buffers by their handles.
    if (!sameBuffers) {
        if (!context->WrapBuffer(uniformHandle, record.uniformBufferSize, nullptr) ||
            !context->WrapBuffer(vertexHandle, record.vertexBufferSize, nullptr)) {
            return false;
        }
        uniforms = NriInteropAccess::Buffer(*context, uniformHandle);
        vertices = NriInteropAccess::Buffer(*context, vertexHandle);
    }
    if (uniforms == nullptr || vertices == nullptr) {
        return false;
    }
    prepared.vertexBuffer = vertices;
    // The ranges were checked when the draw was recorded; a record that reaches here some other way must
    // still never make the GPU read past a buffer.
    const RendererDuomar::PicaSceneUniformRange& vertexRange = record.vertexUniformRange;
    if (vertexRange.size == 0 || !Inside(vertexRange.offset, vertexRange.size, record.uniformBufferSize)) {
        return false;
    }
    const std::span<const RendererDuomar::PicaSceneVertexBufferBinding> bindings = sceneFrame.VertexBindings(record);
    // A span of another length than the record states means that the draw's vertex bindings could
    // not be found in this scene frame.
    if (bindings.size() != record.vertexBindingCount) {
        return false;
    }
    for (const RendererDuomar::PicaSceneVertexBufferBinding& binding : bindings) {
        if (binding.stride == 0 || !Inside(binding.offset, binding.size, record.vertexBufferSize)) {
            return false;
        }
    }
    // Indices are 16 bits wide, so each takes 2 bytes. The count is widened first because doubling
    // it could overflow in 32 bits.
    if (record.indexed &&
        !Inside(record.indexOffset, std::uint64_t{record.elementCount} * 2, record.vertexBufferSize)) {
        return false;
    }
    const bool alpha = UsesAlphaCasterProgram(record);
    const RendererDuomar::PicaSceneUniformRange& fragmentRange = record.fragmentUniformRange;
    if (alpha &&
        (fragmentRange.size == 0 || !Inside(fragmentRange.offset, fragmentRange.size, record.uniformBufferSize))) {
        return false;
    }
    DirectionalShadowMatrix viewToWorld{};
    // Bit for bit: the inverse kept is then the one this matrix gives.
    const bool sameInverse = kept != nullptr && kept->inverseValid &&
                             std::memcmp(kept->worldToView.data(), record.worldToView.data(), 64) == 0;
    if (sameInverse) {
        viewToWorld = kept->viewToWorld;
    } else if (!InvertDirectionalShadowMatrix(record.worldToView, viewToWorld)) {
        return false;
    }
    // Everything the set needs is gathered before the set is written.
    if (placeholderView == nullptr || placeholderSampler == nullptr) {
        return false;
    }
    // A set written for a caster without the alpha program holds its vertex view and what slot k and the
    // pass give every such set: with the same view it is the set this caster needs.
    if (kept != nullptr && !alpha && kept->written && kept->withoutAlpha && sameBuffers && sameInverse &&
        kept->vertexView != nullptr && kept->vertexRange.offset == vertexRange.offset &&
        kept->vertexRange.size == vertexRange.size && kept->fragmentView == nullptr) {
        auto* block = static_cast<std::uint8_t*>(frame.mapped) + std::uint64_t{k} * frame.stride;
        // The matrices are written even when the set is reused. The light matrix belongs to the
        // call and is not part of what the binding remembers.
        std::memcpy(block, viewToWorld.data(), 64);
        std::memcpy(block + 64, lightMatrix.data(), 64);
        prepared.set = frame.casterSets[k];
        return true;
    }
    // The places are: 0 the vertex uniforms, 1 the slot's own matrices, 2 to 4 the textures, 5 the
    // fragment uniforms, 6 to 8 their samplers, 9 and 10 the auxiliary texture and its sampler.
    // Places left null get a placeholder when the set is written.
    std::array<const nri::Descriptor*, kCasterRanges.size()> descriptors{};
    // A kept view of the same range of the same buffer is reused; a new one made for a kept binding
    // replaces its view, which goes with the slot's current frame (the set is written anew below).
    std::array<nri::Descriptor*, 2> madeViews{};
    const auto bufferView = [&](const RendererDuomar::PicaSceneUniformRange& range, nri::Descriptor* keptView,
                                const RendererDuomar::PicaSceneUniformRange& keptRange,
                                std::size_t made) -> nri::Descriptor* {
        // With other buffers no view is reused, even for the same offset and size, because a view
        // belongs to the buffer it was made on.
        if (sameBuffers && keptView != nullptr && keptRange.offset == range.offset && keptRange.size == range.size) {
            return keptView;
        }
        nri::Descriptor* view = nullptr;
        if (core.CreateBufferView({uniforms, nri::BufferViewType::CONSTANT, range.offset, range.size, 0}, view) !=
                nri::Result::SUCCESS ||
            view == nullptr) {
            return nullptr;
        }
        // A view for a kept binding is held back here until the whole caster has succeeded. One
        // without a binding goes to the frame at once, which destroys it when the slot is used
        // again.
        if (kept != nullptr) {
            madeViews[made] = view;
        } else {
            frame.perFrameDescriptors.push_back(view);
        }
        return view;
    };
    // Until the binding takes them, views made for it go with the slot's current frame.
    const auto dropMade = [&] {
        for (nri::Descriptor* view : madeViews) {
            if (view != nullptr) {
                frame.perFrameDescriptors.push_back(view);
            }
        }
    };
    // An empty binding to read from when none is kept. Its views are null and sameBuffers is false
    // then, so nothing of it is reused.
    static const DirectionalShadowContactBinding kNone{};
    const DirectionalShadowContactBinding& from = kept != nullptr ? *kept : kNone;
    descriptors[0] = bufferView(vertexRange, from.vertexView, from.vertexRange, 0);
    if (descriptors[0] == nullptr) {
        return false;
    }
    if (alpha) {
        descriptors[5] = bufferView(fragmentRange, from.fragmentView, from.fragmentRange, 1);
        if (descriptors[5] == nullptr) {
            dropMade();
            return false;
        }
        for (std::size_t unit = 0; unit < 3; ++unit) {
            descriptors[2 + unit] = SampledView(record.textureSlots[unit]);
            descriptors[6 + unit] = Sampler(record.textureSlots[unit]);
            if (descriptors[2 + unit] == nullptr || descriptors[6 + unit] == nullptr) {
                dropMade();
                return false;
            }
        }
        // The auxiliary texture is optional. When it is not bound, places 9 and 10 stay null and
        // get placeholders, whereas a missing one of the three texture units fails the caster.
        if (record.auxiliaryTexture.bound != 0) {
            descriptors[9] = SampledView(record.auxiliaryTexture);
            descriptors[10] = Sampler(record.auxiliaryTexture);
            if (descriptors[9] == nullptr || descriptors[10] == nullptr) {
                dropMade();
                return false;
            }
        }
    }
    // From here on no step can fail, so the slot's matrices and the kept binding change together.
    auto* block = static_cast<std::uint8_t*>(frame.mapped) + std::uint64_t{k} * frame.stride;
    std::memcpy(block, viewToWorld.data(), 64);
    std::memcpy(block + 64, lightMatrix.data(), 64);
    prepared.set = frame.casterSets[k];
    if (kept == nullptr) {
        WriteCasterSet(frame, k, descriptors);
        return true;
    }

    // The views the set holds are alive and never change, and the textures' generations show that an
    // image view found again is the one written: equal descriptors mean an equal set.
    std::array<std::uint64_t, 4> generations{};
    if (alpha) {
        for (std::size_t unit = 0; unit < 3; ++unit) {
            generations[unit] = context->TextureGeneration(reinterpret_cast<VkImage>(record.textureSlots[unit].image));
        }
        if (record.auxiliaryTexture.bound != 0) {
            generations[3] = context->TextureGeneration(reinterpret_cast<VkImage>(record.auxiliaryTexture.image));
        }
    }
    // The comparison uses the descriptors with the placeholders filled in, the same list
    // WriteCasterSet builds from this input, so it is compared with what the set really holds.
    const std::array<const nri::Descriptor*, kCasterRanges.size()> filled = CasterSetDescriptors(frame, k, descriptors);
    const bool unchanged = kept->written && kept->withoutAlpha == !alpha && kept->descriptors == filled &&
                           kept->textureGenerations == generations;
    if (unchanged && sameBuffers && sameInverse && madeViews == std::array<nri::Descriptor*, 2>{} &&
        (alpha || kept->fragmentView == nullptr)) {
        return true;  // the binding already describes the slot
    }
    if (!unchanged) {
        // This clears the written flag of the contact binding that belongs to slot k, which may be
        // the one held in kept. The flag is therefore set again further down, after the write.
        WriteCasterSet(frame, k, descriptors);
    }
    for (std::size_t made = 0; made < madeViews.size(); ++made) {
        if (madeViews[made] == nullptr) {
            continue;
        }
        // Index 0 is the vertex view and index 1 the fragment view, as given to bufferView above.
        nri::Descriptor*& owned = made == 0 ? kept->vertexView : kept->fragmentView;
        if (owned != nullptr) {
            frame.perFrameDescriptors.push_back(owned);  // the slot's previous frame was its last reader
        }
        owned = madeViews[made];
    }
    if (!alpha && kept->fragmentView != nullptr) {
        frame.perFrameDescriptors.push_back(kept->fragmentView);  // a kept view is always of kept->uniforms
        kept->fragmentView = nullptr;
    }
    kept->bufferGeneration = generation;
    kept->uniformHandle = uniformHandle;
    kept->vertexHandle = vertexHandle;
    kept->uniformBufferSize = record.uniformBufferSize;
    kept->vertexBufferSize = record.vertexBufferSize;
    kept->uniforms = uniforms;
    kept->vertices = vertices;
    // A range changes together with its view. Where the kept view was reused, the range stored is
    // already equal.
    if (madeViews[0] != nullptr) {
        kept->vertexRange = vertexRange;
    }
    if (madeViews[1] != nullptr) {
        kept->fragmentRange = fragmentRange;
    }
    kept->inverseValid = true;
    kept->worldToView = record.worldToView;
    kept->viewToWorld = viewToWorld;
    kept->written = true;
    kept->withoutAlpha = !alpha;
    kept->descriptors = filled;
    kept->textureGenerations = generations;
    return true;
}

// Writes the whole set of slot k, one descriptor for each range. A set must not be rewritten while
// the GPU may still read it, so the slot has to be free in this frame.
void NriDirectionalShadowPass::Impl::WriteCasterSet(
    DirectionalShadowFrameDescriptors& frame, std::uint32_t k,
    std::array<const nri::Descriptor*, kCasterRanges.size()> descriptors) {
    descriptors = CasterSetDescriptors(frame, k, descriptors);
    std::array<nri::DescriptorRangeUpdateDesc, kCasterRanges.size()> updates{};
    for (std::size_t range = 0; range < updates.size(); ++range) {
        updates[range] = {&descriptors[range], 1, 0};
    }
    Core().UpdateDescriptorRanges(*frame.casterSets[k], 0, static_cast<std::uint32_t>(updates.size()), updates.data());
    // A contact caster's binding of this slot no longer describes its set (its own path marks it again).
    const std::uint32_t fromTop = kDirectionalShadowArenaSlots - 1 - k;
    if (fromTop < frame.contactBindings.size()) {
        frame.contactBindings[fromTop].written = false;
    }
}

std::array<const nri::Descriptor*, kCasterRanges.size()> NriDirectionalShadowPass::Impl::CasterSetDescriptors(
    const DirectionalShadowFrameDescriptors& frame, std::uint32_t k,
    std::array<const nri::Descriptor*, kCasterRanges.size()> descriptors) const {
    // Ranges the caster's programs do not read hold placeholders: a set is bound whole, and a driver may
    // read every descriptor of it.
    descriptors[1] = frame.uniformViews[k];
    for (std::size_t range = 0; range < descriptors.size(); ++range) {
        if (descriptors[range] != nullptr) {
            continue;
        }
        switch (kCasterRanges[range].descriptorType) {
            case nri::DescriptorType::CONSTANT_BUFFER:
                descriptors[range] = frame.uniformViews[k];
                break;
            case nri::DescriptorType::SAMPLER:
                descriptors[range] = placeholderSampler;
                break;
            default:
                descriptors[range] = placeholderView;
                break;
        }
    }
    return descriptors;
}

// Returns null for a binding without an image, a size or mip levels, and the caller then fails the
// caster. The image is wrapped before its view is asked for, with the format chosen by the
// binding's integer flag.
nri::Descriptor* NriDirectionalShadowPass::Impl::SampledView(const RendererDuomar::PicaSceneTextureBinding& binding) {
    const VkImage image = reinterpret_cast<VkImage>(binding.image);
    if (image == VK_NULL_HANDLE || binding.imageWidth == 0 || binding.imageHeight == 0 || binding.mipLevels == 0) {
        return nullptr;
    }
    const VkFormat format = binding.r32Uint != 0 ? VK_FORMAT_R32_UINT : VK_FORMAT_R8G8B8A8_UNORM;
    if (!context->WrapTexture(image, format, VK_IMAGE_TYPE_2D, VK_IMAGE_USAGE_SAMPLED_BIT, binding.imageWidth,
                              binding.imageHeight, binding.mipLevels, 1, VK_SAMPLE_COUNT_1_BIT)) {
        return nullptr;
    }
    return NriInteropAccess::TextureView(*context, image, false);
}

// Samplers are shared between draws with the same settings through their key. Unlike the buffer
// views they are not tied to a frame, so they are not added to the per-frame list.
nri::Descriptor* NriDirectionalShadowPass::Impl::Sampler(const RendererDuomar::PicaSceneTextureBinding& binding) {
    const nri::SamplerDesc desc = DirectionalShadowSceneSamplerDesc(binding);
    const std::uint64_t key = DirectionalShadowSceneSamplerKey(desc);
    const auto found = samplers.find(key);
    if (found != samplers.end()) {
        return found->second;
    }
    nri::Descriptor* sampler = nullptr;
    nri::Device* nriDevice = NriInteropAccess::Device(*context);
    if (nriDevice == nullptr || Core().CreateSampler(*nriDevice, desc, sampler) != nri::Result::SUCCESS ||
        sampler == nullptr) {
        return nullptr;  // nothing is cached: the next draw tries again
    }
    samplers.emplace(key, sampler);
    return sampler;
}

// Binds one record with an identity light matrix and draws nothing. It does not begin the frame's
// descriptors, so the cursor and the view count go on from what the slot already holds, and both
// are returned for comparison. An unavailable pass gives the default result.
NriDirectionalShadowPass::CasterBindingForTesting NriDirectionalShadowPass::BindCasterForTesting(
    std::uint32_t frameSlot, const PicaSceneFrame& sceneFrame, const RendererDuomar::PicaResolvedDrawRecord& record) {
    CasterBindingForTesting result;
    if (!Available()) {
        return result;
    }
    DirectionalShadowFrameDescriptors& frame = impl_->frames[frameSlot & 1u];
    DirectionalShadowPreparedCaster prepared;
    std::array<float, 16> lightMatrix{};
    lightMatrix[0] = lightMatrix[5] = lightMatrix[10] = lightMatrix[15] = 1.0f;
    result.bound = impl_->BindCaster(frame, sceneFrame, record, lightMatrix, prepared);
    result.cursor = frame.cursor;
    result.perFrameDescriptors = frame.perFrameDescriptors.size();
    return result;
}

// Opens a depth-only rendering on an atlas and sets the pool and the layout that the caster sets
// need. After true the caller must end the rendering; after false none was begun.
bool NriDirectionalShadowPass::Impl::BeginCasterRendering(nri::CommandBuffer& commandBuffer,
                                                          const DirectionalShadowFrameDescriptors& frame,
                                                          VkImage atlas) {
    nri::Descriptor* depth = NriInteropAccess::DepthAttachmentView(*context, atlas);
    if (depth == nullptr) {
        return false;
    }
    const nri::CoreInterface& core = Core();
    core.CmdSetDescriptorPool(commandBuffer, *frame.casterPool);
    nri::AttachmentDesc attachment{};
    attachment.descriptor = depth;
    // The contents are loaded because a page atlas is updated tile by tile. A clear of the whole
    // attachment would lose the cached pages and, in the composed atlas, the copied static depth.
    attachment.loadOp = nri::LoadOp::LOAD;
    attachment.storeOp = nri::StoreOp::STORE;
    nri::RenderingDesc rendering;
    rendering.depthStencil = &attachment;
    core.CmdBeginRendering(commandBuffer, rendering);
    core.CmdSetPipelineLayout(commandBuffer, nri::BindPoint::GRAPHICS, *objects.layout);
    return true;
}

}  // namespace Frelk::Wexor
