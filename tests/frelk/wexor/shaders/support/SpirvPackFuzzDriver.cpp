// The SPVK reader over a buffer: a refused pack gives no entries and one of the reader's six messages;
// an accepted one gives entries of a known kind whose views all lie inside the buffer, with 4-aligned
// words. Mode bit 0 writes the buffer's size into the header first, so a fuzzer reaches the entries.
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "frelk/wexor/shaders/SpirvPack.h"
#include "tests/frelk/wexor/shaders/support/ShaderPackFuzzDrivers.h"

namespace Frelk::Testing {
namespace {

bool Within(const void* view, std::size_t length, const std::byte* begin, std::size_t size) {
    const auto* at = static_cast<const std::byte*>(view);
    return length == 0 || (at >= begin && at <= begin + size && length <= static_cast<std::size_t>(begin + size - at));
}

}  // namespace

bool RunSpirvPackFuzzInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return false;
    }
    const std::uint8_t mode = data[0];
    const std::size_t length = size - 1;
    std::vector<std::uint32_t> storage((length + 3) / 4);  // 4-aligned, as the built-in arrays are
    auto* pack = reinterpret_cast<std::byte*>(storage.data());
    if (length > 0) {
        std::memcpy(pack, data + 1, length);
    }
    if ((mode & 1) != 0 && length >= 16) {
        const auto total = static_cast<std::uint32_t>(length);
        std::memcpy(pack + 12, &total, 4);
    }
    std::string error;
    const std::vector<Renderer::SpirvPackEntry> entries = Renderer::ReadSpirvPack({pack, length}, &error);
    if (!error.empty()) {
        static const char* const kMessages[] = {
            "SPIR-V pack is truncated or unaligned",      "not a SPIR-V pack of this version",
            "SPIR-V pack size does not match its header", "unknown SPIR-V pack entry kind",
            "SPIR-V pack entry exceeds the pack",         "SPIR-V pack define exceeds the pack"};
        bool known = false;
        for (const char* message : kMessages) {
            known = known || error == message;
        }
        if (!known || !entries.empty()) {
            std::abort();
        }
        return false;
    }
    for (const Renderer::SpirvPackEntry& entry : entries) {
        bool sound = entry.kind >= 1 && entry.kind <= 3 && Within(entry.name.data(), entry.name.size(), pack, length) &&
                     Within(entry.spirv.data(), entry.spirv.size_bytes(), pack, length) &&
                     reinterpret_cast<std::uintptr_t>(entry.spirv.data()) % 4 == 0;
        for (const auto& [name, value] : entry.defines) {
            sound = sound && Within(name.data(), name.size(), pack, length) &&
                    Within(value.data(), value.size(), pack, length);
        }
        if (!sound) {
            std::abort();
        }
        // Reading every viewed byte lets the address sanitizer catch a view the checks above missed.
        volatile std::uint32_t sum = 0;
        for (const std::uint32_t word : entry.spirv) {
            sum = sum + word;
        }
    }
    return true;
}

}  // namespace Frelk::Testing

#ifdef WEXOR_LIBFUZZER_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Frelk::Testing::RunSpirvPackFuzzInput(data, size);
    return 0;
}
#endif
