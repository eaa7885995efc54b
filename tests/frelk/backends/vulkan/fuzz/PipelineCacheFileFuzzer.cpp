// libFuzzer entry for the pipeline cache file loader: any file bytes must load as a payload or as
// nothing, never as a crash, a hang or an exception. The expected device is taken from the input's own
// header bytes when it has them, so the checksum and size paths are reached, not only the device check.
// A payload that loads must be what the file holds after its header, and must come back unchanged through
// a store and a second load. The input is then tried once more with its magic, version, size and checksum
// fields made right: that file must load.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/PipelineCacheFile.h"
#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"

namespace {

// One folder per process, removed when the run ends.
struct ScratchFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("pipeline_cache_fuzz_" + std::to_string(getpid()));
    ScratchFolder() { std::filesystem::create_directories(path); }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

std::filesystem::path Scratch(const char* name) {
    static const ScratchFolder folder;
    return folder.path / name;
}

std::uint32_t U32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

void Put64(std::uint8_t* out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void Write(const std::filesystem::path& file, const std::uint8_t* data, std::size_t size) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

int LoadAndCheck(const std::uint8_t* data, std::size_t size, bool mustLoad);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    LoadAndCheck(data, size, false);
    if (size > Frelk::RendererDuomar::kPipelineCacheFileHeaderBytes) {
        std::vector<std::uint8_t> fixed(data, data + size);
        std::memcpy(fixed.data(), "PVXW", 4);
        fixed[4] = 2;
        fixed[5] = fixed[6] = fixed[7] = 0;
        const std::size_t payload = size - Frelk::RendererDuomar::kPipelineCacheFileHeaderBytes;
        Put64(fixed.data() + 40, payload);
        Put64(fixed.data() + 48, WexorNativeGame::HashWexorPicaSnapshotBytes(
                                     {fixed.data() + Frelk::RendererDuomar::kPipelineCacheFileHeaderBytes, payload}));
        LoadAndCheck(fixed.data(), fixed.size(), true);
    }
    return 0;
}

namespace {

int LoadAndCheck(const std::uint8_t* data, std::size_t size, bool mustLoad) {
    using namespace Frelk::RendererDuomar;
    const std::filesystem::path file = Scratch("input.bin");
    Write(file, data, size);

    VulkanPipelineCacheHeader expected;
    if (size >= 40) {
        expected = {U32(data + 8), U32(data + 12), U32(data + 16), U32(data + 20), {}};
        std::copy(data + 24, data + 40, expected.pipelineCacheUuid.begin());
    }
    constexpr std::uint64_t kLimit = 1 << 16;
    std::vector<std::uint8_t> payload;
    if (!LoadPipelineCacheData(file, expected, payload, kLimit)) {
        if (!payload.empty() || (mustLoad && size - kPipelineCacheFileHeaderBytes <= kLimit)) {
            std::abort();
        }
        return 0;
    }
    if (size <= kPipelineCacheFileHeaderBytes || payload.size() != size - kPipelineCacheFileHeaderBytes ||
        !std::equal(payload.begin(), payload.end(), data + kPipelineCacheFileHeaderBytes)) {
        std::abort();
    }
    const std::filesystem::path stored = Scratch("stored.bin");
    std::vector<std::uint8_t> again;
    if (!StorePipelineCacheData(stored, expected, payload, nullptr, kLimit) ||
        !LoadPipelineCacheData(stored, expected, again, kLimit) || again != payload) {
        std::abort();
    }
    return 0;
}

}  // namespace
