// The hand-written native bodies of hot guest functions.

#include "runtime/guest/tiers/ManualCompiledFunctions.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/guest/tiers/CompiledFunctionStats.h"
#include "runtime/guest/cpu/VfpBinary32.h"

namespace WexorNativeGame {

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::kCpsrC;
using wexor::recomp::a32::kCpsrN;
using wexor::recomp::a32::kCpsrV;
using wexor::recomp::a32::kCpsrZ;

// Held in 64 bits because 2^32 itself does not fit a guest address; sums compared against it must
// be 64-bit as well, or they would wrap.
constexpr std::uint64_t kAddressSpaceEnd = std::uint64_t{1} << 32;
constexpr std::uint32_t kFrameSamples = 160;
constexpr std::uint32_t kFrameBytes = kFrameSamples * 4;
constexpr std::uint32_t kLastFrameAddress = 0xFFFFFD80u;  // a 640-byte frame still ends inside the address space

// Reused from call to call: the command writers batch their words here and write them with one call.
thread_local std::vector<std::uint8_t> tRegisterWriterWords;
thread_local std::vector<std::uint8_t> tUniformWriterWords;
// Kept apart from tUniformWriterWords because GpuUniformWriter has both buffers in use at once,
// reading vectors from this one while it fills the other.
thread_local std::vector<std::uint8_t> tUniformWriterSource;

// Adds in 64 bits, so a range that runs past the top is seen instead of wrapping. Address
// 0xFFFFFFF0 with length 16 fits exactly; length 17 does not.
bool Fits(std::uint32_t address, std::uint64_t length) {
    return std::uint64_t{address} + length <= kAddressSpaceEnd;
}

// Treats both ranges as half-open, so neighbours that only touch do not overlap: 16 bytes at 0x100
// and anything at 0x110 give false. An empty range strictly inside the other one still counts as
// overlapping.
bool Overlap(std::uint32_t a, std::uint64_t m, std::uint32_t b, std::uint64_t n) {
    return std::uint64_t{a} < std::uint64_t{b} + n && std::uint64_t{b} < std::uint64_t{a} + m;
}

// memcpy allows any alignment, which matters because offsets are applied to plain byte pointers.
// The word is taken in host byte order.
std::uint32_t LoadWord(const std::uint8_t* bytes, std::size_t offset) {
    std::uint32_t value;
    std::memcpy(&value, bytes + offset, 4);
    return value;
}

void StoreWord(std::uint8_t* bytes, std::size_t offset, std::uint32_t value) {
    std::memcpy(bytes + offset, &value, 4);
}

// Rounds toward negative infinity, so -1 stays -1 and -150 becomes -2. Scale exists for the places
// that need the other rounding.
std::int32_t Asr7(std::uint32_t value) {
    return static_cast<std::int32_t>(value) >> 7;
}

// x * k, then shifted right by 7 rounding toward zero for negative x (the sign test is on x).
std::uint32_t Scale(std::uint32_t x, std::uint32_t k) {
    // Unsigned multiplication wraps modulo 2^32, where a signed overflow would be undefined.
    const std::uint32_t product = x * k;
    if (static_cast<std::int32_t>(x) >= 0) {
        return static_cast<std::uint32_t>(Asr7(product));
    }
    // Negating before and after the shift turns rounding down into rounding toward zero. With x =
    // -3 and k = 50 the product is -150; 150 >> 7 is 1, so the result is -1, where a direct shift
    // would give -2.
    return 0u - static_cast<std::uint32_t>(Asr7(0u - product));
}

// Ends a handled call by sending the guest to its link register. Handlers call it last, after
// every guest write has succeeded, because the true it returns tells the dispatcher's caller that
// the function has been carried out.
bool Return(std::uint32_t entry, std::uint64_t bytes, GuestState& state, ExecutionResult* result) {
    state.r[15] = state.r[14];
    *result = ExecutionResult::Make(ExecutionResultKind::Branch, state.r[14], entry);
    WexorCompiledFunctionStats& stats = CompiledFunctionStatsInstance();
    ++stats.calls;
    stats.bytes_processed += bytes;
    return true;
}

// Counts a call that the native body does not complete and returns false with the result
// untouched. Handlers reach it before they change any guest register, so the register state is
// still that of the function's entry.
bool Decline() {
    ++CompiledFunctionStatsInstance().retained_arm_fallbacks;
    return false;
}

// Asks for a direct span first and falls back to the mapping test, the same order in which
// NativeReadBytes looks for its data.
bool Readable48(const NativeA32Memory& memory, std::uint32_t address) {
    return memory.DirectReadSpan(address, 48) != nullptr || memory.IsMapped(address, 48);
}

bool Writable48(const NativeA32Memory& memory, std::uint32_t address) {
    return memory.DirectWriteSpan(address, 48) != nullptr || memory.IsWritable(address, 48);
}

// ------------------------------------------------------------------------------------------------
// 0x307BD8: one GPU register with consecutive parameter words.

bool GpuRegisterWriter(GuestState& state, NativeA32Memory& memory, ExecutionResult* result) {
    // r0 is the object whose word at offset 8 is the write position, r1 holds bits for the header,
    // r2 the number of parameters and r3 a flag. The remaining two arguments are on the guest
    // stack.
    const std::uint32_t object = state.r[0];
    const std::int32_t count = static_cast<std::int32_t>(state.r[2]);
    // The count is compared as signed, so 0x80000000 and above also mean nothing to write, and the
    // call succeeds without touching memory.
    if (count <= 0) {
        return Return(kManualGpuRegisterWriter, 0, state, result);
    }
    const std::uint64_t n = static_cast<std::uint64_t>(count);
    std::uint32_t mask = 0;
    std::uint32_t source = 0;
    std::uint32_t destination = 0;
    std::uint32_t literal = 0;
    // The header's base value is read from guest memory on each call and not repeated here as a
    // constant, so an unreadable word there leads to a decline.
    if (!memory.Read32(state.r[13], &mask) || !memory.Read32(state.r[13] + 4, &source) ||
        !memory.Read32(object + 8, &destination) || !memory.Read32(0x307C7C, &literal)) {
        return Decline();
    }
    const std::uint64_t source_bytes = 4 * n;
    // One header word plus n parameters, rounded up to a multiple of 8 bytes. n = 1 gives 8, n = 2
    // gives 16 with one word of padding, and n = 3 gives 16 with none.
    const std::uint64_t size = (4 * n + 8) & ~std::uint64_t{7};
    // The source is read completely before anything is written, which would differ from a
    // word-by-word copy if the ranges overlapped, so overlap declines. The position word is tested
    // here too, so that commands are not written when the position cannot be advanced.
    if (!Fits(source, source_bytes) || !Fits(destination, size) || Overlap(source, source_bytes, destination, size) ||
        !NativeSpanWritable(memory, destination, size) || !NativeSpanWritable(memory, object + 8, 4)) {
        return Decline();
    }
    std::vector<std::uint8_t>& words = tRegisterWriterWords;
    // Clearing the whole buffer removes words left by the previous call and makes the padding word
    // zero when n is even.
    words.assign(size, 0);
    // The source words go to word 0 and words 2 onward; the header sits between them.
    if (!NativeReadBytes(memory, source, std::span<std::uint8_t>(words.data(), 4)) ||
        (n > 1 && !NativeReadBytes(memory, source + 4, std::span<std::uint8_t>(words.data() + 8, 4 * (n - 1))))) {
        return Decline();
    }
    // The count is added from bit 20 upward, so n = 3 adds 0x300000, and a mask of 0xF contributes
    // 0xF0000. The count uses addition, not OR, so bits already set in the literal at those
    // positions carry.
    const std::uint32_t header = ((literal + static_cast<std::uint32_t>(n) * 0x100000u) | state.r[1]) | (mask << 16) |
                                 (state.r[3] != 0 ? 0x80000000u : 0u);
    StoreWord(words.data(), 4, header);
    // The position moves only after the words are in place; the short-circuit keeps it unchanged
    // if the first write fails.
    if (!NativeWriteBytes(memory, destination, words) ||
        !memory.Write32(object + 8, destination + static_cast<std::uint32_t>(size))) {
        return Decline();
    }
    return Return(kManualGpuRegisterWriter, size, state, result);
}

// ------------------------------------------------------------------------------------------------
// 0x307C94: float vectors for the vertex-shader uniform registers.

bool GpuUniformWriter(GuestState& state, NativeA32Memory& memory, ExecutionResult* result) {
    // Unlike GpuRegisterWriter, this takes all its arguments in registers, with the vectors'
    // address in r3.
    const std::uint32_t object = state.r[0];
    const std::int32_t count = static_cast<std::int32_t>(state.r[2]);
    const std::uint32_t source = state.r[3];
    if (count <= 0) {
        return Return(kManualGpuUniformWriter, 0, state, result);
    }
    const std::uint64_t n = static_cast<std::uint64_t>(count);
    const std::uint64_t source_bytes = 16 * n;
    // Each vector takes 16 bytes, and two headers, the leading register word and the closing zero
    // add 16 more. n = 2 therefore gives 48 bytes, or 12 words, exactly the number that the put
    // calls below produce.
    const std::uint64_t size = source_bytes + 16;
    if (!Fits(source, source_bytes)) {
        return Decline();
    }
    std::uint32_t destination = 0;
    std::uint32_t header_a = 0;
    std::uint32_t header_b = 0;
    if (!memory.Read32(object + 8, &destination) || !memory.Read32(0x307D84, &header_a) ||
        !memory.Read32(0x307D88, &header_b)) {
        return Decline();
    }
    // The checks finish before the first write. Overlap is refused because the vectors are copied
    // out in full first, so a source changed by the output would not be noticed.
    if (!Fits(destination, size) || Overlap(source, source_bytes, destination, size) ||
        !memory.IsMapped(source, source_bytes) || !NativeSpanWritable(memory, destination, size) ||
        !NativeSpanWritable(memory, object + 8, 4)) {
        return Decline();
    }
    std::vector<std::uint8_t>& vectors = tUniformWriterSource;
    // No clearing is needed, since the read that follows fills the whole buffer or the call
    // declines.
    vectors.resize(source_bytes);
    if (!NativeReadBytes(memory, source, vectors)) {
        return Decline();
    }
    std::vector<std::uint8_t>& words = tUniformWriterWords;
    words.assign(size, 0);
    std::size_t at = 0;
    // Appends one word and moves on. It does no bounds check, so the number of put calls must stay
    // in step with size.
    auto put = [&](std::uint32_t value) {
        StoreWord(words.data(), at, value);
        at += 4;
    };
    auto component = [&](std::uint64_t vector, std::uint32_t index) {
        return LoadWord(vectors.data(), 16 * vector + 4 * index);
    };
    put(state.r[1] | 0x80000000u);
    put(header_a);
    put(component(0, 3));
    // The added field counts the component words that follow this header. The first vector's last
    // component has already gone in front of it, so n = 2 gives 8 - 1 = 7, which adds 0x700000.
    put(header_b | ((4u * static_cast<std::uint32_t>(n) - 1u) << 20));
    put(component(0, 2));
    put(component(0, 1));
    put(component(0, 0));
    // Components go out from index 3 down to 0 here as well; only the first vector is split around
    // a header.
    for (std::uint64_t v = 1; v < n; ++v) {
        put(component(v, 3));
        put(component(v, 2));
        put(component(v, 1));
        put(component(v, 0));
    }
    // Brings the total from 4n + 3 to 4n + 4 words, so the write position advances by a multiple
    // of 8 bytes.
    put(0);
    if (!memory.WriteBytes(destination, words) ||
        !memory.Write32(object + 8, destination + static_cast<std::uint32_t>(size))) {
        return Decline();
    }
    return Return(kManualGpuUniformWriter, size, state, result);
}

// ------------------------------------------------------------------------------------------------
// 0x313D6C: the framebuffer access registers 0x112 to 0x115.

bool FramebufferAccessWriter(GuestState& state, NativeA32Memory& memory, ExecutionResult* result) {
    // One 20-byte view covers every field used below. The fields are copied into locals before the
    // command words are written, so later steps do not depend on the view.
    const std::uint8_t* render_state = memory.GetReadPointer(state.r[0], 20);
    if (render_state == nullptr) {
        return Decline();
    }
    const std::uint32_t list = LoadWord(render_state, 0);
    std::uint16_t mode = 0;
    std::memcpy(&mode, render_state + 12, 2);
    // Only the low four bits take part, so m runs from 0 to 15 whatever the upper half of the byte
    // holds.
    const std::uint32_t m = render_state[14] & 0xFu;
    const std::uint8_t s16 = render_state[16];
    const std::uint8_t s17 = render_state[17];
    const std::uint8_t s18 = render_state[18];
    const std::uint8_t s19 = render_state[19];

    std::uint32_t destination = 0;
    // 0xFFFFFFE8 is the last address from which 24 bytes still end at or below 2^32; beyond it,
    // destination + 24 would wrap past the start.
    if (!memory.Read32(list + 8, &destination) || destination > 0xFFFFFFE8u ||
        !NativeSpanWritable(memory, destination, 24) || !NativeSpanWritable(memory, list + 8, 4)) {
        return Decline();
    }
    // These starting values stand for every mode except 0x6030, which replaces all four below.
    // Mode 0x6051 differs from the others only in reading depth.
    std::uint32_t colour_read = 15;
    std::uint32_t colour_write = 15;
    std::uint32_t depth_read = mode == 0x6051 ? 2 : 0;
    std::uint32_t depth_write = 0;
    if (mode == 0x6030) {
        // For a nonzero m the read is dropped only when m is 15 and s16 and s17 are both zero. m =
        // 7 with the same zeros still gives 15, since a partial mask has to keep the other
        // channels.
        colour_read = m == 0 ? 0 : ((s16 == 0 && m == 15 && s17 == 0) ? 0 : 15);
        colour_write = m != 0 ? 15 : 0;
        // Reading needs s18, and also either s19 or a nonzero m. With s18 = 1, s19 = 0 and m = 15,
        // depth is read but not written.
        depth_read = s18 == 0 ? 0 : ((s19 == 0 && m == 0) ? 0 : 2);
        depth_write = (s18 != 0 && s19 != 0) ? 2 : 0;
    }
    std::uint8_t words[24];
    StoreWord(words, 0, colour_read);
    // As in the other command writers, the header is the second word: the first value precedes it,
    // the other three follow, and a zero fills the sixth word.
    StoreWord(words, 4, 0x803F0112u);
    StoreWord(words, 8, colour_write);
    StoreWord(words, 12, depth_read);
    StoreWord(words, 16, depth_write);
    StoreWord(words, 20, 0);
    if (!NativeWriteBytes(memory, destination, words) || !memory.Write32(list + 8, destination + 24)) {
        return Decline();
    }
    // From here on nothing can fail. The scratch registers and condition flags receive definite
    // values, so the guest does not continue with what they held at entry.
    state.r[0] = list;
    state.r[1] = destination + 24;
    state.r[2] = 0x6030;
    // For mode 0x6030 with a nonzero m this is s16 itself, or 15 when s16 is zero. Every other
    // case gives 0.
    state.r[3] = (mode == 0x6030 && m != 0) ? (s16 != 0 ? s16 : 15u) : 0u;
    state.r[12] = 0;
    std::uint32_t flags = 0;
    if (mode == 0x6030) {
        // Carry is set for every 0x6030 call; zero is set as well unless both s18 and s19 are
        // nonzero.
        flags = (s18 != 0 && s19 != 0) ? kCpsrC : (kCpsrZ | kCpsrC);
    } else {
        // Works out the flags of comparing mode with 0x6030. The values differ on this branch, so
        // Z stays clear, and both are small enough that V cannot arise. Mode 0x6051 sets C only;
        // mode 0 sets N only.
        const std::uint32_t difference = std::uint32_t{mode} - 0x6030u;
        flags = ((difference >> 31) != 0 ? kCpsrN : 0u) | (mode >= 0x6030 ? kCpsrC : 0u);
    }
    // Replaces just the four condition flags and keeps the rest of the status word.
    state.cpsr = (state.cpsr & ~(kCpsrN | kCpsrZ | kCpsrC | kCpsrV)) | flags;
    return Return(kManualFramebufferAccessWriter, 24, state, result);
}

// ------------------------------------------------------------------------------------------------
// 0x36C174: 3x4 matrix product.

std::span<std::uint8_t> WordBytes(std::array<std::uint32_t, 12>& words) {
    // A view, not a copy: reading guest bytes into it fills the array, and it is valid only while
    // that array lives.
    return {reinterpret_cast<std::uint8_t*>(words.data()), sizeof(words)};
}

// Zero of either sign passes. Infinities, NaNs and subnormals fail, and any one of them sends the
// whole product to the soft path.
bool Ordinary(float value) {
    return std::isfinite(value) && std::fpclassify(value) != FP_SUBNORMAL;
}

// The soft product's order of operations with host arithmetic, each step rounded on its own. False when an
// operand, product or sum is not an ordinary number (the soft path then decides exceptions and results).
bool HostMtx3x4Multiply(const std::array<std::uint32_t, 12>& a, const std::array<std::uint32_t, 12>& b,
                        std::array<std::uint32_t, 12>* out) {
    float fa[12];
    float fb[12];
    for (std::size_t i = 0; i < 12; ++i) {
        fa[i] = std::bit_cast<float>(a[i]);
        fb[i] = std::bit_cast<float>(b[i]);
        if (!Ordinary(fa[i]) || !Ordinary(fb[i])) {
            return false;
        }
    }
    // Once false it stays false. The loops run on regardless, so after a false return the output
    // holds values that must not be used; the soft path overwrites all twelve.
    bool ordinary = true;
    auto check = [&ordinary](float value) {
        ordinary = ordinary && Ordinary(value);
        return value;
    };
    for (std::size_t row = 0; row < 3; ++row) {
        const float x = fa[4 * row];
        const float y = fa[4 * row + 1];
        const float z = fa[4 * row + 2];
        const float w = fa[4 * row + 3];
        for (std::size_t j = 0; j < 4; ++j) {
            // Only the fourth column starts from w, as if b had a last row of 0, 0, 0, 1. Float
            // addition is not associative, so the order w, x, y, z has to match
            // ComputeSoftMtx3x4Multiply or the last bits can differ.
            float accumulator = j < 3 ? check(fb[j] * x) : check(w + check(fb[j] * x));
            accumulator = check(accumulator + check(fb[4 + j] * y));
            accumulator = check(accumulator + check(fb[8 + j] * z));
            (*out)[4 * row + j] = std::bit_cast<std::uint32_t>(accumulator);
        }
    }
    return ordinary;
}

// Tries host arithmetic first and falls back to the soft product. Both inputs are copied before
// the destination is written, so the destination may be one of the source matrices.
bool Mtx3x4Multiply(GuestState& state, NativeA32Memory& memory, ExecutionResult* result) {
    const std::uint32_t destination = state.r[0];
    if (!Readable48(memory, state.r[1]) || !Readable48(memory, state.r[2]) || !Writable48(memory, destination)) {
        return Decline();
    }
    std::array<std::uint32_t, 12> a{};
    std::array<std::uint32_t, 12> b{};
    if (!NativeReadBytes(memory, state.r[1], WordBytes(a)) || !NativeReadBytes(memory, state.r[2], WordBytes(b))) {
        return Decline();
    }
    WexorCompiledFunctionStats& stats = CompiledFunctionStatsInstance();
    std::array<std::uint32_t, 12> product{};
    // Works on a local copy, so a decline after a failed write leaves the guest's status register
    // as it was.
    std::uint32_t fpscr = state.fpscr;
    // Host arithmetic is tried only when none of the masked FPSCR bits is set. If an operand or
    // intermediate then turns out not to be ordinary, the same variable selects the soft branch.
    bool host = (fpscr & 0x00C09F00u) == 0 && HostMtx3x4Multiply(a, b, &product);
    if (host) {
        ++stats.mtx3x4_fast_calls;
        // With profiling on, up to 4096 fast results are recomputed the soft way and compared.
        // This only feeds the counters; the host product is still the one used.
        if (WexorCompiledFunctionProfilingEnabled() && stats.mtx3x4_validation_calls < 4096) {
            std::array<std::uint32_t, 12> soft{};
            std::uint32_t flags = 0;
            ComputeSoftMtx3x4Multiply(a, b, fpscr, &soft, &flags);
            ++stats.mtx3x4_validation_calls;
            if (soft != product) {
                ++stats.mtx3x4_value_mismatches;
            }
            // The host path reports no exception flags, so any flag from the soft product counts
            // as a difference.
            if (flags != 0) {
                ++stats.mtx3x4_flag_mismatches;
            }
        }
    } else {
        ++stats.mtx3x4_soft_calls;
        std::uint32_t flags = 0;
        ComputeSoftMtx3x4Multiply(a, b, fpscr, &product, &flags);
        // Flags accumulate: bits already set in the register remain set.
        fpscr |= flags;
    }
    if (!NativeWriteBytes(memory, destination, WordBytes(product))) {
        return Decline();
    }
    state.fpscr = fpscr;
    // The floating-point registers also carry results: the first twelve hold the product, and the
    // next four hold the third row of b.
    for (std::size_t i = 0; i < 12; ++i) {
        state.vfp[i] = product[i];
    }
    for (std::size_t i = 0; i < 4; ++i) {
        state.vfp[12 + i] = b[8 + i];
    }
    state.r[1] = destination + 16;
    // Ends 8 words into b, at the start of the third row, the same row that was placed in the
    // registers above.
    state.r[2] = state.r[2] + 32;
    return Return(kManualMtx3x4Multiply, 48, state, result);
}

// ------------------------------------------------------------------------------------------------
// 0x371738: copy with advancing pointers.

bool AdvancingCopy(GuestState& state, NativeA32Memory& memory, ExecutionResult* result) {
    const std::uint32_t destination = state.r[0];
    const std::uint32_t source = state.r[1];
    const std::uint32_t length = state.r[2];
    // length is unsigned, so a negative count from the guest appears as a huge value and generally
    // fails here.
    if (!Fits(destination, length) || !Fits(source, length)) {
        return Decline();
    }
    // Copying onto itself only advances the pointers. Memory is not touched, so this succeeds
    // without testing whether the range is mapped.
    if (destination == source) {
        state.r[0] = destination + length;
        state.r[1] = destination + length;
        return Return(kManualAdvancingCopy, length, state, result);
    }
    if (length != 0) {
        // Overlap is counted by direction and then declined. Source 0x1000, destination 0x1010 and
        // length 32 count as destination after source, with 32 overlap bytes.
        if (Overlap(destination, length, source, length)) {
            WexorCompiledFunctionStats& stats = CompiledFunctionStatsInstance();
            ++stats.memcpy_overlap_fallbacks;
            stats.memcpy_overlap_bytes += length;
            if (source < destination) {
                ++stats.memcpy_destination_after_source_fallbacks;
            } else {
                ++stats.memcpy_destination_before_source_fallbacks;
            }
            return Decline();
        }
        // Passes a pointer into guest memory straight to the write with no buffer between; this
        // relies on the ranges having been found disjoint above.
        const std::uint8_t* bytes = memory.GetReadPointer(source, length);
        if (bytes == nullptr || !memory.IsWritable(destination, length) ||
            !memory.WriteBytes(destination, std::span<const std::uint8_t>(bytes, length))) {
            return Decline();
        }
    }
    // A range may end exactly at 2^32, in which case the advanced pointer wraps to 0.
    state.r[0] = destination + length;
    state.r[1] = source + length;
    return Return(kManualAdvancingCopy, length, state, result);
}

// ------------------------------------------------------------------------------------------------
// 0x372224: 48-byte copy.

bool Copy48(GuestState& state, NativeA32Memory& memory, ExecutionResult* result) {
    const std::uint32_t destination = state.r[0];
    const std::uint32_t source = state.r[1];
    // Reports zero bytes, whereas AdvancingCopy reports the full length in the same situation.
    // Neither path here advances r0 or r1.
    if (destination == source) {
        return Return(kManualCopy48, 0, state, result);
    }
    if (!Readable48(memory, source) || !Writable48(memory, destination)) {
        return Decline();
    }
    // The local buffer takes all 48 bytes before the first is written, so overlapping ranges need
    // no separate case.
    std::uint8_t bytes[48];
    if (!NativeReadBytes(memory, source, bytes) || !NativeWriteBytes(memory, destination, bytes)) {
        return Decline();
    }
    return Return(kManualCopy48, 48, state, result);
}

// ------------------------------------------------------------------------------------------------
// 0x466E2C: buffer append.

bool BufferAppend(GuestState& state, NativeA32Memory& memory, ExecutionResult* result) {
    const std::uint32_t object = state.r[0];
    std::uint32_t n = 0;
    std::uint32_t k = 0;
    std::uint32_t p1 = 0;
    std::uint32_t p2 = 0;
    std::uint32_t d = 0;
    std::uint32_t e = 0;
    std::uint32_t s = 0;
    // The order matters: p1 and p2 must be loaded before the words they point to, and k before the
    // source pointer it selects. k = 1 picks the word at object + 12. Any failed read stops the
    // chain.
    if (!memory.Read32(object + 0x10, &n) || !memory.Read32(object + 0x14, &k) || !memory.Read32(0x2F9E60, &p1) ||
        !memory.Read32(0x2F9C9C, &p2) || !memory.Read32(p1, &d) || !memory.Read32(p2, &e) ||
        !memory.Read32(object + 8 + 4 * k, &s)) {
        return Decline();
    }
    // Only whole groups of 8 bytes are copied, while the total at p2 grows by the full n. n = 23
    // copies 16 bytes and adds 23; n = 7 copies nothing and adds 7.
    const std::uint32_t length = n >= 8 ? n & ~7u : 0u;
    if (length != 0) {
        // Four bytes beyond the copied part must be readable too, although only length bytes are
        // written.
        const std::uint64_t source_span = std::uint64_t{length} + 4;
        // The total at p2 may not lie inside the destination: e was read before the copy and would
        // be stale if the copy replaced it.
        if (!Fits(s, source_span) || !Fits(d, length) || Overlap(s, source_span, d, length) ||
            !memory.IsMapped(s, source_span) || !NativeSpanWritable(memory, d, length) ||
            !NativeSpanWritable(memory, p2, 4) || Overlap(p2, 4, d, length)) {
            return Decline();
        }
        const std::uint8_t* bytes = memory.GetReadPointer(s, source_span);
        if (bytes == nullptr || !memory.WriteBytes(d, std::span<const std::uint8_t>(bytes, length))) {
            return Decline();
        }
    } else if (!NativeSpanWritable(memory, p2, 4)) {
        return Decline();
    }
    if (!memory.Write32(p2, e + n)) {
        return Decline();
    }
    // r0 returns the new total and r2 the one before this call, with r1 pointing at the stored
    // word.
    state.r[0] = e + n;
    state.r[1] = p2;
    state.r[2] = e;
    return Return(kManualBufferAppend, length, state, result);
}

// ------------------------------------------------------------------------------------------------
// 0x4A022C and 0x4A0338: audio effects on one frame of 160 samples.

// A 640-byte frame buffer that the effect may process in place.
bool UsableFrame(const NativeA32Memory& memory, std::uint32_t address, std::uint32_t object, std::uint32_t object_size,
                 std::uint32_t array) {
    // Frames must stay clear of the object and the 16-byte pointer array, since samples written
    // into either would change the parameters during processing. Frames are not compared with one
    // another.
    return address <= kLastFrameAddress && memory.IsWritable(address, kFrameBytes) &&
           !Overlap(address, kFrameBytes, object, object_size) && !Overlap(address, kFrameBytes, array, 16);
}

bool DelayEffect(GuestState& state, NativeA32Memory& memory, ExecutionResult* result) {
    constexpr std::uint32_t kObjectSize = 87;
    const std::uint32_t object = state.r[0];
    const std::uint32_t array = state.r[1];
    const std::uint8_t* view = memory.GetReadPointer(object, kObjectSize);
    if (view == nullptr) {
        return Decline();
    }
    // A zero byte here turns the effect off. This is tested first, so a disabled effect succeeds
    // without needing the buffers or a writable object.
    if (view[0x56] == 0) {
        return Return(kManualDelayEffect, 0, state, result);
    }
    const std::uint8_t* buffers = memory.GetReadPointer(array, 16);
    const std::uint32_t channels = view[0x55];
    // Four is the limit because the pointer array and the local arrays have four entries. Zero
    // channels is accepted: no samples change, but the frame index still advances.
    if (buffers == nullptr || channels > 4 || !memory.IsWritable(object, kObjectSize)) {
        return Decline();
    }
    const std::uint32_t index = LoadWord(view, 0x40);
    std::uint32_t outputs[4] = {};
    std::uint32_t delays[4] = {};
    for (std::uint32_t j = 0; j < channels; ++j) {
        outputs[j] = LoadWord(buffers, 4 * j);
        // The index counts whole frames, so index 2 selects the frame 1280 bytes after the delay
        // buffer's base.
        delays[j] = LoadWord(view, 0x1C + 4 * j) + index * kFrameBytes;
        if (!UsableFrame(memory, outputs[j], object, kObjectSize, array) ||
            !UsableFrame(memory, delays[j], object, kObjectSize, array)) {
            return Decline();
        }
    }
    std::uint8_t* self = memory.GetWritePointer(object, kObjectSize);
    std::uint8_t* output[4] = {};
    std::uint8_t* delay[4] = {};
    for (std::uint32_t j = 0; j < channels; ++j) {
        // All pointers are obtained before any sample is changed. A decline in the middle of
        // processing would leave part of the frame already altered.
        output[j] = memory.GetWritePointer(outputs[j], kFrameBytes);
        delay[j] = memory.GetWritePointer(delays[j], kFrameBytes);
        if (output[j] == nullptr || delay[j] == nullptr) {
            return Decline();
        }
    }
    if (self == nullptr) {
        return Decline();
    }
    const std::uint32_t a = LoadWord(self, 0x44);
    const std::uint32_t b = LoadWord(self, 0x48);
    const std::uint32_t g = LoadWord(self, 0x4C);
    for (std::uint32_t j = 0; j < channels; ++j) {
        std::uint32_t channel_state = LoadWord(self, 0x2C + 4 * j);
        for (std::uint32_t t = 0; t < kFrameSamples; ++t) {
            const std::uint32_t x = LoadWord(delay[j], 4 * t);
            const std::uint32_t o = LoadWord(output[j], 4 * t);
            // The delayed sample is scaled and taken from the input, then mixed with the previous
            // result. With a = 64, b = 128, g = 0, x = 100 and o = 1000, Scale gives 50 and y =
            // (950 * 128) >> 7 = 950; the output receives 100.
            const std::uint32_t y = static_cast<std::uint32_t>(Asr7((o - Scale(x, a)) * b + channel_state * g));
            channel_state = y;
            StoreWord(delay[j], 4 * t, y);
            StoreWord(output[j], 4 * t, x);
        }
        // Saves the last result so that the next frame continues where this one stopped.
        StoreWord(self, 0x2C + 4 * j, channel_state);
    }
    const std::uint32_t next = index + 1;
    // Wraps to the first frame at the count stored at 0x3C: with a count of 4, index 3 is followed
    // by 0.
    StoreWord(self, 0x40, next < LoadWord(self, 0x3C) ? next : 0u);
    return Return(kManualDelayEffect, std::uint64_t{kFrameBytes} * channels, state, result);
}

bool StereoReverb(GuestState& state, NativeA32Memory& memory, ExecutionResult* result) {
    constexpr std::uint32_t kObjectSize = 257;
    const std::uint32_t object = state.r[0];
    const std::uint32_t array = state.r[1];
    const std::uint8_t* view = memory.GetReadPointer(object, kObjectSize);
    if (view == nullptr) {
        return Decline();
    }
    // The enable byte is the last of the 257 bytes viewed, which is why the object size ends
    // there.
    if (view[0x100] == 0) {
        return Return(kManualStereoReverb, 0, state, result);
    }
    const std::uint8_t* buffers = memory.GetReadPointer(array, 16);
    if (buffers == nullptr || !memory.IsWritable(object, kObjectSize)) {
        return Decline();
    }
    // Cursor offset and the offset of its length.
    constexpr std::uint32_t kCursors[5][2] = {{0x9C, 0x98}, {0xA4, 0xA0}, {0xB0, 0xA8}, {0xB4, 0xAC}, {0xC4, 0xC0}};
    std::uint32_t cursor[5];
    for (std::size_t c = 0; c < 5; ++c) {
        cursor[c] = LoadWord(view, kCursors[c][0]);
    }
    std::uint32_t addresses[2][6];
    for (std::uint32_t j = 0; j < 2; ++j) {
        addresses[j][0] = LoadWord(buffers, 4 * j);
        // Cursors count samples, hence the factor of 4. Both channels use the same five cursors
        // with their own base pointers.
        addresses[j][1] = LoadWord(view, 0x38 + 4 * j) + 4 * cursor[0];
        addresses[j][2] = LoadWord(view, 0x48 + 4 * j) + 4 * cursor[1];
        // The third and fourth lines are stored as pairs per channel, so the step is 8 bytes:
        // channel 0 uses 0x58 and 0x5C, channel 1 uses 0x60 and 0x64.
        addresses[j][3] = LoadWord(view, 0x58 + 8 * j) + 4 * cursor[2];
        addresses[j][4] = LoadWord(view, 0x5C + 8 * j) + 4 * cursor[3];
        addresses[j][5] = LoadWord(view, 0x78 + 4 * j) + 4 * cursor[4];
        for (std::uint32_t address : addresses[j]) {
            if (!UsableFrame(memory, address, object, kObjectSize, array)) {
                return Decline();
            }
        }
    }
    std::uint8_t* self = memory.GetWritePointer(object, kObjectSize);
    if (self == nullptr) {
        return Decline();
    }
    // Slot 0 is the output frame and slots 1 to 5 are delay lines. As in DelayEffect, every
    // pointer is resolved before the first sample changes.
    std::uint8_t* frames[2][6];
    for (std::uint32_t j = 0; j < 2; ++j) {
        for (std::size_t f = 0; f < 6; ++f) {
            frames[j][f] = memory.GetWritePointer(addresses[j][f], kFrameBytes);
            if (frames[j][f] == nullptr) {
                return Decline();
            }
        }
    }
    const std::uint32_t k1 = LoadWord(self, 0xB8);
    const std::uint32_t k2 = LoadWord(self, 0xBC);
    const std::uint32_t k3 = LoadWord(self, 0xC8);
    const std::uint32_t g1 = LoadWord(self, 0xDC);
    const std::uint32_t g2 = LoadWord(self, 0xE0);
    const std::uint32_t k4 = LoadWord(self, 0xE8);
    for (std::uint32_t j = 0; j < 2; ++j) {
        std::uint8_t* const o = frames[j][0];
        std::uint8_t* const d1 = frames[j][1];
        std::uint8_t* const d2 = frames[j][2];
        std::uint8_t* const d3 = frames[j][3];
        std::uint8_t* const d4 = frames[j][4];
        std::uint8_t* const d5 = frames[j][5];
        for (std::uint32_t t = 0; t < kFrameSamples; ++t) {
            const std::size_t at = 4 * t;
            const std::uint32_t x = LoadWord(o, at);
            // Each delay line is read before it is overwritten at the same place; swapping the two
            // steps would remove the delay.
            const std::uint32_t a = LoadWord(d1, at);
            StoreWord(d1, at, x);
            const std::uint32_t b = LoadWord(d2, at);
            StoreWord(d2, at, x);
            const std::uint32_t p = LoadWord(d3, at);
            // Each of these two lines feeds its own old sample back, scaled, and adds the output
            // of the second line. The unscaled old samples p and q go on to the next stage.
            StoreWord(d3, at, Scale(p, k1) + b);
            const std::uint32_t q = LoadWord(d4, at);
            StoreWord(d4, at, Scale(q, k2) + b);
            const std::uint32_t e = LoadWord(d5, at);
            // An all-pass step: f is stored and u passed on. With k3 = 64, e = 100 and p - q = 10,
            // f = 50 + 10 = 60 and u = 100 - 30 = 70.
            const std::uint32_t f = Scale(e, k3) + (p - q);
            StoreWord(d5, at, f);
            const std::uint32_t u = e - Scale(f, k3);
            std::uint32_t s = LoadWord(self, 0xCC + 4 * j);
            // A one-value filter kept in the object per channel. With u = 70, s = 10 and k4 = 64,
            // v = (80 * 64) >> 7 = 40, and the new s is 30.
            const std::uint32_t v = static_cast<std::uint32_t>(Asr7((u + s) * k4));
            s = u - v;
            StoreWord(self, 0xCC + 4 * j, s);
            // Mixes the first line's delayed sample with the filtered signal, replacing the input
            // sample that was read at the top of the loop.
            StoreWord(o, at, static_cast<std::uint32_t>(Asr7(a * g1 + s * g2)));
        }
    }
    for (std::size_t c = 0; c < 5; ++c) {
        // The shared cursors move only after both channels are done. With a length of 480 samples
        // the sequence is 0, 160, 320, 0.
        const std::uint32_t next = cursor[c] + kFrameSamples;
        StoreWord(self, kCursors[c][0], next < LoadWord(self, kCursors[c][1]) ? next : 0u);
    }
    return Return(kManualStereoReverb, std::uint64_t{kFrameBytes} * 12, state, result);
}

}  // namespace

bool NativeSpanWritable(const NativeA32Memory& memory, std::uint32_t address, std::size_t length) {
    if (memory.DirectWriteSpan(address, length) != nullptr) {
        return true;
    }
    return memory.IsWritable(address, length);
}

// Copies from a direct span when there is one and otherwise leaves the request, including an empty
// one, to ReadBytes. The result must be checked, because callers use the buffer only on success.
bool NativeReadBytes(const NativeA32Memory& memory, std::uint32_t address, std::span<std::uint8_t> out) {
    if (!out.empty()) {
        if (const std::uint8_t* direct = memory.DirectReadSpan(address, out.size()); direct != nullptr) {
            std::memcpy(out.data(), direct, out.size());
            return true;
        }
    }
    return memory.ReadBytes(address, out);
}

bool NativeWriteBytes(NativeA32Memory& memory, std::uint32_t address, std::span<const std::uint8_t> data) {
    if (!data.empty()) {
        if (std::uint8_t* direct = memory.DirectWriteSpan(address, data.size()); direct != nullptr) {
            std::memcpy(direct, data.data(), data.size());
            // The memcpy bypasses WriteBytes, so the memory object has to be told separately about
            // the write.
            memory.NoteDirectSpanWrite(address);
            return true;
        }
    }
    return memory.WriteBytes(address, data);
}

// Computes the product through the soft binary32 routines. The result is built in a local array,
// so out may be one of the inputs; out and flags may each be null.
void ComputeSoftMtx3x4Multiply(const std::array<std::uint32_t, 12>& a, const std::array<std::uint32_t, 12>& b,
                               std::uint32_t fpscr, std::array<std::uint32_t, 12>* out, std::uint32_t* flags) {
    using wexor::recomp::a32::VfpBinary32Multiply;
    using wexor::recomp::a32::VfpBinary32MultiplyAccumulate;
    std::uint32_t raised = 0;
    // The soft routines return the value in the low 32 bits and the exception flags in the high
    // 32, which are gathered here over all steps.
    auto take = [&raised](std::uint64_t value) {
        raised |= static_cast<std::uint32_t>(value >> 32);
        return static_cast<std::uint32_t>(value);
    };
    std::array<std::uint32_t, 12> product{};
    for (std::size_t row = 0; row < 3; ++row) {
        const std::uint32_t x = a[4 * row];
        const std::uint32_t y = a[4 * row + 1];
        const std::uint32_t z = a[4 * row + 2];
        const std::uint32_t w = a[4 * row + 3];
        for (std::size_t j = 0; j < 4; ++j) {
            std::uint32_t accumulator = j < 3 ? take(VfpBinary32Multiply(b[j], x, fpscr))
                                              : take(VfpBinary32MultiplyAccumulate(w, b[j], x, fpscr));
            accumulator = take(VfpBinary32MultiplyAccumulate(accumulator, b[4 + j], y, fpscr));
            accumulator = take(VfpBinary32MultiplyAccumulate(accumulator, b[8 + j], z, fpscr));
            product[4 * row + j] = accumulator;
        }
    }
    if (out != nullptr) {
        *out = product;
    }
    if (flags != nullptr) {
        *flags |= raised;
    }
}

// Selects the native body by guest entry address. False means that the call was not completed
// here: the address is unknown, result is null or the body declined. Only a true return fills in
// result.
bool ExecuteWexorManualCompiledFunction(std::uint32_t pc, GuestState& state, NativeA32Memory& memory,
                                        ExecutionResult* result) {
    // Checked before dispatch because Return writes through the pointer without testing it.
    if (result == nullptr) {
        return false;
    }
    switch (pc) {
        case kManualGpuRegisterWriter:
            return GpuRegisterWriter(state, memory, result);
        case kManualGpuUniformWriter:
            return GpuUniformWriter(state, memory, result);
        case kManualFramebufferAccessWriter:
            return FramebufferAccessWriter(state, memory, result);
        case kManualMtx3x4Multiply:
            return Mtx3x4Multiply(state, memory, result);
        case kManualAdvancingCopy:
            return AdvancingCopy(state, memory, result);
        case kManualCopy48:
            return Copy48(state, memory, result);
        case kManualBufferAppend:
            return BufferAppend(state, memory, result);
        case kManualDelayEffect:
            return DelayEffect(state, memory, result);
        case kManualStereoReverb:
            return StereoReverb(state, memory, result);
        default:
            // An address with no native body is not counted as a fallback; only Decline raises
            // that counter.
            return false;
    }
}

}  // namespace WexorNativeGame
