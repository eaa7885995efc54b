// Cost of the HD font runtime on the paths the game drives every frame:
// - ObserveBlit runs for every glyph the game blits: 200 blits of glyphs of a 100 KB native font onto one
//   256 × 256 text surface (the font data verified once, then by its write generation) must stay under 1%
//   of a 60 Hz frame; "percent_of_60hz_frame" gives that share;
// - Resolve runs for every captured A4 texture: a Resolve that reuses the surface's output must cost under
//   1/20 of one that rebuilds it, at 256 × 256 with scale 4 and those 200 glyphs; "ratio" (reuse over
//   rebuild) must stay under 0.05.
// The pack is written with libzip into a temporary folder and loaded as the window session loads it.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "game/ui/render/NativeHdFontRuntime.h"
#include "game/ui/render/NativeHdFontTexture.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/pica/decoding/WexorPicaTextureState.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "runtime/pica/submission/WexorPicaResourceSnapshot.h"
#include "tests/game/ui/support/HdFontPackFiles.h"
#include "tests/game/ui/support/VglTestFont.h"

namespace {

using wexor::recomp::a32::GuestState;
using WexorNativeGame::NativeA32Memory;
using WexorNativeGame::NativeHdFontRuntime;
using Bytes = std::vector<std::uint8_t>;

constexpr double kFrameNanoseconds = 1e9 / 60.0;
constexpr std::uint32_t kBlits = 200;
constexpr std::uint32_t kSurfaceSize = 256;
constexpr std::uint32_t kHeapBase = 0x08000000;
constexpr std::uint32_t kHeapSize = 0x00400000;
constexpr std::uint32_t kPhysical = 0x20000000;
constexpr std::uint32_t kFontObject = kHeapBase;
constexpr std::uint32_t kDrawer = kHeapBase + 0x100;
constexpr std::uint32_t kStack = kHeapBase + 0x100000;
constexpr std::uint32_t kFontData = kHeapBase + 0x1000;
constexpr std::uint32_t kSurface = kHeapBase + 0x200000;

// 2,500 characters over as many 8 × 8 glyphs: 16 + 8 × 2,500 + 2,500 × 32 = 100,016 bytes.
wexor::test::VglTestFont HundredKilobyteFont(std::uint8_t cell) {
    constexpr std::uint16_t kGlyphs = 2500;
    wexor::test::VglTestFont font;
    font.required_code = 0x20;
    font.cell_width = cell;
    font.cell_height = cell;
    const std::size_t pixels = std::size_t{cell} * cell;
    for (std::uint16_t i = 0; i < kGlyphs; ++i) {
        font.codes.push_back(static_cast<std::uint16_t>(0x20 + i));
        font.glyph_indices.push_back(i);
        Bytes glyph(pixels);
        for (std::size_t p = 0; p < pixels; ++p) {
            // The same shape at both sizes: the pixel of the 8 × 8 cell it enlarges.
            const std::size_t x = (p % cell) * 8 / cell;
            const std::size_t y = (p / cell) * 8 / cell;
            glyph[p] = static_cast<std::uint8_t>((i * 7 + x * 3 + y * 5) % 16);
        }
        font.glyphs.push_back(std::move(glyph));
    }
    return font;
}

// Guest memory with the font, its object, the text drawer and the surface, all in one heap; the surface
// holds the 200 glyphs the benchmark blits, on a grid of 8 × 8 cells.
struct HdFontScene {
    std::filesystem::path dir;
    Bytes font;
    NativeA32Memory memory;
    NativeHdFontRuntime runtime;
    Bytes surface;
    std::vector<GuestState> blits;

    HdFontScene() {
        std::string pattern = (std::filesystem::temp_directory_path() / "wexor-hdfont-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir = pattern;
        font = wexor::test::WriteVgl(HundredKilobyteFont(8));
        const nlohmann::json manifest = {
            {"format", "wexor_vgl_coverage_v1"},
            {"fonts", {{{"style", "bold"}, {"native_file", "native.vgl"}, {"coverage_file", "hd.vgl"}}}}};
        const std::string text = manifest.dump();
        const wexor::test::PackEntries entries = {{"manifest.json", Bytes(text.begin(), text.end())},
                                                  {"native.vgl", font},
                                                  {"hd.vgl", wexor::test::WriteVgl(HundredKilobyteFont(32))}};
        const auto pack = dir / "font_coverage.zip";
        std::string error;
        const std::string bold = "bold";
        if (!wexor::test::WriteHdFontPack(pack, entries) || !runtime.Load(pack, &error, &bold)) std::abort();
        runtime.SetOutputHeight(1080);

        if (!memory.MapRegion({"heap", kHeapBase, kHeapSize, true, false, {}})) std::abort();
        Write32(kFontObject + 4, kFontData);
        Write32(kDrawer + 16, kFontObject);
        Write32(kDrawer + 20, kFontObject);
        if (!memory.WriteBytes(kFontData, font)) std::abort();

        const wexor::test::VglTestFont layout = HundredKilobyteFont(8);
        surface.assign(kSurfaceSize * kSurfaceSize / 2, 0);
        for (std::uint32_t i = 0; i < kBlits; ++i) {
            const std::uint32_t x = (i % 32) * 8;
            const std::uint32_t y = (i / 32) * 8;
            const std::uint32_t offset = layout.GlyphOffset(static_cast<std::uint16_t>(i * 11));
            for (std::uint32_t p = 0; p < 64; ++p) {
                const std::uint8_t byte = font[offset + p / 2];
                WexorNativeGame::WriteA4Pixel(surface, kSurfaceSize, x + p % 8, y + p / 8,
                                              p % 2 == 0 ? byte >> 4 : byte & 0x0F);
            }
            GuestState guest{};
            guest.r[0] = kDrawer;
            guest.r[1] = kSurface;
            guest.r[2] = kSurfaceSize;
            guest.r[3] = kSurfaceSize;
            guest.r[13] = kStack + i * 20;
            const std::uint32_t arguments[] = {kFontData + offset, 8, 8, x, y};
            for (std::uint32_t a = 0; a < 5; ++a) {
                Write32(kStack + i * 20 + a * 4, arguments[a]);
            }
            blits.push_back(guest);
        }
        if (!memory.WriteBytes(kSurface, surface)) std::abort();
    }
    ~HdFontScene() { std::filesystem::remove_all(dir); }

    void Write32(std::uint32_t address, std::uint32_t value) {
        if (!memory.Write32(address, value)) std::abort();
    }
    void BlitAll() {
        for (const GuestState& guest : blits) {
            runtime.ObserveBlit(guest, memory);
        }
    }
};

void BM_HdFontBlitsPerFrame(benchmark::State& state) {
    HdFontScene scene;
    scene.BlitAll();  // the first frame verifies the font data against the pack
    if (scene.runtime.Surfaces().at(kSurface).placements.size() != kBlits) std::abort();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        scene.BlitAll();
        benchmark::ClobberMemory();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (scene.runtime.Surfaces().at(kSurface).placements.size() != kBlits) std::abort();
    const double nanoseconds = seconds / static_cast<double>(state.iterations()) * 1e9;
    state.counters["frame_ns"] = nanoseconds;
    state.counters["percent_of_60hz_frame"] = 100.0 * nanoseconds / kFrameNanoseconds;
}
BENCHMARK(BM_HdFontBlitsPerFrame);

// Each iteration times 64 Resolves that reuse the output and one that rebuilds it (one pixel outside every
// glyph cell toggled, so the bytes differ and every placement stays intact).
void BM_HdFontResolveReuseAgainstRebuild(benchmark::State& state) {
    using namespace WexorNativeGame;
    constexpr int kReuses = 64;
    HdFontScene scene;
    scene.BlitAll();
    const WexorPicaPhysicalMemoryView view(scene.memory, {{kPhysical, kHeapBase, kHeapSize}});
    WexorPicaTextureState texture;
    texture.format = WexorPicaTextureFormat::A4;
    texture.width = kSurfaceSize;
    texture.height = kSurfaceSize;
    texture.physical_address = kPhysical + (kSurface - kHeapBase);
    Bytes toggled = scene.surface;
    WriteA4Pixel(toggled, kSurfaceSize, 255, 255, 1);
    const auto sources =
        std::array{std::make_shared<const Bytes>(scene.surface), std::make_shared<const Bytes>(toggled)};
    std::size_t current = 0;
    WexorPicaResourceSnapshot snapshot;
    const auto resolve = [&](std::size_t source) {
        snapshot = WexorPicaResourceSnapshot{};
        snapshot.kind = WexorPicaResourceKind::Texture;
        snapshot.physical_address = texture.physical_address;
        snapshot.shared_bytes = sources[source];
        scene.runtime.Resolve(view, texture, snapshot);
        if (!snapshot.payload_dimensions_valid || snapshot.payload_width != 1024) std::abort();
    };
    resolve(current);
    double reuseSeconds = 0;
    double rebuildSeconds = 0;
    const std::uint64_t rebuildsBefore = scene.runtime.Stats().atlas_rebuilds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kReuses; ++i) {
            resolve(current);
        }
        const auto middle = std::chrono::steady_clock::now();
        current ^= 1;
        resolve(current);
        const auto end = std::chrono::steady_clock::now();
        reuseSeconds += std::chrono::duration<double>(middle - start).count() / kReuses;
        rebuildSeconds += std::chrono::duration<double>(end - middle).count();
    }
    if (scene.runtime.Stats().atlas_rebuilds - rebuildsBefore != state.iterations()) std::abort();
    const double iterations = static_cast<double>(state.iterations());
    state.counters["reuse_ns"] = reuseSeconds / iterations * 1e9;
    state.counters["rebuild_ns"] = rebuildSeconds / iterations * 1e9;
    state.counters["ratio"] = reuseSeconds / rebuildSeconds;
}
BENCHMARK(BM_HdFontResolveReuseAgainstRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace
