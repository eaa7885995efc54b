#pragma once
// The renderer-neutral picture of a frame's scene that the effect passes read: its draw stream, its
// temporal sample and the camera set of this and the previous frame, plus a description of one draw. The
// pointers are valid while the scene view that built the value is not republished or reset.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/interfaces/PicaRenderTypes.h"
#include "frelk/wexor/scene/PicaSceneRecords.h"

namespace Frelk::Wexor {

// One view of a camera set.
struct PicaViewFamilyView {
    std::uint32_t kind = 0;  // 1: a perspective view
    std::uint64_t identity = 0;
    std::array<std::uint64_t, 2> words{};
    std::uint8_t eyeIndex = 0;  // 0 for a single view; 1 and 2 for a pair
    PicaPerspectiveCameraState camera;
};

// A stereo-capable camera set: one view, or a pair of eyes.
struct PicaViewFamily {
    std::uint32_t valid = 0;  // 1
    std::uint64_t identity = 0;
    std::uint8_t viewCount = 0;  // 1 or 2
    std::array<PicaViewFamilyView, 2> views{};
};

// Valid 1, a non-zero identity, one or two views of kind 1 with non-zero, distinct identities, eye 0 for
// a single view and eyes 1 and 2 for a pair.
bool PicaViewFamilyValid(const PicaViewFamily& family);
// Same identity and view count, and per view the same kind, identity, words, eye and camera.
bool SamePicaViewFamily(const PicaViewFamily& a, const PicaViewFamily& b);

// What a pass needs to know of one draw, pointing into the frame's record.
struct PicaSemanticDrawDescription {
    const RendererDuomar::PicaResolvedDrawRecord* record = nullptr;  // null: no such draw
    std::uint8_t domain = 0;
    std::uint8_t layer = 0;
    std::uint8_t provenance = 0;
    const RendererDuomar::PicaResolvedRasterState* rasterState = nullptr;
    const RendererDuomar::PicaResolvedRenderTargetState* renderTargetState = nullptr;
    const RendererDuomar::PicaResolvedMaterialState* materialState = nullptr;
    const RendererDuomar::PicaSceneShaderProgram* canonicalVertexProgram = nullptr;
    const RendererDuomar::PicaSceneShaderProgram* canonicalFragmentProgram = nullptr;
    const RendererDuomar::PicaSceneShaderProgram* effectiveVertexProgram = nullptr;
    const RendererDuomar::PicaSceneShaderProgram* effectiveFragmentProgram = nullptr;
    const RendererDuomar::PicaResolvedVertexLayout* vertexLayout = nullptr;
    std::array<RendererDuomar::PicaSceneTextureBinding, 3> textureSlots{};
    std::uint8_t boundTextureMask = 0;
    RendererDuomar::PicaSceneUniformRange vertexUniformRange;
    std::uint64_t vertexUniformHash = 0;
    RendererDuomar::PicaSceneUniformRange fragmentUniformRange;
    std::uint64_t fragmentUniformHash = 0;
    const PicaNativeLightingState* lighting = nullptr;
    const PicaNativeFogState* fog = nullptr;
    const PicaNativeVertexState* vertexState = nullptr;
};

// The published view of one frame's scene. Every query first makes the base check: version 1, a frame,
// a non-zero frame id, and a version-9 stream of that same frame.
struct PicaSemanticSceneView {
    std::uint32_t version = 0;    // 1
    const void* frame = nullptr;  // the scene frame the view was built from
    std::uint64_t frameId = 0;
    RendererDuomar::PicaResolvedDrawStreamView stream;
    const RendererDuomar::PicaFrameTemporalSample* temporalSample = nullptr;
    const PicaViewFamily* currentViewFamily = nullptr;
    const PicaViewFamily* historyViewFamily = nullptr;

    bool BaseCheck() const;
    // The base check, and every record covers only submission positions the stream counts as submitted.
    bool Available() const;
    // The records when the base check holds, else none.
    std::span<const RendererDuomar::PicaResolvedDrawRecord> Draws() const;
    bool TemporalSampleAvailable() const;
    // A valid current family (PicaViewFamilyValid).
    bool CurrentViewFamilyAvailable() const;
    // And a valid history family of the same identity, view count and view identities.
    bool ViewFamilyHistoryAvailable() const;
    // Nothing unless the base check holds and the index names a fully submitted draw.
    std::optional<PicaSemanticDrawDescription> DescribeDraw(std::size_t index) const;
};

}  // namespace Frelk::Wexor
