#pragma once

// The localized strip under the single-screen file-select page of the pause menu, shown while the game's
// file-select view is active; its texture is stored upside down, so it is sampled flipped.

#include <cstddef>
#include <string>
#include <vector>

#include "game/topscreen/hud/TopScreenHudPrimitive.h"
#include "game/ui_model/UiPrimitive.h"

namespace WexorNativeGame {

class NativeA32Memory;

struct TopScreenFileSelectStripGeometry {
    // Both set from the builder's argument; the append needs both.
    bool visible = false;
    bool active = false;
    TopScreenHudPoint position{};
    TopScreenHudPoint size{};
    TopScreenHudPoint atlas_position{};
    TopScreenHudPoint atlas_size{};
};

TopScreenFileSelectStripGeometry BuildTopScreenFileSelectStripGeometry(bool active);

// Active with a scene record, pause state 4 and both alternate bytes set.
bool ReadTopScreenFileSelectStripActive(NativeA32Memory& memory, bool* out, std::string* error);

std::size_t AppendTopScreenFileSelectStripPresentation(const TopScreenFileSelectStripGeometry& geometry,
                                                       const wexor::ui::UiTextureIdentity& texture,
                                                       std::vector<wexor::ui::UiPrimitive>& primitives);

}  // namespace WexorNativeGame
