// Faults the OpenGL rendering API guards against, on llvmpipe: the widest attribute record, combiners it
// cannot compile, the program pool after a clear and its key, MSAA copies without a fitting resolve target,
// ids out of range, and depth reads wider than a renderbuffer.
#include <GL/glew.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "frelk/backends/gfx_opengl/OpenGLAttributeLayout.h"
#include "tests/frelk/backends/gfx_opengl/support/OpenGLBackendFixture.h"
#include "tests/frelk/support/CombinerIds.h"

namespace wexor::test::opengl {
namespace {

using namespace wexor::test::combiner;

// Drives the backend into states where a draw, copy or lookup has to be refused or rerouted, and
// judges the outcome by return values, log lines and pixels. The pixel tests clear or prefill
// first, draw or copy, then read back 16-bit words with red in the top five bits and alpha in bit
// 0, so a dropped draw shows as the clear colour. Draws use the program that was loaded last, so
// the order of load, clear and draw is what several tests are about. LogCapture listens on the
// default logger while a test runs.
const std::uint64_t kInputColour = Cycle(0, {0, 0, 0, 1, 0, 0, 0, 1});

Frelk::CCFeatures Features(std::uint64_t id0, std::uint64_t id1) {
    Frelk::CCFeatures features;
    Frelk::gfx_cc_get_features(id0, id1, &features);
    return features;
}

// S and T for textures 0 and 1. Each of the four adds an attribute of its own, which is why the
// widest rows set them all.
std::uint64_t AllClamps() {
    return ClampS(0) | ClampT(0) | ClampS(1) | ClampT(1);
}

// Error lines of the default logger while it lives.
class LogCapture {
public:
    LogCapture() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_)) {
        // spdlog does not lock the sink list, so no other thread may log while a sink is added
        // here or removed in the destructor.
        spdlog::default_logger()->sinks().push_back(sink_);
    }
    // The sink has to leave the logger before the stream goes away; otherwise the logger would
    // keep it alive and write into a destroyed stream.
    ~LogCapture() {
        auto& sinks = spdlog::default_logger()->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    }
    // Counts lines, not occurrences: a line that holds the text twice counts once. It works on a
    // copy of the stream's content, so capturing goes on.
    std::size_t Count(const std::string& text) const {
        std::istringstream lines(stream_.str());
        std::size_t count = 0;
        for (std::string line; std::getline(lines, line);) {
            count += line.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }

private:
    // Declared before the sink, which keeps a reference to it, so it is built first and destroyed
    // last.
    std::ostringstream stream_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

class OpenGLBackendFaults_llvmpipe : public OpenGLBackendTest {};

TEST_F(OpenGLBackendFaults_llvmpipe, TheWidestPairFitsTheRecordAndEveryBuiltProgramStridesAsItsTemplate) {
    // Both textures with both clamps, texture 2, fog, grayscale and seven inputs: seventeen attributes.
    const Frelk::CCFeatures widest =
        Features(Cycle(0, {8, 10, 7, 0, 0, 0, 0, 0}), AllClamps() | kFog | kGrayscale | Mode(-7));
    // Position 1, texture coordinates 2, clamps 4, texture 2, fog and grayscale 1 each, inputs 7:
    // together 17. This pair is only counted, never built, because it names input 7; the rows
    // below stop at four inputs.
    EXPECT_EQ(Frelk::OpenGLAttributeCount(widest), 17);
    EXPECT_LE(Frelk::OpenGLAttributeCount(widest), Frelk::kOpenGLMaxAttributes);

    struct Row {
        const char* name;
        std::uint64_t id0, id1;
    };
    // From the smallest record to a wide one, so that a count which goes wrong for just one kind
    // of attribute shows up.
    const Row rows[] = {
        {"position only", Cycle(0, {0, 0, 0, 12, 0, 0, 0, 12}), 0},
        {"both textures clamped, texture 2, fog, grayscale, four inputs with alpha",
         Cycle(0, {8, 10, 4, 0, 0, 0, 0, 0}), AllClamps() | kFog | kGrayscale | kAlpha | Mode(-7)},
        {"shadow coordinate and three inputs", Cycle(0, {1, 2, 3, 8, 0, 0, 0, 0}), ClampT(0) | Mode(-3)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Frelk::ShaderProgram* program = Backend().CreateAndLoadNewShader(row.id0, row.id1);
        ASSERT_NE(program, nullptr);
        const std::vector<Frelk::OpenGLAttribute> layout = Frelk::OpenGLAttributes(Features(row.id0, row.id1));
        ASSERT_EQ(program->attribute_count, layout.size());
        const int floats = std::accumulate(layout.begin(), layout.end(), 0,
                                           [](int sum, const Frelk::OpenGLAttribute& a) { return sum + a.floats; });
        // The template counts its own attributes: the two counts must agree for the stride to be right.
        EXPECT_EQ(program->float_count, floats);
        GLint active = 0;
        // The linker may drop attributes the program does not use, so active can be smaller than
        // the layout. The check therefore goes one way: an active name has to be in the layout,
        // but a layout name need not be active.
        glGetProgramiv(program->program, GL_ACTIVE_ATTRIBUTES, &active);
        std::set<std::string> names;
        for (const auto& attribute : layout) {
            names.insert(attribute.name);
        }
        for (GLint i = 0; i < active; ++i) {
            char name[64] = {};
            GLint size = 0;
            GLenum type = 0;
            glGetActiveAttrib(program->program, static_cast<GLuint>(i), sizeof(name), nullptr, &size, &type, name);
            EXPECT_TRUE(names.contains(name)) << name << " is not in the binding order";
        }
    }
}

TEST_F(OpenGLBackendFaults_llvmpipe, PairsNamingInputsFiveToSevenAreRefusedOnceAndDrawNothing) {
    LogCapture log;
    const int fb = Target(4, 4);
    Backend().SetClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    Backend().ClearFramebuffer(true, true);
    for (const std::uint64_t input : {5u, 6u, 7u}) {
        const std::uint64_t id0 = Cycle(0, {0, 0, 0, static_cast<int>(input), 0, 0, 0, 0});
        SCOPED_TRACE(input);
        // Asked for twice: the second call has to return null as well but must not log again, so
        // the count after three inputs is 3 and not 6.
        EXPECT_EQ(Backend().CreateAndLoadNewShader(id0, 0), nullptr);
        EXPECT_EQ(Backend().CreateAndLoadNewShader(id0, 0), nullptr);
        EXPECT_EQ(Backend().CurrentShaderProgram(), nullptr);
        // Without alpha an input takes three floats, so naming input 5 means 15 floats after the
        // position.
        FullScreen(std::vector<float>(3 * input, 1.0f));
        // Two triangles are six vertices of 4 + 3 * input floats, for input 5 that is 6 * 19 =
        // 114. The key is 1, not 0, so the refusal comes from the missing program.
        const std::vector<float> vertices(6 * (4 + 3 * input), 1.0f);
        EXPECT_FALSE(Backend().DrawTrianglesCached(1, 1, vertices.data(), vertices.size(), 2));
    }
    EXPECT_EQ(log.Count("names inputs 5 to 7"), 3u);
    EXPECT_EQ(Backend().ShaderProgramCount(), 0u);
    // Blue fills bits 1 to 5 and alpha sets bit 0: 0x003E + 1 is 0x003F.
    EXPECT_EQ(ReadBack(fb, 4, 4), std::vector<std::uint16_t>(16, 0x003F)) << "the clear colour, nothing drawn";
}

TEST_F(OpenGLBackendFaults_llvmpipe, ADrawAfterClearingTheShaderCacheDrawsNothingUntilAProgramIsLoaded) {
    const int fb = Target(4, 4);
    Backend().SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    Backend().ClearFramebuffer(true, true);
    Frelk::ShaderProgram* program = Backend().CreateAndLoadNewShader(kInputColour, kAlpha);
    ASSERT_NE(program, nullptr);
    // The program pointer must not be used after this call; the test only compared it with null
    // before.
    Backend().ClearShaderCache();
    EXPECT_EQ(Backend().CurrentShaderProgram(), nullptr);
    FullScreen({1.0f, 1.0f, 1.0f, 1.0f});
    // Unloading null has to be accepted, since after a clear there is no current program to hand
    // in.
    Backend().UnloadShader(nullptr);
    // Opaque black is 0x0001, the clear colour; had the white draw gone through, the pixels would
    // read 0xFFFF as they do after the reload.
    EXPECT_EQ(ReadBack(fb, 4, 4), std::vector<std::uint16_t>(16, 0x0001));
    ASSERT_NE(Backend().CreateAndLoadNewShader(kInputColour, kAlpha), nullptr);
    FullScreen({1.0f, 1.0f, 1.0f, 1.0f});
    EXPECT_EQ(ReadBack(fb, 4, 4), std::vector<std::uint16_t>(16, 0xFFFF));
}

TEST_F(OpenGLBackendFaults_llvmpipe, ModesThatShareTheLowWordKeepProgramsOfTheirOwn) {
    // Mode -2 sets bit 32 of the second id, mode 32766 does not; the low 32 bits are the same.
    const std::uint64_t negative = kAlpha | Mode(-2);
    const std::uint64_t positive = kAlpha | Mode(32766);
    // Checks the premise: if the low words differed, a pool keyed by them would pass as well. As
    // 16-bit values the modes are 0xFFFE and 0x7FFE, so only the top bit tells them apart.
    ASSERT_EQ(static_cast<std::uint32_t>(negative), static_cast<std::uint32_t>(positive));
    Frelk::ShaderProgram* a = Backend().CreateAndLoadNewShader(kInputColour, negative);
    Frelk::ShaderProgram* b = Backend().CreateAndLoadNewShader(kInputColour, positive);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both the record and the GL program have to differ, so two records sharing one GL program
    // would fail too.
    EXPECT_NE(a, b);
    EXPECT_NE(a->program, b->program);
    EXPECT_EQ(Backend().LookupShader(kInputColour, negative), a);
    EXPECT_EQ(Backend().LookupShader(kInputColour, positive), b);
    EXPECT_EQ(Backend().ShaderProgramCount(), 2u);
}

// Red drawn into a 4x MSAA source, then a scaled copy into the window's framebuffer.
TEST_F(OpenGLBackendFaults_llvmpipe, ScaledCopiesOfAnMsaaSourceResolveWhereverFramebufferTwoDoesNotFit) {
    // Describes framebuffer 2 as the copy finds it; the source is 16 by 16, so only a
    // single-sampled target of that size fits.
    struct Row {
        const char* name;
        int framebuffer_two;  // 0: none; else its msaa level
        unsigned int two_width;
    };
    const Row rows[] = {
        {"no framebuffer 2", 0, 0},
        {"framebuffer 2 multisampled", 4, 16},
        {"framebuffer 2 of another size", 1, 8},
        {"framebuffer 2 fits", 1, 16},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Restarts the backend so that ids are handed out from 1 again: the source has to be 1 and
        // the extra target 2. Tearing down first keeps the calls paired, since the framework has
        // already run SetUp once and will run TearDown at the end.
        TearDown();
        SetUp();
        const int source = Target(16, 16, 4);
        ASSERT_EQ(source, 1);
        if (row.framebuffer_two != 0) {
            ASSERT_EQ(Target(row.two_width, 16, static_cast<unsigned int>(row.framebuffer_two)), 2);
        }
        Backend().StartDrawToFramebuffer(source, 1.0f);
        Backend().SetViewport(0, 0, 16, 16);
        Backend().SetScissor(0, 0, 16, 16);
        ASSERT_NE(Backend().CreateAndLoadNewShader(kInputColour, kAlpha), nullptr);
        FullScreen({1.0f, 0.0f, 0.0f, 1.0f});
        // The window is cleared to black first, so red in the read-back can only have come from
        // the copy.
        Backend().StartDrawToFramebuffer(0, 1.0f);
        Backend().SetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        Backend().ClearFramebuffer(true, false);
        // GL does not allow a multisampled source to be blitted to another size, so the source has
        // to be resolved before it is scaled from 16 by 16 to the window.
        Backend().CopyFramebuffer(0, source, 0, 0, 16, 16, 0, 0, kWidth, kHeight);
        // Red alone is 0xF800, and alpha adds bit 0.
        EXPECT_EQ(ReadBack(0, 8, 8), std::vector<std::uint16_t>(64, 0xF801));
    }
}

TEST_F(OpenGLBackendFaults_llvmpipe, IdsAndUnitsOutOfRangeAreIgnored) {
    const int fb = Target(4, 4);
    // A fill value that the read from the bad id has to leave untouched.
    std::vector<std::uint16_t> pixels(16, 0x1234);
    Backend().ResolveMSAAColorBuffer(fb + 5, fb);
    Backend().ResolveMSAAColorBuffer(fb, -1);
    Backend().CopyFramebuffer(fb + 5, 0, 0, 0, 1, 1, 0, 0, 1, 1);
    // The units here are wrong on either side of the range while the textures are valid, so the
    // unit alone has to cause the refusal.
    Backend().SelectTexture(6, Backend().NewTexture());
    Backend().SelectTexture(-1, Backend().NewTexture());
    Backend().SelectTextureFb(fb + 5);
    Backend().SetSamplerParameters(9, true, 0, 0);
    EXPECT_FALSE(Backend().SetNativeSamplerParameters(6, {}));
    EXPECT_FALSE(Backend().BindWexorShadow2dTexture(fb + 5, Frelk::GfxRenderingAPIOGL::kShadow2dUnit));
    Backend().ReadFramebufferToCPU(fb + 5, 4, 4, pixels.data());
    EXPECT_EQ(pixels, std::vector<std::uint16_t>(16, 0x1234));
    EXPECT_TRUE(Backend().GetPixelDepth(fb + 5, {{0.0f, 0.0f}}).empty());
    EXPECT_EQ(Backend().GetFramebufferTextureId(fb + 5), nullptr);
    // The bad id must not change the current target. Target(4, 4) left its framebuffer bound, and
    // the inverted y axis checked next belongs to it.
    Backend().StartDrawToFramebuffer(fb + 5, 1.0f);
    EXPECT_EQ(Backend().GetClipParameters().invert_y, true) << "still drawing into the last valid target";
}

TEST_F(OpenGLBackendFaults_llvmpipe, DepthReadsWiderThanARenderbufferGoInBatches) {
    GLint widest = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &widest);
    ASSERT_GT(widest, 0);
    const unsigned int width = 256;
    // Rounds up to enough rows for one point more than a renderbuffer is wide: a limit of 16384
    // gives (16385 + 255) / 256 = 65 rows.
    const unsigned int height = (static_cast<unsigned int>(widest) + 1 + width - 1) / width;
    const int fb = Target(width, height, 1, false);
    Backend().ClearFramebuffer(false, true);  // depth 1.0 everywhere
    std::set<std::pair<float, float>> points;
    // Fills row by row until the set holds widest + 1 points, the smallest number that no longer
    // fits in one batch.
    for (unsigned int i = 0; points.size() <= static_cast<std::size_t>(widest); ++i) {
        points.insert({static_cast<float>(i % width), static_cast<float>(i / width)});
    }
    const Frelk::GfxPixelDepthMap depths = Backend().GetPixelDepth(fb, points);
    EXPECT_EQ(depths.size(), points.size());
    // The scratch storage stops growing at the device limit, even though more points were asked
    // for.
    EXPECT_EQ(Backend().PixelDepthCapacity(), static_cast<std::size_t>(widest));
    // Depth 1.0 reads as 0xFFFC because the two low bits are zero. Checking all entries also
    // covers the point that falls into the second batch.
    EXPECT_TRUE(std::all_of(depths.begin(), depths.end(), [](const auto& entry) { return entry.second == 0xFFFC; }));
}

}  // namespace
}  // namespace wexor::test::opengl
