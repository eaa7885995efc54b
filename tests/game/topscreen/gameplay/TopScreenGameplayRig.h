#pragma once

// The gameplay runtime's tests over one synthetic game image: a game context in play (state bytes 3 and
// 2) with the hero actor, the hero's animation archive object (entry table with the 582-animation entry
// current, animation pointer table), the timing record, the game's sine table and a caller stack. Every
// option starts off; a case turns on what it exercises. Guest addresses and offsets are the game's.

#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "game/topscreen/gameplay/TopScreenGameplayRuntime.h"
#include "tests/game/support/GuestImageBuilder.h"
#include "tests/game/support/GuestRoutineDriver.h"

namespace WexorTestSupport {

inline std::uint32_t Bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}
inline float Float(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}

class TopScreenGameplayRig : public ::testing::Test {
public:
    static constexpr std::uint32_t kSp = GuestImageBuilder::kStackTop - 0x1000;
    static constexpr std::uint32_t kThread = 0x1FF82000;

    explicit TopScreenGameplayRig(std::filesystem::path archive = {}) : archivePath(std::move(archive)) {}

    void SetUp() override {
        context = image.Allocate(24000);
        hero = image.Allocate(6000);
        archive = image.Allocate(128);
        entries = image.Allocate(64);
        animations = image.Allocate(4 * 600);
        timing = image.Allocate(512);
        image.Write32(0x005043E0, context);
        image.Write8(context + 256, 3);
        image.Write8(context + 257, 2);
        image.Write32(context + 8364, hero);
        image.Write32(hero + 600, archive);
        image.Write32(archive + 12, entries);
        image.Write32(archive + 32, 1);
        image.Write32(entries + 16, 582);
        image.Write32(archive + 80, animations);
        for (std::uint32_t index = 0; index < 600; ++index) {
            image.Write32(animations + 4 * index, 0x08300000 + 0x100 * index);
        }
        image.Write32(0x0051B2F4, timing);
        image.Write16(timing + 96, 434);
        image.Write16(timing + 272, 1);
        for (std::uint32_t record = 0; record < 256; ++record) {
            const double angle = record * 2.0 * 3.14159265358979323846 / 256.0;
            const double step = 2.0 * 3.14159265358979323846 / 256.0;
            const std::uint32_t at = 0x004DF42C + 16 * record;
            image.WriteCodeWord(at, Bits(static_cast<float>(std::sin(angle))));
            image.WriteCodeWord(at + 4, Bits(static_cast<float>(std::cos(angle))));
            image.WriteCodeWord(at + 8, Bits(static_cast<float>(std::sin(angle + step) - std::sin(angle))));
            image.WriteCodeWord(at + 12, Bits(static_cast<float>(std::cos(angle + step) - std::cos(angle))));
        }
        runtime = std::make_unique<WexorNativeGame::TopScreenGameplayRuntime>(image.Memory(), archivePath);
        runtime->config.quick_put_away = false;
        runtime->config.landing_roll_fix = false;
        runtime->config.roll_dash = false;
        runtime->config.aiming_reticle = false;
        for (std::uint32_t reg = 0; reg < 13; ++reg) {
            guest.r[reg] = 0xA0 + reg;
        }
        guest.r[13] = kSp;
        guest.r[14] = 0x00200000;
        guest.thread_pointer = kThread;
        guest.cpsr = 0x0000001F;
    }

    GuestRoutineDriver::HookExecute Hook(std::uint32_t pc) {
        return [this, pc](wexor::recomp::a32::GuestState& state, wexor::recomp::a32::ExecutionResult* result,
                          std::uint32_t* blocks) { return runtime->Execute(pc, state, result, blocks); };
    }

    GuestRoutineCallRun Run(std::uint32_t pc, const GuestRoutineCallScript& script = {}) {
        return driver.RunGuestCalls(Hook(pc), pc, guest, script);
    }

    // One answer of Execute at `pc` from the guest as it is.
    bool Step(std::uint32_t pc) {
        guest.r[15] = pc;
        result = {};
        blocks = 0;
        return runtime->Execute(pc, guest, &result, &blocks);
    }

    // The hero in a dash the game allows: dash kind `kind`, its dash animation current.
    void DashingHero(std::uint8_t kind = 2) {
        image.Write16(0x0058799C, 1);
        image.Write32(context + 20, 1);
        image.Write8(hero + 435, kind);
        image.Write32(0x0053A7C0 + 4 * kind, 296);
        image.Write32(hero + 644, 296);
    }

    // One visit of the dash-state hook whose game query answers `allowed`.
    void DashFrame(bool allowed = true) {
        GuestRoutineCallScript script;
        script.result = [allowed](std::size_t) { return allowed ? 0u : 1u; };
        const GuestRoutineCallRun run = Run(0x001E1B54, script);
        EXPECT_TRUE(run.faults.empty()) << run.faults.front();
        EXPECT_FALSE(run.resumed);
    }

    std::filesystem::path archivePath;
    GuestImageBuilder image;
    GuestRoutineDriver driver{image.Memory()};
    std::unique_ptr<WexorNativeGame::TopScreenGameplayRuntime> runtime;
    wexor::recomp::a32::GuestState guest{};
    wexor::recomp::a32::ExecutionResult result{};
    std::uint32_t blocks = 0;
    std::uint32_t context = 0;
    std::uint32_t hero = 0;
    std::uint32_t archive = 0;
    std::uint32_t entries = 0;
    std::uint32_t animations = 0;
    std::uint32_t timing = 0;
};

// A temporary file removed with the object. The system picks the name: CTest runs each case of one
// binary as its own process at once, and with a fixed load address and the sanitizer's deterministic heap
// every such process sees the same object addresses, so a name made from `this` was shared between them.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::vector<std::uint8_t>& bytes) {
        std::string pattern = (std::filesystem::temp_directory_path() / "wexor-tavik-XXXXXX.qar").string();
        const int descriptor = ::mkstemps(pattern.data(), 4);
        if (descriptor < 0) {
            throw std::runtime_error("cannot create a temporary file from " + pattern);
        }
        ::close(descriptor);
        path_ = pattern;
        std::ofstream(path_, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~TemporaryFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace WexorTestSupport
