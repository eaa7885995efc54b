/*
 * Fills a texture binding's two identities in place, payload first because the base level may
 * reuse its hash.
 */
#include "runtime/pica/plan/WexorPicaTextureContentIdentity.h"

#include <span>

#include "runtime/guest/common/ErrorText.h"
#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"

namespace WexorNativeGame {

bool ResolveWexorPicaTextureContentIdentity(WexorPicaVulkanTextureBinding& binding, std::string* error) {
    const std::vector<std::uint8_t>& bytes = binding.Bytes();
    if (bytes.empty()) {
        return Fail(error, "native PICA texture identity has no payload");
    }
    // The empty-payload check comes first, so a binding with copy references still needs bytes to
    // succeed.
    if (!binding.copyReferences.empty()) {
        binding.contentIdentity = 0;
        binding.contentIdentityValid = false;
        binding.baseLevelIdentity = 0;
        binding.baseLevelIdentityValid = false;
        return true;
    }
    // A valid flag is taken at its word, so code that changes the bytes must clear both flags to
    // get new hashes.
    if (!binding.contentIdentityValid) {
        binding.contentIdentity = HashWexorPicaCanonicalBytes(bytes);
        binding.contentIdentityValid = true;
    }
    const std::optional<std::uint64_t> base_size = WexorPicaTextureMipLevelByteSize(binding.state, 0);
    if (!base_size || *base_size > bytes.size()) {
        return Fail(error, "native PICA texture base mip is truncated");
    }
    // With a 1024-byte base level, a 1360-byte payload has its first 1024 bytes hashed separately,
    // while a 1024-byte payload reuses the identity above.
    if (!binding.baseLevelIdentityValid) {
        binding.baseLevelIdentity =
            *base_size == bytes.size()
                ? binding.contentIdentity
                : HashWexorPicaCanonicalBytes(std::span(bytes.data(), static_cast<std::size_t>(*base_size)));
        binding.baseLevelIdentityValid = true;
    }
    return true;
}

}  // namespace WexorNativeGame
