/*
 * Runs the free camera inside the game's own camera update, reading and writing the guest's
 * camera, context and hero records. One update passes through begin, environment, collision
 * preparation, collision commit, quake and camera data, and the phase in the shared record makes
 * each step refuse to run out of turn. Target and eye travel between steps through a scratch area
 * below the guest stack top. The steps after begin advance the phase only at their end, so a
 * failed one leaves it unchanged, and the reset is what abandons such an update.
 */
#include "game/topscreen/camera/TopScreenFreeCameraGuestUpdate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <initializer_list>

#include "runtime/guest/common/ErrorText.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kGameplayWordA = 0x00588E3C;
constexpr std::uint32_t kGameplayWordB = 0x00587958;
constexpr std::uint32_t kGameplayWordC = 0x00587960;
constexpr std::uint32_t kChildWord = 0x0058795C;
constexpr std::uint32_t kYawFlagByte = 0x00587966;
constexpr std::uint32_t kCollisionFlagByte = 0x004FC648;
// Layout used here, by offset: 32 orbit target, 48 orbit eye, 96 quake target offset, 108 quake
// eye offset, 124 quake FOV offset.
constexpr std::uint32_t kScratchBytes = 256;

// Camera record offsets.
constexpr std::uint32_t kCameraTarget = 128;
constexpr std::uint32_t kCameraEye = 140;
constexpr std::uint32_t kCameraEyeCopy = 164;
constexpr std::uint32_t kCameraContext = 212;
constexpr std::uint32_t kCameraPlayer = 216;
constexpr std::uint32_t kCameraHeroCopy = 220;
// Three halfwords that end where the pitch field begins, so the triple at 380 and the one at 386
// are adjacent and do not overlap.
constexpr std::uint32_t kCameraAngles = 380;
constexpr std::uint32_t kCameraPitch = 386;
constexpr std::uint32_t kCameraYaw = 388;
constexpr std::uint32_t kCameraValue = 392;
constexpr std::uint32_t kCameraSetting = 394;
constexpr std::uint32_t kCameraDataIndex = 400;
constexpr std::uint32_t kCameraFlags2 = 404;
constexpr std::uint32_t kCameraFlags = 410;
constexpr std::uint32_t kCameraPreviousSetting = 412;
// Context record offsets.
constexpr std::uint32_t kContextValue = 260;
constexpr std::uint32_t kContextFov = 408;
constexpr std::uint32_t kContextEye = 440;
constexpr std::uint32_t kContextTarget = 452;
constexpr std::uint32_t kContextUp = 464;
constexpr std::uint32_t kContextLensX = 824;
constexpr std::uint32_t kContextLensY = 828;
constexpr std::uint32_t kContextLensScale = 860;
constexpr std::uint32_t kContextMainCamera = 868;
constexpr std::uint32_t kContextCameraData = 2712;
// Hero record offsets.
constexpr std::uint32_t kHeroPosition = 40;
constexpr std::uint32_t kHeroY = 44;
constexpr std::uint32_t kHeroWord = 124;
constexpr std::uint32_t kHeroKind = 129;
constexpr std::uint32_t kHeroFloor = 132;
constexpr std::uint32_t kHeroState = 5904;
constexpr std::uint32_t kHeroState2 = 5908;

constexpr float kTwoThirds = 0.6666667f;
// Kept in the halfword at camera + 404 while lens values are applied, so the neutral values are
// written back once and not in every update.
constexpr std::uint16_t kLensBit = 0x40;

// Guest floats are read as 32-bit words and reinterpreted bit for bit; a numeric cast would change
// the value.
bool ReadFloat(NativeA32Memory& memory, std::uint32_t address, float* out) {
    std::uint32_t bits = 0;
    if (!memory.Read32(address, &bits)) {
        return false;
    }
    *out = std::bit_cast<float>(bits);
    return true;
}

bool WriteFloat(NativeA32Memory& memory, std::uint32_t address, float value) {
    return memory.Write32(address, std::bit_cast<std::uint32_t>(value));
}

// Takes pairs of address and byte count. Callers test all their targets through it before the
// first write, so that a bad address is found while the guest records are still unchanged.
bool Writable(NativeA32Memory& memory, std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> ranges) {
    return std::all_of(ranges.begin(), ranges.end(),
                       [&](const auto& range) { return memory.IsWritable(range.first, range.second); });
}

float Distance(const TopScreenCameraVec3& a, const TopScreenCameraVec3& b) {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    const float dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool ReadOwnershipInput(NativeA32Memory& memory, std::uint32_t camera, TopScreenFreeCameraOwnershipInput& input,
                        std::uint32_t* context, std::uint32_t* player, std::string* error) {
    std::uint32_t wordC = 0;
    std::uint16_t contextValue = 0;
    std::uint16_t cameraValue = 0;
    TopScreenCameraVec3 target;
    TopScreenCameraVec3 eye;
    // The order matters: the context pointer has to be read before the context value, whose
    // address is built from it, and the chain stops at the first read that fails.
    if (!memory.Read32(kGameplayWordA, &input.wordA) || !memory.Read32(kGameplayWordB, &input.wordB) ||
        !memory.Read32(kGameplayWordC, &wordC) || !memory.Read32(camera + kCameraContext, context) ||
        !memory.Read32(camera + kCameraPlayer, player) || !memory.Read16(*context + kContextValue, &contextValue) ||
        !memory.Read16(camera + kCameraValue, &cameraValue) ||
        !memory.Read16(camera + kCameraSetting, &input.cameraSetting) ||
        !memory.Read16(camera + kCameraPitch, &input.cameraPitch) ||
        !memory.Read16(camera + kCameraYaw, &input.cameraYaw) || !ReadVec3(memory, camera + kCameraTarget, &target) ||
        !ReadVec3(memory, camera + kCameraEye, &eye)) {
        return Fail(error, "cannot decode native TopScreen camera ownership state");
    }
    input.wordC = static_cast<std::int32_t>(wordC);
    input.contextValue = static_cast<std::int16_t>(contextValue);
    input.cameraValue = static_cast<std::int16_t>(cameraValue);
    // The main camera is embedded in the context record, so comparing addresses identifies it: a
    // context at 0x1000000 has its main camera at 0x1000364.
    input.mainCamera = camera == *context + kContextMainCamera ? 1 : 0;
    input.heroPresent = *player != 0 ? 1 : 0;
    input.distance = Distance(target, eye);
    // Without a hero both state words stay 0, so only the missing hero itself blocks, not stale
    // flags.
    if (*player != 0 && (!memory.Read32(*player + kHeroState, &input.heroState) ||
                         !memory.Read32(*player + kHeroState2, &input.heroState2))) {
        return Fail(error, "cannot decode native TopScreen player camera flags");
    }
    return true;
}

// One wobble of the lens. Strength times the x or y factor is the amplitude around 1.0, the angle
// step, divided by 3, is the advance per update in degrees, and the scale is written to the
// context as it is.
struct LensEffect {
    float strength = 0.0f;
    float angleStepDegrees = 0.0f;
    float xFactor = 0.0f;
    float yFactor = 0.0f;
    float scale = 0.0f;
};

// The lens effect of the highest-precedence flag bit; false when the camera's floats cannot be read.
bool ChooseLensEffect(NativeA32Memory& memory, std::uint32_t camera, std::uint16_t flags, LensEffect* effect) {
    // Bit 2 wins over bit 3, and both win over bit 1; the remaining case is the default effect.
    // These two share a strength from the camera record but divide it differently: 120 gives 2.0
    // for bit 2 and 1.5 for bit 3.
    if ((flags & 4) != 0 || (flags & 8) != 0) {
        std::uint16_t strength = 0;
        if (!memory.Read16(camera + 408, &strength)) {
            return false;
        }
        if ((flags & 4) != 0) {
            *effect = {static_cast<float>(strength) / 60.0f, 340.0f, -0.01f, 0.01f, 0.6f * kTwoThirds};
        } else {
            *effect = {static_cast<float>(strength) / 80.0f, -180.0f, -0.22f, 0.12f, 0.1f * kTwoThirds};
        }
        return true;
    }
    if ((flags & 2) != 0) {
        float depth = 0.0f;
        float far = 0.0f;
        float near = 0.0f;
        if (!ReadFloat(memory, camera + 296, &depth) || !ReadFloat(memory, camera + 348, &far) ||
            !ReadFloat(memory, camera + 144, &near)) {
            return false;
        }
        // Each half contributes up to 0.45 when its input is at most 1. A depth of 1 with a gap of
        // 300, capped at 150, gives 0.9, which then also sets the lens scale.
        const float l = depth * 0.45f + std::min(far - near, 150.0f) / 150.0f * 0.45f;
        *effect = {l, -37.0f, 0.09f, 0.09f, 0.08f * l * kTwoThirds};
        return true;
    }
    *effect = {1.0f, 300.0f, -0.01f, 0.01f, 0.6f * kTwoThirds};
    return true;
}

}  // namespace

bool ReadVec3(NativeA32Memory& memory, std::uint32_t address, TopScreenCameraVec3* out) {
    // Reads into a local first, so the caller's vector stays unchanged when any component cannot
    // be read.
    TopScreenCameraVec3 value;
    if (!ReadFloat(memory, address, &value.x) || !ReadFloat(memory, address + 4, &value.y) ||
        !ReadFloat(memory, address + 8, &value.z)) {
        return false;
    }
    *out = value;
    return true;
}

bool WriteVec3(NativeA32Memory& memory, std::uint32_t address, const TopScreenCameraVec3& value) {
    // All 12 bytes are checked before the first component is written, so a vector crossing into
    // unwritable memory is not left half updated.
    return memory.IsWritable(address, 12) && WriteFloat(memory, address, value.x) &&
           WriteFloat(memory, address + 4, value.y) && WriteFloat(memory, address + 8, value.z);
}

// Gathers the inputs, records them with the blockers, and decides ownership. A true return means
// only that the decision was made; `*owned` tells whether the remaining steps should run.
bool BeginTopScreenFreeCameraGuestUpdate(NativeA32Memory& memory, std::uint32_t anglesOutput, std::uint32_t camera,
                                         std::uint32_t stackTop, std::int16_t stickX, std::int16_t stickY,
                                         std::uint8_t digital, TopScreenFreeCameraGuestRuntime* runtime, bool* owned,
                                         std::string* error) {
    if (camera == 0 || anglesOutput == 0 || runtime == nullptr || owned == nullptr) {
        return Fail(error, "invalid TopScreen camera guest update arguments");
    }
    *owned = false;
    TopScreenFreeCameraOwnershipInput input;
    input.stickX = stickX;
    input.stickY = stickY;
    input.digital = digital;
    std::uint32_t context = 0;
    std::uint32_t player = 0;
    if (!ReadOwnershipInput(memory, camera, input, &context, &player, error)) {
        return false;
    }
    TopScreenFreeCameraGuestRuntime& r = *runtime;
    r.lastOwnershipInput = input;
    // Recorded even when the free camera is disabled, so the record shows what would block it. The
    // ownership update works out the same bits again for its decision.
    r.lastBlockers = ResolveTopScreenFreeCameraBlockers(input);
    r.anglesOutput = anglesOutput;
    r.camera = camera;
    r.context = context;
    r.player = player;
    r.stackTop = stackTop;
    r.scratch = stackTop - kScratchBytes;
    r.stickX = stickX;
    r.stickY = stickY;
    r.digital = digital;
    const bool isOwned = UpdateTopScreenFreeCameraOwnership(r, input);
    // Cleared before the scratch check, so a failure there does not leave an update marked as in
    // flight.
    r.phase = 0;
    // The scratch area matters only to an owned update; an unowned one passes even when that stack
    // range is not writable.
    if (isOwned && !memory.IsWritable(r.scratch, kScratchBytes)) {
        return Fail(error, "TopScreen camera scratch stack is not writable");
    }
    *owned = isOwned;
    // An unowned update stays at phase 0, where each of the later steps refuses to run.
    r.phase = isOwned ? 1 : 0;
    return true;
}

// Refreshes the distortion bit in the camera flags and applies, advances or removes the lens
// wobble. Calling it again within one update would advance the wobble twice, which the phase check
// prevents.
bool ApplyTopScreenFreeCameraEnvironment(NativeA32Memory& memory, TopScreenFreeCameraGuestRuntime& runtime,
                                         std::string* error) {
    if (runtime.phase != 1) {
        return Fail(error, "TopScreen camera environment phase mismatch");
    }
    std::uint16_t flags = 0;
    std::uint16_t flags2 = 0;
    std::uint8_t distortion = 0;
    std::uint8_t distortion2 = 0;
    if (!memory.Read16(runtime.camera + kCameraFlags, &flags) ||
        !memory.Read16(runtime.camera + kCameraFlags2, &flags2) ||
        !memory.Read8(runtime.context + 19506, &distortion) || !memory.Read8(runtime.context + 19511, &distortion2)) {
        return Fail(error, "cannot decode native TopScreen distortion state");
    }
    // Bit 0 is derived afresh in each update from two context bytes, so it also clears once the
    // distortion ends. The other flag bits are kept as they were read.
    if (distortion == 3 || distortion2 != 0) {
        flags |= 1;
    } else {
        flags &= static_cast<std::uint16_t>(~1u);
    }
    if (!memory.IsWritable(runtime.camera + kCameraFlags, 2) || !memory.Write16(runtime.camera + kCameraFlags, flags)) {
        return false;
    }
    // Worked out once for both branches but tested only inside them, so an update that leaves the
    // lens alone does not fail over these ranges.
    const bool lensWritable = Writable(memory, {{runtime.context + kContextLensX, 8},
                                                {runtime.context + kContextLensScale, 4},
                                                {runtime.camera + kCameraFlags2, 2}});
    if ((flags & 0xF) != 0) {
        LensEffect effect;
        if (!ChooseLensEffect(memory, runtime.camera, flags, &effect) || !lensWritable) {
            return false;
        }
        // The step is an integer of binary units; a negative step wraps the angle backwards.
        const auto step = static_cast<std::int32_t>(effect.angleStepDegrees / 3.0f * 182.04167f + 0.5f);
        // The default effect steps 300 degrees: 300 / 3 × 182.04167 + 0.5 truncates to 18204
        // units. The sum is cut to 16 bits, so the angle keeps running round the turn.
        runtime.lensAngle = static_cast<std::uint16_t>(runtime.lensAngle + step);
        const float l = effect.strength;
        // The default effect has strength 1 and factors of ±0.01, so both lens axes swing between
        // 0.99 and 1.01. Using sine for one and cosine for the other keeps them a quarter turn
        // apart.
        if (!WriteFloat(memory, runtime.context + kContextLensX,
                        effect.xFactor * l * TopScreenBinarySine(runtime.lensAngle) + 1.0f) ||
            !WriteFloat(memory, runtime.context + kContextLensY,
                        effect.yFactor * l * TopScreenBinaryCosine(runtime.lensAngle) + 1.0f) ||
            !WriteFloat(memory, runtime.context + kContextLensScale, effect.scale) ||
            !memory.Write16(runtime.camera + kCameraFlags2, static_cast<std::uint16_t>(flags2 | kLensBit))) {
            return false;
        }
    } else if (flags == 0 && (flags2 & kLensBit) != 0) {
        if (!lensWritable || !WriteFloat(memory, runtime.context + kContextLensX, 1.0f) ||
            !WriteFloat(memory, runtime.context + kContextLensY, 1.0f) ||
            !WriteFloat(memory, runtime.context + kContextLensScale, 1.0f) ||
            !memory.Write16(runtime.camera + kCameraFlags2, static_cast<std::uint16_t>(flags2 & ~kLensBit))) {
            return false;
        }
    }
    runtime.phase = 2;
    return true;
}

// Computes where the orbit wants the camera and leaves target and eye in the scratch area, from
// where the commit step reads them back. The camera's own target and eye are not changed here.
bool PrepareTopScreenFreeCameraCollision(NativeA32Memory& memory, TopScreenFreeCameraGuestRuntime& runtime,
                                         std::string* error) {
    if (runtime.phase != 2) {
        return Fail(error, "TopScreen camera collision preparation phase mismatch");
    }
    if (!memory.Write8(kCollisionFlagByte, 0)) {
        return false;
    }
    // With no hero there is nothing to orbit. Phase 5 passes over the collision commit and the
    // quake, so only the camera-data step can follow.
    if (runtime.player == 0) {
        runtime.phase = 5;
        return true;
    }
    const std::uint32_t hero = runtime.player;
    std::uint32_t heroWord = 0;
    std::uint32_t heroState = 0;
    std::uint32_t child = 0;
    std::uint8_t yawFlag = 0;
    TopScreenFreeCameraOrbitInput input;
    std::array<std::uint8_t, 20> heroBytes{};
    if (!memory.Read32(hero + kHeroWord, &heroWord) || !memory.Read32(hero + kHeroState, &heroState) ||
        !memory.Read32(kChildWord, &child) || !memory.Read8(kYawFlagByte, &yawFlag) ||
        !ReadVec3(memory, hero + kHeroPosition, &input.heroPosition) ||
        !ReadVec3(memory, runtime.camera + kCameraTarget, &input.cameraTarget) ||
        !ReadVec3(memory, runtime.camera + kCameraEye, &input.cameraEye) ||
        !memory.ReadBytes(hero + kHeroPosition, heroBytes)) {
        return Fail(error, "cannot decode native TopScreen orbit state");
    }
    // The last range covers both vectors: the target at 32 to 43 and the eye at 48 to 59, with a
    // 4-byte gap between them.
    if (!Writable(memory, {{runtime.camera + 402, 2},
                           {runtime.camera + 422, 2},
                           {runtime.camera + kCameraHeroCopy, 20},
                           {runtime.scratch + 32, 28}})) {
        return false;
    }
    // These two camera halfwords are set only while the hero's word at offset 124 is zero;
    // otherwise they keep their values.
    if (heroWord == 0 && (!memory.Write16(runtime.camera + 422, 1) || !memory.Write16(runtime.camera + 402, 0))) {
        return false;
    }
    // The 20 bytes start at the hero's position, so the copy holds the three coordinates and the 8
    // bytes after them.
    if (!memory.WriteBytes(runtime.camera + kCameraHeroCopy, heroBytes)) {
        return false;
    }
    input.child = child != 0 ? 1 : 0;
    input.heroStateBit13 = (heroState >> 13) & 1;
    input.yawFlag = yawFlag != 0 ? 1 : 0;
    input.stickX = runtime.stickX;
    input.stickY = runtime.stickY;
    input.digital = runtime.digital;
    // Placed after the reads and range checks because it changes the record: it turns yaw and
    // pitch and eases the distance. Running it twice for one frame would apply the stick twice.
    const TopScreenFreeCameraOrbit orbit = BuildTopScreenFreeCameraOrbit(runtime, input);
    if (!WriteVec3(memory, runtime.scratch + 32, orbit.target) || !WriteVec3(memory, runtime.scratch + 48, orbit.eye)) {
        return false;
    }
    runtime.phase = 3;
    return true;
}

// Moves the camera part of the way towards the points now in the scratch area and publishes the
// result to the camera and context records. It also clears the quake offsets for the next step.
bool CommitTopScreenFreeCameraCollision(NativeA32Memory& memory, TopScreenFreeCameraGuestRuntime& runtime,
                                        std::string* error) {
    if (runtime.phase != 3) {
        return Fail(error, "TopScreen camera collision commit phase mismatch");
    }
    TopScreenCameraVec3 correctedTarget;
    TopScreenCameraVec3 correctedEye;
    TopScreenCameraVec3 target;
    TopScreenCameraVec3 eye;
    // The scratch points are read back instead of being kept in the record, so any correction made
    // to them in guest memory since the previous step takes effect.
    if (!ReadVec3(memory, runtime.scratch + 32, &correctedTarget) ||
        !ReadVec3(memory, runtime.scratch + 48, &correctedEye) ||
        !ReadVec3(memory, runtime.camera + kCameraTarget, &target) ||
        !ReadVec3(memory, runtime.camera + kCameraEye, &eye)) {
        return false;
    }
    if (!Writable(memory, {{runtime.camera + kCameraTarget, 12},
                           {runtime.context + kContextTarget, 12},
                           {runtime.camera + kCameraEye, 12},
                           {runtime.camera + kCameraEyeCopy, 12},
                           {runtime.context + kContextEye, 12},
                           {runtime.scratch + 96, 36}})) {
        return false;
    }
    // Each update covers 30 percent of the gap, which smooths both motion and corrections: a
    // coordinate at 100 with a corrected value of 200 moves to 130.
    const TopScreenCameraVec3 newTarget = InterpolateTopScreenFreeCameraPosition(target, correctedTarget, 0.3f);
    const TopScreenCameraVec3 newEye = InterpolateTopScreenFreeCameraPosition(eye, correctedEye, 0.3f);
    const std::array<std::uint8_t, 36> zero{};
    // Camera and context receive the same points, and the camera keeps a second copy of the eye.
    // The 36 zeroed bytes cover the offsets at 96, 108 and 124, so offsets that nobody fills in
    // add nothing.
    if (!WriteVec3(memory, runtime.camera + kCameraTarget, newTarget) ||
        !WriteVec3(memory, runtime.context + kContextTarget, newTarget) ||
        !WriteVec3(memory, runtime.camera + kCameraEye, newEye) ||
        !WriteVec3(memory, runtime.camera + kCameraEyeCopy, newEye) ||
        !WriteVec3(memory, runtime.context + kContextEye, newEye) || !memory.WriteBytes(runtime.scratch + 96, zero)) {
        return false;
    }
    runtime.phase = 4;
    return true;
}

// Finishes the visible camera: optional shake, up vector, scaled field of view and the angles. It
// runs without a quake too, since the field of view and angles must be written in every owned
// update.
bool ApplyTopScreenFreeCameraQuake(NativeA32Memory& memory, TopScreenFreeCameraGuestRuntime& runtime, bool quake,
                                   std::string* error) {
    if (runtime.phase != 4) {
        return Fail(error, "TopScreen camera quake phase mismatch");
    }
    float fov = 0.0f;
    std::uint16_t setting = 0;
    if (!ReadFloat(memory, runtime.camera + 324, &fov) || !memory.Read16(runtime.camera + kCameraSetting, &setting)) {
        return false;
    }
    if (!Writable(memory, {{runtime.context + kContextTarget, 12},
                           {runtime.context + kContextEye, 12},
                           {runtime.context + kContextUp, 12},
                           {runtime.context + kContextFov, 4},
                           {runtime.anglesOutput, 6},
                           {runtime.camera + kCameraAngles, 6},
                           {runtime.camera + kCameraPitch, 6}})) {
        return false;
    }
    // Camera setting 56 takes no shake, even when a quake is reported.
    if (quake && setting != 56) {
        TopScreenCameraVec3 targetOffset;
        TopScreenCameraVec3 eyeOffset;
        TopScreenCameraVec3 target;
        TopScreenCameraVec3 eye;
        std::uint16_t fovOffset = 0;
        if (!ReadVec3(memory, runtime.scratch + 96, &targetOffset) ||
            !ReadVec3(memory, runtime.scratch + 108, &eyeOffset) ||
            !ReadVec3(memory, runtime.context + kContextTarget, &target) ||
            !ReadVec3(memory, runtime.context + kContextEye, &eye) ||
            !memory.Read16(runtime.scratch + 124, &fovOffset)) {
            return false;
        }
        target = {target.x + targetOffset.x, target.y + targetOffset.y, target.z + targetOffset.z};
        eye = {eye.x + eyeOffset.x, eye.y + eyeOffset.y, eye.z + eyeOffset.z};
        // The shake goes only into the context. The camera record keeps the steady points, from
        // which the next update interpolates, so the offsets do not build up over time.
        if (!WriteVec3(memory, runtime.context + kContextTarget, target) ||
            !WriteVec3(memory, runtime.context + kContextEye, eye)) {
            return false;
        }
        // The offset is a signed binary angle, and the factor is about 360 / 65536: 182 adds
        // roughly one degree, and 65354, read as -182, takes one away.
        fov += static_cast<float>(static_cast<std::int16_t>(fovOffset)) * 0.00549325f;
    }
    const auto pitch = static_cast<std::uint16_t>(runtime.pitch);
    // Scaling comes after the quake offset, so the 20 to 110 degree limits hold for the shaken
    // value as well.
    if (!WriteVec3(memory, runtime.context + kContextUp, {0.0f, 1.0f, 0.0f}) ||
        !WriteFloat(memory, runtime.context + kContextFov, ResolveTopScreenCameraFovDegrees(fov, runtime.fovPercent))) {
        return false;
    }
    // Each destination receives pitch, yaw and a zero third angle. The triple at the pitch field
    // also covers the yaw field after it, and these are the angles the next begin step reads while
    // the camera is not owned.
    for (const std::uint32_t angles :
         {runtime.anglesOutput, runtime.camera + kCameraAngles, runtime.camera + kCameraPitch}) {
        if (!memory.Write16(angles, pitch) || !memory.Write16(angles + 2, runtime.yaw) ||
            !memory.Write16(angles + 4, 0)) {
            return false;
        }
    }
    runtime.phase = 5;
    return true;
}

// Ends the update, switching the camera setting when the data index calls for it. An index that
// does not apply is not an error: the phase still returns to 0.
bool ApplyTopScreenFreeCameraData(NativeA32Memory& memory, TopScreenFreeCameraGuestRuntime& runtime,
                                  std::int16_t dataIndex, std::string* error) {
    if (runtime.phase != 5) {
        return Fail(error, "TopScreen camera-data phase mismatch");
    }
    // An index of -1 means there is no camera data to apply.
    if (dataIndex != -1 && runtime.player != 0) {
        const std::uint32_t hero = runtime.player;
        std::uint8_t kind = 0;
        if (!memory.Read8(hero + kHeroKind, &kind)) {
            return false;
        }
        if (kind == 50) {
            std::uint32_t data = 0;
            std::uint32_t table = 0;
            std::uint16_t entry = 0;
            std::uint32_t child = 0;
            float heroY = 0.0f;
            float floor = 0.0f;
            // Table entries are 8 bytes apart and the first halfword is the one tested, so index 3
            // reads at table + 24. Going through 16 unsigned bits keeps a negative index from
            // turning into an offset before the table.
            if (!memory.Read32(runtime.context + kContextCameraData, &data) || !memory.Read32(data + 36, &table) ||
                !memory.Read16(table + 8u * static_cast<std::uint32_t>(static_cast<std::uint16_t>(dataIndex)),
                               &entry) ||
                !memory.Read32(kChildWord, &child) || !ReadFloat(memory, hero + kHeroY, &heroY) ||
                !ReadFloat(memory, hero + kHeroFloor, &floor)) {
                return false;
            }
            // The entry must be nonzero, 53 counts only for a child, and the hero must be less
            // than 2 units above the floor: a height of 101.5 over a floor at 100 passes, 102 does
            // not.
            if (entry != 0 && !(child == 0 && entry == 53) && heroY - floor < 2.0f) {
                std::uint16_t setting = 0;
                const auto index = static_cast<std::uint16_t>(dataIndex);
                if (!memory.Read16(runtime.camera + kCameraSetting, &setting) ||
                    !Writable(memory, {{runtime.camera + kCameraDataIndex, 2},
                                       {runtime.camera + kCameraPreviousSetting, 2},
                                       {runtime.camera + kCameraSetting, 2}}) ||
                    !memory.Write16(runtime.camera + kCameraDataIndex, index)) {
                    return false;
                }
                // The previous setting is saved only on a real change. Saving it for an unchanged
                // index would overwrite it with the current setting and lose the one before.
                if (index != setting && (!memory.Write16(runtime.camera + kCameraPreviousSetting, setting) ||
                                         !memory.Write16(runtime.camera + kCameraSetting, index))) {
                    return false;
                }
            }
        }
    }
    runtime.phase = 0;
    return true;
}

// Drops an update at whatever phase it stands. Only the per-update fields are cleared: enabled,
// ownership, angles, distance, speed, zoom and the lens angle survive, so the next update carries
// on with the same view.
void ResetTopScreenFreeCameraGuestUpdate(TopScreenFreeCameraGuestRuntime& runtime) {
    runtime.phase = 0;
    runtime.anglesOutput = 0;
    runtime.camera = 0;
    runtime.context = 0;
    runtime.player = 0;
    runtime.stackTop = 0;
    runtime.scratch = 0;
    runtime.stickX = 0;
    runtime.stickY = 0;
    runtime.digital = 0;
}

}  // namespace WexorNativeGame
