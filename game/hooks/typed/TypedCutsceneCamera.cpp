/*
 * Keeps two cutscene camera animations moving between logical ticks by writing them at a
 * fractional frame. The apply-frame observer checks the guest's registers against guest memory and
 * stores a binding (owner, defaults, record list, frame) in the shared transient state. The two
 * samplers later read that binding, check it again against current memory, and build and write one
 * sample. They do nothing without a time context, on a tick or before a binding exists, so an
 * observation has to come first. The main sampler only adds a write, while the actor one also
 * moves the guest past its block.
 */
#include "game/hooks/typed/TypedCutsceneCamera.h"

#include "game/gameplay/CameraAnimationSample.h"
#include "game/hooks/typed/CameraAnimationSampleIo.h"
#include "game/hooks/typed/TypedGuestFields.h"
#include "game/hooks/typed/WexorTypedGameplayStats.h"
#include "game/hooks/typed/WexorTypedGameplayTransientState.h"

namespace WexorNativeGame::typed {

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
namespace gameplay = wexor::gameplay;

constexpr std::uint32_t kActorCamera = 0x59BB20;
constexpr std::uint32_t kPrimingCamera = 0x59B964;
constexpr std::uint32_t kCutsceneFrame = 0x51B310;
// An actor's animation record sits at this offset inside its owner, so owner = record - 0xF24. The
// words at record - 12 and record - 8 are therefore the owner's 0xF18 and 0xF1C, which
// ActorBlockMatches reads from the owner's side.
constexpr std::uint32_t kActorOwnerOffset = 0xF24;
// The main camera lies at this offset inside its owner. BindMainCamera's camera - 0x90 and camera
// + 0x3CFC are thus the owner's 0x229C and 0x6028, the same fields MainBindingHolds tests again.
constexpr std::uint32_t kMainOwnerOffset = 0x232C;
constexpr std::uint32_t kCameraSize = 420;
constexpr std::uint32_t kCameraOwner = 0x16C;
constexpr std::uint32_t kCameraFlags = 0x174;
constexpr std::uint32_t kActorBlock = 0x1E0474;
constexpr std::uint32_t kActorBlockExit = 0x1E04E0;

// Both blocks must be mapped in full before a binding is taken: 72 bytes of defaults and the 8
// bytes at the start of the list.
bool AnimationMapped(const NativeA32Memory& memory, std::uint32_t defaults, std::uint32_t list) {
    return AddressFits(defaults, 0, 72) && memory.IsMapped(defaults, 72) && AddressFits(list, 0, 8) &&
           memory.IsMapped(list, 8);
}

bool CameraWritable(const NativeA32Memory& memory, std::uint32_t camera) {
    return camera != 0 && GuestWritable(memory, camera, kCameraSize);
}

bool BindActorCamera(const GuestState& g, const NativeA32Memory& memory) {
    const std::uint32_t record = g.r[0];
    std::uint32_t defaults = 0;
    std::uint32_t list = 0;
    std::uint32_t frame = 0;
    std::uint32_t id = 0;
    // The first test keeps record - kActorOwnerOffset above zero, and with it the reads at record
    // - 12 and record - 8. The stored frame must equal R1, and a negative id is refused.
    if (record <= kActorOwnerOffset || !ReadField(memory, record, 0, &defaults) ||
        !ReadField(memory, record, 4, &list) || !ReadGuest(memory, record - 12, &frame) ||
        !ReadGuest(memory, record - 8, &id) || frame != g.r[1] || static_cast<std::int32_t>(id) < 0 || defaults == 0 ||
        list == 0 || !AnimationMapped(memory, defaults, list) || !CameraWritable(memory, kActorCamera)) {
        return false;
    }
    MutableWexorTypedGameplayTransientState().actor_cutscene_camera = {
        true, static_cast<std::int32_t>(id), record - kActorOwnerOffset, true, defaults, list, frame};
    return true;
}

bool BindMainCamera(const GuestState& g, const NativeA32Memory& memory) {
    const std::uint32_t record = g.r[0];
    const std::uint32_t camera = g.r[2];
    std::uint32_t defaults = 0;
    std::uint32_t list = 0;
    std::uint32_t saved = 0;
    std::uint8_t busy = 0;
    std::uint32_t frame = 0;
    // As for the actor, the lower bound keeps the owner address from wrapping. The frame comes
    // from the global word at kCutsceneFrame and must agree with R1, and a non-zero busy byte or a
    // zero saved word refuses the binding.
    if (camera <= kMainOwnerOffset || !ReadField(memory, record, 0, &defaults) ||
        !ReadField(memory, record, 4, &list) || defaults == 0 || list == 0 ||
        !ReadGuest(memory, camera - 0x90, &saved) || saved == 0 || !ReadField(memory, camera, 0x3CFC, &busy) ||
        busy != 0 || !ReadGuest(memory, kCutsceneFrame, &frame) || frame != g.r[1] ||
        !AnimationMapped(memory, defaults, list) || !CameraWritable(memory, camera)) {
        return false;
    }
    MutableWexorTypedGameplayTransientState().main_cutscene_camera = {
        true, camera, camera - kMainOwnerOffset, saved, defaults, list, frame};
    return true;
}

// The main binding still describes what the guest plays.
bool MainBindingHolds(const WexorTypedCutsceneCameraBinding& b, const NativeA32Memory& memory) {
    // The saved word is compared with the value stored at binding time and the frame with the
    // bound one, so a binding taken for an earlier frame or another animation no longer holds.
    std::uint32_t saved = 0;
    std::uint8_t busy = 0;
    std::uint32_t frame = 0;
    return b.bound && b.owner != 0 && b.saved_word != 0 && b.camera_address != 0 && b.defaults != 0 &&
           b.record_list != 0 && ReadField(memory, b.owner, 0x229C, &saved) && saved == b.saved_word &&
           ReadField(memory, b.owner, 0x6028, &busy) && busy == 0 && ReadGuest(memory, kCutsceneFrame, &frame) &&
           frame == b.frame && AnimationMapped(memory, b.defaults, b.record_list);
}

// The camera the guest is about to animate is the bound one's and is running its animation.
bool CameraRunsAnimationOf(const NativeA32Memory& memory, std::uint32_t camera, std::uint32_t owner) {
    std::uint32_t word = 0;
    std::uint16_t flags = 0;
    // The camera's word at 0x16C has to name the expected owner, and bit 2 of its flags has to be
    // set.
    return ReadField(memory, camera, kCameraOwner, &word) && word == owner &&
           ReadField(memory, camera, kCameraFlags, &flags) && (flags & 4) != 0;
}

// The guest's registers and the owner's fields still match the actor binding at this block.
bool ActorBlockMatches(const GuestState& g, const NativeA32Memory& memory,
                       const WexorTypedActorCutsceneCameraBinding& b) {
    const std::uint32_t owner = b.owner;
    const std::uint32_t base = g.r[6];
    std::uint32_t next = 0;
    std::uint32_t limit = 0;
    std::uint32_t id = 0;
    std::uint32_t defaults = 0;
    std::uint32_t list = 0;
    std::uint16_t index = 0;
    std::uint32_t camera = 0;
    // By this block the owner's frame field has moved one past the bound frame: with frame 41
    // bound, 0xF18 must hold 42, and the word at defaults + 12 must be at least 42. The index
    // picks one of four camera words from base + 0xA54, so index 2 reads base + 0xA5C, and that
    // camera must be the one in R8.
    if (g.r[4] != owner || g.r[5] != base + 0xA00 || g.r[7] != base + 0x20AC ||
        !ReadField(memory, owner, 0xF18, &next) || next != b.frame + 1 || !ReadField(memory, b.defaults, 12, &limit) ||
        next > limit || !ReadField(memory, owner, 0xF1C, &id) || static_cast<std::int32_t>(id) != b.actor_binding_id ||
        !ReadField(memory, owner, 0xF24, &defaults) || defaults != b.defaults ||
        !ReadField(memory, owner, 0xF28, &list) || list != b.record_list || !ReadField(memory, base, 0xA64, &index) ||
        index >= 4 || !ReadField(memory, base, 0xA54 + 4u * index, &camera) || camera == 0 || camera != g.r[8]) {
        return false;
    }
    std::uint16_t flags = 0;
    std::uint32_t word = 0;
    // The owner word is tested only while the binding is active, the flag bit in either case.
    // Testing here that the sample can be written lets the caller go on to the write without a
    // second test.
    return (!b.active || (ReadField(memory, camera, kCameraOwner, &word) && word == kActorCamera)) &&
           ReadField(memory, camera, kCameraFlags, &flags) && (flags & 4) != 0 &&
           CanWriteCameraAnimationSample(memory, kActorCamera);
}

}  // namespace

void ObserveCameraAnimationApplyFrame(const GuestState& guest, const NativeA32Memory& memory) {
    WexorTypedGameplayStats& stats = MutableWexorTypedGameplayStats();
    const std::uint32_t camera = guest.r[2];
    // A refused actor observation clears the actor binding, so its sampler stops until a later
    // observation succeeds.
    if (camera == kActorCamera) {
        if (BindActorCamera(guest, memory)) {
            ++stats.actor_cutscene_camera_binding_observations;
        } else {
            MutableWexorTypedGameplayTransientState().actor_cutscene_camera = WexorTypedActorCutsceneCameraBinding{};
            ++stats.actor_cutscene_camera_rejected_observations;
        }
        return;
    }
    // Frames applied to this camera are only counted; neither binding changes.
    if (camera == kPrimingCamera) {
        ++stats.actor_cutscene_camera_priming_observations;
        return;
    }
    // Any other camera is tried as the main one. A refusal leaves the earlier main binding in
    // place, since the sampler runs MainBindingHolds on it before use.
    if (BindMainCamera(guest, memory)) {
        ++stats.cutscene_camera_binding_observations;
    } else {
        ++stats.cutscene_camera_rejected_observations;
    }
}

void SampleMainCutsceneCameraAnimation(GuestState& guest, NativeA32Memory& memory, const gameplay::TimeContext* time) {
    WexorTypedCutsceneCameraBinding& binding = MutableWexorTypedGameplayTransientState().main_cutscene_camera;
    if (time == nullptr || time->crossed_logical_frame || !binding.bound) {
        return;
    }
    const float frame =
        gameplay::ResolveCameraAnimationContinuousFrame(static_cast<std::int32_t>(binding.frame), *time);
    // A sample equal to the bound whole frame adds nothing to what the guest applied, and a camera
    // that belongs to another owner is left alone without touching the binding.
    if (frame == static_cast<float>(static_cast<std::int32_t>(binding.frame)) ||
        !CameraRunsAnimationOf(memory, guest.r[0], binding.camera_address)) {
        return;
    }
    WexorTypedGameplayStats& stats = MutableWexorTypedGameplayStats();
    // The binding is a reference into the transient state, so this reset drops it for later calls
    // too.
    if (!MainBindingHolds(binding, memory)) {
        binding = WexorTypedCutsceneCameraBinding{};
        ++stats.cutscene_camera_sample_failures;
        return;
    }
    CameraAnimationBuild build;
    // The destination is tested before the write begins. A failure here is counted but keeps the
    // binding, so the next call tries again.
    if (!BuildCameraAnimationSample(memory, binding.defaults, binding.record_list, frame, &build) ||
        !CanWriteCameraAnimationSample(memory, binding.camera_address) ||
        !WriteCameraAnimationSample(memory, binding.camera_address, build.sample, guest.fpscr)) {
        ++stats.cutscene_camera_sample_failures;
        return;
    }
    ++stats.cutscene_calls;
    ++stats.cutscene_camera_fractional_samples;
    stats.cutscene_camera_curve_samples += build.channels;
}

bool ExecuteActorCutsceneCameraAdvanceBlock(GuestState& guest, NativeA32Memory& memory, ExecutionResult* result,
                                            const gameplay::TimeContext* time, std::uint32_t* blocks) {
    WexorTypedActorCutsceneCameraBinding& binding = MutableWexorTypedGameplayTransientState().actor_cutscene_camera;
    if (time == nullptr || time->crossed_logical_frame || !binding.bound) {
        return false;
    }
    const auto bound = static_cast<std::int32_t>(binding.frame);
    const float frame = gameplay::ResolveCameraAnimationContinuousFrame(bound, *time);
    // Only a frame strictly between the bound one and the next is taken: with 41 bound, 41.5
    // passes while 41.0 and 42.0 leave the block to the guest. Written as a negated range, the
    // test also refuses a NaN.
    if (!(frame > static_cast<float>(bound) && frame < static_cast<float>(bound) + 1.0f)) {
        return false;
    }
    WexorTypedGameplayStats& stats = MutableWexorTypedGameplayStats();
    if (!ActorBlockMatches(guest, memory, binding)) {
        binding = WexorTypedActorCutsceneCameraBinding{};
        ++stats.actor_cutscene_camera_sample_failures;
        return false;
    }
    CameraAnimationBuild build;
    // The conversion works on a copy of FPSCR, so a failed build or write leaves the guest's
    // register as it was for its own block.
    std::uint32_t fpscr = guest.fpscr;
    if (!BuildCameraAnimationSample(memory, binding.defaults, binding.record_list, frame, &build) ||
        !WriteCameraAnimationSample(memory, kActorCamera, build.sample, fpscr)) {
        ++stats.actor_cutscene_camera_sample_failures;
        return false;
    }
    guest.fpscr = fpscr;
    FinishTypedStep(guest, result, blocks, kActorBlockExit, kActorBlock);
    ++stats.calls;
    ++stats.cutscene_calls;
    ++stats.actor_cutscene_camera_intermediate_holds;
    ++stats.actor_cutscene_camera_fractional_samples;
    stats.actor_cutscene_camera_curve_samples += build.channels;
    return true;
}

}  // namespace WexorNativeGame::typed
