#pragma once

// Building a draw plan from one captured draw: the shaders are generated or taken from the shader source
// cache, the vertex loaders become Vulkan bindings and attributes (plus one per-instance binding of the
// fixed attribute values, which every unused input reads as (0, 0, 0, 1)), the snapshots become the
// plan's byte buffers and the textures get content identities. After this nothing refers to guest memory.
//
// Both builders run one algorithm and differ only in how payloads reach the plan: the consuming form moves
// the snapshots' shared buffers, vectors and copy references out of the submission (leaving them empty),
// the other shares or copies them and leaves the submission untouched. Each returns false with exactly one
// message in *error (when not null) at the first failure; the plan is then partly filled, holds nothing of
// an earlier plan, and must not be drawn. The failures are the guest's state (a geometry stage, a loader
// past its stride, a missing snapshot, a framebuffer of size 0), so a caller skips the draw rather than
// ending the run. `cache` may be null: every shader is then generated and the plan owns its texts.

#include <cstdint>
#include <string>

#include "runtime/pica/plan/WexorPicaVulkanDrawPlan.h"
#include "runtime/pica/plan/WexorPicaVulkanShaderSourceCache.h"
#include "runtime/pica/submission/WexorPicaDrawSubmission.h"

namespace WexorNativeGame {

struct WexorPicaKeptPlanHead;

// The plan a build fills: a used one is reset first, so that nothing of an earlier plan stays; a new one,
// every member at its default (as the scheduler's capture hands it out), already holds nothing and is not
// reset again.
enum class WexorPicaPlanStart : std::uint8_t { Used, New };

bool BuildWexorPicaVulkanDrawPlanAndConsumeResources(WexorPicaDrawSubmission& submission, WexorPicaVulkanDrawPlan& plan,
                                                     std::string* error, WexorPicaVulkanShaderSourceCache* cache,
                                                     WexorPicaPlanStart start = WexorPicaPlanStart::Used);

// The consuming build of a draw whose last build's head `kept` holds (see WexorPicaDrawPlanHeadMemo.h):
// the plan, message and cache counts are those of the build above; `kept` then holds this build's head,
// or nothing when it was refused or had to generate a shader.
bool BuildWexorPicaVulkanDrawPlanAndConsumeResources(WexorPicaDrawSubmission& submission, WexorPicaVulkanDrawPlan& plan,
                                                     std::string* error, WexorPicaVulkanShaderSourceCache* cache,
                                                     WexorPicaKeptPlanHead& kept,
                                                     WexorPicaPlanStart start = WexorPicaPlanStart::Used);

bool BuildWexorPicaVulkanDrawPlan(const WexorPicaDrawSubmission& submission, WexorPicaVulkanDrawPlan& plan,
                                  std::string* error, WexorPicaVulkanShaderSourceCache* cache);

// The same steps without any of the draw's data, for a backend that prepares the draw's pipeline before
// the data exists: identity, fragment features, shaders, header, decoded state, index scalars, and the
// bindings (numbers, strides, input rates) and attributes exactly as the draw plan has them, with the
// same checks and messages. No snapshot is needed or read; loader bindings hold no bytes, address or
// identity, the index data stays empty, no geometry contract is computed and no texture is bound.
bool BuildWexorPicaVulkanPipelinePlan(const WexorPicaDrawSubmission& submission, WexorPicaVulkanDrawPlan& plan,
                                      std::string* error, WexorPicaVulkanShaderSourceCache* cache);

}  // namespace WexorNativeGame
