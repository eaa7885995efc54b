// CityHash64, version 1.1: the length classes 0..16, 17..32, 33..64 and the 64-byte block loop above, with
// that version's constants. All arithmetic is on unsigned 64-bit values and wraps.
#include "frelk/wexor/texture_packs/VavareCityHash.h"

#include <bit>
#include <cstring>
#include <utility>

namespace Frelk::Renderer::ContentHashDetail {

namespace {

// These values are part of the hash definition: changing one changes the results and breaks the
// match with hashes computed elsewhere.
constexpr std::uint64_t k0 = 0xc3a5c85c97cb3127ULL;
constexpr std::uint64_t k1 = 0xb492b66fbe98f273ULL;
constexpr std::uint64_t k2 = 0x9ae16a3b2f90404fULL;
constexpr std::uint64_t kMul = 0x9ddfea08eb382d69ULL;

// Little-endian loads at any alignment; one machine load each on the little-endian hosts we build for.
std::uint64_t Fetch64(const std::uint8_t* p) {
    std::uint64_t value = 0;
    std::memcpy(&value, p, sizeof(value));
    if constexpr (std::endian::native == std::endian::big) {
        value = __builtin_bswap64(value);
    }
    return value;
}

std::uint32_t Fetch32(const std::uint8_t* p) {
    std::uint32_t value = 0;
    std::memcpy(&value, p, sizeof(value));
    if constexpr (std::endian::native == std::endian::big) {
        value = __builtin_bswap32(value);
    }
    return value;
}

std::uint64_t Rotate(std::uint64_t value, int shift) {
    // Rotates right. A shift of 0 is handled apart, since it would need a left shift by 64, which
    // is undefined.
    return shift == 0 ? value : ((value >> shift) | (value << (64 - shift)));
}

std::uint64_t ShiftMix(std::uint64_t value) {
    // Folds the top 17 bits into the lowest ones. Multiplication carries only upwards, so without
    // this the high bits would never influence the low ones.
    return value ^ (value >> 47);
}

std::uint64_t ByteSwap(std::uint64_t value) {
    return __builtin_bswap64(value);
}

// Reduces two words to one in two rounds of multiply and fold. The arguments are not
// interchangeable, because v enters again in the second round, so callers must keep their order.
std::uint64_t HashLen16(std::uint64_t u, std::uint64_t v, std::uint64_t mul) {
    std::uint64_t a = (u ^ v) * mul;
    a ^= (a >> 47);
    std::uint64_t b = (v ^ a) * mul;
    b ^= (b >> 47);
    return b * mul;
}

std::uint64_t HashLen16(std::uint64_t u, std::uint64_t v) {
    // The fixed multiplier serves inputs above 64 bytes; the shorter classes pass one that depends
    // on the length.
    return HashLen16(u, v, kMul);
}

std::uint64_t HashLen0to16(const std::uint8_t* s, std::size_t len) {
    if (len >= 8) {
        // k2 is odd and len * 2 is even, so the multiplier stays odd and the multiplication loses
        // no information. It also makes the length part of the result.
        const std::uint64_t mul = k2 + len * 2;
        const std::uint64_t a = Fetch64(s) + k2;
        // The last eight bytes, which overlap the first eight below 16: for length 10 the loads
        // cover bytes 0 to 7 and 2 to 9. No load goes past the input.
        const std::uint64_t b = Fetch64(s + len - 8);
        const std::uint64_t c = Rotate(b, 37) * mul + a;
        const std::uint64_t d = (Rotate(a, 25) + b) * mul;
        return HashLen16(c, d, mul);
    }
    if (len >= 4) {
        const std::uint64_t mul = k2 + len * 2;
        // Held in 64 bits so that the shift by 3 below keeps the top bits. For length 5 the two
        // loads cover bytes 0 to 3 and 1 to 4.
        const std::uint64_t a = Fetch32(s);
        return HashLen16(len + (a << 3), Fetch32(s + len - 4), mul);
    }
    if (len > 0) {
        const std::uint8_t a = s[0];
        // Length 1 reads byte 0 three times, length 2 reads bytes 0, 1 and 1, and length 3 reads
        // each byte once.
        const std::uint8_t b = s[len >> 1];
        const std::uint8_t c = s[len - 1];
        const std::uint32_t y = static_cast<std::uint32_t>(a) + (static_cast<std::uint32_t>(b) << 8);
        const std::uint32_t z = static_cast<std::uint32_t>(len) + (static_cast<std::uint32_t>(c) << 2);
        return ShiftMix(y * k2 ^ z * k0) * k2;
    }
    // Nothing is read for length 0; the empty input hashes to the constant k2.
    return k2;
}

std::uint64_t HashLen17to32(const std::uint8_t* s, std::size_t len) {
    // The first 16 and the last 16 bytes together cover each length from 17 to 32; at 17 they
    // share bytes 1 to 15.
    const std::uint64_t mul = k2 + len * 2;
    const std::uint64_t a = Fetch64(s) * k1;
    const std::uint64_t b = Fetch64(s + 8);
    const std::uint64_t c = Fetch64(s + len - 8) * mul;
    const std::uint64_t d = Fetch64(s + len - 16) * k2;
    return HashLen16(Rotate(a + b, 43) + Rotate(c, 30) + d, a + Rotate(b + k2, 18) + c, mul);
}

std::uint64_t HashLen33to64(const std::uint8_t* s, std::size_t len) {
    // Reads the first 32 and the last 32 bytes, which overlap below 64: length 40 uses bytes 0 to
    // 31 and 8 to 39.
    const std::uint64_t mul = k2 + len * 2;
    std::uint64_t a = Fetch64(s) * k2;
    std::uint64_t b = Fetch64(s + 8);
    const std::uint64_t c = Fetch64(s + len - 24);
    const std::uint64_t d = Fetch64(s + len - 32);
    const std::uint64_t e = Fetch64(s + 16) * k2;
    const std::uint64_t f = Fetch64(s + 24) * 9;
    const std::uint64_t g = Fetch64(s + len - 8);
    const std::uint64_t h = Fetch64(s + len - 16) * mul;
    const std::uint64_t u = Rotate(a + g, 43) + (Rotate(b, 30) + c) * 9;
    const std::uint64_t v = ((a + g) ^ d) + f + 1;
    const std::uint64_t w = ByteSwap((u + v) * mul) + h;
    const std::uint64_t x = Rotate(e + f, 42) + c;
    const std::uint64_t y = (ByteSwap((v + w) * mul) + g) * mul;
    const std::uint64_t z = e + f + c;
    // a and b are reused as results from here on. The steps above need their old values, and the
    // next line needs the new a.
    a = ByteSwap((x + z) * mul + y) + b;
    b = ShiftMix((z + a) * mul + d + h) * mul;
    return b + x;
}

std::pair<std::uint64_t, std::uint64_t> WeakHashLen32WithSeeds(std::uint64_t w, std::uint64_t x, std::uint64_t y,
                                                               std::uint64_t z, std::uint64_t a, std::uint64_t b) {
    a += w;
    b = Rotate(b + a + z, 21);
    // Keeps a as it is after w alone; the second result needs this value, the first one the full
    // sum.
    const std::uint64_t c = a;
    a += x;
    a += y;
    b += Rotate(a, 44);
    return {a + z, b + c};
}

std::pair<std::uint64_t, std::uint64_t> WeakHashLen32WithSeeds(const std::uint8_t* s, std::uint64_t a,
                                                               std::uint64_t b) {
    return WeakHashLen32WithSeeds(Fetch64(s), Fetch64(s + 8), Fetch64(s + 16), Fetch64(s + 24), a, b);
}

}  // namespace

std::uint64_t CityHash64(const std::uint8_t* s, std::size_t len) {
    if (len <= 32) {
        return len <= 16 ? HashLen0to16(s, len) : HashLen17to32(s, len);
    }
    if (len <= 64) {
        return HashLen33to64(s, len);
    }
    // Above 64 bytes: the tail seeds 56 bytes of state (v, w, x, y, z), then whole 64-byte blocks.
    std::uint64_t x = Fetch64(s + len - 40);
    std::uint64_t y = Fetch64(s + len - 16) + Fetch64(s + len - 56);
    std::uint64_t z = HashLen16(Fetch64(s + len - 48) + len, Fetch64(s + len - 24));
    // v takes the first half of the last 64 bytes and w the second half. Both use y, z and x as
    // just loaded, so x may change only afterwards.
    std::pair<std::uint64_t, std::uint64_t> v = WeakHashLen32WithSeeds(s + len - 64, len, z);
    std::pair<std::uint64_t, std::uint64_t> w = WeakHashLen32WithSeeds(s + len - 32, y + k1, x);
    x = x * k1 + Fetch64(s);
    // The largest multiple of 64 below len: 64 for lengths 65 to 128, 128 for 129. The last block,
    // even a full one, is covered by the tail loads above. The value is never 0 here, which the do
    // loop needs.
    std::size_t remaining = (len - 1) & ~static_cast<std::size_t>(63);
    do {
        // Each step reads values changed by the steps before it, so the order of these lines is
        // part of the result.
        x = Rotate(x + y + v.first + Fetch64(s + 8), 37) * k1;
        y = Rotate(y + v.second + Fetch64(s + 48), 42) * k1;
        x ^= w.second;
        y += v.first + Fetch64(s + 40);
        z = Rotate(z + w.first, 33) * k1;
        // Uses the old w.first, and the next line the old w.second, so v must be replaced before
        // w.
        v = WeakHashLen32WithSeeds(s, v.second * k1, x + w.first);
        w = WeakHashLen32WithSeeds(s + 32, z + w.second, y + Fetch64(s + 16));
        std::swap(z, x);
        s += 64;
        remaining -= 64;
    } while (remaining != 0);
    return HashLen16(HashLen16(v.first, w.first) + ShiftMix(y) * k1 + z, HashLen16(v.second, w.second) + x);
}

}  // namespace Frelk::Renderer::ContentHashDetail
