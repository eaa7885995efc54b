// The camera blocks of the single-screen source port: the developer camera and the free camera at the
// entry of the game's camera update (0x2D84C4, and 0x2D84C8 after the game's own prologue), the camera
// zoom scalar at 0x23A930 and the field of view at 0x478EB8.
//
// The free camera runs the game's camera update in native stages: the dispatch pushes the update's
// prologue itself, moves SP to a work frame 256 bytes below the saved registers, calls the game's
// sub-steps one by one (each returns to 0x2D84C4, where the next stage runs) and ends with the update's
// epilogue, popping r4 to r11 and PC from the saved frame.

#include <bit>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "game/hooks/DevFreeCamera.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/hooks/dispatch/TopScreenSourcePortResume.h"
#include "game/topscreen/camera/TopScreenFreeCameraGuestUpdate.h"
#include "game/topscreen/runtimes/TopScreenVerifiedContracts.h"
#include "runtime/guest/cpu/A32CompareFlags.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorA32Window {

using namespace WexorNativeGame;
using wexor::recomp::a32::GuestState;

namespace {

constexpr std::uint32_t kCameraUpdate = 0x2D84C4;
constexpr std::uint32_t kCameraUpdateBody = 0x2D84C8;
constexpr std::uint32_t kCameraZoom = 0x23A930;
constexpr std::uint32_t kCameraFov = 0x478EB8;

// The game's camera sub-steps, one per stage.
constexpr std::uint32_t kCameraBaseStep = 0x2D06A0;
constexpr std::uint32_t kCameraEnvironmentStep = 0x330D84;
constexpr std::uint32_t kCameraCollisionStep = 0x3553FC;
constexpr std::uint32_t kCameraCommitStep = 0x4787E8;
constexpr std::uint32_t kCameraQuakeStep = 0x47BFF8;

// r4 to r11 and LR.
constexpr std::uint32_t kSavedFrameBytes = 36;

// The developer camera takes over the update when it is on and r1 is the owner's main camera; nullopt
// falls through to the free camera, false declines (a write failed after the view was resolved).
std::optional<bool> DeveloperCamera(SourcePortVisit& visit, NativeCandidateDispatchState& state) {
    DevFreeCamera* developer = state.freeCamera.get();
    if (developer == nullptr) {
        return std::nullopt;
    }
    {
        std::lock_guard<std::mutex> lock(developer->mutex);
        if (!developer->enabled) {
            return std::nullopt;
        }
    }
    NativeA32Memory& memory = *state.memory;
    GuestState& guest = visit.guest;
    const std::uint32_t camera = guest.r[1];
    std::uint32_t owner = 0;
    TopScreenCameraVec3 target;
    TopScreenCameraVec3 eye;
    if (!memory.Read32(camera + 0xD4, &owner) || owner == 0 || camera != owner + 0x364 ||
        !ReadVec3(memory, camera + 0x80, &target) || !ReadVec3(memory, camera + 0x8C, &eye)) {
        return std::nullopt;
    }
    const DevFreeCameraView view = developer->ResolveView(eye, target);
    if (!view.valid) {
        return std::nullopt;
    }
    const std::uint32_t angles = guest.r[0];
    if (!WriteVec3(memory, camera + 0x80, view.target) || !WriteVec3(memory, camera + 0x8C, view.eye) ||
        !WriteVec3(memory, camera + 0xA4, view.eye) || !WriteVec3(memory, owner + 0x1C4, view.target) ||
        !WriteVec3(memory, owner + 0x1B8, view.eye) || !WriteVec3(memory, owner + 0x1D0, {0.0f, 1.0f, 0.0f}) ||
        !memory.Write16(angles, static_cast<std::uint16_t>(view.pitch)) ||
        !memory.Write16(angles + 2, static_cast<std::uint16_t>(view.yaw)) || !memory.Write16(angles + 4, 0)) {
        return false;
    }
    if (!state.devFreeCameraAnnounced) {
        std::fprintf(stderr, "KESTROWE_DEV_FREECAM applied camera=0x%08X eye=%.1f,%.1f,%.1f\n", camera,
                     static_cast<double>(view.eye.x), static_cast<double>(view.eye.y), static_cast<double>(view.eye.z));
        state.devFreeCameraAnnounced = true;
    }
    return visit.Return();
}

bool ReadFovOwnership(NativeCandidateDispatchState& state, const GuestState& guest) {
    NativeA32Memory& memory = *state.memory;
    const std::uint32_t camera = guest.r[1];
    TopScreenCameraFovOwnershipInput input;
    std::uint16_t setting = 0;
    std::uint16_t value = 0;
    if (!memory.Read32(camera + 0xD4, &input.context) || !memory.Read16(camera + 0x18A, &setting) ||
        !memory.Read16(camera + 0x1AC, &value)) {
        return false;
    }
    input.cameraSetting = static_cast<std::int16_t>(setting);
    input.value = static_cast<std::int16_t>(value);
    const std::optional<std::uint32_t> address = ResolveTopScreenCameraFovOwnership(input);
    state.fovOwnership = {address.has_value(), address.value_or(0)};
    return true;
}

// The update's epilogue: r4 to r11 and PC popped from the saved frame, SP above it; false when the frame
// cannot be read (nothing changes then).
bool Epilogue(SourcePortVisit& visit, NativeCandidateDispatchState& state) {
    TopScreenFreeCameraGuestRuntime& runtime = state.freeCameraState;
    const std::uint32_t frame = runtime.stackTop;
    std::uint32_t words[9] = {};
    for (std::uint32_t index = 0; index < 9; ++index) {
        if (!state.memory->Read32(frame + 4 * index, &words[index])) {
            return false;
        }
    }
    for (std::uint32_t index = 0; index < 8; ++index) {
        visit.guest.r[4 + index] = words[index];
    }
    visit.guest.r[13] = frame + kSavedFrameBytes;
    ResetTopScreenFreeCameraGuestUpdate(runtime);
    state.freeCameraActive = runtime.owned != 0;
    return visit.GoTo(words[8]);
}

// A stage that failed inside the update: its message is kept, and the update ends as the game's own
// epilogue would end it, so the guest returns from the camera update with its registers and stack.
bool AbandonUpdate(SourcePortVisit& visit, NativeCandidateDispatchState& state, const std::string& error) {
    state.freeCameraError = error;
    if (Epilogue(visit, state)) {
        return true;
    }
    ResetTopScreenFreeCameraGuestUpdate(state.freeCameraState);
    state.freeCameraActive = false;
    return false;
}

bool CallStep(SourcePortVisit& visit, std::uint32_t step, std::uint32_t r0, std::uint32_t r1, std::uint32_t r2) {
    visit.guest.r[0] = r0;
    visit.guest.r[1] = r1;
    visit.guest.r[2] = r2;
    visit.guest.r[14] = kCameraUpdate;
    return visit.GoTo(step);
}

bool BeginFreeCamera(SourcePortVisit& visit, NativeCandidateDispatchState& state) {
    NativeA32Memory& memory = *state.memory;
    GuestState& guest = visit.guest;
    TopScreenFreeCameraGuestRuntime& runtime = state.freeCameraState;
    ++state.cameraUpdateCalls;
    const DuomarRecomp::Input::AxisInputSample sample = state.freeCameraAxis.Consume();
    const bool prologue = visit.pc == kCameraUpdate;
    const std::uint32_t sp = guest.r[13];
    const std::uint32_t frame = prologue ? sp - kSavedFrameBytes : sp;
    bool active = false;
    std::string error;
    if (!BeginTopScreenFreeCameraGuestUpdate(memory, guest.r[0], guest.r[1], frame, sample.x, sample.y,
                                             sample.relative ? 1 : 0, &runtime, &active, &error)) {
        state.freeCameraError = error;
        ResetTopScreenFreeCameraGuestUpdate(runtime);
        state.freeCameraActive = false;
        return false;
    }
    state.freeCameraActive = active;
    state.cameraActiveCalls += active ? 1 : 0;
    if (!active) {
        return false;
    }
    if (prologue) {
        for (std::uint32_t index = 0; index < 9; ++index) {
            const std::uint32_t value = index < 8 ? guest.r[4 + index] : guest.r[14];
            if (!memory.Write32(frame + 4 * index, value)) {
                state.freeCameraError = "TopScreen camera frame is not writable";
                ResetTopScreenFreeCameraGuestUpdate(runtime);
                state.freeCameraActive = false;
                return false;
            }
        }
    }
    guest.r[13] = runtime.scratch;
    return CallStep(visit, kCameraBaseStep, runtime.camera, 0, 0);
}

// Stages 1 to 5; nullopt for a stage outside them.
std::optional<bool> ContinueFreeCamera(SourcePortVisit& visit, NativeCandidateDispatchState& state) {
    NativeA32Memory& memory = *state.memory;
    GuestState& guest = visit.guest;
    TopScreenFreeCameraGuestRuntime& runtime = state.freeCameraState;
    std::string error;
    switch (runtime.phase) {
        case 1:
            if (!ApplyTopScreenFreeCameraEnvironment(memory, runtime, &error)) {
                return AbandonUpdate(visit, state, error);
            }
            return CallStep(visit, kCameraEnvironmentStep, 0, 0, 0);
        case 2:
            if (!PrepareTopScreenFreeCameraCollision(memory, runtime, &error)) {
                return AbandonUpdate(visit, state, error);
            }
            if (runtime.player == 0) {
                return Epilogue(visit, state);
            }
            return CallStep(visit, kCameraCollisionStep, runtime.camera, runtime.scratch + 32, runtime.scratch + 48);
        case 3:
            if (!CommitTopScreenFreeCameraCollision(memory, runtime, &error)) {
                return AbandonUpdate(visit, state, error);
            }
            return CallStep(visit, kCameraCommitStep, runtime.camera, runtime.scratch + 96, 0);
        case 4: {
            std::uint32_t quakeWord = 0;
            std::uint8_t quakeByte = 0;
            if (!ApplyTopScreenFreeCameraQuake(memory, runtime, guest.r[0] != 0, &error)) {
                return AbandonUpdate(visit, state, error);
            }
            const std::uint32_t target = runtime.player;
            if (!memory.Read32(target + 124, &quakeWord) || !memory.Read8(target + 129, &quakeByte)) {
                return AbandonUpdate(visit, state, "TopScreen camera cannot read the camera target");
            }
            return CallStep(visit, kCameraQuakeStep, runtime.context + 2712, quakeWord, quakeByte);
        }
        case 5:
            if (!ApplyTopScreenFreeCameraData(memory, runtime, static_cast<std::int16_t>(guest.r[0] & 0xFFFF),
                                              &error)) {
                return AbandonUpdate(visit, state, error);
            }
            return Epilogue(visit, state);
        default:
            return std::nullopt;
    }
}

bool FreeCamera(SourcePortVisit& visit, NativeCandidateDispatchState& state) {
    const bool updateEntry = visit.pc == kCameraUpdate && state.freeCameraState.phase == 0;
    if (updateEntry) {
        if (const std::optional<bool> handled = DeveloperCamera(visit, state)) {
            return *handled;
        }
        if (!ReadFovOwnership(state, visit.guest)) {
            return false;
        }
    }
    if (state.freeCameraState.enabled == 0) {
        state.freeCameraActive = false;
        return false;
    }
    if (state.freeCameraState.phase == 0) {
        return BeginFreeCamera(visit, state);
    }
    return ContinueFreeCamera(visit, state).value_or(false);
}

// 0x23A930: the camera's normal-mode scalar scaled by the zoom, and the branch the game's code takes next.
bool CameraZoom(SourcePortVisit& visit, NativeCandidateDispatchState& state) {
    if (state.freeCameraState.zoomActive == 0) {
        return false;
    }
    NativeA32Memory& memory = *state.memory;
    GuestState& guest = visit.guest;
    std::uint16_t half = 0;
    if (!memory.Read16(guest.r[5] + 0x2A, &half)) {
        return false;
    }
    const auto [original, scaled] =
        ResolveTopScreenCameraNormal1Scalar(guest.vfp[0], state.freeCameraState.zoomPercent);
    if (!memory.Write32(guest.r[4] + 0x124, original) || !memory.Write32(guest.r[13] + 0x60, scaled)) {
        return false;
    }
    ++state.cameraNormal1Calls;
    guest.vfp[0] = scaled;
    const auto value = static_cast<std::int32_t>(static_cast<std::int16_t>(half));
    guest.r[0] = static_cast<std::uint32_t>(value);
    // The flags of CMP r0, #0: N and Z from r0, C set, V clear; a positive r0 goes on to test r9 the same way.
    std::uint32_t resume = 0x23A94C;
    std::uint32_t tested = guest.r[0];
    if (value >= 1) {
        tested = guest.r[9];
        resume = guest.r[9] == 0 ? 0x23A974 : 0x23A94C;
    }
    wexor::recomp::a32::SetCompareFlags(guest, tested, 0);
    return visit.GoTo(resume);
}

// 0x478EB8: the field of view of the camera update the free camera owns.
bool CameraFov(SourcePortVisit& visit, NativeCandidateDispatchState& state) {
    const std::uint32_t address = visit.guest.r[4] + 16;
    std::uint32_t bits = 0;
    if (!state.fovOwnership.active || state.fovOwnership.address != address || !state.memory->Read32(address, &bits)) {
        return false;
    }
    const float degrees =
        ResolveTopScreenCameraFovDegrees(std::bit_cast<float>(bits), state.freeCameraState.fovPercent);
    visit.guest.vfp[16] = std::bit_cast<std::uint32_t>(degrees);
    return visit.GoTo(visit.pc + 4);
}

}  // namespace

bool ExecuteTopScreenCameraBlock(SourcePortVisit visit, NativeCandidateDispatchState& state) {
    switch (visit.pc) {
        case kCameraUpdate:
        case kCameraUpdateBody:
            return FreeCamera(visit, state);
        case kCameraZoom:
            return CameraZoom(visit, state);
        case kCameraFov:
            return CameraFov(visit, state);
        default:
            return false;
    }
}

}  // namespace WexorA32Window
