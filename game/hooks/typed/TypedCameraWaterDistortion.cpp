/*
 * Gives the guest's water distortion a fractional timer on the native steps between logical ticks.
 * It reads the camera's integer timer, samples it against the time context, and builds the
 * registers that the entered block would leave, with the sample in place of the whole number. It
 * then resumes the guest at the exit shared by the three entries. It writes no guest memory;
 * advancing the timer is the work of a separate timer block.
 */
#include "game/hooks/typed/TypedCameraWaterDistortion.h"

#include <array>
#include <bit>
#include <cmath>

#include "game/gameplay/CameraTimers.h"
#include "game/hooks/typed/TypedGuestFields.h"
#include "game/hooks/typed/WexorTypedGameplayStats.h"
#include "runtime/guest/cpu/VfpBinary32.h"

namespace WexorNativeGame::typed {

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::GuestState;
namespace a32 = wexor::recomp::a32;

constexpr std::uint32_t kTimer = 0x198;
constexpr std::uint32_t kExit = 0x2D9140;
constexpr std::uint32_t kFlag4Entry = 0x2D8E70;
constexpr std::uint32_t kFlag8Entry = 0x2D8FB4;
constexpr std::uint32_t kCustomEntry = 0x2D9120;

// One VFP operation's result bits, its exception flags ORed into the guest's FPSCR.
std::uint32_t Vfp(GuestState& g, std::uint64_t bitsAndFlags) {
    // The upper word carries the flags and the lower word the result. For 0x00000010_3F800000 the
    // inexact flag is set in FPSCR and the bits of 1.0 are returned.
    g.fpscr |= static_cast<std::uint32_t>(bitsAndFlags >> 32);
    return static_cast<std::uint32_t>(bitsAndFlags);
}

bool Refuse(bool readFailure) {
    WexorTypedGameplayStats& stats = MutableWexorTypedGameplayStats();
    ++stats.retained_aot_fallbacks;
    ++stats.camera_water_distortion_sample_failures;
    if (readFailure) {
        ++stats.read_failures;
    }
    return false;
}

// The register image each entry's block leaves; false when its condition fails or a literal is unreadable
// (*readFailure says which).
bool FillImage(std::uint32_t pc, GuestState& g, const NativeA32Memory& memory, std::int16_t timer, std::uint32_t e,
               bool* readFailure) {
    // Inputs are taken from this snapshot because the outputs overlap them. Without it, s19 to s22
    // would receive the new product in s16 instead of the value s16 held on entry.
    const GuestState old = g;
    const std::uint32_t fpscr = old.fpscr;
    if (pc == kFlag4Entry) {
        std::array<std::uint32_t, 2> l{};
        // Bit 2 of r1 selects this entry, whatever bit 3 holds.
        if ((old.r[1] & 4) == 0) {
            return false;
        }
        if (!ReadGuestWords(memory, 0x2D8FA0, &l)) {
            *readFailure = true;
            return false;
        }
        g.r[0] = static_cast<std::uint32_t>(static_cast<std::int32_t>(timer));
        g.vfp[0] = l[0];
        g.vfp[1] = l[1];
        g.vfp[2] = e;
        g.vfp[16] = Vfp(g, a32::VfpBinary32Multiply(e, l[1], fpscr));
        g.vfp[18] = old.vfp[19];
        for (int i = 19; i <= 22; ++i) {
            g.vfp[i] = old.vfp[16];
        }
        g.vfp[26] = old.vfp[16];
        return true;
    }
    if (pc == kFlag8Entry) {
        std::array<std::uint32_t, 7> w{};
        // Bit 3 must be set and bit 2 clear: r1 = 8 passes, while r1 = 0xC fails because bit 2
        // takes precedence.
        if ((old.r[1] & 0xC) != 8) {
            return false;
        }
        if (!ReadGuestWords(memory, 0x2D9370, &w)) {
            *readFailure = true;
            return false;
        }
        g.r[0] = static_cast<std::uint32_t>(static_cast<std::int32_t>(timer));
        g.vfp[0] = w[1];
        g.vfp[1] = w[6];
        g.vfp[2] = e;
        g.vfp[16] = Vfp(g, a32::VfpBinary32Multiply(e, w[6], fpscr));
        g.vfp[18] = w[3];
        g.vfp[19] = w[4];
        g.vfp[20] = g.vfp[21] = g.vfp[22] = old.vfp[16];
        g.vfp[23] = w[2];
        g.vfp[24] = w[5];
        g.vfp[26] = w[0];
        return true;
    }
    // The custom entry: s2 holds an integer, r0 another; both become floats.
    g.r[1] = static_cast<std::uint32_t>(static_cast<std::int32_t>(timer));
    const std::uint32_t gFloat = Vfp(g, a32::VfpBinary32FromSigned(static_cast<std::int32_t>(old.vfp[2]), fpscr));
    g.vfp[1] = e;
    g.vfp[2] = Vfp(g, a32::VfpBinary32FromSigned(static_cast<std::int32_t>(old.r[0]), fpscr));
    g.vfp[16] = Vfp(g, a32::VfpBinary32Divide(e, g.vfp[2], fpscr));
    g.vfp[24] = Vfp(g, a32::VfpBinary32Multiply(gFloat, old.vfp[1], fpscr));
    return true;
}

}  // namespace

bool IsCameraWaterDistortionSampleEntry(std::uint32_t pc) {
    return pc == kFlag4Entry || pc == kFlag8Entry || pc == kCustomEntry;
}

bool ExecuteCameraWaterDistortionSampleBlock(std::uint32_t pc, GuestState& guest, const NativeA32Memory& memory,
                                             ExecutionResult* result, const wexor::gameplay::TimeContext* time,
                                             std::uint32_t* blocks) {
    const std::uint32_t camera = guest.r[4];
    // At these entries r4 is the camera, and r5 must point 0x100 past it.
    if (time == nullptr || guest.r[5] != camera + 0x100) {
        return Refuse(false);
    }
    std::uint16_t bits = 0;
    if (!ReadField(memory, camera, kTimer, &bits)) {
        return Refuse(true);
    }
    const auto timer = static_cast<std::int16_t>(bits);
    if (timer < 1) {
        return Refuse(false);
    }
    // On a tick the whole timer value is the right one, so the replacement steps aside without
    // counting a failure.
    if (time->crossed_logical_frame) {
        return false;
    }
    const float e = wexor::gameplay::SampleCameraWaterDistortionTimer(timer, *time);
    // A sample equal to the timer would change nothing: with the timer at 10, 9.5 is used but 10.0
    // is not. A non-finite sample is dropped as well.
    if (!std::isfinite(e) || e == static_cast<float>(timer)) {
        return false;
    }
    // The image is built in a copy and assigned back once complete, so a refusal leaves the
    // guest's registers and FPSCR as they were.
    GuestState registers = guest;
    bool readFailure = false;
    if (!FillImage(pc, registers, memory, timer, std::bit_cast<std::uint32_t>(e), &readFailure)) {
        return Refuse(readFailure);
    }
    guest = registers;
    FinishTypedStep(guest, result, blocks, kExit, pc);
    WexorTypedGameplayStats& stats = MutableWexorTypedGameplayStats();
    ++stats.calls;
    ++stats.camera_calls;
    ++stats.camera_water_distortion_fractional_samples;
    if (pc == kFlag4Entry) {
        ++stats.camera_water_distortion_flag4_samples;
    } else if (pc == kFlag8Entry) {
        ++stats.camera_water_distortion_flag8_samples;
    } else {
        ++stats.camera_water_distortion_custom_samples;
    }
    return true;
}

}  // namespace WexorNativeGame::typed
