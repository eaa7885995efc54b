#pragma once
// The "SPVK" container in which precompiled SPIR-V travels inside the program: pass shaders keyed by
// their GLSL text, stage, ordered defines and variant, and PICA fragment programs keyed by the source
// identity of their generated GLSL. Entries are views into the pack's bytes, which must outlive them;
// only the define lists are allocated.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frelk/wexor/shader_artifacts/PassShaderArtifact.h"
#include "frelk/wexor/shader_artifacts/PicaShaderSourceIdentity.h"

namespace Frelk::Renderer {

enum SpirvPackEntryKind : std::uint32_t {
    kSpirvPackPicaFragment = 1,
    kSpirvPackPassShader = 2,
    kSpirvPackUnused = 3,  // accepted, selected by no consumer
};

struct SpirvPackEntry {
    std::uint32_t kind = 0;
    std::uint32_t stage = 0;
    std::uint32_t variant = 0;
    std::uint32_t flags = 0;  // bit 0 of a PICA fragment: the NRI variant
    RendererDuomar::PicaShaderSourceIdentity identity;
    std::string_view name;  // a pass shader's whole GLSL text
    std::vector<PassShaderDefineView> defines;
    std::span<const std::uint32_t> spirv;
};

// The entries of a pack, in table order. On any fault: no entries, and the message in `error` when it is
// not null; a valid pack without entries also answers none and leaves `error` alone. The SPIR-V words
// are not examined.
std::vector<SpirvPackEntry> ReadSpirvPack(std::span<const std::byte> pack, std::string* error);

}  // namespace Frelk::Renderer
