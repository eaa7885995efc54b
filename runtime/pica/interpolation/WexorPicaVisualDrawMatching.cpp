// Draw matching between two visual frames: layout checks and the phase-wise pairing.

#include "runtime/pica/interpolation/WexorPicaVisualDrawMatching.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>

namespace WexorNativeGame {

namespace {

// The twelve component codes compared as one fixed-size block, which the compiler turns into two loads.
bool SameLoaderLayout(const WexorPicaVertexLoader& a, const WexorPicaVertexLoader& b) {
    // The byte-wise comparison below covers the whole block, so a change in the number or size of
    // the component codes has to stop the build here instead of quietly changing what is compared.
    static_assert(sizeof(a.components) == 12);
    return a.offset == b.offset && a.stride == b.stride && a.component_count == b.component_count &&
           std::memcmp(a.components.data(), b.components.data(), sizeof(a.components)) == 0;
}

// Both layout checks go through this function, so two draws whose temporal identities or tags
// differ are not paired in any phase, even when their hashed identities are equal. An identity too
// incomplete to form a temporal key still has to compare equal here.
bool SameTemporalAndTags(const WexorPicaVulkanDrawPlan& a, const WexorPicaVulkanDrawPlan& b) {
    return a.domain == b.domain && a.layer == b.layer && a.provenance == b.provenance && a.sourcePc == b.sourcePc &&
           a.nativeValue == b.nativeValue && a.nativeProjectedShadow == b.nativeProjectedShadow &&
           a.nativeActorGeometry == b.nativeActorGeometry && a.nativeActorIdentity == b.nativeActorIdentity &&
           a.isolatedLighting == b.isolatedLighting && a.temporalIdentity == b.temporalIdentity &&
           a.headerWord == b.headerWord;
}

// The vertex data itself is left out on purpose of this comparison: a moving draw may bring new
// bytes in the same layout. HaveMatchingStructuralLayout adds a test of the byte counts.
bool SameVertexBindingLayout(const WexorPicaVulkanVertexBinding& a, const WexorPicaVulkanVertexBinding& b) {
    return a.binding == b.binding && a.stride == b.stride && a.inputRate == b.inputRate;
}

bool SameVertexAttribute(const WexorPicaVulkanVertexAttribute& a, const WexorPicaVulkanVertexAttribute& b) {
    return a.location == b.location && a.binding == b.binding && a.format == b.format &&
           a.componentCount == b.componentCount && a.offset == b.offset;
}

// Compares the shape, format and sampling settings. The texels take no part in this check, so two
// textures of the same shape with different pictures pass it.
bool SameTextureSampling(const WexorPicaTextureState& a, const WexorPicaTextureState& b) {
    return a.enabled == b.enabled && a.width == b.width && a.height == b.height && a.format == b.format &&
           a.type == b.type && a.wrap_s == b.wrap_s && a.wrap_t == b.wrap_t && a.min_linear == b.min_linear &&
           a.mag_linear == b.mag_linear;
}

// The temporal key: the published identity and the render target it was drawn into.
using TemporalKey =
    std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t, std::array<std::uint64_t, 8>>;

std::optional<TemporalKey> TemporalKeyOf(const WexorPicaVulkanDrawPlan& plan) {
    const Frelk::RendererDuomar::PicaTemporalIdentity& id = plan.temporalIdentity;
    // A zero in one of these three fields means there is no usable identity, and the draw is left
    // to the hashed phases. Owner and slot may be zero; they still enter the key and keep draws
    // apart.
    if (id.instance == 0 || id.part == 0 || id.lifetime == 0) {
        return std::nullopt;
    }
    const WexorPicaDecodedDrawState& d = plan.drawState;
    // The target's addresses, size, formats and corner belong to the key, so one part drawn into
    // two targets within a frame gives two keys instead of one ambiguous group. The casts yield
    // unsigned values, which widen to 64 bits without the narrowing that a braced list rejects.
    return TemporalKey{id.owner,
                       id.instance,
                       id.part,
                       id.slot,
                       id.lifetime,
                       {d.color_physical_address, d.depth_physical_address, d.width, d.height,
                        static_cast<std::uint8_t>(d.color_format), static_cast<std::uint8_t>(d.depth_format),
                        static_cast<std::uint16_t>(d.corner_x), static_cast<std::uint16_t>(d.corner_y)}};
}

using Keyed = std::vector<std::pair<std::uint64_t, std::size_t>>;

// Sorts (value, index) pairs entered in ascending index order. A stable sort by value alone gives the
// order of the whole pair, so large sides take stable byte-wise counting passes, linear in the draw count.
void SortByValue(Keyed& keyed) {
    constexpr std::size_t kRadixThreshold = 256;
    // The comparison sort orders by value and then by index, which is the result the stable passes
    // give as well, because the indices were entered in ascending order. Both branches therefore
    // produce the same sequence.
    if (keyed.size() < kRadixThreshold) {
        std::sort(keyed.begin(), keyed.end());
        return;
    }
    // Every byte's counts from one reading of the values; a byte all values share needs no pass.
    std::array<std::array<std::size_t, 256>, 8> counts{};
    // One count serves all eight passes: a pass only reorders the entries, so the number that hold
    // a given byte value stays the same.
    for (const auto& entry : keyed) {
        for (std::size_t byte = 0; byte < 8; ++byte) {
            ++counts[byte][(entry.first >> (8 * byte)) & 0xFF];
        }
    }
    Keyed scratch(keyed.size());
    // The lowest byte goes first, and each pass keeps the order left by the one before among equal
    // bytes. For 0x0201, 0x0102, 0x0101 the low byte gives 0x0201, 0x0101, 0x0102, and the next
    // byte then gives 0x0101, 0x0102, 0x0201.
    for (std::size_t byte = 0; byte < 8; ++byte) {
        std::array<std::size_t, 256>& starts = counts[byte];
        // If the first entry's byte value was counted as often as there are entries, all of them
        // share it and the pass would change nothing. The size threshold above guarantees that
        // there is a first entry.
        if (starts[(keyed.front().first >> (8 * byte)) & 0xFF] == keyed.size()) {
            continue;
        }
        // Turns the counts into the first output position of each byte value: counts 3, 0, 2
        // become 0, 3, 3. The exchange stores the running start and hands back the old count,
        // which then advances the start.
        std::size_t start = 0;
        for (std::size_t& slot : starts) {
            start += std::exchange(slot, start);
        }
        for (const auto& entry : keyed) {
            // The position moves on with each entry written, so entries with an equal byte land in
            // reading order. That stability is what keeps the work of the earlier passes and the
            // ascending indices.
            scratch[starts[(entry.first >> (8 * byte)) & 0xFF]++] = entry;
        }
        // After the swap the newest order is in keyed again, so the next pass reads it and the
        // result is in place however many passes were skipped.
        keyed.swap(scratch);
    }
}

// The unconsumed draws of one side as (identity value, index), sorted: a group is a run of one value,
// its indices ascending.
Keyed Sorted(VisualIdentityValues& values, const std::vector<bool>& consumed) {
    Keyed keyed;
    keyed.reserve(consumed.size());
    for (std::size_t i = 0; i < consumed.size(); ++i) {
        // The identity is read only for draws still open. With values computed on demand, a later
        // phase therefore hashes only what the earlier phases left over.
        if (!consumed[i]) {
            keyed.emplace_back(values[i], i);
        }
    }
    SortByValue(keyed);
    return keyed;
}

// Keeps the match, both consumed flags and the counter in step. The two draws must still be
// unconsumed: a second call for the same current draw would overwrite its match and count it
// twice.
void Record(VisualDrawMatchingRun& run, std::size_t previousIndex, std::size_t currentIndex, VisualDrawMatchKind kind,
            std::uint64_t& counter) {
    run.result.matches[currentIndex] = VisualDrawMatch{previousIndex, kind};
    run.consumedPrevious[previousIndex] = true;
    run.consumedCurrent[currentIndex] = true;
    ++counter;
}

// Calls visit(previous indices, current indices) for every identity value both sides hold. Groups are
// disjoint, so the order of the visits does not change what is matched.
template <typename Visit>
void ForEachSharedGroup(const Keyed& previous, const Keyed& current, Visit visit) {
    // Both lists are reused from group to group to save allocations, so visit must not keep
    // references to them after it returns.
    std::vector<std::size_t> p;
    std::vector<std::size_t> c;
    std::size_t i = 0;
    std::size_t j = 0;
    // A merge walk over two sorted sides. With previous values 5, 5, 9 and current values 5, 7, 9
    // it visits 5 with two previous draws and one current draw, steps over 7, and visits 9 with
    // one draw on each side.
    while (i < previous.size() && j < current.size()) {
        if (previous[i].first < current[j].first) {
            ++i;
            continue;
        }
        if (current[j].first < previous[i].first) {
            ++j;
            continue;
        }
        const std::uint64_t value = previous[i].first;
        p.clear();
        c.clear();
        for (; i < previous.size() && previous[i].first == value; ++i) {
            p.push_back(previous[i].second);
        }
        for (; j < current.size() && current[j].first == value; ++j) {
            c.push_back(current[j].second);
        }
        visit(p, c);
    }
}

}  // namespace

// The weaker of the two layout checks. It leaves out the base vertex, the loaders, the buffer
// sizes, the texture sampling and the index data, so draws whose geometry changed under the same
// shaders, vertex count and target format can still pass.
bool HaveMatchingPipelineLayout(const WexorPicaVulkanDrawPlan& a, const WexorPicaVulkanDrawPlan& b) {
    const WexorPicaDecodedDrawState& da = a.drawState;
    const WexorPicaDecodedDrawState& db = b.drawState;
    if (!SameTemporalAndTags(a, b) || a.vertexShader.key != b.vertexShader.key ||
        a.fragmentShader.state_key != b.fragmentShader.state_key || a.indexed != b.indexed ||
        a.indicesAre16Bit != b.indicesAre16Bit || a.vertexCount != b.vertexCount ||
        a.vertexBindings.size() != b.vertexBindings.size() || a.vertexAttributes.size() != b.vertexAttributes.size() ||
        a.textures.size() != b.textures.size() || da.width != db.width || da.height != db.height ||
        da.color_format != db.color_format || da.depth_format != db.depth_format || da.flipped != db.flipped ||
        da.topology != db.topology) {
        return false;
    }
    // The sizes were found equal above, so one index is valid on both sides in these loops.
    // Entries are compared by position: the same bindings or attributes listed in another order do
    // not match.
    for (std::size_t i = 0; i < a.vertexBindings.size(); ++i) {
        if (!SameVertexBindingLayout(a.vertexBindings[i], b.vertexBindings[i])) {
            return false;
        }
    }
    for (std::size_t i = 0; i < a.vertexAttributes.size(); ++i) {
        if (!SameVertexAttribute(a.vertexAttributes[i], b.vertexAttributes[i])) {
            return false;
        }
    }
    for (std::size_t i = 0; i < a.textures.size(); ++i) {
        if (a.textures[i].unit != b.textures[i].unit) {
            return false;
        }
    }
    return true;
}

bool HaveMatchingStructuralLayout(const WexorPicaVulkanDrawPlan& a, const WexorPicaVulkanDrawPlan& b) {
    // Besides rejecting early, the pipeline check establishes that both plans have as many
    // bindings and textures, which the loops below rely on when they index b.
    if (a.baseVertex != b.baseVertex || !HaveMatchingPipelineLayout(a, b)) {
        return false;
    }
    for (std::size_t i = 0; i < kWexorPicaVertexLoaderCount; ++i) {
        if (!SameLoaderLayout(a.drawState.loaders[i], b.drawState.loaders[i])) {
            return false;
        }
    }
    for (std::size_t i = 0; i < a.vertexBindings.size(); ++i) {
        if (a.vertexBindings[i].Bytes().size() != b.vertexBindings[i].Bytes().size()) {
            return false;
        }
    }
    for (std::size_t i = 0; i < a.textures.size(); ++i) {
        if (!SameTextureSampling(a.textures[i].state, b.textures[i].state)) {
            return false;
        }
    }
    // Left to the end because it may have to compare the whole index data, while the tests before
    // it look at a few fields each.
    return EqualIndexBytes(a, b);
}

bool EqualIndexBytes(const WexorPicaVulkanDrawPlan& a, const WexorPicaVulkanDrawPlan& b) {
    // Two plans without a shared buffer both hold null here, and equal null pointers say nothing
    // about their indices, hence the null test.
    if (a.sharedIndexBytes != nullptr && a.sharedIndexBytes == b.sharedIndexBytes) {
        return true;
    }
    // Equal identities at one address settle the question without reading the bytes. Different
    // ones do not prove a difference, so that case falls through to the byte comparison.
    if (a.indexContentIdentityValid && b.indexContentIdentityValid &&
        a.indexPhysicalAddress == b.indexPhysicalAddress && a.indexContentIdentity == b.indexContentIdentity) {
        return true;
    }
    return a.IndexBytes() == b.IndexBytes();
}

double NormalizedVertexUniformDelta(const WexorPicaVulkanDrawPlan& previous, const WexorPicaVulkanDrawPlan& current) {
    double largest = 0.0;
    const auto& p = previous.vertexShader.uniforms->f;
    const auto& c = current.vertexShader.uniforms->f;
    // Bitwise equal uniforms differ nowhere (an equal NaN is skipped anyway).
    if (std::memcmp(p.data(), c.data(), sizeof(p)) == 0) {
        return 0.0;
    }
    for (std::size_t v = 0; v < p.size(); ++v) {
        if (v == 89 || v >= 92 || p[v] == c[v]) {
            continue;
        }
        for (std::size_t k = 0; k < 4; ++k) {
            const double a = p[v][k];
            const double b = c[v][k];
            // Most uniforms do not move between frames; an equal pair adds nothing.
            if (a == b || !std::isfinite(a) || !std::isfinite(b)) {
                continue;
            }
            // The divisor is at least 1, so small values are measured absolutely: 0.1 to 0.3 gives
            // 0.2, while 10 to 15 gives 5 / 15, about 0.33. The result cannot exceed 2, which is
            // reached when a value of magnitude 1 or more changes its sign, as in -5 to 5.
            largest = std::max(largest, std::abs(b - a) / std::max({std::abs(a), 1.0, std::abs(b)}));
        }
    }
    return largest;
}

// A precomputed vector of another length is ignored as a whole, since its entries could not be
// tied to the draws. The storage for computed values is allocated only when there is no usable
// vector.
VisualIdentityValues::VisualIdentityValues(const WexorPicaVisualFrame& frame, VisualDrawIdentityFunction identity,
                                           const std::vector<std::uint64_t>* precomputed)
    : frame_(&frame),
      identity_(identity),
      precomputed_(precomputed != nullptr && precomputed->size() == frame.draws.size() ? precomputed : nullptr) {
    if (precomputed_ == nullptr) {
        values_.resize(frame.draws.size());
        computed_.resize(frame.draws.size());
    }
}

// Reading may fill the cache, which is why this is not const. A separate flag marks computed
// entries because a hash may itself be 0.
std::uint64_t VisualIdentityValues::operator[](std::size_t draw) {
    if (precomputed_ != nullptr) {
        return (*precomputed_)[draw];
    }
    if (!computed_[draw]) {
        values_[draw] = identity_(frame_->draws[draw]);
        computed_[draw] = true;
    }
    return values_[draw];
}

void MatchEqualCardinalityGroups(VisualDrawMatchingRun& run, VisualIdentityValues& previousValues,
                                 VisualIdentityValues& currentValues, VisualDrawMatchKind singletonKind,
                                 VisualDrawMatchKind groupKind, std::uint64_t& singletonCounter,
                                 std::uint64_t& groupCounter, std::uint64_t* ambiguousPrevious,
                                 std::uint64_t* ambiguousCurrent) {
    const WexorPicaVisualFrame& previous = previousValues.Frame();
    const WexorPicaVisualFrame& current = currentValues.Frame();
    const Keyed previousKeyed = Sorted(previousValues, run.consumedPrevious);
    const Keyed currentKeyed = Sorted(currentValues, run.consumedCurrent);
    // The pairs of every equal-sized group first, then their layout checks in the order of the current
    // draws (each is in at most one pair): groups come in identity order, which would visit the plans,
    // kilobytes each, at random, and walking both frames forward instead takes a third off a matching of
    // two 2,000-draw frames. The order of the checks does not change what is matched.
    struct Pair {
        std::size_t previousIndex = 0;
        bool single = false;
        // Needed because previousIndex 0 is a valid draw: without the flag, a current draw that
        // has no partner would look paired with the first previous draw.
        bool present = false;
    };
    std::vector<Pair> pairs(current.draws.size());
    ForEachSharedGroup(
        previousKeyed, currentKeyed,
        [&](const std::vector<std::size_t>& previousDraws, const std::vector<std::size_t>& currentDraws) {
            // Unequal sizes give no way to tell which draw is the extra one, so nothing is paired
            // here. With one previous draw and three current ones, the current counter grows by 3
            // and the previous one stays as it is.
            if (previousDraws.size() != currentDraws.size()) {
                if (ambiguousPrevious != nullptr && previousDraws.size() >= 2) {
                    *ambiguousPrevious += previousDraws.size();
                }
                if (ambiguousCurrent != nullptr && currentDraws.size() >= 2) {
                    *ambiguousCurrent += currentDraws.size();
                }
                return;
            }
            // Both lists ascend, so the first draw of the group pairs with the first, the second
            // with the second, and so on.
            for (std::size_t j = 0; j < currentDraws.size(); ++j) {
                pairs[currentDraws[j]] = {previousDraws[j], currentDraws.size() == 1, true};
            }
        });
    for (std::size_t currentIndex = 0; currentIndex < pairs.size(); ++currentIndex) {
        const Pair& pair = pairs[currentIndex];
        // A pair that fails the layout check is not recorded, and both of its draws stay
        // unconsumed for the later phases. The two counters may be the same variable, as in the
        // structural phase, since one of them is advanced per pair.
        if (pair.present &&
            HaveMatchingStructuralLayout(previous.draws[pair.previousIndex], current.draws[currentIndex])) {
            Record(run, pair.previousIndex, currentIndex, pair.single ? singletonKind : groupKind,
                   pair.single ? singletonCounter : groupCounter);
        }
    }
}

void MatchMonotonicGroups(VisualDrawMatchingRun& run, VisualIdentityValues& previousValues,
                          VisualIdentityValues& currentValues, VisualDrawLayoutPredicate predicate,
                          VisualDrawMatchKind kind, std::uint64_t& counter) {
    const WexorPicaVisualFrame& previous = previousValues.Frame();
    const WexorPicaVisualFrame& current = currentValues.Frame();
    // Left leaves a current draw unpaired, Up leaves a previous draw unpaired, and Diagonal pairs
    // the two. None stays on the corner cell, where the walk back ends.
    enum class Step : std::uint8_t { None, Left, Up, Diagonal };
    struct Cell {
        std::uint64_t pairs = 0;
        double cost = 0.0;
        Step step = Step::None;
    };
    const Keyed previousKeyed = Sorted(previousValues, run.consumedPrevious);
    const Keyed currentKeyed = Sorted(currentValues, run.consumedCurrent);
    const double previousCount = static_cast<double>(previous.draws.size());
    const double currentCount = static_cast<double>(current.draws.size());
    std::vector<Cell> table;
    ForEachSharedGroup(
        previousKeyed, currentKeyed, [&](const std::vector<std::size_t>& p, const std::vector<std::size_t>& c) {
            const std::size_t n = p.size();
            const std::size_t m = c.size();
            const std::size_t width = m + 1;
            // Cell (j, k) holds the best pairing of the first j previous and the first k current
            // draws of the group. Reassigning clears what the last group left while the allocation
            // can be reused.
            table.assign((n + 1) * width, Cell{});
            const auto at = [&](std::size_t j, std::size_t k) -> Cell& { return table[j * width + k]; };
            // Along the edges one side has no draws, so there are no pairs and no cost. The steps
            // are still needed to lead the walk back to the corner.
            for (std::size_t k = 1; k <= m; ++k) {
                at(0, k).step = Step::Left;
            }
            for (std::size_t j = 1; j <= n; ++j) {
                at(j, 0).step = Step::Up;
            }
            for (std::size_t j = 1; j <= n; ++j) {
                for (std::size_t k = 1; k <= m; ++k) {
                    const Cell& left = at(j, k - 1);
                    const Cell& up = at(j - 1, k);
                    // More pairs win, and cost decides only between equal pair counts. On a full
                    // tie Left is taken, which keeps the result deterministic.
                    const bool takeLeft = left.pairs > up.pairs || (left.pairs == up.pairs && left.cost <= up.cost);
                    Cell chosen = takeLeft ? left : up;
                    chosen.step = takeLeft ? Step::Left : Step::Up;
                    const WexorPicaVulkanDrawPlan& previousPlan = previous.draws[p[j - 1]];
                    const WexorPicaVulkanDrawPlan& currentPlan = current.draws[c[k - 1]];
                    if (predicate(previousPlan, currentPlan)) {
                        const Cell& diagonal = at(j - 1, k - 1);
                        // The distance between the two draws' relative places in their frames,
                        // below 1. Draw 3 of 10 lies at 0.35 and draw 4 of 20 at 0.225, so the
                        // shift is 0.125. Relative places let frames with different draw counts be
                        // compared.
                        const double shift = std::abs((static_cast<double>(p[j - 1]) + 0.5) / previousCount -
                                                      (static_cast<double>(c[k - 1]) + 0.5) / currentCount);
                        const Cell candidate{
                            diagonal.pairs + 1,
                            diagonal.cost + NormalizedVertexUniformDelta(previousPlan, currentPlan) + shift,
                            Step::Diagonal};
                        // Pairing also wins a full tie. With one previous draw and two allowed
                        // current ones at costs 0.4 and 0.1, the first cell holds one pair at 0.4;
                        // in the second, the candidate has one pair at 0.1 and replaces it, so the
                        // second current draw gets the match.
                        if (candidate.pairs > chosen.pairs ||
                            (candidate.pairs == chosen.pairs && candidate.cost <= chosen.cost)) {
                            chosen = candidate;
                        }
                    }
                    at(j, k) = chosen;
                }
            }
            std::size_t j = n;
            std::size_t k = m;
            // Follows the stored steps from the full group back to the corner. Matches are
            // recorded here and not while the table is filled, because a Diagonal cell may lie off
            // the best path.
            while (j > 0 || k > 0) {
                switch (at(j, k).step) {
                    case Step::Up:
                        --j;
                        break;
                    case Step::Left:
                        --k;
                        break;
                    case Step::Diagonal:
                        Record(run, p[j - 1], c[k - 1], kind, counter);
                        --j;
                        --k;
                        break;
                    case Step::None:
                        j = 0;
                        k = 0;
                        break;
                }
            }
        });
}

std::vector<std::uint64_t> ComputeWexorPicaVisualFrameIdentities(const WexorPicaVisualFrame& frame) {
    // Returns a copy of the frame's own values. A vector that does not cover each draw is
    // disregarded and the whole set is computed again.
    if (frame.drawIdentities.size() == frame.draws.size()) {
        return frame.drawIdentities;
    }
    return ComputeWexorPicaVisualDrawIdentities(frame.draws);
}

VisualDrawMatching BuildVisualDrawMatching(const WexorPicaVisualFrame& previous, const WexorPicaVisualFrame& current,
                                           const std::vector<std::uint64_t>* previousIdentities,
                                           const std::vector<std::uint64_t>* currentIdentities) {
    // Identities that do not cover the frame are not used; the frame's own precomputed ones come next.
    const auto usable = [](const WexorPicaVisualFrame& frame, const std::vector<std::uint64_t>* given) {
        if (given != nullptr && given->size() == frame.draws.size()) {
            return given;
        }
        // A null result is fine: VisualIdentityValues then computes the visual identities on
        // demand.
        return frame.drawIdentities.size() == frame.draws.size() ? &frame.drawIdentities : nullptr;
    };
    previousIdentities = usable(previous, previousIdentities);
    currentIdentities = usable(current, currentIdentities);
    VisualDrawMatching result;
    result.matches.assign(current.draws.size(), std::nullopt);
    // The run refers to this result instead of owning one, so the matches and counters written by
    // the phases and those written directly below end up in the same object.
    VisualDrawMatchingRun run{std::vector<bool>(previous.draws.size(), false),
                              std::vector<bool>(current.draws.size(), false), result};

    // Temporal keys: a keyed draw is decided here whether or not it finds its partner, because a key that
    // did not pair means the game itself says the draws differ.
    const auto keyed = [](const WexorPicaVisualFrame& frame, std::vector<bool>& consumed) {
        // Draws with an equal key collect in one list in ascending order. They are marked consumed
        // at once, which keeps them out of the hashed phases below.
        std::map<TemporalKey, std::vector<std::size_t>> groups;
        for (std::size_t i = 0; i < frame.draws.size(); ++i) {
            if (std::optional<TemporalKey> key = TemporalKeyOf(frame.draws[i])) {
                groups[*key].push_back(i);
                consumed[i] = true;
            }
        }
        return groups;
    };
    const auto previousKeyed = keyed(previous, run.consumedPrevious);
    const auto currentKeyed = keyed(current, run.consumedCurrent);
    for (const auto& [key, draws] : previousKeyed) {
        // Repeated keys count as ambiguous whether or not the other frame has the key, unlike in
        // the visual phase, where only values present on both sides are looked at.
        if (draws.size() > 1) {
            result.ambiguousPrevious += draws.size();
        }
    }
    for (const auto& [key, draws] : currentKeyed) {
        if (draws.size() > 1) {
            result.ambiguousCurrent += draws.size();
            continue;
        }
        const auto found = previousKeyed.find(key);
        // The key must be unique on both sides. The pipeline check is enough here because the key
        // already names the part, so its index data or texture sampling may have changed between
        // the frames.
        if (found != previousKeyed.end() && found->second.size() == 1 &&
            HaveMatchingPipelineLayout(previous.draws[found->second[0]], current.draws[draws[0]])) {
            // Written directly instead of through Record, since both draws were already marked
            // consumed when their keys were collected.
            result.matches[draws[0]] = VisualDrawMatch{found->second[0], VisualDrawMatchKind::Unique};
            ++result.uniqueMatches;
        }
    }

    VisualIdentityValues previousVisual(previous, ComputeWexorPicaVisualDrawIdentity, previousIdentities);
    VisualIdentityValues currentVisual(current, ComputeWexorPicaVisualDrawIdentity, currentIdentities);
    // The phases must run in this order, because each one sees only the draws its predecessors
    // left. This is also the only hashed phase that feeds the ambiguity counters; the structural
    // calls below leave them out.
    MatchEqualCardinalityGroups(run, previousVisual, currentVisual, VisualDrawMatchKind::Unique,
                                VisualDrawMatchKind::IdentityGroup, result.uniqueMatches, result.groupMatches,
                                &result.ambiguousPrevious, &result.ambiguousCurrent);
    // One structural identity per draw serves both structural phases.
    VisualIdentityValues previousStructural(previous, ComputeStructuralDrawIdentity);
    VisualIdentityValues currentStructural(current, ComputeStructuralDrawIdentity);
    MatchEqualCardinalityGroups(run, previousStructural, currentStructural, VisualDrawMatchKind::Structural,
                                VisualDrawMatchKind::Structural, result.structuralMatches, result.structuralMatches);
    // Takes up what the equal-sized pairing left: groups of different sizes and pairs that failed
    // the layout check. Aligning them can still pair the draws around an inserted or removed one.
    MatchMonotonicGroups(run, previousStructural, currentStructural, HaveMatchingStructuralLayout,
                         VisualDrawMatchKind::Structural, result.structuralMatches);
    // The last phase drops to the weaker layout check as well as the coarser identity, so it can
    // pair draws whose index data or buffer sizes changed.
    VisualIdentityValues previousPipeline(previous, ComputePipelineDrawIdentity);
    VisualIdentityValues currentPipeline(current, ComputePipelineDrawIdentity);
    MatchMonotonicGroups(run, previousPipeline, currentPipeline, HaveMatchingPipelineLayout,
                         VisualDrawMatchKind::Pipeline, result.pipelineMatches);

    // A previous draw is used by at most one match, so one count serves both sides: with 10
    // previous draws, 12 current ones and 8 matches, 2 and 4 stay unmatched.
    const auto matched = static_cast<std::uint64_t>(
        std::count_if(result.matches.begin(), result.matches.end(), [](const auto& m) { return m.has_value(); }));
    result.unmatchedPrevious = previous.draws.size() - matched;
    result.unmatchedCurrent = current.draws.size() - matched;
    return result;
}

}  // namespace WexorNativeGame
