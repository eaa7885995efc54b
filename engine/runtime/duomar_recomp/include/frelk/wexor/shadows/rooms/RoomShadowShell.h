#pragma once
// The room shadow shell as the renderer holds it: the welded mesh of one game room with, for an interior
// room, one 64-bit mask per triangle whose bit l removes the triangle from the sun's shadow map while the
// light falls in sector l. A sealed shell never changes; the room-shadow worker, the cache and the shadow
// pass share it through pointers. Its file ("RSSH", version 3, ending in an FNV-1a checksum that is also
// the shell's digest) lives in the cache folder "shadow-shells"; every size read from a file is bounded
// before anything is allocated, and a bad or stale file is simply not loaded (null), never thrown.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frelk/wexor/shadows/VirtualShadowCaster.h"

namespace Frelk::RendererDuomar {

inline constexpr std::uint32_t kRoomShadowShellVersion = 3;
inline constexpr std::uint32_t kRoomShadowSectorCount = 64;
inline constexpr std::uint32_t kRoomShadowShellResolution = 512;  // the only resolution the cache loads
inline constexpr std::uint32_t kRoomShadowShellMinResolution = 8;
inline constexpr std::uint32_t kRoomShadowShellMaxResolution = 2048;
inline constexpr std::size_t kRoomShadowShellMaxTriangles = 500'000;
inline constexpr std::size_t kRoomShadowShellMaxPositions = 1'500'000;
inline constexpr float kRoomShadowShellMaxCoordinate = 100'000'000.0f;
inline constexpr std::size_t kRoomShadowShellHeaderBytes = 40;
// 48 + 12 x 1,500,000 + 20 x 500,000.
inline constexpr std::size_t kRoomShadowShellMaxFileBytes = 28'000'048;

struct RoomShadowShell {
    std::uint64_t room_key = 0;
    std::uint64_t digest = 0;  // the checksum ending the shell's encoding; set when sealed or decoded
    std::uint32_t resolution = 0;
    bool interior = false;  // false: an exterior shell, every mask 0
    std::vector<std::array<float, 3>> positions;
    std::vector<std::uint32_t> indices;       // three per triangle
    std::vector<std::uint64_t> sector_masks;  // one per triangle
    std::array<float, 3> bounds_min{};
    std::array<float, 3> bounds_max{};
    bool has_bounds = false;
};

struct RoomShadowShellInstance {
    std::uint64_t room_key = 0;
    std::shared_ptr<const RoomShadowShell> shell;  // null while not built or loaded
    bool interior = false;
};

// The rooms whose shells a frame draws, as the room-shadow service publishes them.
struct RoomShadowShellScene {
    std::uint64_t identity = 0;
    std::vector<RoomShadowShellInstance> instances;

    // At least one instance, and every instance holds the shell of its own room key and variant.
    bool Ready() const;
};

// What the shadow pass uploads: one vertex per index, with the owning triangle's mask split into two
// words, low word first.
struct RoomShadowShellVertex {
    std::array<float, 3> position{};
    std::array<std::uint32_t, 2> mask{};
};
static_assert(sizeof(RoomShadowShellVertex) == 20);
static_assert(offsetof(RoomShadowShellVertex, mask) == 12);

// The file bytes, or empty when the shell breaks a validity rule.
std::vector<std::uint8_t> EncodeRoomShadowShell(const RoomShadowShell& shell);

// A new shell from file bytes written for `room_key` and that variant, or null; never throws for bad bytes.
std::shared_ptr<RoomShadowShell> DecodeRoomShadowShell(std::span<const std::uint8_t> bytes, std::uint64_t room_key,
                                                       bool interior);

// <cache>/shadow-shells/<key as 16 hex digits>[-exterior].bin
std::filesystem::path RoomShadowShellPath(const std::filesystem::path& cache_directory, std::uint64_t room_key,
                                          bool interior);

// The cached shell of that room and variant, or null when there is none, it is damaged or stale (another
// key, variant, version or a resolution other than 512): the caller then rebuilds.
std::shared_ptr<RoomShadowShell> LoadRoomShadowShell(const std::filesystem::path& cache_directory,
                                                     std::uint64_t room_key, bool interior);

// Writes the shell atomically (readers see the old or the new file). On failure the message goes to
// `error` when given: "cache directory is empty", "invalid shell mesh" or the atomic writer's.
bool SaveRoomShadowShell(const std::filesystem::path& cache_directory, const RoomShadowShell& shell,
                         std::string* error);

// A non-indexed triangle list; empty for an invalid shell.
std::vector<RoomShadowShellVertex> RoomShadowShellVertices(const RoomShadowShell& shell);

// GLSL 450: inputs 0 position_world (vec3) and 1 shell_mask (uvec2); uniform block ShadowTransform at set 0,
// binding 30; push block ShadowPage {vec4 scale_offset; uint sector;}. A vertex whose triangle's mask has
// the page's sector bit goes to clip (0, 0, 0, 1), so the masked triangle collapses.
std::string_view RoomShadowShellVertexShader();

// The shell as a caster of the virtual shadow map cache: its content identity follows the digest, the
// light's sector and the pass's context value, so a cached page is reused only while all three stay.
VirtualShadowCaster RoomShadowCaster(const RoomShadowShell& shell, std::uint32_t sector, std::uint64_t context);

}  // namespace Frelk::RendererDuomar
