// Which template a generator loads, and the two fatal paths: a template that is missing and one that fails
// to process.

#include <gtest/gtest.h>

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "frelk/backends/gfx_opengl/OpenGLShaderGeneration.h"
#include "frelk/backends/gfx_opengl/ShaderTemplate.h"
#include "tests/frelk/backends/gfx_opengl/support/ShaderArchiveEnvironment.h"
#include "tests/frelk/interpreter/DisplayListFixture.h"
#include "tests/vuri/resource/support/ResourceTestEnvironment.h"

namespace {

using namespace wexor::test::combiner;

// Error lines go to standard error with their source, where a death test reads them.
void LogToStandardError() {
    // spdlog throws when a logger name is registered twice in one process, so this can run only
    // once per process. Each death statement below runs in a child of its own and may therefore
    // call it.
    auto logger = spdlog::stderr_logger_st("death-test-stderr");
    // Prints level, logging function and message in that order. The death patterns match the
    // printed line, "[error] BuildFsShader Failed ..." for example, so a change of order here
    // breaks them.
    logger->set_pattern("[%l] %! %v");
    spdlog::set_default_logger(logger);
}

// A custom template registered by a display list under id 0, the first custom id.
class CustomShaderTemplateTest : public wexor::test::DisplayListTest {
protected:
    // gfx_get_shader takes no interpreter argument, so the fixture's interpreter becomes the
    // global instance before the list runs, and the test then looks up id 0 without passing it on.
    void SetUp() override {
        wexor::test::DisplayListTest::SetUp();
        Start();
        Frelk::GfxSetInstance(interpreter_);
        wexor::test::ListBuilder list;
        list.PushShader("__VRS__shaders/custom").EndDl();
        RunList(list);
    }
    // The global instance is cleared before the base class tears down, so later tests don't find
    // this fixture's interpreter through it.
    void TearDown() override {
        Frelk::GfxSetInstance(nullptr);
        wexor::test::DisplayListTest::TearDown();
    }
};

TEST_F(CustomShaderTemplateTest, ARegisteredIdLoadsItsTemplateWithTheExtension) {
    // The stored path has lost the __VRS__ prefix and carries no extension. The extension is added
    // when a path is built, so one registration serves both .glsl and .metal.
    ASSERT_STREQ(Frelk::gfx_get_shader(0), "shaders/custom");
    ShaderArchiveEnvironment archives({
        {"shaders/custom.glsl", VuriTest::MakeResource("SHAD", 0,
                                                       "@prism(type=fragment)\n@if(VERTEX_SHADER)\nvertex "
                                                       "@{o_inputs}\n@{update_floats(3)}\n@else\nfragment\n@end\n")},
    });
    Frelk::CCFeatures features;
    // shader_id keeps its default, which selects the template registered under id 0. Two inputs
    // make @{o_inputs} print 2.
    features.num_inputs = 2;
    EXPECT_EQ(Frelk::BuildOpenGLFragmentShader(features, {}), "fragment\n");
    const Frelk::OpenGLVertexShader vertex = Frelk::BuildOpenGLVertexShader(features);
    EXPECT_EQ(vertex.text, "vertex 2\n");
    // update_floats(3) prints nothing and raises a count that starts at four: 4 + 3 = 7. The two
    // inputs add no floats unless the template asks for them.
    EXPECT_EQ(vertex.float_count, 7u);
    // Another mode names no custom template: the default one.
    EXPECT_EQ(Frelk::ShaderTemplatePath(-1, ".glsl", Frelk::kOpenGLDefaultShaderPath),
              "shaders/opengl/default.shader.glsl");
    EXPECT_EQ(Frelk::ShaderTemplatePath(0, ".metal", "unused"), "shaders/custom.metal");
}

TEST(ShaderTemplateLoadingTest, IncludesResolveThroughTheResourceManager) {
    ShaderArchiveEnvironment archives(
        {{"shaders/part.glsl", VuriTest::MakeResource("SHAD", 0, "@prism(type=x)\npart\n")}}, false);
    // An include comes back as raw text with its @prism header still in place, and a missing one
    // is an empty optional, not a fatal error.
    EXPECT_EQ(Frelk::opengl_include_fs("shaders/part.glsl"), std::optional<std::string>("@prism(type=x)\npart\n"));
    EXPECT_EQ(Frelk::opengl_include_fs("shaders/none.glsl"), std::nullopt);
}

TEST(ShaderTemplateLoadingDeathTest, AMissingDefaultTemplateEndsTheProcessWithItsLine) {
    // The threadsafe style starts the test program anew for each death statement, so the archives
    // and logger are created inside the statement and the parent process keeps its own logger.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Frelk::CCFeatures features;
    EXPECT_DEATH(
        {
            ShaderArchiveEnvironment archives({}, false);
            LogToStandardError();
            Frelk::BuildOpenGLFragmentShader(features, {});
        },
        "\\[error\\] BuildFsShader Failed to load default fragment shader, missing rlq.v2s\\?");
    EXPECT_DEATH(
        {
            ShaderArchiveEnvironment archives({}, false);
            LogToStandardError();
            Frelk::BuildOpenGLVertexShader(features);
        },
        "\\[error\\] BuildVsShader Failed to load default vertex shader, missing rlq.v2s\\?");
}

TEST(ShaderTemplateLoadingDeathTest, ATemplateThatFailsToProcessIsNamed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const Frelk::CCFeatures features;
    // A processor failure, and a message with a line feed, which the log line escapes.
    EXPECT_DEATH(
        {
            ShaderArchiveEnvironment archives({{"shaders/opengl/default.shader.glsl",
                                                VuriTest::MakeResource("SHAD", 0, "@prism(type=x)\n@{nope}\n")}},
                                              false);
            LogToStandardError();
            Frelk::BuildOpenGLFragmentShader(features, {});
        },
        "\\[error\\] .*Failed to process shader template shaders/opengl/default.shader.glsl: Unknown variable nope");
    // The message quotes what follows the stray @end, a line feed, "rest" and a line feed. Each
    // feed is logged as the four characters \x0A, and the pattern needs four backslashes in the
    // source to match the one printed.
    EXPECT_DEATH(
        {
            ShaderArchiveEnvironment archives({{"shaders/opengl/default.shader.glsl",
                                                VuriTest::MakeResource("SHAD", 0, "@prism(type=x)\n@end\nrest\n")}},
                                              false);
            LogToStandardError();
            Frelk::BuildOpenGLVertexShader(features);
        },
        "Failed to process shader template shaders/opengl/default.shader.glsl: Unmatched end at \\\\x0Arest\\\\x0A");
}

}  // namespace
