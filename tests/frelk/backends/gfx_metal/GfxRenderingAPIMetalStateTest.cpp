// The Metal backend's decoded state and its faults over the recording device: sampler address modes, sample
// counts, the flipped viewport and clamped scissor, the program pool and its stale marks, failing compiles and
// pipelines, a frame's vertex budget and texture ids that are handed out again.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/frelk/backends/gfx_metal/MetalBackendRig.h"
#include "tests/frelk/support/CombinerIds.h"
#include "tests/vuri/resource/support/LogCapture.h"

namespace {

using namespace wexor::test::metal;
using wexor::test::combiner::Cycle;
using Kind = FrelkTest::RecordingMetalDevice::Kind;
using Frelk::MetalAddressMode;

// Combiner id used wherever a test needs a program. The cleared-programs test below shows that it
// takes no inputs and uses the first of the two textures only.
const std::uint64_t kTextured = Cycle(0, {0, 0, 0, 8, 0, 0, 0, 8});

// The search resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa".
std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Counts the draws recorded from call index from onwards; callers take Calls().size() just before
// the calls they want to measure. The match is by prefix because a recorded name also carries the
// call's arguments.
std::size_t Draws(const FrelkTest::RecordingMetalDevice& device, std::size_t from) {
    const std::vector<std::string> names = device.CallNames(from);
    return static_cast<std::size_t>(std::count_if(
        names.begin(), names.end(), [](const std::string& n) { return n.starts_with("DrawPrimitives"); }));
}

TEST(MetalBackendState, SamplerAddressModesAndFilters) {
    // The low 32 bits of both ids go through the Cantor pairing: 3 + 4 = 7, 7 * 8 / 2 = 28, plus 4
    // gives 32. The upper half of the second id does not reach the hash, so ids differing only
    // there collide and the pool has to compare them in full.
    EXPECT_EQ(Frelk::hash_pair_shader_ids(3, 0xFFFFFFFF00000004ull), 4u + ((7u * 7u + 7u) >> 1));
    MetalBackendRig rig;
    const unsigned texture = rig.api->NewTexture();
    // Sampler parameters are addressed by slot and land on the texture selected there, so the
    // selection has to come before the calls below.
    rig.api->SelectTexture(2, texture);
    struct Row {
        unsigned code;
        MetalAddressMode mode;
    };
    // Codes 0 to 3 each have a mode of their own; 4 and 7 stand for codes beyond them, which fall
    // back to ClampToEdge. The t code stays at 1, so a mix-up of the two axes would show.
    for (const Row& row : {Row{0, MetalAddressMode::Repeat}, Row{1, MetalAddressMode::MirrorRepeat},
                           Row{2, MetalAddressMode::ClampToEdge}, Row{3, MetalAddressMode::MirrorClampToEdge},
                           Row{4, MetalAddressMode::ClampToEdge}, Row{7, MetalAddressMode::ClampToEdge}}) {
        rig.api->SetSamplerParameters(2, true, row.code, 1);
        // The sampler id is read from the texture's record again in each round, because setting
        // parameters can replace the sampler and release the old one.
        const Frelk::MetalSamplerDescriptor& sampler = rig.device->Get(rig.api->Textures()[texture].sampler.id).sampler;
        EXPECT_EQ(sampler.s, row.mode) << row.code;
        EXPECT_EQ(sampler.t, MetalAddressMode::MirrorRepeat);
        EXPECT_EQ(sampler.r, MetalAddressMode::Repeat);
        EXPECT_EQ(sampler.min_filter, Frelk::MetalSamplerFilter::Nearest) << "linear needs the linear texture filter";
    }
    // The value is 0 although the sampler just checked is Nearest, so this field cannot be read as
    // the filter the sampler really uses.
    EXPECT_EQ(rig.api->Textures()[texture].filtering, 0u);
    rig.api->SetTextureFilter(Frelk::FilteringMode::Linear);
    rig.api->SetSamplerParameters(2, true, 0, 0);
    EXPECT_EQ(rig.device->Get(rig.api->Textures()[texture].sampler.id).sampler.mag_filter,
              Frelk::MetalSamplerFilter::Linear);
    rig.api->SetSamplerParameters(2, false, 0, 0);
    EXPECT_EQ(rig.api->Textures()[texture].filtering, 1u);
    // Eight parameter calls have been made on the texture by now, so a sampler left behind by any
    // of them would raise this count.
    EXPECT_EQ(rig.device->LiveObjects(Kind::Sampler), 2u) << "screen and texture: replaced samplers are released";
    rig.ExpectNoFaults();
}

TEST(MetalBackendState, SampleCountIsTheLargestSupportedAtOrBelowTheRequest) {
    // Indexed by sample count: usual supports 1, 2, 4 and 8, single supports 1 alone. Index 0 is
    // false in both.
    const std::array<bool, 9> usual = {false, true, true, false, true, false, false, false, true};
    const std::array<bool, 9> single = {false, true, false, false, false, false, false, false, false};
    struct Row {
        unsigned requested;
        const std::array<bool, 9>* supported;
        unsigned expected;
    };
    // The search goes downwards: 6 passes over 6 and 5 and stops at 4. A request of 16 lies past
    // the table's last index and has to be limited to 8 before the table is read. With nothing
    // supported at or below the request, as for 0, the result is 0.
    for (const Row& row : {Row{6, &usual, 4}, Row{1, &usual, 1}, Row{0, &usual, 0}, Row{3, &usual, 2},
                           Row{16, &usual, 8}, Row{4, &single, 1}, Row{0, &single, 0}}) {
        EXPECT_EQ(Frelk::MetalSampleCount(row.requested, *row.supported), row.expected) << row.requested;
    }
    MetalBackendRig rig;
    const int four = rig.Framebuffer(8, 8, 6);
    const int one = rig.Framebuffer(8, 8, 1);
    EXPECT_EQ(rig.api->Framebuffers()[four].msaa_level, 4u);
    const Frelk::TextureDataMetal& multisampled = rig.api->Textures()[rig.api->Framebuffers()[four].texture_id];
    ASSERT_TRUE(multisampled.msaa_texture);
    EXPECT_EQ(rig.device->Get(multisampled.msaa_texture.id).texture.sample_count, 4u);
    // The pass keeps the multisampled contents and also resolves them into the single-sampled
    // texture. The framebuffer with one sample has no second texture, so a plain Store is enough
    // there.
    EXPECT_EQ(rig.api->Framebuffers()[four].render_pass_descriptor->color.store,
              Frelk::MetalStoreAction::StoreAndMultisampleResolve);
    EXPECT_EQ(rig.api->Framebuffers()[one].msaa_level, 1u);
    EXPECT_FALSE(rig.api->Textures()[rig.api->Framebuffers()[one].texture_id].msaa_texture);
    EXPECT_EQ(rig.api->Framebuffers()[one].render_pass_descriptor->color.store, Frelk::MetalStoreAction::Store);

    // Pipelines exist only for the supported counts.
    rig.api->CreateAndLoadNewShader(kTextured, 0);
    const Frelk::ShaderProgramMetal* program = rig.api->CurrentShaderProgram();
    // The pipeline array is indexed by sample count, so entry 0 and the unsupported counts stay
    // empty. Drawing has to test the entry before using it.
    for (unsigned n = 0; n <= 8; ++n) {
        EXPECT_EQ(static_cast<bool>(program->pipeline_states[n]), usual[n]) << n;
    }
    rig.ExpectNoFaults();
}

TEST(MetalBackendState, ViewportAndScissorFlipAgainstTheFramebufferHeight) {
    MetalBackendRig rig;
    const int fb = rig.Framebuffer(64, 32);
    rig.api->StartFrame();
    rig.api->StartDrawToFramebuffer(fb, 0.0f);
    rig.api->SetViewport(1, 2, 10, 20);
    // The backend is given y from the bottom while Metal counts from the top: 32 - 2 - 20 = 10.
    EXPECT_EQ(rig.api->Framebuffers()[fb].viewport, (Frelk::MetalViewport{1, 10, 10, 20, 0, 1}));
    struct Row {
        int x, y, w, h;
        Frelk::MetalScissorRect expected;
    };
    // After the flip the origin is clamped into the framebuffer, then the size is cut to the room
    // left. Row two: y = 32 - 0 - 40 = -8 becomes 0, height 40 becomes 32, and width 10 becomes 64
    // - 60 = 4. Row three: y = 32 - 40 - 4 = -12 becomes 0 and the height of 4 remains. Row four:
    // x stops at 64 and y at 32, which leaves no size. Metal does not accept a scissor reaching
    // outside the render target.
    for (const Row& row : {Row{4, 2, 10, 20, {4, 10, 10, 20}}, Row{60, 0, 10, 40, {60, 0, 4, 32}},
                           Row{-5, 40, 100, 4, {0, 0, 64, 4}}, Row{70, -10, 5, 5, {64, 32, 0, 0}}}) {
        rig.api->SetScissor(row.x, row.y, row.w, row.h);
        EXPECT_EQ(rig.api->Framebuffers()[fb].scissor_rect, row.expected) << row.x << "," << row.y;
    }
    const std::vector<std::string> names = rig.device->CallNames();
    EXPECT_EQ(names.back(), "SetScissorRect 64 32 0 0") << "set on the open encoder";
    rig.api->EndFrame();
    EXPECT_EQ(rig.api->Framebuffers()[fb].scissor_rect, Frelk::MetalScissorRect{}) << "zeroed at the frame's end";
    rig.ExpectNoFaults();
}

TEST(MetalBackendState, ClearedProgramsAreErasedAtLookupAndBuiltAgain) {
    MetalBackendRig rig;
    Frelk::ShaderProgram* first = rig.api->CreateAndLoadNewShader(kTextured, 0);
    EXPECT_EQ(rig.api->LookupShader(kTextured, 0), first);
    // The whole id1 names a program: ids that differ above bit 31 are two programs.
    const std::uint64_t high = 1ull << 40;
    // The low 32 bits of 1 << 40 are 0, so this id has the same hash as the program above and only
    // the full comparison tells them apart.
    EXPECT_EQ(rig.api->LookupShader(kTextured, high), nullptr);
    rig.api->CreateAndLoadNewShader(kTextured, high);
    EXPECT_EQ(rig.api->ShaderProgramCount(), 2u);

    rig.api->ClearShaderCache();
    EXPECT_EQ(rig.api->ShaderProgramCount(), 2u) << "only marked";
    // This lookup meets the stale mark, erases that one entry and reports a miss. The program with
    // the high id is marked too but stays in the pool, as it has not been looked up. The pointer
    // in first must not be used from here on.
    EXPECT_EQ(rig.api->LookupShader(kTextured, 0), nullptr);
    EXPECT_EQ(rig.api->ShaderProgramCount(), 1u);
    const std::size_t from = rig.device->Calls().size();
    ASSERT_NE(rig.api->CreateAndLoadNewShader(kTextured, 0), nullptr);
    // The handle given to callers is the address of the backend's own program object, hence the
    // cast. The comparison is with the current program, since the rebuilt one need not have the
    // old address.
    EXPECT_EQ(rig.api->LookupShader(kTextured, 0),
              reinterpret_cast<Frelk::ShaderProgram*>(rig.api->CurrentShaderProgram()));
    const std::vector<std::string> names = rig.device->CallNames(from);
    EXPECT_EQ(std::count(names.begin(), names.end(), "NewLibrary"), 1);
    // The outputs start with values opposite to the expected ones, so an output that is never
    // written fails the checks.
    unsigned char inputs = 9;
    bool used[2] = {false, true};
    rig.api->ShaderGetInfo(rig.api->LookupShader(kTextured, 0), &inputs, used);
    EXPECT_EQ(inputs, 0);
    EXPECT_TRUE(used[0]);
    EXPECT_FALSE(used[1]);
    rig.ExpectNoFaults();
}

// The log capture is a fixture member, so it already exists when a test body builds its rig and
// also records what start-up and shader creation log.
class MetalBackendFaults : public ::testing::Test {
protected:
    // Opens a frame and leaves it drawing into fb. The test has to call EndFrame itself before it
    // opens another one.
    void Frame(MetalBackendRig& rig, int fb) {
        rig.api->StartFrame();
        rig.api->NewFrame();
        rig.api->StartDrawToFramebuffer(fb, 0.0f);
    }
    // Submits zeroed vertex data as one triangle whatever its length. The tests depend on the
    // amount of data, not on its contents.
    static void Draw(MetalBackendRig& rig, std::size_t floats) {
        std::vector<float> vertices(floats, 0.0f);
        rig.api->DrawTriangles(vertices.data(), vertices.size(), 1);
    }
    VuriTest::LogCapture log;
};

TEST_F(MetalBackendFaults, AFailedCompileLeavesEveryPipelineEmptyAndItsDrawsSkipped) {
    Switches switches;
    // Only sources that mention fragmentShader are refused, so the backend still starts and has
    // its screen framebuffer. The switches go into the rig's constructor and must be set before
    // it.
    switches.library_fails = [](const std::string& source) {
        return source.find("fragmentShader") != std::string::npos;
    };
    MetalBackendRig rig(switches);
    EXPECT_TRUE(rig.api->Framebuffers().size() == 1);
    rig.api->CreateAndLoadNewShader(kTextured, 0);
    EXPECT_TRUE(log.Contains("Failed to compile shader library, error program_source:1:1"));
    EXPECT_EQ(Occurrences(log.Text(), "Failed to create pipeline state, error the library has no"), 4u)
        << "one per supported count";
    const std::vector<std::string> names = rig.device->CallNames();
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.starts_with("NewRenderPipeline"); }),
              0)
        << "no pipeline is asked for without functions";
    const int fb = rig.Framebuffer(16, 16);
    Frame(rig, fb);
    // Taken after the frame has been opened, so that any call recorded later can only come from
    // the draws.
    const std::size_t from = rig.device->Calls().size();
    for (int i = 0; i < 3; ++i) {
        Draw(rig, 30);
    }
    EXPECT_EQ(Draws(*rig.device, from), 0u);
    EXPECT_EQ(rig.device->Calls().size(), from) << "a skipped draw touches no encoder";
    // Three draws were skipped but one message is expected, which keeps a broken program from
    // flooding the log.
    EXPECT_EQ(Occurrences(log.Text(), "has no pipeline for 1 samples"), 1u);
    rig.api->EndFrame();
    rig.ExpectNoFaults();
}

TEST_F(MetalBackendFaults, APipelineFailingForFourSamplesSkipsOnlyThoseDraws) {
    Switches switches;
    switches.failing_pipeline_sample_counts = {4};
    MetalBackendRig rig(switches);
    rig.api->CreateAndLoadNewShader(kTextured, 0);
    EXPECT_EQ(Occurrences(log.Text(), "Failed to create pipeline state, error sample count 4 is refused"), 1u);
    // Floats for one triangle: float_count is the size of one vertex, taken from the program that
    // will draw it.
    const std::size_t floats = rig.api->CurrentShaderProgram()->float_count * 3u;
    const int four = rig.Framebuffer(16, 16, 4);
    const int one = rig.Framebuffer(16, 16, 1);
    Frame(rig, four);
    std::size_t from = rig.device->Calls().size();
    Draw(rig, floats);
    Draw(rig, floats);
    EXPECT_EQ(Draws(*rig.device, from), 0u);
    // The same program goes on to the single-sampled target in the same frame. Its pipeline for
    // one sample was built, so the failure for four must not block this draw.
    rig.api->StartDrawToFramebuffer(one, 0.0f);
    from = rig.device->Calls().size();
    Draw(rig, floats);
    EXPECT_EQ(Draws(*rig.device, from), 1u);
    EXPECT_EQ(Occurrences(log.Text(), "has no pipeline for 4 samples"), 1u);
    // A request of 0 samples gets sample count 0, which has no pipeline at all.
    const int none = rig.Framebuffer(16, 16, 0);
    EXPECT_EQ(rig.api->Framebuffers()[none].msaa_level, 0u);
    rig.api->StartDrawToFramebuffer(none, 0.0f);
    from = rig.device->Calls().size();
    Draw(rig, floats);
    EXPECT_EQ(Draws(*rig.device, from), 0u);
    // The draw into the target with 0 samples is skipped silently, because the program already
    // used up its one message on the four-sample target.
    EXPECT_EQ(Occurrences(log.Text(), "has no pipeline for"), 1u) << "logged once per program";
    rig.api->EndFrame();
    rig.ExpectNoFaults();
}

TEST(MetalBackendState, UploadsReplaceTheSelectedTexturesTexelsAndRecreateItOnlyForANewSize) {
    MetalBackendRig rig;
    const unsigned id = rig.api->NewTexture();
    rig.api->SelectTexture(1, id);
    const std::vector<std::uint8_t> small = {1, 2, 3, 4, 5, 6, 7, 8};
    rig.api->UploadTexture(small.data(), 2, 1);
    // A copy of the handle, kept for comparing. It does not keep the texture alive, as the Exists
    // check below shows.
    const Frelk::MetalTexture first = rig.api->Textures()[id].texture;
    ASSERT_TRUE(first);
    EXPECT_EQ(rig.device->Get(first.id).texture.format, Frelk::MetalPixelFormat::RGBA8Unorm);
    EXPECT_EQ(rig.device->Bytes(first), small);
    rig.api->UploadTexture(small.data(), 2, 1);
    EXPECT_EQ(rig.api->Textures()[id].texture, first) << "same size: replaced in place";
    // Both shapes take 8 bytes, so it is the dimensions and not the byte count that decide whether
    // the texture is recreated.
    rig.api->UploadTexture(small.data(), 1, 2);
    EXPECT_NE(rig.api->Textures()[id].texture, first);
    EXPECT_FALSE(rig.device->Exists(first.id)) << "the old texture is released";
    // Metal has no textures of zero width, so the fault check at the end also covers how this
    // upload is handled.
    rig.api->UploadTexture(small.data(), 0, 2);
    EXPECT_EQ(rig.api->Textures()[id].width, 0u) << "a texture's record keeps no upload size";
    rig.ExpectNoFaults();
}

TEST_F(MetalBackendFaults, VerticesBeyondTheFramesBufferAreSkippedAndLoggedOncePerFrame) {
    MetalBackendRig rig;
    rig.api->CreateAndLoadNewShader(kTextured, 0);
    const int fb = rig.Framebuffer(16, 16);
    // 1048576 / 4 = 262144 floats, so one draw of this length takes exactly 1 MiB of the vertex
    // buffer.
    constexpr std::size_t kMegabyteOfFloats = (1u << 20) / sizeof(float);
    Frame(rig, fb);
    std::size_t from = rig.device->Calls().size();
    for (int i = 0; i < 6; ++i) {
        Draw(rig, kMegabyteOfFloats);
    }
    // 0x4B0000 is 4915200 bytes. Four draws end at 4194304; a fifth would end at 5242880, past the
    // end.
    EXPECT_EQ(Draws(*rig.device, from), 4u) << "4 MiB fit into 0x4B0000 bytes, the fifth MiB does not";
    // The two refused draws leave the offset where the fourth one put it.
    EXPECT_EQ(rig.api->VertexOffset(), 4u << 20);
    EXPECT_EQ(Occurrences(log.Text(), "a draw of 1048576 bytes of vertices does not fit"), 1u);
    rig.api->EndFrame();
    Frame(rig, fb);
    from = rig.device->Calls().size();
    Draw(rig, kMegabyteOfFloats);
    EXPECT_EQ(Draws(*rig.device, from), 1u) << "the next frame starts at offset 0";
    // 5 MiB is more than the whole buffer, so this draw would not fit at offset 0 either.
    Draw(rig, 5 * kMegabyteOfFloats);
    EXPECT_EQ(Occurrences(log.Text(), "does not fit"), 2u) << "once more in the new frame";
    rig.api->EndFrame();
    rig.ExpectNoFaults();
}

TEST_F(MetalBackendFaults, DeletedTextureIdsAreHandedOutAgain) {
    MetalBackendRig rig;
    // Stays alive throughout, to show that only deleted ids are handed out again.
    const unsigned kept = rig.api->NewTexture();
    const unsigned first = rig.api->NewTexture();
    rig.api->DeleteTexture(first);
    const unsigned again = rig.api->NewTexture();
    EXPECT_EQ(again, first);
    EXPECT_NE(kept, again);
    const std::size_t records = rig.api->Textures().size();
    const std::vector<std::uint8_t> rgba(4 * 4 * 4, 0x7F);
    // Each round creates a device texture and a sampler, so a leak would show in the live counts
    // below. The first round needs a new record because both earlier ids are in use; later rounds
    // get the same id back, hence records + 1.
    for (int i = 0; i < 10000; ++i) {
        const unsigned id = rig.api->NewTexture();
        rig.api->SelectTexture(0, id);
        rig.api->UploadTexture(rgba.data(), 4, 4);
        rig.api->SetSamplerParameters(0, true, 0, 0);
        rig.api->DeleteTexture(id);
    }
    EXPECT_EQ(rig.api->Textures().size(), records + 1);
    // The two ids still held were never uploaded to, so they own no device texture.
    EXPECT_EQ(rig.device->LiveObjects(Kind::Texture), 0u) << "no texture but the screen's drawable is left";
    EXPECT_EQ(rig.device->LiveObjects(Kind::Sampler), 1u) << "the screen's";
    // A framebuffer's colour texture is not the caller's to delete, and double deletes do nothing.
    const int fb = rig.Framebuffer(8, 8);
    rig.api->DeleteTexture(rig.api->Framebuffers()[fb].texture_id);
    // The id is in use again at this point, so the first call really deletes it and the second
    // finds it gone. Were it listed as free twice, two later textures could share one record.
    rig.api->DeleteTexture(first);
    rig.api->DeleteTexture(first);
    EXPECT_TRUE(rig.api->Textures()[rig.api->Framebuffers()[fb].texture_id].texture);
    EXPECT_EQ(rig.api->NewTexture(), first);
    rig.ExpectNoFaults();
}

TEST(MetalBackendLifecycle, MetalInitAndTheDeviceQueries) {
    MetalBackendRig rig;
    EXPECT_TRUE(rig.started);
    const std::vector<std::string> names = rig.device->CallNames();
    // The layer is fetched and given its pixel format before any other device call.
    EXPECT_EQ(names[0], "RendererLayer");
    EXPECT_EQ(names[1], "SetLayerPixelFormat 80");
    // 4915200 is the 0x4B0000 bytes that limit a frame's vertices.
    EXPECT_EQ(std::count(names.begin(), names.end(), "NewBuffer 4915200"), 3);
    EXPECT_EQ(std::count(names.begin(), names.end(), "ImGuiInit"), 1);
    EXPECT_EQ(std::string(rig.api->GetName()), "Metal");
    EXPECT_EQ(rig.api->GetMaxTextureSize(), 16384);
    EXPECT_TRUE(rig.api->NonUniformThreadGroupSupported());
    EXPECT_TRUE(rig.api->GetClipParameters().z_is_from_0_to_1);
    EXPECT_FALSE(rig.api->GetClipParameters().invert_y);
    std::string error;
    EXPECT_FALSE(rig.api->SubmitPicaDraw({}, &error));
    EXPECT_EQ(error, "rendering backend does not consume native PICA draws");
    // Floating viewports (none in this ImGui) draw on the screen's pass without its depth attachment.
    rig.api->StartFrame();
    rig.api->NewFrame();
    EXPECT_TRUE(rig.api->Framebuffers()[0].render_pass_descriptor->depth.has_value());
    // Changes the screen's own pass descriptor instead of a copy, which is why the depth
    // attachment is gone from framebuffer 0 afterwards.
    rig.api->SetupFloatingFrame();
    EXPECT_FALSE(rig.api->Framebuffers()[0].render_pass_descriptor->depth.has_value());
    const std::vector<std::string> frames = rig.device->CallNames();
    EXPECT_EQ(std::count(frames.begin(), frames.end(), "ImGuiNewFrame with depth"), 1);
    EXPECT_EQ(frames.back(), "ImGuiNewFrame without depth");
    rig.api->EndFrame();
    rig.ExpectNoFaults();
    EXPECT_FALSE(Frelk::Metal_IsSupported()) << "no Metal device on this platform";
    EXPECT_EQ(Frelk::MakeMetalDevice(), nullptr);

    // A device that leaves both family queries unanswered and reports itself absent. Start-up then
    // fails and the queries return their fallbacks: 8192 instead of 16384, and no non-uniform
    // thread groups.
    Switches unanswered;
    unanswered.apple3_family.reset();
    unanswered.mac2_family.reset();
    unanswered.has_device = false;
    VuriTest::LogCapture log;
    // The rig calls Init even when MetalInit has returned false, so Init has to cope with a
    // missing device.
    MetalBackendRig without(unanswered);
    EXPECT_FALSE(without.started);
    EXPECT_EQ(without.api->GetMaxTextureSize(), 8192);
    EXPECT_FALSE(without.api->NonUniformThreadGroupSupported());
}

}  // namespace
