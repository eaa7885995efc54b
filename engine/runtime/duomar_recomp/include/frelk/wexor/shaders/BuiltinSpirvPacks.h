#pragma once
// The bytes of the six built-in SPIR-V packs, defined by the generated sources of one pack object library
// (wexor_add_spirv_packs in frelk/wexor/shaders/CMakeLists.txt; cmake/EmbedFile.cmake writes the same
// declarations): the product's wexor_builtin_spirv_packs unless a program links a set of its own. Each
// array is 4-aligned so its SPIR-V words are read in place.
#include <cstddef>
#include <span>

namespace Frelk::Renderer::BuiltinSpirvPacks {

extern const unsigned char PassPack[];
extern const std::size_t PassPackSize;
extern const unsigned char CasterPack[];
extern const std::size_t CasterPackSize;
extern const unsigned char NativePack[];
extern const std::size_t NativePackSize;
extern const unsigned char TemporalPack[];
extern const std::size_t TemporalPackSize;
extern const unsigned char ToonPack[];
extern const std::size_t ToonPackSize;
extern const unsigned char UberPack[];
extern const std::size_t UberPackSize;

inline std::span<const std::byte> Bytes(const unsigned char* pack, std::size_t size) {
    return {reinterpret_cast<const std::byte*>(pack), size};
}

}  // namespace Frelk::Renderer::BuiltinSpirvPacks
