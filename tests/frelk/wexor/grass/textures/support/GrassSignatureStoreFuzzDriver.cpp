// The signature store reader's properties over arbitrary bytes.

#include "tests/frelk/wexor/grass/textures/support/GrassSignatureStoreFuzzDriver.h"

#include <cstring>
#include <sstream>

#include "frelk/wexor/grass/textures/GrassTextureSignature.h"

namespace Frelk::Wexor {

// Runs the bytes through the reader and checks the record count, the end flag and the write-back
// of each record, in that order. The first mismatch comes back as text; the libFuzzer entry below
// turns any text into an abort, which the fuzzer reports as a crash.
std::string RunGrassSignatureStoreFuzzInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::istringstream in(bytes, std::ios::binary);
    const GrassTextureSignatureRecords read = ReadGrassTextureSignatureRecords(in);

    // The leading whole records with the right magic, counted here independently of the reader.
    std::size_t whole = 0;
    // The size test comes first, so memcmp never reads past the input, even when it is empty.
    while ((whole + 1) * kGrassTextureSignatureRecordBytes <= size &&
           std::memcmp(data + whole * kGrassTextureSignatureRecordBytes, "GTS1", 4) == 0) {
        ++whole;
    }
    if (read.records.size() != whole) {
        return "kept " + std::to_string(read.records.size()) + " records of " + std::to_string(whole);
    }
    // A cut-off or foreign tail leaves bytes over, so the flag must be false; empty input gives 0
    // == 0 and must end cleanly.
    if (read.endedCleanly != (whole * kGrassTextureSignatureRecordBytes == size)) {
        return "wrong end state after " + std::to_string(whole) + " records";
    }
    // The counts matched above, so index i is valid in read.records too.
    for (std::size_t i = 0; i < whole; ++i) {
        std::ostringstream out(std::ios::binary);
        WriteGrassTextureSignature(out, read.records[i].first, read.records[i].second);
        if (out.str() != bytes.substr(i * kGrassTextureSignatureRecordBytes, kGrassTextureSignatureRecordBytes)) {
            return "record " + std::to_string(i) + " does not write back as read";
        }
    }
    return {};
}

}  // namespace Frelk::Wexor

#ifdef WEXOR_LIBFUZZER_ENTRY
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string violation = Frelk::Wexor::WEXOR_LIBFUZZER_ENTRY(data, size);
    if (!violation.empty()) {
        std::fprintf(stderr, "signature store property broken: %s\n", violation.c_str());
        std::abort();
    }
    return 0;
}
#endif
