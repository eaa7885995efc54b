#pragma once
// Building a room shadow shell from a room's triangles, off the render thread: weld them into an indexed
// mesh and, for an interior room, find the room's enclosed space on a grid of 12-unit cells (a
// morphological closing whose radius is chosen by the growth of the enclosed volume), then trace from every
// triangle towards each of the 64 sector directions; a triangle that sees out of the room in a sector gets
// that sector's bit, which keeps it out of the sun's shadow map there. Every failure (too many triangles,
// a bad coordinate or resolution, a grid beyond 2^26 cells, more than 2^27 surface samples or 2^29 trace
// steps, a stop request) gives null. The grid (7 bytes a cell, up to 448 MiB) and its queue are
// allocated inside the build and an allocation failure there is a null result too.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <stop_token>

#include "frelk/wexor/shadows/rooms/RoomShadowShell.h"

namespace Frelk::RendererDuomar {

struct RoomShadowTriangle {
    std::array<std::array<float, 3>, 3> vertices{};
    bool material_flag = false;  // carried from the room's material; the build does not read it
    bool excluded = false;
    std::uint8_t kind = 0;  // only kind 1 enters the shell
};

// Counters of one build; written on every return when the caller passes a record.
struct RoomInteriorSunStats {
    std::uint64_t voxels = 0;           // nx x ny x nz
    std::uint64_t peak_grid_bytes = 0;  // 7 x voxels
    std::uint64_t surface_samples = 0;
    std::uint64_t trace_steps = 0;
    std::uint64_t interior_voxels = 0;
    std::uint32_t closing_steps = 0;  // the chosen closing radius in cells, 0 when none was chosen
};

// The 64 sector directions, unit vectors on a golden-angle spiral over the upper hemisphere; bit i of a
// mask always means entry i. Built once, never changed.
const std::array<std::array<float, 3>, 64>& RoomShadowDirections();

// The entry nearest `direction` (greatest dot product); ties keep the lower index, all-NaN gives 0.
std::uint32_t RoomShadowSector(const std::array<float, 3>& direction);

std::shared_ptr<const RoomShadowShell> BuildRoomShadowShell(std::uint64_t room_key,
                                                            std::span<const RoomShadowTriangle> triangles,
                                                            std::uint32_t resolution, std::stop_token stop,
                                                            bool interior, RoomInteriorSunStats* stats);

// A shell from masks traced earlier (one per kept triangle, all zero for an exterior shell), or null.
std::shared_ptr<const RoomShadowShell> AssembleRoomShadowShell(std::uint64_t room_key,
                                                               std::span<const RoomShadowTriangle> triangles,
                                                               std::span<const std::uint64_t> masks,
                                                               std::uint32_t resolution, bool interior);

}  // namespace Frelk::RendererDuomar
