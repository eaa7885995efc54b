// The render interface benchmarks' shared helpers of NriBenchSupport.h.
#include "NriBenchSupport.h"

#include <cstdio>
#include <cstdlib>

namespace nri_bench {

void Fail(const std::string& what) {
    std::fprintf(stderr, "nri_bench: %s\n", what.c_str());
    std::exit(1);
}

std::vector<std::uint32_t> CompileGlsl(const char* source, shaderc_shader_kind kind, const char* name,
                                       shaderc_env_version environment) {
    shaderc_compiler_t compiler = shaderc_compiler_initialize();
    shaderc_compile_options_t options = shaderc_compile_options_initialize();
    shaderc_compile_options_set_target_env(options, shaderc_target_env_vulkan, environment);
    shaderc_compilation_result_t result =
        shaderc_compile_into_spv(compiler, source, std::char_traits<char>::length(source), kind, name, "main", options);
    if (shaderc_result_get_compilation_status(result) != shaderc_compilation_status_success) {
        Fail(shaderc_result_get_error_message(result));
    }
    const auto* words = reinterpret_cast<const std::uint32_t*>(shaderc_result_get_bytes(result));
    std::vector<std::uint32_t> spirv(words, words + shaderc_result_get_length(result) / 4);
    shaderc_result_release(result);
    shaderc_compile_options_release(options);
    shaderc_compiler_release(compiler);
    return spirv;
}

}  // namespace nri_bench
