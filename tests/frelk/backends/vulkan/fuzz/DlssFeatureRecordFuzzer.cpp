// libFuzzer entry for the DLSS feature record reader: any text must come back as a record or as none,
// never as a crash, a hang or an exception; a record that reads back is one the writer reproduces.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "frelk/backends/vulkan/DlssFeatureRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    const std::optional<Frelk::DlssFeatureRecord> record = Frelk::ParseDlssFeatureRecord(stream);
    if (record) {
        std::istringstream written(Frelk::FormatDlssFeatureRecord(*record));
        if (Frelk::ParseDlssFeatureRecord(written) != record) {
            std::abort();
        }
    }
    return 0;
}
