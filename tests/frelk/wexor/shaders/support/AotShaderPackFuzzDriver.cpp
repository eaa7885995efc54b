// The AOT shader pack's checks over a buffer: a refusal leaves the pack empty with one of the loader's
// messages; an accepted pack answers every entry of its table with the entry's words.
#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "frelk/wexor/shaders/PicaAotShaderPack.h"
#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "tests/frelk/wexor/shaders/support/ShaderPackFuzzDrivers.h"

namespace Frelk::Testing {
namespace {

// Byte sizes of the header and of one table record. The header holds the entry count at 16. A
// record holds the stage at 0, three identity values at 8, 16 and 24, the word count at 32, the
// body's offset at 40 and its checksum at 48, so it ends at 56.
constexpr std::size_t kHeader = 24;
constexpr std::size_t kEntry = 56;

// Reads little-endian whatever the host: bytes 34 12 give 0x1234. There is no bounds check, so
// callers must know that the range lies inside the buffer.
std::uint64_t Get(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t byte = 0; byte < size; ++byte) {
        value |= static_cast<std::uint64_t>(bytes[offset + byte]) << (8 * byte);
    }
    return value;
}

// The entries whose record lies inside the file, at most as many as the header names.
std::size_t RecordsInside(const std::vector<std::uint8_t>& bytes) {
    // Must come first: a shorter file has no complete header to read, and the subtraction below
    // would wrap.
    if (bytes.size() < kHeader) {
        return 0;
    }
    // With 146 bytes and a count of 5, (146 - 24) / 56 = 2 records fit, so the answer is 2.
    return std::min<std::uint64_t>(Get(bytes, 16, 4), (bytes.size() - kHeader) / kEntry);
}

// Rewrites the stored checksums to match the bodies, so that edited bytes aren't refused for their
// checksum alone and can reach the other checks.
void RepairChecksums(std::vector<std::uint8_t>& bytes) {
    for (std::size_t entry = 0; entry < RecordsInside(bytes); ++entry) {
        const std::size_t record = kHeader + kEntry * entry;
        const std::uint64_t words = Get(bytes, record + 32, 4);
        const std::uint64_t offset = Get(bytes, record + 40, 8);
        // The offset is tested first so the subtraction can't wrap. The word count comes from four
        // bytes, so multiplying it by 4 can't overflow 64 bits.
        if (offset <= bytes.size() && words * 4 <= bytes.size() - offset) {
            const std::uint64_t checksum = WexorNativeGame::HashWexorPicaCanonicalBytes(
                std::span<const std::uint8_t>(bytes.data() + offset, words * 4));
            for (std::size_t byte = 0; byte < 8; ++byte) {
                bytes[record + 48 + byte] = static_cast<std::uint8_t>(checksum >> (8 * byte));
            }
        }
    }
}

// Matches whole messages, so a message reworded in the loader must be changed here too, or the
// driver aborts on that refusal.
bool KnownRefusal(const std::string& error) {
    for (const char* known :
         {"PICA AOT shader pack size is invalid", "PICA AOT shader pack magic is invalid",
          "PICA AOT shader pack header is invalid", "PICA AOT shader pack is not word aligned",
          "PICA AOT shader pack word decode failed", "PICA AOT shader pack entry is invalid",
          "PICA AOT shader binary checksum is invalid", "PICA AOT shader pack has duplicate entries"}) {
        if (error == known) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The first byte is a switch and the rest is the pack: bit 0 asks for repaired checksums. Returns
// whether the pack was accepted; a broken promise aborts, which a fuzzer reports as a crash.
bool RunAotShaderPackFuzzInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return false;
    }
    std::vector<std::uint8_t> file(data + 1, data + size);
    if ((data[0] & 1) != 0) {
        RepairChecksums(file);
    }
    Wexor::PicaAotShaderPack pack;
    std::string error;
    if (!pack.Parse(file, &error)) {
        if (pack.Loaded() || pack.EntryCount() != 0 || pack.DescriptorSchemaVersion() != 0 || !KnownRefusal(error)) {
            std::abort();
        }
        return false;
    }
    // The path must be empty because the pack came from memory, and the count must equal the
    // header's, so no entry was dropped.
    if (!pack.Loaded() || pack.DescriptorSchemaVersion() == 0 || !pack.Path().empty() ||
        pack.EntryCount() != Get(file, 16, 4)) {
        std::abort();
    }
    for (std::size_t entry = 0; entry < RecordsInside(file); ++entry) {
        const std::size_t record = kHeader + kEntry * entry;
        const auto stage = static_cast<Wexor::PicaAotShaderStage>(Get(file, record, 4));
        const Wexor::PicaAotShaderSourceIdentity identity{Get(file, record + 8, 8), Get(file, record + 16, 8),
                                                          Get(file, record + 24, 8)};
        const std::span<const std::uint32_t> words = pack.Find(stage, identity);
        // Compares the length with the table and the first word with the SPIR-V magic number.
        if (words.size() != Get(file, record + 32, 4) || words.front() != 0x07230203) {
            std::abort();
        }
    }
    return true;
}

}  // namespace Frelk::Testing

#ifdef WEXOR_LIBFUZZER_ENTRY
// The verdict is ignored because a refusal is a normal outcome; only an abort or crash counts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Frelk::Testing::RunAotShaderPackFuzzInput(data, size);
    return 0;
}
#endif
