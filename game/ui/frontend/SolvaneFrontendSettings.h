#pragma once

// The Oxbrim front end's game-side services as the guest refresh uses them: the player's front-end
// settings kept in step with the running game, and the screen probe that switches the game between its
// single and dual screen presentation. Nothing sets them up in this build (no manifest section is read),
// so the settings send nothing to the game and the probe never changes the presentation.

#include <cstdint>
#include <filesystem>

namespace WexorNativeGame {
class NativeA32Process;
}

namespace SolvaneFrontend {

class Settings {
public:
    // Reads the front end's part of the process manifest and the player's saved settings. This build reads
    // neither, so there is nothing to apply; nothing is thrown.
    void Initialize(const std::filesystem::path& manifestPath);
    // One synchronisation step with the running game (main thread, between guest runs).
    void Apply(WexorNativeGame::NativeA32Process& process);
};

// The process-wide settings, made on first use.
Settings& Current();

class OxbrimScreenProbe {
public:
    // Finds the game's screen-mode functions named in the process manifest. This build reads no manifest
    // section for them, so the probe stays unbound.
    void Initialize(const std::filesystem::path& manifestPath);
    // True when the game's screen presentation changed this refresh.
    bool Apply(WexorNativeGame::NativeA32Process& process, std::uint64_t frameNumber);
};

extern OxbrimScreenProbe NativeScreenProbe;

}  // namespace SolvaneFrontend
