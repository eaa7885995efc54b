#pragma once

// Visual replay states for the codec's tests: plans whose every stored field holds a recognisable value,
// lighting tables and scene-light snapshots to share between plans, and a comparison of everything a
// plan record stores.

#include <cstdint>
#include <memory>

#include "runtime/pica/presentation/WexorPicaVisualReplayState.h"

namespace wexor::test {

// Tables whose words follow `seed`, with their identity set.
std::shared_ptr<const WexorNativeGame::WexorPicaLightingLutState> ReplayLightingLuts(std::uint32_t seed);

std::shared_ptr<const Frelk::RendererDuomar::PicaScenePointLights> ReplayPointLights(std::uint32_t count,
                                                                                     std::uint64_t first_identity);
std::shared_ptr<const Frelk::RendererDuomar::PicaSceneDirectionalLights> ReplayDirectionalLights(std::uint32_t count);

// A plan with every stored field set from `seed`: layout, uniforms, draw state, two vertex bindings, an
// index buffer, one texture, three native lights and a world-to-view transform; no table and no snapshot.
WexorNativeGame::WexorPicaVulkanDrawPlan ReplayPlan(std::uint64_t submission_id, std::uint32_t seed);

// Pending work with shared tables and snapshots, residuals, both frames, the ready flag and two top-screen
// transfers.
WexorNativeGame::WexorPicaVisualReplayState RichReplayState();

// One pending plan with a point-light snapshot and one frame holding a plan that shares it: small enough
// to cut at every byte.
WexorNativeGame::WexorPicaVisualReplayState SmallReplayState();

// Every field a plan record stores, compared with gtest expectations.
void ExpectStoredPlanEqual(const WexorNativeGame::WexorPicaVulkanDrawPlan& expected,
                           const WexorNativeGame::WexorPicaVulkanDrawPlan& actual);

}  // namespace wexor::test
