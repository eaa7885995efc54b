// libFuzzer entry for the water texture catalog parser: any text must come back as a catalog or as none,
// never as a crash, a hang or an exception; a catalog that parses is sorted, finds each of its entries,
// and parses again from its own lines to the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "frelk/backends/vulkan/PicaWaterTextureCatalog.h"

using Frelk::RendererDuomar::PicaWaterTextureCatalog;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<PicaWaterTextureCatalog> catalog = PicaWaterTextureCatalog::Parse(text);
    if (!catalog) {
        return 0;
    }
    std::string written = "kestrowe-water-textures 1\n";
    char line[64];
    for (std::size_t i = 0; i < catalog->entries.size(); ++i) {
        const PicaWaterTextureCatalog::Entry& entry = catalog->entries[i];
        if (i > 0) {
            const PicaWaterTextureCatalog::Entry& before = catalog->entries[i - 1];
            if (before.hash > entry.hash || (before.hash == entry.hash && before.sizeKey > entry.sizeKey)) {
                std::abort();
            }
        }
        if (!catalog->Find(entry.hash, entry.sizeKey)) {
            std::abort();
        }
        std::snprintf(line, sizeof(line), "%llx %u %u %u\n", static_cast<unsigned long long>(entry.hash),
                      entry.sizeKey >> 16, entry.sizeKey & 0xffffu, static_cast<unsigned>(entry.flags));
        written += line;
    }
    const std::optional<PicaWaterTextureCatalog> again = PicaWaterTextureCatalog::Parse(written);
    if (!again || again->entries != catalog->entries) {
        std::abort();
    }
    return 0;
}
