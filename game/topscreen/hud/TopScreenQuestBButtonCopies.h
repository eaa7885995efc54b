#pragma once

// The Quest page's B-button quads in the single-screen layout: those near the HUD's B-button slot are
// copied out of the game's two renderers for native drawing and parked in guest memory, and the copies are
// turned into UI primitives by the top-screen presentation.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "game/ui_model/UiPrimitive.h"

namespace WexorNativeGame {

class NativeA32Memory;
struct TopScreenUiConfig;

struct TopScreenQuestCopiedQuad {
    std::array<std::array<float, 2>, 4> positions{};  // screen space
    std::array<std::array<float, 2>, 4> uvs{};
    std::array<float, 4> color{};  // RGBA of the first vertex
    std::uint32_t source = 0;      // 0 the main renderer, 1 the child renderer
};

// Empties `copies` and refills it; quads parked before a failure stay parked.
bool CaptureTopScreenQuestBButtonCopies(NativeA32Memory& memory, const TopScreenUiConfig& config,
                                        std::vector<TopScreenQuestCopiedQuad>* copies, std::string* error);

// One primitive per copy whose source texture is not empty; returns the number appended.
std::size_t AppendTopScreenQuestBButtonCopiesPresentation(const std::vector<TopScreenQuestCopiedQuad>& copies,
                                                          const wexor::ui::UiTextureIdentity& mainTexture,
                                                          const wexor::ui::UiTextureIdentity& childTexture,
                                                          std::vector<wexor::ui::UiPrimitive>& primitives);

}  // namespace WexorNativeGame
