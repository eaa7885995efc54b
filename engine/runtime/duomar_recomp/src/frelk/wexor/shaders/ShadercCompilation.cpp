/*
 * Turns shader source into SPIR-V words through shaderc and builds a text that identifies the
 * compiler libraries of this process. Both public compile functions end in one shared routine and
 * differ in the flavour and the macros they pass; a scope object there owns the shaderc handles
 * and adds the elapsed time to process-wide counters, which the audit reads. The contract takes
 * another path: it finds the loaded compiler libraries, fingerprints their contents and joins the
 * results, once per process. An empty contract means that some step of this failed.
 */
#include "frelk/wexor/shaders/ShadercCompilation.h"

#include <dlfcn.h>
#include <link.h>
#include <shaderc/shaderc.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

namespace Frelk::Renderer {
namespace {

// Shared by all threads without a lock. The count rises before a compile and the time after it, so
// an audit taken in between shows a call whose time is still to come.
std::atomic<std::uint64_t> gShadercCalls{0};
std::atomic<std::uint64_t> gShadercNanoseconds{0};

// First part of every contract that is not empty: editing this text changes the contract even when
// the libraries stay the same.
constexpr const char* kContractOptions = "shaderc/vulkan1.1/performance/main/v1";

struct CompileFlavour {
    shaderc_env_version version;
    const char* invalidStage;
    const char* failurePrefix;  // put before the name in a compile failure
};

// With the name "a.vert" a failure here reads "shaderc failed for a.vert: ...", while the pass
// flavour gives "a.vert: ...".
constexpr CompileFlavour kRendererCompile{shaderc_env_version_vulkan_1_1, "unsupported shader stage",
                                          "shaderc failed for "};
constexpr CompileFlavour kPassCompile{shaderc_env_version_vulkan_1_2, "unsupported pass shader stage", ""};

shaderc_shader_kind ShaderKind(SpirvStage stage) {
    switch (stage) {
        case SpirvStage::Vertex:
            return shaderc_glsl_vertex_shader;
        case SpirvStage::Fragment:
            return shaderc_glsl_fragment_shader;
        case SpirvStage::Compute:
            return shaderc_glsl_compute_shader;
    }
    // Reached by a value outside the enumerators; Compile throws for numbers outside 1 to 3 before
    // it gets here.
    return shaderc_glsl_vertex_shader;
}

// Releases the compiler objects and adds the elapsed time whichever way the compile ends.
struct CompileScope {
    // Either initialiser can return null, so Compile tests both handles before it uses them.
    shaderc_compiler_t compiler = shaderc_compiler_initialize();
    shaderc_compile_options_t options = shaderc_compile_options_initialize();
    shaderc_compilation_result_t result = nullptr;
    // Members are initialised in declaration order, so the clock starts after both handles exist:
    // their creation is not timed, but their release is.
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    CompileScope() = default;
    // A copy would release the same handles a second time.
    CompileScope(const CompileScope&) = delete;
    CompileScope& operator=(const CompileScope&) = delete;
    ~CompileScope() {
        if (result != nullptr) {
            shaderc_result_release(result);
        }
        if (options != nullptr) {
            shaderc_compile_options_release(options);
        }
        if (compiler != nullptr) {
            shaderc_compiler_release(compiler);
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        gShadercNanoseconds.fetch_add(
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
    }
};

// Throws std::invalid_argument for a bad stage and std::runtime_error for a failed compile; the
// scope object cleans up on the way out in both the normal and the failing case.
std::vector<std::uint32_t> Compile(std::string_view source, SpirvStage stage, const char* name,
                                   const ShaderDefines& defines, const CompileFlavour& flavour) {
    const auto stageNumber = static_cast<std::uint32_t>(stage);
    // Tested before the scope and the counter, so a refused stage adds neither a call nor any
    // time.
    if (stageNumber < 1 || stageNumber > 3) {
        throw std::invalid_argument(flavour.invalidStage);
    }
    // A std::string cannot be built from a null pointer, so a missing name becomes an empty label.
    const std::string label = name != nullptr ? name : "";
    CompileScope scope;
    gShadercCalls.fetch_add(1);
    // Without a compiler or options the result stays null and the failure branch below reports it
    // with an empty reason.
    if (scope.compiler != nullptr && scope.options != nullptr) {
        shaderc_compile_options_set_target_env(scope.options, shaderc_target_env_vulkan, flavour.version);
        shaderc_compile_options_set_optimization_level(scope.options, shaderc_optimization_level_performance);
        // The lengths are passed along, so the macro texts need no terminating zero.
        for (const auto& [macro, value] : defines) {
            shaderc_compile_options_add_macro_definition(scope.options, macro.data(), macro.size(), value.data(),
                                                         value.size());
        }
        scope.result = shaderc_compile_into_spv(scope.compiler, source.data(), source.size(), ShaderKind(stage),
                                                label.c_str(), "main", scope.options);
    }
    if (scope.result == nullptr ||
        shaderc_result_get_compilation_status(scope.result) != shaderc_compilation_status_success) {
        // The message belongs to the result. The exception text copies it before the scope
        // releases that result.
        const char* message = scope.result != nullptr ? shaderc_result_get_error_message(scope.result) : nullptr;
        throw std::runtime_error(std::string(flavour.failurePrefix) + label + ": " + (message ? message : ""));
    }
    const std::size_t bytes = shaderc_result_get_length(scope.result);
    // shaderc reports bytes: 20 bytes give 5 words. The copy is needed because the buffer is
    // released together with the scope.
    std::vector<std::uint32_t> words(bytes / sizeof(std::uint32_t));
    std::copy_n(shaderc_result_get_bytes(scope.result), words.size() * sizeof(std::uint32_t),
                reinterpret_cast<char*>(words.data()));
    return words;
}

// Looks at the file name alone, in lower case, and matches at its start:
// "/usr/lib/libSPIRV-Tools.so" counts through "libspirv", "/opt/shaderc/libfoo.so" does not.
bool IsShaderCompilerLibrary(const std::string& path) {
    std::string file = std::filesystem::path(path).filename().string();
    // The unsigned parameter matters: tolower is undefined for a negative char.
    std::transform(file.begin(), file.end(), file.begin(), [](unsigned char c) { return std::tolower(c); });
    static constexpr const char* kPrefixes[] = {"libshaderc", "shaderc", "libglslang", "glslang", "libspirv", "spirv"};
    return std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                       [&](const char* prefix) { return file.rfind(prefix, 0) == 0; });
}

// Callback of dl_iterate_phdr, where `data` is the set owned by ComputeContract. Objects without a
// name are skipped, since there is no path to read.
int CollectLoadedLibrary(dl_phdr_info* info, std::size_t, void* data) {
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0' && IsShaderCompilerLibrary(info->dlpi_name)) {
        static_cast<std::set<std::string>*>(data)->insert(info->dlpi_name);
    }
    // Zero continues the walk; another value would end it at this library.
    return 0;
}

std::string ComputeContract() {
    try {
        Dl_info info{};
        // Asks which file holds the shaderc entry point, so that file takes part in the contract
        // even if its name matches none of the prefixes.
        if (dladdr(reinterpret_cast<void*>(&shaderc_compile_into_spv), &info) == 0 || info.dli_fname == nullptr ||
            info.dli_fname[0] == '\0') {
            return {};
        }
        // A sorted set, so the order in which the libraries were loaded has no effect.
        std::set<std::string> loaded;
        dl_iterate_phdr(CollectLoadedLibrary, &loaded);
        std::vector<std::string> libraries{info.dli_fname};
        libraries.insert(libraries.end(), loaded.begin(), loaded.end());
        return BuildShadercCompilerContract(libraries);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

// A quick look at the size and the first word; ValidWords is the check that walks the
// instructions.
bool LooksLikeSpirvModule(std::span<const std::uint32_t> words) {
    return words.size() > 4 && words.front() == kSpirvMagic;
}

ShadercAudit ShadercCompilationAudit() {
    return {gShadercCalls.load(), gShadercNanoseconds.load()};
}

// The static is initialised once, even with several threads calling. Libraries loaded later do not
// change the text, and an empty result is kept as well.
const std::string& ShadercCompilerContract() {
    static const std::string contract = ComputeContract();
    return contract;
}

std::vector<std::uint32_t> CompileShadercSpirv(std::string_view source, SpirvStage stage, const char* name) {
    return Compile(source, stage, name, {}, kRendererCompile);
}

std::vector<std::uint32_t> CompilePassShaderSpirv(std::string_view source, SpirvStage stage, const char* name,
                                                  const ShaderDefines& defines) {
    return Compile(source, stage, name, defines, kPassCompile);
}

// Runs two different 64-bit hashes over the contents and adds the size, all in hexadecimal.
// Returns an empty string if the file cannot be opened or read, or has no bytes.
std::string ShaderLibraryFingerprint(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return {};
    }
    std::uint64_t fnv = 0xcbf29ce484222325ULL;
    std::uint64_t multiplicative = 0x100000001b3ULL;
    std::uint64_t size = 0;
    std::vector<char> chunk(65536);
    while (file) {
        file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        // The last read usually comes up short and puts the stream in a failed state, yet gcount
        // still tells how many bytes arrived, so the tail is hashed too.
        const auto got = static_cast<std::size_t>(file.gcount());
        for (std::size_t i = 0; i < got; ++i) {
            const auto byte = static_cast<unsigned char>(chunk[i]);
            fnv = (fnv ^ byte) * 0x100000001b3ULL;
            multiplicative = (multiplicative + byte) * 0x9e3779b185ebca87ULL;
        }
        size += got;
    }
    // A loop that ended without reaching the end of the file was stopped by a read error.
    if (!file.eof() || size == 0) {
        return {};
    }
    // Three numbers of up to 16 digits, two colons and the final zero take at most 51 characters.
    char text[64];
    std::snprintf(text, sizeof(text), "%llx:%llx:%llx", static_cast<unsigned long long>(fnv),
                  static_cast<unsigned long long>(multiplicative), static_cast<unsigned long long>(size));
    return text;
}

std::string BuildShadercCompilerContract(const std::vector<std::string>& libraries) {
    if (libraries.empty() || libraries.front().empty()) {
        return {};
    }
    // The entry point's library first, then the loaded ones in order, each path once.
    std::vector<std::string> paths;
    for (const auto& library : libraries) {
        if (std::find(paths.begin(), paths.end(), library) == paths.end()) {
            paths.push_back(library);
        }
    }
    // Sorted by content and without repeats: one library reached through two paths counts once,
    // and the paths themselves never enter the contract.
    std::set<std::string> fingerprints;
    for (const auto& path : paths) {
        std::string fingerprint = ShaderLibraryFingerprint(path);
        if (fingerprint.empty()) {
            // One unreadable library voids the whole contract, so a partial one is never returned.
            return {};
        }
        fingerprints.insert(std::move(fingerprint));
    }
    std::string contract = kContractOptions;
    for (const auto& fingerprint : fingerprints) {
        contract += "/" + fingerprint;
    }
    return contract;
}

}  // namespace Frelk::Renderer
