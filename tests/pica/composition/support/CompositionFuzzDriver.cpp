// The composition fuzz driver: decodes an input into tracker steps over a random guest bus.

#include "tests/pica/composition/support/CompositionFuzzDriver.h"

#include <algorithm>
#include <array>
#include <random>

#include "runtime/pica/composition/WexorNativePicaCompositionTracker.h"
#include "tests/pica/composition/support/FakeGuestBus.h"

namespace wexor::test {

namespace {

using namespace WexorNativeGame;

constexpr std::uint32_t kData = 0x1000;                    // 16 words of guest data from the input
constexpr std::uint32_t kList = 0x18000000;                // where the cursor runs
constexpr std::uint32_t kPrimitivePointer = kData + 0x28;  // write pointer of the seeds' primitive descriptor
// The 64 bytes of guest data plus one byte that sets the starting cursor.
constexpr std::size_t kHeader = 65;
// One action byte, six register bytes and one byte of extra choices.
constexpr std::size_t kStep = 8;
// Also the first register byte that means a guest data pointer. The action ranges need twice this
// number to stay below the fixed bounds that follow it.
constexpr std::size_t kHooks = kCompositionHookPcs.size();

// Several lie just below 2^32, so adding a size or an offset to them wraps around in 32 bits.
constexpr std::array<std::uint32_t, 12> kEdgeValues = {0xFFFFFFFF, 0xFFFFFFFC, 0xFFFFFFF8, 0xFFFFFFF4,
                                                       0xFFFFFFE8, 0xFFFFFFE7, 0x80000000, 0x7FFFFFF8,
                                                       369,        0x20000000, 0x1D04DC,   0x2FEA68};

// Register bytes pick a hook pc (return addresses), a pointer into the guest data, a small number, a
// place in the command list or an edge value.
std::uint32_t RegisterValue(std::uint8_t b) {
    if (b < kHooks) return kCompositionHookPcs[b];
    // The offset is in bytes, so unaligned pointers occur too: kHooks gives kData and kHooks + 4
    // gives kData + 4.
    if (b < 116) return kData + (b - kHooks);
    // Bytes 116 to 131 give the numbers 0 to 15.
    if (b < 132) return b - 116u;
    // Bytes 132 to 147 give places 8 bytes apart, from kList to kList + 120.
    if (b < 148) return kList + 8u * (b - 132u);
    // The remaining 108 byte values cycle through the twelve entries, so each entry is reached by
    // nine of them.
    return kEdgeValues[(b - 148u) % kEdgeValues.size()];
}

// Bindings that differ by render object, so that equal labels with other lights do not merge.
class FuzzLightingProbe final : public WexorPicaLightingProbe {
public:
    void ObserveBlockEntry(std::uint32_t, const wexor::recomp::a32::GuestState&,
                           wexor::recomp::a32::MemoryBus&) override {}
    // Keeps the value only to vary what CaptureWorldToView returns later.
    void CaptureSceneLights(std::uint32_t play_state, wexor::recomp::a32::MemoryBus&) override { frame_ = play_state; }
    Frelk::RendererDuomar::PicaNativeLightBinding CaptureRenderer(std::uint32_t object,
                                                                  wexor::recomp::a32::MemoryBus&) const override {
        Frelk::RendererDuomar::PicaNativeLightBinding binding;
        // Only the low two bits count, so there are four distinct bindings: objects 1 and 5 share
        // one, objects 1 and 2 don't.
        binding.selectedLights[0].sourceIdentity = object & 0x3;
        return binding;
    }
    std::optional<std::array<float, 16>> CaptureWorldToView(wexor::recomp::a32::MemoryBus&) override {
        // An odd value stands for a missing matrix, which exercises the path without a
        // world-to-view transform. After Reset the value is 0, so a matrix is available again.
        if (frame_ & 1) return std::nullopt;
        return std::array<float, 16>{static_cast<float>(frame_ & 0xF)};
    }
    void Reset() override { frame_ = 0; }

private:
    std::uint32_t frame_ = 0;
};

// Every return address some hook waits for.
constexpr auto kReturnPcs = [] {
    // The size must equal the total of the tables below. More entries would index past the end,
    // which a constant expression rejects at compile time, while fewer would leave zeros that a
    // step could pick as a pc.
    std::array<std::uint32_t, 44> pcs{};
    std::size_t n = 0;
    for (const auto& call : kUiCalls)
        pcs[n++] = call.return_address;
    for (std::uint32_t pc : kQmdReturnPcs)
        pcs[n++] = pc;
    for (const auto& scope : kAtmosphereScopes) {
        for (std::uint32_t pc : scope.return_addresses)
            pcs[n++] = pc;
    }
    for (std::uint32_t pc : kPrimitivePacketReturnPcs)
        pcs[n++] = pc;
    for (std::uint32_t pc : kProjectedShadowCallerPcs)
        pcs[n++] = pc;
    return pcs;
}();

// Steers a step the way the game calls the hook: the matching return address, a valid pass index and
// argument pointers into the guest data. Without it random registers rarely open a scope.
void Guide(std::uint32_t pc, std::uint8_t extra, wexor::recomp::a32::GuestState& state) {
    // Register 14 is the link register on ARM, where a called function finds its return address.
    std::uint32_t& lr = state.r[14];
    for (const auto& call : kUiCalls) {
        // An odd extra byte keeps the register value from the input, so UI entries are also tried
        // with unrelated return addresses.
        if (call.entry == pc && (extra & 1) == 0) lr = call.return_address;
    }
    for (const auto& scope : kAtmosphereScopes) {
        if (scope.entry == pc) lr = scope.return_addresses[extra % scope.return_addresses.size()];
    }
    switch (pc) {
        case kCompositionDrawPassEntryPc:
            lr = kQmdReturnPcs[extra % kQmdReturnPcs.size()];
            // Bit 4 selects the pass, so the index is 0 or 1 whatever the rest of the byte holds.
            state.r[1] = (extra >> 4) & 1;
            break;
        case kCompositionPrimitivePacketEntryPc:
            lr = kPrimitivePacketReturnPcs[extra % kPrimitivePacketReturnPcs.size()];
            // The seeds store the address of their primitive descriptor in this word.
            state.r[0] = kData + 4;
            break;
        case kCompositionProjectedShadowPc:
            lr = kProjectedShadowCallerPcs[extra % kProjectedShadowCallerPcs.size()];
            break;
        case kCompositionMeshPacketPc:
            // Bit 0 of the extra byte chooses between two overlapping places in the guest data, 8
            // bytes apart.
            state.r[0] = kData + 8u * (extra & 1);
            break;
        default:
            break;
    }
}

// Returns an empty string when the pending spans hold together, otherwise the first broken rule.
// The tracker isn't changed.
std::string CheckPending(const WexorNativePicaCompositionTracker& tracker) {
    if (tracker.PendingSpans().Size() > WexorPicaPendingCompositionSpans::kCapacity) {
        return "more than 16384 pending spans";
    }
    auto spans = tracker.PendingSpans().InRecordingOrder();
    for (const auto& span : spans) {
        if (span.start >= span.end) return "pending span does not start below its end";
        if (span.start % 8 != 0 || span.end % 8 != 0) return "pending span off the 8-byte grid";
    }
    // Recording order says nothing about addresses. Once sorted, and with each start known to be
    // below its end, comparing neighbours is enough to rule out overlap between any two spans.
    // Touching spans such as [0,8) and [8,16) pass.
    std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    for (std::size_t i = 1; i < spans.size(); ++i) {
        if (spans[i - 1].end > spans[i].start) return "pending spans overlap";
    }
    return {};
}

std::string Take(WexorNativePicaCompositionTracker& tracker, std::uint32_t address, std::uint32_t size) {
    std::vector<WexorPicaCommandListCompositionSpan> spans;
    // A refusal isn't a violation in itself, as the input may ask for a bad range, but it must not
    // hand out spans.
    if (!tracker.TakeCommandListCompositionSpans(address, size, spans, nullptr)) {
        return spans.empty() ? "" : "a refused take handed out spans";
    }
    for (std::size_t i = 0; i < spans.size(); ++i) {
        // The end is widened to 64 bits so that a range near the top of the address space doesn't
        // wrap and raise a false alarm.
        if (spans[i].start < address || spans[i].end > std::uint64_t{address} + size) {
            return "taken span outside the submitted range";
        }
        if (i > 0 && spans[i - 1].start >= spans[i].start) return "taken spans out of order";
    }
    return {};
}

}  // namespace

std::string RunPicaCompositionFuzzInput(const std::uint8_t* data, std::size_t size) {
    FakeGuestBus bus;
    // A word is stored only if all four of its bytes are present, so an input of any length, even
    // zero, can be run.
    for (std::size_t w = 0; w < 16 && 4 * w + 4 <= size; ++w) {
        // Little-endian. The top byte is widened to an unsigned 32-bit value first, since shifting
        // it as an int could reach the sign bit.
        bus.SetU32(kData + 4 * static_cast<std::uint32_t>(w),
                   data[4 * w] | data[4 * w + 1] << 8 | data[4 * w + 2] << 16 | std::uint32_t{data[4 * w + 3]} << 24);
    }
    // An odd byte starts the cursor off the 8-byte grid: 1 gives kList + 4. A missing byte means
    // kList itself.
    std::uint32_t cursor = kList + (size > 64 ? 4u * data[64] : 0u);
    // The tracker sees the cursor only through guest memory, so each later move must be written
    // back here as well.
    bus.SetU32(kCompositionCommandCursorAddress, cursor);

    FuzzLightingProbe probe;
    WexorNativePicaCompositionTracker tracker(&probe);
    // Leftover bytes too few for a full step are ignored.
    for (std::size_t at = kHeader; at + kStep <= size; at += kStep) {
        const std::uint8_t* s = data + at;
        const std::uint8_t action = s[0];
        const std::uint8_t extra = s[7];
        wexor::recomp::a32::GuestState state{};
        // Bytes 1 to 6 of the step fill these registers in this order. The others stay zero until
        // a branch sets them.
        const unsigned registers[] = {0, 1, 2, 4, 8, 14};
        for (int i = 0; i < 6; ++i)
            state.r[registers[i]] = RegisterValue(s[1 + i]);

        std::string violation;
        // Each hook has two action values, index and index + kHooks, which makes hook steps more
        // likely in random inputs.
        if (action < 2 * kHooks) {
            const std::uint32_t pc = kCompositionHookPcs[action % kHooks];
            // Runs after the registers are filled because it overwrites some of them.
            if (extra & 0x40) Guide(pc, extra, state);
            state.r[15] = pc;
            tracker.ObserveBlockEntry(pc, state, bus);
        } else if (action < 200) {
            // The game writes commands: the cursor and the seeds' primitive write pointer move on.
            const std::uint32_t step = (extra & 0x80) ? 4u : 8u * (extra & 0x3F);
            // The step is 4 bytes when bit 7 is set, which moves the cursor off or back onto the
            // 8-byte grid. Otherwise it is 0 to 504 bytes in steps of 8; an extra byte of 4 gives
            // 32.
            cursor += step;
            bus.SetU32(kCompositionCommandCursorAddress, cursor);
            if (std::uint32_t pointer = 0; bus.Read32(kPrimitivePointer, &pointer)) {
                bus.SetU32(kPrimitivePointer, pointer + step);
            }
        } else if (action < 216) {
            // The bytes are used directly here, not through RegisterValue, so the address and the
            // size each span 0 to 1020 bytes in steps of 4.
            violation = Take(tracker, kList + 4u * s[1], 4u * extra);
        } else if (action < 226) {
            // Register 2 comes from byte 3 of the step, so pointers, hook pcs and edge values can
            // all land in guest memory between hooks.
            bus.SetU32(kData + 4u * (s[1] % 16), state.r[2]);
        } else if (action < 232) {
            // Lets later hooks meet failing reads, either of the cursor or of one data word.
            bus.MakeUnreadable((extra & 1) ? kCompositionCommandCursorAddress : kData + 4u * (s[1] % 16));
        } else if (action < 234) {
            // Guest memory and the cursor keep their values, so the following steps run a cleared
            // tracker in the middle of a frame.
            tracker.Reset();
        } else if (action < 250) {
            // Reaches a return address directly, whether or not a matching scope is open.
            const std::uint32_t pc = kReturnPcs[extra % kReturnPcs.size()];
            state.r[15] = pc;
            tracker.ObserveBlockEntry(pc, state, bus);
        } else {
            // Any 32-bit pc, built from the same bytes that filled the registers. Register 15
            // stays zero here, unlike in the other branches.
            const std::uint32_t pc = s[1] | s[2] << 8 | s[3] << 16 | std::uint32_t{s[4]} << 24;
            tracker.ObserveBlockEntry(pc, state, bus);
        }
        if (!violation.empty()) return violation;
    }
    // Must come before the final take, which empties the queue it inspects.
    if (auto violation = CheckPending(tracker); !violation.empty()) return violation;
    // The largest multiple of 4 that fits in 32 bits. A size that isn't a multiple of 4 would be
    // refused and the check would prove nothing.
    return Take(tracker, 0, 0xFFFFFFFC);
}

std::vector<std::vector<std::uint8_t>> BuildPicaCompositionFuzzCorpus(std::size_t random_inputs) {
    // The index works both as an action byte and as a register byte, since RegisterValue maps
    // small bytes to the same table.
    const auto hook = [](std::uint32_t pc) {
        return static_cast<std::uint8_t>(std::find(kCompositionHookPcs.begin(), kCompositionHookPcs.end(), pc) -
                                         kCompositionHookPcs.begin());
    };
    const std::uint8_t data_ptr = kHooks;  // register byte for kData
    const std::uint8_t zero = 116, one = 117;
    // These values must stay within the action ranges of RunPicaCompositionFuzzInput: cursor moves
    // end at 199 and takes cover 200 to 215.
    const std::uint8_t advance = 170, take = 205;

    // Guest data: a mesh packet of 32 bytes (size at kData + 16), a primitive descriptor at kData + 0x20
    // (its write pointer at + 8), an actor id at kData.
    std::vector<std::uint8_t> header(kHeader, 0);
    header[0] = 5;
    header[16] = 32;
    const std::uint32_t descriptor = kData + 0x20;
    for (int k = 0; k < 4; ++k)
        header[k + 4] = static_cast<std::uint8_t>(descriptor >> (8 * k));
    const std::uint32_t pointer = kList + 0x100;
    for (int k = 0; k < 4; ++k)
        header[0x28 + k] = static_cast<std::uint8_t>(pointer >> (8 * k));

    std::vector<std::vector<std::uint8_t>> corpus;
    const auto add = [&](std::initializer_list<std::array<std::uint8_t, kStep>> steps) {
        std::vector<std::uint8_t> input = header;
        for (const auto& step : steps)
            input.insert(input.end(), step.begin(), step.end());
        corpus.push_back(std::move(input));
    };
    const std::uint8_t ui_return = hook(0x3004E0), sky_return = hook(0x2E2BD0), qmd_return = hook(0x2FADDC);
    const std::uint8_t prim_return = hook(0x3FB984), actor_return = hook(0x2D6314);
    // The UI entry carries its return address in the last register byte, the cursor moves by 32
    // bytes, and the return address is then reached as a step of its own. The seeds leave the
    // guide bit clear, so the registers are exactly those written here.
    add({{hook(0x42B9F4), zero, zero, zero, zero, zero, ui_return, 0},
         {advance, 0, 0, 0, 0, 0, 0, 4},
         {ui_return, zero, zero, zero, zero, zero, zero, 0},
         {take, zero, 0, 0, 0, 0, 0, 64}});
    // Two mesh steps on the same packet with a cursor move between them, all between the entry and
    // its return address.
    add({{hook(0x46423C), data_ptr, zero, zero, zero, zero, sky_return, 0},
         {hook(0x466E2C), data_ptr, zero, zero, zero, zero, zero, 0},
         {advance, 0, 0, 0, 0, 0, 0, 4},
         {hook(0x466E2C), data_ptr, zero, zero, zero, zero, zero, 0},
         {sky_return, zero, zero, zero, zero, zero, zero, 0},
         {take, zero, 0, 0, 0, 0, 0, 64}});
    // Nests several entries and leaves in reverse order: the primitive return first, then the draw
    // pass, then the actor. It has no take step, so only the checks at the end of the run collect
    // its spans.
    add({{hook(0x2D5F68), zero, data_ptr, zero, zero, zero, zero, 0},
         {hook(0x31487C), zero, one, one, zero, zero, zero, 0},
         {hook(0x30F4D0), data_ptr, one, zero, zero, one, qmd_return, 0},
         {hook(0x466E2C), data_ptr, zero, zero, zero, zero, zero, 0},
         {hook(0x313444), static_cast<std::uint8_t>(data_ptr + 4), zero, zero, zero, zero, prim_return, 0},
         {prim_return, zero, zero, zero, zero, zero, zero, 0},
         {qmd_return, zero, zero, zero, zero, zero, zero, 0},
         {actor_return, zero, zero, zero, zero, zero, zero, 0},
         {hook(0x2E25F0), zero, zero, zero, zero, zero, zero, 0}});

    // The fixed seed makes the corpus the same on each run for a given count.
    std::mt19937 random(0xC0FFEE);
    for (std::size_t i = 0; i < random_inputs; ++i) {
        // From 1 to 96 whole steps, with no leftover bytes.
        std::vector<std::uint8_t> input(kHeader + kStep * (1 + random() % 96));
        for (auto& byte : input)
            byte = static_cast<std::uint8_t>(random());
        // Keep half of them on the game's grid: an aligned cursor, small aligned sizes in the data, the
        // primitive descriptor of the seeds, and most hook steps guided.
        if (i % 2 == 0) {
            input[64] &= 0xFE;
            for (std::size_t w = 0; w < 16; ++w) {
                // Clears the low three bits of each word, making it a multiple of 8. Three words
                // in four also lose their upper bytes and so stay at or below 248.
                input[4 * w] &= 0xF8;
                if (w % 4 != 0) input[4 * w + 1] = input[4 * w + 2] = input[4 * w + 3] = 0;
            }
            // Restores the descriptor address and its write pointer after the masking above, which
            // would otherwise have wiped their upper bytes.
            std::copy(header.begin() + 4, header.begin() + 8, input.begin() + 4);
            std::copy(header.begin() + 0x28, header.begin() + 0x2C, input.begin() + 0x28);
            for (std::size_t at = kHeader; at + kStep <= input.size(); at += kStep)
                input[at + 7] |= 0x40;
        }
        corpus.push_back(std::move(input));
    }
    return corpus;
}

}  // namespace wexor::test

#if defined(WEXOR_LIBFUZZER_ENTRY)
#include <cstdio>
#include <cstdlib>

// An empty result means the input passed. Otherwise the abort makes libFuzzer report a crash and
// keep the input, with the broken rule printed first.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string violation = wexor::test::RunPicaCompositionFuzzInput(data, size);
    if (!violation.empty()) {
        std::fprintf(stderr, "invariant broken: %s\n", violation.c_str());
        std::abort();
    }
    return 0;
}
#endif
