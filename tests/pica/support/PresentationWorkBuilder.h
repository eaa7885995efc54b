#pragma once

// Synthetic presentation work: draw plans, memory fills, display transfers and texture copies with
// recognisable addresses, and a small owner of such work that hands out view samples over it, in the
// shape the presentation scheduler executes. Addresses follow the ids: a fill before draw s starts at
// 0x1F000000 + s * 0x100, a transfer with completion id c writes 0x18000000 + c * 0x1000.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "runtime/pica/frames/WexorPicaVisualFrameViewSample.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawPlan.h"
#include "runtime/pica/submission/WexorPicaGpuWorkSubmission.h"

namespace wexor::test {

inline constexpr std::uint32_t kSyntheticColorBuffer = 0x18300000;
inline constexpr std::uint32_t kSyntheticDepthBuffer = 0x18400000;

// A scene draw into a 400x240 colour and depth buffer.
WexorNativeGame::WexorPicaVulkanDrawPlan SyntheticPlan(std::uint64_t submissionId);

WexorNativeGame::WexorPicaMemoryFillSubmission SyntheticFill(std::uint64_t beforeDrawId);

// A display transfer from the synthetic colour buffer.
WexorNativeGame::WexorPicaDisplayTransferSubmission SyntheticTransfer(std::uint64_t completionId,
                                                                      std::uint64_t afterDrawId);

// A texture copy of 0x800 bytes whose guest interrupt is still to be raised when pending.
WexorNativeGame::WexorPicaDisplayTransferSubmission SyntheticTextureCopy(std::uint64_t completionId,
                                                                         std::uint64_t afterDrawId, bool pending);

// Owns the work a view sample points into; keep it alive while the sample is used.
struct SyntheticWork {
    std::vector<WexorNativeGame::WexorPicaVulkanDrawPlan> plans;
    std::vector<WexorNativeGame::WexorPicaMemoryFillSubmission> fills;
    std::vector<WexorNativeGame::WexorPicaDisplayTransferSubmission> transfers;
    WexorNativeGame::WexorPicaDisplayTransferSubmission scanout = SyntheticTransfer(1000, 0);

    SyntheticWork& Draws(std::initializer_list<std::uint64_t> ids);
    SyntheticWork& FillsBefore(std::initializer_list<std::uint64_t> drawIds);
    SyntheticWork& TransfersAfter(std::initializer_list<std::uint64_t> drawIds);  // completion id 100 + draw id

    // Views of every plan in order, every fill and transfer, and the scanout.
    WexorNativeGame::WexorPicaVisualFrameViewSample Sample() const;
};

}  // namespace wexor::test
