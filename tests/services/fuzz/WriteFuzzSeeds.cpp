// Writes the seed inputs of the state and DSP fuzz targets into the folder given: documents the restores
// accept (the compact fixture process's memory and process documents, the services' seed document) and
// DSP inputs with buffers queued, so mutations start from inputs that get past the decoders. Built only
// with the fuzz targets; the build runs it before they do.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/guest/process/support/StateRestoreFuzzDriver.h"
#include "tests/services/dsp/support/DspFrameFuzzDriver.h"
#include "tests/services/kernel/support/HostStateFuzzDriver.h"

namespace {

bool Write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "cannot write fuzz seed %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argc > 0 ? argv[0] : "write_fuzz_seeds");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::vector<std::vector<std::uint8_t>> guest = state_fuzz::StateRestoreSeedInputs();
    std::vector<std::uint8_t> services{2};  // the entry's selector of the services restore
    const std::vector<std::uint8_t> document = host_state_fuzz::SeedDocument();
    services.insert(services.end(), document.begin(), document.end());
    const bool written = Write(folder / "state_memory.bin", guest.at(0)) &&
                         Write(folder / "state_process.bin", guest.at(1)) &&
                         Write(folder / "state_services.bin", services) &&
                         Write(folder / "dsp_queued_buffers.bin", DspTest::DspQueuedBuffersInput({1, 2, 3, 4})) &&
                         Write(folder / "dsp_equal_buffer_ids.bin", DspTest::DspQueuedBuffersInput({1, 7, 7, 7}));
    return written ? 0 : 1;
}
