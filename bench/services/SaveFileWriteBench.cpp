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

// A new save in a folder already holding the game's `range(0)` saves: the room check and the create must
// cost the same however many saves the folder holds.
void BM_CreateFileBesideSaves(benchmark::State& state) {
    std::string pattern = (fs::temp_directory_path() / "wexor-save-bench-XXXXXX").string();
    const fs::path root = ::mkdtemp(pattern.data());
    auto archive = std::make_shared<FsSaveArchive>(root, std::uint64_t{1} << 30);
    archive->PrepareRoot();
    for (std::int64_t k = 0; k < state.range(0); ++k) {
        if (archive->CreateFile("held" + std::to_string(k) + ".sav", 64) != WexorNativeGame::FsSaveResult::Ok) {
            state.SkipWithError("cannot create the folder's saves");
            return;
        }
    }
    std::uint64_t made = 0;
    for (auto _ : state) {
        const fs::path name = "new" + std::to_string(made++) + ".sav";
        if (archive->CreateFile(name, 64) != WexorNativeGame::FsSaveResult::Ok) {
            state.SkipWithError("create failed");
            return;
        }
        state.PauseTiming();
        archive->DeleteFile(name);
        state.ResumeTiming();
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
}
BENCHMARK(BM_CreateFileBesideSaves)->Arg(0)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
