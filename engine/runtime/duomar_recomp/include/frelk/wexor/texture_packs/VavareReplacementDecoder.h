#pragma once
// Turns one replacement file of a texture pack into an immutable RGBA8 image. The texture-pack worker
// calls it for replacements, material maps and images the material editor opens; it runs without the
// runtime's lock. Before anything is decoded the header is probed and the image must fit the texture
// memory budget: ordinary textures leave the last 64 MiB of the decoded budget to interface textures, and
// every image must leave 128 MiB of the available memory free beyond twice its decoded size. Either a
// complete image comes back or a std::runtime_error with the reason; nothing is kept between calls.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>

#include "frelk/wexor/texture_packs/TextureBudget.h"
#include "frelk/wexor/texture_packs/VavareTexturePackRecords.h"

namespace Wexor::Renderer {

// Where the decoder reads the budget and asks whether a hash is an interface texture's. The process-wide
// figures by default; tests and the fuzzer inject their own.
struct VavareDecodeLimits {
    const SolvaneFrontend::TextureBudgetState* budget = nullptr;  // null: TextureBudgetConfiguration()
    std::function<bool(std::uint64_t hash)> isInterface;          // empty: SolvaneFrontend::IsInterfaceTexture
};

// Reads `texture.path` (at most the decoded budget's bytes, never more than 2147483647) and decodes it.
std::shared_ptr<const VavareTextureReplacement> DecodeReplacement(const IndexedTexture& texture, std::uint64_t hash,
                                                                  std::uint64_t generation,
                                                                  const VavareDecodeLimits& limits = {});

// The same from bytes already read; `texture.path` only names the source in the image and in messages.
std::shared_ptr<const VavareTextureReplacement> DecodeReplacementBytes(std::span<const std::uint8_t> file,
                                                                       const IndexedTexture& texture,
                                                                       std::uint64_t hash, std::uint64_t generation,
                                                                       const VavareDecodeLimits& limits = {});

}  // namespace Wexor::Renderer
