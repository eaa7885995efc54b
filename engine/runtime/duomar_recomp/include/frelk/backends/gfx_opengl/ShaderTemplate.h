#pragma once

// Loading and processing of the combiner shader templates both generators expand. Templates are "SHAD"
// resources of the engine's resource manager; a generator that cannot get or process its template cannot
// draw anything, so both failures log one line and end the process.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <spdlog/common.h>

#include "prism/Processor.h"

namespace Frelk {

// "<name><extension>" for the custom shader registered under the mode, else the default path.
std::string ShaderTemplatePath(std::int16_t mode, std::string_view extension, std::string_view default_path);

// The text of the "SHAD" resource at the path, or nothing (also without an engine context).
std::optional<std::string> LoadShaderTemplateText(const std::string& path);

// The template at `path`; logs `missing_message` at error level with `where` as its source and aborts when it
// cannot be loaded.
std::string LoadShaderTemplateOrAbort(const std::string& path, const char* missing_message, spdlog::source_loc where);

// Populates a processor with `variables`, loads `text`, sets the include loader and processes. Any failure of the
// processor is logged as "Failed to process shader template <path>: <message>" and aborts: it would otherwise
// leave the render thread and end the process without a word.
std::string ProcessShaderTemplate(const std::string& path, const std::string& text,
                                  const prism::VariableTable& variables, prism::Processor::IncludeLoader loader);

}  // namespace Frelk
