// A 16 MiB save written in 4 KiB requests, as a game writes it, then committed once: the cost of the
// save archive's working copy per written byte, which must not grow with the file's size.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "runtime/services/fs/FsSaveArchive.h"
#include "runtime/services/fs/FsSaveFile.h"

namespace {

namespace fs = std::filesystem;
using WexorNativeGame::FsSaveArchive;
using WexorNativeGame::FsSaveChange;

constexpr std::size_t kRequest = 4096;
constexpr std::size_t kSave = std::size_t{16} << 20;

void BM_SaveWrittenIn4KiBRequests(benchmark::State& state) {
    std::string pattern = (fs::temp_directory_path() / "wexor-save-bench-XXXXXX").string();
    const fs::path root = ::mkdtemp(pattern.data());
    auto archive = std::make_shared<FsSaveArchive>(root, std::uint64_t{128} << 20);
    archive->PrepareRoot();
    std::uint64_t size = 0;
    if (archive->OpenFile("bench.sav", true, nullptr, &size) != WexorNativeGame::FsSaveResult::Ok) {
        state.SkipWithError("cannot create the save");
        return;
    }
    const std::vector<std::uint8_t> request(kRequest, 0x5A);
    for (auto _ : state) {
        const std::shared_ptr<WexorNativeGame::FsSaveFile> file = archive->File(root / "bench.sav");
        for (std::size_t offset = 0; offset < kSave; offset += kRequest) {
            if (file->Write(offset, request, &size) != FsSaveChange::Ok) {
                state.SkipWithError("write failed");
                return;
            }
        }
        if (!file->Commit()) {
            state.SkipWithError("commit failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSave));
    std::error_code ignored;
    fs::remove_all(root, ignored);
}
BENCHMARK(BM_SaveWrittenIn4KiBRequests)->Unit(benchmark::kMillisecond);

}  // namespace
