// Cost of one host poll's input work on the control configuration: the runtime's snapshot, the
// calibration's choice for the selected controller, the 25 actions' bindings against a scripted button
// source, and the consuming map onto the console frame with automatic aim. It must stay under 0.05% of a
// 60 Hz frame (8.3 microseconds); the "frame_percent" counter gives the share measured.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "game/input/NativeControlConfigRuntime.h"
#include "game/input/NativeControlMapping.h"
#include "game/input/model/InputResolution.h"

namespace {

using DuomarRecomp::Input::GamepadButton;
using DuomarRecomp::Input::KeyboardKey;
using DuomarRecomp::Input::MouseButton;

// A scripted user: a few keys and buttons held, changing with every poll.
class ScriptedSource final : public DuomarRecomp::Input::HostButtonSource {
public:
    void Advance() { ++mPoll; }
    bool IsKeyboardKeyHeld(KeyboardKey key) const override {
        return (key == KeyboardKey::W && mPoll % 2 == 0) || (key == KeyboardKey::Space && mPoll % 5 == 0);
    }
    bool IsMouseButtonHeld(MouseButton button) const override { return button == MouseButton::Right && mPoll % 3 == 0; }
    bool IsGamepadButtonHeld(GamepadButton button) const override {
        return button == GamepadButton::A && mPoll % 7 == 0;
    }

private:
    std::uint64_t mPoll = 0;
};

void BM_HostPollInputWork(benchmark::State& state) {
    WexorNativeGame::NativeControlConfig config = WexorNativeGame::NativeControlDefaults();
    config.calibration_controller_guid = "03000000";
    config.gyroscope_bias_dps = {0.5f, -0.25f, 0.0f};
    WexorNativeGame::NativeControlConfigRuntime runtime({}, config);
    DuomarRecomp::Input::DeviceDescriptor device;
    device.id = 0;
    device.guid = "03000000";
    device.has_gyroscope = true;
    device.has_accelerometer = true;
    device.selected = true;
    ScriptedSource source;
    DuomarRecomp::Input::CStickFilterState filter;
    DuomarRecomp::Input::VirtualMotionState motion;
    WexorNativeGame::NativeControlHostInputState host;
    host.physical.period_seconds = 1.0 / 60.0;

    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        source.Advance();
        const WexorNativeGame::NativeControlConfigSnapshot snapshot = runtime.Snapshot();
        const WexorNativeGame::NativeControlConfig controls =
            WexorNativeGame::ControlsForDevice(snapshot.config, &device);
        const DuomarRecomp::Input::HostDeviceEnablement devices{controls.keyboard_enabled, controls.mouse_enabled,
                                                                controls.controller_enabled};
        for (std::size_t action = 0; action < WexorNativeGame::kNativeControlActionCount; ++action) {
            host.action_held[action] =
                DuomarRecomp::Input::IsHostBindingHeld(controls.bindings[action], devices, source);
        }
        host.physical.mouse_delta_x = static_cast<std::int32_t>(snapshot.revision % 3);
        const WexorNativeGame::NativeA32InputFrame frame =
            WexorNativeGame::MapNativeControlInput(controls, host, {}, &filter, true, &motion);
        benchmark::DoNotOptimize(frame);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (state.iterations() > 0) {
        state.counters["frame_percent"] = seconds / static_cast<double>(state.iterations()) / (1.0 / 60.0) * 100.0;
    }
}
BENCHMARK(BM_HostPollInputWork);

}  // namespace
