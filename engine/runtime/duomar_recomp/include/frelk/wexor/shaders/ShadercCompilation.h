#pragma once
// Run-time GLSL compilation with shaderc, the one way the renderer turns GLSL into SPIR-V. Two routines
// share fixed options (optimisation "performance", entry point "main"): the renderer's general compile
// targets Vulkan 1.1 and takes no defines; the pass compile targets Vulkan 1.2 and adds the given macros
// in order. Both count their calls and time in process-wide counters, failures included, and throw
// std::invalid_argument for a stage outside 1..3 (nothing counted) and std::runtime_error with the
// compiler's message for a compile error. Calls on several threads share nothing but the counters.
//
// The compiler contract names the options and fingerprints the shader-compiler binaries loaded into the
// process, so SPIR-V reused from disk is never taken from another compiler build; it is empty when the
// binaries cannot be read, which switches disk reuse off without stopping compilation. shaderc is
// linked statically (cmake/WexorShaderc.cmake), so the file holding the compile entry point is the
// executable itself: every new build of the executable starts with a cold SPIR-V cache. That is on
// purpose: a user's release is one build, and a compiler that changed inside the executable is thereby
// always noticed.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frelk/wexor/shader_artifacts/SpirvStage.h"

namespace Frelk::Renderer {

struct ShadercAudit {
    std::uint64_t calls = 0;
    std::uint64_t nanoseconds = 0;
};

using ShaderDefines = std::vector<std::pair<std::string, std::string>>;

// The first word of every SPIR-V module.
inline constexpr std::uint32_t kSpirvMagic = 0x07230203;
// True for words that can be a SPIR-V module: more than the five header words and the magic first.
bool LooksLikeSpirvModule(std::span<const std::uint32_t> words);

ShadercAudit ShadercCompilationAudit();
// Computed on the first call, then the same string for the life of the process.
const std::string& ShadercCompilerContract();
std::vector<std::uint32_t> CompileShadercSpirv(std::string_view source, SpirvStage stage, const char* name);
std::vector<std::uint32_t> CompilePassShaderSpirv(std::string_view source, SpirvStage stage, const char* name,
                                                  const ShaderDefines& defines);

// One library's fingerprint: FNV-1a 64 of its bytes, a multiplicative 64-bit hash of them and its size,
// in lower-case hexadecimal joined by ':'. Empty when the file cannot be read whole or is empty.
std::string ShaderLibraryFingerprint(const std::string& path);
// The contract for a set of library files, the first being the one holding the compile entry point;
// empty when that is empty or any file has no fingerprint.
std::string BuildShadercCompilerContract(const std::vector<std::string>& libraries);

}  // namespace Frelk::Renderer
