// Template resources for the shader generators, and the fatal paths when they fail.

#include "frelk/backends/gfx_opengl/ShaderTemplate.h"

#include <cstdlib>
#include <exception>
#include <memory>

#include <spdlog/spdlog.h>

#include "frelk/interpreter/Interpreter.h"
#include "vuri/Context.h"
#include "vuri/resource/ResourceManager.h"
#include "vuri/resource/type/Shader.h"
#include "vuri/utils/StringHelper.h"

namespace Frelk {
namespace {

[[noreturn]] void AbortAfterLog() {
    spdlog::default_logger()->flush();
    std::abort();
}

}  // namespace

std::string ShaderTemplatePath(std::int16_t mode, std::string_view extension, std::string_view default_path) {
    const char* custom = gfx_get_shader(mode);
    if (custom == nullptr) {
        return std::string(default_path);
    }
    return std::string(custom) + std::string(extension);
}

std::optional<std::string> LoadShaderTemplateText(const std::string& path) {
    Vuri::Context* context = Vuri::Context::GetRawInstance();
    if (context == nullptr || context->GetResourceManager() == nullptr) {
        return std::nullopt;
    }
    // The archived templates carry their own "SHAD" header. Init data handed in here would replace it, and the
    // loader would then read the header's bytes as the text (empty at its first zero byte).
    const auto resource =
        std::dynamic_pointer_cast<Vuri::Shader>(context->GetResourceManager()->LoadResource(path, true, nullptr));
    if (resource == nullptr) {
        return std::nullopt;
    }
    return resource->Data;
}

std::string LoadShaderTemplateOrAbort(const std::string& path, const char* missing_message, spdlog::source_loc where) {
    std::optional<std::string> text = LoadShaderTemplateText(path);
    if (!text) {
        spdlog::default_logger()->log(where, spdlog::level::err, missing_message);
        AbortAfterLog();
    }
    return std::move(*text);
}

std::string ProcessShaderTemplate(const std::string& path, const std::string& text,
                                  const prism::VariableTable& variables, prism::Processor::IncludeLoader loader) {
    try {
        prism::Processor processor;
        processor.populate(variables);
        processor.load(text);
        processor.include_loader = loader;
        return processor.process();
    } catch (const std::exception& error) {
        spdlog::error("Failed to process shader template {}: {}", StringHelper::EscapedForLog(path),
                      StringHelper::EscapedForLog(error.what()));
    }
    AbortAfterLog();
}

}  // namespace Frelk
