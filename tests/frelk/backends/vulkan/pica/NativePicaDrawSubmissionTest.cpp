// Native PICA draw submission on lavapipe (validation on, any message fails): the entry checks in their
// order, the schedule entry consumed before anything is refused, guest states skipped and counted while
// the next draw and publication go on, the skip of the game's projected shadows under per-pixel lighting
// only, and the texture phase with the real texture cache and a real texture pack.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "frelk/backends/vulkan/draw/NativePicaDrawContext.h"
#include "frelk/wexor/texture_packs/TextureBudget.h"
#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"
#include "frelk/interfaces/PicaFixedFunctionCodes.h"
#include "frelk/interfaces/PicaSceneWater.h"
#include "runtime/pica/shaders/PicaTevProgram.h"
#include "tests/pica/shaders/TevStageWords.h"
#include "frelk/wexor/shaders/PicaAotShaderPack.h"
#include "runtime/pica/shaders/PicaShaderSourceIdentity.h"
#include "tests/frelk/vulkan/support/NativePicaFixtureShaders.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/support/Isolated.h"
#include "tests/vuri/support/TempDir.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Frelk::RendererDuomar::PicaCompositionDrawReference;
using Frelk::RendererDuomar::PicaCompositionPurpose;
using Frelk::RendererDuomar::PicaCompositionSequenceView;
using Frelk::RendererDuomar::PicaDrawView;
using Frelk::RendererDuomar::PicaTextureView;
using Frelk::Wexor::SurfaceLightingMode;
using wexor::test::kTevPassThrough;
using wexor::test::TevSources;

// Each test starts a backend, opens a frame through Open(), hands it draws built by Draw() and
// then reads back counters, skip messages or resolved bindings. A draw goes one of two ways:
// SubmitPicaDraw runs the whole path and moves cumulative counters, so the tests compare a reading
// from before with one from after, while Probe::ResolveNativePicaDrawTextures runs the texture
// phase alone on a context and leaves its result there to inspect. SubmitPicaDraw returns true
// both for a drawn and for a skipped draw, so the return value has to be read together with
// Skips() or the phase counter. Settings, schedule purpose and trace state live in the backend and
// must be set before the draw that depends on them. The tests end with CloseFrame() and then
// Finish().
class NativePicaDrawSubmissionTest : public NativePicaFrameTest {
protected:
    // The command buffer can be wrapped only once the frame is open, so the order is fixed. A
    // failing ASSERT here leaves this helper and not the calling test, which then runs on with the
    // failure recorded.
    void Open(Backend& vulkan) {
        OpenFrame(0);
        ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
    }

    // A complete scene draw of the opaque world layer into a 400 x 240 target, with the fixture's
    // shaders keyed by their identities.
    PicaDrawView Draw(std::uint64_t id) const {
        // The returned view passes every entry check, so a test that changes one field knows that
        // this field alone decides the result.
        PicaDrawView view = TargetView(2, 0x18300000, 400, 240);
        view.drawId = id;
        view.domain = 1;
        view.layer = 1;
        view.provenance = 1;
        view.vertexShaderSource = kNativePicaFixtureVertex;
        view.fragmentShaderSource = kNativePicaFixtureFragment;
        // Identities are computed from the two sources set just above and the keys are taken from
        // those identities, so the four values agree. Code that swaps a source after this point
        // keeps the old identity and key unless it computes them again.
        view.vertexSourceIdentity = Frelk::RendererDuomar::ComputePicaShaderSourceIdentity(view.vertexShaderSource);
        view.fragmentSourceIdentity = Frelk::RendererDuomar::ComputePicaShaderSourceIdentity(view.fragmentShaderSource);
        view.vertexShaderKey = view.vertexSourceIdentity.source_id;
        view.fragmentShaderKey = view.fragmentSourceIdentity.source_id;
        view.colorWriteMask = 0xf;
        view.viewportWidth = 400.0f;
        view.viewportHeight = 240.0f;
        view.vertexCount = 3;
        view.vertexBindings = bindings_;
        view.vertexAttributes = attributes_;
        return view;
    }

    // Publishes the views as one sequence in the order given, which is the order in which the
    // draws are then expected. A refused publication is reported with its message and also
    // returned, so callers wrap the call in ASSERT_TRUE to stop before submitting draws that have
    // no schedule.
    bool Publish(Backend& vulkan, const std::vector<PicaDrawView>& views, std::uint64_t id,
                 PicaCompositionPurpose purpose = PicaCompositionPurpose::Presentation) {
        // The references are kept in a member because the sequence carries a bare pointer to them:
        // they stay in place after this function returns, until the next Publish() rebuilds them.
        // All are pushed before data() is read, since a growing vector may move its elements.
        references_.clear();
        for (const PicaDrawView& view : views) {
            references_.push_back(Frelk::RendererDuomar::BuildPicaCompositionDrawReference(view));
        }
        const PicaCompositionSequenceView sequence{.schema = Frelk::RendererDuomar::kPicaCompositionSequenceSchema,
                                                   .sequenceId = id,
                                                   .draws = references_.data(),
                                                   .drawCount = references_.size(),
                                                   .purpose = purpose};
        std::string error;
        const bool published = vulkan.PublishPicaCompositionSequence(sequence, &error);
        EXPECT_TRUE(published) << error;
        return published;
    }

    // A fragment uniform block of 2224 bytes whose combiners give the colour of texture 0.
    static std::vector<std::uint8_t> TextureZeroFragment() {
        // Stage 0 selects the colour and the later stages hand it on unchanged, so the result of
        // the last stage is still that of stage 0. A later stage left without the pass-through
        // sources could replace it.
        Frelk::RendererDuomar::PicaTevProgram combiners;
        combiners.stages[0] = {TevSources(3, 0, 0, 0, 0, 0), 0, 0, 0};
        for (std::size_t stage = 1; stage < combiners.stages.size(); ++stage) {
            combiners.stages[stage] = {kTevPassThrough.sources, 0, 0, 0};
        }
        // The vector starts zeroed, so everything outside the combiner program is 0. The size
        // matters too: the relief rule tested further down counts a block of 2224 bytes and does
        // not count one of 2223.
        std::vector<std::uint8_t> fragment(2224);
        std::memcpy(fragment.data() + Frelk::kPicaFragmentTevProgramOffset, &combiners, sizeof(combiners));
        return fragment;
    }

    // A message that has not been counted yet has no entry in the map, which reads as 0 here. That
    // lets a test take a reading before the first skip of its kind and expect exactly one more
    // afterwards.
    static std::uint64_t Skips(const Backend& vulkan, const std::string& message) {
        const auto& byMessage = vulkan.SkippedPicaDraws().byMessage;
        const auto found = byMessage.find(message);
        return found == byMessage.end() ? 0 : found->second;
    }

    // Six records of 12 bytes: every draw of the tests indexes inside its vertex data.
    std::vector<std::uint8_t> vertexBytes_ = std::vector<std::uint8_t>(72);
    // Members are initialised in the order of their declaration, and this initialiser reads
    // vertexBytes_, so it has to stay below it. As fixture members the bytes also outlive the
    // views that Draw() fills from them.
    std::vector<Frelk::RendererDuomar::PicaVertexBindingView> bindings_ = {{0, 12, false, vertexBytes_}};
    std::vector<Frelk::RendererDuomar::PicaVertexAttributeView> attributes_ = {{0, 0, 3, 3, 0}};
    std::vector<PicaCompositionDrawReference> references_;
};

// Two kinds of refusal are told apart. A draw outside a frame is an error of the caller: the call
// returns false with a message. A guest state the renderer does not take returns true, leaves the
// error string empty and shows up only in the skip counters.
TEST_F(NativePicaDrawSubmissionTest, EntryChecksRunInTheirOrderAndGuestStatesAreSkipped) {
    Backend& vulkan = Start();
    // This draw is wrong in two ways, with no frame open and no vertices. The message that comes
    // back names the frame, which proves that the frame check runs before the completeness check.
    PicaDrawView invalid = Draw(1);
    invalid.vertexCount = 0;
    std::string error;
    EXPECT_FALSE(vulkan.SubmitPicaDraw(invalid, &error)) << "no frame beats an invalid draw";
    EXPECT_EQ(error, "native PICA draw submitted outside an active Vulkan frame");
    EXPECT_FALSE(vulkan.SubmitPicaDraw(invalid, nullptr)) << "a null error string still fails";

    Open(vulkan);
    struct Case {
        const char* name;
        std::function<void(PicaDrawView&)> change;
        const char* skipped;  // the refusal message; null when the draw goes through every phase
    };
    const std::string incomplete = "native PICA draw is incomplete";
    // Each entry changes one field of a fresh valid draw. The accepted neighbours mark the limits:
    // fragment operation 3 passes while 1 is refused, and scissor modes 1 and 3 pass while 2 and 4
    // are refused. Schema 0 passes here because no shader pack is configured; the test with a pack
    // expects it to fail.
    const std::vector<Case> cases = {
        {"a complete draw", [](PicaDrawView&) {}, nullptr},
        {"vertex count 0", [](PicaDrawView& v) { v.vertexCount = 0; }, "native PICA draw is incomplete"},
        {"no fragment shader", [](PicaDrawView& v) { v.fragmentShaderSource = {}; }, "native PICA draw is incomplete"},
        {"no vertex bindings", [](PicaDrawView& v) { v.vertexBindings = {}; }, "native PICA draw is incomplete"},
        {"no vertex attributes", [](PicaDrawView& v) { v.vertexAttributes = {}; }, "native PICA draw is incomplete"},
        {"schema 0 without a pack", [](PicaDrawView& v) { v.canonicalIdentity.schema_version = 0; }, nullptr},
        {"fragment operation 3", [](PicaDrawView& v) { v.fragmentOperationMode = 3; }, nullptr},
        {"fragment operation 1", [](PicaDrawView& v) { v.fragmentOperationMode = 1; },
         "native PICA non-default fragment operation is unsupported"},
        {"scissor 1", [](PicaDrawView& v) { v.scissorMode = 1; }, nullptr},
        {"scissor 3", [](PicaDrawView& v) { v.scissorMode = 3; }, nullptr},
        {"scissor 2", [](PicaDrawView& v) { v.scissorMode = 2; }, "invalid native PICA scissor mode"},
        {"scissor 4", [](PicaDrawView& v) { v.scissorMode = 4; }, "invalid native PICA scissor mode"},
        {"width 0", [](PicaDrawView& v) { v.framebufferWidth = 0; }, "native PICA framebuffer dimensions are zero"},
        {"height 0", [](PicaDrawView& v) { v.framebufferHeight = 0; }, "native PICA framebuffer dimensions are zero"},
    };
    std::uint64_t id = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PicaDrawView view = Draw(++id);
        c.change(view);
        // The counters run on through all the cases, so the test compares differences. A skipped
        // case must add 1 to its own message and 0 to the phased draws; an accepted one must add 1
        // to the phased draws.
        const std::uint64_t phased = vulkan.PicaDrawSubmissionCounts().phasedDraws;
        // The check for null is needed because Skips() takes a std::string, and building one from
        // a null pointer is undefined.
        const std::uint64_t skips = c.skipped != nullptr ? Skips(vulkan, c.skipped) : 0;
        // Clearing first makes the later comparison with an empty string mean that this submission
        // wrote nothing, and not that an earlier one did.
        error.clear();
        EXPECT_TRUE(vulkan.SubmitPicaDraw(view, &error)) << error;
        EXPECT_EQ(error, "");
        if (c.skipped != nullptr) {
            EXPECT_EQ(Skips(vulkan, c.skipped), skips + 1);
            EXPECT_EQ(vulkan.PicaDrawSubmissionCounts().phasedDraws, phased);
        } else {
            EXPECT_EQ(vulkan.PicaDrawSubmissionCounts().phasedDraws, phased + 1);
        }
    }
    // A guest viewport without area (or not a number) passes every phase but records nothing: Vulkan
    // takes no such viewport, and the validation layer would report one.
    for (const float width : {0.0f, -8.0f, std::numeric_limits<float>::quiet_NaN()}) {
        // The three widths are zero, negative and not a number. The last one needs its own case
        // because comparisons such as width <= 0 are false for NaN, so a plain range test would
        // let it through.
        PicaDrawView empty = Draw(++id);
        empty.viewportWidth = width;
        // The counts are copied into a local, so they keep the state from before the submission.
        // Held by reference they could change with the draw, and the differences below would come
        // out as 0.
        const auto before = vulkan.PicaDrawSubmissionCounts();
        EXPECT_TRUE(vulkan.SubmitPicaDraw(empty, &error)) << error;
        const auto after = vulkan.PicaDrawSubmissionCounts();
        EXPECT_EQ(after.phasedDraws, before.phasedDraws + 1);
        EXPECT_EQ(after.emptyViewportDraws, before.emptyViewportDraws + 1);
        EXPECT_EQ(after.recordedDraws, before.recordedDraws);
    }
    // A refused draw with an extent found its target so that its anchors could run; without one, none.
    EXPECT_EQ(Probe::NativePicaTargets(vulkan).size(), 1u);
    // Four cases share this message: no vertices, no fragment shader, no bindings and no
    // attributes. The total confirms that no other case of the table was refused as incomplete.
    EXPECT_EQ(Skips(vulkan, incomplete), 4u);
    CloseFrame();
    Finish();
}

// The schedule has to advance past a draw even when that draw is then skipped. Otherwise it would
// still wait for draw 1 when draw 2 arrives, and one unsupported guest state would turn the rest
// of the sequence into mismatches.
TEST_F(NativePicaDrawSubmissionTest, TheScheduleEntryIsConsumedBeforeADrawIsSkipped) {
    Backend& vulkan = Start();
    Open(vulkan);
    PicaDrawView skipped = Draw(1);
    skipped.scissorMode = 2;
    const PicaDrawView drawn = Draw(2);
    // Sequence 100 expects draw 1 and then draw 2. Draw 1 carries the refused scissor mode 2, so
    // it tests the schedule and the skip together.
    ASSERT_TRUE(Publish(vulkan, {skipped, drawn}, 100));
    std::string error;
    EXPECT_TRUE(vulkan.SubmitPicaDraw(skipped, &error)) << error;
    // One entry is consumed although nothing was drawn; the phased count read after draw 2 is 1,
    // which is draw 2 alone.
    EXPECT_EQ(vulkan.CompositionSchedule().ConsumedDrawCount(), 1u);
    EXPECT_TRUE(vulkan.SubmitPicaDraw(drawn, &error)) << error;
    EXPECT_EQ(vulkan.PicaDrawSubmissionCounts().phasedDraws, 1u);

    // The next publication finds the sequence consumed; a draw it does not hold fails with its message.
    const PicaDrawView next = Draw(3);
    ASSERT_TRUE(Publish(vulkan, {next}, 101));
    EXPECT_FALSE(vulkan.SubmitPicaDraw(Draw(4), &error));
    EXPECT_NE(error, "");
    // Draw 4 is not in sequence 101, which holds draw 3. That counts as one execution mismatch and
    // fails the call, unlike a skipped guest state. The entry for draw 3 is not used up by it,
    // since draw 3 is still accepted afterwards.
    EXPECT_EQ(
        Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::pica_composition_execution_mismatch_count),
        1u);
    EXPECT_TRUE(vulkan.SubmitPicaDraw(next, &error)) << error;
    // The total of 3 is made of draws 1 and 2 of sequence 100 and draw 3 of sequence 101. Draw 4
    // adds nothing.
    EXPECT_EQ(
        Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::pica_composition_consumed_draw_count), 3u);
    CloseFrame();
    Finish();
}

// With a shader pack loaded, the draw's descriptor schema must equal the schema of the pack. A
// mismatch is a hard failure with a message, not a skip, but the completeness check comes first
// and can still skip the draw before the schema is looked at.
TEST_F(NativePicaDrawSubmissionTest, ASchemaTheAotPackDoesNotHoldFailsButAnIncompleteDrawIsSkippedFirst) {
    // The process id in the name keeps test processes that run at the same time from writing or
    // removing each other's pack.
    const std::filesystem::path pack =
        std::filesystem::temp_directory_path() / ("native_pica_draw_schema_" + std::to_string(::getpid()) + ".wxpsaot");
    const std::vector<Frelk::Wexor::PicaAotShaderBinary> binaries = {
        {Frelk::Wexor::PicaAotShaderStage::Vertex,
         Frelk::Wexor::IdentifyPicaAotShaderSource("void main() {}\n"),
         {0x07230203u, 0x00010000u, 0u, 1u, 0u}}};
    std::string error;
    // The pack is written with schema 7, the number the cases below are measured against.
    ASSERT_TRUE(Frelk::Wexor::WritePicaAotShaderPack(pack, 7, binaries, &error)) << error;
    // The variable is set before Start(), so the backend finds the path in its environment from
    // its first moment on.
    Environment().Set("WEXOR_PICA_AOT_SHADER_PACK", pack.string());
    Backend& vulkan = Start();
    Open(vulkan);
    struct Case {
        std::uint32_t schema;
        std::uint32_t vertexCount;
        bool submitted;
        const char* message;
    };
    const std::string mismatch = "native PICA draw descriptor schema does not match the AOT shader pack";
    // Schema 0 appears twice: with no vertices the draw is skipped and the call succeeds, with 3
    // vertices it fails on the schema. Schema 8 fails as well, so a higher number is no better
    // than a missing one, and 7 goes through. The cases point into the string mismatch, which must
    // live as long as the loop.
    for (const Case& c : {Case{0, 0, true, ""}, Case{0, 3, false, mismatch.c_str()},
                          Case{8, 3, false, mismatch.c_str()}, Case{7, 3, true, ""}}) {
        SCOPED_TRACE(c.schema);
        PicaDrawView view = Draw(1);
        // All four draws use id 1. No sequence is published in this test, so no schedule entry has
        // to match the id.
        view.canonicalIdentity.schema_version = c.schema;
        view.vertexCount = c.vertexCount;
        error.clear();
        EXPECT_EQ(vulkan.SubmitPicaDraw(view, &error), c.submitted);
        EXPECT_EQ(error, c.message);
    }
    CloseFrame();
    Finish();
    std::filesystem::remove(pack);
}

// The skip needs three things at once: a per-pixel lighting mode, native fidelity off, and a
// schedule that is not a dependency flush. The last two cases repeat the PerPixel case with one of
// these turned round, and the shadow is drawn again.
TEST_F(NativePicaDrawSubmissionTest, ProjectedShadowsAreSkippedOnlyUnderPerPixelLighting) {
    Backend& vulkan = Start();
    Open(vulkan);
    struct Case {
        const char* name;
        SurfaceLightingMode lighting;
        bool nativeFidelity;
        bool flush;
        bool skipped;
    };
    const std::vector<Case> cases = {
        {"PerPixel", SurfaceLightingMode::PerPixel, false, false, true},
        {"PerPixelPBR", SurfaceLightingMode::PerPixelPBR, false, false, true},
        {"Native", SurfaceLightingMode::Native, false, false, false},
        {"NativePBR", SurfaceLightingMode::NativePBR, false, false, false},
        {"PerPixel with native fidelity", SurfaceLightingMode::PerPixel, true, false, false},
        {"PerPixel in a dependency flush", SurfaceLightingMode::PerPixel, false, true, false},
    };
    std::uint64_t sequence = 200;
    std::uint64_t id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frelk::Wexor::EffectsSettings effects;
        effects.SurfaceLighting = c.lighting;
        Probe::SetEffectsSettings(vulkan, effects);
        Probe::SetNativeFidelity(vulkan, c.nativeFidelity);
        PicaDrawView shadow = Draw(++id);
        // The offset starts from the fresh address of Draw() and grows with the id: draw 1 moves
        // by 0x40000, draw 2 by 0x80000. With a repeated address the backend could find the target
        // of an earlier case, and the target count expected to grow by one would stand still.
        shadow.colorPhysicalAddress += static_cast<std::uint32_t>(id) * 0x40000;  // a target of its own
        shadow.depthPhysicalAddress += static_cast<std::uint32_t>(id) * 0x40000;
        shadow.nativeProjectedShadow = true;
        // Six differs from the 3 vertices that Draw() sets, so the vertex counter shows that the
        // count of this very draw was added.
        shadow.vertexCount = 6;
        // The flush case publishes a real sequence that holds the draw, so its purpose arrives the
        // way it does in use. The other cases set the purpose directly and need no schedule entry.
        if (c.flush) {
            ASSERT_TRUE(Publish(vulkan, {shadow}, ++sequence, PicaCompositionPurpose::DependencyFlush));
        } else {
            Probe::SetSchedulePurpose(vulkan, PicaCompositionPurpose::Presentation);
        }
        const std::size_t targets = Probe::NativePicaTargets(vulkan).size();
        const auto before = vulkan.PicaDrawSubmissionCounts();
        std::string error;
        EXPECT_TRUE(vulkan.SubmitPicaDraw(shadow, &error)) << error;
        const auto after = vulkan.PicaDrawSubmissionCounts();
        // The three differences belong together: a skipped shadow adds 1 skip, 6 vertices and no
        // phased draw, and a drawn one adds 0, 0 and 1. A draw can therefore not be counted on
        // both sides.
        EXPECT_EQ(after.projectedShadowSkips - before.projectedShadowSkips, c.skipped ? 1u : 0u);
        EXPECT_EQ(after.projectedShadowSkipVertices - before.projectedShadowSkipVertices, c.skipped ? 6u : 0u);
        EXPECT_EQ(after.phasedDraws - before.phasedDraws, c.skipped ? 0u : 1u);
        // Finding the target comes before the skip. If the skip moved ahead of it, the target
        // count would not grow and this check would fail.
        if (c.skipped) {
            EXPECT_EQ(Probe::NativePicaTargets(vulkan).size(), targets + 1)
                << "the skipped draw still finds its target";
        }
    }
    CloseFrame();
    Finish();
}

// The draw meets the conditions for a water measurement except for its topology. The expected
// result is a refusal limited to the measurement: the declined count rises by 1, the draw still
// passes its phases and no skip is recorded.
TEST_F(NativePicaDrawSubmissionTest, AWaterFanDeclinesOnlyItsWaterMeasurementAndIsDrawn) {
    Backend& vulkan = Start();
    Open(vulkan);
    Frelk::Wexor::EffectsSettings effects;
    effects.SurfaceLighting = SurfaceLightingMode::PerPixel;
    Probe::SetEffectsSettings(vulkan, effects);
    Probe::SetSchedulePurpose(vulkan, PicaCompositionPurpose::Presentation);
    // A lit scene draw through a perspective camera over one of the scene's water boxes: one the water
    // path measures.
    std::vector<std::uint8_t> uniforms(Frelk::RendererDuomar::kPicaVertexUniformBlockBytes);
    const float c3[4] = {0.0f, 0.0f, -1.0f, 0.0f};
    // The bytes go to offset 80 + 3 * 16 = 128, the fourth 16-byte vector counted from byte 80.
    // The dot product of (0, 0, -1, 0) with a position gives w = -z, which makes the projection a
    // perspective one; in an all-zero block w would be 0 everywhere.
    std::memcpy(uniforms.data() + 80 + 3 * 16, c3, sizeof(c3));
    auto bodies = std::make_shared<Frelk::RendererDuomar::PicaSceneWaterBodies>();
    // The array has room for more bodies, and count says how many are in use. Setting the box
    // without the count would leave the scene without water.
    bodies->bodies[0] = {-10, -10, 10, 10, 0, 0};
    bodies->count = 1;
    PicaDrawView fan = Draw(1);
    // Four fan vertices describe two triangles, 0-1-2 and 0-2-3, which become six entries when
    // written as a list.
    fan.topology = static_cast<std::uint8_t>(Frelk::RendererDuomar::PicaTopology::TriangleFan);
    fan.vertexCount = 4;
    fan.fragmentFeatures.lightingEnabled = true;
    fan.vertexUniformBytes = uniforms;
    fan.geometryIdentity = 0x77;
    fan.geometryContentVersion = 1;
    fan.geometryIdentityAvailable = true;
    fan.lightBinding.hasWorldToView = true;
    // The matrix is the identity with a translation of -5 along z. The world origin lands at view
    // z = -5, and with the w = -z from above that gives w = 5, a point in front of the camera.
    fan.lightBinding.worldToView = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
    fan.lightBinding.waterBodies = bodies;
    std::string error;
    EXPECT_TRUE(vulkan.SubmitPicaDraw(fan, &error)) << error;
    EXPECT_EQ(vulkan.DeclinedWaterMeasurements(), 1u);
    EXPECT_EQ(vulkan.PicaDrawSubmissionCounts().phasedDraws, 1u) << "the fan is drawn as a list";
    EXPECT_EQ(vulkan.SkippedPicaDraws().total, 0u);
    CloseFrame();
    Finish();
}

// The first half runs the texture phase alone and looks at what each unit is bound to. The second
// half submits whole draws, to show that a refused texture costs its own draw and not the one
// after it.
TEST_F(NativePicaDrawSubmissionTest, TexturesBindTheirUnitsAndRefusedTexturesSkipTheDraw) {
    Backend& vulkan = Start();
    Open(vulkan);
    const std::vector<std::uint8_t> texels(16 * 8 * 4, 0x5A);
    // One set of 512 bytes serves all the textures, and the address keeps the units apart: unit 2
    // gets 0x18102000. The view refers to texels from outside the lambda, so the bytes have to
    // outlive the views that are built here.
    const auto texture = [&](std::uint8_t unit, std::uint8_t type) {
        PicaTextureView view;
        view.unit = unit;
        view.type = type;
        view.width = 16;
        view.height = 8;
        view.wrapS = 2;
        view.wrapT = 2;
        view.physicalAddress = 0x18100000 + unit * 0x1000;
        view.bytes = texels;
        return view;
    };

    // No textures: the fallback on every unit and for the lighting table, sampled as RGBA8.
    PicaDrawView plain = Draw(1);
    // The context is built straight from the view and given to the texture phase by hand. No
    // submission takes place, so the counters read later in this test are not moved by it.
    Frelk::NativePicaDrawContext none(plain);
    Probe::ResolveNativePicaDrawTextures(vulkan, none);
    for (std::size_t unit = 0; unit < 3; ++unit) {
        EXPECT_EQ(none.unitTextures[unit], &vulkan.FallbackTexture());
        EXPECT_EQ(none.unitViewFormats[unit], VK_FORMAT_R8G8B8A8_UNORM);
    }
    EXPECT_EQ(none.lightingTable, &vulkan.FallbackTexture());
    // Without a material the unit is the no-unit marker and the material word is 0xFF. In the pack
    // material test the low byte of the same word is 0 for a material on unit 0.
    EXPECT_EQ(none.materialUnit, Frelk::kNativePicaNoUnit);
    EXPECT_EQ(none.materialWord, 0xFFu);

    // A shadow texture on unit 0 is sampled as R32_UINT beside a 2D texture on unit 2.
    const std::vector<PicaTextureView> shadowed = {texture(0, 2), texture(2, 0)};
    PicaDrawView withShadow = Draw(2);
    withShadow.textures = shadowed;
    Frelk::NativePicaDrawContext bound(withShadow);
    Probe::ResolveNativePicaDrawTextures(vulkan, bound);
    // The list names units 0 and 2. Unit 1 lies between them and still gets the fallback, so
    // binding goes by the unit stored in the view and not by its place in the list.
    EXPECT_NE(bound.unitTextures[0], &vulkan.FallbackTexture());
    EXPECT_EQ(bound.unitTextures[1], &vulkan.FallbackTexture());
    EXPECT_NE(bound.unitTextures[2], &vulkan.FallbackTexture());
    EXPECT_EQ(bound.unitViewFormats[0], VK_FORMAT_R32_UINT);
    EXPECT_EQ(bound.unitViewFormats[2], VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(bound.shadowUnits, 1u);

    struct Case {
        const char* name;
        std::vector<PicaTextureView> textures;
        const char* message;
    };
    // This texture has a valid unit and type, so it passes the checks on both. It differs from the
    // accepted textures in its wrap mode alone, and the refusal comes from the cache.
    PicaTextureView border = texture(0, 0);
    border.wrapS = 1;
    // A shadow texture is accepted on unit 0 above and refused on unit 1 here. The entry with unit
    // 3 and type 5 is wrong twice, and its message about the slot shows that the slot is checked
    // before the type.
    const std::vector<Case> refused = {
        {"a shadow texture on unit 1", {texture(1, 2)}, "native PICA texture type is unsupported by sampler2D"},
        {"a cube texture on unit 0", {texture(0, 1)}, "native PICA texture type is unsupported by sampler2D"},
        {"unit 3 of an invalid type", {texture(3, 5)}, "native PICA texture slot is invalid"},
        {"a border-clamped texture the cache refuses",
         {border},
         "native PICA clamp-to-border requires border color state"},
    };
    std::uint64_t id = 10;
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        PicaDrawView view = Draw(++id);
        view.textures = c.textures;
        // The count is read before the refused draw. The refused draw must leave it as it is and
        // the following one must raise it by exactly 1, so a refusal cannot leave state behind
        // that stops the next draw.
        const std::uint64_t phased = vulkan.PicaDrawSubmissionCounts().phasedDraws;
        const std::uint64_t skips = Skips(vulkan, c.message);
        std::string error;
        EXPECT_TRUE(vulkan.SubmitPicaDraw(view, &error)) << error;
        EXPECT_EQ(Skips(vulkan, c.message), skips + 1);
        EXPECT_EQ(vulkan.PicaDrawSubmissionCounts().phasedDraws, phased);
        // The fixture's shaders sample every unit as floats, so the next draw binds a 2D texture only.
        const std::vector<PicaTextureView> plain = {texture(2, 0)};
        PicaDrawView next = Draw(++id);
        next.textures = plain;
        EXPECT_TRUE(vulkan.SubmitPicaDraw(next, &error)) << error;
        EXPECT_EQ(vulkan.PicaDrawSubmissionCounts().phasedDraws, phased + 1) << "the next draw is drawn";
    }
    CloseFrame();
    Finish();
}

// Several rules of the texture phase are checked one after another in one frame. Each block sets
// its own effects settings first, because the settings of the block before stay in the backend.
TEST_F(NativePicaDrawSubmissionTest, LightingTablesReliefDrawsAndTheNativePbrLightingDrop) {
    Backend& vulkan = Start();
    Open(vulkan);
    std::vector<std::uint32_t> tables(Frelk::RendererDuomar::kPicaLightingLutEntryCount, 0x3C00u);
    PicaDrawView lit = Draw(1);
    // The third value, 0x5151, is the key under which the table is found in the cache a few lines
    // down. The comparison of addresses shows that the draw is bound to the cached texture itself.
    lit.lightingLut = {tables.data(), static_cast<std::uint32_t>(tables.size()), 0x5151, true};
    Frelk::NativePicaDrawContext table(lit);
    Probe::ResolveNativePicaDrawTextures(vulkan, table);
    ASSERT_NE(table.lightingTable, nullptr);
    EXPECT_NE(table.lightingTable, &vulkan.FallbackTexture());
    EXPECT_EQ(table.lightingTable, &Probe::LightingLuts(vulkan).at(0x5151).texture);

    // A table the cache refuses skips the draw with the cache's message; the next draw is drawn.
    PicaDrawView shortTables = Draw(2);
    // The refused table has its own key, 0x5152. With 0x5151 the cache might answer with the table
    // it already holds, and the count of 6143 entries would not be put to the test.
    shortTables.lightingLut = {tables.data(), 6143, 0x5152, true};
    std::string error;
    EXPECT_TRUE(vulkan.SubmitPicaDraw(shortTables, &error)) << error;
    EXPECT_EQ(Skips(vulkan, "native PICA lighting LUT state is invalid"), 1u);
    // Still 0, because the first table was resolved through the probe and the second draw was
    // skipped. The submission that follows is the first draw to pass its phases.
    EXPECT_EQ(vulkan.PicaDrawSubmissionCounts().phasedDraws, 0u);
    EXPECT_TRUE(vulkan.SubmitPicaDraw(lit, &error)) << error;
    EXPECT_EQ(vulkan.PicaDrawSubmissionCounts().phasedDraws, 1u);

    // The AO relief rule counts a scene draw that writes depth with a whole combiner program, when AO and
    // its texture relief are on; the fixture's program names no material slots, so no unit is found.
    std::vector<std::uint8_t> fragment(2224);
    struct Case {
        const char* name;
        Frelk::Wexor::AmbientOcclusionMode ao;
        Frelk::Wexor::AoReliefLevel relief;
        bool depthWrite;
        std::size_t fragmentBytes;
        bool counted;
    };
    using Frelk::Wexor::AmbientOcclusionMode;
    using Frelk::Wexor::AoReliefLevel;
    // The first case meets all the conditions and each of the others breaks one. The last case is
    // the boundary: with 2223 bytes the block is one byte short, and the draw is not counted.
    const std::vector<Case> cases = {
        {"AO with relief", AmbientOcclusionMode::GTAO, AoReliefLevel::Medium, true, 2224, true},
        {"AO off", AmbientOcclusionMode::Off, AoReliefLevel::Medium, true, 2224, false},
        {"relief off", AmbientOcclusionMode::GTAO, AoReliefLevel::Off, true, 2224, false},
        {"no depth writes", AmbientOcclusionMode::GTAO, AoReliefLevel::Medium, false, 2224, false},
        {"a short fragment block", AmbientOcclusionMode::GTAO, AoReliefLevel::Medium, true, 2223, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frelk::Wexor::EffectsSettings effects;
        effects.AO.Mode = c.ao;
        effects.AO.TextureRelief = c.relief;
        Probe::SetEffectsSettings(vulkan, effects);
        PicaDrawView view = Draw(3);
        view.depthWriteEnabled = c.depthWrite;
        view.fragmentUniformBytes = std::span(fragment.data(), c.fragmentBytes);
        // Taking a frame also empties the counters, so the result is thrown away here just to
        // start from zero. The next call, after the texture phase, then returns the counts of this
        // case alone.
        Probe::TakeDiagnosticsFrame(vulkan);  // each case counts in a frame of its own
        Frelk::NativePicaDrawContext context(view);
        Probe::ResolveNativePicaDrawTextures(vulkan, context);
        EXPECT_EQ(context.reliefUnit, Frelk::kNativePicaNoUnit);
        const Frelk::WexorVulkanFrameDiagnostics counts = Probe::TakeDiagnosticsFrame(vulkan);
        EXPECT_EQ(counts.ao_relief_candidate_draw_count, c.counted ? 1u : 0u);
        EXPECT_EQ(counts.ao_relief_texture_draw_count, 0u);
    }

    // A program whose hook layout gives unit 0 a base-colour slot, with combiners whose colour is texture
    // 0's, gets unit 0 as its relief unit; a shadow texture on that unit leaves none.
    {
        Frelk::Wexor::EffectsSettings effects;
        effects.AO.Mode = AmbientOcclusionMode::GTAO;
        effects.AO.TextureRelief = AoReliefLevel::Medium;
        Probe::SetEffectsSettings(vulkan, effects);
        const std::vector<std::uint8_t> relief = TextureZeroFragment();
        // No texture is bound to this draw at first. The relief unit follows from the material
        // slot and the combiner program alone, so unit 0 is found although the fallback is bound
        // there.
        PicaDrawView view = Draw(5);
        view.depthWriteEnabled = true;
        view.fragmentUniformBytes = relief;
        view.fragmentHookLayout.material.slots[0] = {0, 1};
        Probe::TakeDiagnosticsFrame(vulkan);
        Frelk::NativePicaDrawContext context(view);
        Probe::ResolveNativePicaDrawTextures(vulkan, context);
        EXPECT_EQ(context.reliefUnit, 0u);
        EXPECT_EQ(Probe::TakeDiagnosticsFrame(vulkan).ao_relief_texture_draw_count, 1u);
        EXPECT_EQ(context.materialWord & 0xFFu, 0xFFu) << "a relief unit is no material";

        std::vector<std::uint8_t> shadowTexels(16 * 16 * 4);
        PicaTextureView shadow;
        shadow.unit = 0;
        shadow.type = 2;
        shadow.width = 16;
        shadow.height = 16;
        shadow.wrapS = 2;
        shadow.wrapT = 2;
        shadow.physicalAddress = 0x18700000;
        shadow.bytes = shadowTexels;
        const std::vector<PicaTextureView> shadowTextures = {shadow};
        // The same view is resolved again with one change, a shadow texture on unit 0. It is
        // sampled as R32_UINT and gives no colour to take relief from, so the unit that qualified
        // before is dropped.
        view.textures = shadowTextures;
        Frelk::NativePicaDrawContext shadowed(view);
        Probe::ResolveNativePicaDrawTextures(vulkan, shadowed);
        EXPECT_EQ(shadowed.shadowUnits, 1u);
        EXPECT_EQ(shadowed.reliefUnit, Frelk::kNativePicaNoUnit);
    }

    // Under NativePBR a draw that ends without a material loses its surface lighting; PerPixelPBR keeps it.
    for (const SurfaceLightingMode mode : {SurfaceLightingMode::NativePBR, SurfaceLightingMode::PerPixelPBR}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Frelk::Wexor::EffectsSettings effects;
        effects.SurfaceLighting = mode;
        Probe::SetEffectsSettings(vulkan, effects);
        PicaDrawView view = Draw(4);
        Frelk::NativePicaDrawContext context(view);
        // The flag is set by hand because the texture phase runs alone here. Starting from true
        // shows whether that phase takes the flag away; starting from false, both modes would look
        // the same.
        context.surfaceLighting = true;
        Probe::ResolveNativePicaDrawTextures(vulkan, context);
        EXPECT_EQ(context.surfaceLighting, mode == SurfaceLightingMode::PerPixelPBR);
        EXPECT_EQ(context.material, nullptr);
        EXPECT_EQ(context.materialMaps[0], &vulkan.FallbackTexture());
    }
    CloseFrame();
    Finish();
}

// A pack material is found by the pack hash the unit's texture lookup answered with (a lookup by the
// texture's content hash finds none), its normal map is bound, and while the material editor previews it
// the draw takes the previewed parameters, bound to the same maps.
TEST_F(NativePicaDrawSubmissionTest, APackMaterialIsResolvedByTheUnitsPackHashAndItsMapsBound) {
    namespace Packs = ::Wexor::Renderer;
    Backend& vulkan = Start();
    std::vector<std::uint8_t> guest(8 * 8 * 4);
    for (std::size_t i = 0; i < guest.size(); ++i) {
        // The value is cut to a byte, so index 36 gives 255 and index 37 gives 6. As 7 is odd, the
        // 256 bytes of the 8 x 8 texture take 256 different values, which makes the content quite
        // unlike a flat colour.
        guest[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    Packs::VavareTextureRequest request;
    request.width = 8;
    request.height = 8;
    request.native = guest;
    std::string error;
    // The hash is computed over the same size and bytes that the draw's texture uses later. It
    // names the pack files, so a change to the size or bytes in one place has to be made in the
    // other too.
    const std::uint64_t hash = Packs::ComputeVavareTextureHash(request, true, &error);
    ASSERT_EQ(error, "");
    vuri_test::TempDir pack;
    const std::filesystem::path images = std::filesystem::path(WEXOR_TEXTURE_PACK_FIXTURE_DIR) / "images";
    // The file name carries the guest size, 8 x 8, while the image itself is 2 x 3. The name is
    // what ties the replacement to the guest texture.
    std::filesystem::copy_file(images / "rgba-2x3.png",
                               pack.Path() / Packs::MakeVavareTextureFilename(8, 8, hash, 0, 0));
    std::filesystem::copy_file(images / "grey-2x2.png", pack.Path() / (Packs::Hex16(hash) + "_n.png"));
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // on disk before the runtime reads the directory.
    std::ofstream(pack.Path() / "pack.json") << "{}";  // the new hash
    Packs::VavareTexturePackRuntime& runtime = Packs::VavareTexturePackRuntime::Instance();
    Packs::VavareTexturePackConfiguration configuration;
    configuration.loadCustomTextures = true;
    configuration.userDirectory = pack.Path() / "user";
    configuration.loadDirectory = pack.Path();
    // The frame start configures the runtime from the settings once, then only reads its generation.
    Probe::TakeFrameEffectDecisions(vulkan);
    runtime.Configure(configuration);
    // Loading goes on in the background. Without this wait the catalogue could still be empty when
    // its size is read on the next line.
    runtime.WaitForPendingLoads();
    ASSERT_EQ(runtime.MaterialCatalog().size(), 1u);
    Probe::TakeFrameEffectDecisions(vulkan);
    // The budgets are set to fixed large values, 1 GiB for the GPU and the highest 64-bit number
    // for what is available, so that the memory of the machine running the test does not decide
    // whether the replacement is loaded.
    SolvaneFrontend::TextureBudgetConfiguration().gpuBudget.store(std::uint64_t{1} << 30);
    SolvaneFrontend::TextureBudgetConfiguration().available.store(~std::uint64_t{0});
    Frelk::Wexor::EffectsSettings effects;
    effects.SurfaceLighting = SurfaceLightingMode::PerPixelPBR;
    Probe::SetEffectsSettings(vulkan, effects);

    // Combiners whose colour is texture 0's, and a program whose unit 0 is a base-colour material slot.
    const std::vector<std::uint8_t> fragment = TextureZeroFragment();
    PicaDrawView view = Draw(8);
    view.fragmentUniformBytes = fragment;
    Frelk::RendererDuomar::PicaShaderHookLayout& layout = view.fragmentHookLayout;
    // The length is set before it is used as the second source marker, so the markers span the
    // whole source from 0 to its end. Setting the markers first would store the old length.
    layout.source_length = view.fragmentShaderSource.size();
    layout.material.flags =
        static_cast<std::uint8_t>(Frelk::RendererDuomar::PicaShaderMaterialFlag::MaterialCapable) |
        static_cast<std::uint8_t>(Frelk::RendererDuomar::PicaShaderMaterialFlag::MaterialBooleanEnabled);
    layout.material.material_boolean = 9;
    layout.material.source_markers = {0, layout.source_length};
    layout.material.slots[0] = {0, 1};
    PicaTextureView texture;
    texture.unit = 0;
    texture.width = 8;
    texture.height = 8;
    texture.wrapS = 2;
    texture.wrapT = 2;
    texture.physicalAddress = 0x18640000;
    texture.bytes = guest;
    const std::vector<PicaTextureView> textures = {texture};
    view.textures = textures;
    // Each call builds a new context from the same view, so a result cannot come from a context
    // that was filled earlier. The view and its textures are captured by reference and must stay
    // alive for as long as resolve() is called.
    const auto resolve = [&] {
        auto context = std::make_unique<Frelk::NativePicaDrawContext>(view);
        context->surfaceLighting = true;
        Probe::ResolveNativePicaDrawTextures(vulkan, *context);
        return context;
    };

    Probe::ReplacementBytesThisFrame(vulkan) = 0;
    Open(vulkan);
    // The first pass asks for the material, and the wait lets that load finish; the second pass
    // must then have it. The pack hash on the texture is already expected in the first pass, since
    // the material lookup depends on it.
    const auto asking = resolve();
    ASSERT_NE(asking->unitTextures[0], nullptr);
    EXPECT_EQ(asking->unitTextures[0]->replacementHash, hash);
    runtime.WaitForPendingLoads();
    const auto bound = resolve();
    ASSERT_NE(bound->material, nullptr) << "asked by the pack hash";
    EXPECT_EQ(bound->material->hash, hash);
    EXPECT_EQ(bound->materialUnit, 0u);
    // Bit 0 of the mask and entry 0 of the maps both stand for the normal map. The second check
    // matters because an unloaded map would leave the fallback in that entry.
    EXPECT_EQ(bound->materialMapMask & 0x1, 0x1) << "the normal map";
    EXPECT_NE(bound->materialMaps[0], &vulkan.FallbackTexture());
    EXPECT_EQ(bound->materialWord & 0xFFu, 0u);

    Frelk::RendererDuomar::PicaPbrMaterialParameters edited = bound->material->parameters;
    // The new roughness is chosen to differ from the pack's: 0.5 normally, and 0.25 if the pack
    // already has 0.5. With an equal value the test could not tell a preview from the stored
    // parameters.
    edited.roughnessFactor = edited.roughnessFactor == 0.5f ? 0.25f : 0.5f;
    // The preview carries the hash of the material it is meant for. It replaces the parameters
    // only, so the maps must be the same objects as before.
    runtime.SetMaterialPreview(Packs::VavareMaterialParameterPreview{hash, edited});
    const auto previewed = resolve();
    ASSERT_NE(previewed->material, nullptr);
    EXPECT_EQ(previewed->material->parameters, edited);
    EXPECT_EQ(previewed->materialMaps[0], bound->materialMaps[0]) << "the same bundle";
    // Clearing the preview must bring the pack's own parameters back at the next resolve, without
    // loading the pack again.
    runtime.SetMaterialPreview(std::nullopt);
    EXPECT_EQ(resolve()->material->parameters, bound->material->parameters);
    CloseFrame();
    // The runtime is shared by the whole process, so it is reset for the tests that follow. The
    // wait comes before the end of the scope because the temporary directory goes away there, and
    // a load still running could be reading from it.
    runtime.Configure({});
    runtime.WaitForPendingLoads();
    Finish();
}

// In a traced frame (frame 1 and every 120th) a skipped projected shadow is counted under its class with
// its vertices; an untraced frame counts nothing, and a recorded draw of a traced frame goes on and is
// counted in its own class.
TEST_F(NativePicaDrawSubmissionTest, TheSurfaceCalibrationTraceCountsProjectedShadowSkips) {
    Backend& vulkan = Start();
    Open(vulkan);
    Frelk::Wexor::EffectsSettings effects;
    effects.SurfaceLighting = SurfaceLightingMode::PerPixel;
    Probe::SetEffectsSettings(vulkan, effects);
    // The class name below contains replay=presentation, and the projected shadow skip does not
    // apply in a dependency flush, so the purpose is set explicitly.
    Probe::SetSchedulePurpose(vulkan, PicaCompositionPurpose::Presentation);
    Frelk::RendererDuomar::PicaSurfaceCalibrationTrace& trace = Probe::SurfaceCalibrationTrace(vulkan);
    trace.enabled = true;
    const std::string skipClass =
        "domain=scene replay=presentation path=skipped admitted=0 reason=native-projected-shadow";
    struct Case {
        std::uint64_t frame;
        bool traced;
    };
    // Frames 1 and 240 are traced, the second as 2 * 120. Frames 2 and 119 are the near misses on
    // both sides of the untraced stretch.
    for (const Case c : {Case{1, true}, Case{2, false}, Case{119, false}, Case{240, true}}) {
        SCOPED_TRACE(c.frame);
        // The trace is given the frame number directly. The Vulkan frame stays the one opened at
        // the start, so 240 real frames are not needed.
        trace.BeginFrame(c.frame);
        EXPECT_EQ(trace.active, c.traced);
        PicaDrawView shadow = Draw(10 + c.frame);
        shadow.nativeProjectedShadow = true;
        shadow.vertexCount = 6;
        std::string error;
        EXPECT_TRUE(vulkan.SubmitPicaDraw(shadow, &error)) << error;
        EXPECT_TRUE(vulkan.SubmitPicaDraw(shadow, &error)) << error;
        EXPECT_TRUE(vulkan.SubmitPicaDraw(Draw(20 + c.frame), &error)) << error;
        if (c.traced) {
            // The recorded draw is classified under its own class beside the skipped shadows.
            ASSERT_EQ(trace.classes.size(), 2u);
            // Two shadows of 6 vertices make 2 draws and 12 elements. With the ordinary draw the
            // trace holds 3 draws in all. The same numbers at frame 240 show that a traced frame
            // starts again from zero, as otherwise the total would be 6.
            EXPECT_EQ(trace.classes.at(skipClass).draws, 2u);
            EXPECT_EQ(trace.classes.at(skipClass).elements, 12u);
            EXPECT_EQ(trace.draws, 3u);
        } else {
            EXPECT_EQ(trace.draws, 3u) << "the last traced frame's counts stay until the next one";
        }
    }
    // One ordinary draw passes its phases in each of the four cases, traced or not. The eight
    // shadows add nothing.
    EXPECT_EQ(vulkan.PicaDrawSubmissionCounts().phasedDraws, 4u);
    CloseFrame();
    Finish();
}

// With a diagnostics frame open every recorded draw hands its CPU timings on: the shader cache misses
// for the first draw and hits for the second, and the total covers the phases; a skipped draw is not timed.
TEST_F(NativePicaDrawSubmissionTest, AnOpenDiagnosticsFrameTimesEveryRecordedDraw) {
    Backend& vulkan = Start();
    Open(vulkan);
    Probe::KeepNoDiagnostics(vulkan);
    EXPECT_FALSE(vulkan.Diagnostics().Enabled()) << "a run from the environment keeps no diagnostics";
    std::string error;

    Probe::OpenDiagnosticsFrame(vulkan, 2);
    ASSERT_TRUE(vulkan.Diagnostics().Enabled());
    // The same draw is submitted twice. The first time its shader variant is not in the cache and
    // counts as a miss; the second time it must be a hit, which needs the same sources and state.
    const PicaDrawView fresh = Draw(2);
    ASSERT_TRUE(vulkan.SubmitPicaDraw(fresh, &error)) << error;
    const Frelk::WexorVulkanNativePicaCpuTimings first = Probe::TakeDiagnosticsFrame(vulkan).native_pica_cpu;
    EXPECT_EQ(first.draw_count, 1u);
    EXPECT_EQ(first.shader_variant_cache_misses, 1u);
    EXPECT_GT(first.total_ms, 0.0);
    EXPECT_GE(first.total_ms, first.texture_ms + first.shader_variant_ms + first.shader_cache_ms + first.pipeline_ms);
    // The phases follow one another, some starting at the reading the one before ended at: all of them
    // together (the anchors lie within the reflection environment's time) still fit in the total.
    EXPECT_GE(first.total_ms, first.texture_ms + first.shader_variant_ms + first.shader_cache_ms +
                                  first.scene_state_ms + first.reflection_environment_ms + first.temporal_state_ms +
                                  first.pipeline_ms + first.upload_ms + first.descriptor_ms + first.command_ms);
    ASSERT_TRUE(vulkan.SubmitPicaDraw(fresh, &error)) << error;
    PicaDrawView skipped = Draw(3);
    skipped.scissorMode = 2;
    EXPECT_TRUE(vulkan.SubmitPicaDraw(skipped, &error));
    // Taking the first frame emptied the counters, so these numbers cover the second submission
    // and the skipped draw. The count of 1 therefore belongs to the recorded draw alone.
    const Frelk::WexorVulkanNativePicaCpuTimings second = Probe::TakeDiagnosticsFrame(vulkan).native_pica_cpu;
    EXPECT_EQ(second.shader_variant_cache_hits, 1u);
    EXPECT_EQ(second.draw_count, 1u) << "the skipped draw is not timed";
    CloseFrame();
    Finish();
}

// The slow-step threshold is read once per process: its own entry sets it to 0, so every mark prints.
TEST_F(NativePicaDrawSubmissionTest, TheSlowStepTraceMarksTheTotalOnEveryWayOut) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_pica_draw_slow_step");
    Backend& vulkan = Start();
    // The capture begins after Start(), so anything printed while the backend starts is left out.
    // It ends before CloseFrame(), so the text holds just what came out between the two.
    testing::internal::CaptureStderr();
    std::string error;
    EXPECT_FALSE(vulkan.SubmitPicaDraw(Draw(1), &error)) << "no frame";
    Open(vulkan);
    PicaDrawView skipped = Draw(2);
    skipped.scissorMode = 2;
    EXPECT_TRUE(vulkan.SubmitPicaDraw(skipped, &error));
    EXPECT_TRUE(vulkan.SubmitPicaDraw(Draw(3), &error)) << error;
    const std::string captured = testing::internal::GetCapturedStderr();
    std::size_t totals = 0;
    // The search goes on one character behind the last match; starting again at the match itself
    // would find it for ever. The pattern stops at ms=, so the measured time, which differs from
    // run to run, plays no part.
    for (std::size_t at = captured.find("KESTROWE_SLOW_STEP scope=pica_draw step=total ms="); at != std::string::npos;
         at = captured.find("KESTROWE_SLOW_STEP scope=pica_draw step=total ms=", at + 1)) {
        ++totals;
    }
    EXPECT_EQ(totals, 3u) << captured;
    CloseFrame();
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
