// The MXAO host driven by the driving stand-in module (tests/fixtures/immerse/ImmerseDrivingModule.cpp),
// loaded here directly and handed to the pass, on lavapipe with validation: what create, configure and
// execute are given, the eleven services as the module calls them, and the host's refusals. Without that
// hand-over the pass asks the real loader, which finds no module beside this test binary.
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/backends/vulkan/TemporalHistoryManager.h"
#include "frelk/wexor/effects/AmbientOcclusionDebugShaderLibrary.h"
#include "frelk/wexor/passes/EffectPassKit.h"
#include "frelk/wexor/passes/MxaoHostRecords.h"
#include "frelk/wexor/passes/MxaoPass.h"
#include "frelk/wexor/settings/records/EffectsSettings.h"
#include "frelk/wexor/shaders/PicaGeometryNormalCodec.h"
#include "tests/fixtures/immerse/ImmerseDrivingState.h"
#include "tests/frelk/wexor/passes/support/PassLavapipeFixture.h"

namespace {

using Frelk::Wexor::EffectPassBarrierPlan;
using Frelk::Wexor::EffectResource;
using Frelk::Wexor::EffectsSettings;
using Frelk::Wexor::ImmerseModuleInterface;
using Frelk::Wexor::MxaoExecuteDesc;
using Frelk::Wexor::MxaoHost;
using Frelk::Wexor::MxaoMotionInput;
using Frelk::Wexor::MxaoPass;
using Frelk::Wexor::NriEffectGraphTransientImageBinding;
using Frelk::Wexor::NriInteropAccess;
using Frelk::Wexor::NriOwnedTexture2D;
using Frelk::Wexor::PicaPerspectiveCameraState;
using Frelk::Wexor::PicaSurfaceCoordinates;
using Frelk::Wexor::ResourceAccess;
using Frelk::Wexor::ResourceStateTracker;
using Frelk::Wexor::TemporalViewHistory;
using Frelk::Wexor::Testing::ImmerseDrivingState;
using Frelk::Wexor::Testing::ImmerseDrivingStateEntry;

// Width and height differ, so a swapped pair shows in the configure record.
constexpr std::uint32_t kWidth = 16;
constexpr std::uint32_t kHeight = 8;
constexpr std::uint32_t kSpirvMagic = 0x07230203;

// A one-entry pass-shader pack: `glsl` as the entry's text (stage compute, variant 2, no defines) and
// `words` as its SPIR-V, held in words so that the bytes are 4-aligned.
std::vector<std::uint32_t> PackOf(const std::string& glsl, const std::vector<std::uint32_t>& words) {
    // The text follows a 16-byte header and one 64-byte entry, whose last word is written at 16 +
    // 60; a second entry would move this offset.
    const std::uint32_t nameOffset = 80;
    // Rounds the end of the text up to a multiple of four so that the SPIR-V starts on a word. A
    // text of 26 bytes ends at 106, and (106 + 3) / 4 * 4 gives 108; six words then make a pack of
    // 132 bytes.
    const std::uint32_t spirvOffset = (nameOffset + static_cast<std::uint32_t>(glsl.size()) + 3) / 4 * 4;
    const std::uint32_t size = spirvOffset + static_cast<std::uint32_t>(words.size()) * 4;
    // Starts from zeros, so the entry's bytes 12 to 39, which are not written below, and the
    // padding after the text have a fixed content.
    std::vector<std::uint32_t> pack(size / 4, 0);
    auto* bytes = reinterpret_cast<unsigned char*>(pack.data());
    // Copies the value in the host's byte order, at offsets counted in bytes from the start of the
    // pack.
    const auto set = [&](std::uint32_t offset, std::uint32_t value) { std::memcpy(bytes + offset, &value, 4); };
    std::memcpy(bytes, "SPVK", 4);
    set(4, 1);
    set(8, 1);
    set(12, size);
    set(16, 2);      // pass shader
    set(16 + 4, 3);  // compute
    set(16 + 8, 2);  // variant
    set(16 + 40, nameOffset);
    set(16 + 44, static_cast<std::uint32_t>(glsl.size()));
    set(16 + 48, 0);
    set(16 + 52, 0);
    set(16 + 56, spirvOffset);
    set(16 + 60, static_cast<std::uint32_t>(words.size()));
    // Copied without a terminator; a reader has to take the length from the entry.
    std::memcpy(bytes + nameOffset, glsl.data(), glsl.size());
    std::memcpy(bytes + spirvOffset, words.data(), words.size() * 4);
    return pack;
}

// A complete shader that is in none of the packs built here, so asking for it has to reach the
// compiler.
constexpr const char* kComputeGlsl = R"(#version 450
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 0, binding = 0, r32f) uniform writeonly image2D ao;
void main() { imageStore(ao, ivec2(gl_GlobalInvocationID.xy), vec4(1.0)); }
)";

// Gives each test a pass that is already bound to the driving module but not yet initialized. A
// test sets the module's answers through Module().control, calls the pass, and then reads what the
// module recorded from the same state object.
class PassLavapipeMxao : public wexor::test::PassLavapipeTest {
protected:
    void SetUp() override {
        PassLavapipeTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function only, so without this
        // check the code below would go on with a half-built device.
        if (HasFatalFailure()) {
            return;
        }
        // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test, and
        // RTLD_LOCAL keeps the module's symbols from satisfying those of libraries loaded later.
        library_ = dlopen(WEXOR_FIXTURE_IMMERSE_DIR "/driving/libkestrowe_immerse.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        using Entry = const ImmerseModuleInterface* (*)(std::uint32_t);
        const auto entry = reinterpret_cast<Entry>(dlsym(library_, "kestrowe_immerse_module"));
        const auto stateEntry =
            reinterpret_cast<ImmerseDrivingStateEntry>(dlsym(library_, "kestrowe_immerse_driving_state"));
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(stateEntry, nullptr);
        module_ = entry(1);
        state_ = stateEntry();
        ASSERT_NE(module_, nullptr);
        // The state belongs to the library, and dlclose does not promise to unload it, so counters
        // and controls of an earlier test are cleared before use.
        state_->Reset();
        // Must come before any Initialize, which is where the pass picks its module.
        pass.SetModuleForTesting(module_);
        // The formats of depth and normals are repeated as arguments in ConfigureWith, so a change
        // here has to be made there too.
        depth = Keep(Image(kWidth, kHeight, VK_FORMAT_R32_SFLOAT));
        normals = Keep(Image(kWidth, kHeight, VK_FORMAT_R8G8B8A8_UNORM));
        guide = Keep(Image(kWidth, kHeight, VK_FORMAT_R32G32B32A32_UINT));
    }

    // GoogleTest calls this even when SetUp stopped at a fatal failure, so the context and the
    // library may both be null here.
    void TearDown() override {
        // What the test recorded (uploads, barriers) is submitted before its images go.
        if (nri != nullptr && nri->Valid()) {
            Submit();
        }
        // Destroying the instance runs code in the module, so this has to come before dlclose. The
        // pass object itself is destroyed only after TearDown and must hold no instance by then.
        pass.Shutdown();
        PassLavapipeTest::TearDown();
        if (library_ != nullptr) {
            dlclose(library_);
        }
    }

    ImmerseDrivingState& Module() { return *state_; }
    // The pointer comes from the module's state, and the tests use it only after a successful
    // Initialize has given the module its host table.
    const MxaoHost& Host() { return *state_->host; }

    // Every output is bound to the fixture's tracker, which is how TrackedState can tell the state
    // that the module's transitions left it in.
    NriEffectGraphTransientImageBinding Output() {
        return OutputBinding(EffectResource::AmbientOcclusion, VK_FORMAT_R32_SFLOAT, 4, kWidth, kHeight, tracker);
    }

    // With a null motion input the module is expected to see a motion record of zeros.
    bool ConfigureWith(const NriEffectGraphTransientImageBinding& output, const MxaoMotionInput* motion = nullptr) {
        return pass.Configure(output, depth.image, VK_FORMAT_R32_SFLOAT, normals.image, VK_FORMAT_R8G8B8A8_UNORM,
                              guide.image, motion);
    }

    // Uses slot 0 and frame serial 41 throughout; the checks on the command buffer and on the
    // execute record repeat these two numbers.
    bool ExecuteWith(const EffectPassBarrierPlan& plan, PicaSurfaceCoordinates coordinates = PicaSurfaceCoordinates{},
                     const TemporalViewHistory* temporal = nullptr, bool flag = false) {
        return pass.Execute(0, 41, camera, flag, settings, plan, coordinates, temporal);
    }

    // Undefined for an image the tracker does not hold.
    ResourceAccess TrackedState(VkImage image) const {
        // The tracker is keyed by the image handle as a 64-bit integer, the same form in which the
        // module receives images.
        const auto state = tracker.Find(reinterpret_cast<std::uint64_t>(image));
        return state.has_value() ? state->access : ResourceAccess::Undefined;
    }

    MxaoPass pass;
    ResourceStateTracker tracker;
    NriOwnedTexture2D depth, normals, guide;
    PicaPerspectiveCameraState camera;
    EffectsSettings settings;

private:
    void* library_ = nullptr;
    const ImmerseModuleInterface* module_ = nullptr;
    ImmerseDrivingState* state_ = nullptr;
};

TEST_F(PassLavapipeMxao, WithoutTheModuleInitializeGivesTheLoadersReason) {
    // A separate pass that was never given a module, unlike the fixture's own, so Initialize has
    // to ask the loader.
    MxaoPass unloaded;
    EXPECT_FALSE(unloaded.Initialize(PhysicalDevice(), Device(), context));
    EXPECT_EQ(unloaded.UnavailableReason(), "the iMMERSE module (libkestrowe_immerse.so) is not installed");
    EXPECT_FALSE(unloaded.Available());
}

TEST_F(PassLavapipeMxao, AFailedCreateGivesTheModulesMessageBoundedOrTheDefault) {
    // Longer than the 255 characters that a module message may contribute, so the third case shows
    // the cut. The control keeps only a pointer to the text, so the string has to outlive the
    // loop.
    const std::string longMessage(400, 'x');
    struct Case {
        const char* error;
        std::string reason;
    };
    for (const Case& c :
         {Case{"the fixture device is too small", "the fixture device is too small"},
          Case{nullptr, "iMMERSE MXAO could not be created"}, Case{longMessage.c_str(), std::string(255, 'x')}}) {
        // Shortened so that the 255-character reason does not fill the trace.
        SCOPED_TRACE(c.reason.substr(0, 40));
        Module().control.createFails = true;
        Module().control.createError = c.error;
        // The same pass is tried again after each failure, and the reason must be the newest one,
        // not that of the case before.
        EXPECT_FALSE(pass.Initialize(PhysicalDevice(), Device(), context));
        EXPECT_EQ(pass.UnavailableReason(), c.reason);
        EXPECT_FALSE(pass.Available());
    }
    Module().control.createFails = false;
    // A failed create does not spoil the pass: the next Initialize succeeds and clears the old
    // reason.
    EXPECT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context));
    EXPECT_TRUE(pass.Available());
    EXPECT_EQ(pass.UnavailableReason(), "");
}

TEST_F(PassLavapipeMxao, TheHostTableLendsTheContextsObjectsAndServices) {
    // Counting starts before Initialize, so the count of one expected after waitIdle also says
    // that neither Initialize nor the image calls before it waited for recorded work.
    CountRecordedWorkWaits();
    ASSERT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context));
    const MxaoHost& host = Module().hostAtCreate;
    EXPECT_EQ(host.version, 1u);
    EXPECT_NE(host.user, nullptr);
    ASSERT_NE(host.nriCore, nullptr);
    EXPECT_EQ(host.nriDevice, NriInteropAccess::Device(context));
    EXPECT_EQ(host.pipelineCache, NriInteropAccess::PipelineCache(context));
    // Compared as text through a string_view, since comparing the two pointers would test only the
    // address.
    EXPECT_EQ(std::string_view(host.normalEncodingGlsl), Frelk::Wexor::PicaGeometryNormalCodecShaderText());
    EXPECT_EQ(std::string(host.aoDebugGlsl), Frelk::Wexor::AmbientOcclusionDebugShaderLibrary());
    // The host's own context pointer, which every service takes as its first argument.
    void* user = host.user;

    // Slot 0: the device's answer, and the injected one without storage.
    EXPECT_EQ(host.formatSupported(user, VK_FORMAT_R32_SFLOAT), 1);
    Frelk::Wexor::SetEffectPassFormatQueryForTesting(&wexor::test::WithoutStorageOf<VK_FORMAT_R32_SFLOAT>);
    // The same question as before the injection now gets the other answer, so the service has to
    // ask at each call and cannot keep the first reply. R16 stays supported because the injected
    // query denies storage for R32 only.
    EXPECT_EQ(host.formatSupported(user, VK_FORMAT_R32_SFLOAT), 0);
    EXPECT_EQ(host.formatSupported(user, VK_FORMAT_R16_SFLOAT), 1);
    // The query is set through a free function and not on this pass, so leaving it in place could
    // affect whatever runs afterwards.
    Frelk::Wexor::SetEffectPassFormatQueryForTesting(nullptr);

    // Slots 2, 4 and 5: an owned image, its two views, and wrapping.
    std::uint64_t handle = 0;
    ASSERT_EQ(host.createImage(user, kWidth, kHeight, VK_FORMAT_R32_SFLOAT, &handle), 1);
    const VkImage image = reinterpret_cast<VkImage>(handle);
    ASSERT_NE(image, VK_NULL_HANDLE);
    EXPECT_TRUE(context.OwnsTexture(image));
    EXPECT_EQ(host.imageView(user, handle, 0),
              reinterpret_cast<std::uint64_t>(NriInteropAccess::TextureView(context, image, false)));
    EXPECT_EQ(host.imageView(user, handle, 1),
              reinterpret_cast<std::uint64_t>(NriInteropAccess::TextureView(context, image, true)));
    // The two checks above would also pass if the context had one view for both requests; this
    // rules that out.
    EXPECT_NE(host.imageView(user, handle, 0), host.imageView(user, handle, 1));
    // Without a place for the handle the call is refused, since the caller could never name or
    // destroy the image.
    EXPECT_EQ(host.createImage(user, kWidth, kHeight, VK_FORMAT_R32_SFLOAT, nullptr), 0);
    EXPECT_EQ(host.wrapImage(user, handle, VK_FORMAT_R32_SFLOAT, kWidth, kHeight), 1);
    EXPECT_EQ(host.wrapImage(user, 0, VK_FORMAT_R32_SFLOAT, kWidth, kHeight), 0);

    // Slots 6 and 7.
    EXPECT_EQ(host.waitIdle(user), 1);
    EXPECT_EQ(recordedWorkWaits, 1);
    EXPECT_EQ(host.commandBuffer(user, 0), NriInteropAccess::CommandBuffer(context, 0));
    // Only slot 0 has a command buffer here; another index answers null and not the buffer of slot
    // 0.
    EXPECT_EQ(host.commandBuffer(user, 1), nullptr);

    // Slots 9 and 10 outside Execute: the graph output cannot move, a private image can (and is counted);
    // after a reset the private image starts from the empty state again.
    EXPECT_EQ(host.transition(user, 0, handle, 2), 0);
    EXPECT_EQ(host.transition(user, 0, handle, 3), 0);
    EXPECT_EQ(host.transition(user, 0, handle, 1), 1);
    EXPECT_EQ(host.transition(user, 0, handle, 0), 1);
    EXPECT_EQ(host.transition(user, 0, handle, 0), 1);
    // The private image was asked to move to 1, then 0, then 0 again. All three requests count as
    // planned, but the last finds the image already in that state and emits no barrier, which
    // leaves two. The two refused moves of the graph output add nothing.
    EXPECT_EQ(pass.LastBarrierExecution().plannedPrivateTransitions, 3u);
    EXPECT_EQ(pass.LastBarrierExecution().emittedPrivateTransitions, 2u);
    host.resetPrivateStates(user);
    EXPECT_EQ(host.transition(user, 0, handle, 1), 1);
    EXPECT_EQ(pass.LastBarrierExecution().emittedPrivateTransitions, 3u);
    EXPECT_EQ(host.transition(user, 0, handle, 0), 1);
    // The barriers recorded above name the private image, so they are submitted before
    // destroyImage takes it away.
    Submit();

    // Slot 3 destroys only what slot 2 made.
    host.destroyImage(user, reinterpret_cast<std::uint64_t>(depth.image));
    // The depth image belongs to the context too, but the fixture made it directly, so the request
    // to destroy it has no effect.
    EXPECT_TRUE(context.OwnsTexture(depth.image));
    host.destroyImage(user, handle);
    EXPECT_FALSE(context.OwnsTexture(image));
}

TEST_F(PassLavapipeMxao, CompilesFromAPackParsedOncePerContentElseThroughThePassCompiler) {
    ASSERT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context));
    const MxaoHost& host = Host();
    const std::string packed = "// the packed MXAO kernel\n";
    // A SPIR-V header takes five words, which leaves one word, 77, as a marker. The list is no
    // working shader, so getting it back shows that the answer came from the pack and not from a
    // compiler.
    const std::vector<std::uint32_t> words = {kSpirvMagic, 0x10300, 0, 9, 0, 77};
    std::vector<std::uint32_t> pack = PackOf(packed, words);
    const std::uint64_t packBytes = pack.size() * 4;
    // Starts at a value that no call here should return, so a service that forgets to write the
    // count is noticed.
    std::uint32_t count = 99;

    // Both calls pass the same bytes and must give the same words, while the parse count below
    // stays at one.
    for (int call = 0; call < 2; ++call) {
        const std::uint32_t* spirv =
            host.compileShader(host.user, pack.data(), packBytes, packed.c_str(), "mxao_fixture.comp", &count);
        ASSERT_NE(spirv, nullptr);
        EXPECT_EQ(std::vector<std::uint32_t>(spirv, spirv + count), words);
    }
    EXPECT_EQ(pass.ShaderPackParsesForTesting(), 1u);

    // Another pack at the same address and size: parsed again, its own words answered.
    pack.back() = 78;
    const std::uint32_t* replaced =
        host.compileShader(host.user, pack.data(), packBytes, packed.c_str(), "mxao_fixture.comp", &count);
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced[count - 1], 78u);
    EXPECT_EQ(pass.ShaderPackParsesForTesting(), 2u);

    // A text the pack does not hold goes to the pass compiler; one that does not compile answers null.
    const std::uint32_t* compiled =
        host.compileShader(host.user, pack.data(), packBytes, kComputeGlsl, "mxao_fixture.comp", &count);
    ASSERT_NE(compiled, nullptr);
    // More than the five header words, so at least one instruction follows them.
    EXPECT_GT(count, 5u);
    EXPECT_EQ(compiled[0], kSpirvMagic);
    // With no pack at all the text goes straight to the compiler. The failure must also set the
    // count to zero, so that a caller does not keep the length of the previous shader.
    EXPECT_EQ(host.compileShader(host.user, nullptr, 0, "#version 450\nnot glsl", "mxao_bad.comp", &count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(host.compileShader(host.user, nullptr, 0, nullptr, "mxao_bad.comp", &count), nullptr);
}

TEST_F(PassLavapipeMxao, ConfigureAndExecuteHandTheModuleTheirRecordsAndTheBarriersBalance) {
    ASSERT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context));
    const NriEffectGraphTransientImageBinding output = Output();
    std::uint64_t privateImage = 0;
    // Created through the host's own service, which makes it an image that the module may move as
    // a private one during Execute.
    ASSERT_EQ(Host().createImage(Host().user, kWidth, kHeight, VK_FORMAT_R32_SFLOAT, &privateImage), 1);
    Module().control.privateImage = privateImage;

    for (std::size_t i = 0; i < 16; ++i) {
        camera.projection[i] = 0.5f + static_cast<float>(i);
    }
    camera.nearPlane = 0.25f;
    camera.farPlane = 700.0f;
    settings.AO.Mxao.Quality = 4;
    settings.AO.Mxao.ShadingRate = 3;
    settings.AO.Mxao.Filter = 5;
    settings.MxaoDebugView = 12;
    settings.AO.Radius = 1.5f;
    settings.AO.Mxao.FadeDistance = 0.125f;
    TemporalViewHistory temporal;
    temporal.epoch = 0x1122334455667788ull;
    temporal.historyValid = 1;
    temporal.reset = 1;
    // One element is set in each matrix, at different indexes and with different values, so mixing
    // up the two matrices or the order of elements shows.
    temporal.currentClip[3] = 9.0f;
    temporal.previousClip[15] = -4.0f;
    // The checks follow these values only as numbers into the configure record; the size is 8 by
    // 4, half of the output in each direction.
    const MxaoMotionInput motion{0xABCD, VK_FORMAT_R16G16_SFLOAT, kWidth / 2, kHeight / 2};

    struct Case {
        PicaSurfaceCoordinates coordinates;
        const TemporalViewHistory* temporal;
        bool flag;
        std::int32_t historyValid;
    };
    // The second round configures the same pass and output again, so it starts from the sampled
    // state that the first round left and also checks that the motion and temporal fields change
    // from zero to the given values.
    for (const Case& c : {Case{PicaSurfaceCoordinates::QuarterTurn, nullptr, false, 0},
                          Case{PicaSurfaceCoordinates::QuarterTurnMirrored, &temporal, true, 1}}) {
        SCOPED_TRACE(static_cast<int>(c.coordinates));
        ASSERT_TRUE(ConfigureWith(output, c.temporal != nullptr ? &motion : nullptr));
        const auto& configured = Module().lastConfigure;
        EXPECT_EQ(configured.outputImage, reinterpret_cast<std::uint64_t>(output.texture.image));
        // The module gets the address of the fixture's tracker and not a copy, so state changes
        // made during Execute are visible to the test.
        EXPECT_EQ(configured.outputStateTracker, &tracker);
        EXPECT_EQ(configured.outputWidth, kWidth);
        EXPECT_EQ(configured.outputHeight, kHeight);
        EXPECT_EQ(configured.depthImage, reinterpret_cast<std::uint64_t>(depth.image));
        EXPECT_EQ(configured.depthFormat, VK_FORMAT_R32_SFLOAT);
        EXPECT_EQ(configured.normalImage, reinterpret_cast<std::uint64_t>(normals.image));
        EXPECT_EQ(configured.normalFormat, VK_FORMAT_R8G8B8A8_UNORM);
        EXPECT_EQ(configured.guideImage, reinterpret_cast<std::uint64_t>(guide.image));
        EXPECT_EQ(configured.motion.image, c.temporal != nullptr ? motion.image : 0u);
        EXPECT_EQ(configured.motion.format, c.temporal != nullptr ? motion.format : 0);
        EXPECT_EQ(configured.motion.width, c.temporal != nullptr ? motion.width : 0u);
        EXPECT_EQ(configured.motion.height, c.temporal != nullptr ? motion.height : 0u);
        EXPECT_EQ(pass.OutputImage(), output.texture.image);
        EXPECT_EQ(pass.OutputView(), output.texture.shaderResourceView);
        EXPECT_TRUE(pass.OutputOwnedByNri());
        // After Configure this returns the instance's status text even on success, so an empty
        // reason cannot serve as the test for readiness; the return value does that.
        EXPECT_EQ(pass.UnavailableReason(), "configured");

        // This is the module's answer about its history, which is separate from the historyValid
        // that the pass sends in the record. It has to be set before Execute and comes back
        // through LastHistoryValid.
        Module().control.historyValid = c.historyValid;
        ASSERT_TRUE(ExecuteWith(wexor::test::SampledOutputPlan(EffectResource::AmbientOcclusion), c.coordinates,
                                c.temporal, c.flag));
        // Built from the same arguments as the call above. It supplies the values of settings left
        // at their defaults, while settings changed by this test are compared with literals.
        const MxaoExecuteDesc expected =
            Frelk::Wexor::MxaoExecuteDescFor(0, 41, camera, c.flag, settings, c.coordinates, c.temporal);
        const MxaoExecuteDesc& got = Module().lastExecute;
        EXPECT_EQ(got.frameSerial, 41u);
        EXPECT_TRUE(std::equal(std::begin(got.projection), std::end(got.projection), camera.projection.begin()));
        EXPECT_EQ(got.flag, c.flag ? 1u : 0u);
        EXPECT_TRUE(std::equal(std::begin(got.orientationSigns), std::end(got.orientationSigns),
                               std::begin(expected.orientationSigns)));
        // A literal check beside the comparison with the helper, because an error in the helper
        // would appear on both sides of that comparison.
        EXPECT_EQ(got.orientationSigns[0], c.coordinates == PicaSurfaceCoordinates::QuarterTurnMirrored ? 1.0f : -1.0f);
        EXPECT_EQ(std::vector<std::uint32_t>({got.method, got.quality, got.shadingRate, got.normals, got.filter,
                                              got.debugView, got.increaseRadiusWithDistance, got.originalFade,
                                              got.textureRelief}),
                  std::vector<std::uint32_t>({expected.method, 4, 3, expected.normals, 5, 12,
                                              expected.increaseRadiusWithDistance, expected.originalFade,
                                              expected.textureRelief}));
        EXPECT_EQ(got.radius, 1.5f);
        EXPECT_EQ(got.fadeDistance, 0.125f);
        EXPECT_EQ(got.temporalPresent, c.temporal != nullptr ? 1u : 0u);
        EXPECT_EQ(got.temporalEpoch, c.temporal != nullptr ? temporal.epoch : 0u);
        EXPECT_EQ(got.temporalHistoryValid, c.temporal != nullptr ? 1u : 0u);
        EXPECT_EQ(got.temporalReset, c.temporal != nullptr ? 1u : 0u);
        EXPECT_EQ(got.currentClip[3], c.temporal != nullptr ? 9.0f : 0.0f);
        EXPECT_EQ(got.previousClip[15], c.temporal != nullptr ? -4.0f : 0.0f);

        // Output to storage-write and back to sampled-read, the private image there and back as well.
        const auto& execution = Module().lastExecution;
        EXPECT_EQ(execution.commandBuffer, NriInteropAccess::CommandBuffer(context, 0));
        // Each of the four transitions the module asked for during Execute was accepted; compared
        // as one list, a failure shows which one was not.
        EXPECT_EQ(
            std::vector<int>({execution.toWrite, execution.privateWrite, execution.privateRead, execution.toFinal}),
            std::vector<int>({1, 1, 1, 1}));
        // Both rounds expect two and two, so the counts describe the latest execution and do not
        // add up over the rounds.
        const Frelk::Wexor::EffectPassBarrierExecution& barriers = pass.LastBarrierExecution();
        EXPECT_EQ(barriers.plannedGraphTransitions, 2u);
        EXPECT_EQ(barriers.emittedGraphTransitions, 2u);
        EXPECT_EQ(barriers.plannedPrivateTransitions, 2u);
        EXPECT_EQ(barriers.emittedPrivateTransitions, 2u);
        EXPECT_EQ(TrackedState(output.texture.image), ResourceAccess::ShaderRead);
        // Follows the module's answer, so the first round gives false and the second true.
        EXPECT_EQ(pass.LastHistoryValid(), c.historyValid != 0);
        // The layouts the barriers left are what the graph expects: validation checks them on the read.
        Read(output.texture.image, ResourceAccess::ShaderRead, kWidth, kHeight, 4);
    }
    EXPECT_EQ(Module().executes, 2u);
}

TEST_F(PassLavapipeMxao, ExecuteRefusesAnyPlanButStorageWriteThenASampledReadLaterWithoutCallingTheModule) {
    ASSERT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context));
    ASSERT_TRUE(ConfigureWith(Output()));
    using Edit = std::function<void(EffectPassBarrierPlan&)>;
    struct Case {
        const char* what;
        Edit edit;
    };
    // Each edit changes one field of a plan that is otherwise accepted, so a refusal can be put
    // down to that field.
    const Case cases[] = {
        {"final state storage-write",
         [](EffectPassBarrierPlan& p) { p.outputs[0].finalAccess = ResourceAccess::ComputeStorage; }},
        {"write state sampled-read",
         [](EffectPassBarrierPlan& p) { p.outputs[0].writeAccess = ResourceAccess::ShaderRead; }},
        {"not read later", [](EffectPassBarrierPlan& p) { p.outputs[0].readLater = 0; }},
        {"unmanaged", [](EffectPassBarrierPlan& p) { p.outputs[0].writeAccess = ResourceAccess::Undefined; }},
        {"another resource", [](EffectPassBarrierPlan& p) { p.outputs[0].resource = EffectResource::Reflections; }},
        {"invalid plan", [](EffectPassBarrierPlan& p) { p.valid = false; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case so that edits do not pile up.
        EffectPassBarrierPlan plan = wexor::test::SampledOutputPlan(EffectResource::AmbientOcclusion);
        c.edit(plan);
        EXPECT_FALSE(ExecuteWith(plan));
        // The plan has to be checked before the module is called; a refusal after the call would
        // come too late, with commands already recorded.
        EXPECT_EQ(Module().executes, 0u);
    }
    // The unedited plan is accepted by the same pass, so the refusals left its configuration
    // usable.
    EXPECT_TRUE(ExecuteWith(wexor::test::SampledOutputPlan(EffectResource::AmbientOcclusion)));
    Submit();
    // Outside the call the plan entry is no longer current.
    EXPECT_EQ(Host().transition(Host().user, 0, Module().lastConfigure.outputImage, 2), 0);
}

TEST_F(PassLavapipeMxao, ConfigureRefusesAnIncompleteContractAndChangesNothing) {
    ASSERT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context));
    const NriEffectGraphTransientImageBinding good = Output();
    // Sets the state that every refusal below must leave alone: one call to the module's configure
    // and this output image.
    ASSERT_TRUE(ConfigureWith(good));
    using Edit = std::function<void(NriEffectGraphTransientImageBinding&)>;
    struct Case {
        const char* what;
        Edit edit;
    };
    // One field is changed in each entry, and the unchanged binding was accepted just above, so
    // each refusal points to a single requirement.
    const Case cases[] = {
        {"another resource", [](auto& b) { b.resource = EffectResource::Reflections; }},
        {"RGBA16F", [](auto& b) { b.format = VK_FORMAT_R16G16B16A16_SFLOAT; }},
        {"no image", [](auto& b) { b.texture.image = VK_NULL_HANDLE; }},
        {"no sampled view", [](auto& b) { b.texture.shaderResourceView = VK_NULL_HANDLE; }},
        {"no storage view", [](auto& b) { b.texture.storageView = VK_NULL_HANDLE; }},
        {"zero width", [](auto& b) { b.width = 0; }},
        {"two layers", [](auto& b) { b.layerCount = 2; }},
        {"four samples", [](auto& b) { b.sampleCount = 4; }},
        {"no storage usage", [](auto& b) { b.usage = VK_IMAGE_USAGE_SAMPLED_BIT; }},
        {"no slot", [](auto& b) { b.slotIndex = Frelk::Wexor::kEffectTransientNoSlot; }},
        {"no tracker", [](auto& b) { b.stateTracker = nullptr; }},
        {"two mips", [](auto& b) { b.mipCount = 2; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy, because the edits write to the binding and the good one is still needed for the
        // next case and for the comparison.
        NriEffectGraphTransientImageBinding binding = good;
        c.edit(binding);
        EXPECT_FALSE(ConfigureWith(binding));
        // Still one, from the successful call: the host checks the binding itself and never passes
        // a bad one to the module.
        EXPECT_EQ(Module().configures, 1u);
        EXPECT_EQ(pass.OutputImage(), good.texture.image);
    }
    // The output is complete in these three calls, and depth, normals and guide are missing in
    // turn, so each of the three inputs is required on its own.
    EXPECT_FALSE(pass.Configure(good, VK_NULL_HANDLE, VK_FORMAT_R32_SFLOAT, normals.image, VK_FORMAT_R8G8B8A8_UNORM,
                                guide.image, nullptr));
    EXPECT_FALSE(pass.Configure(good, depth.image, VK_FORMAT_R32_SFLOAT, VK_NULL_HANDLE, VK_FORMAT_R8G8B8A8_UNORM,
                                guide.image, nullptr));
    EXPECT_FALSE(pass.Configure(good, depth.image, VK_FORMAT_R32_SFLOAT, normals.image, VK_FORMAT_R8G8B8A8_UNORM,
                                VK_NULL_HANDLE, nullptr));
    EXPECT_EQ(Module().configures, 1u);
    EXPECT_EQ(pass.OutputImage(), good.texture.image);
}

TEST_F(PassLavapipeMxao, AFailedConfigureKeepsOrDropsTheOutputAsTheInstanceSays) {
    ASSERT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context));
    const NriEffectGraphTransientImageBinding output = Output();
    ASSERT_TRUE(ConfigureWith(output));

    // The module reports a failure but still says that it has a configuration, so the pass goes on
    // offering the old output image.
    Module().control.configureResult = 0;
    Module().control.statusText = "kept the previous images";
    EXPECT_FALSE(ConfigureWith(output));
    EXPECT_EQ(pass.UnavailableReason(), "kept the previous images");
    EXPECT_EQ(pass.OutputImage(), output.texture.image);

    // The failing result set above stays in force. What changes is that the instance now has no
    // configuration, and the pass must drop its output so that nobody reads an image the module no
    // longer writes.
    Module().control.hasConfiguration = 0;
    Module().control.statusText = nullptr;
    EXPECT_FALSE(ConfigureWith(output));
    // A null status gives an empty reason here, unlike a failed create, which puts a default
    // sentence in its place.
    EXPECT_EQ(pass.UnavailableReason(), "");
    EXPECT_EQ(pass.OutputImage(), VK_NULL_HANDLE);
    // With no output configured, even a correct plan is refused before the module is called.
    EXPECT_FALSE(ExecuteWith(wexor::test::SampledOutputPlan(EffectResource::AmbientOcclusion)));
    EXPECT_EQ(Module().executes, 0u);
}

TEST_F(PassLavapipeMxao, InvalidationAndShutdownReachTheInstanceAndTheModuleStaysLoaded) {
    ASSERT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context));
    ASSERT_TRUE(ConfigureWith(Output()));
    // Drops what depends on the screen size but keeps the instance, so the pass stays available
    // and needs a new Configure, not a new Initialize.
    pass.InvalidateScreenResources();
    EXPECT_EQ(Module().invalidations, 1u);
    EXPECT_EQ(pass.OutputImage(), VK_NULL_HANDLE);
    EXPECT_TRUE(pass.Available());

    pass.Shutdown();
    EXPECT_EQ(Module().destroys, 1u);
    // The state can still be read after Shutdown because the fixture holds the library open until
    // TearDown.
    EXPECT_EQ(Module().liveInstance, nullptr);
    EXPECT_FALSE(pass.Available());
    EXPECT_EQ(pass.UnavailableReason(), "iMMERSE MXAO is not initialized");
    // The binding is complete, so the refusal comes from the missing instance alone.
    EXPECT_FALSE(ConfigureWith(Output()));
    pass.Shutdown();
    EXPECT_EQ(Module().destroys, 1u) << "a second Shutdown has no instance to destroy";

    // Initialize begins with Shutdown: a second one replaces the instance.
    ASSERT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context));
    ASSERT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context));
    // One create at the top and two just above make three; one destroy from the first Shutdown and
    // one from the last Initialize make two. The module handed over in SetUp was used each time,
    // so Shutdown does not forget it.
    EXPECT_EQ(Module().creates, 3u);
    EXPECT_EQ(Module().destroys, 2u);
    // The old instance has to go before the new one is made, and the new one must be the one left
    // alive.
    EXPECT_NE(Module().liveInstance, nullptr);
}

}  // namespace
