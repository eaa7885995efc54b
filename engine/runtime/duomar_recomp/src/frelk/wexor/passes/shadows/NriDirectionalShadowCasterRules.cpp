/*
 * Holds the decisions behind directional shadow casters, with no GPU calls. One group of functions
 * reads a draw record and a frame plan and yields pipeline inputs and their 64-bit hash, which the
 * pipeline cache uses to tell states apart; another refuses records that cannot become a pipeline.
 * The last group sorts draws by whether they belong to a room's solid geometry, picks the one
 * shell snapshot that can stand in for them, and formats and paces the report on the outcome.
 */
#include "frelk/wexor/passes/shadows/NriDirectionalShadowCasterRules.h"

#include <cstring>
#include <limits>

#include "frelk/wexor/shadows/rooms/RoomShadowShell.h"

namespace Frelk::Wexor {
namespace {

using RendererDuomar::PicaResolvedDrawRecord;
using RendererDuomar::PicaSceneShaderProgram;
using RendererDuomar::PicaShaderHookLayout;
using RendererDuomar::PicaShaderHookPoint;

constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
constexpr std::uint8_t kSceneDomain = 1;
constexpr std::uint8_t kBlendEquationAdd = 0;
constexpr std::uint8_t kBlendFactorZero = 0;
constexpr std::uint8_t kBlendFactorOne = 1;
constexpr std::uint32_t kSixteenBits = std::numeric_limits<std::uint16_t>::max();

// FNV-1a over bytes: xor first, then multiply, wrapping at 64 bits. Wider values go in lowest byte
// first, so a key does not depend on the machine's byte order.
struct Fnv {
    std::uint64_t state;
    void Byte(std::uint8_t value) { state = (state ^ value) * kFnvPrime; }
    void U64(std::uint64_t value) {
        for (int i = 0; i < 8; ++i)
            Byte(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    // The float's own bits: a bias of -0.0 keys apart from 0.0, as the pipeline state differs.
    void Float(float value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        Bits(bits);
    }
    void Bits(std::uint32_t bits) {
        for (int i = 0; i < 4; ++i)
            Byte(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
};

bool Present(std::uint64_t offset) {
    return offset != RendererDuomar::kPicaShaderHookAbsent;
}

// Add with source factor one and destination factor zero gives source * 1 + destination * 0, which
// is the source itself, so such a draw counts as opaque although blending is on.
bool OpaqueBlend(const RendererDuomar::PicaResolvedMaterialState& m) {
    return !m.blendEnabled || (m.blendColorEquation == kBlendEquationAdd && m.blendAlphaEquation == kBlendEquationAdd &&
                               m.blendSourceColor == kBlendFactorOne && m.blendDestinationColor == kBlendFactorZero &&
                               m.blendSourceAlpha == kBlendFactorOne && m.blendDestinationAlpha == kBlendFactorZero);
}

enum class RoomClass { UnknownDomain, OtherDomain, Actor, OtherPass, AlphaTest, Translucent, Candidate };

// The first matching reason wins, so the order decides which reject counter a draw lands in: an
// alpha-tested actor counts as Actor, not as AlphaTest.
RoomClass ClassifyRoomDraw(const PicaResolvedDrawRecord& record) {
    const RendererDuomar::PicaResolvedMaterialState& m = record.resolvedMaterialState;
    // The main pass writes the room's depth; projected shadows and isolated lighting are passes of their own.
    const bool mainPass =
        m.depthTestEnabled && m.depthWriteEnabled && !record.nativeProjectedShadow && !record.isolatedLighting;
    if (record.domain == 0) return RoomClass::UnknownDomain;
    if (record.domain != kSceneDomain) return RoomClass::OtherDomain;
    if (record.nativeActorGeometry) return RoomClass::Actor;
    if (!mainPass) return RoomClass::OtherPass;
    if (m.alphaTestEnabled) return RoomClass::AlphaTest;
    if (!OpaqueBlend(m)) return RoomClass::Translucent;
    return RoomClass::Candidate;
}

bool UsesAlphaProgramForKey(const PicaResolvedDrawRecord& record) {
    return DirectionalShadowCasterAlphaTested(record) && UsesAlphaCasterProgram(record);
}

}  // namespace

// An enabled test whose function is always-pass discards nothing, so it counts as no test.
bool DirectionalShadowCasterAlphaTested(const PicaResolvedDrawRecord& record) {
    const RendererDuomar::PicaResolvedMaterialState& m = record.resolvedMaterialState;
    return m.alphaTestEnabled && m.alphaTestFunction != kPicaAlphaTestAlways;
}

// Says whether the fragment program can serve an alpha caster, not whether the draw needs one:
// with the alpha test off it can still return true. Callers pair it with
// DirectionalShadowCasterAlphaTested.
bool UsesAlphaCasterProgram(const PicaResolvedDrawRecord& record) {
    const RendererDuomar::PicaResolvedMaterialState& m = record.resolvedMaterialState;
    if (m.alphaTestEnabled && m.alphaTestFunction == kPicaAlphaTestAlways) {
        return false;
    }
    const PicaSceneShaderProgram* program = record.effectiveFragmentProgram;
    if (program == nullptr || program->stage != RendererDuomar::PicaSceneShaderStage::Fragment ||
        program->compileFailed) {
        return false;
    }
    const PicaShaderHookLayout& layout = program->fragmentHookLayout;
    const std::uint64_t begin = layout.Hook(PicaShaderHookPoint::MainBodyBegin);
    const std::uint64_t alphaEnd = layout.Hook(PicaShaderHookPoint::DepthEpilogue);
    const std::uint64_t end = layout.Hook(PicaShaderHookPoint::MainBodyEnd);
    // Offsets 10, 40 and 90 pass; 40, 10 and 90 fail because the epilogue would precede the body's
    // start. An empty uniform range also rules the program out.
    return layout.ValidFor(program->source) && Present(begin) && Present(alphaEnd) && begin <= alphaEnd &&
           alphaEnd <= end && record.fragmentUniformRange.size != 0;
}

DirectionalShadowCasterPipelineInputs DirectionalShadowCasterPipelineInputsOf(const PicaResolvedDrawRecord& record,
                                                                              const DirectionalShadowFramePlan& plan,
                                                                              bool contactDepth) {
    const RendererDuomar::PicaResolvedMaterialState& m = record.resolvedMaterialState;
    DirectionalShadowCasterPipelineInputs inputs;
    // The starting value depends on contactDepth, so that both pipelines of one draw can share a
    // cache under different keys.
    inputs.basis = contactDepth ? kContactCasterPipelineBasis : kDirectionalCasterPipelineBasis;
    inputs.vertexProgram = record.effectiveVertexProgram != nullptr ? record.effectiveVertexProgram->identity : 0;
    inputs.topology = static_cast<std::uint8_t>(m.topology);
    inputs.cull = plan.nativeCasterCulling && !contactDepth ? m.cullMode : 0;
    inputs.frontFace = m.frontFace;
    // Copied as bits so that inputs compare by representation: a NaN then equals itself, which a
    // float comparison would deny.
    std::memcpy(&inputs.biasConstantBits, &plan.depthBiasConstant, sizeof(inputs.biasConstantBits));
    std::memcpy(&inputs.biasSlopeBits, &plan.depthBiasSlope, sizeof(inputs.biasSlopeBits));
    inputs.vertexLayout = record.vertexLayout != nullptr ? record.vertexLayout->identity : 0;
    inputs.alphaProgram = UsesAlphaProgramForKey(record);
    inputs.fragmentProgram = inputs.alphaProgram ? record.effectiveFragmentProgram->identity : 0;
    return inputs;
}

// The field order is part of the key. A draw without an alpha program hashes 27 bytes, one with it
// 35, so draws that differ only in an unused fragment program share a pipeline.
std::uint64_t DirectionalShadowCasterPipelineKey(const DirectionalShadowCasterPipelineInputs& inputs) {
    Fnv hash{inputs.basis};
    hash.U64(inputs.vertexProgram);
    hash.Byte(inputs.topology);
    hash.Byte(inputs.cull);
    hash.Byte(inputs.frontFace);
    hash.Bits(inputs.biasConstantBits);
    hash.Bits(inputs.biasSlopeBits);
    hash.U64(inputs.vertexLayout);
    if (inputs.alphaProgram) {
        hash.U64(inputs.fragmentProgram);
    }
    return hash.state;
}

std::uint64_t DirectionalShadowCasterPipelineKey(const PicaResolvedDrawRecord& record,
                                                 const DirectionalShadowFramePlan& plan, bool contactDepth) {
    return DirectionalShadowCasterPipelineKey(DirectionalShadowCasterPipelineInputsOf(record, plan, contactDepth));
}

std::uint64_t RoomShadowShellPipelineKey(const DirectionalShadowFramePlan& plan) {
    Fnv hash{kShellPipelineBasis};
    hash.Float(plan.depthBiasConstant);
    hash.Float(plan.depthBiasSlope);
    return hash.state;
}

// Run this before building: a false result promises a non-null vertex program with its hooks
// available, a cull mode of 0 to 2, a topology of 0 or 1, and layout numbers of at most 65535.
bool DirectionalShadowCasterStateRejected(const PicaResolvedDrawRecord& record) {
    const RendererDuomar::PicaResolvedMaterialState& m = record.resolvedMaterialState;
    if (m.cullMode > 2 || static_cast<std::uint8_t>(m.topology) > 1) {
        return true;
    }
    if (record.vertexLayout != nullptr) {
        for (const auto& binding : record.vertexLayout->bindings) {
            if (binding.stride > kSixteenBits || binding.binding > kSixteenBits) return true;
        }
        for (const auto& attribute : record.vertexLayout->attributes) {
            if (attribute.location > kSixteenBits || attribute.binding > kSixteenBits) return true;
        }
    }
    return record.effectiveVertexProgram == nullptr || !record.effectiveVertexProgram->VertexHooksAvailable();
}

bool PicaRoomShadowCandidate(const PicaResolvedDrawRecord& record) {
    return ClassifyRoomDraw(record) == RoomClass::Candidate;
}

// Walks all records once, counting rejects and snapshots, and offers a scene only if each room
// candidate carries the same ready snapshot. Null records are skipped without being counted.
PicaRoomShadowSelection SelectPicaRoomShadowScene(std::span<const PicaResolvedDrawRecord* const> records) {
    PicaRoomShadowSelection selection;
    bool noSnapshot = false;
    bool pending = false;
    bool mixed = false;
    const RendererDuomar::RoomShadowShellScene* previous = nullptr;
    bool anyCandidate = false;
    for (const PicaResolvedDrawRecord* record : records) {
        if (record == nullptr) continue;
        const RendererDuomar::RoomShadowShellScene* snapshot = record->lightSnapshots.roomShadowShells.get();
        // Counted before the draw is classified, so snapshots on rejected draws are included, and
        // one snapshot shared by three draws counts three times.
        if (snapshot != nullptr) {
            ++selection.snapshots;
            selection.readySnapshots += snapshot->Ready() ? 1 : 0;
            if (selection.firstSnapshot == nullptr) selection.firstSnapshot = snapshot;
        }
        switch (ClassifyRoomDraw(*record)) {
            case RoomClass::UnknownDomain:
                ++selection.rejectUnknownDomain;
                continue;
            case RoomClass::OtherDomain:
                ++selection.rejectOtherDomain;
                continue;
            case RoomClass::Actor:
                ++selection.rejectActor;
                continue;
            case RoomClass::OtherPass:
                ++selection.rejectOtherPass;
                continue;
            case RoomClass::AlphaTest:
                ++selection.rejectAlphaTest;
                continue;
            case RoomClass::Translucent:
                ++selection.rejectTranslucent;
                continue;
            case RoomClass::Candidate:
                break;
        }
        {
            ++selection.roomCandidates;
            if (snapshot == nullptr) {
                noSnapshot = true;
            } else {
                pending = pending || !snapshot->Ready();
                // Comparing with the candidate before is enough: in a run A, B, A the second step
                // sets the flag and it stays set. A null previous also counts as a difference, but
                // then noSnapshot decides the status first.
                mixed = mixed || (anyCandidate && snapshot != previous);
            }
            previous = snapshot;
            anyCandidate = true;
        }
    }
    // The order ranks the causes: a missing snapshot hides a pending one, and a pending one hides
    // a mix. Only the last branch sets the scene, where previous is the snapshot shared by all
    // candidates.
    if (selection.roomCandidates == 0) {
        selection.status = "no_room_casters";
    } else if (noSnapshot) {
        selection.status = "no_snapshot";
    } else if (pending) {
        selection.status = "pending_or_failed";
    } else if (mixed) {
        selection.status = "mixed_snapshots";
    } else {
        selection.status = "ready";
        selection.scene = previous;
    }
    return selection;
}

std::string FormatRoomShadowShellReport(const RoomShadowShellReport& r) {
    const PicaRoomShadowSelection& s = r.selection;
    // The counts are unsigned, so the comparison keeps the result at 0 when snapshots outnumber
    // drawable casters: 5 and 3 give 2, 3 and 5 give 0.
    const std::size_t missing = r.nativeDrawable >= s.snapshots ? r.nativeDrawable - s.snapshots : 0;
    char line[1024];
    const int written = std::snprintf(
        line, sizeof(line),
        "KESTROWE_ROOM_SHADOW_SHELL event=replace status=%s frame=%llu native_casters=%zu shell_triangles=%zu "
        "rooms=%zu scope=%llu native_candidates=%zu native_drawable=%zu room_candidates=%zu snapshots=%zu "
        "ready_snapshots=%zu missing_snapshots=%zu reject_unknown_domain=%zu reject_other_domain=%zu "
        "reject_actor=%zu reject_other_pass=%zu reject_alpha_test=%zu reject_translucent=%zu "
        "reject_alpha_program=%zu reject_pipeline=%zu\n",
        r.status, static_cast<unsigned long long>(r.frameId), r.nativeCasters, r.shellTriangles, r.rooms,
        static_cast<unsigned long long>(r.scope), r.nativeCandidates, r.nativeDrawable, s.roomCandidates, s.snapshots,
        s.readySnapshots, missing, s.rejectUnknownDomain, s.rejectOtherDomain, s.rejectActor, s.rejectOtherPass,
        s.rejectAlphaTest, s.rejectTranslucent, r.rejectAlphaProgram, r.rejectPipeline);
    // snprintf returns the length it wanted, not what it stored, so a 1500-character report is cut
    // to the 1023 characters the buffer holds. A negative result, an encoding error, gives an
    // empty string.
    return written > 0 ? std::string(line, std::min<std::size_t>(static_cast<std::size_t>(written), sizeof(line) - 1))
                       : std::string();
}

// The first call is due. After it, calls at 1.5 s and 2.0 s return false and true; a refused call
// leaves last_ alone, so frequent calls cannot postpone the next report.
bool RoomShadowShellReportLimiter::Due(std::chrono::steady_clock::time_point now) {
    if (last_ && now - *last_ < std::chrono::seconds(2)) {
        return false;
    }
    last_ = now;
    return true;
}

}  // namespace Frelk::Wexor
