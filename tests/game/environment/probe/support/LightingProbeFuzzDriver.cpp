// The fuzz driver of LightingProbeFuzzDriver.h.

#include "tests/game/environment/probe/support/LightingProbeFuzzDriver.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "game/environment/probe/NativeA32LightingProbe.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace lighting_probe_fuzz {
namespace {

// Turns arbitrary bytes into a series of calls on a lighting probe and reports the first rule that
// breaks. The first byte asks for a number of entries, the nine-byte entries follow, and the rest
// fills the guest memory window the probe reads. Each entry builds a register state and picks one
// probe call; the published snapshots are then checked before the next entry runs. The probe lives
// for one input, while the mapped memory is shared by all inputs, so its contents are rewritten on
// every run.
constexpr std::uint32_t kWindowBase = 0x08000000;
constexpr std::uint32_t kWindowSize = 0x4000;  // the play state's fields end before +0x3260
// One control byte, then four two-byte offsets for r0, r1, r2 and r6.
constexpr std::size_t kEntryBytes = 9;

// The probe's entry points, the assignment return address among the registers' choices.
constexpr std::array<std::uint32_t, 9> kEntryPcs = {0x213DFC, 0x253A74, 0x2CF63C, 0x310F7C, 0x33D14C,
                                                    0x33D174, 0x340F44, 0x35BBE0, 0x35BFB4};

// Reads a little-endian offset: bytes 0x34 0x12 give 0x08001234. Offsets run to 0xFFFF but the
// window ends at 0x4000, so many addresses lie outside the mapped region.
std::uint32_t WindowAddress(const std::uint8_t* bytes) {
    return kWindowBase + static_cast<std::uint32_t>(bytes[0] | (bytes[1] << 8));
}

}  // namespace

// Returns an empty string when every rule held, otherwise a text naming the broken one. An
// escaping exception counts as broken too.
std::string RunLightingProbeFuzzInput(const std::uint8_t* data, std::size_t size) {
    try {
        if (size < 1) {
            return "";
        }
        // The count is cut to the whole entries present, so ops never reads past the input. With
        // 30 bytes and a first byte of 5, 29 / 9 gives 3 entries and leaves 2 bytes of image. The
        // size check above keeps size - 1 from wrapping.
        const std::size_t entries = std::min<std::size_t>(data[0], (size - 1) / kEntryBytes);
        const std::uint8_t* ops = data + 1;
        const std::uint8_t* image = ops + entries * kEntryBytes;
        const std::size_t imageSize = std::min<std::size_t>(size - 1 - entries * kEntryBytes, kWindowSize);

        // One memory for every input: building a page table costs far more than a run.
        static WexorNativeGame::NativeA32Memory memory;
        static const bool mapped =
            memory.MapRegion({.name = "window", .base_address = kWindowBase, .size = kWindowSize, .writable = true});
        if (!mapped) {
            return "the guest window did not map";
        }
        // The whole window is written, with zeros after the image, so no bytes of an earlier input
        // remain and a failing input fails the same way on its own.
        for (std::uint32_t i = 0; i < kWindowSize; ++i) {
            memory.Write8(kWindowBase + i, i < imageSize ? image[i] : 0);
        }

        WexorNativeGame::NativeA32LightingProbe probe;
        for (std::size_t e = 0; e < entries; ++e) {
            const std::uint8_t* op = ops + e * kEntryBytes;
            wexor::recomp::a32::GuestState state{};
            state.r[0] = WindowAddress(op + 1);
            // The top control bit makes r1 a small number from 0 to 255 in place of an address.
            state.r[1] = (op[0] & 0x80) ? static_cast<std::uint32_t>(op[3]) : WindowAddress(op + 3);
            state.r[2] = WindowAddress(op + 5);
            state.r[5] = state.r[2];
            state.r[6] = WindowAddress(op + 7);
            state.r[14] = (op[0] & 0x40) ? 0x35BEE8 : 0;
            // The low six bits choose the call: 0 to 8 index kEntryPcs, 9 to 11 are the direct
            // calls. For example 0x2A is 42, and 42 % 12 = 6 selects 0x340F44.
            const std::uint32_t choice = (op[0] & 0x3F) % 12;
            if (choice < kEntryPcs.size()) {
                probe.ObserveBlockEntry(kEntryPcs[choice], state, memory);
            } else if (choice == 9) {
                // The top bit serves a second purpose here, passing a zero base address.
                probe.CaptureSceneLights((op[0] & 0x80) ? 0 : kWindowBase, memory);
            } else if (choice == 10) {
                const auto binding = probe.CaptureRenderer(state.r[0], memory);
                for (const auto& slot : binding.selectedLights) {
                    if (slot.kind > 2) {
                        return "a draw's light slot has an unknown kind";
                    }
                }
            } else {
                probe.Reset();
            }
            // A snapshot with no lights must be absent, not present with a count of 0. Checking
            // after each entry ties a failure to the call that caused it.
            if (const auto& points = probe.PointLights(); points && (points->count == 0 || points->count > 32)) {
                return "a published point-light snapshot is empty or over capacity";
            }
            if (const auto& lights = probe.DirectionalLights(); lights && (lights->count == 0 || lights->count > 2)) {
                return "a published directional snapshot is empty or over capacity";
            }
            if (const auto& water = probe.WaterBodies(); water && (water->count == 0 || water->count > 64)) {
                return "a published water snapshot is empty or over capacity";
            }
        }
    } catch (const std::exception& exception) {
        return std::string("an exception escaped: ") + exception.what();
    } catch (...) {
        return "an exception escaped";
    }
    return "";
}

}  // namespace lighting_probe_fuzz

#ifdef WEXOR_LIBFUZZER_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = lighting_probe_fuzz::RunLightingProbeFuzzInput(data, size);
    if (!broken.empty()) {
        // The abort makes libFuzzer treat the broken rule as a crash and keep the input; a plain
        // return would let it pass unnoticed.
        std::fprintf(stderr, "lighting probe fuzz: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
#endif
