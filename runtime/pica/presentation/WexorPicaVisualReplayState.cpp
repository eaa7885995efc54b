/*
 * Encodes a replay state into a flat byte vector and decodes it back. Decoding reads the version
 * letter first, since later reads ask for it, then a dictionary of lighting tables keyed by
 * content hash, which the draw plans in the pending data and in the two optional frames are
 * resolved against. Encoding gathers that dictionary from the same three plan lists before writing
 * the first plan. Memory fills and display transfers go through one visitor for both directions,
 * while the other parts have a reader and a writer that must keep the same field order. Readers
 * report bad input by returning false, writers by throwing.
 */
#include "runtime/pica/presentation/WexorPicaVisualReplayState.h"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "runtime/guest/common/ErrorText.h"
#include "runtime/pica/presentation/WexorPicaVisualReplayStream.h"

namespace WexorNativeGame {

// Containers and frames are moved but the scalars are copied, so the source keeps its flag and ids
// beside moved-from contents. An optional frame that was engaged stays engaged after the move, so
// assign the source anew before reading it. A member added to the class must be added here too, or
// it is silently dropped on assignment.
WexorPicaVisualReplayState& WexorPicaVisualReplayState::operator=(WexorPicaVisualReplayState&& other) noexcept {
    if (this != &other) {
        scheduler_state = std::move(other.scheduler_state);
        continuity_residuals = std::move(other.continuity_residuals);
        previous_frame = std::move(other.previous_frame);
        current_frame = std::move(other.current_frame);
        interpolation_ready = other.interpolation_ready;
        top_screen_transfers = std::move(other.top_screen_transfers);
        last_presented_transfer_id = other.last_presented_transfer_id;
        session_value = other.session_value;
    }
    return *this;
}

namespace {

using namespace VisualReplay;

constexpr std::size_t kLutBytes = sizeof(WexorPicaLightingLutState::lut_words);
// Size of one fill without an interrupt: 31 bytes, the last one being the presence flag. Passed to
// io.Vector as the smallest encoded record, so it must not exceed what VisitFill can consume.
constexpr std::size_t kFillBytes = 8 + 8 + 4 + 4 + 4 + 2 + 1;
// Comes to 45 bytes: two 64-bit ids, seven 32-bit words and the interrupt flag. From version D a
// record takes four more, but the constant stays at the lower figure so that older streams still
// fit it.
constexpr std::size_t kTransferBytes = 8 + 8 + 7 * 4 + 1;  // the smallest form, before version D

// Memory-fill record.
template <class Io, class Fill>
bool VisitFill(Io& io, Fill& fill) {
    // The order of this chain is the stored layout; the short circuit stops at the first field
    // that fails.
    if (!(io.U64(fill.completion_id) && io.U64(fill.before_draw_submission_id) && io.U32(fill.start_physical_address) &&
          io.U32(fill.end_physical_address) && io.U32(fill.value) && io.U16(fill.control))) {
        return false;
    }
    // When writing, this is the value stored. When reading, it is only a starting value that
    // io.Bool replaces.
    bool present = fill.interrupt.has_value();
    if (!io.Bool(present)) return false;
    if (!present) return true;
    // Reading has to fill a local and then engage the optional, whereas writing may have a const
    // record and can pass the held value directly. The branch is chosen at compile time because
    // the assignment would not compile for a const fill.
    if constexpr (Io::kReading) {
        WexorPicaInterruptId interrupt{};
        if (!io.Enum(interrupt, 6)) return false;
        fill.interrupt = interrupt;
        return true;
    } else {
        return io.Enum(*fill.interrupt, 6);
    }
}

// Display-transfer record; the texture copy byte count only from version D.
template <class Io, class Transfer>
bool VisitTransfer(Io& io, Transfer& transfer) {
    auto& t = transfer.transfer;
    // Below version D the last term is true without touching the stream, so texture_copy_bytes
    // keeps the value it had before the call.
    return io.U64(transfer.completion_id) && io.U64(transfer.after_draw_submission_id) &&
           io.U32(transfer.input_physical_address) && io.U32(transfer.output_physical_address) &&
           io.U32(t.input_address) && io.U32(t.output_address) && io.U32(t.input_size) && io.U32(t.output_size) &&
           io.U32(t.flags) && io.Bool(transfer.signal_interrupt) && (!io.AtLeast('D') || io.U32(t.texture_copy_bytes));
}

template <class Io, class Fills>
bool VisitFills(Io& io, Fills& fills) {
    return io.Vector(fills, kMaxRecords, kFillBytes, [&](auto& fill) { return VisitFill(io, fill); });
}

template <class Io, class Transfers>
bool VisitTransfers(Io& io, Transfers& transfers) {
    return io.Vector(transfers, kMaxRecords, kTransferBytes,
                     [&](auto& transfer) { return VisitTransfer(io, transfer); });
}

// Accepts zero and positive finite values. Clearing the sign bit leaves a magnitude that is
// compared with the largest finite double, 0x7FEFFFFFFFFFFFFF; infinity starts at
// 0x7FF0000000000000 and NaNs lie above it, so both fail. Negative zero passes, since it is not
// less than 0.0, while -1.0 fails the second test.
bool FiniteResidual(double value) {
    return (std::bit_cast<std::uint64_t>(value) & 0x7FFFFFFFFFFFFFFFull) <= 0x7FEFFFFFFFFFFFFFull && !(value < 0.0);
}

// ---- decoding ----

bool ReadLightingLuts(Reader& reader, LightingLutDictionary& luts) {
    std::uint32_t count = 0;
    if (!reader.U32(count) || count > kMaxRecords) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint64_t hash = 0;
        // The length of the whole table is checked once here, which is why the word loop below can
        // ignore the result of each read. A zero or repeated hash rejects the stream.
        if (!reader.NonZero64(hash) || reader.Remaining() < kLutBytes || luts.contains(hash)) return false;
        auto table = std::make_shared<WexorPicaLightingLutState>();
        for (std::uint32_t& word : table->lut_words) {
            reader.U32(word);
        }
        // The stored hash is recomputed from the words, so a plan that refers to a hash gets the
        // content that hash describes. Only then is the table marked valid.
        if (ComputeWexorPicaLightingLutContentHash(*table) != hash) return false;
        table->content_hash = hash;
        table->content_hash_valid = true;
        luts.emplace(hash, std::move(table));
    }
    return true;
}

// Builds the frame in a local and moves it into the target once each field has been read, so a
// failure halfway leaves the target as it was. An absent frame is a success and also leaves the
// target alone.
bool ReadOptionalFrame(Reader& reader, std::optional<WexorPicaVisualFrame>& target, const LightingLutDictionary& luts) {
    bool present = false;
    if (!reader.Bool(present)) return false;
    if (!present) return true;
    WexorPicaVisualFrame frame;
    if (!reader.NonZero64(frame.sequence) || !VisitTransfer(reader, frame.scanout) ||
        !ReadPlans(reader, frame.draws, luts)) {
        return false;
    }
    std::uint32_t identities = 0;
    // Identities run parallel to the draws, one for each plan. Three plans followed by a count of
    // two are refused.
    if (!reader.U32(identities) || identities != frame.draws.size()) return false;
    frame.drawIdentities.resize(identities);  // bounded by the plans already read
    for (std::uint64_t& identity : frame.drawIdentities) {
        if (!reader.U64(identity)) return false;
    }
    if (!VisitFills(reader, frame.memoryFills) || !VisitTransfers(reader, frame.displayTransfers)) return false;
    target = std::move(frame);
    return true;
}

// A repeated target makes emplace report no insertion, which rejects the stream instead of letting
// one entry silently win.
bool ReadSnapshots(Reader& reader, WexorPicaPresentedSnapshots& snapshots) {
    std::uint32_t count = 0;
    if (!reader.U32(count) || count > kMaxRecords) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        WexorPicaSnapshotTarget target;
        std::uint64_t completion_id = 0;
        if (!reader.U64(target.first) || !reader.U32(target.second) || !reader.NonZero64(completion_id) ||
            !snapshots.emplace(target, completion_id).second) {
            return false;
        }
    }
    return true;
}

// Residuals travel as raw 64-bit patterns, so a value comes back bit for bit, and the range test
// is applied to the rebuilt double before it is stored.
bool ReadResiduals(Reader& reader, std::vector<double>& residuals) {
    std::uint32_t count = 0;
    if (!reader.U32(count) || count > kMaxResiduals) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint64_t bits = 0;
        if (!reader.U64(bits) || !FiniteResidual(std::bit_cast<double>(bits))) return false;
        residuals.push_back(std::bit_cast<double>(bits));
    }
    return true;
}

// The key is redundant with the transfer's own output address, and the two must agree. Zero keys
// and duplicates are refused.
bool ReadTopScreenTransfers(Reader& reader, std::map<std::uint32_t, WexorPicaDisplayTransferSubmission>& transfers) {
    std::uint32_t count = 0;
    if (!reader.U32(count) || count > kMaxRecords) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t key = 0;
        WexorPicaDisplayTransferSubmission transfer;
        if (!reader.NonZero32(key) || !VisitTransfer(reader, transfer) || key != transfer.transfer.output_address ||
            !transfers.emplace(key, transfer).second) {
            return false;
        }
    }
    return true;
}

bool ReadMagic(Reader& reader) {
    std::uint32_t magic = 0;
    // The low three bytes hold the tag and the top byte the version letter: 0x44525650 splits into
    // 0x525650 and 0x44, which is 'D'.
    if (!reader.U32(magic) || (magic & 0xFFFFFFu) != 0x525650u) return false;  // "PVR"
    const char letter = static_cast<char>(magic >> 24);
    if (VersionRank(letter) == 0) return false;
    // Must happen before any AtLeast call, because the version decides whether the dictionary and
    // the texture copy count are expected.
    reader.SetVersion(letter);
    return true;
}

bool ReadState(Reader& reader, WexorPicaVisualReplayState& state) {
    LightingLutDictionary luts;
    // Streams below version 6 carry no dictionary, so their plans are read against an empty one.
    if (!ReadMagic(reader) || (reader.AtLeast('6') && !ReadLightingLuts(reader, luts))) return false;
    WexorPicaVisualFrameAccumulatorState& pending = state.scheduler_state.accumulator;
    if (!reader.NonZero64(pending.nextSequence) || !ReadPlans(reader, pending.draws, luts) ||
        !VisitFills(reader, pending.memoryFills) || !VisitTransfers(reader, pending.displayTransfers) ||
        !ReadSnapshots(reader, state.scheduler_state.presentedSnapshots) ||
        !ReadResiduals(reader, state.continuity_residuals) || !ReadOptionalFrame(reader, state.previous_frame, luts) ||
        !ReadOptionalFrame(reader, state.current_frame, luts) || !reader.Bool(state.interpolation_ready)) {
        return false;
    }
    // Interpolation needs both frames, so a set flag with either one missing is refused.
    // WriteState holds to the same rule.
    if (state.interpolation_ready && !(state.previous_frame && state.current_frame)) return false;
    // Leftover bytes after the last field also make the decode fail.
    return ReadTopScreenTransfers(reader, state.top_screen_transfers) && reader.U64(state.last_presented_transfer_id) &&
           reader.U64(state.session_value) && reader.Remaining() == 0;
}

// ---- encoding ----

// Adds the table of every plan that holds one, once per content.
void CollectLightingLuts(const std::vector<WexorPicaVulkanDrawPlan>& plans, LightingLutKeys& luts) {
    for (const WexorPicaVulkanDrawPlan& plan : plans) {
        const WexorPicaLightingLutState* table = plan.lightingLuts.get();
        if (table == nullptr) continue;
        // The cached hash is recomputed rather than trusted, because the decoder repeats this
        // calculation and would reject a table whose words had changed since it was hashed.
        if (!table->content_hash_valid || table->content_hash == 0 ||
            ComputeWexorPicaLightingLutContentHash(*table) != table->content_hash) {
            throw std::runtime_error("native PICA lighting LUT identity is invalid");
        }
        // Plans often can share one table object, and then the pointer test skips the comparison.
        // Two distinct objects with one hash are compared word for word: equal contents share the
        // first entry, different contents cannot be stored under one key.
        const auto [known, added] = luts.emplace(table->content_hash, table);
        if (!added && known->second != table &&
            std::memcmp(known->second->lut_words.data(), table->lut_words.data(), kLutBytes) != 0) {
            throw std::runtime_error("native PICA lighting LUT hash collision");
        }
        // Checked after each insertion across all the lists collected so far, matching the count
        // limit in ReadLightingLuts.
        if (luts.size() > kMaxRecords) {
            throw std::runtime_error("native PICA lighting LUT dictionary is too large");
        }
    }
}

// Mirrors ReadOptionalFrame field by field. Results of the visitor calls are not examined; only an
// exception stops the encoding.
void WriteOptionalFrame(Writer& writer, const std::optional<WexorPicaVisualFrame>& frame, const LightingLutKeys& luts) {
    writer.Bool(frame.has_value());
    if (!frame) return;
    writer.NonZero64(frame->sequence);
    VisitTransfer(writer, frame->scanout);
    WritePlans(writer, frame->draws, luts);
    // The decoder takes one identity per plan; a frame without them cannot be stored.
    Writer::Require(frame->drawIdentities.size() == frame->draws.size());
    writer.U32(frame->drawIdentities.size());
    for (const std::uint64_t identity : frame->drawIdentities) {
        writer.U64(identity);
    }
    VisitFills(writer, frame->memoryFills);
    VisitTransfers(writer, frame->displayTransfers);
}

void WriteState(Writer& writer, const WexorPicaVisualReplayState& state) {
    const WexorPicaVisualFrameAccumulatorState& pending = state.scheduler_state.accumulator;
    // Holds plain pointers into tables owned by the plans, so the state must stay unchanged until
    // writing ends.
    LightingLutKeys luts;
    CollectLightingLuts(pending.draws, luts);
    // Iterates over addresses, since a list of the optionals themselves would copy both frames.
    for (const auto* frame : {&state.previous_frame, &state.current_frame}) {
        if (*frame) CollectLightingLuts((*frame)->draws, luts);
    }
    // Output is written in the newest version, so the dictionary follows unconditionally, even
    // with a count of zero.
    writer.U32(0x525650u | (static_cast<std::uint32_t>(kNewestVersion) << 24));
    writer.U32(luts.size());
    for (const auto& [hash, table] : luts) {
        writer.U64(hash);
        for (const std::uint32_t word : table->lut_words) {
            writer.U32(word);
        }
    }
    writer.NonZero64(pending.nextSequence);
    WritePlans(writer, pending.draws, luts);
    VisitFills(writer, pending.memoryFills);
    VisitTransfers(writer, pending.displayTransfers);
    Writer::Require(state.scheduler_state.presentedSnapshots.size() <= kMaxRecords);
    writer.U32(state.scheduler_state.presentedSnapshots.size());
    for (const auto& [target, completion_id] : state.scheduler_state.presentedSnapshots) {
        writer.U64(target.first);
        writer.U32(target.second);
        writer.NonZero64(completion_id);
    }
    Writer::Require(state.continuity_residuals.size() <= kMaxResiduals);
    writer.U32(state.continuity_residuals.size());
    for (const double residual : state.continuity_residuals) {
        // Applies the decoder's own test, so a NaN, infinite or negative residual fails at
        // encoding rather than when the data is loaded.
        Writer::Require(FiniteResidual(residual));
        writer.U64(std::bit_cast<std::uint64_t>(residual));
    }
    WriteOptionalFrame(writer, state.previous_frame, luts);
    WriteOptionalFrame(writer, state.current_frame, luts);
    Writer::Require(!state.interpolation_ready || (state.previous_frame && state.current_frame));
    writer.Bool(state.interpolation_ready);
    Writer::Require(state.top_screen_transfers.size() <= kMaxRecords);
    writer.U32(state.top_screen_transfers.size());
    for (const auto& [key, transfer] : state.top_screen_transfers) {
        // The decoder refuses an entry whose key differs from its output address, so such a map is
        // not written.
        Writer::Require(key == transfer.transfer.output_address);
        writer.NonZero32(key);
        VisitTransfer(writer, transfer);
    }
    writer.U64(state.last_presented_transfer_id);
    writer.U64(state.session_value);
}

}  // namespace

// The output is cleared first and filled only after the whole state has been written, so a failure
// leaves it empty, not partial. Only runtime_error is turned into an error message; other
// exceptions, such as a failed allocation, pass to the caller.
bool EncodeWexorPicaVisualReplayState(const WexorPicaVisualReplayState& state, std::vector<std::uint8_t>& out,
                                      std::string* error) {
    out.clear();
    try {
        Writer writer;
        WriteState(writer, state);
        out = std::move(writer.out);
        return true;
    } catch (const std::runtime_error& failure) {
        return Fail(error, failure.what());
    }
}

// Decodes into a local state, so rejected bytes leave the caller's state untouched. Whatever the
// cause, a rejection gives the same message.
bool DecodeWexorPicaVisualReplayState(std::span<const std::uint8_t> bytes, WexorPicaVisualReplayState& out,
                                      std::string* error) {
    Reader reader(bytes);
    WexorPicaVisualReplayState decoded;
    if (!ReadState(reader, decoded)) {
        return Fail(error, kWexorPicaVisualReplayIncompatible);
    }
    out = std::move(decoded);
    return true;
}

}  // namespace WexorNativeGame
