// Grass texture signatures: the high-pass pattern, the channel percentiles, the twin score and the
// store records.

#include "frelk/wexor/grass/textures/GrassTextureSignature.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <istream>
#include <ostream>

#include "frelk/wexor/grass/textures/GrassTextureHashing.h"

namespace Frelk::Wexor {

namespace {

// Describes a texture by a small high-pass luminance pattern and ten channel percentiles, compares
// two such descriptions, and stores them as fixed-size binary records.
// ComputeGrassTextureSignature averages the image into cells, subtracts a blurred copy and scales
// the rest to signed bytes. GrassTextureTwinScore correlates the patterns block by block and does
// not look at the percentiles. The score reads 4 × 4 blocks of 16 cells a side, so the pattern
// side must be at least 64. Writer and reader share one byte layout and have to change together.
constexpr int kSide = static_cast<int>(kGrassTextureSignatureSide);
constexpr char kMagic[4] = {'G', 'T', 'S', '1'};

using Grid = std::array<float, kGrassTextureSignatureCells>;

// Cell i of n along an axis of `extent` texels: [start, end), at least one texel, so that small images
// repeat texels across cells.
std::pair<std::size_t, std::size_t> CellSpan(std::size_t extent, std::size_t i) {
    const std::size_t start = extent * i / kSide;
    return {start, std::max(extent * (i + 1) / kSide, start + 1)};
}

// Five-tap box means along rows, then along columns, indices wrapping.
void Blur(Grid& grid) {
    // The first pass needs its own buffer, since writing into `grid` would feed already blurred
    // cells to their neighbours. The second pass reads only `pass` and can write back directly.
    Grid pass{};
    for (int row = 0; row < kSide; ++row) {
        for (int column = 0; column < kSide; ++column) {
            float sum = 0.0f;
            for (int d = -2; d <= 2; ++d) {
                // Adding kSide keeps the index from going negative: column 0 with d = -2 reads
                // column kSide - 2, as if the texture tiled.
                sum += grid[row * kSide + (column + d + kSide) % kSide];
            }
            pass[row * kSide + column] = sum / 5.0f;
        }
    }
    for (int row = 0; row < kSide; ++row) {
        for (int column = 0; column < kSide; ++column) {
            float sum = 0.0f;
            for (int d = -2; d <= 2; ++d) {
                sum += pass[((row + d + kSide) % kSide) * kSide + column];
            }
            grid[row * kSide + column] = sum / 5.0f;
        }
    }
}

// Returns the smallest value whose running count reaches the threshold. For 10 texels and a
// threshold of 2, that is the value of the second darkest texel.
std::uint8_t Percentile(const std::array<std::uint32_t, 256>& histogram, double threshold) {
    std::uint64_t cumulative = 0;
    for (std::size_t v = 0; v < histogram.size(); ++v) {
        cumulative += histogram[v];
        if (static_cast<double>(cumulative) >= threshold) {
            return static_cast<std::uint8_t>(v);
        }
    }
    return 255;
}

// The correlation of one 16 × 16 block of the two patterns; 0 when either is (nearly) flat there.
float BlockCorrelation(const GrassTextureSignature& a, const GrassTextureSignature& b, int blockRow, int blockColumn) {
    const auto at = [&](const GrassTextureSignature& s, int r, int c) {
        return static_cast<float>(s.pattern[(blockRow * 16 + r) * kSide + blockColumn * 16 + c]);
    };
    float sumA = 0.0f;
    float sumB = 0.0f;
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 16; ++c) {
            sumA += at(a, r, c);
            sumB += at(b, r, c);
        }
    }
    const float ma = sumA / 256.0f;
    const float mb = sumB / 256.0f;
    float saa = 0.0f;
    float sbb = 0.0f;
    float sab = 0.0f;
    for (int r = 0; r < 16; ++r) {
        for (int c = 0; c < 16; ++c) {
            const float da = at(a, r, c) - ma;
            const float db = at(b, r, c) - mb;
            saa += da * da;
            sbb += db * db;
            sab += da * db;
        }
    }
    // Both sums of squared deviations must exceed 1, which also rules out a zero divisor. A block
    // with a single cell off by 1 sums to about 0.996 and counts as flat.
    return saa > 1.0f && sbb > 1.0f ? sab / std::sqrt(saa * sbb) : 0.0f;
}

template <typename T>
void WriteLittleEndian(std::ostream& out, T value) {
    // Bytes are taken by shifting, lowest first, so the stored form does not depend on the host's
    // byte order.
    char bytes[sizeof(T)];
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        bytes[i] = static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xffu);
    }
    out.write(bytes, sizeof(T));
}

template <typename T>
T LittleEndian(const unsigned char* bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        value |= std::uint64_t{bytes[i]} << (8 * i);
    }
    return static_cast<T>(value);
}

}  // namespace

// The size is recorded before the pixels are checked, so an empty or too short image still returns
// its dimensions, without a computed pattern or percentiles.
GrassTextureSignature ComputeGrassTextureSignature(std::uint16_t width, std::uint16_t height,
                                                   std::span<const std::uint8_t> texels) {
    GrassTextureSignature signature;
    signature.width = width;
    signature.height = height;
    const std::size_t count = std::size_t{width} * height;
    if (count == 0 || texels.size() < count * 4) {
        return signature;
    }

    std::vector<std::uint8_t> luminance(count);
    // Histograms 0 to 3 follow the texel's byte order and histogram 4 holds luminance.
    std::array<std::array<std::uint32_t, 256>, 5> histograms{};
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* texel = texels.data() + i * 4;
        luminance[i] = GrassTexelLuminance(texel);
        for (std::size_t channel = 0; channel < 4; ++channel) {
            ++histograms[channel][texel[channel]];
        }
        ++histograms[4][luminance[i]];
    }

    Grid grid{};
    for (int i = 0; i < kSide; ++i) {
        const auto [rowStart, rowEnd] = CellSpan(height, i);
        for (int j = 0; j < kSide; ++j) {
            const auto [columnStart, columnEnd] = CellSpan(width, j);
            float sum = 0.0f;
            for (std::size_t row = rowStart; row < rowEnd; ++row) {
                for (std::size_t column = columnStart; column < columnEnd; ++column) {
                    sum += static_cast<float>(luminance[row * width + column]);
                }
            }
            grid[i * kSide + j] = sum / static_cast<float>((rowEnd - rowStart) * (columnEnd - columnStart));
        }
    }
    // Two five-tap passes weigh like a triangle nine cells wide. Subtracting the result removes
    // overall brightness and slow gradients and leaves the fine structure.
    Grid blurred = grid;
    Blur(blurred);
    Blur(blurred);
    float largest = 0.0f;
    for (std::size_t i = 0; i < grid.size(); ++i) {
        grid[i] -= blurred[i];
        largest = std::max(largest, std::fabs(grid[i]));
    }
    // The strongest deviation is stretched to 127, so contrast does not matter: a largest value of
    // 0.5 gives a scale of 254. A nearly flat image gets an all-zero pattern instead of amplified
    // rounding noise, and its blocks later correlate as 0.
    const float scale = largest > 0.001f ? 127.0f / largest : 0.0f;
    for (std::size_t i = 0; i < grid.size(); ++i) {
        signature.pattern[i] = static_cast<std::int8_t>(std::clamp(std::round(scale * grid[i]), -127.0f, 127.0f));
    }

    for (std::size_t channel = 0; channel < histograms.size(); ++channel) {
        // Each channel takes two neighbouring slots, the 20 percent value and then the 80 percent
        // value; luminance ends up in slots 8 and 9.
        signature.percentiles[2 * channel] = Percentile(histograms[channel], 0.2 * static_cast<double>(count));
        signature.percentiles[2 * channel + 1] = Percentile(histograms[channel], 0.8 * static_cast<double>(count));
    }
    return signature;
}

float GrassTextureTwinScore(const GrassTextureSignature& a, const GrassTextureSignature& b) {
    const std::uint32_t smallest = std::min({a.width, a.height, b.width, b.height});
    const std::uint32_t narrower = std::min(a.width, b.width);
    const std::uint32_t wider = std::max(a.width, b.width);
    // The aspect ratios must match exactly, compared by cross products to avoid division: 512 ×
    // 256 and 1024 × 512 both give 262144. One width may be at most twice the other, so 512
    // against 2048 is refused. The largest product, 65535 squared, still fits in 32 bits.
    if (smallest < 16 || std::uint32_t{a.width} * b.height != std::uint32_t{a.height} * b.width ||
        2 * narrower < wider) {
        return -1.0f;
    }
    std::array<float, 16> correlations{};
    for (int block = 0; block < 16; ++block) {
        correlations[block] = BlockCorrelation(a, b, block / 4, block % 4);
    }
    std::sort(correlations.begin(), correlations.end());
    // The median of 16 values is the mean of the two middle ones. Seven badly matching blocks
    // cannot pull down nine good ones, while nine flat blocks at 0 hold the score at 0 even if the
    // other seven match.
    return std::clamp((correlations[7] + correlations[8]) / 2.0f, -1.0f, 1.0f);
}

// Record layout: magic at byte 0, hash at 4, width at 12, height at 14, pattern from 16,
// percentiles after it. There is no length field, so a change in any array size changes the record
// size the reader expects.
std::ostream& WriteGrassTextureSignature(std::ostream& out, std::uint64_t hash,
                                         const GrassTextureSignature& signature) {
    out.write(kMagic, sizeof(kMagic));
    WriteLittleEndian(out, hash);
    WriteLittleEndian(out, signature.width);
    WriteLittleEndian(out, signature.height);
    out.write(reinterpret_cast<const char*>(signature.pattern.data()), signature.pattern.size());
    out.write(reinterpret_cast<const char*>(signature.percentiles.data()), signature.percentiles.size());
    return out;
}

GrassTextureSignatureRecords ReadGrassTextureSignatureRecords(std::istream& in) {
    GrassTextureSignatureRecords result;
    std::array<unsigned char, kGrassTextureSignatureRecordBytes> record{};
    // Reading stops at the first record that is damaged and does not look for a later magic; the
    // records before it are still returned.
    while (true) {
        in.read(reinterpret_cast<char*>(record.data()), 4);
        if (in.gcount() != 4 || std::memcmp(record.data(), kMagic, 4) != 0) {
            // Nothing at all after the last record is the clean end; a few bytes or another magic is damage.
            result.endedCleanly = in.gcount() == 0 && in.eof();
            return result;
        }
        // The four magic bytes are consumed already, so the rest goes in behind them. A record cut
        // short is dropped whole.
        in.read(reinterpret_cast<char*>(record.data() + 4), record.size() - 4);
        if (static_cast<std::size_t>(in.gcount()) != record.size() - 4) {
            result.endedCleanly = false;
            return result;
        }
        GrassTextureSignature signature;
        signature.width = LittleEndian<std::uint16_t>(record.data() + 12);
        signature.height = LittleEndian<std::uint16_t>(record.data() + 14);
        std::memcpy(signature.pattern.data(), record.data() + 16, signature.pattern.size());
        std::memcpy(signature.percentiles.data(), record.data() + 16 + signature.pattern.size(),
                    signature.percentiles.size());
        result.records.emplace_back(LittleEndian<std::uint64_t>(record.data() + 4), signature);
    }
}

// Drops the endedCleanly flag, so a caller here cannot tell a damaged stream from a complete one.
std::vector<std::pair<std::uint64_t, GrassTextureSignature>> ReadGrassTextureSignatures(std::istream& in) {
    return ReadGrassTextureSignatureRecords(in).records;
}

}  // namespace Frelk::Wexor
