#include "game/input/NativeControlConfigRuntime.h"

#include <algorithm>
#include <utility>

namespace WexorNativeGame {

using DuomarRecomp::Input::MotionSource;

NativeControlConfigRuntime::NativeControlConfigRuntime(std::filesystem::path path, NativeControlConfig config)
    : mPath(std::move(path)), mConfig(std::move(config)) {
    switch (mConfig.free_camera_source) {
        case MotionSource::ControllerGyroscope:
        case MotionSource::ControllerAccelerometer:
        case MotionSource::ControllerMotion:
            mConfig.free_camera_source = MotionSource::RightStick;
            break;
        default:
            break;
    }
}

NativeControlConfigSnapshot NativeControlConfigRuntime::Snapshot() const {
    std::lock_guard lock(mMutex);
    return {mConfig, mRevision};
}

std::filesystem::path NativeControlConfigRuntime::Path() const {
    std::lock_guard lock(mMutex);
    return mPath;
}

void NativeControlConfigRuntime::ObserveDevices(std::vector<DuomarRecomp::Input::DeviceDescriptor> devices) {
    std::sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    std::lock_guard lock(mMutex);
    mDevices = std::move(devices);
}

std::vector<DuomarRecomp::Input::DeviceDescriptor> NativeControlConfigRuntime::DevicesSnapshot() const {
    std::lock_guard lock(mMutex);
    return mDevices;
}

void NativeControlConfigRuntime::ObserveMotion(const DuomarRecomp::Input::MotionObservation& observation) {
    std::lock_guard lock(mMutex);
    mLastMotion = observation;
}

DuomarRecomp::Input::MotionObservation NativeControlConfigRuntime::LastMotion() const {
    std::lock_guard lock(mMutex);
    return mLastMotion;
}

void NativeControlConfigRuntime::BeginBindingCapture(DuomarRecomp::Input::BindingDevice device) {
    std::lock_guard lock(mMutex);
    mCapture.Begin(device);
}

void NativeControlConfigRuntime::CancelBindingCapture() {
    std::lock_guard lock(mMutex);
    mCapture.Cancel();
}

void NativeControlConfigRuntime::ObserveBindingCapture(const DuomarRecomp::Input::HostButtonSource& source,
                                                       bool cancel) {
    std::lock_guard lock(mMutex);
    mCapture.Observe(source, cancel);
}

DuomarRecomp::Input::HostBindingCapture NativeControlConfigRuntime::BindingCaptureStatus() const {
    std::lock_guard lock(mMutex);
    return mCapture;
}

}  // namespace WexorNativeGame
