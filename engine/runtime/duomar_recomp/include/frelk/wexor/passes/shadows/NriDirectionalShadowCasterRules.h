#pragma once
// The decisions of the directional shadow map about its casters that need no device: which draws can be
// drawn with a caster pipeline and with which key, whether an alpha-tested caster has a program to cut its
// texels with, which room draws the room shadow shells replace, and how often the replacement is reported.
// Pure, apart from the report's clock, which the caller owns.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "frelk/wexor/scene/PicaSceneRecords.h"
#include "frelk/wexor/shadows/DirectionalShadowFramePlan.h"

namespace Frelk::Wexor {

inline constexpr std::uint64_t kDirectionalCasterPipelineBasis = 0x14650fb0739d0383ull;
inline constexpr std::uint64_t kContactCasterPipelineBasis = 0x6a09e667f3bcc909ull;
inline constexpr std::uint64_t kShellPipelineBasis = 0x5348454c4c565331ull;  // "SHELLVS1"
inline constexpr std::size_t kDirectionalShadowCasterLimit = 512;

// PICA's always-passing alpha test function.
inline constexpr std::uint8_t kPicaAlphaTestAlways = 1;

// An alpha test that can discard fragments.
bool DirectionalShadowCasterAlphaTested(const RendererDuomar::PicaResolvedDrawRecord& record);

// The draw's fragment program can be cut after its alpha test: false for an always-passing alpha test;
// otherwise a compiled fragment program whose layout is made for its text with the body and the alpha end
// in order, no contract flag set, and the draw's fragment uniforms present.
bool UsesAlphaCasterProgram(const RendererDuomar::PicaResolvedDrawRecord& record);

// The pipeline key of a caster: FNV-1a 64 over the vertex program id, topology, cull (0 for the contact
// variant or without native caster culling), front face, the plan's two depth-bias floats, the vertex
// layout id and, with the alpha caster program, the fragment program id.
std::uint64_t DirectionalShadowCasterPipelineKey(const RendererDuomar::PicaResolvedDrawRecord& record,
                                                 const DirectionalShadowFramePlan& plan, bool contactDepth);
// What that key is made of, as read from the draw and the plan (the floats as their bits): equal inputs
// give one key, so a lookup made for them answers for any caster with equal inputs.
struct DirectionalShadowCasterPipelineInputs {
    std::uint64_t basis = 0;
    std::uint64_t vertexProgram = 0;
    std::uint8_t topology = 0;
    std::uint8_t cull = 0;
    std::uint8_t frontFace = 0;
    bool alphaProgram = false;
    std::uint32_t biasConstantBits = 0;
    std::uint32_t biasSlopeBits = 0;
    std::uint64_t vertexLayout = 0;
    std::uint64_t fragmentProgram = 0;  // 0 without the alpha caster program
    bool operator==(const DirectionalShadowCasterPipelineInputs&) const = default;
};
DirectionalShadowCasterPipelineInputs DirectionalShadowCasterPipelineInputsOf(
    const RendererDuomar::PicaResolvedDrawRecord& record, const DirectionalShadowFramePlan& plan, bool contactDepth);
std::uint64_t DirectionalShadowCasterPipelineKey(const DirectionalShadowCasterPipelineInputs& inputs);
// The shell pipeline's key: FNV-1a 64 from "SHELLVS1" over the plan's two depth-bias floats.
std::uint64_t RoomShadowShellPipelineKey(const DirectionalShadowFramePlan& plan);

// A caster state no pipeline can be made for: cull above 2, topology above 1, a stream or attribute field
// beyond 16 bits, no vertex program or no usable vertex hooks.
bool DirectionalShadowCasterStateRejected(const RendererDuomar::PicaResolvedDrawRecord& record);

struct PicaRoomShadowSelection {
    std::size_t roomCandidates = 0;
    std::size_t rejectUnknownDomain = 0;
    std::size_t rejectOtherDomain = 0;
    std::size_t rejectActor = 0;
    std::size_t rejectOtherPass = 0;
    std::size_t rejectAlphaTest = 0;
    std::size_t rejectTranslucent = 0;
    std::size_t snapshots = 0;
    std::size_t readySnapshots = 0;
    const RendererDuomar::RoomShadowShellScene* firstSnapshot = nullptr;
    const RendererDuomar::RoomShadowShellScene* scene = nullptr;  // null: nothing replaced
    const char* status = "no_room_casters";
};

// An opaque draw of the room itself: the scene domain, not an actor, in the main pass, without alpha test
// or blending other than source x 1 + destination x 0.
bool PicaRoomShadowCandidate(const RendererDuomar::PicaResolvedDrawRecord& record);

PicaRoomShadowSelection SelectPicaRoomShadowScene(
    std::span<const RendererDuomar::PicaResolvedDrawRecord* const> records);

// What one room-shell replacement reports.
struct RoomShadowShellReport {
    const char* status = "";
    std::uint64_t frameId = 0;
    std::size_t nativeCasters = 0;  // removed
    std::size_t shellTriangles = 0;
    std::size_t rooms = 0;  // of the first snapshot seen
    std::uint64_t scope = 0;
    std::size_t nativeCandidates = 0;
    std::size_t nativeDrawable = 0;
    PicaRoomShadowSelection selection;
    std::size_t rejectAlphaProgram = 0;
    std::size_t rejectPipeline = 0;
};

// The "KESTROWE_ROOM_SHADOW_SHELL event=replace ..." line.
std::string FormatRoomShadowShellReport(const RoomShadowShellReport& report);

// At most one line per two seconds, the first at once.
class RoomShadowShellReportLimiter {
public:
    bool Due(std::chrono::steady_clock::time_point now);

private:
    std::optional<std::chrono::steady_clock::time_point> last_;
};

}  // namespace Frelk::Wexor
