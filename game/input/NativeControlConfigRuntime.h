#pragma once

// The control configuration of the run, shared by the input poll, the settings panel and savestates: the
// current configuration with a revision counter that tells readers it changed, the path of the controls
// file, the connected controllers, the last controller motion sample and the binding capture in progress.
// One mutex guards everything; every accessor returns a copy, so no caller holds a reference into it.
//
// This build keeps what the input poll feeds and reads. Applying edited configurations, reloading the
// file and measuring a motion calibration are not available yet: `ObserveMotion` only records the sample.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <vector>

#include "game/input/NativeControlConfig.h"
#include "game/input/model/DeviceMatching.h"
#include "game/input/model/HostBindingCapture.h"
#include "game/input/model/InputFrames.h"

namespace WexorNativeGame {

struct NativeControlConfigSnapshot {
    NativeControlConfig config;
    std::uint64_t revision = 1;
};

class NativeControlConfigRuntime {
public:
    // Revision 1, no devices, capture idle; the free camera's source normalised (controller motion sources
    // become the right stick, which is what the free camera can use).
    NativeControlConfigRuntime(std::filesystem::path path, NativeControlConfig config);

    NativeControlConfigSnapshot Snapshot() const;
    std::filesystem::path Path() const;

    // Stores the connected controllers sorted by id.
    void ObserveDevices(std::vector<DuomarRecomp::Input::DeviceDescriptor> devices);
    std::vector<DuomarRecomp::Input::DeviceDescriptor> DevicesSnapshot() const;
    void ObserveMotion(const DuomarRecomp::Input::MotionObservation& observation);
    DuomarRecomp::Input::MotionObservation LastMotion() const;

    void BeginBindingCapture(DuomarRecomp::Input::BindingDevice device);
    void CancelBindingCapture();
    // Advances a running capture; `cancel` (Escape held) cancels it.
    void ObserveBindingCapture(const DuomarRecomp::Input::HostButtonSource& source, bool cancel);
    DuomarRecomp::Input::HostBindingCapture BindingCaptureStatus() const;

private:
    mutable std::mutex mMutex;
    std::filesystem::path mPath;
    NativeControlConfig mConfig;
    std::uint64_t mRevision = 1;
    std::vector<DuomarRecomp::Input::DeviceDescriptor> mDevices;
    DuomarRecomp::Input::MotionObservation mLastMotion;
    DuomarRecomp::Input::HostBindingCapture mCapture;
};

}  // namespace WexorNativeGame
