#pragma once
// Writes "SPVK" packs, the container the program's built-in SPIR-V travels in, laid out as the built-in
// packs are: the data regions follow the entry table, every string is padded with zero bytes to a
// multiple of 4, identical strings (source texts, define names and values) and identical SPIR-V bodies
// are stored once, an entry without defines has defines offset and count 0, and an empty name points at
// the first byte after the table. Used by the build-time pack step and by the tests; the product only
// reads packs (frelk/wexor/shaders/SpirvPack.h).
// Refuses (std::invalid_argument) an entry kind outside 1..3, and (std::length_error) a pack that would
// not fit the format's 32-bit offsets.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "frelk/wexor/shader_artifacts/PicaShaderSourceIdentity.h"
#include "frelk/wexor/shaders/ShadercCompilation.h"

namespace Frelk::Tools {

struct SpirvPackWriterEntry {
    std::uint32_t kind = 0;  // 1 PICA fragment, 2 pass shader, 3 selected by no consumer
    std::uint32_t stage = 0;
    std::uint32_t variant = 0;
    std::uint32_t flags = 0;
    RendererDuomar::PicaShaderSourceIdentity identity;
    std::string name;  // a pass shader's whole GLSL text
    Renderer::ShaderDefines defines;
    std::vector<std::uint32_t> spirv;
};

std::vector<std::uint8_t> WriteSpirvPack(std::span<const SpirvPackWriterEntry> entries);

// Writes the bytes through a temporary sibling renamed over `path` (the renderer's cache-file writer), so
// a failed or cut build step never leaves half a pack; false with a message naming the file on failure.
bool WriteSpirvPackFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, std::string* error);

}  // namespace Frelk::Tools
