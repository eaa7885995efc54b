/*
 * Exercises a runtime object that holds the current control configuration under a revision number,
 * backs it with a JSON file and runs motion calibration. The tests build a runtime from a path and
 * a starting configuration, push edits, device lists or motion samples into it, then compare its
 * snapshots, and often the file read back, with the expected record. Write failures are provoked
 * by placing a regular file where a directory is needed, so some steps depend on an earlier write
 * having created that file.
 */
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "game/input/NativeControlConfigFile.h"
#include "game/input/NativeControlConfigRuntime.h"
#include "tests/vuri/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using DuomarRecomp::Input::ControlProfile;
using DuomarRecomp::Input::DeviceDescriptor;
using DuomarRecomp::Input::MotionObservation;
using DuomarRecomp::Input::MotionSource;
using WexorNativeGame::MotionCalibrationStatus;
using WexorNativeGame::NativeControlConfig;
using WexorNativeGame::NativeControlConfigRuntime;

// Baseline whose camera source is already in normalised form. The runtime normalises what it is
// given, so snapshots can be compared directly with this value; a source such as
// ControllerAccelerometer would come back as RightStick and break the comparison.
NativeControlConfig Start() {
    NativeControlConfig config = WexorNativeGame::NativeControlPreset(ControlProfile::Controller);
    config.free_camera_source = MotionSource::RightStick;
    return config;
}

// Loads the file independently of the runtime, so a test sees what is on disk rather than what
// memory holds. A load failure is recorded without stopping the test, since a fatal gtest
// assertion cannot be used in a function that returns a value.
NativeControlConfig ReadFile(const fs::path& path) {
    NativeControlConfig config;
    std::string error;
    EXPECT_TRUE(WexorNativeGame::LoadNativeControlConfig(path, &config, &error)) << error;
    return config;
}

// Devices built with the default arguments share guid, name and an empty serial, so just the id
// and the selected flag tell them apart.
DeviceDescriptor Device(std::int32_t id, bool selected, std::string guid = "guid", std::string serial = "") {
    DeviceDescriptor device;
    device.id = id;
    device.guid = std::move(guid);
    device.name = "pad";
    device.serial = std::move(serial);
    device.selected = selected;
    return device;
}

// A controller at rest: the vector's length is about 0.98, close to 1. The gyroscope part keeps
// its defaults, so a calibration fed with these samples rests on the accelerometer alone.
MotionObservation StillAccelerometer(std::uint64_t timestamp) {
    MotionObservation sample;
    sample.accelerometer = {0.02f, -0.98f, 0.04f};
    sample.accelerometer_valid = true;
    sample.accelerometer_timestamp = timestamp;
    return sample;
}

class ControlRuntimeTest : public testing::Test {
protected:
    // gtest builds a new fixture for each test, so this names a file that does not exist until the
    // test or the runtime writes it.
    fs::path Path() const { return home_.Path() / "wexor_controls.json"; }

    vuri_test::TempDir home_;
};

TEST_F(ControlRuntimeTest, RevisionMovesOnlyWhenTheConfigurationChanges) {
    struct Case {
        const char* what;
        std::function<bool(NativeControlConfigRuntime&, std::string*)> operation;
        bool succeeds;
        // Expected value after the operation. A new runtime starts at 1, so 1 means no change was
        // published and 2 means one was.
        std::uint64_t revision;
    };
    // Turns an edit of the baseline into an operation. The edit is captured by value because the
    // returned lambda outlives this call and its parameter.
    const auto preview = [](std::function<void(NativeControlConfig&)> edit) {
        return [edit](NativeControlConfigRuntime& runtime, std::string* error) {
            NativeControlConfig config = Start();
            edit(config);
            return runtime.Preview(config, error);
        };
    };
    // Preview compares after normalising, so a configuration that ends up equal succeeds without
    // moving the revision, and applying an equal one behaves alike. Reload differs: it counts as a
    // change even when the file holds the same configuration. A dead zone of -1 fails validation
    // and leaves the revision at 1.
    const Case cases[] = {
        {"same configuration", preview([](NativeControlConfig&) {}), true, 1},
        {"camera source that normalises to the current one",
         preview([](NativeControlConfig& c) { c.free_camera_source = MotionSource::ControllerAccelerometer; }), true,
         1},
        {"another configuration", preview([](NativeControlConfig& c) { c.invert_x = true; }), true, 2},
        {"invalid configuration", preview([](NativeControlConfig& c) { c.look_dead_zone_percent = -1; }), false, 1},
        {"apply of the same configuration",
         [](NativeControlConfigRuntime& runtime, std::string* error) { return runtime.Apply(Start(), error); }, true,
         1},
        {"reload of an unchanged file",
         [](NativeControlConfigRuntime& runtime, std::string* error) { return runtime.Reload(error); }, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        // Rewritten for each case, so that reload has a file to read and no case sees what an
        // earlier one left behind.
        ASSERT_TRUE(WexorNativeGame::SaveNativeControlConfig(Path(), Start(), &error)) << error;
        NativeControlConfigRuntime runtime(Path(), Start());
        EXPECT_EQ(c.operation(runtime, &error), c.succeeds) << error;
        EXPECT_EQ(runtime.Snapshot().revision, c.revision);
    }
}

TEST_F(ControlRuntimeTest, ConstructionNormalisesTheCameraSource) {
    NativeControlConfig config = Start();
    // The gyroscope does not survive as camera source: the snapshot shows RightStick instead. This
    // happens as part of the initial state, so the revision is still 1.
    config.free_camera_source = MotionSource::ControllerGyroscope;
    NativeControlConfigRuntime runtime(Path(), config);
    EXPECT_EQ(runtime.Snapshot().config, Start());
    EXPECT_EQ(runtime.Snapshot().revision, 1u);
    EXPECT_TRUE(runtime.Persistent());
    EXPECT_EQ(runtime.Path(), Path());
}

TEST_F(ControlRuntimeTest, ApplyWritesTheFileBeforeTheChangeBecomesCurrent) {
    NativeControlConfigRuntime runtime(Path(), Start());
    NativeControlConfig edited = Start();
    edited.gyroscope_sensitivity = 2.5f;
    std::string error;
    ASSERT_TRUE(runtime.Apply(edited, &error)) << error;
    EXPECT_EQ(runtime.Snapshot().revision, 2u);
    EXPECT_EQ(ReadFile(Path()), edited);

    // A write that fails changes nothing in memory.
    NativeControlConfigRuntime blocked(home_.Path() / "wexor_controls.json" / "nested.json", Start());
    // The successful apply above left wexor_controls.json as a regular file, so it cannot serve as
    // the parent directory of nested.json.
    EXPECT_FALSE(blocked.Apply(edited, &error));
    // Searching backwards from position 0 can match just at the start, which makes this a prefix
    // test; the text after the prefix is not pinned down.
    EXPECT_EQ(error.rfind("cannot create native control config directory: ", 0), 0u) << error;
    EXPECT_EQ(blocked.Snapshot().config, Start());
    EXPECT_EQ(blocked.Snapshot().revision, 1u);
}

TEST_F(ControlRuntimeTest, WithoutAPathNothingPersists) {
    // An empty path selects no file. Apply is then refused outright rather than falling back to a
    // change in memory, as the final revision of 1 confirms.
    NativeControlConfigRuntime runtime({}, Start());
    EXPECT_FALSE(runtime.Persistent());
    NativeControlConfig edited = Start();
    edited.invert_y = true;
    std::string error;
    EXPECT_FALSE(runtime.Apply(edited, &error));
    EXPECT_EQ(error, "no native control config path is selected");
    // Cleared so that the next comparison proves the call set the message itself, instead of
    // finding the identical text from the previous one.
    error.clear();
    EXPECT_FALSE(runtime.Reload(&error));
    EXPECT_EQ(error, "no native control config path is selected");
    error.clear();
    EXPECT_FALSE(runtime.ResetMotionCalibration(&error));
    EXPECT_EQ(error, "no native control config path is selected");
    EXPECT_EQ(runtime.Snapshot().revision, 1u);
    EXPECT_EQ(runtime.Snapshot().config, Start());
}

TEST_F(ControlRuntimeTest, DeviceChangesCancelARunningCalibrationOnlyWhenTheSelectionChanges) {
    struct Case {
        const char* what;
        std::vector<DeviceDescriptor> next;
        bool calibrating;
        bool cancelled;
    };
    // Both devices carry the same guid and serial, so a selection moving from 4 to 9 has to be
    // noticed by id. Losing the selected controller while nothing is calibrating leaves the
    // message empty, as there is nothing to cancel.
    const Case cases[] = {
        {"same selection reordered", {Device(9, false), Device(4, true)}, true, false},
        {"selected controller gone", {Device(9, false)}, true, true},
        {"another controller selected", {Device(4, false), Device(9, true)}, true, true},
        {"no calibration running", {Device(9, false)}, false, false},
    };
    const std::string message = "Calibration cancelled: selected controller changed or disconnected";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NativeControlConfigRuntime runtime(Path(), Start());
        // Establishes controller 4 as the selection before calibration starts; the next list is
        // judged against it.
        runtime.ObserveDevices({Device(4, true), Device(9, false)});
        if (c.calibrating) {
            runtime.BeginMotionCalibration();
            runtime.ObserveMotion(StillAccelerometer(1));
        }
        runtime.ObserveDevices(c.next);
        const MotionCalibrationStatus status = runtime.CalibrationStatus();
        EXPECT_EQ(status.active, c.calibrating && !c.cancelled);
        EXPECT_EQ(status.message, c.cancelled ? message : "");
        // The snapshot is ordered by id whatever order the list arrived in: 9, 4 comes back as 4,
        // 9.
        std::vector<DeviceDescriptor> sorted = c.next;
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        EXPECT_EQ(runtime.DevicesSnapshot(), sorted);
        // Neither a new device list nor a cancelled calibration touches the configuration.
        EXPECT_EQ(runtime.Snapshot().revision, 1u);
    }
}

TEST_F(ControlRuntimeTest, AnAccelerometerOnlyCalibrationFinishesAfterSixtySamplesAndIsSaved) {
    NativeControlConfigRuntime runtime(Path(), Start());
    // The selected controller is listed second, so the guid and serial saved below must come from
    // the selection and not from the first entry.
    runtime.ObserveDevices({Device(7, false, "other"), Device(3, true, "03000000", "ab12")});
    runtime.BeginMotionCalibration();
    // Feeds samples 1 to 59, one short of the required 60, so nothing may be published yet.
    for (std::uint64_t sample = 1; sample < 60; ++sample) {
        runtime.ObserveMotion(StillAccelerometer(sample));
    }
    MotionCalibrationStatus status = runtime.CalibrationStatus();
    EXPECT_TRUE(status.active);
    EXPECT_EQ(status.samples_collected, 59u);
    EXPECT_EQ(status.samples_required, 60u);
    EXPECT_EQ(runtime.Snapshot().revision, 1u);

    // The sixtieth sample finishes the calibration inside ObserveMotion: storing the result,
    // writing the file and moving the revision need no further call.
    runtime.ObserveMotion(StillAccelerometer(60));
    status = runtime.CalibrationStatus();
    EXPECT_FALSE(status.active);
    EXPECT_TRUE(status.completed);
    EXPECT_EQ(status.samples_collected, 60u);
    EXPECT_EQ(status.message, "");
    EXPECT_EQ(runtime.MotionStatus(), StillAccelerometer(60));

    NativeControlConfig expected = Start();
    expected.calibration_controller_guid = "03000000";
    expected.calibration_controller_serial = "ab12";
    // No gyroscope reading arrived, so the bias comes out as zero instead of blocking completion.
    expected.gyroscope_bias_dps = {0.0f, 0.0f, 0.0f};
    expected.accelerometer_neutral = StillAccelerometer(0).accelerometer;
    EXPECT_EQ(runtime.Snapshot().config, expected);
    EXPECT_EQ(runtime.Snapshot().revision, 2u);
    EXPECT_EQ(ReadFile(Path()), expected);

    // Later samples do not finish it again.
    runtime.ObserveMotion(StillAccelerometer(61));
    EXPECT_EQ(runtime.Snapshot().revision, 2u);
}

TEST_F(ControlRuntimeTest, MovementRestartsTheCountAndCancelKeepsIt) {
    NativeControlConfigRuntime runtime(Path(), Start());
    runtime.BeginMotionCalibration();
    for (std::uint64_t sample = 1; sample <= 10; ++sample) {
        runtime.ObserveMotion(StillAccelerometer(sample));
    }
    MotionObservation shaken = StillAccelerometer(11);
    // This vector has length 2.0, about twice the resting value, and counts as movement. The ten
    // samples gathered so far are dropped, but calibration stays active.
    shaken.accelerometer = {0.0f, -2.0f, 0.0f};
    runtime.ObserveMotion(shaken);
    MotionCalibrationStatus status = runtime.CalibrationStatus();
    EXPECT_TRUE(status.active);
    EXPECT_TRUE(status.motion_rejected);
    EXPECT_EQ(status.samples_collected, 0u);
    for (std::uint64_t sample = 12; sample <= 16; ++sample) {
        runtime.ObserveMotion(StillAccelerometer(sample));
    }
    // Samples 12 to 16 make five since the restart. Cancelling ends the calibration yet leaves
    // that count readable in the status.
    runtime.CancelMotionCalibration();
    status = runtime.CalibrationStatus();
    EXPECT_FALSE(status.active);
    EXPECT_FALSE(status.motion_rejected);
    EXPECT_EQ(status.samples_collected, 5u);
}

TEST_F(ControlRuntimeTest, ACalibrationThatCannotBeSavedStaysInMemoryWithItsMessage) {
    vuri_test::WriteFile(home_.Path() / "file", "x");
    NativeControlConfigRuntime runtime(home_.Path() / "file" / "wexor_controls.json", Start());
    // No device list has been supplied; calibration runs to completion without one.
    runtime.BeginMotionCalibration();
    for (std::uint64_t sample = 1; sample <= 60; ++sample) {
        runtime.ObserveMotion(StillAccelerometer(sample));
    }
    const MotionCalibrationStatus status = runtime.CalibrationStatus();
    EXPECT_TRUE(status.completed);
    EXPECT_EQ(status.message.rfind("Calibration is active in memory but could not be saved: cannot create native "
                                   "control config directory: ",
                                   0),
              0u)
        << status.message;
    // Unlike Apply, which leaves memory alone when the write fails, a finished calibration is kept
    // and published as revision 2, and the failure is reported through the status message.
    EXPECT_EQ(runtime.Snapshot().config.accelerometer_neutral, StillAccelerometer(0).accelerometer);
    EXPECT_EQ(runtime.Snapshot().revision, 2u);
}

TEST_F(ControlRuntimeTest, ResetClearsTheCalibrationInTheFileAndTheStatus) {
    NativeControlConfig calibrated = Start();
    // The reset result must equal the baseline, so the bias, the neutral vector and both
    // controller identifiers all have to return to their defaults.
    calibrated.gyroscope_bias_dps = {1.0f, 2.0f, 3.0f};
    calibrated.accelerometer_neutral = {0.0f, -0.9f, 0.1f};
    calibrated.calibration_controller_guid = "g";
    calibrated.calibration_controller_serial = "s";
    NativeControlConfigRuntime runtime(Path(), calibrated);
    runtime.BeginMotionCalibration();
    runtime.ObserveMotion(StillAccelerometer(1));
    std::string error;
    // A calibration is in progress here, and a successful reset ends it too: the status afterwards
    // equals a default-constructed one.
    ASSERT_TRUE(runtime.ResetMotionCalibration(&error)) << error;
    EXPECT_EQ(runtime.Snapshot().config, Start());
    EXPECT_EQ(runtime.Snapshot().revision, 2u);
    EXPECT_EQ(ReadFile(Path()), Start());
    EXPECT_EQ(runtime.CalibrationStatus(), MotionCalibrationStatus{});

    // A reset that cannot be written leaves the calibration and its state alone.
    NativeControlConfigRuntime blocked(Path() / "nested.json", calibrated);
    // The reset above created the file at Path(), which is why this second runtime cannot use that
    // path as a directory.
    blocked.BeginMotionCalibration();
    EXPECT_FALSE(blocked.ResetMotionCalibration(&error));
    EXPECT_EQ(blocked.Snapshot().config, calibrated);
    EXPECT_TRUE(blocked.CalibrationStatus().active);
}

TEST_F(ControlRuntimeTest, ReloadReadsTheFileAndKeepsStateOnFailure) {
    NativeControlConfigRuntime runtime(Path(), Start());
    std::string error;
    // Construction does not create the file, so this first reload finds nothing to open.
    EXPECT_FALSE(runtime.Reload(&error));
    EXPECT_EQ(error, "cannot open native control config: " + Path().string());
    // Fields missing from the JSON are filled from the named profile, so schema and profile alone
    // yield the complete keyboard preset.
    vuri_test::WriteFile(Path(), R"({"schema": "wexor_native_controls_v1", "profile": "keyboard"})");
    ASSERT_TRUE(runtime.Reload(&error)) << error;
    EXPECT_EQ(runtime.Snapshot().config, WexorNativeGame::NativeControlPreset(ControlProfile::Keyboard));
    // Reaching 2 after one failure and one success shows that the failed reload did not count.
    EXPECT_EQ(runtime.Snapshot().revision, 2u);
}

// Two writers at once: whichever lands last, the file and memory hold the same configuration.
TEST_F(ControlRuntimeTest, ConcurrentAppliesLeaveFileAndMemoryEqual) {
    NativeControlConfigRuntime runtime(Path(), Start());
    // The invert flag marks which thread a configuration came from. If writing the file and
    // updating memory were not one step, the file could keep one writer's value while memory kept
    // the other's.
    const auto writer = [&runtime](bool invert) {
        for (int round = 0; round < 500; ++round) {
            NativeControlConfig config = Start();
            config.invert_x = invert;
            // Stays within the accepted 0 to 95, since Apply would refuse anything else: round 95
            // gives 95, round 96 wraps to 0 and the last round, 499, gives 19.
            config.look_dead_zone_percent = round % 96;
            std::string error;
            EXPECT_TRUE(runtime.Apply(config, &error)) << error;
        }
    };
    std::thread first(writer, false);
    std::thread second(writer, true);
    // Both threads must end before the comparison, and before runtime, which they use by
    // reference, goes out of scope.
    first.join();
    second.join();
    EXPECT_EQ(ReadFile(Path()), runtime.Snapshot().config);
}

}  // namespace
