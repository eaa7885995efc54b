// The lighting probe's work against the frames it runs in, ratios taken in the same run:
// - one frame capture on a dense play state (12 lists of 255 actors, among them particle fires of kinds
//   153 and 374 with 100 records each, 32 light nodes, 64 water boxes, two loaded rooms of a static
//   emitter catalog): "percent_of_30hz_frame" must stay under 1;
// - 2,000 draw bindings: "percent_of_60hz_frame" must stay under 1;
// - a hooked entry at a PC the probe ignores, against an empty virtual call: "ratio_to_empty_call" must
//   stay within 2.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "game/environment/probe/NativeA32LightingProbe.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using WexorNativeGame::NativeA32LightingProbe;
using WexorTestSupport::GuestImageBuilder;
using Clock = std::chrono::steady_clock;

// Divides the time since start by the loop's iteration count, so the result means something only
// when it is taken straight after the loop, before any checks. A run without iterations gives 0
// instead of a division by zero.
double NanosecondsPerIteration(Clock::time_point start, std::int64_t iterations) {
    const double nanoseconds = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    return iterations > 0 ? nanoseconds / static_cast<double>(iterations) : 0.0;
}

// Builds the guest play state and the catalog file that the capture and draw benchmarks share. The
// play state comes first because the later steps write at offsets from its address or link their
// records into it. The catalog is named through the process environment, so only one scene should
// be alive at a time.
struct DenseScene {
    DenseScene() {
        play = image.BuildPlayState({});
        // Scene 0x52 is 82 in decimal, the scene number AddCatalogRooms writes into the catalog;
        // the two must change together.
        image.WriteEnvironment(play, {.scene = 0x52, .clock = 0x9000});
        image.WriteEnvironmentLight(play, 0, 1, {-45, 110, 18}, {200, 190, 180});
        image.WriteEnvironmentLight(play, 1, 1, {45, -110, -18}, {20, 20, 40});
        std::vector<std::uint32_t> infos;
        for (std::uint32_t i = 0; i < 30; ++i) {
            infos.push_back(image.Allocate(16));
        }
        // Two infos inside the play state itself join the 30 allocated ones, which makes the 32
        // light nodes.
        infos.push_back(play + 0x31BC);
        infos.push_back(play + 0x31D4);
        image.LinkLightNodes(play, infos);
        for (std::uint32_t list = 0; list < 12; ++list) {
            for (std::uint32_t n = 0; n < 255; ++n) {
                // Spreads the actors on a grid: x runs from -4000 to 5398 within a list, and z
                // from -1500 for list 0 to 1250 for list 11.
                const float x = 37.0f * static_cast<float>(n) - 4000.0f;
                const float z = 250.0f * static_cast<float>(list) - 1500.0f;
                // Flames and torches among actors that carry no light.
                const std::uint16_t kind = n % 3 == 0 ? 8 : (n % 3 == 1 ? 94 : 0x1F);
                const std::uint32_t actor = image.BuildActor({.id = kind,
                                                              .category = static_cast<std::uint8_t>(list),
                                                              .position = {x, 0.0f, z},
                                                              .update = 1,
                                                              .size = 0x280});
                image.WriteFloat(actor + 0x54, 0.0075f);
                // The highest offset written to these actors: two bytes at 0x27C end at 0x27E,
                // inside the 0x280 bytes requested above.
                image.Write16(actor + 0x27C, 1);
                image.PushActor(play, list, actor);
            }
        }
        AddParticleFires();
        AddCatalogRooms();
        const std::uint32_t player = image.BuildActor({.id = 0, .category = 2, .position = {0.0f, 0.0f, 0.0f}});
        image.PushActor(play, 2, player);
        std::vector<GuestImageBuilder::WaterBox> boxes;
        for (std::int16_t i = 0; i < 64; ++i) {
            // Each box is 90 wide on a pitch of 100, so neighbours leave a gap of 10 and never
            // overlap. The last x is 6300, well within 16 bits.
            boxes.push_back({.x = static_cast<std::int16_t>(100 * i), .y = -20, .z = 0, .xLength = 90, .zLength = 400});
        }
        image.WriteWaterBoxes(play, boxes);
    }

    ~DenseScene() {
        unsetenv("KESTROWE_SCENE_LIGHT_CATALOG");
        // The error_code overload reports a failed removal here instead of throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove(catalogPath, ignored);
    }

    // Two fires whose light is the centre of 100 live particle records each.
    void AddParticleFires() {
        for (const std::uint16_t kind : {153, 374}) {
            // The 0x2800 bytes must hold all 100 records of either layout. The last write for kind
            // 153 ends at 0xE6C + 60 * 99 + 4 = 9636, and for kind 374 at 76 * 99 + 0x1F2 = 8022,
            // both below 10240.
            const std::uint32_t actor = image.BuildActor(
                {.id = kind, .category = 6, .position = {10.0f, 0.0f, 10.0f}, .update = 1, .draw = 1, .size = 0x2800});
            for (std::uint32_t axis = 0; axis < 3; ++axis) {
                image.WriteFloat(actor + 0x54 + 4 * axis, 1.0f);
            }
            image.WriteFloat(actor + 0x628, 255.0f);
            for (std::uint32_t j = 0; j < 100; ++j) {
                // Record j sits at x = j, so the 100 records average 49.5 on that axis.
                const float x = static_cast<float>(j);
                if (kind == 153) {
                    // For this kind r points at the x position inside the record, not at its
                    // start, which is why the other fields lie at negative offsets.
                    const std::uint32_t r = actor + 0xE6C + 60 * j;
                    image.Write8(r - 0x14, 2);
                    image.Write8(r - 5, 200);
                    image.WriteFloat(r - 0x10, 3.0f);
                    image.WriteFloat(r, x);
                    image.Write8(r - 8, 250);
                    image.Write8(r - 7, 120);
                } else {
                    const std::uint32_t r = actor + 76 * j;
                    image.Write8(r + 0x1E8, 1);
                    image.Write16(r + 0x1EA, 100);
                    image.WriteFloat(r + 0x1B8, 2.0f);
                    image.WriteFloat(r + 0x1C4, x);
                    image.Write8(r + 0x1F0, 255);
                    image.Write8(r + 0x1F1, 90);
                }
            }
            image.PushActor(play, 6, actor);
        }
    }

    // Rooms 1 and 2 loaded in the two slots, eight catalog emitters each, the catalog named by the process
    // environment before the probe's first capture.
    void AddCatalogRooms() {
        const char* digits = "0123456789abcdef";
        std::string rooms;
        for (std::uint32_t slot = 0; slot < 2; ++slot) {
            const std::uint32_t data = image.Allocate(0x100);
            for (std::uint32_t i = 0; i < 128; ++i) {
                // Each slot gets its own byte pattern, steps of 3 or 4 wrapping at 256, so the two
                // rooms have different fingerprints.
                image.Write8(data + i, static_cast<std::uint8_t>(i * (slot + 3)));
            }
            // The second slot's fields lie 0x3DC bytes after the first's, for the room number as
            // well as for the data pointer.
            image.Write8(play + (slot == 0 ? 0x4C30 : 0x500C), static_cast<std::uint8_t>(slot + 1));
            image.Write32(play + (slot == 0 ? 0x4FFC : 0x53D8), data);
            std::uint64_t hash = 0x14650fb0739d0383ull;
            for (std::uint32_t i = 0; i < 128; ++i) {
                // Recomputes the bytes written above from the same formula instead of reading them
                // back, so both expressions must stay equal. The product wraps modulo 2^64.
                hash = (hash ^ static_cast<std::uint8_t>(i * (slot + 3))) * 0x100000001b3ull;
            }
            std::string fingerprint(16, '0');
            // Fills the text from its last digit backwards, keeping leading zeros: a hash of 0x2A
            // would give fourteen zeros and then 2a.
            for (int d = 15; d >= 0; --d, hash >>= 4) {
                fingerprint[static_cast<std::size_t>(d)] = digits[hash & 0xF];
            }
            rooms += std::string(slot == 0 ? "" : ",") + R"({"scene": 82, "room": )" + std::to_string(slot + 1) +
                     R"(, "fingerprint": ")" + fingerprint + R"(", "emitters": [)";
            for (int e = 0; e < 8; ++e) {
                rooms += std::string(e == 0 ? "" : ",") + R"({"position": [)" + std::to_string(100 * e) +
                         R"(, 50, 0], "colour": [1, 0.7, 0.4], "category": "lamp", "radius": 400, "gain": 2})";
            }
            rooms += "]}";
        }
        // The process id keeps benchmark processes running at once from overwriting each other's
        // catalog.
        catalogPath =
            std::filesystem::temp_directory_path() / ("probe-bench-catalog-" + std::to_string(getpid()) + ".json");
        // The temporary stream closes at the end of this statement, so the file is flushed before
        // the environment names it.
        std::ofstream(catalogPath, std::ios::binary)
            << R"({"schema": "kestrowe.scene-lights", "version": 1, "rooms": [)" << rooms << "]}";
        setenv("KESTROWE_SCENE_LIGHT_CATALOG", catalogPath.c_str(), 1);
    }

    GuestImageBuilder image;
    std::uint32_t play = 0;
    std::filesystem::path catalogPath;
};

void BM_CaptureSceneLightsDense(benchmark::State& bench) {
    DenseScene scene;
    // Declared after the scene and so destroyed before it; the catalog file and its variable
    // outlast the probe.
    NativeA32LightingProbe probe;
    const Clock::time_point start = Clock::now();
    for (auto _ : bench) {
        probe.CaptureSceneLights(scene.play, scene.image.Memory());
        benchmark::DoNotOptimize(probe.PointLights());
    }
    // Taken before the checks below so that they don't count. At 30 frames a second, one percent
    // is about 333 microseconds per capture.
    const double perFrame = NanosecondsPerIteration(start, bench.iterations());
    // Guards the measurement: a scene that yielded no lights or water would look cheap and pass
    // the limit. The pointer is tested before its count is read.
    if (!probe.PointLights() || !probe.WaterBodies() || probe.WaterBodies()->count != 64) {
        bench.SkipWithError("the dense scene published no point lights or not 64 water boxes");
    } else if (!probe.StaticCatalog() || probe.StaticCatalog()->emitterCount != 16) {
        bench.SkipWithError("the dense scene's catalog of two rooms did not load");
    }
    bench.counters["percent_of_30hz_frame"] = 100.0 * perFrame / (1e9 / 30.0);
}
BENCHMARK(BM_CaptureSceneLightsDense);

void BM_CaptureRendererTwoThousandDraws(benchmark::State& bench) {
    DenseScene scene;
    NativeA32LightingProbe probe;
    // One capture outside the timed loop, so the draws run against a probe that already holds the
    // scene's lights.
    probe.CaptureSceneLights(scene.play, scene.image.Memory());
    const std::uint32_t render = scene.image.Allocate(32);
    const Clock::time_point start = Clock::now();
    for (auto _ : bench) {
        for (int draw = 0; draw < 2000; ++draw) {
            benchmark::DoNotOptimize(probe.CaptureRenderer(render, scene.image.Memory()));
        }
    }
    // One iteration is 2,000 draws, so the one percent limit, about 167 microseconds, leaves some
    // 83 nanoseconds per draw.
    bench.counters["percent_of_60hz_frame"] = 100.0 * NanosecondsPerIteration(start, bench.iterations()) / (1e9 / 60.0);
}
BENCHMARK(BM_CaptureRendererTwoThousandDraws);

// The cheapest call a tracker can make: a virtual that does nothing.
class EmptyProbe final : public WexorNativeGame::WexorPicaIdleLightingProbe {};

void BM_ForeignEntry(benchmark::State& bench) {
    GuestImageBuilder image;
    NativeA32LightingProbe probe;
    EmptyProbe empty;
    WexorNativeGame::WexorPicaLightingProbe* probes[] = {&probe, &empty};
    // Hides the pointers' origin from the optimizer, so both calls stay virtual instead of being
    // resolved or inlined for the empty probe.
    benchmark::DoNotOptimize(probes);
    wexor::recomp::a32::GuestState state{};
    constexpr int kCalls = 1000;
    double elapsed[2] = {0.0, 0.0};
    for (auto _ : bench) {
        // Both probes take a batch in every iteration, so a change in machine speed affects both
        // sums alike.
        for (int which = 0; which < 2; ++which) {
            const Clock::time_point start = Clock::now();
            for (int call = 0; call < kCalls; ++call) {
                // The PCs run from 0x100000 to 0x100F9C, the same for both probes. They must stay
                // ones the probe ignores, or the ratio would include real capture work.
                probes[which]->ObserveBlockEntry(0x100000 + 4 * call, state, image.Memory());
            }
            elapsed[which] += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        }
    }
    bench.counters["ratio_to_empty_call"] = elapsed[1] > 0.0 ? elapsed[0] / elapsed[1] : 0.0;
}
BENCHMARK(BM_ForeignEntry);

}  // namespace
