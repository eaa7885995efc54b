/*
 * Turns the submission queue's counters, snapshot caches, colour target sets, held display
 * transfers and raw copy producers into a JSON document, and loads such a document back.
 * CaptureState writes the newest of four formats under the queue's mutex, sorting and trimming so
 * that the result stays within what a restore accepts. RestoreState reads any of the four into a
 * separate RestoredState, checks it there, and moves it into the queue once decoding has
 * succeeded. Both directions share the same entry checks, so a rule changed for one changes for
 * the other. Snapshot bytes are not written, only their hashes.
 */
#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/frontend/WexorPicaJsonFields.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"

namespace WexorNativeGame {

namespace {

using nlohmann::json;
using Lock = std::lock_guard<WexorPicaQueueMutex>;
using Queue = WexorNativePicaSubmissionQueue;

// Index = version - 1.
constexpr std::array<const char*, 4> kFormats = {
    "wexor_native_pica_submission_state_v1", "wexor_native_pica_submission_state_v2",
    "wexor_native_pica_submission_state_v3", "wexor_native_pica_submission_state_v4"};

// Equal to the live cache's own capacity, so a restored geometry cache cannot start out larger
// than the queue allows.
constexpr std::size_t kMaxGeometryEntries = Queue::kGeometrySnapshotCacheCapacity;
// 0x4000000 is 67,108,864 bytes (64 MiB). The limit is inclusive and applies to one geometry range
// or one texture's whole mip chain, not to a cache as a whole.
constexpr std::uint64_t kMaxSnapshotBytes = 0x4000000;
// This and the limits below work differently in each direction: a capture trims down to them,
// while a restore refuses a document that exceeds them.
constexpr std::size_t kMaxTextureEntries = 65536;
constexpr std::size_t kMaxProducers = 1024;
// Counted per producer, not across the whole list.
constexpr std::size_t kMaxProducerSpans = 4096;
// Far more colour buffers and held transfers than a session makes; only a hostile document comes near.
constexpr std::size_t kMaxColorTargets = std::size_t{1} << 20;
// 65,536 transfers. When there are more, a capture keeps the ones at the end of the list.
constexpr std::size_t kMaxHeldTransfers = std::size_t{1} << 16;

// A refusal with the document's own message rather than the decode-failed prefix.
struct InvalidState : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Sort key for a capture. The cache is an unordered map, so without a fixed order two captures of
// the same state could list their entries differently. The tuple holds copies and so does not
// depend on the key's lifetime.
auto GeometryOrder(const Queue::GeometrySnapshotKey& k) {
    return std::tuple(static_cast<std::uint8_t>(k.kind), k.slot, k.physical_address, k.byte_count);
}

// Compares all the key fields that are written, so two distinct keys do not tie and the sorted
// order is fully determined. A field added to the key belongs here too, as well as in
// EncodeTexture, ReadTextureKey and TextureFromKey.
auto TextureOrder(const Queue::TextureSnapshotKey& k) {
    return std::tuple(k.physical_address, k.width, k.height, static_cast<std::uint8_t>(k.format),
                      static_cast<std::uint8_t>(k.type), k.wrap_s, k.wrap_t, k.min_linear, k.mag_linear, k.mip_linear,
                      k.lod_bias_raw, k.min_mip_level, k.max_mip_level);
}

// The initialiser is positional, so its order must follow the declaration of
// WexorPicaTextureState. Here width and height come before the address, unlike in TextureOrder.
// The leading true has no counterpart in the key.
WexorPicaTextureState TextureFromKey(const Queue::TextureSnapshotKey& k) {
    return {true,     k.width,      k.height,     k.physical_address, k.format,       k.type,          k.wrap_s,
            k.wrap_t, k.min_linear, k.mag_linear, k.mip_linear,       k.lod_bias_raw, k.min_mip_level, k.max_mip_level};
}

// The entry rules a restore enforces; a capture writes only entries that pass them.
bool GeometryEntryLoads(const Queue::GeometrySnapshotKey& key, const Queue::GeometrySnapshotCacheEntry& entry,
                        std::uint64_t sequence) {
    // Slots run from 0 to 15 and sizes from 1 byte to the snapshot limit. Zero is not a valid
    // content version or use sequence. An entry cannot have been used later than the cache's own
    // sequence: with sequence 40, an entry last used at 40 loads and one at 41 does not.
    return key.kind != WexorPicaResourceKind::Texture && key.slot <= 15 && key.byte_count != 0 &&
           key.byte_count <= kMaxSnapshotBytes && entry.content_version != 0 && entry.last_used_sequence != 0 &&
           entry.last_used_sequence <= sequence;
}

bool TextureKeyLoads(const Queue::TextureSnapshotKey& key) {
    // The size is derived from the key rather than stored. A key for which no size can be computed
    // is refused, as is one whose mip chain exceeds the limit.
    const auto size = WexorPicaTextureMipChainByteSize(TextureFromKey(key));
    return size && *size <= kMaxSnapshotBytes;
}

// The two directions react differently to a span that fails: EncodeProducer leaves it out, while a
// restore rejects the whole document.
bool SpanLoads(const Queue::RawCopySpan& span) {
    return span.physical_address != 0 && span.byte_count != 0;
}

json EncodeGeometry(const Queue::GeometrySnapshotKey& key, const Queue::GeometrySnapshotCacheEntry& entry) {
    // When the entry still holds its bytes the hash is computed from them; otherwise the stored
    // hash is written. A restored entry has no bytes, so capturing it again passes on the hash it
    // was loaded with.
    return json{{"kind", static_cast<std::uint8_t>(key.kind)},
                {"slot", key.slot},
                {"physical_address", key.physical_address},
                {"size", key.byte_count},
                {"content_hash", entry.bytes ? HashWexorPicaSnapshotBytes(*entry.bytes) : entry.content_hash},
                {"content_version", entry.content_version},
                {"last_used_sequence", entry.last_used_sequence}};
}

json EncodeTexture(const Queue::TextureSnapshotKey& key, const Queue::TextureSnapshotCacheEntry& entry) {
    // Unlike geometry, both hashes are written as the entry holds them, without being recomputed.
    return json{{"physical_address", key.physical_address},
                {"width", key.width},
                {"height", key.height},
                {"format", static_cast<std::uint8_t>(key.format)},
                {"type", static_cast<std::uint8_t>(key.type)},
                {"wrap_s", key.wrap_s},
                {"wrap_t", key.wrap_t},
                {"min_linear", key.min_linear},
                {"mag_linear", key.mag_linear},
                {"mip_linear", key.mip_linear},
                {"lod_bias_raw", key.lod_bias_raw},
                {"min_mip_level", key.min_mip_level},
                {"max_mip_level", key.max_mip_level},
                {"source_hash", entry.source_hash},
                {"content_hash", entry.content_hash}};
}

json EncodeHeldTransfer(const WexorPicaDisplayTransferSubmission& held) {
    // The transfer has one more member that is not written; the restore sets it to 0.
    return json{{"completion_id", held.completion_id},
                {"input_physical_address", held.input_physical_address},
                {"output_physical_address", held.output_physical_address},
                {"input_address", held.transfer.input_address},
                {"output_address", held.transfer.output_address},
                {"input_size", held.transfer.input_size},
                {"output_size", held.transfer.output_size},
                {"flags", held.transfer.flags}};
}

json EncodeProducer(const Queue::RawCopyProducer& producer) {
    json spans = json::array();
    for (const Queue::RawCopySpan& span : producer.spans) {
        // The limit counts spans already accepted, so skipped ones do not use it up. The result
        // can have an empty span list, which a restore refuses, so the caller has to drop such a
        // producer.
        if (SpanLoads(span) && spans.size() < kMaxProducerSpans) {
            spans.push_back(json{{"address", span.physical_address}, {"byte_count", span.byte_count}});
        }
    }
    return json{{"completion_id", producer.completion_id},
                {"after_draw_submission_id", producer.after_draw_submission_id},
                {"spans", std::move(spans)}};
}

// Reads a required field. A missing key makes at() throw, which RestoreState reports with its
// decode-failed prefix rather than as an InvalidState message.
template <typename T>
T U(const json& object, const char* key) {
    return ReadWexorPicaUnsignedAs<T>(object.at(key), key);
}

// A repeated address is an error, not something to merge: for 16, 32, 16 the third insert fails
// and the caller's duplicated text is thrown. A capture writes from a set and so cannot produce
// repeats.
std::set<std::uint32_t> ReadTargets(const json& array, const char* key, const char* duplicated) {
    std::set<std::uint32_t> targets;
    for (const json& address : ReadWexorPicaArray(array, kMaxColorTargets, key)) {
        if (!targets.insert(ReadWexorPicaUnsignedAs<std::uint32_t>(address, key)).second) {
            throw InvalidState(duplicated);
        }
    }
    return targets;
}

Queue::TextureSnapshotKey ReadTextureKey(const json& e, int version) {
    Queue::TextureSnapshotKey key;
    key.physical_address = U<std::uint32_t>(e, "physical_address");
    key.width = U<std::uint16_t>(e, "width");
    key.height = U<std::uint16_t>(e, "height");
    key.format = static_cast<WexorPicaTextureFormat>(U<std::uint8_t>(e, "format"));
    key.type = static_cast<WexorPicaTextureType>(U<std::uint8_t>(e, "type"));
    key.wrap_s = U<std::uint8_t>(e, "wrap_s");
    key.wrap_t = U<std::uint8_t>(e, "wrap_t");
    key.min_linear = e.at("min_linear").get<bool>();
    key.mag_linear = e.at("mag_linear").get<bool>();
    // The mip fields exist from version 3 on. For a version 2 document they keep the key's default
    // values, and the key is sized and compared with those.
    if (version >= 3) {
        key.mip_linear = e.at("mip_linear").get<bool>();
        // The bounds handed to the reader are those of int16_t, -32768 to 32767, matching the
        // cast.
        key.lod_bias_raw =
            static_cast<std::int16_t>(ReadWexorPicaSigned(e.at("lod_bias_raw"), INT16_MIN, INT16_MAX, "lod_bias_raw"));
        key.min_mip_level = U<std::uint8_t>(e, "min_mip_level");
        key.max_mip_level = U<std::uint8_t>(e, "max_mip_level");
    }
    return key;
}

}  // namespace

// Everything a restore installs, read and checked before the queue changes.
struct WexorNativePicaSubmissionQueue::RestoredState {
    // Both id counters start at 1 because RestoreState refuses 0 for either.
    std::uint64_t next_submission_id = 1;
    std::uint64_t next_completion_id = 1;
    // A version 1 document has no cache section, so this default, the zero sequence and the two
    // empty caches are what gets installed for it.
    std::uint64_t next_geometry_content_version = 1;
    std::uint64_t geometry_snapshot_sequence = 0;
    std::unordered_map<GeometrySnapshotKey, GeometrySnapshotCacheEntry, GeometrySnapshotKeyHash> geometry_cache;
    std::unordered_map<TextureSnapshotKey, TextureSnapshotCacheEntry, TextureSnapshotKeyHash> texture_cache;
    std::set<std::uint32_t> known_color_render_targets;
    std::set<std::uint32_t> invalidated_color_render_targets;
    std::vector<RawCopyProducer> raw_copy_producers;
    // Kept in document order, which is the queue's own order at capture.
    std::vector<WexorPicaDisplayTransferSubmission> held_display_transfers;
};

// The lock is held to the end, so the counters, caches and lists describe one moment. Pending
// draws, completions, transfers and fills are not part of the document.
json WexorNativePicaSubmissionQueue::CaptureState() const {
    const Lock lock(mutex_);
    // Points at entries inside the map instead of copying them. This holds only while the map is
    // unchanged, which the lock ensures until the entries have been encoded.
    std::vector<std::pair<GeometrySnapshotKey, const GeometrySnapshotCacheEntry*>> geometry;
    for (const auto& [key, entry] : geometry_cache_) {
        if (GeometryEntryLoads(key, entry, geometry_snapshot_sequence_)) {
            geometry.emplace_back(key, &entry);
        }
    }
    std::ranges::sort(geometry, {}, [](const auto& e) { return GeometryOrder(e.first); });
    json geometry_json = json::array();
    for (const auto& [key, entry] : geometry) {
        geometry_json.push_back(EncodeGeometry(key, *entry));
    }
    std::vector<std::pair<TextureSnapshotKey, const TextureSnapshotCacheEntry*>> textures;
    for (const auto& [key, entry] : texture_cache_) {
        if (TextureKeyLoads(key)) {
            textures.emplace_back(key, &entry);
        }
    }
    std::ranges::sort(textures, {}, [](const auto& e) { return TextureOrder(e.first); });
    json texture_json = json::array();
    // The cut comes after the sort, so which entries are left out is predictable: with 65,540
    // loadable textures, the last four in TextureOrder are dropped.
    for (std::size_t i = 0; i < std::min(textures.size(), kMaxTextureEntries); ++i) {
        texture_json.push_back(EncodeTexture(textures[i].first, *textures[i].second));
    }
    // A std::set iterates in ascending order, so the addresses come out sorted and, if the limit
    // is reached, the highest ones are left out.
    const auto targets = [](const std::set<std::uint32_t>& set) {
        json out = json::array();
        for (auto it = set.begin(); it != set.end() && out.size() < kMaxColorTargets; ++it) {
            out.push_back(*it);
        }
        return out;
    };
    json held = json::array();
    // Index of the first transfer to keep. With 70,000 held, 70,000 - 65,536 = 4,464, so the
    // oldest 4,464 are skipped; with 10 held it is 10 - 10 = 0. Taking the minimum first keeps the
    // unsigned subtraction from wrapping.
    const std::size_t first_held =
        held_display_transfers_.size() - std::min(held_display_transfers_.size(), kMaxHeldTransfers);
    for (std::size_t i = first_held; i < held_display_transfers_.size(); ++i) {
        const WexorPicaDisplayTransferSubmission& h = held_display_transfers_[i];
        if (h.completion_id == 0 || h.input_physical_address == 0 || h.output_physical_address == 0) {
            continue;  // a restore would refuse it
        }
        held.push_back(EncodeHeldTransfer(held_display_transfers_[i]));
    }
    // The newest copies own the most recent bytes; older ownership falls back to guest memory.
    json producers = json::array();
    // The same calculation as for held transfers: 1,500 producers start at index 476. The window
    // is fixed before empty producers are dropped, so an older one does not take the place of a
    // dropped one.
    const std::size_t first_producer = raw_copy_producers_.size() - std::min(raw_copy_producers_.size(), kMaxProducers);
    for (std::size_t i = first_producer; i < raw_copy_producers_.size(); ++i) {
        json producer = EncodeProducer(raw_copy_producers_[i]);
        if (!producer["spans"].empty()) {
            producers.push_back(std::move(producer));
        }
    }
    // The last format string is the one written, so appending to kFormats changes what a capture
    // claims to be. The fields below and the version checks in the readers have to change with it.
    return json{{"format", kFormats.back()},
                {"defer_gpu_backed_display_transfers", defer_gpu_backed_display_transfers_},
                {"next_submission_id", next_submission_id_},
                {"next_completion_id", next_completion_id_},
                {"next_geometry_content_version", next_geometry_content_version_},
                {"geometry_snapshot_sequence", geometry_snapshot_sequence_},
                {"geometry_snapshot_cache", std::move(geometry_json)},
                {"texture_snapshot_cache", std::move(texture_json)},
                {"known_color_render_targets", targets(known_color_render_targets_)},
                {"invalidated_color_render_targets", targets(invalidated_color_render_targets_)},
                {"restored_display_transfers_awaiting_target", std::move(held)},
                {"raw_copy_producers", std::move(producers)}};
}

// Fills only the given RestoredState, so a throw partway through leaves the live caches alone.
// Version 1 has no cache section, and returning early leaves the defaults in place.
void WexorNativePicaSubmissionQueue::ReadCachesFromState(const json& state, int version, RestoredState& out) const {
    if (version < 2) {
        return;
    }
    out.next_geometry_content_version = U<std::uint64_t>(state, "next_geometry_content_version");
    if (out.next_geometry_content_version == 0) {
        throw InvalidState("native PICA geometry cache sequence is invalid");
    }
    // Must be read before the entries, because GeometryEntryLoads checks each entry's last use
    // against it.
    out.geometry_snapshot_sequence = U<std::uint64_t>(state, "geometry_snapshot_sequence");
    const json& geometry = state.at("geometry_snapshot_cache");
    if (!geometry.is_array() || geometry.size() > kMaxGeometryEntries) {
        throw InvalidState("native PICA geometry cache is invalid");
    }
    for (const json& e : geometry) {
        const auto kind = U<std::uint8_t>(e, "kind");
        GeometrySnapshotKey key{static_cast<WexorPicaResourceKind>(kind), U<std::uint8_t>(e, "slot"),
                                U<std::uint32_t>(e, "physical_address"), U<std::uint64_t>(e, "size")};
        // The bytes pointer is null because the document carries only the hash.
        GeometrySnapshotCacheEntry entry{
            nullptr, U<std::uint64_t>(e, "content_hash"),       U<std::uint64_t>(e, "content_version"),
            0,       U<std::uint64_t>(e, "last_used_sequence"), {}};
        // The raw kind is limited to 0 and 1, which is narrower than the shared check. The emplace
        // comes last, so the entry is moved only after the other checks pass, and a false result
        // means that the key was already present.
        if (kind > 1 || !GeometryEntryLoads(key, entry, out.geometry_snapshot_sequence) ||
            !out.geometry_cache.emplace(key, std::move(entry)).second) {
            throw InvalidState("native PICA geometry cache entry is invalid");
        }
    }
    const json& textures = state.at("texture_snapshot_cache");
    if (!textures.is_array() || textures.size() > kMaxTextureEntries) {
        throw InvalidState("native PICA texture cache is invalid");
    }
    for (const json& e : textures) {
        const TextureSnapshotKey key = ReadTextureKey(e, version);
        TextureSnapshotCacheEntry entry;
        entry.source_hash = U<std::uint64_t>(e, "source_hash");
        entry.content_hash = U<std::uint64_t>(e, "content_hash");
        // A second entry with the same key is refused instead of replacing the first, so the
        // outcome does not depend on the order of entries.
        if (!TextureKeyLoads(key) || !out.texture_cache.emplace(key, std::move(entry)).second) {
            throw InvalidState("native PICA texture cache entry is invalid");
        }
    }
}

// Needs next_submission_id and next_completion_id already set in out, since saved ids are checked
// against them.
void WexorNativePicaSubmissionQueue::ReadGpuWorkFromState(const json& state, int version, RestoredState& out) {
    out.known_color_render_targets = ReadTargets(state.at("known_color_render_targets"), "known_color_render_targets",
                                                 "native PICA render target state is duplicated");
    // Optional in any version; when absent, the set stays empty. The known targets above are
    // required.
    if (state.contains("invalidated_color_render_targets")) {
        out.invalidated_color_render_targets =
            ReadTargets(state.at("invalidated_color_render_targets"), "invalidated_color_render_targets",
                        "native PICA invalidated render target state is duplicated");
    }
    if (version >= 4) {
        const json& producers = state.at("raw_copy_producers");
        if (!producers.is_array() || producers.size() > kMaxProducers) {
            throw InvalidState("native PICA raw copy ledger is invalid");
        }
        for (const json& p : producers) {
            RawCopyProducer producer{
                U<std::uint64_t>(p, "completion_id"), U<std::uint64_t>(p, "after_draw_submission_id"), {}};
            const json& spans = p.at("spans");
            // An id must have been handed out before the capture, so it has to be below the next
            // one: with next_completion_id at 50, 49 passes and 50 is refused.
            // after_draw_submission_id may be 0, but completion_id may not. An empty span list is
            // refused too.
            if (producer.completion_id == 0 || producer.completion_id >= out.next_completion_id ||
                producer.after_draw_submission_id >= out.next_submission_id || !spans.is_array() || spans.empty() ||
                spans.size() > kMaxProducerSpans) {
                throw InvalidState("native PICA raw copy producer is invalid");
            }
            for (const json& s : spans) {
                const RawCopySpan span{U<std::uint32_t>(s, "address"), U<std::uint32_t>(s, "byte_count")};
                if (!SpanLoads(span)) {
                    throw InvalidState("native PICA raw copy span is invalid");
                }
                producer.spans.push_back(span);
            }
            out.raw_copy_producers.push_back(std::move(producer));
        }
    }
    if (state.contains("restored_display_transfers_awaiting_target")) {
        for (const json& h : ReadWexorPicaArray(state.at("restored_display_transfers_awaiting_target"),
                                                kMaxHeldTransfers, "restored_display_transfers_awaiting_target")) {
            WexorPicaDisplayTransferSubmission held;
            held.completion_id = U<std::uint64_t>(h, "completion_id");
            held.input_physical_address = U<std::uint32_t>(h, "input_physical_address");
            held.output_physical_address = U<std::uint32_t>(h, "output_physical_address");
            // The final 0 fills the member that EncodeHeldTransfer does not write.
            held.transfer = {U<std::uint32_t>(h, "input_address"), U<std::uint32_t>(h, "output_address"),
                             U<std::uint32_t>(h, "input_size"),    U<std::uint32_t>(h, "output_size"),
                             U<std::uint32_t>(h, "flags"),         0};
            // Same id rule as for producers, and both physical addresses must be nonzero. A
            // capture skips transfers with a zero in any of these three fields.
            if (held.completion_id == 0 || held.completion_id >= out.next_completion_id ||
                held.input_physical_address == 0 || held.output_physical_address == 0) {
                throw InvalidState("native PICA restored display transfer state is invalid");
            }
            out.held_display_transfers.push_back(held);
        }
    }
    // Done last, after the rest of the document has been read, so that a document with a malformed
    // field is refused before any span is observed. One span that cannot be observed fails the
    // whole restore.
    for (const RawCopyProducer& producer : out.raw_copy_producers) {
        for (const RawCopySpan& span : producer.spans) {
            if (!ObservePhysicalWriteSpan(span.physical_address, span.byte_count)) {
                throw InvalidState("native PICA raw copy producer cannot be observed after restore");
            }
        }
    }
}

// Returns false with a message if the document is refused, in which case none of the assignments
// at the end run. The error pointer may be null. On success the string is left untouched.
bool WexorNativePicaSubmissionQueue::RestoreState(const json& state, std::string* error) {
    const auto fail = [error](std::string message) {
        if (error) {
            *error = std::move(message);
        }
        return false;
    };
    const Lock lock(mutex_);
    RestoredState restored;
    try {
        // A document without a format gets the default, which matches no known format and is
        // reported as incompatible. A state that is not a JSON object makes value() throw and ends
        // up in the handlers below.
        const std::string format = state.value("format", std::string());
        const auto found = std::ranges::find(kFormats, format);
        if (found == kFormats.end()) {
            return fail("native PICA submission state is incompatible");
        }
        // Turns the index into a version: the third string has index 2 and gives version 3.
        const int version = static_cast<int>(found - kFormats.begin()) + 1;
        // The setting is compared, not restored: a document captured under the other setting is
        // refused, and the queue keeps its own.
        if (state.at("defer_gpu_backed_display_transfers").get<bool>() != defer_gpu_backed_display_transfers_) {
            return fail("native PICA submission state is incompatible");
        }
        // Read ahead of the two readers because ReadGpuWorkFromState uses both values as upper
        // bounds.
        restored.next_submission_id = U<std::uint64_t>(state, "next_submission_id");
        restored.next_completion_id = U<std::uint64_t>(state, "next_completion_id");
        if (restored.next_submission_id == 0 || restored.next_completion_id == 0) {
            return fail("native PICA submission sequence is invalid");
        }
        ReadCachesFromState(state, version, restored);
        ReadGpuWorkFromState(state, version, restored);
    } catch (const InvalidState& e) {
        // InvalidState is itself a std::exception, so this handler has to come first; otherwise
        // its messages would gain the decode-failed prefix.
        return fail(e.what());
    } catch (const std::exception& e) {
        return fail(std::string("native PICA submission state decode failed: ") + e.what());
    }
    // Decoding is finished, so from here on the live queue is replaced. Pending work is discarded
    // because the document holds none of it.
    pending_draws_.clear();
    pending_completions_.clear();
    pending_display_transfers_.clear();
    pending_memory_fills_.clear();
    known_color_render_targets_.clear();
    noted_color_render_target_ = kNoNotedColorRenderTarget;
    // The GPU contents of every saved colour buffer are gone until a draw renders it again or the renderer
    // restores it.
    invalidated_color_render_targets_ = std::move(restored.invalidated_color_render_targets);
    // Saved known targets join the invalidated set and the known set stays empty. If the document
    // lists A and B as known and B and C as invalidated, the queue ends up with A, B and C
    // invalidated.
    invalidated_color_render_targets_.insert(restored.known_color_render_targets.begin(),
                                             restored.known_color_render_targets.end());
    held_display_transfers_ = std::move(restored.held_display_transfers);
    // Each memo is cleared together with the cache it belongs to, so nothing remembered about the
    // old map is carried over to the new one.
    texture_entry_memo_.Clear();
    texture_cache_ = std::move(restored.texture_cache);
    geometry_entry_memo_.Clear();
    geometry_cache_ = std::move(restored.geometry_cache);
    raw_copy_producers_ = std::move(restored.raw_copy_producers);
    // These two belong with the geometry cache just installed: the entries' last uses were checked
    // against this same sequence.
    next_geometry_content_version_ = restored.next_geometry_content_version;
    geometry_snapshot_sequence_ = restored.geometry_snapshot_sequence;
    // Numbering resumes where the capture left off, above the completion ids of the restored
    // producers and held transfers, so new ids do not collide with them.
    next_submission_id_ = restored.next_submission_id;
    next_completion_id_ = restored.next_completion_id;
    // Profile data is not saved, so it starts again from its defaults after a restore.
    profile_ = {};
    return true;
}

}  // namespace WexorNativeGame
