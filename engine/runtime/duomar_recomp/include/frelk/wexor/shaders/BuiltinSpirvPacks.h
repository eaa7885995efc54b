#pragma once
// The bytes of the six built-in SPIR-V packs, defined by the generated sources of
// wexor_builtin_spirv_packs (cmake/EmbedFile.cmake writes the same declarations). Each array is 4-aligned
// so its SPIR-V words are read in place.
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
