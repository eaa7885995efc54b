/*
 * Measures how steady the shadow casters of a target stay from one observation to the next and
 * reports it as text lines. Observe sorts the samples into groups that share owner and lifetime,
 * reduces a group to sums, and compares them with the signatures its Record kept from the previous
 * observation. The counters run for the whole life of a Record, so a later line for the same key
 * includes what earlier lines counted. At every interval_-th observation of a target the pending
 * records are formatted and stale ones dropped; Flush emits whatever is still pending between
 * those points.
 */
#include "frelk/wexor/shadows/ShadowCasterStabilityTrace.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Frelk::Wexor {
namespace {

// The first character alone decides: unset, empty and anything starting with 0 are off, so "01" is
// off while "false" is on.
bool TraceSwitched(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' && value[0] != '0';
}

struct TraceGroupSums {
    std::uint64_t membership = 0;
    std::uint64_t version = 0;
    std::uint64_t geometry = 0;
    std::uint64_t pose = 0;
    std::array<std::uint64_t, 5> kinds{};
    std::uint64_t dynamic = 0;
    std::uint64_t promoted = 0;
};

// The hashes are added with wraparound, so the result does not depend on sample order, which
// std::sort leaves open for equal keys. Unlike XOR, addition also counts duplicates instead of
// cancelling them in pairs.
TraceGroupSums SumTraceGroup(std::span<const ShadowCasterTraceSample> group) {
    TraceGroupSums sums;
    for (const ShadowCasterTraceSample& s : group) {
        const std::uint64_t d = s.drawIdentity;
        sums.membership += ShadowCasterTraceMix(d);
        // Mixing the content before joining it to the draw ties the two together: if two draws
        // swap contents, the sum changes although both sets stay the same.
        sums.version += ShadowCasterTraceMix(d ^ ShadowCasterTraceMix(s.contentIdentity));
        // Geometry and pose are salted with different constants, so equal values in the two fields
        // do not produce equal terms.
        sums.geometry += ShadowCasterTraceMix(d ^ ShadowCasterTraceMix(s.geometryVersion ^ 0x6a09e667f3bcc909ull));
        sums.pose += ShadowCasterTraceMix(d ^ ShadowCasterTraceMix(s.poseKey ^ 0xbb67ae8584caa73bull));
        // A kind of 5 or more is left out of the kind counts, but the sample still contributes to
        // the hashes.
        if (s.buildKind < sums.kinds.size()) {
            ++sums.kinds[s.buildKind];
        }
        sums.dynamic += s.dynamic;
        sums.promoted += s.promoted;
    }
    return sums;
}

}  // namespace

bool CasterTraceRequested() {
    // The environment is read on the first call and the answer kept for the process, so later
    // changes to the variable have no effect.
    static const bool requested = TraceSwitched("KESTROWE_SHADOW_CASTER_TRACE");
    return requested;
}

bool CasterTraceWorldRequested() {
    static const bool requested = TraceSwitched("KESTROWE_SHADOW_CASTER_TRACE_WORLD");
    return requested;
}

// Leading digits are enough: "12abc" gives 12. Empty text, a sign or other non-digits give 0,
// which means no warm-up, while an unset variable gives the default.
std::uint32_t CasterTraceWarmup(const char* value) {
    if (value == nullptr) {
        return kShadowCasterTraceDefaultWarmup;
    }
    const char* end = value + std::strlen(value);
    std::uint64_t parsed = 0;
    const auto [last, error] = std::from_chars(value, end, parsed);
    (void)last;
    // Too many digits for 64 bits means a huge request, so it saturates like the clamp below
    // instead of falling into the 0 of malformed text.
    if (error == std::errc::result_out_of_range) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    if (error != std::errc{}) {
        return 0;
    }
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(parsed, std::numeric_limits<std::uint32_t>::max()));
}

// Each step is reversible modulo 2^64, so distinct inputs always give distinct outputs. The added
// constant also keeps an input of 0 from mixing to 0, so a draw identity of 0 still counts in the
// membership sum.
std::uint64_t ShadowCasterTraceMix(std::uint64_t value) {
    std::uint64_t z = value + 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

void ShadowCasterStabilityTrace::Observe(std::uint64_t target, std::uint64_t frameId, std::uint64_t timeMs,
                                         std::span<const ShadowCasterTraceSample> samples,
                                         std::vector<std::string>& lines) {
    if (!headerWritten_) {
        headerWritten_ = true;
        char header[128];
        std::snprintf(header, sizeof(header), "[shadow-caster-trace] v=1 warmup=%u interval=%u clock=unix_ms", warmup_,
                      interval_);
        lines.emplace_back(header);
    }
    TargetState& state = targets_[target];
    // Counts per target and starts at 1; the pairing, the interval and the expiry below all use
    // this number, not frameId.
    const std::uint64_t n = ++state.observations;

    // The caller's span is read-only, so sorting works on a member copy whose capacity is reused
    // by later calls.
    scratch_.assign(samples.begin(), samples.end());
    // Puts samples with the same owner and lifetime next to each other, so one pass finds the
    // groups and a key is handled once per observation.
    std::sort(scratch_.begin(), scratch_.end(), [](const ShadowCasterTraceSample& a, const ShadowCasterTraceSample& b) {
        return a.owner != b.owner ? a.owner < b.owner : a.lifetime < b.lifetime;
    });
    const std::span<const ShadowCasterTraceSample> sorted(scratch_);
    for (std::size_t begin = 0; begin < sorted.size();) {
        std::size_t end = begin + 1;
        while (end < sorted.size() && sorted[end].owner == sorted[begin].owner &&
               sorted[end].lifetime == sorted[begin].lifetime) {
            ++end;
        }
        const std::span<const ShadowCasterTraceSample> group = sorted.subspan(begin, end - begin);
        const Key key{sorted[begin].owner, sorted[begin].lifetime};
        // Advances only after the group and key have been taken from the old position.
        begin = end;
        const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(group.size(), UINT32_MAX));
        const TraceGroupSums sums = SumTraceGroup(group);

        auto found = state.records.find(key);
        if (found == state.records.end()) {
            Record created;
            created.firstObservation = n;
            created.frameFirst = frameId;
            created.tFirst = timeMs;
            // Seeded with the first size so that the later minimum does not depend on the field's
            // default.
            created.partsMin = size;
            found = state.records.emplace(key, created).first;
        } else {
            Record& record = found->second;
            // Only consecutive observations are compared, and only once the warm-up has passed.
            if (record.lastObservation == n - 1 && n - 1 >= record.firstObservation + warmup_) {
                // With warmup_ 2 and a first sighting at n = 1, the first counted pair is
                // observation 3 against 4, because n - 1 must reach 1 + 2. A gap in sightings
                // skips one comparison but does not restart the warm-up.
                ++record.pairs;
                bool changed = false;
                // A different set of draws changes the other sums as well, so membership is tested
                // first and hides them; a version change therefore means the same draws with new
                // content.
                if (sums.membership != record.membershipSignature) {
                    ++record.membershipChanges;
                    changed = true;
                } else if (sums.version != record.versionSignature) {
                    ++record.versionChanges;
                    changed = true;
                    // One cause is charged per version change, geometry before pose. Material is
                    // the remainder: content changed while neither of the other two sums did.
                    if (sums.geometry != record.geometrySignature) {
                        ++record.geometryChanges;
                    } else if (sums.pose != record.poseSignature) {
                        ++record.poseChanges;
                    } else {
                        ++record.materialChanges;
                    }
                } else {
                    ++record.unchanged;
                }
                // Zero stands for no change recorded yet, so the first change stays in place
                // through later ones.
                if (changed && record.firstChangeFrame == 0) {
                    record.firstChangeFrame = frameId;
                    record.firstChangeT = timeMs;
                }
            }
        }
        Record& record = found->second;
        ++record.observed;
        record.lastObservation = n;
        record.frameLast = frameId;
        record.tLast = timeMs;
        record.partsMin = std::min(record.partsMin, size);
        record.partsMax = std::max(record.partsMax, size);
        record.unavailable += sums.kinds[0];
        record.rigid += sums.kinds[1];
        record.uncacheable += sums.kinds[2];
        record.skinned += sums.kinds[3];
        record.nonhomogeneous += sums.kinds[4];
        record.dynamic += sums.dynamic;
        record.promoted += sums.promoted;
        // The signatures are replaced only after the comparison above, and also during warm-up, so
        // the next pair always has its predecessor's values.
        record.membershipSignature = sums.membership;
        record.versionSignature = sums.version;
        record.geometrySignature = sums.geometry;
        record.poseSignature = sums.pose;
        record.pending = true;
    }

    // interval_ is a divisor here and must not be zero.
    if (n % interval_ == 0) {
        for (auto it = state.records.begin(); it != state.records.end();) {
            Record& record = it->second;
            if (record.pending) {
                lines.push_back(Format(target, it->first, record));
                record.pending = false;
            }
            // With interval_ 10, a record last seen at 10 survives the sweep at 20 (difference 10)
            // and goes at 30. If its key returns later, it starts a new Record with fresh counters
            // and a new warm-up.
            if (n - record.lastObservation > interval_) {
                it = state.records.erase(it);
            } else {
                ++it;
            }
        }
    }
}

// Clearing pending makes a second Flush without an Observe in between add nothing. Records stay in
// place, so tracing can continue afterwards.
void ShadowCasterStabilityTrace::Flush(std::vector<std::string>& lines) {
    for (auto& [target, state] : targets_) {
        for (auto& [key, record] : state.records) {
            if (record.pending) {
                lines.push_back(Format(target, key, record));
                record.pending = false;
            }
        }
    }
}

// The actor field is bits 32 to 47 of the owner: owner 0000123400000001 prints actor=1234. The
// casts to ull make the arguments match %llu where std::uint64_t is another type, and snprintf
// cuts an overlong line instead of overrunning the buffer.
std::string ShadowCasterStabilityTrace::Format(std::uint64_t target, const Key& key, const Record& r) {
    using ull = unsigned long long;
    char line[1024];
    std::snprintf(line, sizeof(line),
                  "[shadow-caster-stability] v=1 target=%016llx owner=%016llx actor=%04x lifetime=%llu t_first=%llu "
                  "t_last=%llu frame_first=%llu frame_last=%llu observed=%llu pairs=%llu unchanged=%llu "
                  "membership_changes=%llu version_changes=%llu first_change_frame=%llu first_change_t=%llu "
                  "parts_min=%u parts_max=%u rigid=%llu uncacheable=%llu skinned=%llu nonhomogeneous=%llu "
                  "unavailable=%llu dynamic=%llu promoted=%llu geometry_changes=%llu pose_changes=%llu "
                  "material_changes=%llu",
                  ull(target), ull(key.first), static_cast<unsigned>((key.first >> 32) & 0xffffu), ull(key.second),
                  ull(r.tFirst), ull(r.tLast), ull(r.frameFirst), ull(r.frameLast), ull(r.observed), ull(r.pairs),
                  ull(r.unchanged), ull(r.membershipChanges), ull(r.versionChanges), ull(r.firstChangeFrame),
                  ull(r.firstChangeT), r.partsMin, r.partsMax, ull(r.rigid), ull(r.uncacheable), ull(r.skinned),
                  ull(r.nonhomogeneous), ull(r.unavailable), ull(r.dynamic), ull(r.promoted), ull(r.geometryChanges),
                  ull(r.poseChanges), ull(r.materialChanges));
    return line;
}

// Null means the target has never been observed. Otherwise the pointer refers to the live map,
// whose records later Observe calls change or erase.
const std::map<ShadowCasterStabilityTrace::Key, ShadowCasterStabilityTrace::Record>*
ShadowCasterStabilityTrace::Records(std::uint64_t target) const {
    const auto found = targets_.find(target);
    return found != targets_.end() ? &found->second.records : nullptr;
}

}  // namespace Frelk::Wexor
