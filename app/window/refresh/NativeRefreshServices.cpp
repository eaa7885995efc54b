/*
 * Each refresh runs one chain of steps over a shared context, and Update fixes their order. The
 * input frame is passed by reference, so what ApplyFrontEnd changes in it is what AdvanceHid then
 * samples. MixDspFrames refills the refresh's sample buffer, which ObserveSamples measures and
 * PlaySamples dumps and plays, so those two must follow it. The clock, HID and DSP steps run the
 * guest themselves through the context's runGuest, and the clock's target and remainder carry over
 * from one refresh to the next.
 */
#include "app/window/refresh/NativeRefreshServices.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>

#include "app/launch/WexorNativeGameLaunch.h"
#include "app/session/NativeAudioOutputDiagnostics.h"
#include "game/timing/NativeFrameRateContract.h"
#include "app/window/NativeGuestRefreshStats.h"
#include "app/window/SessionStats.h"
#include "app/window/frame/NativeSessionAppliers.h"
#include "frelk/engine_window/RastelWindow.h"
#include "game/ui/frontend/SolvaneFrontendSettings.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/services/dsp/NativeA32DspHle.h"
#include "runtime/services/hid/HidState.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "tools/automation/NativeScenarioBootstrap.h"
#include "game/timing/NativeA32SceneViewProbe.h"
#include "tools/diagnostics/NativeRefreshDiagnostics.h"
#include "tools/diagnostics/StereoPcm16Wave.h"
#include "vuri/audio/AudioPlayer.h"
#include "tools/diagnostics/CpuPhaseProbe.h"

namespace WexorA32Window {

namespace {

constexpr std::uint32_t kPcmDumpSampleRate = 32728;

using Clock = std::chrono::steady_clock;
using WexorNativeGame::NativeA32InputFrame;
using WexorNativeGame::WexorUiProfile;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The C-stick is not carried over here; ApplyFrontEnd publishes it separately, and only for the
// Oxbrim profile.
DuomarRecomp::Input::HidState ToHidState(const NativeA32InputFrame& frame) {
    DuomarRecomp::Input::HidState state;
    state.buttons = frame.buttons;
    state.circle_pad_x = frame.circle_pad_x;
    state.circle_pad_y = frame.circle_pad_y;
    state.touch_x = frame.touch_x;
    state.touch_y = frame.touch_y;
    state.touch_pressed = frame.touch_pressed;
    state.accelerometer = frame.accelerometer;
    state.gyroscope = frame.gyroscope;
    state.accelerometer_valid = frame.accelerometer_valid;
    state.gyroscope_valid = frame.gyroscope_valid;
    return state;
}

}  // namespace

void WriteNativeExitPcmDump(const WexorNativeGameLaunch& launch, const std::vector<std::int16_t>& pcmDump) {
    if (!launch.audioPcmDumpPath.empty()) {
        WexorNativeGame::WriteStereoPcm16Wave(launch.audioPcmDumpPath, kPcmDumpSampleRate, pcmDump);
    }
}

// Only the scenario step can make this answer false, and then no later step has touched the guest
// in this refresh. Failures in the later steps leave by exception instead.
bool NativeRefreshServices::Update(NativeA32InputFrame& guest) {
    if (!AdvanceScenario()) {
        return false;
    }
    AdvanceGuestClock();
    ApplyFrontEnd(guest);
    AdvanceHid(guest);
    MixDspFrames();
    ObserveSamples();
    PlaySamples();
    SignalVBlank();
    return true;
}

bool NativeRefreshServices::AdvanceScenario() {
    WexorNativeGame::NativeScenarioBootstrap* scenario = context_.scenario;
    // The answer is false even without a window to close, so a run without one ends the same way.
    const auto close = [&] {
        if (context_.window != nullptr) {
            context_.window->Close();
        }
        return false;
    };
    // A failed step is printed and the refresh goes on, unless the launch asked for a strict
    // scenario, which ends the run at once.
    if (scenario && !scenario->Finished()) {
        std::string error;
        if (!scenario->Advance(context_.process, context_.sceneViewProbe.Stats().play_state_address,
                               context_.hostFrameStats.guest_refreshes_run, &error)) {
            std::fprintf(stderr, "wexor_native_game: structural scenario failed: %s\n", error.c_str());
            if (context_.launch.scenarioStrict) {
                return close();
            }
        }
    }
    // Asked after the step above, so a scenario that completes in this very refresh ends the run
    // before the clock moves.
    if (context_.launch.scenarioAutoExit && scenario && scenario->Complete()) {
        return close();
    }
    return true;
}

// The guest clock's deadline: 268,111,856 ticks per 60 refreshes, spread without drift. A guest thread
// that sleeps until before the deadline runs at its own wake tick, not at the deadline.
void NativeRefreshServices::AdvanceGuestClock() {
    auto& host = context_.hostServices;
    auto& clock = context_.refreshStats.clock;
    // The division's remainder goes into the next refresh. Starting from a remainder of 0, the
    // target grows by 4,468,530 ticks and 56 remain; the next refresh divides 268,111,912, adds
    // 4,468,531 and keeps 52. Dropping the remainder would let the deadline fall behind a little
    // every refresh.
    const std::uint64_t scaled = clock.tick_remainder + kGuestTicksPer60Refreshes;
    clock.tick_target += scaled / 60;
    clock.tick_remainder = scaled % 60;
    const auto clockStart = Clock::now();
    double clockGuestSeconds = 0.0;
    auto [advance, overshoot] = WexorNativeGame::ResolveNativeGuestClockDeadline(host.SystemTicks(), clock.tick_target);
    // When the clock is already past the deadline, no sleeper is run and no tick is added. The
    // target has still moved on, so later refreshes catch up with the clock.
    if (overshoot == 0) {
        while (!context_.guestExited()) {
            const auto wake = host.NextSleepWakeTick();
            // A wake tick equal to the target still runs in this refresh; a later one waits for a
            // refresh whose deadline reaches it.
            if (!wake || *wake > clock.tick_target) {
                break;
            }
            const std::uint64_t now = host.SystemTicks();
            // A wake tick the clock has already passed adds nothing. The plain unsigned difference
            // would wrap to a huge advance.
            host.AdvanceSystemTicks(*wake > now ? *wake - now : 0);
            const auto runStart = Clock::now();
            context_.runGuest();
            clockGuestSeconds += SecondsSince(runStart);
            // The guest's run can move the clock by itself, so the distance is worked out again
            // before the next sleeper is considered.
            std::tie(advance, overshoot) =
                WexorNativeGame::ResolveNativeGuestClockDeadline(host.SystemTicks(), clock.tick_target);
            if (overshoot != 0) {
                break;
            }
        }
        // What the sleepers left of the distance is covered in one advance. This also holds when
        // the guest has exited and the loop never ran.
        std::tie(advance, overshoot) =
            WexorNativeGame::ResolveNativeGuestClockDeadline(host.SystemTicks(), clock.tick_target);
        if (advance > 0) {
            host.AdvanceSystemTicks(advance);
        }
    }
    // The whole step counts as guest time; its guest runs charged their own share already.
    const double clockSeconds = SecondsSince(clockStart);
    context_.hostFrameStats.seconds.guest_clock_included_seconds += clockSeconds;
    // If the step took 5 ms and 3 ms of it were spent inside runGuest, the included time grows by
    // 5 ms and guest time by 2 ms, since runGuest charged the 3 ms itself. Adding the whole step
    // would count those runs twice.
    context_.hostFrameStats.seconds.guest_seconds += clockSeconds - clockGuestSeconds;
    if (overshoot > 0) {
        ++clock.overshoots;
        clock.largest_overshoot = std::max(clock.largest_overshoot, overshoot);
    }
}

void NativeRefreshServices::ApplyFrontEnd(NativeA32InputFrame& guest) {
    const bool oxbrim = context_.launch.uiProfile == WexorUiProfile::Oxbrim;
    // The Oxbrim front end's C-stick ring.
    if (oxbrim &&
        !context_.hostServices.WriteIrstSample(context_.memory, guest.c_stick_x, guest.c_stick_y, guest.buttons)) {
        throw std::runtime_error("Cannot publish Oxbrim C-stick input");
    }
    // The front end is applied on both sides of the probe; the second call works on the process as
    // the probe and the scene update left it.
    if (oxbrim) {
        SolvaneFrontend::Current().Apply(context_.process);
    }
    // The screen probe: a switch of the game's screen presentation ends any touch in progress.
    if (SolvaneFrontend::NativeScreenProbe.Apply(context_.process, context_.hostFrameStats.guest_refreshes_run)) {
        // Cleared in the caller's frame before AdvanceHid reads it, so the HID sample of this same
        // refresh already shows the touch released.
        guest.touch_pressed = false;
        guest.touch_x = 0;
        guest.touch_y = 0;
        context_.appliers.UpdateScenePresentation();
    }
    if (oxbrim) {
        SolvaneFrontend::Current().Apply(context_.process);
    }
}

void NativeRefreshServices::AdvanceHid(const NativeA32InputFrame& guest) {
    const auto hid = context_.hostServices.AdvanceHidToCurrentTick(context_.memory, ToHidState(guest));
    if (hid.status == WexorNativeGame::NativeA32HidAdvanceStatus::WriteFailed) {
        throw std::runtime_error("native HID sample could not be written to shared memory");
    }
    // The guest runs only when a sample was really written, so that it can take it up before audio
    // is mixed. With another status that is not a failure the refresh simply goes on.
    if (hid.status == WexorNativeGame::NativeA32HidAdvanceStatus::Written && !context_.guestExited()) {
        context_.runGuest();
    }
}

// DSP frames, each followed by the guest's answer to its interrupt.
void NativeRefreshServices::MixDspFrames() {
    auto& samples = context_.refreshSamples;
    auto& audio = context_.refreshStats.audio;
    samples.clear();
    // Zero frames due leaves the buffer empty, and the later audio steps then add nothing.
    const std::uint32_t frames = context_.hostServices.TakePendingDspAudioFrames();
    for (std::uint32_t frame = 0; frame < frames; ++frame) {
        // Marks where this frame's samples begin in the shared buffer, so the continuity check
        // gets this frame alone and not those mixed before it.
        const std::size_t first = samples.size();
        // Without a DSP mixer the frame adds no samples but is still counted and signalled, so the
        // guest keeps getting its audio interrupts.
        if (context_.dspHle) {
            const auto mixStart = Clock::now();
            const WexorNativeGame::CpuPhaseScope cpuPhase(WexorNativeGame::CpuPhaseProbe::Phase("dsp"));
            std::string error;
            if (!context_.dspHle->ProcessFrame(context_.memory, samples, &error)) {
                throw std::runtime_error("native DSP HLE mix failed: " + error);
            }
            context_.hostFrameStats.seconds.dsp_mix_seconds += SecondsSince(mixStart);
        }
        context_.pcmContinuity.ObserveFrame(audio.dsp_frames_mixed,
                                            std::span<const std::int16_t>(samples).subspan(first));
        ++audio.dsp_frames_mixed;
        if (context_.launch.disableAudio) {
            ++audio.dsp_frames_mixed_output_disabled;
        }
        // A signal that is not accepted ends the loop without a guest run. The samples mixed so
        // far are still observed and played.
        if (!context_.hostServices.SignalDspAudioFrame()) {
            break;
        }
        context_.runGuest();
    }
}

void NativeRefreshServices::ObserveSamples() {
    auto& audio = context_.refreshStats.audio;
    for (const std::int16_t sample : context_.refreshSamples) {
        // Taken in 32 bits because -32768 has a magnitude of 32768, which a signed 16-bit value
        // cannot hold.
        const std::uint32_t magnitude = static_cast<std::uint32_t>(std::abs(static_cast<std::int32_t>(sample)));
        audio.peak_sample = std::max(audio.peak_sample, magnitude);
        audio.nonzero_samples += sample != 0 ? 1 : 0;
        // Each sample enters the running hash as two bytes, low byte first: -2 is 0xFFFE and feeds
        // 0xFE, then 0xFF. The hash therefore depends on sample order, and changing the byte order
        // would change it for the same audio.
        const auto bits = static_cast<std::uint16_t>(sample);
        audio.sample_hash = (audio.sample_hash ^ (bits & 0xFFu)) * kFnv1a64Prime;
        audio.sample_hash = (audio.sample_hash ^ (bits >> 8)) * kFnv1a64Prime;
    }
    // Left and right samples alternate in the buffer, so two of them make one stereo frame.
    audio.stereo_frames += context_.refreshSamples.size() / 2;
}

// The dump keeps every sample; the player gets them unless audio output is off.
void NativeRefreshServices::PlaySamples() {
    const auto& samples = context_.refreshSamples;
    if (!context_.launch.audioPcmDumpPath.empty()) {
        context_.pcmDump.insert(context_.pcmDump.end(), samples.begin(), samples.end());
    }
    Vuri::AudioPlayer* player = context_.audioPlayer;
    if (context_.launch.disableAudio || player == nullptr || !player->IsInitialized() || samples.empty()) {
        return;
    }
    const auto outputStart = Clock::now();
    const WexorNativeGame::CpuPhaseScope cpuPhase(WexorNativeGame::CpuPhaseProbe::Phase("audio_output"));
    // The player's fill level is read on both sides of Play, so the diagnostics can compare it
    // before and after this refresh's samples.
    const int before = player->Buffered();
    // The player takes a length in bytes: 1,000 samples are passed as 2,000.
    player->Play(reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size() * sizeof(std::int16_t));
    const int after = player->Buffered();
    context_.audioOutputDiagnostics.Observe(context_.hostFrameStats.guest_refreshes_run, before, after,
                                            samples.size() / 2, player->GetDesiredBuffered());
    context_.hostFrameStats.seconds.audio_output_seconds += SecondsSince(outputStart);
}

// The guest is not run here; the signal waits for whatever runs the guest after Update.
void NativeRefreshServices::SignalVBlank() {
    if (!context_.hostServices.SignalVBlank(context_.memory)) {
        throw std::runtime_error("native VBlank could not enter the GSP relay queue");
    }
    ++context_.refreshStats.audio.vblanks_signalled;
}

}  // namespace WexorA32Window
