// The surface lighting atlas pass on lavapipe with the validation layer on (any message fails): draws of
// generated vertex shaders land vertex by vertex on their texels with the colours the test gave them,
// read back from the atlas and compared with the placement computed here; the request walk's offsets and
// skips; descriptor sets per slot parity and serial; pipelines remembered, failures included; the program
// dump; the coefficients atlas; the format choice.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frelk/wexor/pica_pipeline/support/SurfaceLightingAtlasFixture.h"
#include "tests/support/Isolated.h"

namespace wexor::test::vulkan {
namespace {

using namespace Frelk::RendererDuomar;
using Request = PicaSurfaceLightingRequest;

// Drives the surface lighting pass end to end and checks what it leaves in its atlas. A test
// initializes the pass, makes a program, adds draw records under keys and hands Prepare requests
// that name those keys. Prepare writes its answer back into the requests, and ReadAtlas returns
// the texels of a slot for comparison with the fixture's Colour values. The third argument of
// AddRecord ties the parts together: it selects the colours, and the expected packedScales and
// available follow it. A request must carry the serial handed to Prepare, so the default used here
// has to match on both sides.
constexpr std::uint64_t kSerial = 41;

// The initializer is positional, so reordering the members of the request type would silently put
// these values in the wrong places. 777, 999 and the two true flags differ from the zeroed outputs
// of a skipped request, so an output that the pass forgot to write shows up.
Request Ask(std::uint64_t key, std::uint32_t vertices, std::uint64_t serial = kSerial) {
    // Outputs start as garbage: the pass must clear them.
    return {key, vertices, 777, true, serial, 999, true};
}

class PicaSurfaceLightingPassLavapipe : public SurfaceLightingAtlasTest {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("frelk_pica_surface_lighting_lavapipe");
        SurfaceLightingAtlasTest::SetUp();
    }

    // The atlas holds exactly the given draws' colours at their offsets and zero everywhere else.
    struct Placed {
        // The same number that was given to AddRecord as its third argument, not the request key;
        // Colour needs it to reproduce the vertex colours.
        std::uint32_t draw;
        std::uint32_t offset;
        std::uint32_t vertices;
    };
    // Compares one layer, the first kPicaSurfaceLightingAtlasTexels entries of the atlas, which
    // must hold at least that many. Ranges in placed must end inside the layer, since expected is
    // indexed without a check. The comparison is exact, so Colour has to give values that survive
    // the atlas format, half floats included.
    void ExpectAtlas(const std::vector<Rgba>& atlas, const std::vector<Placed>& placed) {
        // Starting from zero makes leftovers fail too: a texel outside the placed ranges that
        // still holds an earlier draw is reported as wrong.
        std::vector<Rgba> expected(kPicaSurfaceLightingAtlasTexels, Rgba{});
        for (const Placed& p : placed) {
            for (std::uint32_t i = 0; i < p.vertices; ++i) {
                const Rgba colour = Colour(p.draw, i);
                expected[p.offset + i] = {colour[0], colour[1], colour[2], 1.0f};
            }
        }
        std::size_t wrong = 0;
        // Stops after eight wrong texels, because a misplaced draw could otherwise report hundreds
        // of thousands of lines.
        for (std::uint32_t t = 0; t < kPicaSurfaceLightingAtlasTexels && wrong < 8; ++t) {
            if (atlas[t] != expected[t]) {
                ++wrong;
                ADD_FAILURE() << "texel " << t << " (column " << t % 256 << ", row " << t / 256 << ") is "
                              << atlas[t][0] << "," << atlas[t][1] << "," << atlas[t][2] << "," << atlas[t][3]
                              << " instead of " << expected[t][0] << "," << expected[t][1] << "," << expected[t][2]
                              << "," << expected[t][3];
            }
        }
    }
};

// Two draws of different size in one Prepare show that offsets are running sums of vertex counts:
// the first takes texels 0 to 99, the second starts at 100 and ends at 499, so it also wraps from
// row 0 into row 1.
TEST_F(PicaSurfaceLightingPassLavapipe, EveryVertexLandsOnItsTexelWithItsPrimaryColour) {
    PicaSurfaceLightingPass pass;
    ASSERT_TRUE(Initialize(pass, false));
    EXPECT_EQ(pass.Format(), VK_FORMAT_R32G32B32A32_SFLOAT);
    const AtlasProgram program = MakeProgram(10, false);
    AddRecord(program, 500, 1, 100);
    AddRecord(program, 501, 2, 400);
    std::vector<Request> requests = {Ask(500, 100), Ask(501, 400)};
    ASSERT_TRUE(Prepare(pass, 0, kSerial, requests));
    EXPECT_TRUE(requests[0].rendered);
    EXPECT_EQ(requests[0].atlasOffset, 0u);
    EXPECT_EQ(requests[0].packedScales, 0x1001u);
    EXPECT_TRUE(requests[0].available);
    EXPECT_TRUE(requests[1].rendered);
    EXPECT_EQ(requests[1].atlasOffset, 100u);
    EXPECT_EQ(requests[1].packedScales, 0x1002u);
    // Draw 2 is rendered and yet not available, so the two outputs are independent and rendered
    // must not be derived from available.
    EXPECT_FALSE(requests[1].available);
    const std::vector<Rgba> atlas = ReadAtlas(pass, 0);
    // Vertex 300 of the draw at offset 100: texel 400, column 144 of row 1.
    EXPECT_EQ(atlas[1 * 256 + 144], (Rgba{Colour(2, 300)[0], Colour(2, 300)[1], Colour(2, 300)[2], 1.0f}));
    ExpectAtlas(atlas, {{1, 0, 100}, {2, 100, 400}});
}

// The walk does not stop at the first request that is too large. After 200000 texels the second
// request would end at 300000 and is refused without moving the offset, so the third starts at
// 200000 and ends at 250000, which fits.
TEST_F(PicaSurfaceLightingPassLavapipe, ARequestThatDoesNotFitIsSkippedAndTheNextOneTakesTheSpace) {
    PicaSurfaceLightingPass pass;
    ASSERT_TRUE(Initialize(pass, false));
    const AtlasProgram program = MakeProgram(10, false);
    AddRecord(program, 1, 3, 200000);
    AddRecord(program, 2, 4, 100000);
    AddRecord(program, 3, 5, 50000);
    std::vector<Request> requests = {Ask(1, 200000), Ask(2, 100000), Ask(3, 50000)};
    ASSERT_TRUE(Prepare(pass, 1, kSerial, requests));
    EXPECT_TRUE(requests[0].rendered);
    EXPECT_EQ(requests[0].atlasOffset, 0u);
    EXPECT_FALSE(requests[1].rendered);
    // Offset 0 here is the cleared output, not a place in the atlas; a reader has to look at
    // rendered first.
    EXPECT_EQ(requests[1].atlasOffset, 0u);
    EXPECT_EQ(requests[1].packedScales, 0u);
    EXPECT_FALSE(requests[1].available);
    EXPECT_TRUE(requests[2].rendered);
    EXPECT_EQ(requests[2].atlasOffset, 200000u);
    ExpectAtlas(ReadAtlas(pass, 1), {{3, 0, 200000}, {5, 200000, 50000}});
}

TEST_F(PicaSurfaceLightingPassLavapipe, DescriptorSetsArePerSlotParityAndSerial) {
    PicaSurfaceLightingPass pass;
    ASSERT_TRUE(Initialize(pass, false));
    const AtlasProgram program = MakeProgram(10, false);
    AddRecord(program, 7, 6, 4);
    // One record is requested 257 times with a single vertex each, so the descriptor sets run out
    // at 256 long before the atlas is full.
    std::vector<Request> requests(257, Ask(7, 1));
    ASSERT_TRUE(Prepare(pass, 0, kSerial, requests));
    for (std::size_t i = 0; i < 256; ++i) {
        EXPECT_TRUE(requests[i].rendered) << i;
        EXPECT_EQ(requests[i].atlasOffset, i) << i;
    }
    EXPECT_FALSE(requests[256].rendered) << "the 257th request of a slot and serial";
    // Slot 2 is slot 0: the same serial has no set left; slot 1 has its own.
    std::vector<Request> again = {Ask(7, 4)};
    ASSERT_TRUE(Prepare(pass, 2, kSerial, again));
    // The request would fit and its record is valid, so the lack of a descriptor set is the reason
    // left for the refusal. The same request then succeeds in slot 1.
    EXPECT_FALSE(again[0].rendered);
    ASSERT_TRUE(Prepare(pass, 1, kSerial, again));
    EXPECT_TRUE(again[0].rendered);
    // A new serial starts again at set 0; the same serial twice keeps counting.
    std::vector<Request> next(200, Ask(7, 1, kSerial + 1));
    // Uses 200 of the 256 sets under the new serial, which leaves 56 for the next Prepare of the
    // same slot parity: requests 0 to 55 are rendered there and request 56 is the first one
    // refused.
    ASSERT_TRUE(Prepare(pass, 2, kSerial + 1, next));
    EXPECT_TRUE(next[199].rendered);
    ASSERT_TRUE(Prepare(pass, 0, kSerial + 1, next));
    EXPECT_TRUE(next[55].rendered);
    EXPECT_FALSE(next[56].rendered);
    EXPECT_EQ(pass.View(0), pass.View(2));
    EXPECT_EQ(pass.View(3), pass.View(1));
    EXPECT_NE(pass.View(0), pass.View(1));
    // Each request drew vertex 0 of the record onto the next texel; slot 0's atlas was drawn last by the
    // 56 requests that still had a set.
    std::vector<Placed> placed;
    for (std::uint32_t i = 0; i < 56; ++i) {
        placed.push_back({6, i, 1});
    }
    // The earlier Prepare with 200 requests had filled texels 0 to 199 of this same atlas. Texels
    // 56 to 199 must now read zero, which proves that the atlas is cleared between calls.
    ExpectAtlas(ReadAtlas(pass, 2), placed);
}

TEST_F(PicaSurfaceLightingPassLavapipe, RequestsThatCannotBeServedStayUnrenderedWithZeroedOutputs) {
    PicaSurfaceLightingPass pass;
    ASSERT_TRUE(Initialize(pass, false));
    const AtlasProgram program = MakeProgram(10, false);
    // The change is applied to an otherwise valid record, so a case fails for one reason. Cases
    // that leave out the last two members get the matching serial and the 8 vertices the record
    // was made with. The lambdas must stay without captures to convert to the plain function
    // pointer.
    struct Case {
        const char* what;
        void (*change)(PicaResolvedDrawRecord&);
        std::uint64_t serial = kSerial;
        std::uint32_t vertices = 8;
    };
    const Case cases[] = {
        {"surface uniforms of 2991 bytes",
         [](PicaResolvedDrawRecord& r) {
             // One byte below the accepted size of 2992; the next case is one byte above it.
             // Together they pin the check to equality rather than a minimum or a maximum.
             r.auxiliaryUniformRange = {2048, 2991};
         }},
        {"surface uniforms of 2993 bytes",
         [](PicaResolvedDrawRecord& r) {
             r.auxiliaryUniformRange = {2048, 2993};
         }},
        {"surface uniforms past the buffer",
         [](PicaResolvedDrawRecord& r) {
             // The size is right here and the end is wrong: 63488 + 2992 = 66480 lies past the
             // uniform buffer. It separates the range check from the size check.
             r.auxiliaryUniformRange = {63488, 2992};
         }},
        {"another serial", [](PicaResolvedDrawRecord&) {}, kSerial + 5},
        {"a UI draw", [](PicaResolvedDrawRecord& r) { r.domain = 2; }},
        {"no vertices", [](PicaResolvedDrawRecord&) {}, kSerial, 0},
        {"more vertices than bound", [](PicaResolvedDrawRecord&) {}, kSerial, 9},
        {"vertex uniforms past the buffer",
         [](PicaResolvedDrawRecord& r) {
             // The same kind of range check for the vertex uniforms: 64512 + 1616 = 66128.
             r.vertexUniformRange = {64512, 1616};
         }},
        {"no uniform buffer", [](PicaResolvedDrawRecord& r) { r.uniformBuffer = nullptr; }},
        {"a binding range past the stream", [](PicaResolvedDrawRecord& r) { r.firstVertexBinding = 1000; }},
        {"no binding", [](PicaResolvedDrawRecord& r) { r.vertexBindingCount = 0; }},
        {"a binding past the vertex buffer", [](PicaResolvedDrawRecord& r) { r.vertexBufferSize = 64; }},
        {"no vertex layout", [](PicaResolvedDrawRecord& r) { r.vertexLayout = nullptr; }},
        {"no vertex program", [](PicaResolvedDrawRecord& r) { r.canonicalVertexProgram = nullptr; }},
    };
    std::uint64_t key = 100;
    std::vector<Request> requests;
    for (const Case& c : cases) {
        // Keys count up from 101, one per case, so no case can find the record of another. The
        // reference is used before the next AddRecord call and not kept.
        PicaResolvedDrawRecord& record = AddRecord(program, ++key, 1, 8);
        c.change(record);
        requests.push_back(Ask(key, c.vertices, c.serial));
    }
    // A valid draw after all the refused ones. It must land at offset 0, which shows that the
    // refused requests took no atlas space.
    AddRecord(program, ++key, 9, 8);
    requests.push_back(Ask(key, 8));
    requests.push_back(Ask(9999, 8));  // no record of that key
    // Prepare returns true although most of these requests are refused: its result speaks for the
    // pass as a whole, and the fate of a single request is in its rendered flag.
    ASSERT_TRUE(Prepare(pass, 0, kSerial, requests));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_FALSE(requests[i].rendered) << cases[i].what;
        EXPECT_EQ(requests[i].atlasOffset, 0u) << cases[i].what;
        EXPECT_EQ(requests[i].packedScales, 0u) << cases[i].what;
        EXPECT_FALSE(requests[i].available) << cases[i].what;
    }
    EXPECT_TRUE(requests[std::size(cases)].rendered);
    EXPECT_EQ(requests[std::size(cases)].atlasOffset, 0u);
    EXPECT_FALSE(requests.back().rendered);
    ExpectAtlas(ReadAtlas(pass, 0), {{9, 0, 8}});
}

TEST_F(PicaSurfaceLightingPassLavapipe, APipelineThatFailedOnceIsNotTriedAgain) {
    PicaSurfaceLightingPass pass;
    ASSERT_TRUE(Initialize(pass, false));
    AtlasProgram broken = MakeProgram(20, false);
    // One character of main's body changed: the layout still fits the text, the text no longer compiles.
    std::string& source = broken.vertex->source;
    const std::size_t at = source.find("gl_Position", broken.vertex->vertexHookLayout.main_begin);
    ASSERT_NE(at, std::string::npos);
    // Replacing a character keeps the length of the text, so the positions in vertexHookLayout
    // stay right. Inserting or removing one would shift them.
    source[at] = '@';
    // Makes sure that the hooks are still accepted, so the refusal below comes from the compiler
    // and not from an earlier check of the program.
    ASSERT_TRUE(broken.vertex->VertexHooksAvailable());
    AddRecord(broken, 1, 1, 4);
    std::vector<Request> requests = {Ask(1, 4)};
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Prepare(pass, 0, kSerial, requests));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(requests[0].rendered);
    EXPECT_NE(log.find("Native surface lighting: "), std::string::npos) << log;
    // The counters are cumulative, so this copy is the baseline that later checks compare with.
    const auto failed = compiler_.Stats();
    EXPECT_EQ(failed.compile_failed, 1u);
    ASSERT_TRUE(Prepare(pass, 1, kSerial + 1, requests));
    EXPECT_FALSE(requests[0].rendered);
    EXPECT_EQ(compiler_.Stats().requests, failed.requests);
    EXPECT_EQ(compiler_.Stats().compile_failed, 1u);
    // A good program compiles its vertex text once and takes the fixed fragment text from the pass pack.
    const AtlasProgram good = MakeProgram(21, false);
    AddRecord(good, 2, 2, 4);
    // Both records share one program. The compiler's request count must grow by one and not by
    // two, which shows that the second draw reuses the pipeline of the first.
    AddRecord(good, 3, 3, 4);
    std::vector<Request> both = {Ask(2, 4, kSerial + 2), Ask(3, 4, kSerial + 2)};
    // Read just before Prepare, so the difference covers the good program alone.
    const std::uint64_t packHits = compiler_.artifact_hits;
    ASSERT_TRUE(Prepare(pass, 0, kSerial + 2, both));
    EXPECT_TRUE(both[0].rendered && both[1].rendered);
    EXPECT_EQ(compiler_.Stats().requests, failed.requests + 1);
    EXPECT_EQ(compiler_.artifact_hits, packHits + 1);
}

TEST_F(PicaSurfaceLightingPassLavapipe, CoefficientsGiveThreeLayersAndModeFourForUnlitDraws) {
    PicaSurfaceLightingPass pass;
    ASSERT_TRUE(Initialize(pass, true));
    EXPECT_EQ(pass.LayerCount(), 3u);
    const AtlasProgram program = MakeProgram(10, false);
    AddRecord(program, 1, 1, 300);
    std::vector<Request> requests = {Ask(1, 300)};
    ASSERT_TRUE(Prepare(pass, 0, kSerial, requests, {0.0f, -1.0f, 0.0f}));
    ASSERT_TRUE(requests[0].rendered);
    const std::vector<Rgba> atlas = ReadAtlas(pass, 0);
    // The layers come back one after another, so texel t of layer n is at n *
    // kPicaSurfaceLightingAtlasTexels + t.
    ASSERT_EQ(atlas.size(), 3u * kPicaSurfaceLightingAtlasTexels);
    for (std::uint32_t t = 0; t < kPicaSurfaceLightingAtlasTexels; ++t) {
        const Rgba colour = Colour(1, t);
        // With coefficients the fourth component carries the mode, 4 for this draw, where the
        // atlas without coefficients holds 1. Texels from 300 on stay zero in this layer as well.
        const Rgba primary = t < 300 ? Rgba{colour[0], colour[1], colour[2], 4.0f} : Rgba{};
        // ASSERT instead of EXPECT ends the test at the first wrong texel and so avoids a message
        // for each texel of three layers.
        ASSERT_EQ(atlas[t], primary) << t;
        ASSERT_EQ(atlas[kPicaSurfaceLightingAtlasTexels + t], Rgba{}) << t;
        ASSERT_EQ(atlas[2 * kPicaSurfaceLightingAtlasTexels + t], Rgba{}) << t;
    }
}

TEST_F(PicaSurfaceLightingPassLavapipe, SurfaceUniformsDrawThroughTheSurfaceSnippet) {
    PicaSurfaceLightingPass pass;
    ASSERT_TRUE(Initialize(pass, true));
    const AtlasProgram program = MakeProgram(30, true);
    PicaResolvedDrawRecord& record = AddRecord(program, 1, 1, 64);
    record.auxiliaryUniformRange = {2048, kPicaSurfaceLightingUniformSize};
    // control.x (48 bytes into the block): native lighting only, so the appearance is zero and the mode is 1.
    const std::uint32_t control = 1;
    // Byte 2096 of the buffer, the start of the range set above plus 48. It has to be written
    // before Prepare, which submits the draw that reads it.
    std::memcpy(static_cast<std::uint8_t*>(uniforms_.data) + 2048 + 48, &control, sizeof(control));
    std::vector<Request> requests = {Ask(1, 64)};
    ASSERT_TRUE(Prepare(pass, 0, kSerial, requests));
    ASSERT_TRUE(requests[0].rendered);
    const std::vector<Rgba> atlas = ReadAtlas(pass, 0);
    for (std::uint32_t t = 0; t < 64; ++t) {
        // The fourth component tells a drawn texel from a cleared one: the colour is black in
        // both, but a cleared texel has 0 there. Texel 64 below is the first one past the draw.
        EXPECT_EQ(atlas[t], (Rgba{0.0f, 0.0f, 0.0f, 1.0f})) << t;
    }
    EXPECT_EQ(atlas[64], Rgba{});
}

TEST_F(PicaSurfaceLightingPassLavapipe, TheFormatFallsBackToHalfFloatsAndWithoutEitherThePassStaysOff) {
    PicaSurfaceLightingPass pass;
    // The query must be set before Initialize, which picks the format. The wide format is reported
    // as sampled only, so it is passed over for lack of the colour attachment bit.
    pass.SetFormatFeatureQuery([](VkFormat format) -> VkFormatFeatureFlags {
        return format == VK_FORMAT_R16G16B16A16_SFLOAT
                   ? VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT
                   : VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
    });
    ASSERT_TRUE(Initialize(pass, false));
    EXPECT_EQ(pass.Format(), VK_FORMAT_R16G16B16A16_SFLOAT);
    const AtlasProgram program = MakeProgram(10, false);
    AddRecord(program, 1, 1, 520);
    std::vector<Request> requests = {Ask(1, 520)};
    ASSERT_TRUE(Prepare(pass, 0, kSerial, requests));
    ExpectAtlas(ReadAtlas(pass, 0), {{1, 0, 520}});

    // Now the other bit is missing, for both formats. An atlas is drawn to and then sampled, so
    // either bit alone is not enough.
    pass.SetFormatFeatureQuery([](VkFormat) -> VkFormatFeatureFlags { return VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT; });
    testing::internal::CaptureStderr();
    // The same pass was working a moment ago. A failed Initialize must leave nothing of that
    // state: no view, not initialized, and Prepare returns false.
    EXPECT_FALSE(Initialize(pass, false));
    const std::string log = testing::internal::GetCapturedStderr();
    // Compares the whole captured text, so a second message or a repeated one fails as well.
    EXPECT_EQ(log, "Native surface lighting initialization: surface floating-point atlas unsupported\n");
    EXPECT_FALSE(pass.Initialized());
    EXPECT_EQ(pass.View(0), VK_NULL_HANDLE);
    EXPECT_FALSE(Prepare(pass, 0, kSerial, requests));
}

// With the dump folder set from the start of the process: each fragment program once, named by its
// identity, also when its request is skipped afterwards.
class PicaSurfaceLightingDumpLavapipe : public SurfaceLightingAtlasTest {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("frelk_pica_surface_lighting_dump");
        SurfaceLightingAtlasTest::SetUp();
    }
};

TEST_F(PicaSurfaceLightingDumpLavapipe, TheDumpWritesEachProgramOnce) {
    const char* folder = std::getenv("KESTROWE_SURFACE_LIGHTING_DUMP");
    ASSERT_NE(folder, nullptr);
    const std::filesystem::path dump = folder;
    // Files left by an earlier run would satisfy the checks below even if nothing were written
    // now.
    std::filesystem::remove_all(dump);
    PicaSurfaceLightingPass pass;
    ASSERT_TRUE(Initialize(pass, false));
    const AtlasProgram program = MakeProgram(10, false);
    PicaResolvedDrawRecord& skipped = AddRecord(program, 1, 3, 8);
    // One byte short, so the request is refused, and the files must be there all the same: the
    // dump comes before that refusal.
    skipped.auxiliaryUniformRange = {2048, 2991};
    AddRecord(program, 2, 1, 8);
    std::vector<Request> first = {Ask(1, 8)};
    ASSERT_TRUE(Prepare(pass, 0, kSerial, first));
    EXPECT_FALSE(first[0].rendered);
    const std::string name = std::to_string(program.fragment->identity);
    // A file that cannot be opened gives an empty string, so a missing dump fails the comparison
    // instead of ending the test. Binary mode keeps line ends as they were written.
    const auto read = [&](const std::string& file) {
        std::ifstream in(dump / file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    EXPECT_EQ(read(name + ".frag"), program.fragment->source);
    EXPECT_EQ(read(name + ".vert"), program.vertex->source);
    // 4099 is 0x1003, the packed scales of draw 3, written in decimal.
    EXPECT_EQ(read(name + ".response.txt"), "available=1 packed_scales=4099\n");
    // With the folder gone, a second dump of the same fragment program would have to create it
    // again. The next request uses another record of that program and is rendered, so the absent
    // folder shows that the program was remembered as dumped.
    std::filesystem::remove_all(dump);
    std::vector<Request> second = {Ask(2, 8)};
    ASSERT_TRUE(Prepare(pass, 0, kSerial, second));
    EXPECT_TRUE(second[0].rendered);
    EXPECT_FALSE(std::filesystem::exists(dump));
}

}  // namespace
}  // namespace wexor::test::vulkan
