// Cost of the per-frame actor work over 300 actors in the game's twelve lists, against the 60 Hz frame:
// - one actor update walk with the extended draw distance on (walk start with its reservations and
//   candidates, a culling decision and an update return per actor, the walk end): "percent_of_60hz_frame"
//   must stay under 1;
// - collecting the 300 grass interactors of a visual frame: "percent_of_60hz_frame" must stay under 0.5.
#include <benchmark/benchmark.h>

#include <bit>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/timing/NativeActorVisibilityState.h"
#include "game/hooks/NativeActorInteractions.h"
#include "game/hooks/actors/NativeActorVisibilityHook.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace {

using WexorNativeGame::NativeA32Memory;

// Lays out a small guest memory image by hand and runs the game's actor hooks and the interactor
// collection against it. The scene writes the play state, links the actors into lists, then reads
// the lists back to get the order in which the walk visits them. The walk benchmark plays the part
// of the guest code: it loads registers and calls the hooks in the sequence start, actors, end.
// Each benchmark checks its result count after the loop, so a layout that no longer matches the
// offsets shows up as an error rather than a low time.
constexpr double kFrameNanoseconds = 1e9 / 60.0;
constexpr std::uint32_t kActors = 300;

using Clock = std::chrono::steady_clock;

// Reads the clock itself, so it covers everything since `start`. For example, 1,000 iterations in
// 100 ms are 100,000 ns each, or 0.6 percent. Zero iterations give 0 instead of a division by
// zero.
double PercentOfFrame(Clock::time_point start, std::int64_t iterations) {
    const double nanoseconds = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    return iterations > 0 ? 100.0 * nanoseconds / static_cast<double>(iterations) / kFrameNanoseconds : 0.0;
}

// The play state and 300 actors on a heap, 25 to a list; half of them just past the console's side, inside
// a view widened 1.6 times.
struct Scene {
    NativeA32Memory memory;
    std::uint32_t play = 0x08000000;
    std::vector<std::uint32_t> actors;

    Scene() {
        // Both regions must be mapped before the first write. The heap has ample room: the last
        // actor begins at play + 0x2D600 and ends below 0x2D800, out of 0x100000.
        Map("globals", 0x004F0000, 0x000E0000);
        Map("heap", 0x08000000, 0x00100000);
        memory.Write32(0x005043E0, play);
        // An identity except for the third row, which negates z. Floats go into guest memory as
        // their raw bits.
        const float rows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
        for (std::uint32_t index = 0; index < 16; ++index) {
            memory.Write32(play + 0x5BB4 + 4 * index, std::bit_cast<std::uint32_t>(rows[index]));
        }
        const std::uint32_t record = play + 0x6000;
        memory.Write32(record, 0x4000);
        memory.Write32(record + 4, 0x5656A0);
        memory.Write32(record + 8, 0x5656A0);
        // The second and third words are equal, and this one lies 2,560 bytes below 0x5696A0,
        // which is 0x5656A0 plus the 0x4000 in the first word.
        memory.Write32(record + 12, 0x5696A0 - 20 * 128);
        memory.Write32(play, record);
        for (std::uint32_t index = 0; index < kActors; ++index) {
            const std::uint32_t actor = play + 0x8000 + 0x200 * index;
            const std::uint32_t list = index % 12;
            // Even actors stand to the side and odd ones in the centre. As 12 is even, a list
            // holds only one sort: even lists the side actors, odd lists the centred ones.
            const float x = index % 2 == 0 ? 11.3f : 0.0f;
            const float z = 100.0f + static_cast<float>(index);
            const float fields[] = {x, 0.0f, z};
            // Values run from 1 to 200 and then repeat, so actors 0 and 200 share one and it can't
            // serve as a unique key.
            memory.Write16(actor, static_cast<std::uint16_t>(1 + index % 200));
            memory.Write8(actor + 0x02, static_cast<std::uint8_t>(list));
            for (std::uint32_t axis = 0; axis < 3; ++axis) {
                memory.Write32(actor + 0x28 + 4 * axis, std::bit_cast<std::uint32_t>(fields[axis]));
            }
            const float sample[7] = {x, 0.0f, z, 1.0f, 1000.0f, 10.0f, 5.0f};
            for (std::uint32_t field = 0; field < 7; ++field) {
                memory.Write32(actor + 0xEC + 4 * field, std::bit_cast<std::uint32_t>(sample[field]));
            }
            memory.Write16(actor + 0xB0, 20);
            memory.Write16(actor + 0xB2, 40);
            memory.Write32(actor + 0x13C, 0x210000);
            memory.Write32(actor + 0x140, 0x200000);
            // The flag is 0 for a centred actor and 1 for one at the side; the walk below turns it
            // into the opposite value in r0.
            memory.Write8(actor + 0x120, x == 0.0f ? 0 : 1);
            // Puts the actor at the front of its list: an entry is a count followed by a head
            // address. The old head has to be saved in the actor before the entry is overwritten,
            // or the rest of the chain is lost. List 0 receives actors 0, 12 and so on up to 288,
            // and ends with 288 as its head.
            const std::uint32_t entry = play + 0x2098 + 8 * list;
            std::uint32_t length = 0;
            std::uint32_t head = 0;
            memory.Read32(entry, &length);
            memory.Read32(entry + 4, &head);
            memory.Write32(actor + 0x130, head);
            memory.Write32(entry, length + 1);
            memory.Write32(entry + 4, actor);
        }
        for (std::uint32_t list = 0; list < 12; ++list) {
            std::uint32_t actor = 0;
            memory.Read32(play + 0x209C + 8 * list, &actor);
            // Each read replaces `actor` with its successor until a zero link ends the list. Order
            // within a list is therefore the reverse of creation: `actors` starts with 288, 276,
            // 264.
            for (; actor != 0; memory.Read32(actor + 0x130, &actor)) {
                actors.push_back(actor);
            }
        }
    }

    void Map(const char* name, std::uint32_t base, std::uint32_t size) {
        std::string error;
        // A failed mapping throws, which stops the setup before anything is timed on missing
        // memory.
        if (!memory.MapRegion({name, base, size, true, false, {}}, &error)) {
            throw std::runtime_error(error);
        }
    }
};

void BM_ActorVisibilityWalk(benchmark::State& bench) {
    Scene scene;
    WexorNativeGame::NativeActorVisibilityState state;
    state.extended = true;
    state.horizontalExpansion = 1.6f;
    // The state keeps a pointer into the scene, so the scene is declared first and destroyed last.
    state.memory = &scene.memory;
    wexor::recomp::a32::GuestState guest{};
    std::uint64_t extended = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : bench) {
        // Set again on each pass because the actor loop below reuses r0 for its decision value.
        guest.r[0] = scene.play;
        guest.r[1] = scene.play + 0x208C;
        guest.r[14] = 0x2E2CE0;
        WexorNativeGame::ApplyNativeActorVisibilityHook(0x41633C, guest, scene.memory, state);
        WexorNativeGame::ApplyNativeActorVisibilityHook(0x461904, guest, scene.memory, state);
        for (std::uint32_t position = 0; position < scene.actors.size(); ++position) {
            std::uint8_t visible = 0;
            scene.memory.Read8(scene.actors[position] + 0x120, &visible);
            guest.r[0] = visible == 0 ? 1 : 0;
            guest.r[4] = scene.actors[position];
            // The position counts through all 300 actors and doesn't restart with each list.
            guest.r[5] = position;
            WexorNativeGame::ApplyNativeActorVisibilityHook(0x461AC4, guest, scene.memory, state);
            WexorNativeGame::ApplyNativeActorVisibilityHook(0x461BBC, guest, scene.memory, state);
        }
        WexorNativeGame::ApplyNativeActorVisibilityHook(0x461EC8, guest, scene.memory, state);
        extended = state.retained.size();
    }
    // Checks the last walk only. The count depends on the positions, the widening factor and the
    // order of the lists, so a change to the scene may need a new expected number.
    if (extended != 32) {
        bench.SkipWithError("the walk did not extend 32 actors");
    }
    bench.counters["percent_of_60hz_frame"] = PercentOfFrame(start, bench.iterations());
}
BENCHMARK(BM_ActorVisibilityWalk);

void BM_GrassInteractorCollection(benchmark::State& bench) {
    Scene scene;
    std::size_t records = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : bench) {
        // The vector is created and released inside the loop, so its allocation is part of the
        // measured cost.
        const std::vector<Frelk::Wexor::GrassInteractor> interactors =
            WexorNativeGame::CollectNativeActorInteractions(scene.memory, scene.play, 1);
        records = interactors.size();
        benchmark::DoNotOptimize(interactors.data());
    }
    if (records != kActors) {
        bench.SkipWithError("not every actor became an interactor");
    }
    bench.counters["percent_of_60hz_frame"] = PercentOfFrame(start, bench.iterations());
}
BENCHMARK(BM_GrassInteractorCollection);

}  // namespace
