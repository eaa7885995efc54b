#pragma once

// The hand-authored catalog of fixed light sources the game does not light itself: per room of a scene,
// keyed by the room's fingerprint so that an entry applies only to the room build it was authored for.
// A catalog is parsed once, never changed and shared as a pointer to const; one bad entry rejects the
// whole file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "game/environment/rooms/NativeLoadedRooms.h"
#include "runtime/pica/frontend/PicaSceneLightSnapshots.h"

namespace Frelk::RendererDuomar {
class PicaSurfaceEmissionRegistry;
}

namespace WexorNativeGame {

enum class NativeStaticEmitterCategory : std::uint8_t {
    FireLava = 0,
    WindowLamp = 1,
    LightShaft = 2,
    MagicGlow = 3,
    Lamp = 4,
    Doorway = 5,
};

struct NativeStaticEmitter {
    std::array<float, 3> position{};
    std::array<float, 3> colour{};  // each 0..1
    float radius = 0.0f;            // (0, 100000]
    float gain = 0.0f;              // [0, 4]
    NativeStaticEmitterCategory category = NativeStaticEmitterCategory::FireLava;
    std::array<std::uint64_t, 2> surfaces{};  // surface identities in file order; 0 marks an empty slot
};

class NativeStaticEmitterCatalog {
public:
    using Key = std::tuple<std::uint16_t, std::int32_t, std::uint64_t>;  // scene, room, fingerprint

    // Null with the message in *error (when given) on any fault.
    static std::shared_ptr<const NativeStaticEmitterCatalog> Parse(std::string_view text, std::string* error);
    // As Parse, the message prefixed with the path.
    static std::shared_ptr<const NativeStaticEmitterCatalog> LoadFile(const std::filesystem::path& path,
                                                                      std::string* error);
    // The file named by KESTROWE_SCENE_LIGHT_CATALOG, with one line on standard error saying whether it
    // loaded; null and silent when the variable is unset or empty.
    static std::shared_ptr<const NativeStaticEmitterCatalog> FromEnvironment();

    // The room's emitters; empty when the catalog has no such entry.
    std::span<const NativeStaticEmitter> Room(std::uint16_t scene, std::int32_t room, std::uint64_t fingerprint) const;

    std::map<Key, std::vector<NativeStaticEmitter>> rooms;
    std::size_t emitterCount = 0;
};

// Appends a group 3 point light for every catalog emitter of the loaded rooms. With a registry, an
// emitter tied to surfaces dims with their strength, and the registry is told to follow exactly the
// surfaces seen in this call.
void CaptureStaticEmitters(const NativeStaticEmitterCatalog& catalog, std::uint16_t scene,
                           std::span<const NativeLoadedRoom> rooms,
                           std::vector<Frelk::RendererDuomar::PicaScenePointLight>& out,
                           Frelk::RendererDuomar::PicaSurfaceEmissionRegistry* registry);

}  // namespace WexorNativeGame
