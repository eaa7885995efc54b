// The motion vector pass on lavapipe: its lifecycle (the context's reason, devices without either storage
// format, Configure refusals that change nothing, the free equal Configure and the wait before a new
// extent, InvalidateScreenResources) and its images against the CPU reference of the camera path, with
// the surface orientations, a static and a moved camera, invalid history, far depth and the rigid codes.
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/backends/vulkan/TemporalHistoryManager.h"
#include "frelk/wexor/effects/EffectGraph.h"
#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"
#include "frelk/wexor/passes/CameraMotionUv.h"
#include "frelk/wexor/passes/EffectPassKit.h"
#include "frelk/wexor/passes/MotionVectorPass.h"
#include "tests/frelk/wexor/passes/support/MotionTestCameras.h"
#include "tests/frelk/wexor/passes/support/PassLavapipeFixture.h"

namespace wexor::test {
namespace {

using Frelk::Wexor::DepthConvention;
using Frelk::Wexor::EffectPassBarrierPlan;
using Frelk::Wexor::EffectPassInputImage;
using Frelk::Wexor::EffectResource;
using Frelk::Wexor::MotionVectorPass;
using Frelk::Wexor::NriEffectGraphTransientImageBinding;
using Frelk::Wexor::NriOwnedTexture2D;
using Frelk::Wexor::PicaPerspectiveCameraState;
using Frelk::Wexor::PicaSurfaceCoordinates;
using Frelk::Wexor::ResourceAccess;
using Frelk::Wexor::ResourceStateTracker;
using Frelk::Wexor::TemporalViewHistory;

// Runs the motion pass on small images and compares the two outputs, motion and reactive, with
// values computed on the CPU. The fixture initializes one pass per test; a test then makes outputs
// and inputs, submits the uploads, calls Configure and Execute, and reads the images or their
// state trackers. Reference rebuilds the expected texel from the same depth, material alpha, rigid
// guide, view history and camera that the pass receives. The remaining tests hold the pass to its
// contract: refused calls leave its configuration and the tracked image states alone, and a
// replacement waits once for recorded work. Near and far planes are shared constants, because the
// projection, the camera state and the reference must agree on them.
constexpr VkFormat kHalf4 = VK_FORMAT_R16G16B16A16_SFLOAT;
constexpr VkFormat kHalf1 = VK_FORMAT_R16_SFLOAT;
constexpr VkFormat kFloat1 = VK_FORMAT_R32_SFLOAT;
constexpr VkFormat kFloat4 = VK_FORMAT_R32G32B32A32_SFLOAT;
constexpr float kNear = 0.5f;
constexpr float kFar = 200.0f;

// A hand-written plan for tests that need no compiled graph. Each of the two outputs goes to
// ComputeStorage for the write and on to ShaderRead, so two outputs with two transitions each give
// the 4 that the camera test finds again in the planned and emitted counts. The counts are set by
// hand, so an added output must change them too.
EffectPassBarrierPlan Plan() {
    EffectPassBarrierPlan plan;
    plan.outputs[0] = {
        EffectResource::MotionVectors, ResourceAccess::ComputeStorage, ResourceAccess::ShaderRead, 1, {}};
    plan.outputs[1] = {EffectResource::ReactiveMask, ResourceAccess::ComputeStorage, ResourceAccess::ShaderRead, 1, {}};
    plan.outputCount = 2;
    plan.managedOutputCount = 2;
    plan.shaderReadableOutputCount = 2;
    plan.graphTransitionsPerExecution = 4;
    plan.valid = true;
    return plan;
}

// The per-pixel rigid motion guide texel: b is the draw's code.
struct Rigid {
    // The default code 1 leaves the camera path in force, so a guide of default texels has no
    // effect on the result; r and g count only with codes 2 and 3.
    float r = 0.0f, g = 0.0f, code = 1.0f;
};

class PassLavapipeMotionVectors : public PassLavapipeTest {
protected:
    // A failed ASSERT in the base SetUp only returns from that function, so the failure is tested
    // here before the device is used. Wait counting starts before Initialize, which lets the tests
    // compare recordedWorkWaits with 0 from the beginning.
    void SetUp() override {
        PassLavapipeTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        CountRecordedWorkWaits();
        ASSERT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context)) << pass.UnavailableReason();
        EXPECT_TRUE(pass.UnavailableReason().empty());
        EXPECT_TRUE(pass.ComputeOwnedByNri()) << "the pool and the uniforms exist before any Configure";
    }

    // The format query is set through a free function, not through the pass, so it is cleared here
    // even when a test stopped early; otherwise a missing format could carry over into the next
    // test. The pass then shuts down on an idle device and before the base fixture takes its own
    // objects down. The nri check covers a SetUp that failed before there was anything to release.
    void TearDown() override {
        Frelk::Wexor::SetEffectPassFormatQueryForTesting(nullptr);
        if (nri != nullptr) {
            vkDeviceWaitIdle(Device());
            pass.Shutdown();
        }
        PassLavapipeTest::TearDown();
    }

    // Keeps the state trackers next to the bindings made with them, so that both live for as long
    // as a test uses the images. MakeOutputs fills the struct in place for the same reason; do not
    // return it by value or copy it.
    struct Outputs {
        ResourceStateTracker motionTracker, reactiveTracker;
        NriEffectGraphTransientImageBinding motion, reactive;
    };
    // The texel sizes of 8 and 2 bytes are four half floats and one half float, and the last
    // argument gives the two outputs different slots.
    void MakeOutputs(Outputs& outputs, std::uint32_t w, std::uint32_t h) {
        outputs.motion = OutputBinding(EffectResource::MotionVectors, kHalf4, 8, w, h, outputs.motionTracker, 0);
        outputs.reactive = OutputBinding(EffectResource::ReactiveMask, kHalf1, 2, w, h, outputs.reactiveTracker, 1);
    }

    // Needs w * h * channels floats in texels, one channel for R32F and four for any other format.
    // The upload is only complete after the caller's Submit, so that has to come before the pass
    // reads the image.
    EffectPassInputImage Input(VkFormat format, const std::vector<float>& texels, std::uint32_t w, std::uint32_t h) {
        const std::uint32_t channels = format == kFloat1 ? 1 : 4;
        const NriOwnedTexture2D texture = Keep(Image(w, h, format));
        Fill(texture.image, texels.data(), w, h, 4 * channels);
        return {texture.image, format};
    }

    struct Inputs {
        EffectPassInputImage depth, material, rigid;
    };
    // Packs the per-pixel values into the channels the pass reads: the reactive value goes into
    // the material guide's alpha, the rigid code into the blue channel of the motion guide. The
    // constant 0.5 colour is filler. depth, materialAlpha and rigid must each hold at least w * h
    // entries, since they are read without a bounds check.
    Inputs MakeInputs(std::uint32_t w, std::uint32_t h, const std::vector<float>& depth,
                      const std::vector<float>& materialAlpha, const std::vector<Rigid>& rigid) {
        std::vector<float> material, guide;
        for (std::size_t i = 0; i < std::size_t{w} * h; ++i) {
            material.insert(material.end(), {0.5f, 0.5f, 0.5f, materialAlpha[i]});
            guide.insert(guide.end(), {rigid[i].r, rigid[i].g, rigid[i].code, 0.0f});
        }
        return {Input(kFloat1, depth, w, h), Input(kFloat4, material, w, h), Input(kFloat4, guide, w, h)};
    }

    MotionVectorPass pass;
};

// Must be given the same eye and target as the LookAt call that makes the matrices; otherwise the
// view direction and the clip transforms describe different cameras.
PicaPerspectiveCameraState CameraState(const Vec3& eye, const Vec3& target) {
    PicaPerspectiveCameraState camera;
    camera.nearPlane = kNear;
    camera.farPlane = kFar;
    camera.eye = ToFloats(eye);
    camera.target = ToFloats(target);
    camera.cameraValid = true;
    return camera;
}

// One pass object goes through all the failures and then two successes, which shows that a failed
// Initialize leaves nothing behind that blocks a later one. Each format is withheld alone, so that
// the reason must name the format that is really missing.
TEST_F(PassLavapipeMotionVectors, InitializeReportsTheContextsReasonOrEachMissingStorageFormat) {
    Frelk::Wexor::NriInteropContext unavailable;
    MotionVectorPass other;
    EXPECT_EQ(other.UnavailableReason(), "motion vector pass is not initialized");
    EXPECT_FALSE(other.Initialize(PhysicalDevice(), Device(), unavailable));
    EXPECT_EQ(other.UnavailableReason(), unavailable.UnavailableReason());
    EXPECT_FALSE(other.UnavailableReason().empty());

    struct Case {
        Frelk::Wexor::EffectPassFormatQuery query;
        const char* reason;
    };
    for (const Case& c : {Case{&WithoutStorageOf<kHalf4>, "RGBA16F motion storage is unavailable"},
                          Case{&WithoutStorageOf<kHalf1>, "R16F reactive storage is unavailable"}}) {
        SCOPED_TRACE(c.reason);
        Frelk::Wexor::SetEffectPassFormatQueryForTesting(c.query);
        // A refusal must also drop the compute objects, so both Available and ComputeOwnedByNri
        // are false after it.
        EXPECT_FALSE(other.Initialize(PhysicalDevice(), Device(), context));
        EXPECT_EQ(other.UnavailableReason(), c.reason);
        EXPECT_FALSE(other.Available());
        EXPECT_FALSE(other.ComputeOwnedByNri());
    }
    Frelk::Wexor::SetEffectPassFormatQueryForTesting(nullptr);
    // Initialize starts over from the constructed state, so a later one succeeds, and a second one too.
    EXPECT_TRUE(other.Initialize(PhysicalDevice(), Device(), context)) << other.UnavailableReason();
    EXPECT_TRUE(other.Initialize(PhysicalDevice(), Device(), context)) << other.UnavailableReason();
    EXPECT_TRUE(other.ComputeOwnedByNri());
    // Shut down by hand, because TearDown only reaches the fixture's own pass.
    other.Shutdown();
    EXPECT_FALSE(other.Available());
    EXPECT_EQ(other.UnavailableReason(), "motion vector pass is not initialized");
}

// Configures `good`, tries spoiled variants of `other`, and finally configures `other` unspoiled.
// That last success matters: it shows that each refusal came from the spoiled field and not from
// the rest of the set. The inputs are 32x16 while `good` is 16x8, and Configure accepts them,
// since an input carries an image and a format but no extent.
TEST_F(PassLavapipeMotionVectors, ConfigureRefusalsChangeNothingAndOnlyANewConfigurationWaits) {
    Outputs good, other, wider;
    MakeOutputs(good, 16, 8);
    MakeOutputs(other, 32, 16);
    MakeOutputs(wider, 24, 16);
    const std::vector<float> depth(32 * 16, 0.5f), alpha(32 * 16, 0.0f);
    const std::vector<Rigid> rigid(32 * 16);
    const Inputs in = MakeInputs(32, 16, depth, alpha, rigid);
    Submit();  // the uploads
    ASSERT_TRUE(pass.Configure(good.motion, good.reactive, in.depth, in.material, in.rigid))
        << pass.UnavailableReason();
    EXPECT_EQ(recordedWorkWaits, 0) << "a first configuration replaces nothing";
    EXPECT_TRUE(pass.OutputsOwnedByNri());

    struct Case {
        const char* name;
        std::function<void(NriEffectGraphTransientImageBinding&, NriEffectGraphTransientImageBinding&, Inputs&)> spoil;
    };
    const std::vector<Case> cases = {
        {"motion of another resource", [](auto& m, auto&, auto&) { m.resource = EffectResource::ReactiveMask; }},
        {"reactive of another resource", [](auto&, auto& r, auto&) { r.resource = EffectResource::MotionVectors; }},
        {"motion as R16F", [](auto& m, auto&, auto&) { m.format = kHalf1; }},
        {"reactive as RGBA16F", [](auto&, auto& r, auto&) { r.format = kHalf4; }},
        {"motion without storage usage", [](auto& m, auto&, auto&) { m.usage &= ~VK_IMAGE_USAGE_STORAGE_BIT; }},
        {"reactive in slot 255", [](auto&, auto& r, auto&) { r.slotIndex = 255; }},
        {"reactive with two mips and one tracker", [](auto&, auto& r, auto&) { r.mipCount = 2; }},
        {"outputs of different extents", [&](auto&, auto& r, auto&) { r = wider.reactive; }},
        {"one image twice",
         [](auto& m, auto& r, auto&) {
             r.texture = m.texture;
             r.format = kHalf1;
         }},
        {"no depth", [](auto&, auto&, auto& i) { i.depth.image = VK_NULL_HANDLE; }},
        {"no material guide", [](auto&, auto&, auto& i) { i.material.image = VK_NULL_HANDLE; }},
        {"no rigid motion guide", [](auto&, auto&, auto& i) { i.rigid.image = VK_NULL_HANDLE; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh copies for each case, so one case's damage cannot reach the next and `other` is
        // still intact when it is configured below.
        NriEffectGraphTransientImageBinding motion = other.motion, reactive = other.reactive;
        Inputs inputs = in;
        c.spoil(motion, reactive, inputs);
        EXPECT_FALSE(pass.Configure(motion, reactive, inputs.depth, inputs.material, inputs.rigid));
        // Both getters must still name the images of `good`: a refusal has to come before any part
        // of the old configuration is replaced, and before the wait.
        EXPECT_EQ(pass.OutputImage(), good.motion.texture.image);
        EXPECT_EQ(pass.ReactiveImage(), good.reactive.texture.image);
        EXPECT_EQ(recordedWorkWaits, 0);
    }
    EXPECT_TRUE(pass.Configure(good.motion, good.reactive, in.depth, in.material, in.rigid));
    EXPECT_EQ(recordedWorkWaits, 0) << "an equal configuration is free";
    // Input formats are not part of the comparison.
    EXPECT_TRUE(
        pass.Configure(good.motion, good.reactive, {in.depth.image, VK_FORMAT_R16_SFLOAT}, in.material, in.rigid));
    EXPECT_EQ(recordedWorkWaits, 0);
    EXPECT_TRUE(pass.Configure(other.motion, other.reactive, in.depth, in.material, in.rigid))
        << pass.UnavailableReason();
    EXPECT_EQ(recordedWorkWaits, 1) << "replacing rewrites both slots' sets, so it waits first";
    EXPECT_EQ(pass.OutputImage(), other.motion.texture.image);
    EXPECT_EQ(pass.OutputView(), other.motion.texture.shaderResourceView);
    EXPECT_EQ(pass.ReactiveView(), other.reactive.texture.shaderResourceView);
    // Another input image is a new configuration too.
    EXPECT_TRUE(pass.Configure(other.motion, other.reactive, in.material, in.material, in.rigid));
    // The material image now stands in the depth slot. One changed input image is enough for a
    // second wait, although both outputs are the same.
    EXPECT_EQ(recordedWorkWaits, 2);

    // A wait that fails leaves the old configuration in force.
    context.SetRecordedWorkBoundary([] { return false; });
    EXPECT_FALSE(pass.Configure(good.motion, good.reactive, in.depth, in.material, in.rigid));
    EXPECT_EQ(pass.OutputImage(), other.motion.texture.image);
    // Puts back a boundary that really waits. It does not add to recordedWorkWaits, so a count
    // checked after this line would miss its waits.
    context.SetRecordedWorkBoundary([this] { return vkDeviceWaitIdle(Device()) == VK_SUCCESS; });

    MotionVectorPass constructed;
    EXPECT_FALSE(constructed.Configure(good.motion, good.reactive, in.depth, in.material, in.rigid));
    EXPECT_EQ(constructed.OutputImage(), VK_NULL_HANDLE);
}

// What the pass must write at one pixel: the camera path through the CPU reference (under the surface
// orientation), then the rigid override. `ambiguous` marks a pixel whose reprojection sits on the screen's
// edge, where float rounding may decide either way.
struct Expected {
    float motion[2] = {0.0f, 0.0f};
    // 1 means that no history can be used for the pixel and goes with zero motion; 0 means that
    // the motion is valid. The defaults are therefore the answer for invalid history and for far
    // depth.
    float disocclusion = 1.0f;
    float reactive = 0.0f;
    bool ambiguous = false;
};

// Computes one expected texel in three steps: turn the surface pixel into the view's UV, reproject
// it through the camera reference, and turn the result back into surface motion. In orientation,
// bit 1 swaps the axes and bit 2 mirrors one of them, which counts only together with bit 1. The
// rigid code is applied last and may replace the whole camera result.
Expected Reference(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, float raw, float alpha,
                   const Rigid& rigid, const TemporalViewHistory& view, const PicaPerspectiveCameraState& camera,
                   std::uint32_t orientation) {
    Expected e;
    e.reactive = alpha;
    // Pixel centres, not corners: at width 40 the first column has u = 0.5 / 40 = 0.0125. Leaving
    // out the half would shift every reprojection.
    const std::array<float, 2> uv = {(x + 0.5f) / w, (y + 0.5f) / h};
    // The comparison is strict, so a depth of exactly 0.999999f already counts as far and keeps
    // zero motion with disocclusion 1. The test writes that very value to hold the shader to the
    // same side.
    if (view.historyValid != 0 && raw < 0.999999f) {
        // The view's UV of this surface pixel, and the surface motion of a view motion.
        std::array<float, 2> viewUv = uv;
        // With code 1 the surface UV (0.25, 0.75) becomes the view UV (0.75, 0.25); with code 3 it
        // becomes (0.25, 0.25), because v is mirrored before it serves as u.
        if ((orientation & 1u) != 0) {
            viewUv = {(orientation & 2u) != 0 ? 1.0f - uv[1] : uv[1], uv[0]};
        }
        const std::array<float, 3> forward = ToFloats(Normalize(
            {camera.target[0] - camera.eye[0], camera.target[1] - camera.eye[1], camera.target[2] - camera.eye[2]}));
        // The scale nudges only the linear depth. If a change of 0.02 percent either way flips the
        // disocclusion answer, rounding on the GPU may flip it too, so the pixel is marked
        // ambiguous.
        const auto cameraMotion = [&](float scale) {
            return Frelk::Wexor::ComputeCameraMotionUv(
                viewUv, Frelk::Wexor::LinearizeDepth(raw, kNear, kFar, DepthConvention::Perspective) * scale,
                view.inverseCurrentClip, view.previousClip, camera.eye, forward, true);
        };
        const Frelk::Wexor::CameraMotionUv m = cameraMotion(1.0f);
        e.ambiguous = cameraMotion(1.0f + 2e-4f).disoccluded != m.disoccluded ||
                      cameraMotion(1.0f - 2e-4f).disoccluded != m.disoccluded;
        if (!m.disoccluded) {
            const float previous[2] = {viewUv[0] + m.motion[0], viewUv[1] + m.motion[1]};
            // A previous position within 1e-4 of 0 or 1 lies on the screen's edge, where the
            // in-or-out decision is not stable.
            for (float p : previous) {
                e.ambiguous = e.ambiguous || std::abs(p) < 1e-4f || std::abs(p - 1.0f) < 1e-4f;
            }
            e.disocclusion = 0.0f;
            if ((orientation & 1u) == 0) {
                e.motion[0] = m.motion[0];
                e.motion[1] = m.motion[1];
            } else {
                // Undoes the axis swap on the previous position and then subtracts the surface UV.
                // With code 3, surface UV (0.25, 0.75) and view motion (0.1, 0), the view UV is
                // (0.25, 0.25) and the previous one (0.35, 0.25); the surface motion is 0.25 -
                // 0.25 = 0 and (1 - 0.35) - 0.75 = -0.1.
                e.motion[0] = previous[1] - uv[0];
                e.motion[1] = ((orientation & 2u) != 0 ? 1.0f - previous[0] : previous[0]) - uv[1];
            }
        }
    }
    // Codes 2 and 3 take the draw's own motion if both parts are finite, even where history is
    // invalid or depth is far, and keep alpha as the reactive value. Code 1 keeps the camera
    // result. Anything else, including code 3 with a NaN, gives zero motion with disocclusion and
    // reactive both 1. The override clears `ambiguous`, as the uncertain camera result no longer
    // matters.
    if ((rigid.code == 2.0f || rigid.code == 3.0f) && std::isfinite(rigid.r) && std::isfinite(rigid.g)) {
        e = Expected{{rigid.r, rigid.g}, 0.0f, alpha, false};
    } else if (rigid.code != 1.0f) {
        e = Expected{{0.0f, 0.0f}, 1.0f, 1.0f, false};
    }
    return e;
}

// Five setups, each with three random cameras, are compared pixel by pixel with Reference. The
// turned cases check the axis swap and mirror, the static camera checks that motion vanishes, and
// the invalid history case checks that no code 1 pixel is trusted.
TEST_F(PassLavapipeMotionVectors, MotionFollowsTheCameraReferenceAndTheDrawsOwnMotion) {
    constexpr std::uint32_t kW = 40, kH = 24;
    struct Case {
        const char* name;
        std::optional<PicaSurfaceCoordinates> coordinates;
        bool moved;
        bool historyValid;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A fixed seed makes failures repeatable. All cases draw from this one generator in order, so
    // a case added or an extra draw changes the cameras and depths of everything after it.
    std::mt19937 random(208);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uint32_t frame = 0;
    for (const Case& c : {
             Case{"moved camera, no surface coordinates", std::nullopt, true, true},
             Case{"moved camera, quarter turn", PicaSurfaceCoordinates::QuarterTurn, true, true},
             Case{"moved camera, quarter turn mirrored", PicaSurfaceCoordinates::QuarterTurnMirrored, true, true},
             Case{"static camera", PicaSurfaceCoordinates::QuarterTurn, false, true},
             Case{"history invalid", std::nullopt, true, false},
         }) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 3; ++round, ++frame) {
            SCOPED_TRACE(round);
            // The eye stays at z between 5 and 7 and the target at z = 0, so the view direction
            // can never shrink to zero.
            const Vec3 eye = {unit(random) * 5, unit(random) * 2, 6 + unit(random)};
            const Vec3 target = {unit(random), unit(random), 0};
            const Camera current = LookAt(eye, target, 0.6, kNear, kFar);
            const Vec3 movedEye = {eye[0] + unit(random) * 0.4, eye[1] + unit(random) * 0.2,
                                   eye[2] + unit(random) * 0.4};
            // The static camera reuses `current` itself, so both clip matrices are equal bit for
            // bit and any motion left comes from the reprojection.
            const Camera previous =
                c.moved ? LookAt(movedEye, {target[0] + unit(random) * 0.3, target[1], 0}, 0.6, kNear, kFar) : current;
            TemporalViewHistory view;
            view.currentClip = ToFloats(current.worldToClip);
            view.inverseCurrentClip = ToFloats(Inverse(current.worldToClip));
            view.previousClip = ToFloats(previous.worldToClip);
            view.historyValid = c.historyValid ? 1 : 0;
            const PicaPerspectiveCameraState camera = CameraState(eye, target);

            std::vector<float> depth(kW * kH), alpha(kW * kH);
            std::vector<Rigid> rigid(kW * kH);
            std::uniform_real_distribution<float> raw(0.05f, 0.995f);
            for (std::uint32_t i = 0; i < kW * kH; ++i) {
                // Pixels 5 and 3 are the first to get 0.999999 and 1.0. Where both patterns meet,
                // as at i = 122, the first one wins.
                depth[i] = i % 13 == 5 ? 0.999999f : (i % 17 == 3 ? 1.0f : raw(random));
                // The values 0, 0.25, 0.5 and 0.75 are exact in half floats, which is why the
                // reactive results below can be compared with ==.
                alpha[i] = static_cast<float>(i % 4) / 4.0f;
                // The periods 11 for the code, 4 for alpha and 13 for the 0.999999 depth have no
                // common factor, so all their combinations occur within 572 of the 960 pixels.
                switch (i % 11) {
                    case 2:
                        rigid[i] = {0.25f, -0.125f, 2.0f};
                        break;
                    case 4:
                        rigid[i] = {-0.0625f, 0.5f, 3.0f};
                        break;
                    case 6:
                        // A usable code with a NaN component, which must fall back to the
                        // untrusted result instead of spreading the NaN.
                        rigid[i] = {nan, 0.5f, 3.0f};
                        break;
                    case 7:
                        rigid[i] = {0.25f, 0.25f, 0.0f};
                        break;
                    case 9:
                        rigid[i] = {0.25f, 0.25f, 5.0f};
                        break;
                    default:
                        // Under code 1 the guide's motion must be ignored; a value as large as 9
                        // would show at once if it leaked into the output.
                        rigid[i] = {9.0f, 9.0f, 1.0f};
                        break;
                }
            }
            Outputs outputs;
            MakeOutputs(outputs, kW, kH);
            const Inputs in = MakeInputs(kW, kH, depth, alpha, rigid);
            Submit();
            ASSERT_TRUE(pass.Configure(outputs.motion, outputs.reactive, in.depth, in.material, in.rigid))
                << pass.UnavailableReason();
            ASSERT_TRUE(
                pass.Execute(VK_NULL_HANDLE, 0, view, camera, DepthConvention::Perspective, Plan(), c.coordinates));
            EXPECT_TRUE(pass.BarriersOwnedByNri());
            EXPECT_TRUE(pass.UnavailableReason().empty());
            const auto& execution = pass.LastBarrierExecution();
            EXPECT_EQ(execution.PlannedGraphTransitionCount(), 4u);
            EXPECT_EQ(execution.EmittedGraphTransitionCount(), 4u);
            const std::vector<float> motion =
                Halves(Read(outputs.motion.texture.image, ResourceAccess::ShaderRead, kW, kH, 8));
            const std::vector<float> reactive =
                Halves(Read(outputs.reactive.texture.image, ResourceAccess::ShaderRead, kW, kH, 2));
            Submit();
            const std::uint32_t orientation = Frelk::Wexor::MotionSurfaceOrientationCode(c.coordinates);
            std::uint32_t wrong = 0, compared = 0, trusted = 0;
            for (std::uint32_t y = 0; y < kH; ++y) {
                for (std::uint32_t x = 0; x < kW; ++x) {
                    const std::size_t i = std::size_t{y} * kW + x;
                    const Expected e = Reference(x, y, kW, kH, depth[i], alpha[i], rigid[i], view, camera, orientation);
                    if (e.ambiguous) {
                        continue;
                    }
                    ++compared;
                    // Counts only pixels where the camera path itself gave a valid motion, leaving
                    // out those that a rigid code made valid.
                    trusted += e.disocclusion == 0.0f && rigid[i].code == 1.0f ? 1 : 0;
                    const float* got = &motion[i * 4];
                    // Motion gets a fixed tolerance plus a relative one, for instance 2.25e-3 at a
                    // motion of 0.25, to allow for float differences and half float storage.
                    // Disocclusion and both copies of the reactive value must match exactly.
                    const bool same = std::abs(got[0] - e.motion[0]) <= 2e-3f + 1e-3f * std::abs(e.motion[0]) &&
                                      std::abs(got[1] - e.motion[1]) <= 2e-3f + 1e-3f * std::abs(e.motion[1]) &&
                                      got[2] == e.disocclusion && got[3] == e.reactive && reactive[i] == e.reactive;
                    // `wrong` grows on every mismatch, but only the first four are printed, so a
                    // broken shader does not flood the log and the total below is still right.
                    if (!same && ++wrong <= 4) {
                        ADD_FAILURE() << "(" << x << ", " << y << ") motion " << got[0] << ", " << got[1]
                                      << " disocclusion " << got[2] << " reactive " << got[3] << "/" << reactive[i]
                                      << "; expected " << e.motion[0] << ", " << e.motion[1] << ", " << e.disocclusion
                                      << ", " << e.reactive;
                    }
                    if (!c.moved && e.disocclusion == 0.0f && rigid[i].code == 1.0f) {
                        EXPECT_LE(std::abs(got[0]) + std::abs(got[1]), 1e-3f) << "a static camera does not move";
                    }
                }
            }
            EXPECT_EQ(wrong, 0u);
            // More than 864 of the 960 pixels must be compared, so that the ambiguity rule cannot
            // quietly skip most of the image.
            EXPECT_GT(compared, kW * kH * 9 / 10);
            if (c.historyValid) {
                // Six of eleven pixels have code 1 and about seven in eight of those are not far,
                // so some 455 of 960 can be trusted. The bound of 240 leaves room for points that
                // reproject off the screen.
                EXPECT_GT(trusted, kW * kH / 4) << "the camera path was exercised";
            } else {
                EXPECT_EQ(trusted, 0u);
            }
        }
    }
}

// Each refused Execute differs from the accepted one in a single argument. The same pass then runs
// twice, is invalidated, refuses to run, and works again after a new Configure without another
// Initialize.
TEST_F(PassLavapipeMotionVectors, RefusedExecutesRecordNothingAndInvalidateKeepsTheDeviceObjects) {
    Outputs outputs;
    MakeOutputs(outputs, 8, 8);
    const std::vector<float> depth(64, 0.5f), alpha(64, 0.0f);
    const Inputs in = MakeInputs(8, 8, depth, alpha, std::vector<Rigid>(64));
    TemporalViewHistory view;
    view.historyValid = 1;
    const Camera current = LookAt({0, 0, 5}, {0, 0, 0}, 0.6, kNear, kFar);
    view.inverseCurrentClip = ToFloats(Inverse(current.worldToClip));
    view.previousClip = ToFloats(current.worldToClip);
    const PicaPerspectiveCameraState camera = CameraState({0, 0, 5}, {0, 0, 0});
    EXPECT_FALSE(pass.Execute(VK_NULL_HANDLE, 0, view, camera, DepthConvention::Perspective, Plan(), std::nullopt))
        << "before Configure";
    Submit();
    ASSERT_TRUE(pass.Configure(outputs.motion, outputs.reactive, in.depth, in.material, in.rigid));

    EffectPassBarrierPlan invalid = Plan();
    invalid.valid = false;
    EffectPassBarrierPlan noReactive = Plan();
    // Lowering the count hides the reactive entry, though its data is still in the array.
    noReactive.outputCount = 1;
    EffectPassBarrierPlan unmanaged = Plan();
    unmanaged.outputs[1].writeAccess = ResourceAccess{};
    const EffectPassBarrierPlan plan = Plan();
    // After rounding to float the target is still about 4.8e-7 away from the eye, so the refusal
    // has to catch a tiny view direction and not just exact equality.
    const PicaPerspectiveCameraState degenerate = CameraState({1, 2, 3}, {1, 2, 3.0000005});
    struct Case {
        const char* name;
        std::uint32_t slot;
        const PicaPerspectiveCameraState* camera;
        const EffectPassBarrierPlan* plan;
    };
    for (const Case& c : {
             Case{"eye equal to target", 0, &degenerate, &plan},
             Case{"invalid plan", 0, &camera, &invalid},
             Case{"no reactive entry", 0, &camera, &noReactive},
             Case{"unmanaged reactive entry", 0, &camera, &unmanaged},
             Case{"slot 1 has no command buffer", 1, &camera, &plan},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(
            pass.Execute(VK_NULL_HANDLE, c.slot, view, *c.camera, DepthConvention::Perspective, *c.plan, std::nullopt));
        EXPECT_TRUE(pass.UnavailableReason().empty()) << "the motion pass leaves no message";
        EXPECT_FALSE(pass.BarriersOwnedByNri());
        // The before side of a planned transition tells which access the tracker holds for the
        // image. ComputeStorage here would mean that the refused run had already begun its
        // barriers.
        for (const auto* output : {&outputs.motion, &outputs.reactive}) {
            EXPECT_EQ(output->stateTracker
                          ->PlanTransition(reinterpret_cast<std::uint64_t>(output->texture.image),
                                           {ResourceAccess::ShaderRead, 0})
                          .before.access,
                      ResourceAccess::ShaderRead)
                << "nothing was recorded";
        }
    }
    // Two runs in one command buffer: Execute rewrites no descriptor, so validation stays quiet.
    ASSERT_TRUE(pass.Execute(VK_NULL_HANDLE, 0, view, camera, DepthConvention::Perspective, plan, std::nullopt));
    // The second run changes the depth convention and the orientation, so these have to work as
    // values of a single run, without a new Configure.
    ASSERT_TRUE(pass.Execute(VK_NULL_HANDLE, 0, view, camera, DepthConvention::Linear, plan,
                             PicaSurfaceCoordinates::QuarterTurn));
    EXPECT_TRUE(pass.BarriersOwnedByNri());
    Submit();

    pass.InvalidateScreenResources();
    EXPECT_TRUE(pass.Available());
    EXPECT_TRUE(pass.ComputeOwnedByNri()) << "the pool, sets and uniforms live until Shutdown";
    EXPECT_EQ(pass.OutputImage(), VK_NULL_HANDLE);
    EXPECT_EQ(pass.ReactiveImage(), VK_NULL_HANDLE);
    EXPECT_EQ(pass.OutputView(), VK_NULL_HANDLE);
    EXPECT_FALSE(pass.OutputsOwnedByNri());
    EXPECT_FALSE(pass.BarriersOwnedByNri());
    EXPECT_EQ(pass.LastBarrierExecution().PlannedGraphTransitionCount(), 0u);
    EXPECT_EQ(pass.LastBarrierExecution().EmittedGraphTransitionCount(), 0u);
    // Without configured outputs Execute must refuse, even though the pool, sets and uniforms are
    // still there.
    EXPECT_FALSE(pass.Execute(VK_NULL_HANDLE, 0, view, camera, DepthConvention::Perspective, plan, std::nullopt));
    EXPECT_TRUE(pass.Configure(outputs.motion, outputs.reactive, in.depth, in.material, in.rigid));
    EXPECT_EQ(recordedWorkWaits, 0) << "nothing was configured to replace";
    ASSERT_TRUE(pass.Execute(VK_NULL_HANDLE, 0, view, camera, DepthConvention::Perspective, plan, std::nullopt));
    Submit();
}

// The plan the compiled display graph gives the motion pass when a temporal pass reads both images after it.
EffectPassBarrierPlan GraphPlan() {
    using Access = Frelk::Wexor::EffectResourceAccess;
    Frelk::Wexor::EffectGraph graph;
    Frelk::Wexor::EffectPass motion;
    motion.name = "Motion";
    motion.stage = 9;
    motion.kind = Frelk::Wexor::EffectPassKind::Composer;
    // The scene's guides come from the PICA draws, outside this small graph: the display source stands in.
    motion.uses = {{EffectResource::DisplaySource, Access::Read},
                   {EffectResource::MotionVectors, Access::Write},
                   {EffectResource::ReactiveMask, Access::Write}};
    Frelk::Wexor::EffectPass temporal;
    temporal.name = "Temporal";
    temporal.stage = 9;
    temporal.kind = Frelk::Wexor::EffectPassKind::Composer;
    temporal.uses = {{EffectResource::MotionVectors, Access::Read},
                     {EffectResource::ReactiveMask, Access::Read},
                     {EffectResource::PresentationTarget, Access::Write}};
    // The dependency names the first pass by its string, and the same name picks the plan at the
    // end; a rename has to change all three places.
    temporal.dependencies = {"Motion"};
    // EXPECT and not ASSERT, because a fatal assertion can only return from a void function and
    // this one returns the plan.
    EXPECT_TRUE(graph.Add(std::move(motion)));
    EXPECT_TRUE(graph.Add(std::move(temporal)));
    const Frelk::Wexor::CompiledEffectGraph compiled = graph.Compile();
    EXPECT_TRUE(compiled.error.empty()) << compiled.error;
    return Frelk::Wexor::BuildEffectPassBarrierPlan(compiled, "Motion");
}

// Uses a plan derived by the graph compiler instead of the hand-written one, so the expected
// counts and final accesses are read from the plan and not fixed in the test.
TEST_F(PassLavapipeMotionVectors, TheCompiledGraphsPlanIsRecordedAndLeavesBothImagesWhereItSays) {
    const EffectPassBarrierPlan plan = GraphPlan();
    ASSERT_TRUE(plan.Valid());
    const auto* motionEntry = plan.Find(EffectResource::MotionVectors);
    const auto* reactiveEntry = plan.Find(EffectResource::ReactiveMask);
    ASSERT_NE(motionEntry, nullptr);
    ASSERT_NE(reactiveEntry, nullptr);
    Outputs outputs;
    MakeOutputs(outputs, 8, 8);
    const std::vector<float> depth(64, 0.5f), alpha(64, 0.0f);
    const Inputs in = MakeInputs(8, 8, depth, alpha, std::vector<Rigid>(64));
    Submit();
    const Camera current = LookAt({0, 0, 5}, {0, 0, 0}, 0.6, kNear, kFar);
    TemporalViewHistory view;
    view.historyValid = 1;
    view.inverseCurrentClip = ToFloats(Inverse(current.worldToClip));
    view.previousClip = ToFloats(current.worldToClip);
    ASSERT_TRUE(pass.Configure(outputs.motion, outputs.reactive, in.depth, in.material, in.rigid));
    // The second run starts from the state in which the first one left the images, so the plan
    // must also hold when it is repeated.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(pass.Execute(VK_NULL_HANDLE, 0, view, CameraState({0, 0, 5}, {0, 0, 0}),
                                 DepthConvention::Perspective, plan, std::nullopt));
        const auto& execution = pass.LastBarrierExecution();
        EXPECT_EQ(execution.PlannedGraphTransitionCount(), plan.BeginExecution(1).PlannedGraphTransitionCount());
        // The trackers may drop a transition that the image does not need, so fewer may be emitted
        // than planned; but none at all would mean that no barrier was recorded.
        EXPECT_LE(execution.EmittedGraphTransitionCount(), execution.PlannedGraphTransitionCount());
        EXPECT_GT(execution.EmittedGraphTransitionCount(), 0u);
        for (const auto& [output, entry] :
             {std::pair{&outputs.motion, motionEntry}, std::pair{&outputs.reactive, reactiveEntry}}) {
            EXPECT_EQ(output->stateTracker
                          ->PlanTransition(reinterpret_cast<std::uint64_t>(output->texture.image),
                                           {ResourceAccess::ShaderRead, 0})
                          .before.access,
                      entry->finalAccess);
        }
    }
    Submit();
}

}  // namespace
}  // namespace wexor::test
