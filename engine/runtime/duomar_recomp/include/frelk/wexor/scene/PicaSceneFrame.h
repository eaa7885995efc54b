#pragma once
// The renderer's per-frame record of what the emulated GPU drew. The draw path hands it one description
// per accepted draw, after the draw's pipeline, uniform uploads, vertex streams and textures are ready;
// the scene frame checks the description, interns the draw's programs and vertex layout in catalogs that
// outlive the frame, decodes the draw's native lighting, fog and camera, and appends a record. The effect
// passes read the records after the frame's draws.
//
// `Record` never throws for bad input: it returns why it refused and counts the draw as rejected, leaving
// the frame otherwise as it was (programs interned before a later refusal stay in the catalog). Programs
// and layouts live until `Reset` (also across `BeginFrame`); records, bindings and counters for one frame.
// One render thread uses a scene frame; it takes no lock.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "frelk/interfaces/PicaRenderTypes.h"
#include "frelk/wexor/scene/PicaSceneFrameStats.h"
#include "frelk/wexor/scene/PicaSceneRecords.h"
#include "frelk/wexor/scene/PicaSceneVertexLayoutToken.h"
#include "frelk/wexor/shader_artifacts/PicaShaderSourceIdentity.h"

namespace Frelk::Wexor {

// Why `Record` refused a draw (0: it did not).
enum class PicaSceneRecordStatus : std::uint8_t {
    Recorded = 0,
    NoActiveFrame = 1,
    EmptyShaderSource = 2,
    ShaderConflict = 3,
    InvalidTextureBinding = 4,
    EmptyVertexInput = 5,
    InvalidUniformRange = 6,
    InvalidGeometry = 7,
    NoResolvedRasterState = 8,
    NoResolvedRenderTargetState = 9,
    NoResolvedMaterialState = 10,
    BindingListFull = 11,
};

// One accepted draw as the draw path describes it. Spans and string views point into the draw view and
// the draw path's buffers and are read only during `Record`.
struct PicaSceneDrawRecordDesc {
    std::uint64_t drawId = 0;
    // The submission positions the draw covers (SubmittedCount() when it began, 1); count 0: none.
    std::uint32_t sequenceFirst = 0;
    std::uint32_t sequenceCount = 0;
    std::uint32_t commandListAddress = 0;
    std::uint32_t commandListOffsetWords = 0;
    std::uint8_t domain = 0;
    std::uint8_t layer = 0;
    std::uint8_t provenance = 0;
    std::uint32_t sourcePc = 0;
    std::uint32_t nativeValue = 0;
    bool nativeProjectedShadow = false;
    bool nativeActorGeometry = false;
    std::uint64_t nativeActorIdentity = 0;
    bool isolatedLighting = false;
    RendererDuomar::PicaTemporalIdentity temporalIdentity;
    bool staticShadowActor = false;
    std::array<float, 16> worldToView{};
    bool worldToViewValid = false;
    RendererDuomar::PicaSceneLightSnapshots lightSnapshots;
    std::array<RendererDuomar::PicaNativeLightSource, 3> lightSelection{};
    // When set, the selection read in place of the one above (which is then not read), held elsewhere
    // during `Record`.
    const std::array<RendererDuomar::PicaNativeLightSource, 3>* lightSelectionAt = nullptr;
    RendererDuomar::VirtualShadowCaster shadowCaster;  // all zero when the draw has none
    RendererDuomar::PicaResolvedRasterState resolvedRasterState;
    RendererDuomar::PicaResolvedRenderTargetState resolvedRenderTargetState;
    WexorNativeGame::WexorPicaCanonicalDrawIdentity canonicalIdentity;
    std::uint64_t vertexShaderKey = 0;
    std::string_view vertexShaderSource;
    std::uint64_t fragmentShaderKey = 0;
    std::string_view fragmentShaderSource;
    std::uint64_t effectiveVertexShaderKey = 0;  // the shaders the draw's pipeline was built from
    std::string_view effectiveVertexShaderSource;
    std::uint64_t effectiveFragmentShaderKey = 0;
    std::string_view effectiveFragmentShaderSource;
    std::uint64_t geometryIdentity = 0;
    std::uint64_t geometryContentVersion = 0;
    bool geometryIdentityAvailable = false;
    std::span<const RendererDuomar::PicaNriPackedVertexBinding> packedBindings;
    std::span<const RendererDuomar::PicaNriPackedVertexAttribute> packedAttributes;
    // `LastRecordedVertexLayout` of a record made from lists holding what these hold; none by default.
    PicaSceneVertexLayoutToken vertexLayoutToken;
    RendererDuomar::PicaResolvedMaterialState resolvedMaterialState;
    RendererDuomar::PicaSceneBufferHandle uniformBuffer = nullptr;
    std::uint64_t uniformBufferSize = 0;
    RendererDuomar::PicaSceneUniformRange vertexUniformRange;
    RendererDuomar::PicaSceneUniformRange previousVertexUniformRange;  // size 0 unless flagged below
    bool hasPreviousVertexUniforms = false;
    RendererDuomar::PicaSceneUniformRange fragmentUniformRange;
    RendererDuomar::PicaSceneUniformRange auxiliaryUniformRange;
    RendererDuomar::PicaSceneBufferHandle vertexBuffer = nullptr;
    std::uint64_t vertexBufferSize = 0;
    std::span<const RendererDuomar::PicaSceneVertexBufferBinding> vertexBufferBindings;
    bool indexed = false;
    std::uint64_t indexOffset = 0;
    std::uint32_t elementCount = 0;
    std::int32_t baseVertex = 0;
    std::span<const RendererDuomar::PicaSceneTextureBinding> textureBindings;
    RendererDuomar::PicaSceneTextureBinding auxiliaryTexture;  // its bound byte says whether it is present
    bool perspective = false;
    bool directionalShadowEligible = false;
    RendererDuomar::PicaVertexShaderHookLayout vertexHookLayout;
    RendererDuomar::PicaShaderHookLayout fragmentHookLayout;
    // When set, the layouts read in place of the two above (which are then not read): a caller whose
    // layouts stay where they are during `Record` names them instead of copying them for every draw.
    const RendererDuomar::PicaVertexShaderHookLayout* vertexHookLayoutAt = nullptr;
    const RendererDuomar::PicaShaderHookLayout* fragmentHookLayoutAt = nullptr;
    std::span<const std::uint8_t> vertexUniformBytes;
    std::span<const std::uint8_t> previousVertexUniformBytes;  // empty unless flagged
    std::span<const std::uint8_t> fragmentUniformBytes;
    // The producer's keys of the vertex and fragment bytes (see PicaUniformBlockKey); none by default.
    RendererDuomar::PicaUniformBlockKey vertexUniformKey;
    RendererDuomar::PicaUniformBlockKey fragmentUniformKey;
    RendererDuomar::PicaShaderSourceIdentity vertexSourceIdentity;
    RendererDuomar::PicaShaderSourceIdentity fragmentSourceIdentity;
    RendererDuomar::PicaShaderSourceIdentity effectiveVertexSourceIdentity;
    RendererDuomar::PicaShaderSourceIdentity effectiveFragmentSourceIdentity;

    // The selection and the layouts the description gives, wherever they are held.
    const std::array<RendererDuomar::PicaNativeLightSource, 3>& LightSelection() const {
        return lightSelectionAt != nullptr ? *lightSelectionAt : lightSelection;
    }
    const RendererDuomar::PicaVertexShaderHookLayout& VertexHooks() const {
        return vertexHookLayoutAt != nullptr ? *vertexHookLayoutAt : vertexHookLayout;
    }
    const RendererDuomar::PicaShaderHookLayout& FragmentHooks() const {
        return fragmentHookLayoutAt != nullptr ? *fragmentHookLayoutAt : fragmentHookLayout;
    }
};

class PicaSceneFrame {
public:
    PicaSceneFrame();
    ~PicaSceneFrame();
    PicaSceneFrame(const PicaSceneFrame&) = delete;
    PicaSceneFrame& operator=(const PicaSceneFrame&) = delete;

    // Starts a frame: records, bindings, caster flags, counters and canonical sets emptied, the temporal
    // sample emptied; the catalogs survive.
    void BeginFrame(std::uint32_t frameSlot, std::uint64_t frameId);
    // Stores the sample only while a frame is active and the sample is available.
    bool SetTemporalSample(const RendererDuomar::PicaFrameTemporalSample& sample);
    PicaSceneRecordStatus Record(const PicaSceneDrawRecordDesc& desc);
    // The same record, made with the description's light snapshots moved into it instead of shared with
    // it; a refused description keeps its snapshots.
    PicaSceneRecordStatus Record(PicaSceneDrawRecordDesc&& desc);
    // Submission positions of this frame whose draws were fully submitted; a draw's records are
    // published as complete only once it was counted here.
    std::uint64_t SubmittedCount() const;
    void CountSubmission();
    // Inactive, everything emptied, the catalogs destroyed.
    void Reset();
    // The layout of the frame's last record, for the packed lists of the description that made it (no
    // token when the frame holds no record).
    PicaSceneVertexLayoutToken LastRecordedVertexLayout() const;

    bool Active() const;
    std::uint32_t FrameSlot() const;
    std::uint64_t FrameId() const;
    const RendererDuomar::PicaFrameTemporalSample& TemporalSample() const;
    std::span<const RendererDuomar::PicaResolvedDrawRecord> Draws() const;
    RendererDuomar::PicaResolvedDrawStreamView ResolvedDrawStream() const;
    // The record's binding range, or nothing when it does not lie inside this frame's bindings.
    std::span<const RendererDuomar::PicaSceneVertexBufferBinding> VertexBindings(
        const RendererDuomar::PicaResolvedDrawRecord& record) const;
    bool DirectionalShadowCaster(std::size_t index) const;
    // Some scene-domain record draws into that colour buffer; address 0 never matches.
    bool HasSceneDrawOnColorTarget(std::uint32_t colorPhysicalAddress) const;
    PicaSceneFrameStats Stats() const;

    // The interned program of that stage and key, after the checks against the catalog; null (with
    // `status` set to ShaderConflict) when the text or its layout contradicts the program already there.
    const RendererDuomar::PicaSceneShaderProgram* ResolveShader(
        RendererDuomar::PicaSceneShaderStage stage, std::uint64_t identity, std::string_view text,
        const RendererDuomar::PicaShaderSourceIdentity& sourceIdentity,
        const RendererDuomar::PicaVertexShaderHookLayout* vertexLayout,
        const RendererDuomar::PicaShaderHookLayout* fragmentLayout, PicaSceneRecordStatus& status);
    // The interned layout equal to these lists, created when there is none.
    const RendererDuomar::PicaResolvedVertexLayout* ResolveVertexLayout(
        std::span<const RendererDuomar::PicaNriPackedVertexBinding> bindings,
        std::span<const RendererDuomar::PicaNriPackedVertexAttribute> attributes);

private:
    // `ResolveShader`, also setting `*vertexLayoutValid` (when the call succeeds with a vertex layout given)
    // to `vertexLayout->ValidFor(text)`: an interned program keeps that answer for its own layout, which a
    // given layout equal to it shares, so most draws need not check their layout again.
    const RendererDuomar::PicaSceneShaderProgram* ResolveShader(
        RendererDuomar::PicaSceneShaderStage stage, std::uint64_t identity, std::string_view text,
        const RendererDuomar::PicaShaderSourceIdentity& sourceIdentity,
        const RendererDuomar::PicaVertexShaderHookLayout* vertexLayout,
        const RendererDuomar::PicaShaderHookLayout* fragmentLayout, PicaSceneRecordStatus& status,
        bool* vertexLayoutValid);
    // `ResolveShader` with the given layout of its stage alone: the catalog's entry checked inline (nearly
    // every draw names an interned program), else `InternShader`. Defined beside those checks, in
    // PicaSceneInternedShader.h, which every caller includes.
    [[gnu::always_inline]] inline const RendererDuomar::PicaSceneShaderProgram* FindOrInternShader(
        RendererDuomar::PicaSceneShaderStage stage, std::uint64_t identity, std::string_view text,
        const RendererDuomar::PicaShaderSourceIdentity& sourceIdentity,
        const RendererDuomar::PicaVertexShaderHookLayout* vertexGiven,
        const RendererDuomar::PicaShaderHookLayout* fragmentGiven, PicaSceneRecordStatus& status,
        bool* vertexLayoutValid);
    // `ResolveShader` for a key the catalog has no entry for: the program made from `text` and interned
    // with the given layout of its stage, after its identity is checked.
    const RendererDuomar::PicaSceneShaderProgram* InternShader(
        RendererDuomar::PicaSceneShaderStage stage, std::uint64_t identity, std::string_view text,
        const RendererDuomar::PicaShaderSourceIdentity& sourceIdentity,
        const RendererDuomar::PicaVertexShaderHookLayout* vertexGiven,
        const RendererDuomar::PicaShaderHookLayout* fragmentGiven, PicaSceneRecordStatus& status,
        bool* vertexLayoutValid);
    // `Record`, taking `snapshots` (the description's own) into the record when it is non-null.
    PicaSceneRecordStatus RecordDescription(const PicaSceneDrawRecordDesc& desc,
                                            RendererDuomar::PicaSceneLightSnapshots* snapshots);

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Frelk::Wexor
