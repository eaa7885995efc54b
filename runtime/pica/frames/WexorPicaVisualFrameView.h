#pragma once

// A finished visual frame seen as it is, without interpolation, and the texture copies a frame or a draw
// plan reads. The view points into the frame and stays valid only while the frame is unchanged; the
// collectors append, so callers can gather the copies of several frames and plans into one pinned set.

#include <vector>

#include "frelk/interfaces/PicaRenderTypes.h"
#include "runtime/pica/frames/WexorPicaVisualFrame.h"
#include "runtime/pica/frames/WexorPicaVisualFrameViewSample.h"
#include "runtime/pica/plan/WexorPicaVulkanDrawPlan.h"

namespace WexorNativeGame {

// Fills the sample with every draw, fill and transfer of the frame, none replaced, counters zero. With
// skipDependencyWork the work the frame's dependency flush already ran is left out. Returns whether the
// frame has draws at all, also when all of them were skipped.
bool ViewWexorPicaVisualFrame(const WexorPicaVisualFrame& frame, WexorPicaVisualFrameViewSample& sample,
                              bool skipDependencyWork);

// Appends the copy references of every texture binding of the plan, bindings in order.
void CollectWexorPicaPlanCopyReferences(const WexorPicaVulkanDrawPlan& plan,
                                        std::vector<Frelk::RendererDuomar::PicaTextureCopyReference>& references);
// Appends the copy references of every plan of the frame, plans in order.
void CollectWexorPicaFrameCopyReferences(const WexorPicaVisualFrame& frame,
                                         std::vector<Frelk::RendererDuomar::PicaTextureCopyReference>& references);

}  // namespace WexorNativeGame
