/*
 * Keeps one control configuration current in memory and in the controls file while several callers
 * read and change it. Device and motion observations arrive from outside; a motion sample that
 * completes a calibration is turned into a result under the state mutex and then committed by a
 * separate step. Code that both writes the file and changes memory takes `mFileMutex` first and
 * `mMutex` second. Neither mutex can be locked twice by one thread, so a method that takes
 * `mMutex` must not be called with it held.
 */
#include "game/input/NativeControlConfigRuntime.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "game/input/NativeControlConfigFile.h"
#include "runtime/guest/common/ErrorText.h"

namespace WexorNativeGame {

using DuomarRecomp::Input::NormalizeCameraSource;

namespace {

constexpr const char* kNoPath = "no native control config path is selected";

// The id of the first selected controller, or -1 when none is selected. Comparing two results
// therefore also detects a disconnect: 3 before and -1 after differ, while -1 on both sides counts
// as no change.
std::int32_t SelectedId(const std::vector<DuomarRecomp::Input::DeviceDescriptor>& devices) {
    const auto selected =
        std::find_if(devices.begin(), devices.end(), [](const auto& device) { return device.selected; });
    return selected == devices.end() ? -1 : selected->id;
}

}  // namespace

// What a finished calibration measured, and on which controller.
struct NativeControlConfigRuntime::CalibrationResult {
    std::string guid;
    std::string serial;
    std::array<float, 3> gyroscope_bias_dps{};
    std::array<float, 3> accelerometer_neutral{};
};

NativeControlConfigRuntime::NativeControlConfigRuntime(std::filesystem::path path, NativeControlConfig config)
    : mPath(std::move(path)), mConfig(std::move(config)) {
    // Normalised here as in `Preview`, so that a later preview of the same configuration compares
    // equal and leaves the revision at 1.
    mConfig.free_camera_source = NormalizeCameraSource(mConfig.free_camera_source);
    if (Persistent()) {
        RemoveStaleNativeControlConfigTemporaries(mPath);
    }
}

NativeControlConfigSnapshot NativeControlConfigRuntime::Snapshot() const {
    std::lock_guard lock(mMutex);
    // Both values are copied under one lock, so the revision belongs to exactly this
    // configuration.
    return {mConfig, mRevision};
}

bool NativeControlConfigRuntime::Preview(const NativeControlConfig& config, std::string* error) {
    if (!ValidateNativeControlConfig(config, error)) {
        return false;
    }
    // Validation sees the caller's values; only the copy that becomes current is normalised. The
    // comparison below must use that copy, or a source that normalisation rewrites would look like
    // a change on every call and move the revision each time.
    NativeControlConfig normalised = config;
    normalised.free_camera_source = NormalizeCameraSource(normalised.free_camera_source);
    std::lock_guard lock(mMutex);
    if (!(normalised == mConfig)) {
        mConfig = std::move(normalised);
        ++mRevision;
    }
    return true;
}

bool NativeControlConfigRuntime::Apply(const NativeControlConfig& config, std::string* error) {
    if (!Persistent()) {
        return Fail(error, kNoPath);
    }
    std::lock_guard fileLock(mFileMutex);
    // The file comes first, so a failed write leaves memory and the revision alone. `Preview`
    // locks `mMutex` itself, which is why only the file mutex is held here. The file receives the
    // configuration as passed in, while memory gets the normalised copy.
    if (!SaveNativeControlConfig(mPath, config, error)) {
        return false;
    }
    return Preview(config, error);
}

bool NativeControlConfigRuntime::Reload(std::string* error) {
    if (!Persistent()) {
        return Fail(error, kNoPath);
    }
    // Under the file mutex, so a write cannot land between this read and the change in memory.
    std::lock_guard fileLock(mFileMutex);
    // Loaded into a local without `mMutex`, so readers are not held up by the disk and a failed
    // load changes nothing.
    NativeControlConfig loaded;
    if (!LoadNativeControlConfig(mPath, &loaded, error)) {
        return false;
    }
    std::lock_guard lock(mMutex);
    mConfig = std::move(loaded);
    ++mRevision;
    return true;
}

void NativeControlConfigRuntime::ObserveDevices(std::vector<DuomarRecomp::Input::DeviceDescriptor> devices) {
    std::sort(devices.begin(), devices.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    std::lock_guard lock(mMutex);
    // Compared before `mDevices` is replaced below, since the old list is the only record of which
    // controller the samples came from. The accumulator is emptied so that samples of two
    // controllers are never averaged together.
    if (mCalibration.active && SelectedId(mDevices) != SelectedId(devices)) {
        mCalibration.active = false;
        mCalibration.message = "Calibration cancelled: selected controller changed or disconnected";
        mAccumulator.Reset();
    }
    mDevices = std::move(devices);
}

std::vector<DuomarRecomp::Input::DeviceDescriptor> NativeControlConfigRuntime::DevicesSnapshot() const {
    std::lock_guard lock(mMutex);
    return mDevices;
}

void NativeControlConfigRuntime::ObserveMotion(const DuomarRecomp::Input::MotionObservation& observation) {
    // Carries the measurement out of the locked block. `CommitCalibration` locks the file mutex
    // and then `mMutex`, so it can only be called once this lock is released.
    std::optional<CalibrationResult> result;
    {
        std::lock_guard lock(mMutex);
        mLastMotion = observation;
        if (!mCalibration.active) {
            return;
        }
        const bool done = mAccumulator.Observe(observation);
        // Progress is published on each sample of a running calibration, including the one that
        // completes it.
        mCalibration.samples_collected = mAccumulator.SamplesCollected();
        mCalibration.motion_rejected = mAccumulator.rejected;
        if (!done) {
            return;
        }
        const DuomarRecomp::Input::MotionObservation mean = mAccumulator.Mean();
        result.emplace();
        const auto selected =
            std::find_if(mDevices.begin(), mDevices.end(), [](const auto& device) { return device.selected; });
        // With no selected controller both strings stay empty, and `ControlsForDevice` then
        // applies the calibration to whatever device is connected.
        if (selected != mDevices.end()) {
            result->guid = selected->guid;
            result->serial = selected->serial;
        }
        // A sensor without a valid mean gets the uncalibrated value: zero bias, or the resting
        // accelerometer vector.
        result->gyroscope_bias_dps = mean.gyroscope_valid ? mean.gyroscope : std::array<float, 3>{0.0f, 0.0f, 0.0f};
        result->accelerometer_neutral =
            mean.accelerometer_valid ? mean.accelerometer : DuomarRecomp::Input::kRestingAccelerometer;
        // No further sample can finish it a second time while the result is written.
        mCalibration.active = false;
    }
    CommitCalibration(*result);
}

// The change in memory and its write happen under the file mutex, as `Apply`'s do, so the file ends with
// what memory holds whichever writer comes last.
void NativeControlConfigRuntime::CommitCalibration(const CalibrationResult& result) {
    std::lock_guard fileLock(mFileMutex);
    NativeControlConfig copy;
    {
        // Only the calibration fields are written into the current configuration, so other
        // settings changed while samples were collected survive. The copy lets the file be written
        // without holding `mMutex`.
        std::lock_guard lock(mMutex);
        mConfig.calibration_controller_guid = result.guid;
        mConfig.calibration_controller_serial = result.serial;
        mConfig.gyroscope_bias_dps = result.gyroscope_bias_dps;
        mConfig.accelerometer_neutral = result.accelerometer_neutral;
        mCalibration.completed = true;
        ++mRevision;
        copy = mConfig;
    }
    if (!Persistent()) {
        return;
    }
    std::string error;
    // Memory already holds the calibration, so a failed write does not undo it: `completed` stays
    // true and the message tells the user that it was not saved.
    if (!SaveNativeControlConfig(mPath, copy, &error)) {
        std::lock_guard lock(mMutex);
        mCalibration.message = "Calibration is active in memory but could not be saved: " + error;
    }
}

DuomarRecomp::Input::MotionObservation NativeControlConfigRuntime::MotionStatus() const {
    std::lock_guard lock(mMutex);
    return mLastMotion;
}

// The caller must hold `mMutex`. Status and accumulator are reset together so that the published
// count matches the samples held.
void NativeControlConfigRuntime::ResetCalibrationLocked() {
    mCalibration = MotionCalibrationStatus{};
    mAccumulator.Reset();
}

void NativeControlConfigRuntime::BeginMotionCalibration() {
    std::lock_guard lock(mMutex);
    ResetCalibrationLocked();
    mCalibration.active = true;
}

void NativeControlConfigRuntime::CancelMotionCalibration() {
    std::lock_guard lock(mMutex);
    mCalibration.active = false;
}

bool NativeControlConfigRuntime::ResetMotionCalibration(std::string* error) {
    NativeControlConfig copy = Snapshot().config;
    copy.gyroscope_bias_dps = {0.0f, 0.0f, 0.0f};
    copy.calibration_controller_guid.clear();
    copy.calibration_controller_serial.clear();
    copy.accelerometer_neutral = DuomarRecomp::Input::kRestingAccelerometer;
    // Goes through `Apply`, so a non-persistent runtime refuses the reset. `Apply` takes `mMutex`
    // itself, hence the lock below comes only after it returns.
    if (!Apply(copy, error)) {
        return false;
    }
    std::lock_guard lock(mMutex);
    ResetCalibrationLocked();
    return true;
}

MotionCalibrationStatus NativeControlConfigRuntime::CalibrationStatus() const {
    std::lock_guard lock(mMutex);
    return mCalibration;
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
