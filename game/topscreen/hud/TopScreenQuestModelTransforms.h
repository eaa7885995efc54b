#pragma once

// The Quest page's models in the single-screen layout: a region of a model renderer's quads moved as one
// group onto a target, the main model parked and the child models moved into the HUD's B-button slot when
// the page is submitted, and the draw model moved once between two submits.

#include <cstdint>
#include <string>

namespace WexorNativeGame {

class NativeA32Memory;
struct TopScreenPauseProjectionState;
struct TopScreenUiConfig;

struct TopScreenModelRegionTransform {
    float min_x = 0.0f;
    float max_x = 0.0f;
    float min_y = 0.0f;
    float target_x = 0.0f;
    float target_y = 0.0f;
    float scale = 1.0f;
};

struct TopScreenModelRegionStats {
    bool valid = false;
    std::uint32_t quads = 0;
    std::uint32_t selected = 0;
    std::uint32_t vertices_moved = 0;
};

struct TopScreenQuestModelTransformStats {
    std::uint32_t main_moved = 0;
    std::uint32_t children_seen = 0;
    std::uint32_t children_moved = 0;
    std::uint32_t draw_moved = 0;
};

// The quads whose screen centre (translation plus vertex mean) lies inside the region keep their shape,
// are scaled about their common centre and land on the target. A renderer of 0, a quad count outside
// 1..255 or a missing stream changes nothing and succeeds.
bool TransformTopScreenModelRegion(NativeA32Memory& memory, std::uint32_t renderer,
                                   const TopScreenModelRegionTransform& transform, TopScreenModelRegionStats* stats,
                                   std::string* error);

bool ApplyTopScreenQuestSubmitModelTransforms(NativeA32Memory& memory, const TopScreenUiConfig& config,
                                              TopScreenQuestModelTransformStats* stats, std::string* error);

// Runs only while `projection.model_adjusted` is clear and sets it once the model has been moved.
bool ApplyTopScreenQuestDrawModelTransform(NativeA32Memory& memory, std::uint32_t scene,
                                           const TopScreenUiConfig& config, TopScreenPauseProjectionState& projection,
                                           TopScreenQuestModelTransformStats* stats, std::string* error);

}  // namespace WexorNativeGame
