#pragma once

// Whether the single-screen HUD may be drawn this frame, and whether the game's Quest page draw is
// suppressed, decided from the game's scene, pause and player state in guest memory. A failed read keeps
// the gate closed and names what could not be read.

#include <cstdint>
#include <string>

namespace WexorNativeGame {

class NativeA32Memory;

struct TopScreenHudCompositorGate {
    bool open = false;  // the HUD may be drawn
};

// The gate starts closed; it opens only in a running play scene with nothing else on screen and the player
// neither hidden nor in a cutscene.
bool ReadTopScreenHudCompositorGate(NativeA32Memory& memory, TopScreenHudCompositorGate* out, std::string* error);

// Whether the player at `player` in the scene `scene` counts as being in a cutscene: the scene's own
// cutscene byte, else the game's player predicate.
bool ReadTopScreenGameplayInCutsceneMode(NativeA32Memory& memory, std::uint32_t scene, std::uint32_t player, bool* out,
                                         std::string* error);

// Suppressed while a pause page is open, and, when `useSceneGate`, while the runtime scene gate byte is set.
bool ReadTopScreenQuestPageDrawSuppressed(NativeA32Memory& memory, bool useSceneGate, bool* out, std::string* error);

}  // namespace WexorNativeGame
