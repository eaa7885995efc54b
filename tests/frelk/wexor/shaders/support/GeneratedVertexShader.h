#pragma once

// A generated vertex shader of the PICA tests' programs with the hook layout its analysis recorded, for
// the tests that splice into it; the layout must fit the text.

#include <string>

#include <gtest/gtest.h>

#include "frelk/interfaces/PicaVertexShaderHookLayout.h"
#include "tests/pica/vertex/VertexShaderDraw.h"

namespace wexor::test {

struct GeneratedVertexShader {
    std::string source;
    Frelk::RendererDuomar::PicaVertexShaderHookLayout layout;
};

inline GeneratedVertexShader GenerateVertexShader(const VertexShaderDraw& draw) {
    const VertexShaderBuild build = draw.Generate();
    EXPECT_TRUE(build.ok) << build.error;
    GeneratedVertexShader generated;
    if (build.ok && build.shader.temporal_program != nullptr) {
        generated.source = build.shader.source;
        generated.layout = build.shader.temporal_program->hook_layout;
    }
    EXPECT_TRUE(generated.layout.ValidFor(generated.source));
    return generated;
}

}  // namespace wexor::test
