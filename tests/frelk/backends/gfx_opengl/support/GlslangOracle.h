#pragma once
// Desktop GLSL checked by glslang: both stages compiled and linked, and the vertex stage's inputs as the
// linker's reflection reports them.
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace wexor::test::combiner {

struct GlslangResult {
    bool linked = false;
    std::string log;
    std::vector<std::pair<std::string, int>> vertex_inputs;  // name, float components
    std::set<std::string> uniforms;                          // active uniforms and samplers of both stages
};

GlslangResult CompileAndLinkGlsl(const std::string& vertex, const std::string& fragment);

}  // namespace wexor::test::combiner
