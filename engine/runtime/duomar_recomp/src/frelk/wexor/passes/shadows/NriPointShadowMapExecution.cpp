// The point shadow maps of one target for one frame: the point lights offered by the environment and the
// frame's draws, the casters, the light slots of the target's atlas and, for each slot whose light or
// casters changed since it was last rendered, its six cube faces drawn into its atlas row. A static scene
// renders nothing after its first frame. A failure before anything is recorded leaves the previous atlas
// readable; one while recording makes the next execution render every slot again.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include "frelk/backends/vulkan/NativeSceneView.h"
#include "frelk/wexor/passes/shadows/ShadowKeyHash.h"
#include "frelk/wexor/grass/scene/DirectionalShadowMatrix.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowPassImpl.h"
#include "runtime/pica/frontend/PicaSceneLightSnapshots.h"

namespace Frelk::Wexor {

namespace {

using RendererDuomar::PicaResolvedDrawRecord;
using RendererDuomar::PointShadowLayout;
using RendererDuomar::PointShadowLight;
using RendererDuomar::PointShadowSlot;

// These caps bound the work of one execution. Whatever comes after the cap is reached is dropped,
// so the order of collection decides what is kept.
constexpr std::size_t kPointLightLimit = 64;
constexpr std::size_t kPointCasterLimit = 512;
constexpr std::uint32_t kDrawPointLightLimit = 32;
constexpr std::uint32_t kPlacedLightLimit = 16;
constexpr std::uint32_t kPointLightGroups = 4;
constexpr std::uint8_t kNativePointLightKind = 2;
constexpr std::uint32_t kFaces = 6;
// Sixteen floats of four bytes: the size of the face matrix passed as root constants.
constexpr std::uint32_t kFaceMatrixBytes = 64;
// The face matrix travels in root constants, so BindCaster gets the identity and a caster's block
// can serve every light and face.
constexpr std::array<float, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

float Brightest(float a, float b, float c) {
    return std::max({a, b, c});
}

// Id 0 marks an empty slot. The distance tests also turn away NaN, since each comparison with it
// is false.
bool UsableSlot(const PointShadowSlot& slot) {
    return slot.id != 0 && slot.far > slot.near && slot.near > 0.0f;
}

// The faces of the slot the caster's bounds reach, as six bits. Bounds farther from the light than its
// far distance reach none: the same first test the face test makes, once for all six faces.
std::uint8_t FaceMask(const PointShadowSlot& slot, const PointShadowLayout& layout,
                      const RendererDuomar::ShadowBounds& bounds) {
    if (bounds.valid) {
        // Distance from the light to the nearest point of the box, taken axis by axis. With the
        // light at the origin and a box spanning 3 to 5, -1 to 1 and 4 to 6, the gaps are 3, 0 and
        // 4, so the distance is 5: a far distance of 4.5 gives an empty mask, one of 6 goes on to
        // the face tests.
        double gap2 = 0.0;
        for (std::size_t k = 0; k < 3; ++k) {
            const double p = slot.position[k];
            const double gap = std::max({static_cast<double>(bounds.min[k]) - p, p - bounds.max[k], 0.0});
            gap2 += gap * gap;
        }
        if (std::sqrt(gap2) > slot.far) {
            return 0;
        }
    }
    std::uint8_t mask = 0;
    for (std::uint32_t face = 0; face < kFaces; ++face) {
        if (RendererDuomar::PointShadowFaceIntersects(slot, face, layout, bounds)) {
            // One bit per face: reaching faces 1 and 4 gives 2 + 16 = 18.
            mask = static_cast<std::uint8_t>(mask | (1u << face));
        }
    }
    return mask;
}

// Holds the working state of a single execution and is then thrown away. Run fixes the order:
// Checked sets the scene frame and the atlas entry, the collectors fill the lists and the camera,
// and only then can slots be chosen and drawn. The light and caster lists live in impl_, so Run
// has to refill them each time. The description is held by reference and must outlive the object.
class PointExecution {
public:
    PointExecution(NriDirectionalShadowPass::Impl& impl, const NriPointShadowExecuteDesc& desc)
        : impl_(impl), desc_(desc), core_(impl.Core()) {}

    bool Run(const NativeSceneView& view, const EffectPassBarrierPlan& plan, bool available);

private:
    bool Checked(const NativeSceneView& view, const EffectPassBarrierPlan& plan, bool available);
    void Offer(const PointShadowLight& light);
    void CollectLights();
    void CollectCasters();
    bool Transition(VkImage image, ResourceAccess access);
    bool Render();
    bool DrawFace(std::uint32_t slot, std::uint32_t face);

    NriDirectionalShadowPass::Impl& impl_;
    const NriPointShadowExecuteDesc& desc_;
    const nri::CoreInterface& core_;
    const PicaSceneFrame* sceneFrame_ = nullptr;
    const EffectPassOutputBarrier* atlasEntry_ = nullptr;
    // World position of the camera, taken from the first draw of this target whose view can be
    // inverted; without it Run gives up.
    std::optional<std::array<float, 3>> camera_;
    PointShadowLayout layout_;
    PointShadowTarget* target_ = nullptr;
    std::array<PointShadowSlot, RendererDuomar::kPointShadowSlotLimit> slots_{};
    // A key of 0 means that the slot has to be rendered again next time.
    std::array<std::uint64_t, RendererDuomar::kPointShadowSlotLimit> keys_{};
    std::array<bool, RendererDuomar::kPointShadowSlotLimit> render_{};
    std::vector<std::uint8_t> faceMasks_;  // slot-major: the faces of each caster in each slot
    nri::CommandBuffer* commandBuffer_ = nullptr;
    DirectionalShadowFrameDescriptors* frame_ = nullptr;
    // Last pipeline set on the command buffer; null at the start, so the first draw always sets
    // one.
    const nri::Pipeline* boundPipeline_ = nullptr;
};

// Changes nothing in the target, so a refusal leaves the previous atlas as it was.
bool PointExecution::Checked(const NativeSceneView& view, const EffectPassBarrierPlan& plan, bool available) {
    atlasEntry_ = plan.Valid() ? plan.Find(EffectResource::PointShadowMap) : nullptr;
    if (!available || desc_.settings.Mode != PointShadowMode::CubeMaps ||
        !ShadowPassAuthorizedOnTarget("PointShadowMap", desc_.authorization, desc_.surfaceIdentity, desc_.targetKey)) {
        return false;
    }
    sceneFrame_ = ShadowExecutionSceneFrame(view, desc_.frameIndex, desc_.frameSlot);
    if (sceneFrame_ == nullptr) {
        return false;
    }
    // The plan must let the atlas be written as a depth attachment, end as a shader read and have
    // a later reader; otherwise the maps are not drawn.
    return atlasEntry_ != nullptr && atlasEntry_->writeAccess == ResourceAccess::DepthStencilAttachment &&
           atlasEntry_->finalAccess == ResourceAccess::ShaderRead && atlasEntry_->readLater != 0;
}

// The first offer of an id wins, so a light seen by many draws is listed once, with the values of
// its first appearance. The negated radius test also refuses NaN.
void PointExecution::Offer(const PointShadowLight& light) {
    std::vector<PointShadowLight>& lights = impl_.pointLights;
    if (light.id == 0 || !(light.radius > 0.0f) || lights.size() >= kPointLightLimit) {
        return;
    }
    const bool known =
        std::any_of(lights.begin(), lights.end(), [&](const PointShadowLight& l) { return l.id == light.id; });
    if (!known) {
        lights.push_back(light);
    }
}

// Environment lights are offered first, so they win over draw lights with the same id and keep
// their places when the list fills up.
void PointExecution::CollectLights() {
    impl_.pointLights.clear();
    const RendererDuomar::PicaEnvironmentLighting& environment = desc_.environment;
    if (environment.enabled) {
        const std::uint32_t placed = std::min<std::uint32_t>(environment.placedLightCount, kPlacedLightLimit);
        for (std::uint32_t i = 0; i < placed; ++i) {
            const RendererDuomar::PicaPlacedLight& light = environment.placedLights[i];
            if (!light.castShadows || light.kind == RendererDuomar::PicaPlacedLightKind::Sun) {
                continue;
            }
            const std::array<float, 3>& c = light.linearColorTimesIntensity;
            Offer({light.identity, light.positionWorld, light.reach, Brightest(c[0], c[1], c[2])});
        }
    }
    // The game's own selection is left out only if the environment is enabled with a strength of
    // zero or less. A disabled environment keeps it, whatever the strength says.
    const bool nativeLights = !(environment.enabled && environment.nativeLocalStrength <= 0.0f);
    const std::span<const PicaResolvedDrawRecord> draws = sceneFrame_->Draws();
    for (const PicaResolvedDrawRecord& record : draws) {
        const RendererDuomar::ShadowTargetKey key{record.resolvedRenderTargetState.namespaceId,
                                                  record.resolvedRenderTargetState.colorPhysicalAddress};
        // Only perspective draws into this very target count; draws into other targets bring
        // neither lights nor a camera.
        if (!record.perspective || key != desc_.targetKey) {
            continue;
        }
        DirectionalShadowMatrix viewToWorld{};
        if (!camera_ && record.worldToViewValid && InvertDirectionalShadowMatrix(record.worldToView, viewToWorld)) {
            // The inverse view carries the camera position in its translation, elements 12 to 14.
            camera_ = std::array<float, 3>{viewToWorld[12], viewToWorld[13], viewToWorld[14]};
        }
        const RendererDuomar::PicaScenePointLights* own = record.lightSnapshots.pointLights.get();
        const std::uint32_t ownCount = own != nullptr ? std::min(own->count, kDrawPointLightLimit) : 0;
        for (std::uint32_t i = 0; i < ownCount; ++i) {
            const RendererDuomar::PicaScenePointLight& light = own->lights[i];
            // This test has to come before the group indexes the settings array.
            if (light.group >= kPointLightGroups) {
                continue;
            }
            const RendererDuomar::PicaScenePointLightSettings& group = environment.pointLights[light.group];
            if (!group.enabled || !(group.intensity > 0.0f) || !(light.radius > 0.0f) || !light.flag) {
                continue;
            }
            const std::array<float, 3>& c = light.color;
            // Radius and brightness take the group's factors: a radius of 10 with a scale of 1.5
            // is offered as 15. A scale of zero passes the checks above and is refused by Offer.
            Offer({light.sourceIdentity, light.positionWorld, light.radius * group.radiusScale,
                   group.intensity * Brightest(c[0], c[1], c[2])});
        }
        if (!nativeLights) {
            continue;
        }
        for (const RendererDuomar::PicaNativeLightSource& light : record.lightSelection) {
            if (light.kind != kNativePointLightKind || !(light.radius > 0.0f)) {
                continue;
            }
            // A light that is also in the draw's own list is skipped here even if its entry was
            // filtered out above. Otherwise a light whose group is switched off would come back
            // through this selection.
            bool inOwnList = false;
            for (std::uint32_t i = 0; i < ownCount && !inOwnList; ++i) {
                inOwnList = own->lights[i].sourceIdentity == light.sourceIdentity;
            }
            if (!inOwnList) {
                Offer({light.sourceIdentity, light.positionWorld, light.radius,
                       Brightest(light.values[0], light.values[1], light.values[2])});
            }
        }
    }
}

// The cap counts accepted casters, not draws. The entries point at records of the scene frame and
// are valid only as long as that frame is.
void PointExecution::CollectCasters() {
    std::vector<PointShadowMapCaster>& casters = impl_.pointCasters;
    casters.clear();
    const std::span<const PicaResolvedDrawRecord> draws = sceneFrame_->Draws();
    for (std::size_t i = 0; i < draws.size() && casters.size() < kPointCasterLimit; ++i) {
        const PicaResolvedDrawRecord& record = draws[i];
        // The caster is moved into world space with the inverse of its own view: without the camera data
        // it cannot be placed.
        if (!sceneFrame_->DirectionalShadowCaster(i) || !record.worldToViewValid ||
            !record.nativeVertexState.viewInverseValid || !record.nativeVertexState.clipToWorldValid) {
            continue;
        }
        // An alpha-tested draw without an alpha program would cast as a solid shape, so it casts
        // nothing.
        if (DirectionalShadowCasterAlphaTested(record) && !UsesAlphaCasterProgram(record)) {
            continue;
        }
        nri::Pipeline* pipeline = impl_.GetOrCreatePointPipeline(record);
        if (pipeline != nullptr) {
            casters.push_back({&record, pipeline, {}, false});
        }
    }
}

bool PointExecution::Transition(VkImage image, ResourceAccess access) {
    ResourceStateTracker& states = impl_.targets.States();
    // The tracker is updated only after the barrier has been recorded. Committing earlier would
    // leave it claiming a state the image never reached if the barrier fails.
    const ResourceTransition transition = states.PlanTransition(reinterpret_cast<std::uint64_t>(image), {access, 0});
    if (!NriInteropAccess::CmdTextureBarrier(*impl_.context, desc_.frameSlot, image, transition)) {
        return false;
    }
    states.Commit(transition);
    return true;
}

// Faces run along the columns and slots down the rows: with tiles of 512, face 3 of slot 2 starts
// at x 1536 and y 1024. The scissor equals the tile, so a caster cannot spill into a neighbouring
// face.
bool PointExecution::DrawFace(std::uint32_t slot, std::uint32_t face) {
    const std::uint32_t tile = layout_.tileSize;
    const nri::Rect rect{static_cast<std::int32_t>(face * tile), static_cast<std::int32_t>(slot * tile),
                         static_cast<std::uint32_t>(tile), static_cast<std::uint32_t>(tile)};
    // The face's up runs toward the tile's last row, as the receiver reads it: a viewport with its origin
    // at the top left (a bottom-left origin would draw every face upside down against its receiver).
    const nri::Viewport viewport{float(face * tile), float(slot * tile), float(tile), float(tile), 0.0f, 1.0f, false};
    core_.CmdSetViewports(*commandBuffer_, &viewport, 1);
    core_.CmdSetScissors(*commandBuffer_, &rect, 1);
    const std::array<float, 16> matrix = RendererDuomar::BuildPointShadowFaceMatrix(slots_[slot], face, layout_);
    core_.CmdSetRootConstants(*commandBuffer_, 0, matrix.data(), kFaceMatrixBytes);

    std::vector<PointShadowMapCaster>& casters = impl_.pointCasters;
    // Same layout as Run filled: with 100 casters, the masks of slot 2 start at index 200. The
    // caster list must not change between the two.
    const std::uint8_t* masks = faceMasks_.data() + std::size_t{slot} * casters.size();
    for (std::size_t c = 0; c < casters.size(); ++c) {
        if ((masks[c] & (1u << face)) == 0) {
            continue;
        }
        PointShadowMapCaster& caster = casters[c];
        // A caster is bound once per execution, the first time a face draws it: its transform block
        // holds only its own view inverse, which every face shares.
        if (!caster.bound) {
            caster.prepared.pipeline = caster.pipeline;
            if (!impl_.BindCaster(*frame_, *sceneFrame_, *caster.record, kIdentity, caster.prepared)) {
                return false;
            }
            caster.bound = true;
        }
        const DirectionalShadowPreparedCaster& prepared = caster.prepared;
        if (prepared.pipeline != boundPipeline_) {
            core_.CmdSetPipeline(*commandBuffer_, *prepared.pipeline);
            boundPipeline_ = prepared.pipeline;
        }
        core_.CmdSetDescriptorSet(*commandBuffer_, 0, *prepared.set);
        const PicaResolvedDrawRecord& record = *caster.record;
        // All vertex streams, and the index data below, come from one buffer at different offsets.
        for (const RendererDuomar::PicaSceneVertexBufferBinding& binding : sceneFrame_->VertexBindings(record)) {
            const nri::VertexBufferDesc buffer{prepared.vertexBuffer, binding.offset};
            core_.CmdSetVertexBuffers(*commandBuffer_, binding.binding, &buffer, 1);
        }
        if (record.indexed) {
            core_.CmdSetIndexBuffer(*commandBuffer_, *prepared.vertexBuffer, record.indexOffset,
                                    nri::IndexType::UINT16);
            core_.CmdDrawIndexed(*commandBuffer_, {record.elementCount, 1, 0, record.baseVertex, 0});
        } else {
            core_.CmdDraw(*commandBuffer_, {record.elementCount, 1, 0, 0});
        }
        // Counts draws, not casters: one caster seen by three faces adds three.
        ++impl_.pointTelemetry.casterDraws;
        if (UsesAlphaCasterProgram(record)) {
            ++impl_.pointTelemetry.alphaCasterDraws;
        }
    }
    return true;
}

// Runs even if no slot needs drawing; the atlas then only goes through its transitions and an
// empty rendering scope, which leaves it in the state its readers expect.
bool PointExecution::Render() {
    commandBuffer_ = NriInteropAccess::CommandBuffer(*impl_.context, desc_.frameSlot);
    frame_ = commandBuffer_ != nullptr ? impl_.BeginFrameDescriptors(desc_.frameSlot, desc_.frameIndex) : nullptr;
    if (frame_ == nullptr) {
        return false;
    }
    const VkImage atlas = target_->atlas.image;
    if (!Transition(atlas, atlasEntry_->writeAccess)) {
        return false;
    }
    if (!impl_.BeginCasterRendering(*commandBuffer_, *frame_, atlas)) {
        return false;
    }

    nri::ClearAttachmentDesc clear{};
    // Depth 1 is the far end, so texels that no caster covers read as lit.
    clear.value.depthStencil = {1.0f, 0};
    clear.planes = nri::Plane::DEPTH;
    // Frame id 0 means that the atlas is new or that its last recording failed, so no row can be
    // relied on.
    if (target_->frameId == 0) {
        // Rows of empty slots are never drawn: they must read as unshadowed too.
        const nri::Rect whole{0, 0, static_cast<std::uint32_t>(layout_.atlasWidth),
                              static_cast<std::uint32_t>(layout_.atlasHeight)};
        core_.CmdClearAttachments(*commandBuffer_, &clear, 1, &whole, 1);
    }
    bool ok = true;
    for (std::uint32_t slot = 0; slot < layout_.slotCount && ok; ++slot) {
        if (!render_[slot]) {
            continue;
        }
        ++impl_.pointTelemetry.renderedLights;
        // The clear covers the six faces of this slot alone, so the rows of unchanged slots keep
        // their depth.
        const nri::Rect row{0, static_cast<std::int32_t>(slot * layout_.tileSize),
                            static_cast<std::uint32_t>(layout_.atlasWidth),
                            static_cast<std::uint32_t>(layout_.tileSize)};
        core_.CmdClearAttachments(*commandBuffer_, &clear, 1, &row, 1);
        for (std::uint32_t face = 0; face < kFaces && ok; ++face) {
            ok = DrawFace(slot, face);
        }
    }
    // Rendering is ended after a failed face too, because the command buffer must not be left
    // inside an open scope. Only the final transition is skipped then.
    core_.CmdEndRendering(*commandBuffer_);
    return ok && Transition(atlas, atlasEntry_->finalAccess);
}

bool PointExecution::Run(const NativeSceneView& view, const EffectPassBarrierPlan& plan, bool available) {
    if (!Checked(view, plan, available)) {
        return false;
    }
    CollectLights();
    CollectCasters();
    PointShadowTelemetry& telemetry = impl_.pointTelemetry;
    telemetry.candidateLights = static_cast<std::uint32_t>(impl_.pointLights.size());
    layout_ = RendererDuomar::BuildPointShadowLayout(desc_.settings.Resolution, desc_.settings.MaxLights);
    // Every exit up to this point leaves the target and its stored keys untouched.
    if (!camera_ || !layout_.Consistent()) {
        return false;
    }
    target_ = impl_.EnsurePointTarget(desc_.targetKey, layout_, desc_.frameIndex);
    if (target_ == nullptr) {
        return false;
    }
    slots_ = RendererDuomar::SelectPointShadowSlots(impl_.pointLights, *camera_, desc_.settings.Range,
                                                    layout_.slotCount, target_->slots);

    // Content keys: the slot itself and the identity of every caster its faces reach. A caster without a
    // stable identity could change unseen, so its slots render every frame.
    const std::vector<PointShadowMapCaster>& casters = impl_.pointCasters;
    // Sized for the slot limit, not the slots in use, and zeroed, so skipped slots have empty
    // masks.
    faceMasks_.assign(std::size_t{RendererDuomar::kPointShadowSlotLimit} * casters.size(), 0);
    for (std::uint32_t s = 0; s < RendererDuomar::kPointShadowSlotLimit; ++s) {
        keys_[s] = 0;
        render_[s] = false;
        const PointShadowSlot& slot = slots_[s];
        if (s >= layout_.slotCount || !UsableSlot(slot)) {
            continue;
        }
        ++telemetry.selectedLights;
        // Hashes the slot's bytes as a whole, so a light that moves or changes its range gets a
        // new key, and a field added to the slot is covered without a change here.
        std::uint64_t key = ShadowKeyBytes(kShadowKeyBasis, &slot, sizeof(PointShadowSlot));
        bool dynamic = false;
        std::uint8_t* masks = faceMasks_.data() + std::size_t{s} * casters.size();
        for (std::size_t c = 0; c < casters.size(); ++c) {
            const RendererDuomar::VirtualShadowCaster& record = casters[c].record->shadowCaster;
            masks[c] = FaceMask(slot, layout_, record.bounds);
            // Casters out of reach stay out of the key. One that leaves the light's range
            // therefore changes the key, and the slot is drawn again without it.
            if (masks[c] == 0) {
                continue;
            }
            // The loop goes on after finding a dynamic caster, because DrawFace needs the masks of
            // all of them.
            dynamic = dynamic || record.dynamic || record.contentIdentity == 0;
            key = ShadowKeyValue(key, record.contentIdentity);
        }
        keys_[s] = dynamic ? 0 : key;
        // Keys are compared by slot index, so a light that lands in another row is drawn there
        // anew. A slot whose last dynamic caster has gone is drawn once more, since its stored key
        // is 0, and then rests.
        render_[s] = target_->frameId == 0 || keys_[s] == 0 || keys_[s] != target_->slotKeys[s];
    }

    if (!Render()) {
        // The rows may be half drawn, so the keys are dropped and frame id 0 forces a full clear
        // and redraw next time.
        target_->slotKeys = {};
        target_->frameId = 0;
        return false;
    }
    // Stored only after everything was recorded, so slots, keys and atlas contents always describe
    // the same frame.
    target_->slots = slots_;
    target_->slotKeys = keys_;
    target_->range = desc_.settings.Range;
    target_->strength = desc_.settings.Strength;
    target_->frameId = desc_.frameIndex;
    // Counts four bytes per texel, widened first so that the product cannot overflow: 3072 by 2048
    // gives 25165824 bytes.
    telemetry.atlasBytes = std::uint64_t{layout_.atlasWidth} * layout_.atlasHeight * 4;
    return true;
}

}  // namespace

bool NriDirectionalShadowPass::Impl::ExecutePointMaps(const NriPointShadowExecuteDesc& desc,
                                                      const NativeSceneView& view, const EffectPassBarrierPlan& plan,
                                                      bool available) {
    // Cleared before the early return, so a skipped frame reports zeros and not the counts of the
    // last one.
    pointTelemetry = {};
    if (!available) {
        return false;
    }
    PointExecution execution(*this, desc);
    return execution.Run(view, plan, available);
}

}  // namespace Frelk::Wexor
