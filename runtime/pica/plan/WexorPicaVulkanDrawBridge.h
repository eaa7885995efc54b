#pragma once

// The bridge between captured work and a PICA render backend. The backend never sees draw plans or
// submission records: each function here fills the flat view the backend takes (PicaDrawView,
// PicaDisplayTransferView, PicaMemoryFillView) from a plan or a record, with the caller's target
// namespace and, for draws, the replacement values of frame interpolation, and makes exactly one backend
// call. The result is the backend's, with its message left unchanged in *error; the views live only for
// that call.

#include <array>
#include <cstdint>
#include <string>

#include "frelk/interfaces/PicaRenderBackend.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawOverrides.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawPlan.h"
#include "runtime/pica/submission/WexorPicaGpuWorkSubmission.h"

namespace WexorNativeGame {

// Seconds a draw submission spent packing uniforms, building the view and inside the backend; the
// submitter adds to them, so one record can total many draws.
struct WexorPicaVulkanDrawBridgeTiming {
    double uniformSeconds = 0.0;
    double viewSeconds = 0.0;
    double backendSeconds = 0.0;
};

// What a caller that submits draw after draw keeps between them, so that consecutive draws sharing state
// pay for it once. The light binding the last view carried stays in the view: a view whose binding is the
// same (every light and transform bit for bit, every snapshot the same object) keeps it, so runs of draws
// under one light selection copy no binding and touch none of its snapshots' reference counts. The
// fragment uniform block last packed from a plan's own record: a draw reading the same held record
// (records are never changed while shared, and this holds it) with the same depth members bit for bit
// points its view at this block instead of packing its own. The vertex uniform block likewise, for the
// same held vertex record with the same flip word: a frame's draws mostly share a few vertex records, and
// packing copies more than a kilobyte and a half. The view's fixed-function members and fragment hook
// layouts stay as well, with the plan bytes they were written from: a run of draws under one state writes
// them once. All are held until a draw with other ones or Release().
struct WexorPicaVulkanDrawViewScratch {
    WexorPicaSharedFragmentUniforms fragmentRecord;
    std::array<std::uint32_t, 3> fragmentDepth{};  // the depth scale, offset and w-buffering words
    bool fragmentPacked = false;
    alignas(64) std::array<std::uint8_t, Frelk::RendererDuomar::kPicaFragmentUniformBlockBytes> fragmentBlock{};
    WexorPicaSharedVertexUniforms vertexRecord;
    bool vertexFlipped = false;
    bool vertexPacked = false;
    alignas(64) std::array<std::uint8_t, Frelk::RendererDuomar::kPicaVertexUniformBlockBytes> vertexBlock{};
    // The view each submission builds over the last one's instead of making a new one; between
    // submissions it holds the light binding and the members the two keys below describe (its arrays and
    // blocks are the submission's).
    Frelk::RendererDuomar::PicaDrawView view;
    // The plan bytes the view's fixed-function members were last written from (the framebuffer, viewport,
    // scissor, blend, depth and stencil state, the topology and the alpha test word), and those its
    // fragment hook layout was made from (written only for a plan without an uber fragment shader): a draw
    // with equal bytes finds those members already as it would write them. The bridge lays them out.
    alignas(16) std::array<std::uint8_t, 96> fixedFunctionBytes{};
    bool fixedFunctionWritten = false;
    alignas(16) std::array<std::uint8_t, 96> fragmentLayoutBytes{};
    bool fragmentLayoutWritten = false;

    void Release() {
        fragmentRecord = WexorPicaSharedFragmentUniforms{};
        fragmentPacked = false;
        vertexRecord = WexorPicaSharedVertexUniforms{};
        vertexPacked = false;
        view = {};
        fixedFunctionWritten = false;
        fragmentLayoutWritten = false;
    }
};

// Submits the draw view of the plan through SubmitPicaDraw; null overrides draw the plan as captured. The
// view's uniform blocks ("PicaVertexUniforms", 1616 bytes; "PicaFragmentUniforms", 6112 bytes, with the
// viewport's depth members spliced in) and its binding, attribute and texture arrays live on this call's
// stack, the two blocks in the scratch when one is given: a submission allocates nothing beyond the
// light binding copy's reference counts. A draw over the
// backend's limits (16 vertex bindings, 16 attributes, three textures) is refused with its message before
// the backend is called. The clock is read only when timing is not null; a null scratch copies the
// binding into each view, as a scratch does when the binding differs.
bool SubmitWexorPicaVulkanDrawPlan(Frelk::RendererDuomar::PicaRenderBackend& backend,
                                   const WexorPicaVulkanDrawPlan& plan, std::string* error, std::uint64_t namespaceId,
                                   const WexorPicaVulkanDrawOverrides* overrides,
                                   WexorPicaVulkanDrawBridgeTiming* timing = nullptr,
                                   WexorPicaVulkanDrawViewScratch* scratch = nullptr);

// A caller that knows which draws come next warms what their views are built from while the current
// draw is in the backend: plans lie kilobytes apart, beyond what the hardware prefetcher follows. The plan
// form asks for the plan's own lines and reads nothing; the records form, for a plan whose lines were
// asked for a draw earlier, reads its vector and pointer members and asks for the binding, attribute and
// texture records, the shared payload headers and the vertex uniform record they point at; the vertex
// uniform record only when it is not that of `before`, the plan to be submitted just ahead of this one,
// whose block a scratch then holds already. The payloads form, for a plan whose records were asked for a
// draw earlier, reads the binding and texture records and asks for the headers of the byte vectors they
// share. None changes anything.
void PrefetchWexorPicaVulkanDrawPlan(const WexorPicaVulkanDrawPlan& plan);
void PrefetchWexorPicaVulkanDrawPlanRecords(const WexorPicaVulkanDrawPlan& plan,
                                            const WexorPicaVulkanDrawPlan* before = nullptr);
void PrefetchWexorPicaVulkanDrawPlanPayloads(const WexorPicaVulkanDrawPlan& plan);

// Hands the same view to PreparePicaSequenceDraw, for a draw of the published sequence the backend
// wants prepared before the sequence's draws arrive.
bool PrepareWexorPicaVulkanSequenceDraw(Frelk::RendererDuomar::PicaRenderBackend& backend,
                                        const WexorPicaVulkanDrawPlan& plan, std::string* error,
                                        std::uint64_t namespaceId, const WexorPicaVulkanDrawOverrides* overrides);

// Submits the transfer view: sizes split into width (low half) and height (high half); a display
// transfer's output shrinks with its downscale mode (flags bits 24..25: width halved unless 0, height
// halved for 2), a texture copy keeps its raw output size. signalInterrupt asks the backend to raise the
// copy's completion for the guest.
bool SubmitWexorPicaVulkanDisplayTransfer(Frelk::RendererDuomar::PicaRenderBackend& backend,
                                          const WexorPicaDisplayTransferSubmission& transfer, bool present,
                                          std::string* error, std::uint64_t namespaceId, bool signalInterrupt,
                                          Frelk::RendererDuomar::PicaPresentationMode mode);

// Forwards a render-target clear to the backend unchanged.
bool ClearWexorPicaVulkanRenderTarget(Frelk::RendererDuomar::PicaRenderBackend& backend, std::uint64_t namespaceId,
                                      std::uint32_t colorPhysicalAddress, std::string* error);

// The raw PICA alpha-test register as enable (bit 0), compare function (bits 8..10) and reference (bits
// 16..23).
std::uint32_t DecodeWexorPicaAlphaTest(std::uint32_t alphaTestRegister);

bool SubmitWexorPicaVulkanMemoryFill(Frelk::RendererDuomar::PicaRenderBackend& backend,
                                     const WexorPicaMemoryFillSubmission& fill, std::string* error,
                                     std::uint64_t namespaceId);

}  // namespace WexorNativeGame
