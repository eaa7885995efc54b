// The SPIR-V cache's acceptance rule over a buffer: a refused entry leaves the output alone; an accepted
// one holds words that pass ValidWords and is exactly what the cache would write for them.
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "frelk/wexor/shaders/SpirvCacheEntry.h"
#include "tests/frelk/wexor/shaders/support/ShaderPackFuzzDrivers.h"

namespace Frelk::Testing {
namespace {

std::uint64_t Get(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t byte = 0; byte < size; ++byte) {
        value |= static_cast<std::uint64_t>(bytes[offset + byte]) << (8 * byte);
    }
    return value;
}

}  // namespace

bool RunSpirvCacheEntryFuzzInput(const std::uint8_t* data, std::size_t size) {
    using Renderer::kSpirvCacheHeaderBytes;
    if (size == 0) {
        return false;
    }
    const std::uint8_t mode = data[0];
    std::vector<std::uint8_t> file(data + 1, data + size);
    const auto stage = static_cast<Renderer::SpirvStage>((mode >> 1) & 3);
    // The request is the identity and source the file's own header names, where they fit in the file.
    std::string identity;
    std::string source;
    if (file.size() >= kSpirvCacheHeaderBytes) {
        const std::uint64_t identityLength = Get(file, 12, 4);
        const std::uint64_t sourceLength = Get(file, 16, 4);
        if (identityLength + sourceLength <= file.size() - kSpirvCacheHeaderBytes) {
            const char* payload = reinterpret_cast<const char*>(file.data()) + kSpirvCacheHeaderBytes;
            identity.assign(payload, identityLength);
            source.assign(payload + identityLength, sourceLength);
        }
        if ((mode & 1) != 0) {
            const std::uint64_t checksum =
                Renderer::SpirvCacheChecksum(std::span<const std::uint8_t>(file).subspan(kSpirvCacheHeaderBytes));
            for (std::size_t byte = 0; byte < 8; ++byte) {
                file[32 + byte] = static_cast<std::uint8_t>(checksum >> (8 * byte));
            }
        }
    }
    const bool foreign = (mode & 8) != 0 && !identity.empty();
    if (foreign) {
        identity[0] = static_cast<char>(identity[0] ^ 1);
    }

    // ValidWords over the raw bytes never reads outside them.
    std::vector<std::uint32_t> raw(file.size() / 4);
    if (!raw.empty()) {
        std::memcpy(raw.data(), file.data(), raw.size() * 4);
    }
    static_cast<void>(Renderer::ValidWords(raw));

    std::vector<std::uint32_t> words{7};
    if (!Renderer::DecodeSpirvCacheEntry(file, identity, source, stage, words)) {
        if (words != std::vector<std::uint32_t>{7}) {
            std::abort();
        }
        return false;
    }
    const std::vector<std::uint8_t> payload = Renderer::EncodeSpirvCachePayload(identity, source, words);
    std::vector<std::uint8_t> written =
        Renderer::EncodeSpirvCacheHeader(stage, identity, source, payload, words.size());
    written.insert(written.end(), payload.begin(), payload.end());
    if (foreign || !Renderer::ValidWords(words) || written != file) {
        std::abort();
    }
    return true;
}

}  // namespace Frelk::Testing

#ifdef WEXOR_LIBFUZZER_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Frelk::Testing::RunSpirvCacheEntryFuzzInput(data, size);
    return 0;
}
#endif
