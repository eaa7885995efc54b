// The directional shadow map's caster pipelines and room shells on the headless lavapipe device with
// validation and synchronisation validation: pipelines made from the game's own generated programs (a
// depth-only caster, the contact-depth variant and the alpha caster cut from a generated fragment program)
// over the pass's caster layout, the cache and its failed keys, the shells' buffers expiring, and the room
// draws replaced by their shells.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frelk/wexor/passes/shadows/NriDirectionalShadowCasterPipelines.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowCasterRules.h"
#include "frelk/wexor/passes/shadows/NriDirectionalShadowPass.h"
#include "frelk/wexor/passes/shadows/NriRoomShadowShellReplacement.h"
#include "frelk/wexor/shaders/PicaShadowCasterShaders.h"
#include "runtime/pica/plan/WexorPicaFragmentShaderHookLayout.h"
#include "tests/frelk/wexor/passes/support/PassLavapipeFixture.h"
#include "tests/frelk/wexor/shaders/support/GeneratedVertexShader.h"
#include "tests/pica/fragment/FragmentShaderCorpus.h"
#include "tests/pica/vertex/GameVertexProgram.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using Frelk::RendererDuomar::PicaResolvedDrawRecord;
using Frelk::RendererDuomar::PicaResolvedVertexLayout;
using Frelk::RendererDuomar::PicaSceneShaderProgram;
using Frelk::RendererDuomar::PicaSceneShaderStage;
using Frelk::RendererDuomar::PicaSceneTopology;
using Frelk::RendererDuomar::RoomShadowShell;
using Frelk::RendererDuomar::RoomShadowShellScene;
using Frelk::Wexor::DirectionalShadowFramePlan;
using Frelk::Wexor::NriDirectionalShadowCaster;
using Frelk::Wexor::NriDirectionalShadowCasterPipelines;
using Frelk::Wexor::NriDirectionalShadowPass;

// Runs the shadow pass's caster pipelines on the lavapipe device and judges them by the pointers
// they return and the counters of their cache. SetUp initialises the pass, borrows its pipelines
// object and prepares one vertex program, one fragment program and one vertex layout; Record and
// AlphaRecord wrap these into draws, which the tests alter to get a new variant or a rejected
// state. The later tests build room shells, ask for their buffers under chosen frame numbers and
// exchange room draws for them. The borrowed pointer depends on the pass, so it is fetched anew
// after Shutdown and Initialize.
class PassLavapipeDirectionalShadowCasters : public wexor::test::PassLavapipeTest {
protected:
    void SetUp() override {
        PassLavapipeTest::SetUp();
        // The base SetUp's fatal failure does not stop this function by itself, and the pass
        // cannot be initialised without a device.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context)) << pass.UnavailableReason();
        pipelines = pass.CasterPipelines();
        ASSERT_NE(pipelines, nullptr);
        MakeVertexProgram();
        MakeFragmentProgram();
        // The biases belong to the state a plain caster's pipeline is cached under, so a plan with
        // other values leads to another pipeline.
        plan.depthBiasConstant = 1.25f;
        plan.depthBiasSlope = 1.75f;
        plan.nativeCasterCulling = true;
    }
    void TearDown() override {
        // The pass lets go of its device objects while the base fixture's device still exists.
        pass.Shutdown();
        PassLavapipeTest::TearDown();
    }

    // The game's model program with the view flag, and a layout of one 16-byte slot per input it reads.
    void MakeVertexProgram() {
        wexor::test::GeneratedVertexShader game = wexor::test::GenerateVertexShader(wexor::test::GameVertexDraw());
        // Added to the generated layout because a program without it is rejected, as the case "no
        // whole view vector" shows.
        game.layout.flags |= Frelk::RendererDuomar::kPicaVertexHookViewVector;
        vertex.stage = PicaSceneShaderStage::Vertex;
        vertex.identity = 0x1111;
        vertex.source = game.source;
        vertex.vertexHookLayout = game.layout;
        // An ASSERT in a helper leaves just the helper, but the failure is fatal, so GoogleTest
        // skips the test body after SetUp.
        ASSERT_TRUE(vertex.VertexHooksAvailable());
        // The caster program is built here to learn which inputs it reads. Compiling it and
        // listing its input locations gives a vertex layout that covers those inputs.
        const auto caster = Frelk::Wexor::BuildPicaDirectionalShadowCasterShader(vertex.source, vertex.identity,
                                                                                 vertex.vertexHookLayout);
        ASSERT_EQ(caster.status, 0);
        std::vector<std::uint32_t> words;
        ASSERT_TRUE(wexor::test::vulkan::CompilesToValidSpirv(caster.source, wexor::test::vulkan::ShaderStage::Vertex,
                                                              "caster.vert", &words));
        std::vector<std::uint32_t> locations = wexor::test::vulkan::SpirvInputLocations(words);
        // Sorted so that the offsets rise with the location: locations 0, 2 and 5 would get
        // offsets 0, 16 and 32 and a stride of 48.
        std::sort(locations.begin(), locations.end());
        layout.identity = 0x2222;
        for (std::size_t k = 0; k < locations.size(); ++k) {
            layout.attributes.push_back({locations[k], 0, static_cast<std::uint32_t>(16 * k), 3, 4, 0});
        }
        layout.bindings.push_back({0, static_cast<std::uint32_t>(16 * locations.size()), 0});
    }

    // An alpha-tested generated fragment program whose output contract can be cut to a caster.
    void MakeFragmentProgram() {
        for (unsigned i = 1; i < wexor::test::kCombinatorialFragmentDraws; i += 2) {  // odd cases test alpha
            const wexor::test::FragmentShaderBuild build =
                wexor::test::CombinatorialDraw(i).Generate(WexorNativeGame::WexorPicaTevMode::Specialized);
            if (!build.ok) continue;
            const auto hooks = WexorNativeGame::WexorPicaFragmentShaderHookLayout(*build.shader);
            // A usable program needs outputs in the canonical native form and a hook layout that
            // fits this very text. Draws that miss either are passed over, and the first that
            // meets both is kept.
            if (!hooks.outputs.CanonicalNative() || !hooks.ValidFor(build.shader->source)) {
                continue;
            }
            fragment.stage = PicaSceneShaderStage::Fragment;
            fragment.identity = 0x3333;
            fragment.source = build.shader->source;
            fragment.fragmentHookLayout = hooks;
            return;
        }
        FAIL() << "no alpha-tested fragment program of the corpus can be cut";
    }

    // The record points at the fixture's programs and layout, so these must outlive it, and a
    // later change to them shows through. A test that wants a different program alters a copy and
    // redirects the pointer.
    PicaResolvedDrawRecord Record() const {
        PicaResolvedDrawRecord record;
        record.effectiveVertexProgram = &vertex;
        record.effectiveFragmentProgram = &fragment;
        record.vertexLayout = &layout;
        record.resolvedMaterialState.cullMode = 2;
        record.resolvedMaterialState.frontFace = 1;
        record.fragmentUniformRange.size = 256;
        return record;
    }
    PicaResolvedDrawRecord AlphaRecord() const {
        PicaResolvedDrawRecord record = Record();
        record.resolvedMaterialState.alphaTestEnabled = true;
        // A function other than the always-passing one, so the draw really needs its fragment
        // program.
        record.resolvedMaterialState.alphaTestFunction = 5;
        return record;
    }

    NriDirectionalShadowPass pass;
    NriDirectionalShadowCasterPipelines* pipelines = nullptr;
    PicaSceneShaderProgram vertex;
    PicaSceneShaderProgram fragment;
    PicaResolvedVertexLayout layout;
    DirectionalShadowFramePlan plan;
};

TEST_F(PassLavapipeDirectionalShadowCasters, CasterVariantsAreBuiltOnceEachAndCached) {
    const PicaResolvedDrawRecord plain = Record();
    const PicaResolvedDrawRecord alpha = AlphaRecord();
    PicaResolvedDrawRecord alwaysPasses = AlphaRecord();
    // The alpha test stays enabled, but it can reject nothing, so the fragment program is not
    // needed.
    alwaysPasses.resolvedMaterialState.alphaTestFunction = Frelk::Wexor::kPicaAlphaTestAlways;
    PicaResolvedDrawRecord strip = Record();
    strip.resolvedMaterialState.topology = PicaSceneTopology::TriangleStrip;

    nri::Pipeline* depthOnly = pipelines->GetOrCreatePipeline(plain, plan, false);
    ASSERT_NE(depthOnly, nullptr);
    nri::Pipeline* contact = pipelines->GetOrCreatePipeline(plain, plan, true);
    ASSERT_NE(contact, nullptr);
    nri::Pipeline* cut = pipelines->GetOrCreatePipeline(alpha, plan, false);
    ASSERT_NE(cut, nullptr);
    nri::Pipeline* stripped = pipelines->GetOrCreatePipeline(strip, plan, false);
    ASSERT_NE(stripped, nullptr);
    EXPECT_NE(depthOnly, contact);
    EXPECT_NE(depthOnly, cut);
    EXPECT_NE(depthOnly, stripped);
    // Plain, contact, alpha and strip cost one build each.
    EXPECT_EQ(pipelines->BuildAttempts(), 4u);
    // An always-passing alpha test draws with the plain depth-only program: the same key, the same pipeline.
    EXPECT_EQ(pipelines->GetOrCreatePipeline(alwaysPasses, plan, false), depthOnly);
    EXPECT_EQ(pipelines->GetOrCreatePipeline(plain, plan, false), depthOnly);
    EXPECT_EQ(pipelines->GetOrCreatePipeline(alpha, plan, false), cut);
    // The three lookups above were answered from the cache, so neither builds nor pipelines were
    // added.
    EXPECT_EQ(pipelines->BuildAttempts(), 4u);
    EXPECT_EQ(pipelines->PipelineCount(), 4u);

    // A new depth bias is a new state; the contact variant has no bias and keeps its pipeline.
    DirectionalShadowFramePlan biased = plan;
    // The slope goes from 1.75 to 2.5 with the record unchanged, so the plan alone makes the
    // difference.
    biased.depthBiasSlope = 2.5f;
    nri::Pipeline* rebiased = pipelines->GetOrCreatePipeline(plain, biased, false);
    EXPECT_NE(rebiased, nullptr);
    EXPECT_NE(rebiased, depthOnly);
    EXPECT_EQ(pipelines->BuildAttempts(), 5u);
    // The shell pipeline shares the cache under its own key family.
    nri::Pipeline* shell = pipelines->ShellPipeline(plan);
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(pipelines->ShellPipeline(plan), shell);
    // The fifth build was the new bias and the sixth the shell; the second ShellPipeline call
    // added none.
    EXPECT_EQ(pipelines->BuildAttempts(), 6u);
    EXPECT_EQ(pipelines->FailedKeyCount(), 0u);
}

// Nine draws with one defect each. A failure is remembered by key, so the altered programs and
// layouts get identities of their own; with a shared one, a case could be answered by another's
// failure and its attempt would not be counted.
TEST_F(PassLavapipeDirectionalShadowCasters, RejectedStatesFailOnceAndAreNeverRetried) {
    PicaResolvedVertexLayout wideStride = layout;
    wideStride.identity = 0x4444;
    wideStride.bindings[0].stride = 70'000;
    PicaResolvedVertexLayout strayStream = layout;
    strayStream.identity = 0x5555;
    strayStream.attributes[0].binding = 3;  // a stream the draw does not have
    PicaSceneShaderProgram withoutHooks = vertex;
    withoutHooks.identity = 0x6666;
    // The layout now claims one byte more than the text has, so its hooks no longer belong to the
    // text.
    withoutHooks.vertexHookLayout.source_size += 1;
    PicaSceneShaderProgram withoutView = vertex;
    withoutView.identity = 0x7777;
    withoutView.vertexHookLayout.flags &= ~Frelk::RendererDuomar::kPicaVertexHookViewVector;
    // A layout made for the text, but a text that does not compile.
    PicaSceneShaderProgram broken = vertex;
    broken.identity = 0x8888;
    const std::string_view garbage = "    this is not glsl;\n";
    // The garbage goes in at main_end, and main_end and source_size move on by its length. The
    // layout thus still fits the text, which the VertexHooksAvailable check below confirms, and
    // the failure comes from compiling and not from the hooks.
    broken.source.insert(broken.vertexHookLayout.main_end, garbage);
    broken.vertexHookLayout.main_end += garbage.size();
    broken.vertexHookLayout.source_size += garbage.size();
    PicaSceneShaderProgram uncuttable = fragment;
    uncuttable.identity = 0x9999;
    // Usable hooks, but a shader-written depth cannot be cut down to a depth-only caster.
    uncuttable.fragmentHookLayout.outputs.depth_output = Frelk::RendererDuomar::PicaFragmentDepthOutput::ShaderWritten;

    struct Case {
        const char* name;
        PicaResolvedDrawRecord record;
    };
    std::vector<Case> cases;
    // Starts from a fresh, working Record, so a case differs from it in the edited field alone.
    // The records keep pointers to the local copies above, which live until the end of the test.
    const auto add = [&](const char* name, auto edit) {
        PicaResolvedDrawRecord record = Record();
        edit(record);
        cases.push_back({name, record});
    };
    add("cull mode 3", [](PicaResolvedDrawRecord& r) { r.resolvedMaterialState.cullMode = 3; });
    add("topology 2",
        [](PicaResolvedDrawRecord& r) { r.resolvedMaterialState.topology = static_cast<PicaSceneTopology>(2); });
    add("stride 70,000", [&](PicaResolvedDrawRecord& r) { r.vertexLayout = &wideStride; });
    add("attribute of a missing stream", [&](PicaResolvedDrawRecord& r) { r.vertexLayout = &strayStream; });
    add("no vertex program", [](PicaResolvedDrawRecord& r) { r.effectiveVertexProgram = nullptr; });
    add("no usable hooks", [&](PicaResolvedDrawRecord& r) { r.effectiveVertexProgram = &withoutHooks; });
    add("no whole view vector", [&](PicaResolvedDrawRecord& r) { r.effectiveVertexProgram = &withoutView; });
    add("text does not compile", [&](PicaResolvedDrawRecord& r) { r.effectiveVertexProgram = &broken; });
    // Needs an alpha record: a draw without an alpha test does not use its fragment program, so
    // the defect would go unnoticed.
    cases.push_back({"alpha program cannot be cut", AlphaRecord()});
    cases.back().record.effectiveFragmentProgram = &uncuttable;
    ASSERT_TRUE(Frelk::Wexor::UsesAlphaCasterProgram(cases.back().record));

    ASSERT_TRUE(broken.VertexHooksAvailable());
    std::uint64_t attempts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pipelines->GetOrCreatePipeline(c.record, plan, false), nullptr);
        // A failed build counts as an attempt, so the counter rises by one per case and stands
        // still for the repeat.
        EXPECT_EQ(pipelines->BuildAttempts(), ++attempts);
        // Remembered as failed: asking again builds nothing.
        EXPECT_EQ(pipelines->GetOrCreatePipeline(c.record, plan, false), nullptr);
        EXPECT_EQ(pipelines->BuildAttempts(), attempts);
    }
    EXPECT_EQ(pipelines->PipelineCount(), 0u);
    // "no vertex program" and "cull mode 3" differ in their keys; every case failed under its own key.
    EXPECT_EQ(pipelines->FailedKeyCount(), cases.size());
    // Shutdown forgets the failed keys: a new pass tries again.
    pass.Shutdown();
    ASSERT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context)) << pass.UnavailableReason();
    pipelines = pass.CasterPipelines();
    EXPECT_EQ(pipelines->FailedKeyCount(), 0u);
    EXPECT_NE(pipelines->GetOrCreatePipeline(Record(), plan, false), nullptr);
}

// A unit square in the plane z = 0 made of two triangles, with one sector mask per triangle. Tests
// that shorten the indices shorten the masks with them: 3 indices go with 1 mask. The digest
// follows from the key, 38 for key 1 and 69 for key 2.
RoomShadowShell Shell(std::uint64_t roomKey) {
    RoomShadowShell shell;
    shell.room_key = roomKey;
    shell.digest = roomKey * 31 + 7;
    shell.resolution = 512;
    shell.interior = true;
    shell.positions = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}};
    shell.indices = {0, 1, 2, 2, 1, 3};
    shell.sector_masks = {1, 2};
    shell.bounds_max = {1.0f, 1.0f, 0.0f};
    shell.has_bounds = true;
    return shell;
}

// The second argument of ShellBuffer is the frame number, and asking for one shell also ages the
// others. A buffer last used two frames ago is kept and one last used three frames ago is
// released.
TEST_F(PassLavapipeDirectionalShadowCasters, ShellBuffersLiveWhileUsedAndExpireAfterTwoFrames) {
    const RoomShadowShell first = Shell(1);
    const RoomShadowShell second = Shell(2);
    RoomShadowShell empty = Shell(3);
    empty.indices.clear();
    empty.sector_masks.clear();

    const NriDirectionalShadowCasterPipelines::ShellGpu* a = pipelines->ShellBuffer(first, 10);
    ASSERT_NE(a, nullptr);
    // One vertex per index, six for the two triangles, although the square has four positions.
    EXPECT_EQ(a->vertexCount, 6u);
    // A shell without triangles gets no buffer and does not enter the count.
    EXPECT_EQ(pipelines->ShellBuffer(empty, 10), nullptr);
    EXPECT_EQ(pipelines->ShellBufferCount(), 1u);
    // Two frames unused is still kept, and a use renews it.
    EXPECT_NE(pipelines->ShellBuffer(second, 12), nullptr);
    // Last used in frame 10, the first shell comes back in frame 12 as the same object, now marked
    // with the new frame.
    EXPECT_EQ(pipelines->ShellBuffer(first, 12), a);
    EXPECT_EQ(a->lastUsedFrame, 12u);
    EXPECT_EQ(pipelines->ShellBufferCount(), 2u);
    const NriDirectionalShadowCasterPipelines::ShellGpu* b = pipelines->ShellBuffer(second, 13);
    // Three frames unused: released into the slot being recorded, destroyed when that slot comes round.
    pipelines->BeginFrameSlot(1);
    // In frame 15 the first shell's last use, frame 12, is three frames back, so it goes; the
    // second was used in 13 and stays. `a` is not to be read after this call.
    EXPECT_EQ(pipelines->ShellBuffer(second, 15), b);
    EXPECT_EQ(pipelines->ShellBufferCount(), 1u);
    // Released is not yet destroyed: commands of earlier frames may still read the buffer, so it
    // waits in slot 1.
    EXPECT_EQ(pipelines->ReleasedBufferCount(), 1u);
    // Beginning slot 0 leaves alone what was released in slot 1; the next begin of slot 1 destroys
    // it.
    pipelines->BeginFrameSlot(0);
    EXPECT_EQ(pipelines->ReleasedBufferCount(), 1u);
    pipelines->BeginFrameSlot(1);
    EXPECT_EQ(pipelines->ReleasedBufferCount(), 0u);
    // An expired shell is uploaded again when it returns.
    EXPECT_NE(pipelines->ShellBuffer(first, 16), nullptr);
    EXPECT_EQ(pipelines->ShellBufferCount(), 2u);
}

// A draw that counts as room geometry: domain 1, depth tested and written, and not marked as
// native actor geometry. The test below sets that mark or another domain to get draws that are
// kept.
PicaResolvedDrawRecord RoomDraw(std::shared_ptr<const RoomShadowShellScene> snapshot) {
    PicaResolvedDrawRecord record;
    record.domain = 1;
    record.resolvedMaterialState.depthTestEnabled = true;
    record.resolvedMaterialState.depthWriteEnabled = true;
    record.lightSnapshots.roomShadowShells = std::move(snapshot);
    return record;
}

// Wraps shells into a snapshot with one instance per shell under the shell's own room key. The
// identity comes back as `scope` in the replacement report.
std::shared_ptr<RoomShadowShellScene> Scene(std::uint64_t identity,
                                            std::vector<std::shared_ptr<RoomShadowShell>> shells) {
    auto scene = std::make_shared<RoomShadowShellScene>();
    scene->identity = identity;
    for (const auto& shell : shells) {
        scene->instances.push_back({shell->room_key, shell, shell->interior});
    }
    return scene;
}

// Replacement is all or nothing: when one condition is not met, the caster list stays as it was
// and the status names the reason.
TEST_F(PassLavapipeDirectionalShadowCasters, RoomDrawsAreReplacedByTheirShellsOnlyWhenEverythingIsReady) {
    auto twoTriangles = std::make_shared<RoomShadowShell>(Shell(1));
    auto oneTriangle = std::make_shared<RoomShadowShell>(Shell(2));
    oneTriangle->indices.resize(3);
    oneTriangle->sector_masks.resize(1);
    auto noTriangles = std::make_shared<RoomShadowShell>(Shell(3));
    noTriangles->indices.clear();
    noTriangles->sector_masks.clear();
    auto broken = std::make_shared<RoomShadowShell>(Shell(4));
    broken->indices[5] = 99;  // past the positions: the shell has no vertex list to upload

    const auto ready = Scene(77, {twoTriangles, oneTriangle, noTriangles});
    auto pendingScene = Scene(78, {twoTriangles});
    // An instance without a shell makes the whole snapshot count as pending.
    pendingScene->instances[0].shell = nullptr;
    const auto unuploadable = Scene(79, {broken});

    const PicaResolvedDrawRecord roomA = RoomDraw(ready);
    // Both room draws share one snapshot, whose shells must be added once and not once per draw.
    const PicaResolvedDrawRecord roomB = RoomDraw(ready);
    PicaResolvedDrawRecord actor = RoomDraw(ready);
    actor.nativeActorGeometry = true;
    PicaResolvedDrawRecord outside = RoomDraw(nullptr);
    outside.domain = 2;
    const PicaResolvedDrawRecord pendingRoom = RoomDraw(pendingScene);
    const PicaResolvedDrawRecord brokenRoom = RoomDraw(unuploadable);

    const auto casters = [](std::vector<const PicaResolvedDrawRecord*> records) {
        std::vector<NriDirectionalShadowCaster> list;
        for (const PicaResolvedDrawRecord* record : records)
            list.push_back({record, nullptr, nullptr, nullptr});
        return list;
    };
    // 512 casters with a single room draw among them. Replacing it would take out one and add two
    // shells, 512 − 1 + 2 = 513, one over the limit.
    std::vector<const PicaResolvedDrawRecord*> crowded(511, &outside);
    crowded.push_back(&roomA);

    struct Case {
        const char* name;
        std::vector<NriDirectionalShadowCaster> kept;
        bool bound;
        const char* status;
    };
    // In the second case the ready room A is not replaced either, because the pending snapshot
    // beside it blocks the whole replacement.
    std::vector<Case> cases = {
        {"nothing of the room", casters({&actor, &outside}), true, "no_room_casters"},
        {"a pending snapshot", casters({&roomA, &pendingRoom}), true, "pending_or_failed"},
        {"no shell pipeline", casters({&roomA, &outside}), false, "pipeline_failed"},
        {"more than 512 casters", casters(crowded), true, "caster_limit"},
        {"a shell that cannot be uploaded", casters({&brokenRoom}), true, "upload_failed"},
    };
    const Frelk::Wexor::RoomShadowShellReplacementCounts counts{9, 1, 2};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Not bound to a device, so it cannot make the shell pipeline.
        NriDirectionalShadowCasterPipelines unbound;
        // ReplaceRoomShadowCasters edits the list in place, so a copy is needed to compare
        // contents and order afterwards.
        const std::vector<NriDirectionalShadowCaster> before = c.kept;
        const auto report =
            Frelk::Wexor::ReplaceRoomShadowCasters(c.bound ? *pipelines : unbound, c.kept, plan, 40, counts);
        EXPECT_STREQ(report.status, c.status);
        ASSERT_EQ(c.kept.size(), before.size());  // the native casters stay
        EXPECT_TRUE(std::equal(c.kept.begin(), c.kept.end(), before.begin(), [](const auto& a, const auto& b) {
            return a.record == b.record && a.shell == b.shell;
        }));
        EXPECT_EQ(report.nativeCasters, 0u);
        EXPECT_EQ(report.shellTriangles, 0u);
    }

    std::vector<NriDirectionalShadowCaster> kept = casters({&roomA, &actor, &roomB, &outside});
    const auto report = Frelk::Wexor::ReplaceRoomShadowCasters(*pipelines, kept, plan, 41, counts);
    EXPECT_STREQ(report.status, "replaced");
    // Both room draws go and 2 + 1 = 3 triangles come in. The room without triangles counts among
    // the three rooms but gets no caster. nativeDrawable is the length of the list before the
    // call, and the 9 candidates are passed through from `counts`.
    EXPECT_EQ(report.nativeCasters, 2u);
    EXPECT_EQ(report.shellTriangles, 3u);
    EXPECT_EQ(report.rooms, 3u);
    EXPECT_EQ(report.scope, 77u);
    EXPECT_EQ(report.nativeDrawable, 4u);
    EXPECT_EQ(report.nativeCandidates, 9u);
    ASSERT_EQ(kept.size(), 4u);
    // The remaining native casters keep their order at the front, and the shells follow in the
    // order of the snapshot.
    EXPECT_EQ(kept[0].record, &actor);
    EXPECT_EQ(kept[1].record, &outside);
    nri::Pipeline* shellPipeline = pipelines->ShellPipeline(plan);
    for (std::size_t i = 2; i < 4; ++i) {
        // A shell caster has no draw record, so code that walks the list must check `record`
        // before reading through it.
        EXPECT_EQ(kept[i].record, nullptr);
        EXPECT_EQ(kept[i].pipeline, shellPipeline);
        ASSERT_NE(kept[i].shellBuffer, nullptr);
        // The frame number of the replacement is noted as a use, which keeps the buffer from
        // expiring.
        EXPECT_EQ(kept[i].shellBuffer->lastUsedFrame, 41u);
    }
    // Points at the shell held by the snapshot, which therefore has to outlive the caster list.
    EXPECT_EQ(kept[2].shell, twoTriangles.get());
    EXPECT_EQ(kept[2].shellBuffer->vertexCount, 6u);
    EXPECT_EQ(kept[3].shell, oneTriangle.get());
    EXPECT_EQ(kept[3].shellBuffer->vertexCount, 3u);
}

TEST_F(PassLavapipeDirectionalShadowCasters, ReplacementsWithinTwoSecondsOfTheLastLineWriteNone) {
    ASSERT_NE(pipelines->ShellPipeline(plan), nullptr);  // its compile lines stay out of the capture
    const auto scene = Scene(5, {std::make_shared<RoomShadowShell>(Shell(1))});
    const PicaResolvedDrawRecord room = RoomDraw(scene);
    Frelk::Wexor::RoomShadowShellReportLimiter limiter;
    // Made-up times in place of the running clock keep the spacing exact, however long a
    // replacement takes.
    const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    // The wait counts from the last written line: offset 0 writes, 1999 ms is too early, and 2000
    // ms writes again because the suppressed report did not restart the wait. That makes two
    // lines.
    const std::chrono::milliseconds offsets[] = {std::chrono::milliseconds(0), std::chrono::milliseconds(1999),
                                                 std::chrono::milliseconds(2000)};
    testing::internal::CaptureStderr();
    for (const auto offset : offsets) {
        // Rebuilt on each turn, since a replacement takes the room draw out of the list; the
        // limiter is shared, as it holds the time between reports.
        std::vector<NriDirectionalShadowCaster> kept = {{&room, nullptr, nullptr, nullptr}};
        Frelk::Wexor::ReplaceRoomShadowCastersAndReport(*pipelines, kept, plan, 3, {}, limiter, start + offset);
    }
    const std::string written = testing::internal::GetCapturedStderr();
    std::size_t lines = 0;
    // The first search wants the full beginning with status and frame, the later ones just the
    // tag, so a further line with that tag counts whatever its status. Without a matching first
    // line the count stays 0.
    for (std::size_t at = written.find("KESTROWE_ROOM_SHADOW_SHELL event=replace status=replaced frame=3 ");
         at != std::string::npos; at = written.find("KESTROWE_ROOM_SHADOW_SHELL", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 2u) << written;
}

}  // namespace
