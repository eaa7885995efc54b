#pragma once

// The console services that prepare one 60 Hz guest frame, after the refresh's input is routed, in this
// order: the structural scenario's step; the guest clock to the refresh's deadline (268,111,856 ticks per
// 60 refreshes, spread without drift), running the guest at each sleeper's wake tick on the way; the front
// end's C-stick ring and screen probe; the HID sample; the DSP frames due, each mixed, played and answered
// by a guest run; the VBlank. Update answers false when the scenario ends the run (after closing the
// window); a service that cannot take its work ends the run with std::runtime_error naming it.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "game/input/model/InputFrames.h"

namespace Frelk {
class RastelWindow;
}

namespace Vuri {
class AudioPlayer;
}

namespace WexorNativeGame {
class NativeA32DmrHostServices;
class NativeA32DspHle;
class NativeA32Memory;
class NativeA32Process;
class NativeA32SceneViewProbe;
struct NativePcmContinuityDiagnostics;
class NativeScenarioBootstrap;
}  // namespace WexorNativeGame

struct WexorNativeGameLaunch;

namespace WexorA32Window {

struct NativeAudioOutputDiagnostics;
class NativeSessionAppliers;
struct NativeGuestRefreshStats;
struct NativeHostFrameStats;

// What one refresh's services reach; none of it is owned. The pointers may be null where the session has
// none of the thing. runGuest runs the guest until it waits (charging its time); guestExited tells that
// every guest thread has exited; the appliers update the scene presentation after a switch of the game's
// screens.
struct NativeRefreshServicesContext {
    const WexorNativeGameLaunch& launch;
    WexorNativeGame::NativeA32Memory& memory;
    WexorNativeGame::NativeA32Process& process;
    WexorNativeGame::NativeA32DmrHostServices& hostServices;
    NativeGuestRefreshStats& refreshStats;
    NativeHostFrameStats& hostFrameStats;
    WexorNativeGame::NativeA32SceneViewProbe& sceneViewProbe;
    WexorNativeGame::NativePcmContinuityDiagnostics& pcmContinuity;
    NativeAudioOutputDiagnostics& audioOutputDiagnostics;
    std::vector<std::int16_t>& refreshSamples;  // the refresh's mixed samples; the storage is kept
    std::vector<std::int16_t>& pcmDump;
    WexorNativeGame::NativeScenarioBootstrap* scenario = nullptr;
    WexorNativeGame::NativeA32DspHle* dspHle = nullptr;
    Vuri::AudioPlayer* audioPlayer = nullptr;
    Frelk::RastelWindow* window = nullptr;
    std::function<void()> runGuest;
    std::function<bool()> guestExited;
    NativeSessionAppliers& appliers;
};

// The exit PCM dump: every mixed sample of the run as a stereo 16-bit wave at 32,728 Hz, written to
// --audio-pcm-dump when that path is set; nothing otherwise.
void WriteNativeExitPcmDump(const WexorNativeGameLaunch& launch, const std::vector<std::int16_t>& pcmDump);

class NativeRefreshServices {
public:
    explicit NativeRefreshServices(const NativeRefreshServicesContext& context) : context_(context) {}

    bool Update(WexorNativeGame::NativeA32InputFrame& guest);

private:
    bool AdvanceScenario();
    void AdvanceGuestClock();
    void ApplyFrontEnd(WexorNativeGame::NativeA32InputFrame& guest);
    void AdvanceHid(const WexorNativeGame::NativeA32InputFrame& guest);
    void MixDspFrames();
    void ObserveSamples();
    void PlaySamples();
    void SignalVBlank();

    NativeRefreshServicesContext context_;
};

}  // namespace WexorA32Window
