#pragma once

// The room shadow shell service: once per game frame the lighting probe hands it the loaded rooms; each new
// room's models are copied from guest memory on the caller's thread and queued, and one background thread
// loads the room's shell from the renderer cache or parses, builds and caches it. `Capture` returns at once
// with an immutable snapshot of the shells that are ready.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>

#include "frelk/wexor/shadows/rooms/RoomShadowShellBuilder.h"
#include "game/environment/rooms/NativeLoadedRooms.h"
#include "runtime/guest/memory/MemoryBus.h"

namespace WexorNativeGame {

class NativeRoomShadowShells {
public:
    // The build step; tests pass one that blocks until its stop token fires. The product uses the
    // default, `BuildRoomShadowShell`.
    using BuildFunction = std::function<std::shared_ptr<const Frelk::RendererDuomar::RoomShadowShell>(
        std::uint64_t room_key, std::span<const Frelk::RendererDuomar::RoomShadowTriangle> triangles,
        std::uint32_t resolution, std::stop_token stop, bool interior)>;

    NativeRoomShadowShells();
    explicit NativeRoomShadowShells(BuildFunction build);
    ~NativeRoomShadowShells();
    NativeRoomShadowShells(const NativeRoomShadowShells&) = delete;
    NativeRoomShadowShells& operator=(const NativeRoomShadowShells&) = delete;

    // Null when disabled, with more than two rooms, or with none; the same snapshot object while nothing
    // changed.
    std::shared_ptr<const Frelk::RendererDuomar::RoomShadowShellScene> Capture(bool enabled, std::uint64_t scope,
                                                                               std::span<const NativeLoadedRoom> rooms,
                                                                               wexor::recomp::a32::MemoryBus& bus,
                                                                               std::uint32_t play);

private:
    struct Impl;
    BuildFunction build_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace WexorNativeGame
