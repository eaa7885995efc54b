// The temporal and surface vertex variants: every variant of the generated corpus compiles (shaderc and
// spirv-val), the text fallback builds the text the hook layout builds, unusable views build nothing, and on
// lavapipe the variant's two clip positions are those the program computes from the current and the
// previous uniforms, with the jitter applied to each.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frelk/wexor/shaders/PicaVertexVariant.h"
#include "runtime/pica/shaders/PicaVertexSurfaceShader.h"
#include "tests/frelk/wexor/shaders/support/VertexVariantCorpus.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace {

using namespace Frelk::Wexor;
using Frelk::RendererDuomar::PicaTemporalVertexProgramView;
using Frelk::RendererDuomar::PicaVertexShaderHookLayout;
using wexor::test::VertexUniformImage;
using wexor::test::VertexVariantCorpus;
namespace vulkan = wexor::test::vulkan;

// Walks the four on/off combinations of temporal and surface for each corpus shader and checks the
// flags, the key and the text of the result together. A surface request counts only where the hook
// layout supports it, so the expected outcome is derived per shader instead of being listed in a
// table.
TEST(PicaTemporalVertexVariant, EveryVariantOfTheCorpusCompilesAndNothingIsBuiltWithoutAnEdit) {
    // Counts the shaders for which the surface branch can run. Without the final check that it is
    // above zero, a corpus lacking such shaders would pass with the surface path never exercised.
    int surface_shaders = 0;
    for (const auto& c : VertexVariantCorpus()) {
        const std::string& source = c.shader.source;
        const PicaTemporalVertexProgramView view = c.shader.temporal_program->View();
        // Fatal on purpose: the expectations further down presume a view that passes this check,
        // so going on with an unusable one would only bury the cause under later failures.
        ASSERT_TRUE(PicaTemporalVertexViewUsable(source, view)) << c.name;
        const bool surface_available = Frelk::RendererDuomar::BuildPicaVertexSurfaceShader(view.hook_layout).available;
        surface_shaders += surface_available ? 1 : 0;
        for (const bool temporal : {false, true}) {
            for (const bool surface : {false, true}) {
                const std::string name = c.name + (temporal ? "_temporal" : "") + (surface ? "_surface" : "") + ".vert";
                const PicaVertexVariant variant =
                    BuildPicaVertexInstrumentation(source, 0x1234, view, temporal, surface);
                EXPECT_TRUE(variant.from_hook_layout) << name;
                // A temporal request is built for every corpus shader, a surface request only if
                // available. With surface unavailable, temporal=false and surface=true builds
                // nothing, while temporal=true and surface=true still builds a variant that is
                // temporal only.
                const bool built = temporal || (surface && surface_available);
                ASSERT_EQ(variant.applied, built) << name;
                EXPECT_EQ(variant.temporal, built && temporal) << name;
                EXPECT_EQ(variant.surface, built && surface && surface_available) << name;
                if (!built) {
                    EXPECT_TRUE(variant.source.empty()) << name;
                    // With nothing built, the caller gets its own key back, so the key still names
                    // the unmodified shader.
                    EXPECT_EQ(variant.key, 0x1234u) << name;
                    continue;
                }
                // The surface tag follows what was built, not what was requested. Asking for
                // temporal plus surface on a shader without surface support must therefore give
                // the same key as asking for temporal alone, since the text is the same too.
                const std::uint64_t expected_key = 0x1234 ^ (temporal ? kPicaTemporalVertexKeyTag : 0) ^
                                                   (variant.surface ? kPicaSurfaceVertexKeyTag : 0);
                EXPECT_EQ(variant.key, expected_key) << name;
                // First and last match coincide only if the text holds no second entry point,
                // which guards against an edit that inserts another main instead of extending the
                // existing one.
                EXPECT_EQ(variant.source.find("void main()"), variant.source.rfind("void main()")) << name;
                // Compared in both directions: the name has to appear in a temporal variant and
                // has to be absent from a surface-only one.
                EXPECT_EQ(variant.source.find("wexor_previous_clip") != std::string::npos, temporal) << name;
                EXPECT_EQ(variant.source.find("pica_surface_normal") != std::string::npos, variant.surface) << name;
                EXPECT_TRUE(vulkan::CompilesToValidSpirv(variant.source, vulkan::ShaderStage::Vertex, name)) << name;
            }
        }
        // The text search finds the places the generator records, so both paths build one text.
        const PicaVertexVariant by_text = BuildPicaTemporalVertexVariant(source, 0x1234, nullptr);
        // A null view leaves the builder nothing but the source text to work from, and that must
        // be enough for each generated shader.
        ASSERT_TRUE(by_text.applied) << c.name;
        EXPECT_FALSE(by_text.from_hook_layout) << c.name;
        EXPECT_FALSE(by_text.surface) << c.name;
        EXPECT_EQ(by_text.key, 0x1234 ^ kPicaTemporalVertexKeyTag) << c.name;
        // Compared with surface=false because the text path reports no surface part. The whole
        // strings must match, so a change to where the generator records its offsets or to what
        // the text search looks for has to keep the two in step.
        EXPECT_EQ(by_text.source, BuildPicaVertexInstrumentation(source, 0x1234, view, true, false).source) << c.name;
        EXPECT_TRUE(vulkan::CompilesToValidSpirv(by_text.source, vulkan::ShaderStage::Vertex, c.name + "_text.vert"));
    }
    EXPECT_GT(surface_shaders, 0) << "no corpus shader has the surface and transform layouts";
}

// Breaks one property of a good view at a time and checks that the strict builder refuses it,
// while the builder with the text fallback still succeeds. The last part then damages the source
// itself, where the fallback has to give up as well.
TEST(PicaTemporalVertexVariant, UnusableViewsBuildNothingWithoutTheFallback) {
    const auto corpus = VertexVariantCorpus();
    ASSERT_FALSE(corpus.empty());
    // A reference into corpus, which therefore has to stay alive until the end of the test.
    const std::string& source = corpus.front().shader.source;
    const PicaTemporalVertexProgramView usable = corpus.front().shader.temporal_program->View();
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing; an edit
        // that needs a local variable would not convert to it.
        void (*edit)(PicaTemporalVertexProgramView&);
    };
    const Case cases[] = {
        {"offset 0 differs from offset 1", [](PicaTemporalVertexProgramView& v) { v.hook_layout.program_begin += 1; }},
        {"flag bit 0 missing", [](PicaTemporalVertexProgramView& v) { v.hook_layout.flags &= ~1u; }},
        {"flag bit 1 missing", [](PicaTemporalVertexProgramView& v) { v.hook_layout.flags &= ~2u; }},
        {"flag bit 2 missing", [](PicaTemporalVertexProgramView& v) { v.hook_layout.flags &= ~4u; }},
        {"another tag", [](PicaTemporalVertexProgramView& v) { v.hook_layout.tag = 9; }},
        {"another length", [](PicaTemporalVertexProgramView& v) { v.hook_layout.source_size += 1; }},
        {"offset missing",
         [](PicaTemporalVertexProgramView& v) {
             // Overwrites a recorded offset with the unset marker, which must be refused and not
             // be used as a position in the text.
             v.hook_layout.main_end = Frelk::RendererDuomar::kPicaVertexHookOffsetUnset;
         }},
        {"offsets decrease",
         [](PicaTemporalVertexProgramView& v) { v.hook_layout.main_begin = v.hook_layout.main_end + 1; }},
        {"no previous declarations", [](PicaTemporalVertexProgramView& v) { v.previous_program_source = {}; }},
        {"no previous body", [](PicaTemporalVertexProgramView& v) { v.previous_main_source = {}; }},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy, so the edits do not add up and a failure belongs to
        // the one named in the case.
        PicaTemporalVertexProgramView view = usable;
        c.edit(view);
        EXPECT_FALSE(PicaTemporalVertexViewUsable(source, view)) << c.name;
        // Temporal stays on while surface varies, so a bad view is shown to block the combined
        // request too, with no surface-only result slipping through.
        for (const bool surface : {false, true}) {
            const PicaVertexVariant variant = BuildPicaVertexInstrumentation(source, 7, view, true, surface);
            EXPECT_FALSE(variant.applied) << c.name;
            EXPECT_FALSE(variant.from_hook_layout) << c.name;
            EXPECT_TRUE(variant.source.empty()) << c.name;
            // The refused build hands back the key 7 without any tag mixed in.
            EXPECT_EQ(variant.key, 7u) << c.name;
        }
        // The temporal builder falls back to the text search.
        const PicaVertexVariant fallback = BuildPicaTemporalVertexVariant(source, 7, &view);
        // The edits touch the view and leave the source intact, so the text search still finds its
        // places.
        EXPECT_TRUE(fallback.applied) << c.name;
        EXPECT_FALSE(fallback.from_hook_layout) << c.name;
    }
    // The text search needs its three pieces.
    const std::string texts[] = {
        source.substr(0, source.find("void main()")),
        std::string(source).replace(source.find("vec4 pica_output0 ="), 4, "ivec"),
        source.substr(0, source.find('{', source.find("void main()"))),
    };
    // The three texts are cut before main, have the output declaration turned into "ivec
    // pica_output0 =", and are cut before main's opening brace. The null view makes sure that
    // nothing except the text search could have rescued them.
    for (const std::string& text : texts) {
        EXPECT_FALSE(BuildPicaTemporalVertexVariant(text, 7, nullptr).applied);
    }
}

// One vertex of the lavapipe draws: input 0 (the position the matrix program transforms).
using Vec4 = std::array<float, 4>;
using Matrix = std::array<Vec4, 4>;
// Matrices are stored by rows: m[i] is the row that yields component i, the order that both Times
// and the Rows calls in Draw use.
constexpr Matrix kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
// The target is 4 by 4 pixels, so pixel centres fall on -0.75, -0.25, 0.25 and 0.75 in normalised
// device coordinates.
constexpr std::uint32_t kSize = 4;

// The CPU side of the comparison: each result component is the dot product of one row with the
// vector, so a translation sits in column 3 and scales with w.
Vec4 Times(const Matrix& m, const Vec4& v) {
    Vec4 r{};
    for (int i = 0; i < 4; ++i)
        r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2] + m[i][3] * v[3];
    return r;
}

// SetUp compiles one temporal vertex shader and two fragment shaders that differ in the clip
// position they write out. Draw then runs the same geometry once with each, turning the
// interpolated clip positions into pixels that can be compared with the CPU results.
class PicaTemporalVertexVariantLavapipe : public ::testing::Test {
protected:
    // A fatal failure in here keeps the test body from running, so the body can use the runner and
    // the compiled shaders without checking them again.
    void SetUp() override {
        WEXOR_REQUIRE_LAVAPIPE("frelk_shaders_temporal_vertex_lavapipe");
        std::string error;
        runner_ = vulkan::OffscreenVulkanRunner::Create(&error, true, true);
        ASSERT_NE(runner_, nullptr) << error;
        const wexor::test::VertexShaderBuild build = wexor::test::MatrixDraw().Generate();
        ASSERT_TRUE(build.ok) << build.error;
        const PicaVertexVariant variant =
            BuildPicaVertexInstrumentation(build.shader.source, 1, build.shader.temporal_program->View(), true, false);
        ASSERT_TRUE(variant.applied);
        ASSERT_TRUE(
            vulkan::CompilesToValidSpirv(variant.source, vulkan::ShaderStage::Vertex, "temporal.vert", &vertex_));
        // The order matters: the current clip is compiled first and lands in slot 0, which Draw
        // turns into images[0]. Both fragment shaders declare both inputs, so they present the
        // same interface to the vertex shader.
        for (const char* clip : {"wexor_current_clip", "wexor_previous_clip"}) {
            const std::string fragment = std::string("#version 450\nlayout(location=7) in vec4 wexor_current_clip;\n") +
                                         "layout(location=8) in vec4 wexor_previous_clip;\n"
                                         "layout(location=0) out vec4 color;\nvoid main() {\n    color = " +
                                         clip + ";\n}\n";
            // The slot is chosen by whether slot 0 is still empty. That works because googletest
            // creates a new fixture object for each test, so both slots start out empty.
            ASSERT_TRUE(vulkan::CompilesToValidSpirv(fragment, vulkan::ShaderStage::Fragment, clip,
                                                     &fragments_[fragments_[0].empty() ? 0 : 1]));
        }
    }

    // The clip position each pixel receives: [0] current, [1] previous. A triangle far over the target, its
    // vertices at depth -0.5 and the given w.
    std::array<vulkan::OffscreenImage, 2> Draw(const Matrix& current, const Matrix& previous, const Vec4& jitter,
                                               float w) {
        std::vector<Vec4> vertices;
        // The corners are multiplied by w and divided by it again in rasterisation, so the
        // triangle covers the whole target for any positive w, with room to spare for the jitter.
        // All three vertices share one w, which makes the interpolated values plain linear
        // functions of the pixel position.
        for (const auto& [x, y] : {std::pair{-4.0f, -4.0f}, {8.0f, -4.0f}, {-4.0f, 8.0f}}) {
            vertices.push_back({x * w, y * w, -0.5f * w, w});
        }
        vulkan::OffscreenDraw draw;
        draw.width = draw.height = kSize;
        draw.format = vulkan::ColorFormat::Rgba32F;
        draw.vertex_spirv = vertex_;
        draw.uniform_data = VertexUniformImage().Rows(0, current).bytes;
        // The same block layout filled with the other matrix, so a difference between the two
        // clips comes from the uniforms or the jitter alone.
        draw.extra_uniforms = {{6, VertexUniformImage().Rows(0, previous).bytes}};
        draw.push_constants.resize(32);
        // The jitter occupies bytes 16 to 31 of the push constants; the 16 bytes before it stay
        // zero from the resize.
        std::memcpy(draw.push_constants.data() + 16, jitter.data(), 16);
        draw.vertex_data.resize(vertices.size() * sizeof(Vec4));
        std::memcpy(draw.vertex_data.data(), vertices.data(), draw.vertex_data.size());
        draw.vertex_stride = sizeof(Vec4);
        draw.vertex_count = 3;
        // Points each input location found in the compiled shader at the same four floats, so the
        // draw does not depend on which locations the generator picked.
        for (const std::uint32_t location : vulkan::SpirvInputLocations(vertex_)) {
            draw.vertex_attributes.push_back({location, 4, 0});
        }
        std::array<vulkan::OffscreenImage, 2> images;
        for (int k = 0; k < 2; ++k) {
            draw.fragment_spirv = fragments_[k];
            std::string error;
            // An ASSERT cannot be used in a function that returns a value, so a failed draw is
            // recorded here and the function still returns; the caller checks the pixel count of
            // the first image before reading it.
            EXPECT_TRUE(runner_->Draw(draw, images[k], &error)) << error;
        }
        return images;
    }

    // The normalised device coordinate of pixel centre n.
    static float Ndc(std::uint32_t n) { return (static_cast<float>(n) + 0.5f) / kSize * 2.0f - 1.0f; }

    std::unique_ptr<vulkan::OffscreenVulkanRunner> runner_;
    std::vector<std::uint32_t> vertex_;
    // Indexed like the images returned by Draw: 0 writes the current clip, 1 the previous one.
    std::array<std::vector<std::uint32_t>, 2> fragments_;
};

// The generated shader's position mapping: z negated into Vulkan's depth range.
Vec4 ClipOf(const Vec4& pica) {
    // The drawn depth of -0.5 * w becomes 0.5 * w, which divides to 0.5 and so is not clipped.
    return {pica[0], pica[1], -pica[2], pica[3]};
}

// Works backwards from the pixel: its centre gives the current clip position, removing the jitter
// gives the program's input, and the previous matrix and jitter applied to that input give the
// expected previous clip.
TEST_F(PicaTemporalVertexVariantLavapipe, BothClipsAreThoseOfTheirUniformsAndTheJitterMovesEach) {
    // Halves x and adds 0.25 * w, and takes 0.125 * w from y. At pixel (0, 0) with w = 1 the input
    // (-0.75, -0.75) becomes (-0.125, -0.875).
    const Matrix previous_motion = {{{0.5f, 0, 0, 0.25f}, {0, 1, 0, -0.125f}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    struct Row {
        const char* name;
        Matrix previous;
        // Components 0 and 1 shift the current clip, 2 and 3 the previous one. They are in device
        // coordinates and get multiplied by w before being added.
        Vec4 jitter;
        float w;
    };
    // The jitter row uses w = 2 so that a shift added without the factor w would show: 0.25 has to
    // move the clip by 0.5. It also sets x for one clip and y for the other, so swapped pairs
    // would be noticed.
    const Row rows[] = {
        {"same uniforms, no jitter", kIdentity, {0, 0, 0, 0}, 1.0f},
        {"moved previous uniforms", previous_motion, {0, 0, 0, 0}, 1.0f},
        {"jitter, w = 2", kIdentity, {0.25f, 0, 0, 0.125f}, 2.0f},
    };
    for (const Row& row : rows) {
        const auto images = Draw(kIdentity, row.previous, row.jitter, row.w);
        // Four 32-bit floats take 16 bytes per pixel, 256 bytes in all; a short image would make
        // the reads below run past its end.
        ASSERT_EQ(images[0].pixels.size(), kSize * kSize * 16) << row.name;
        for (std::uint32_t y = 0; y < kSize; ++y) {
            for (std::uint32_t x = 0; x < kSize; ++x) {
                // The current clip is gl_Position: at the pixel centre it divides to the centre's coordinate.
                const Vec4 current = ClipOf({Ndc(x) * row.w, Ndc(y) * row.w, -0.5f * row.w, row.w});
                // The program's input there, before the jitter moved the rasterised position.
                const Vec4 input = {current[0] - row.jitter[0] * row.w, current[1] - row.jitter[1] * row.w, -current[2],
                                    row.w};
                // In the jitter row at pixel (0, 0) the current x is -1.5 and the input x is -1.5
                // - 0.5 = -2. The previous clip then keeps x = -2, while its y becomes -1.5 +
                // 0.125 * 2 = -1.25. Subtracting the jitter is enough to recover the input because
                // the current matrix is the identity in every row.
                Vec4 previous = ClipOf(Times(row.previous, input));
                previous[0] += row.jitter[2] * previous[3];
                previous[1] += row.jitter[3] * previous[3];
                for (int c = 0; c < 4; ++c) {
                    EXPECT_NEAR(images[0].Float(x, y, c), current[c], 1e-4f)
                        << row.name << " current, pixel " << x << "," << y << " component " << c;
                    EXPECT_NEAR(images[1].Float(x, y, c), previous[c], 1e-4f)
                        << row.name << " previous, pixel " << x << "," << y << " component " << c;
                }
            }
        }
    }
}

}  // namespace
