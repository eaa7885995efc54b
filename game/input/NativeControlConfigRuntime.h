#pragma once

// The control configuration of the run, shared by the input poll, the settings panel and savestates: the
// current configuration with a revision counter that tells readers it changed, the path of the controls
// file, the connected controllers, the motion calibration in progress, the last controller motion sample
// and the binding capture in progress. One mutex guards that state and is held only for copies and
// comparisons; every accessor returns a copy, so no caller holds a reference into it.
//
// Applied configurations and finished or reset calibrations are written to the controls file before
// they become current. Writers take a second mutex across the write and the change in memory, so two of
// them cannot leave the file holding one configuration and memory another. An empty path makes the
// runtime non-persistent: nothing is written and `Apply` refuses.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "game/input/NativeControlConfig.h"
#include "game/input/model/DeviceMatching.h"
#include "game/input/model/HostBindingCapture.h"
#include "game/input/model/InputFrames.h"
#include "game/input/model/MotionCalibrationAccumulator.h"

namespace WexorNativeGame {

struct NativeControlConfigSnapshot {
    NativeControlConfig config;
    std::uint64_t revision = 1;
};

struct MotionCalibrationStatus {
    bool active = false;
    std::uint32_t samples_collected = 0;
    std::uint32_t samples_required = DuomarRecomp::Input::kMotionCalibrationSamples;
    bool completed = false;
    bool motion_rejected = false;  // the last sample moved and restarted the count
    std::string message;

    friend bool operator==(const MotionCalibrationStatus&, const MotionCalibrationStatus&) = default;
};

class NativeControlConfigRuntime {
public:
    // Revision 1, no devices, calibration and capture idle; the free camera's source normalised (controller
    // motion sources become the right stick, which is what the free camera can use). A persistent runtime
    // removes the temporaries that crashed writers of its file left.
    NativeControlConfigRuntime(std::filesystem::path path, NativeControlConfig config);

    NativeControlConfigSnapshot Snapshot() const;
    const std::filesystem::path& Path() const { return mPath; }
    bool Persistent() const { return !mPath.empty(); }

    // Makes a valid configuration current without writing it; the revision moves only when the
    // (normalised) configuration differs.
    bool Preview(const NativeControlConfig& config, std::string* error);
    // Writes the configuration to the controls file, then previews it. "no native control config path is
    // selected" without a path; the file's messages otherwise.
    bool Apply(const NativeControlConfig& config, std::string* error);
    // Replaces the configuration with the file's, moving the revision even when nothing changed.
    bool Reload(std::string* error);

    // Stores the connected controllers sorted by id; a change of the selected one cancels a calibration.
    void ObserveDevices(std::vector<DuomarRecomp::Input::DeviceDescriptor> devices);
    std::vector<DuomarRecomp::Input::DeviceDescriptor> DevicesSnapshot() const;
    // Records the sample and feeds a running calibration; the one that completes it makes the measured
    // bias and neutral current for the selected controller (any controller when none is selected) and
    // writes them to the file.
    void ObserveMotion(const DuomarRecomp::Input::MotionObservation& observation);
    DuomarRecomp::Input::MotionObservation MotionStatus() const;

    void BeginMotionCalibration();
    // Stops collecting; the counts and the message stay.
    void CancelMotionCalibration();
    // Applies the configuration without calibration; on failure the calibration state stays.
    bool ResetMotionCalibration(std::string* error);
    MotionCalibrationStatus CalibrationStatus() const;

    void BeginBindingCapture(DuomarRecomp::Input::BindingDevice device);
    void CancelBindingCapture();
    // Advances a running capture; `cancel` (Escape held) cancels it.
    void ObserveBindingCapture(const DuomarRecomp::Input::HostButtonSource& source, bool cancel);
    DuomarRecomp::Input::HostBindingCapture BindingCaptureStatus() const;

private:
    struct CalibrationResult;

    void ResetCalibrationLocked();
    void CommitCalibration(const CalibrationResult& result);

    const std::filesystem::path mPath;
    // Held across a file write and the change in memory that follows it; taken before `mMutex`.
    std::mutex mFileMutex;
    mutable std::mutex mMutex;
    NativeControlConfig mConfig;
    std::uint64_t mRevision = 1;
    std::vector<DuomarRecomp::Input::DeviceDescriptor> mDevices;
    MotionCalibrationStatus mCalibration;
    DuomarRecomp::Input::HostBindingCapture mCapture;
    DuomarRecomp::Input::MotionCalibrationAccumulator mAccumulator;
    DuomarRecomp::Input::MotionObservation mLastMotion;
};

}  // namespace WexorNativeGame
