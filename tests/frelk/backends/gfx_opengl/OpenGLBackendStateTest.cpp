// Fixed-function state the OpenGL rendering API leaves in the context, read back with glGet, and what its
// Shadow2D pass, fog table and alpha test write, on llvmpipe.
#include <GL/glew.h>

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frelk/backends/gfx_opengl/support/OpenGLBackendFixture.h"
#include "tests/frelk/support/CombinerIds.h"
#include "vuri/Context.h"
#include "vuri/cvar/ConsoleVariable.h"

namespace wexor::test::opengl {
namespace {

using namespace wexor::test::combiner;

// Only the last slot of the colour half and of the alpha half is set, and code 1 there names
// shader input 1. The combiner result is therefore the vertex colour alone, so a draw with this
// program samples no texture.
const std::uint64_t kInputColour = Cycle(0, {0, 0, 0, 1, 0, 0, 0, 1});

// The name must have a single value, because GL writes as many integers as the state holds into
// one variable. A rejected name leaves the 0 in place and raises a GL error.
GLint Integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Polygon offsets need this reader: an integer query would round a factor such as -3.6 to -4.
GLfloat Float(GLenum name) {
    GLfloat value = 0;
    glGetFloatv(name, &value);
    return value;
}

// The depth and decal setters are checked after a Draw, while the native blend and cull setters
// are read back straight after the call. A setter changed from immediate to deferred would need a
// Draw in its test.
class OpenGLBackendState_llvmpipe : public OpenGLBackendTest {
protected:
    // One streamed draw with the current program, which applies the requested depth and decal state.
    void Draw() { FullScreen({1, 1, 1, 1}); }
};

// 0xFFFF is no GL capability, so glEnable raises GL_INVALID_ENUM and a message must arrive. If
// none did, an empty error list in another test would prove nothing.
TEST_F(OpenGLBackendState_llvmpipe, TheFixtureSeesErrorMessages) {
    glEnable(0xFFFF);
    EXPECT_FALSE(TakeErrors().empty());
}

TEST_F(OpenGLBackendState_llvmpipe, DepthFunctionsFollowTestMaskAndDecal) {
    // The first three members are the request and the last three the expected GL state.
    struct Row {
        bool test, mask, decal;
        bool enabled;
        GLint function;
        GLboolean write;
    };
    // GL writes no depth while GL_DEPTH_TEST is disabled, so a write without a test still needs
    // the capability on, with GL_ALWAYS letting each fragment pass. That is the third row. Decal
    // turns GL_LESS into GL_LEQUAL so that a coplanar surface passes, and only the fourth row,
    // with neither test nor mask, switches the capability off.
    const Row rows[] = {
        {true, true, false, true, GL_LESS, GL_TRUE},    {true, false, true, true, GL_LEQUAL, GL_FALSE},
        {false, true, false, true, GL_ALWAYS, GL_TRUE}, {false, false, false, false, 0, GL_FALSE},
        {true, true, true, true, GL_LEQUAL, GL_TRUE},
    };
    Backend().CreateAndLoadNewShader(kInputColour, kAlpha);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.test << row.mask << row.decal);
        Backend().SetDepthTestAndMask(row.test, row.mask);
        Backend().SetZmodeDecal(row.decal);
        Draw();
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, row.enabled);
        // With the depth test off, the function and write mask have no effect, so they are not
        // compared and the 0 in the fourth row is never read.
        if (row.enabled) {
            EXPECT_EQ(Integer(GL_DEPTH_FUNC), row.function);
            GLboolean write = GL_FALSE;
            glGetBooleanv(GL_DEPTH_WRITEMASK, &write);
            EXPECT_EQ(write, row.write);
        }
        // Between rows: test on, write off, no decal. The second row keeps that pair and only turns decal on,
        // which must still change the function.
        Backend().SetDepthTestAndMask(true, false);
        Backend().SetZmodeDecal(false);
        Draw();
    }
}

// At a height of 360, mode 1 expects -360 / 120 = -3 and mode 2 expects -360 / 100 = -3.6. Mode 0
// and the unlisted mode 7 both expect the fixed -2. The units stay at -2 in each mode.
TEST_F(OpenGLBackendState_llvmpipe, ZFightingModesScaleThePolygonOffsetByTheTargetHeight) {
    struct Row {
        int mode;
        float factor;
    };
    // The height has to keep the scaled factors away from the fixed one. At 240, for example, mode
    // 1 would also give -240 / 120 = -2 and could not be told from mode 0.
    const int fb = Target(32, 360);
    ASSERT_GT(fb, 0);
    Backend().CreateAndLoadNewShader(kInputColour, kAlpha);
    auto cvars = Vuri::Context::GetRawInstance()->GetConsoleVariables();
    for (const Row& row : {Row{0, -2.0f}, Row{1, -3.0f}, Row{2, -3.6f}, Row{7, -2.0f}}) {
        SCOPED_TRACE(row.mode);
        // The mode is set while decal is off, so turning decal on afterwards is a real state
        // change that has to pick up the new mode. The second half of the loop body restores that
        // starting point.
        cvars->SetInteger(".ZFightingMode", row.mode);
        Backend().SetZmodeDecal(true);
        Draw();
        EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
        EXPECT_FLOAT_EQ(Float(GL_POLYGON_OFFSET_FACTOR), row.factor);
        EXPECT_FLOAT_EQ(Float(GL_POLYGON_OFFSET_UNITS), -2.0f);
        Backend().SetZmodeDecal(false);
        Draw();
        EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
        EXPECT_FLOAT_EQ(Float(GL_POLYGON_OFFSET_FACTOR), 0.0f);
    }
    // The variable belongs to the Context and not to this test, so mode 0 is put back. The loop
    // uses only non-fatal checks, so a mismatch there still reaches this line.
    cvars->SetInteger(".ZFightingMode", 0);
}

TEST_F(OpenGLBackendState_llvmpipe, NativeBlendCodesMapToTheirEquationsAndFactors) {
    // The index is the native code. Code 5 repeats GL_FUNC_ADD, the same equation as code 0.
    const GLenum equations[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX, GL_FUNC_ADD};
    // The position is the native factor code again, and code 15 gives GL_ONE just as code 1 does.
    const GLenum factors[] = {GL_ZERO,
                              GL_ONE,
                              GL_SRC_COLOR,
                              GL_ONE_MINUS_SRC_COLOR,
                              GL_DST_COLOR,
                              GL_ONE_MINUS_DST_COLOR,
                              GL_SRC_ALPHA,
                              GL_ONE_MINUS_SRC_ALPHA,
                              GL_DST_ALPHA,
                              GL_ONE_MINUS_DST_ALPHA,
                              GL_CONSTANT_COLOR,
                              GL_ONE_MINUS_CONSTANT_COLOR,
                              GL_CONSTANT_ALPHA,
                              GL_ONE_MINUS_CONSTANT_ALPHA,
                              GL_SRC_ALPHA_SATURATE,
                              GL_ONE};
    for (std::uint8_t e = 0; e < 6; ++e) {
        Frelk::RendererDuomar::NativeBlendState state;
        state.enabled = 1;
        state.equation_rgb = e;
        // Alpha runs through the codes backwards so that swapped colour and alpha equations show
        // up. With e = 1, colour gets GL_FUNC_SUBTRACT and alpha gets code 4, GL_MAX.
        state.equation_alpha = static_cast<std::uint8_t>(5 - e);
        EXPECT_TRUE(Backend().SetNativeBlendState(state));
        EXPECT_EQ(Integer(GL_BLEND_EQUATION_RGB), static_cast<GLint>(equations[e])) << int(e);
        EXPECT_EQ(Integer(GL_BLEND_EQUATION_ALPHA), static_cast<GLint>(equations[5 - e])) << int(e);
    }
    for (std::uint8_t f = 0; f < 16; ++f) {
        Frelk::RendererDuomar::NativeBlendState state;
        state.enabled = 1;
        state.source_rgb = f;
        // The codes f and 15 - f always select different factors, so an exchanged source and
        // destination cannot pass. For f = 4 the source is GL_DST_COLOR and the destination is
        // code 11, GL_ONE_MINUS_CONSTANT_COLOR.
        state.dest_rgb = static_cast<std::uint8_t>(15 - f);
        state.source_alpha = f;
        state.dest_alpha = static_cast<std::uint8_t>(15 - f);
        state.constant_color[0] = 0.25f;
        state.constant_color[3] = 0.5f;
        ASSERT_TRUE(Backend().SetNativeBlendState(state));
        EXPECT_TRUE(glIsEnabled(GL_BLEND));
        EXPECT_EQ(Integer(GL_BLEND_SRC_RGB), static_cast<GLint>(factors[f])) << int(f);
        EXPECT_EQ(Integer(GL_BLEND_DST_RGB), static_cast<GLint>(factors[15 - f])) << int(f);
        EXPECT_EQ(Integer(GL_BLEND_SRC_ALPHA), static_cast<GLint>(factors[f])) << int(f);
        EXPECT_EQ(Integer(GL_BLEND_DST_ALPHA), static_cast<GLint>(factors[15 - f])) << int(f);
        GLfloat colour[4] = {};
        glGetFloatv(GL_BLEND_COLOR, colour);
        EXPECT_FLOAT_EQ(colour[0], 0.25f);
        EXPECT_FLOAT_EQ(colour[3], 0.5f);
    }
    // The default state switches blending off and also resets the factors. Otherwise those of the
    // last pass, GL_ONE and GL_ZERO, would remain in the context.
    EXPECT_TRUE(Backend().SetNativeBlendState({}));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(Integer(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(Integer(GL_BLEND_DST_ALPHA), GL_ONE_MINUS_SRC_ALPHA);
}

TEST_F(OpenGLBackendState_llvmpipe, CullWindingFollowsTheTargetsInvertY) {
    using Frelk::RendererDuomar::NativeCullMode;
    struct Row {
        bool invert_y;
        NativeCullMode mode;
        GLint front;
    };
    // Inverting Y mirrors the image and so reverses the winding of each triangle. The same cull
    // mode therefore needs the opposite glFrontFace on an inverted target: a clockwise front
    // becomes GL_CCW there and stays GL_CW otherwise.
    const Row rows[] = {
        {true, NativeCullMode::BackClockwiseFront, GL_CCW},
        {true, NativeCullMode::BackCounterClockwiseFront, GL_CW},
        {false, NativeCullMode::BackClockwiseFront, GL_CW},
        {false, NativeCullMode::BackCounterClockwiseFront, GL_CCW},
    };
    for (const Row& row : rows) {
        // The target has to come before the cull mode, because the winding is read back right
        // after that call with no draw in between.
        Target(4, 4, 1, row.invert_y);
        EXPECT_TRUE(Backend().SetNativeCullMode(row.mode));
        EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
        EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_BACK);
        EXPECT_EQ(Integer(GL_FRONT_FACE), row.front) << row.invert_y << int(row.mode);
    }
    EXPECT_TRUE(Backend().SetNativeCullMode(NativeCullMode::None));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
}

TEST_F(OpenGLBackendState_llvmpipe, TheShadow2dPassWritesTheEncodedDepth) {
    const int fb = Target(8, 8);
    // The colour format must be R32Uint, since the pass writes whole integers and glReadPixels
    // accepts GL_RED_INTEGER only from an integer buffer.
    ASSERT_TRUE(Backend().UpdateFramebufferParametersWithColorFormat(fb, 8, 8, 1, true, true, true, false,
                                                                     Frelk::GfxFramebufferColorFormat::R32Uint));
    // The required order is Ensure, Start, Draw, End. Start does not build the program itself but
    // returns false.
    EXPECT_FALSE(Backend().StartWexorShadow2dDepthEncodePass(fb, 7)) << "the program is not built yet";
    ASSERT_TRUE(Backend().EnsureWexorShadow2dDepthEncodeProgram());
    // The clear value is easy to recognise and its low byte is 0xEF, so an untouched texel cannot
    // be mistaken for an encoded one, whose low byte is 255.
    ASSERT_TRUE(Backend().StartWexorShadow2dDepthEncodePass(fb, 0xDEADBEEFu));
    // One triangle over the lower left half at NDC depth 0 (window depth 0.5); the rest keeps the clear value.
    std::vector<float> triangle = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1};
    // One triangle takes three vertices of four floats, so 12 are needed and a count of 11 is
    // refused.
    EXPECT_FALSE(Backend().DrawWexorShadow2dDepthEncodedTriangles(triangle.data(), 11, 1));
    ASSERT_TRUE(Backend().DrawWexorShadow2dDepthEncodedTriangles(triangle.data(), triangle.size(), 1));
    Backend().EndWexorShadow2dDepthEncodePass();
    std::array<GLuint, 64> texels{};
    // The read framebuffer is bound explicitly, so the result does not depend on what End leaves
    // bound.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, Backend().Framebuffers()[fb].framebuffer);
    glReadPixels(0, 0, 8, 8, GL_RED_INTEGER, GL_UNSIGNED_INT, texels.data());
    // Depth sits in the upper 24 bits: 0.5 * 16777215 truncates to 8388607. Rasterising and
    // rounding may shift it slightly, hence the tolerance of two steps. Rows are read from the
    // bottom up, so texel 0 lies inside the triangle and texel 63, the top right corner, outside
    // it.
    const GLuint depth24 = static_cast<GLuint>(0.5 * 16777215.0);
    EXPECT_EQ(texels[0] & 0xFF, 255u);
    EXPECT_NEAR(static_cast<double>(texels[0] >> 8), depth24, 2.0);
    EXPECT_EQ(texels[63], 0xDEADBEEFu);
    EXPECT_TRUE(Backend().BindWexorShadow2dTexture(fb, Frelk::GfxRenderingAPIOGL::kShadow2dUnit));
    // Binding is refused for a texture unit other than kShadow2dUnit, for framebuffer 0 and for
    // the id after the target made here.
    EXPECT_FALSE(Backend().BindWexorShadow2dTexture(fb, 5));
    EXPECT_FALSE(Backend().BindWexorShadow2dTexture(0, Frelk::GfxRenderingAPIOGL::kShadow2dUnit));
    EXPECT_FALSE(Backend().BindWexorShadow2dTexture(fb + 1, Frelk::GfxRenderingAPIOGL::kShadow2dUnit));
}

TEST_F(OpenGLBackendState_llvmpipe, TheFogTableIsUploadedOncePerIdentity) {
    // Mode -5 with fog on is a PICA fog program.
    ASSERT_NE(Backend().CreateAndLoadNewShader(kInputColour, kAlpha | kFog | Mode(-5)), nullptr);
    const GLuint program = static_cast<GLuint>(Integer(GL_CURRENT_PROGRAM));
    const GLint lut = glGetUniformLocation(program, "wexor_pica_fog_lut");
    // A location of -1 would mean that the linker dropped the table, and the reads below would
    // then tell nothing.
    ASSERT_GE(lut, 0);
    std::vector<unsigned int> table(128);
    for (unsigned int i = 0; i < 128; ++i) {
        // Entry 0 becomes 1, because uniforms start at 0 after linking and a skipped upload has to
        // be visible.
        table[i] = i * 3 + 1;
    }
    // The location of an array uniform is that of its first element, so this reads entry 0 only.
    const auto first = [&] {
        GLuint value = 0;
        glGetUniformuiv(program, lut, &value);
        return value;
    };
    EXPECT_FALSE(Backend().SetWexorPicaFogShaderParameters(table.data(), 127, false, 1));
    EXPECT_FALSE(Backend().SetWexorPicaFogShaderParameters(nullptr, 128, false, 1));
    ASSERT_TRUE(Backend().SetWexorPicaFogShaderParameters(table.data(), 128, false, 1));
    EXPECT_EQ(first(), 1u);
    // The contents change while the identity stays 1. The backend compares the identity and not
    // the data, so a caller that edits a table must pass a new identity to have it uploaded.
    table[0] = 99;
    ASSERT_TRUE(Backend().SetWexorPicaFogShaderParameters(table.data(), 128, false, 1));
    EXPECT_EQ(first(), 1u) << "the same identity uploads nothing";
    ASSERT_TRUE(Backend().SetWexorPicaFogShaderParameters(table.data(), 128, true, 2));
    EXPECT_EQ(first(), 99u);
    GLint flip = 0;
    glGetUniformiv(program, glGetUniformLocation(program, "wexor_pica_fog_flip"), &flip);
    EXPECT_EQ(flip, 1);

    ASSERT_NE(Backend().CreateAndLoadNewShader(kInputColour, kAlpha), nullptr);
    EXPECT_FALSE(Backend().SetWexorPicaFogShaderParameters(table.data(), 128, false, 3)) << "no fog table";
}

TEST_F(OpenGLBackendState_llvmpipe, AlphaTestFunctionsAboveSevenAreRefused) {
    ASSERT_NE(Backend().CreateAndLoadNewShader(kInputColour, kAlpha | kAlphaTest | Mode(-6)), nullptr);
    const GLuint program = static_cast<GLuint>(Integer(GL_CURRENT_PROGRAM));
    // The start value of -1 differs from the expected 7, so a query that writes nothing fails the
    // check.
    GLint function = -1;
    EXPECT_TRUE(Backend().SetWexorPicaAlphaTestShaderParameters(true, 7, 128));
    glGetUniformiv(program, glGetUniformLocation(program, "wexor_pica_alpha_test_func"), &function);
    EXPECT_EQ(function, 7);
    // Function 7 is the highest accepted value. The uniform is read again after the refusal to
    // show that the range check comes before any write.
    EXPECT_FALSE(Backend().SetWexorPicaAlphaTestShaderParameters(true, 8, 128));
    glGetUniformiv(program, glGetUniformLocation(program, "wexor_pica_alpha_test_func"), &function);
    EXPECT_EQ(function, 7) << "a refused call sets nothing";
    ASSERT_NE(Backend().CreateAndLoadNewShader(kInputColour, kAlpha), nullptr);
    EXPECT_FALSE(Backend().SetWexorPicaAlphaTestShaderParameters(true, 1, 128)) << "no alpha-test uniforms";
}

}  // namespace
}  // namespace wexor::test::opengl
