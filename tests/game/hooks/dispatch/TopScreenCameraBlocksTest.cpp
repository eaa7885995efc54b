// The camera blocks of the single-screen source port: the free camera's update at 0x2D84C4 driven through
// its native stages with stand-ins of the game's camera sub-steps (the hand-built prologue at SP - 36, the
// work frame 256 bytes below it, the epilogue), the developer camera's takeover and its view, and the flags
// the zoom block and the gameplay composition prefix leave, against qemu-arm.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/hooks/DevFreeCamera.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/hooks/dispatch/TopScreenUiSourcePortBlocks.h"
#include "game/topscreen/camera/TopScreenFreeCameraGuestUpdate.h"
#include "tests/game/support/GuestImageBuilder.h"
#include "tests/game/support/GuestRoutineDriver.h"
#include "tests/guest/support/QemuA32.h"

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::MemoryBus;
using WexorA32Window::ExecuteTopScreenUiSourcePortBlock;
using WexorA32Window::NativeCandidateDispatchState;
using WexorNativeGame::DevFreeCamera;
using WexorNativeGame::DevFreeCameraView;
using WexorNativeGame::NativeA32Memory;
using WexorNativeGame::TopScreenCameraVec3;
using WexorTestSupport::GuestImageBuilder;
using WexorTestSupport::GuestRoutineDriver;

// The fixture tests build a guest image with a camera inside its context, put the angles and the
// camera in r0 and r1, and hand 0x2D84C4 to the source port block, either through the routine
// driver or by a direct call. The dispatch state carries what outlives a single entry: the phase,
// the active flag, the error text and the counters, and the tests read their results from it, from
// the registers and from guest memory. A declined run has to leave the registers and the phase as
// they were, because the game's own update then starts from the same pc. The remaining tests need
// no fixture: they compare the developer camera's view with double-precision trigonometry, and the
// condition flags of two blocks with a real CMP.
constexpr std::uint32_t kSentinel = GuestRoutineDriver::kSentinelReturn;
constexpr std::uint32_t kStackTop = GuestImageBuilder::kStackTop - 0x1000;

// The driver passes the dispatch state through user. The sub-steps return to 0x2D84C4 as well, so
// one pc is both the entry and the continuation, and the progress has to live in that state rather
// than in the pc.
bool CameraCallback(std::uint32_t pc, GuestState& guest, MemoryBus&, ExecutionResult* result, std::uint32_t,
                    std::uint32_t* executed, void* user) {
    if (pc != 0x2D84C4 && pc != 0x2D84C8) {
        return false;
    }
    return ExecuteTopScreenUiSourcePortBlock(pc, guest, *static_cast<NativeCandidateDispatchState*>(user), result,
                                             executed);
}

// A camera owned by its context (camera = context + 0x364) with a hero, as the game's camera update sees it.
// `unmappedPages` leaves those 4 KiB pages out of the image, so that one of the stages' reads fails.
struct CameraFixture : ::testing::Test {
    // The page list goes into the image before anything is allocated, so a hole has to be given as
    // an address worked out beforehand.
    explicit CameraFixture(std::vector<std::uint32_t> unmappedPages = {})
        : image(GuestImageBuilder::Regions{}, std::move(unmappedPages)), driver(image.Memory()) {
        // This has to stay the first allocation: CameraFixtureWithoutDistortion computes its
        // unmapped page on the premise that the context starts at the heap base.
        context = image.Allocate(0x6000);
        camera = context + 0x364;
        hero = image.Allocate(0x2000);
        angles = image.Allocate(8);
        // The owner pointer is what the developer camera checks: it takes a camera over when
        // camera equals owner + 0x364, which holds here.
        image.Write32(camera + 0xD4, context);
        image.Write32(camera + 0xD8, hero);
        image.Write16(camera + 392, 7);
        image.Write16(camera + 394, 1);
        // The target is at + 0x80 and the eye at + 0x8C, so the camera starts out looking along +z
        // from 200 units away.
        Vec(camera + 0x80, {0.0f, 50.0f, 0.0f});
        Vec(camera + 0x8C, {0.0f, 50.0f, -200.0f});
        Vec(hero + 40, {100.0f, 0.0f, 100.0f});
        // Two different small values, so the last sub-step's arguments can be traced back to these
        // two hero fields.
        image.Write32(hero + 124, 0x55);
        image.Write8(hero + 129, 0x66);
        state.memory = &image.Memory();
        state.topScreen = true;
        state.freeCameraState.enabled = 1;
        guest.r[0] = angles;
        guest.r[1] = camera;
        guest.r[13] = kStackTop;
        for (std::uint32_t reg = 4; reg <= 11; ++reg) {
            // The registers hold 0x4004 to 0x400B, all different, so a lost register and two
            // swapped ones both show up.
            guest.r[reg] = 0x4000 + reg;
        }
    }
    void Vec(std::uint32_t address, TopScreenCameraVec3 v) {
        image.WriteFloat(address, v.x);
        image.WriteFloat(address + 4, v.y);
        image.WriteFloat(address + 8, v.z);
    }
    // What the game's camera sub-steps do to the callee-saved registers.
    static void Clobber(GuestState& g, NativeA32Memory&) {
        // After this r4 to r11 can match the caller's values again only if the epilogue reloads
        // them from the pushed frame.
        for (std::uint32_t reg = 4; reg <= 11; ++reg) {
            g.r[reg] = 0xDEAD0000 + reg;
        }
        g.r[0] = 0;
    }
    // Reduces the visits to their pcs in call order, for tests that care about which steps ran and
    // not about their arguments.
    std::vector<std::uint32_t> VisitedSteps() const {
        std::vector<std::uint32_t> steps;
        for (const GuestRoutineDriver::Visit& visit : driver.Visits()) {
            steps.push_back(visit.pc);
        }
        return steps;
    }
    // The expected SP is a parameter because one test starts from a stack pointer other than
    // kStackTop.
    void ExpectCallerRegisters(std::uint32_t sp) {
        for (std::uint32_t reg = 4; reg <= 11; ++reg) {
            EXPECT_EQ(guest.r[reg], 0x4000 + reg) << "r" << reg;
        }
        EXPECT_EQ(guest.r[13], sp);
    }
    // EXPECT_TRUE is used because a fatal gtest assertion cannot stand in a function that returns
    // a value; a failed read marks the test as failed and the run goes on.
    TopScreenCameraVec3 ReadVec(std::uint32_t address) {
        TopScreenCameraVec3 v;
        EXPECT_TRUE(WexorNativeGame::ReadVec3(image.Memory(), address, &v));
        return v;
    }

    // Members are constructed in declaration order and the driver is built from image.Memory(), so
    // image has to stay declared above driver.
    GuestImageBuilder image;
    GuestRoutineDriver driver;
    NativeCandidateDispatchState state;
    GuestState guest{};
    std::uint32_t context = 0;
    std::uint32_t camera = 0;
    std::uint32_t hero = 0;
    std::uint32_t angles = 0;
};

TEST_F(CameraFixture, TheFreeCameraRunsTheUpdateInStagesOnAWorkFrameAndPopsTheSavedRegisters) {
    // A deflected stick is what makes the block take the update; without this call it declines, as
    // the test without the stick shows.
    state.freeCameraAxis.Observe({100, 0, false});
    // Nine words of four bytes are pushed, r4 to r11 and LR, which gives the 36; the work frame
    // therefore starts 292 bytes below the caller's SP.
    const std::uint32_t frame = kStackTop - 36;
    const std::uint32_t work = frame - 256;
    std::vector<std::uint32_t> spSeen;
    std::vector<std::uint32_t> pushed;
    const auto clobber = [&](GuestState& g, NativeA32Memory& m) {
        spSeen.push_back(g.r[13]);
        // The frame is copied at the first sub-step, which proves that the push came before any of
        // the game's code ran.
        if (pushed.empty()) {
            for (std::uint32_t offset = 0; offset < 36; offset += 4) {
                std::uint32_t word = 0;
                EXPECT_TRUE(m.Read32(frame + offset, &word));
                pushed.push_back(word);
            }
        }
        for (std::uint32_t reg = 4; reg <= 11; ++reg) {
            g.r[reg] = 0xDEAD0000 + reg;  // the sub-steps use the callee-saved registers freely
        }
        g.r[0] = 0;
    };
    for (const std::uint32_t step : {0x2D06A0u, 0x330D84u, 0x3553FCu, 0x4787E8u, 0x47BFF8u}) {
        driver.AddRoutine(step, clobber);
    }
    // The block is entered again after the sub-steps return, and the driver keeps going until the
    // guest reaches the sentinel return address.
    const GuestRoutineDriver::Outcome outcome = driver.Run(CameraCallback, &state, 0x2D84C4, guest);
    ASSERT_TRUE(outcome.returned) << state.freeCameraError;

    std::vector<std::uint32_t> steps;
    for (const GuestRoutineDriver::Visit& visit : driver.Visits()) {
        steps.push_back(visit.pc);
        // LR is the block's own entry, so a finished sub-step comes back into the native update
        // and not into the game's code.
        EXPECT_EQ(visit.lr, 0x2D84C4u);
    }
    EXPECT_EQ(steps, (std::vector<std::uint32_t>{0x2D06A0, 0x330D84, 0x3553FC, 0x4787E8, 0x47BFF8}));
    EXPECT_EQ(driver.Visits()[0].args[0], camera);
    // The pointers handed to the third and fourth sub-steps lie inside the work frame and are
    // checked as offsets from its base.
    EXPECT_EQ(driver.Visits()[2].args[1], work + 32);
    EXPECT_EQ(driver.Visits()[2].args[2], work + 48);
    EXPECT_EQ(driver.Visits()[3].args[1], work + 96);
    EXPECT_EQ(driver.Visits()[4].args[0], context + 2712);
    EXPECT_EQ(driver.Visits()[4].args[1], 0x55u) << "the word at the target + 124";
    EXPECT_EQ(driver.Visits()[4].args[2], 0x66u) << "the byte at the target + 129";
    // SP may not move between the stages, since the epilogue finds the saved registers at a fixed
    // distance above it.
    EXPECT_TRUE(std::all_of(spSeen.begin(), spSeen.end(), [&](std::uint32_t sp) { return sp == work; }));
    // The lowest register sits at the lowest address and LR comes last, the layout of an ARM push
    // of r4 to r11 and LR.
    EXPECT_EQ(pushed,
              (std::vector<std::uint32_t>{0x4004, 0x4005, 0x4006, 0x4007, 0x4008, 0x4009, 0x400A, 0x400B, kSentinel}));
    for (std::uint32_t reg = 4; reg <= 11; ++reg) {
        EXPECT_EQ(guest.r[reg], 0x4000 + reg) << "r" << reg;
    }
    EXPECT_EQ(guest.r[13], kStackTop);
    // Phase 0 means idle; any other value left here would make the next update resume in the
    // middle of this one.
    EXPECT_EQ(state.freeCameraState.phase, 0);
    EXPECT_TRUE(state.freeCameraActive);
    // The block was entered again after the sub-steps, yet the update counts once: the counters
    // follow updates, not entries.
    EXPECT_EQ(state.cameraUpdateCalls, 1u);
    EXPECT_EQ(state.cameraActiveCalls, 1u);
}

TEST_F(CameraFixture, AnUnwritableWorkFrameDeclinesWithItsText) {
    state.freeCameraAxis.Observe({100, 0, false});
    // The 128 bytes left would still take the 36-byte push, but the work frame would begin 164
    // bytes below the stack's low end.
    guest.r[13] = GuestImageBuilder::kStackTop - GuestImageBuilder::kStackSize + 0x80;  // no 256 bytes below
    const GuestRoutineDriver::Outcome outcome = driver.Run(CameraCallback, &state, 0x2D84C4, guest);
    // The decline comes at the entry pc with no sub-step visited, so the game's own update can
    // still run from its beginning.
    EXPECT_EQ(outcome.declinedPc, 0x2D84C4u);
    EXPECT_EQ(state.freeCameraError, "TopScreen camera scratch stack is not writable");
    EXPECT_EQ(state.freeCameraState.phase, 0);
    EXPECT_FALSE(state.freeCameraActive);
    EXPECT_TRUE(driver.Visits().empty());
}

// The first context is the heap's first allocation; its distortion bytes (+ 19506, + 19511) lie alone in
// the fifth heap page, which this fixture leaves unmapped: the environment stage (1) cannot read them.
struct CameraFixtureWithoutDistortion : CameraFixture {
    // 19506 is 0x4C32 and 19511 is 0x4C37, so clearing the low 12 bits gives heap offset 0x4000
    // for both, and leaving out one page makes both bytes unreadable.
    CameraFixtureWithoutDistortion() : CameraFixture({(GuestImageBuilder::kHeapBase + 19506) & ~0xFFFu}) {}
};

TEST_F(CameraFixtureWithoutDistortion, AStageFailingInsideTheUpdateEndsItWithTheEpilogueAndKeepsItsText) {
    // Guards the premise of the fixture: with the context anywhere else the hole would miss the
    // distortion bytes and the stage would not fail.
    ASSERT_EQ(context, GuestImageBuilder::kHeapBase);
    state.freeCameraAxis.Observe({100, 0, false});
    for (const std::uint32_t step : {0x2D06A0u, 0x330D84u, 0x3553FCu, 0x4787E8u, 0x47BFF8u}) {
        driver.AddRoutine(step, Clobber);
    }
    // The guest is on the work frame with the update's registers pushed when stage 1 fails: declining
    // there would run the game's update on the wrong stack, so the update returns to its caller instead.
    const GuestRoutineDriver::Outcome outcome = driver.Run(CameraCallback, &state, 0x2D84C4, guest);
    ASSERT_TRUE(outcome.returned) << "declined at " << std::hex << outcome.declinedPc.value_or(0);
    EXPECT_EQ(VisitedSteps(), (std::vector<std::uint32_t>{0x2D06A0}));
    EXPECT_EQ(state.freeCameraError, "cannot decode native TopScreen distortion state");
    ExpectCallerRegisters(kStackTop);
    EXPECT_EQ(state.freeCameraState.phase, 0);
    EXPECT_EQ(state.freeCameraState.camera, 0u) << "the update's addresses are dropped";
    // The update had taken the camera over before the stage failed, so it still counts as active;
    // a failed start, by contrast, leaves this counter at 0.
    EXPECT_EQ(state.cameraActiveCalls, 1u);
}

TEST_F(CameraFixture, AFailedStartOfTheUpdateResetsTheRuntimeAndLetsTheGameCameraRun) {
    state.freeCameraAxis.Observe({100, 0, false});
    // Starts out true so that the false expected below has to come from the reset and not from the
    // default.
    state.freeCameraActive = true;             // from the previous update
    image.Write32(camera + 0xD8, 0x00001000);  // a hero whose camera flags cannot be read
    const GuestRoutineDriver::Outcome outcome = driver.Run(CameraCallback, &state, 0x2D84C4, guest);
    EXPECT_EQ(outcome.declinedPc, 0x2D84C4u);
    EXPECT_TRUE(driver.Visits().empty());
    EXPECT_EQ(state.freeCameraError, "cannot decode native TopScreen player camera flags");
    EXPECT_FALSE(state.freeCameraActive);
    EXPECT_EQ(state.freeCameraState.phase, 0);
    EXPECT_EQ(state.freeCameraState.camera, 0u);
    EXPECT_EQ(state.cameraActiveCalls, 0u);
    ExpectCallerRegisters(kStackTop);
    // This is the lowest word of the frame, where a push would have left r4's 0x4004.
    EXPECT_EQ(image.Read32(kStackTop - 36), 0u) << "nothing pushed";
}

TEST_F(CameraFixture, AFrameThatCannotTakeThePushedRegistersDeclinesBeforeAnyStep) {
    state.freeCameraAxis.Observe({100, 0, false});
    // SP 16 bytes above the stack's end: the work frame below is writable, the last five of the nine
    // pushed words are not.
    const std::uint32_t sp = GuestImageBuilder::kStackTop + 16;
    // The nine words would run from kStackTop - 20 to kStackTop + 16, across the stack's end,
    // while the 256 bytes below them stay inside the stack.
    guest.r[13] = sp;
    const GuestRoutineDriver::Outcome outcome = driver.Run(CameraCallback, &state, 0x2D84C4, guest);
    EXPECT_EQ(outcome.declinedPc, 0x2D84C4u);
    EXPECT_TRUE(driver.Visits().empty());
    // The text differs from the one for the scratch stack, so the two unwritable areas can be told
    // apart.
    EXPECT_EQ(state.freeCameraError, "TopScreen camera frame is not writable");
    EXPECT_FALSE(state.freeCameraActive);
    EXPECT_EQ(state.freeCameraState.phase, 0);
    ExpectCallerRegisters(sp);
    EXPECT_EQ(guest.r[14], kSentinel) << "LR is the caller's";
}

TEST_F(CameraFixture, WithoutTheStickTheGameCameraRunsAndTheDisabledCameraIsInactive) {
    // No axis value has been observed, so the block declines and the driver reports that the
    // update did not return.
    ASSERT_FALSE(driver.Run(CameraCallback, &state, 0x2D84C4, guest).returned);
    EXPECT_FALSE(state.freeCameraActive);
    EXPECT_EQ(state.cameraUpdateCalls, 1u);
    EXPECT_EQ(state.cameraActiveCalls, 0u);
    state.freeCameraState.enabled = 0;
    // Set by hand so that the second run has something to clear.
    state.freeCameraActive = true;
    ASSERT_FALSE(driver.Run(CameraCallback, &state, 0x2D84C4, guest).returned);
    EXPECT_FALSE(state.freeCameraActive);
    // Still 1 after two runs: an update with the free camera disabled is not counted, while the
    // first one, with the stick at rest, was.
    EXPECT_EQ(state.cameraUpdateCalls, 1u);
}

TEST_F(CameraFixture, TheDeveloperCameraTakesOverTheUpdateWithItsFrozenView) {
    state.freeCamera->enabled = true;
    // The block is called directly here, without the driver, so the return address is put into LR
    // by hand; the takeover has to continue there.
    guest.r[14] = 0x00200010;
    ExecutionResult result;
    std::uint32_t executed = 0;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(ExecuteTopScreenUiSourcePortBlock(0x2D84C4, guest, state, &result, &executed));
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.pc, 0x00200010u) << "the game's camera update does not run";
    // The address and the eye are part of the message, so the format must match character for
    // character, line end included.
    char expected[128];
    std::snprintf(expected, sizeof expected, "KESTROWE_DEV_FREECAM applied camera=0x%08X eye=0.0,50.0,-200.0\n",
                  camera);
    EXPECT_EQ(printed, expected);
    EXPECT_TRUE(state.devFreeCameraAnnounced);

    // Looking along +z from (0, 50, -200): yaw 0, pitch 0, the target 100 units ahead.
    const TopScreenCameraVec3 eye{0.0f, 50.0f, -200.0f};
    const TopScreenCameraVec3 target{0.0f, 50.0f, -100.0f};
    // The stored target was 200 units ahead of the eye; the view puts it at 100, so z becomes -200
    // + 100 = -100. The same eye and target also go to the context, together with the +y unit
    // vector.
    EXPECT_EQ(ReadVec(camera + 0x80), target);
    EXPECT_EQ(ReadVec(camera + 0x8C), eye);
    EXPECT_EQ(ReadVec(camera + 0xA4), eye);
    EXPECT_EQ(ReadVec(context + 0x1C4), target);
    EXPECT_EQ(ReadVec(context + 0x1B8), eye);
    EXPECT_EQ(ReadVec(context + 0x1D0), (TopScreenCameraVec3{0.0f, 1.0f, 0.0f}));

    // The second update prints nothing and hands back the same view whatever the game's camera did.
    Vec(camera + 0x8C, {5.0f, 5.0f, 5.0f});
    testing::internal::CaptureStderr();
    ASSERT_TRUE(ExecuteTopScreenUiSourcePortBlock(0x2D84C4, guest, state, &result, &executed));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ReadVec(camera + 0x8C), eye);
    // Both updates resolved a view, although the second one neither printed nor changed anything.
    EXPECT_EQ(state.freeCamera->resolvedViews, 2u);
}

TEST_F(CameraFixture, TheDeveloperCameraLeavesACameraThatIsNotItsOwnersMainCamera) {
    state.freeCamera->enabled = true;
    // With the free camera off as well nothing else can claim the update, so the false result
    // shows that the developer camera stood aside.
    state.freeCameraState.enabled = 0;
    // The owner's main camera would now be at context + 4 + 0x364, four bytes past this one.
    image.Write32(camera + 0xD4, context + 4);  // camera != owner + 0x364
    ExecutionResult result;
    std::uint32_t executed = 0;
    EXPECT_FALSE(ExecuteTopScreenUiSourcePortBlock(0x2D84C4, guest, state, &result, &executed));
    EXPECT_EQ(state.freeCamera->resolvedViews, 0u);
    EXPECT_EQ(ReadVec(camera + 0x8C), (TopScreenCameraVec3{0.0f, 50.0f, -200.0f}));
}

// The view from the first call's eye and target, in degrees through the single-precision pi / 180.
TEST(DevFreeCameraView, TheFirstViewSetsPositionAndAnglesAndLaterCallsIgnoreTheirArguments) {
    DevFreeCamera disabled;
    // A disabled camera gives no view and does not take the arguments as its position, so the
    // first call after enabling still sets it.
    EXPECT_FALSE(disabled.ResolveView({}, {1.0f, 0.0f, 0.0f}).valid);
    EXPECT_FALSE(disabled.initialized);

    const float radiansPerDegree = static_cast<float>(std::numbers::pi / 180.0);
    struct Row {
        TopScreenCameraVec3 eye;
        TopScreenCameraVec3 target;
    };
    // The last row differs by (3, -105, 35), a length of about 110.7, which gives a yaw of about
    // 4.9 and a pitch of about -71.5 degrees.
    const Row rows[] = {
        {{0, 0, 0}, {0, 0, 0.0005f}},  // |d| at most 0.001: straight ahead
        {{1, 2, 3}, {1, 2, 13}},       // +z
        {{0, 0, 0}, {10, 0, 0}},       // +x: yaw 90
        {{0, 0, 0}, {-10, 0, -10}},    // yaw -135
        {{0, 0, 0}, {0, 10, 10}},      // pitch 45
        {{5, 5, 5}, {8, -100, 40}},    // steeply down
    };
    for (const Row& row : rows) {
        // A new camera for each row, because the first resolved view freezes the position and the
        // angles.
        DevFreeCamera camera;
        camera.enabled = true;
        const DevFreeCameraView view = camera.ResolveView(row.eye, row.target);
        ASSERT_TRUE(view.valid);
        const double dx = row.target.x - row.eye.x;
        const double dy = row.target.y - row.eye.y;
        const double dz = row.target.z - row.eye.z;
        const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Yaw is measured from +z towards +x, hence atan2(dx, dz): (10, 0, 0) gives 90 and (-10,
        // 0, -10) gives -135. The length test also keeps the pitch from dividing by zero.
        const double yaw = length > 0.001 ? std::atan2(dx, dz) / radiansPerDegree : 0.0;
        const double pitch = length > 0.001 ? std::asin(dy / length) / radiansPerDegree : 0.0;
        EXPECT_NEAR(camera.yawDegrees, yaw, 1e-4);
        EXPECT_NEAR(camera.pitchDegrees, pitch, 1e-4);
        EXPECT_EQ(view.eye, row.eye);
        const double y = yaw * radiansPerDegree;
        const double p = pitch * radiansPerDegree;
        // The target lies 100 units along the view direction however far away the given target
        // was; at pitch 45 and yaw 0 both y and z move by about 70.7.
        EXPECT_NEAR(view.target.x, row.eye.x + 100 * std::sin(y) * std::cos(p), 1e-3);
        EXPECT_NEAR(view.target.y, row.eye.y + 100 * std::sin(p), 1e-3);
        EXPECT_NEAR(view.target.z, row.eye.z + 100 * std::cos(y) * std::cos(p), 1e-3);
        // A half turn is 32768 units: 90 degrees become 16384 and -135 become -24576.
        EXPECT_EQ(view.yaw, static_cast<std::int16_t>(std::lround(yaw * 32768.0 / 180.0)));
        EXPECT_EQ(view.pitch, static_cast<std::int16_t>(std::lround(pitch * 32768.0 / 180.0)));
        EXPECT_EQ(camera.lastEye, view.eye);
        EXPECT_EQ(camera.lastTarget, view.target);

        const DevFreeCameraView again = camera.ResolveView({900, 900, 900}, {0, 0, 0});
        EXPECT_EQ(again.eye, view.eye);
        EXPECT_EQ(again.target, view.target);
        EXPECT_EQ(again.yaw, view.yaw);
        EXPECT_EQ(camera.resolvedViews, 2u);
    }
}

TEST(DevFreeCameraView, EyeEqualToTargetLooksStraightAheadAndHalvesRoundAwayFromZero) {
    DevFreeCamera camera;
    camera.enabled = true;
    const DevFreeCameraView view = camera.ResolveView({1, 2, 3}, {1, 2, 3});
    EXPECT_EQ(view.target, (TopScreenCameraVec3{1, 2, 103}));
    EXPECT_EQ(view.yaw, 0);
    EXPECT_EQ(view.pitch, 0);

    // 180 / 32768 degrees per unit: 0.5 units either way round away from zero; a full half turn wraps.
    const float half = 0.5f * 180.0f / 32768.0f;
    for (const auto& [degrees, units] : std::vector<std::pair<float, std::int16_t>>{
             {half, 1}, {-half, -1}, {3 * half, 2}, {-3 * half, -2}, {180.0f, -32768}}) {
        // The camera is already initialized, so ResolveView takes its angles from these fields and
        // the empty arguments below do not matter.
        camera.yawDegrees = degrees;
        camera.pitchDegrees = 0;
        EXPECT_EQ(camera.ResolveView({}, {}).yaw, units) << degrees;
    }
}

// CMP results of the two blocks that stand in for a compare, against qemu-arm running the same CMP.
TEST(TopScreenSourcePortFlags, TheZoomAndCompositionBlocksLeaveTheFlagsOfTheGuestsCompare) {
    std::string missing;
    // The reference values come from running real ARM code, so without the tools there is nothing
    // to compare with and the test is skipped.
    if (!wexor::test::QemuA32ToolsAvailable(&missing)) {
        GTEST_SKIP() << "missing: " << missing;
    }
    struct Operands {
        std::uint32_t lhs;
        std::uint32_t rhs;
    };
    // The rows cover equality, borrow and signed overflow: 5 - 7 sets N and clears C, 0x80000000 -
    // 1 sets V and C. The four leading rows have rhs 0 and also serve the zoom block.
    const std::vector<Operands> table = {{0, 0},
                                         {1, 0},
                                         {0xFFFFFFFF, 0},
                                         {0x80000000, 0},
                                         {5, 7},
                                         {7, 5},
                                         {0x7FFFFFFF, 0xFFFFFFFF},
                                         {0x80000000, 1},
                                         {0, 0x80000000},
                                         {0x12345678, 0x12345678}};
    std::vector<wexor::test::QemuA32Case> cases;
    for (const Operands& operands : table) {
        wexor::test::QemuA32Case c;
        c.snippet = "cmp r0, r1";
        c.initial.r[0] = operands.lhs;
        c.initial.r[1] = operands.rhs;
        c.initial.cpsr = 0x08000000;  // Q set: kept by both
        cases.push_back(c);
    }
    std::vector<wexor::test::QemuA32Outcome> outcomes;
    std::string error;
    // All cases go to qemu in one batch, and the loop below pairs outcomes with table rows by
    // index.
    ASSERT_TRUE(wexor::test::RunQemuA32(cases, {}, &outcomes, &error)) << error;

    GuestImageBuilder image;
    NativeCandidateDispatchState state;
    state.memory = &image.Memory();
    const std::uint32_t scene = image.Allocate(0x8000);
    for (std::size_t index = 0; index < table.size(); ++index) {
        SCOPED_TRACE(index);
        // Keeps bits 31 to 27, which are N, Z, C, V and Q; the rest of the status register is not
        // compared.
        const std::uint32_t reference = outcomes[index].final.cpsr & 0xF8000000u;

        // 0x2E278C compares the scene's word at + 0x7F38 with the literal at 0x2E2A6C.
        image.WriteCodeWord(0x2E2A6C, table[index].rhs);
        image.Write32(scene + 0x7F38, table[index].lhs);
        GuestState guest{};
        guest.r[4] = scene;
        guest.r[13] = GuestImageBuilder::kStackTop - 0x1000;
        guest.cpsr = 0x08000000;
        ExecutionResult result;
        std::uint32_t executed = 0;
        ASSERT_TRUE(ExecuteTopScreenUiSourcePortBlock(0x2E278C, guest, state, &result, &executed));
        EXPECT_EQ(guest.cpsr & 0xF8000000u, reference);
        // The exit is the same for all rows, so the result of the compare leaves the block through
        // the flags and not through the pc.
        EXPECT_EQ(result.pc, 0x2E2A04u);

        // 0x23A930 compares r9 (r0 positive) with 0: only the rows with rhs 0 are its compares.
        if (table[index].rhs != 0) {
            continue;
        }
        // At 50 percent the factor is 0.5: s0 goes in as 2.0 and comes out as 1.0, while the
        // record at + 0x124 receives the unscaled 2.0.
        state.freeCameraState.zoomActive = 1;
        state.freeCameraState.zoomPercent = 50;
        // A new record for each compare, so the word at + 0x124 cannot be left over from an
        // earlier row.
        const std::uint32_t record = image.Allocate(0x200);
        image.Write16(record + 0x2A, 1);
        GuestState zoom{};
        zoom.r[4] = record;
        zoom.r[5] = record;
        zoom.r[9] = table[index].lhs;
        zoom.r[13] = GuestImageBuilder::kStackTop - 0x1000;
        zoom.cpsr = 0x08000000;
        zoom.vfp[0] = std::bit_cast<std::uint32_t>(2.0f);
        ASSERT_TRUE(ExecuteTopScreenUiSourcePortBlock(0x23A930, zoom, state, &result, &executed));
        EXPECT_EQ(zoom.cpsr & 0xF8000000u, reference);
        // This block does take the branch itself, and on equality alone: the negative values
        // 0xFFFFFFFF and 0x80000000 leave by the same exit as 1.
        EXPECT_EQ(result.pc, table[index].lhs == 0 ? 0x23A974u : 0x23A94Cu);
        EXPECT_EQ(zoom.vfp[0], std::bit_cast<std::uint32_t>(1.0f)) << "s0 scaled by the zoom";
        EXPECT_EQ(image.Read32(record + 0x124), std::bit_cast<std::uint32_t>(2.0f));
    }
}

}  // namespace
