// The command-list fuzz driver: decodes an input into lists, runs them and checks the front end's
// invariants.

#include "tests/pica/support/CommandListFuzzDriver.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/frontend/WexorNativePicaFrontend.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "tests/pica/support/FuzzCorpusMutator.h"
#include "tests/pica/support/PicaCaptureMemoryFixture.h"
#include "tests/pica/support/PicaCommandListBuilder.h"
#include "tests/pica/support/PicaRegisterStateBuilder.h"

namespace wexor::test {

namespace {

using namespace WexorNativeGame;

// Turns a byte string into command-list submissions, runs them through a front end and returns the
// text of the first invariant that breaks, or an empty text. The leading bytes choose the sink,
// the refusal point and the composition spans; what remains becomes the list's words. The counting
// sink notes a violation while packets arrive, whereas the real queue and the front end are
// inspected once the submissions are over. Refused submissions are ordinary outcomes here, so
// their results are not checked. The corpus builder writes seeds in the same byte layout, so the
// two have to change together.
constexpr std::uint32_t kFuzzListAddress = 0x18000000;

// These three bits, the domain in bits 2-3 and the span count in bits 5-7 fill the whole byte, so
// a further option needs another input byte.
constexpr std::uint8_t kFlagHistory = 0x01;
constexpr std::uint8_t kFlagSink = 0x02;
// Has an effect only together with kFlagSink; on its own the front end still gets a null sink.
constexpr std::uint8_t kFlagRealQueue = 0x10;

// Guest memory for the real queue, built once: the queue only reads it.
PicaCaptureMemoryFixture& SharedGuestMemory() {
    // Built on the first call and then shared by the inputs of the process, so what it holds
    // carries over from one input to the next.
    static PicaCaptureMemoryFixture fixture;
    return fixture;
}

// Keeps nothing but counts, so long runs stay small.
class CountingSink final : public WexorPicaPacketSink {
public:
    // Counted from 1, because Offer increments before it compares: 3 refuses the third offer and
    // accepts the fourth again, and 0 refuses nothing. The driver fills it from one byte, so a
    // refusal falls within the first 255 offers.
    std::uint64_t refuse_at = 0;
    // One count over packets of every kind, so a register write moves the refusal point of a later
    // draw.
    std::uint64_t offered = 0;
    std::uint64_t draws = 0;
    // A Submit method can only accept or refuse, so a broken rule is kept here for the driver to
    // read after the run. A later violation replaces an earlier one.
    std::string violation;

    bool SubmitHardwareRegisterWrite(const WexorPicaHardwareRegisterWrite&, std::string* error) override {
        return Offer(error);
    }
    bool SubmitDrawPacket(const WexorPicaDrawPacket& packet, std::string* error) override {
        // Checked before Offer, so a packet that is about to be refused is held to the same rules.
        if (!packet.lighting_luts || !packet.lighting_luts->content_hash_valid) {
            violation = "draw packet without hashed lighting tables";
        }
        // An identity of 0 is taken to mean that the stage has no storage behind it.
        if (packet.vertex_shader.program.MutationIdentity() == 0 ||
            packet.geometry_shader.swizzles.MutationIdentity() == 0) {
            violation = "draw packet without shader storage";
        }
        // A refused draw returns here and is left out of the draw count.
        if (!Offer(error)) return false;
        ++draws;
        return true;
    }
    bool SubmitInterruptAfterGpuWork(WexorPicaInterruptId id, std::string* error) override {
        // A wrong id is noted but still offered, so it takes its place in the refusal count like
        // any other packet.
        if (id != WexorPicaInterruptId::CommandList) violation = "unexpected interrupt id";
        return Offer(error);
    }
    bool SubmitDisplayTransfer(const WexorPicaDisplayTransfer&, bool*, std::string* error, bool*) override {
        return Offer(error);
    }
    bool SubmitMemoryFill(const WexorPicaMemoryFillCommand&, bool*, std::string* error) override {
        return Offer(error);
    }

private:
    bool Offer(std::string* error) {
        ++offered;
        // Equality, not a threshold: one offer is refused and the later ones go through, which
        // shows how the front end carries on after a refusal.
        if (offered == refuse_at) {
            // The caller may pass no error text.
            if (error) *error = "refused";
            return false;
        }
        return true;
    }
};

std::string CheckStage(const WexorPicaShaderState& stage, const char* name) {
    // Exactly 4096 words is still allowed; only a count beyond it breaks the rule.
    if (stage.program_word_count > 4096 || stage.swizzle_word_count > 4096) {
        return std::string(name) + " word count passes 4096";
    }
    return {};
}

// One texture snapshot: the whole mip chain of an enabled unit, equal to guest memory except where copies
// are referenced, whose bytes are 0.
std::string CheckTexture(const WexorPicaResourceSnapshot& snapshot, const WexorPicaTextureState& texture,
                         const WexorPicaPhysicalMemoryView& view) {
    const std::optional<std::uint64_t> size = WexorPicaTextureMipChainByteSize(texture);
    // Has to come before the uses of *size below, since a texture whose format or shape has no
    // size yields an empty optional.
    if (!texture.enabled || !size) return "texture snapshot of a unit that cannot be captured";
    if (snapshot.physical_address != texture.physical_address) return "texture snapshot at another address";
    if (snapshot.Bytes().size() != *size) return "texture snapshot size differs from its mip chain";
    std::vector<std::uint8_t> expected(*size);
    // An unreadable range is accepted only when the snapshot references copies.
    if (!view.Read(snapshot.physical_address, expected) && snapshot.copy_references.empty()) {
        return "texture captured from unreadable memory";
    }
    for (const auto& reference : snapshot.copy_references) {
        // Wraps to a huge value when the reference lies below the snapshot, and adding the byte
        // count can wrap it back into range: 0x10 below with 0x20 bytes gives 0x10. The address
        // comparison on the next line is what catches that case.
        const std::uint64_t offset = std::uint64_t{reference.physical_address} - snapshot.physical_address;
        if (reference.physical_address < snapshot.physical_address || offset + reference.byte_count > *size) {
            return "copy reference outside its texture";
        }
        // The range check above keeps this fill inside the vector.
        std::fill_n(expected.begin() + offset, reference.byte_count, 0);
    }
    if (snapshot.copy_references.empty()) {
        // The hash is recomputed from the snapshot's own bytes, and the next check compares those
        // bytes with guest memory, so together they tie the hash to the guest's contents.
        if (!snapshot.content_hash || *snapshot.content_hash != HashWexorPicaSnapshotBytes(snapshot.Bytes())) {
            return "texture snapshot without its content hash";
        }
        if (!std::ranges::equal(expected, snapshot.Bytes())) return "texture bytes differ from guest memory";
    }
    return {};
}

// Completion ids of queued GPU work are 1, 2, 3, ... in some order, and every record names draws that
// exist: completions and transfers the last one before them, fills the next one.
std::string CheckGpuWork(const WexorNativePicaSubmissionQueue& queue) {
    std::vector<std::uint64_t> ids;
    // CheckQueue has already shown that submission ids run 1 to this count, so a larger id names
    // no draw.
    const std::uint64_t draws = queue.PendingDraws().size();
    for (const auto& completion : queue.PendingCompletions()) {
        // 0 is allowed here and means that no draw comes before the completion; a display
        // transfer, below, needs a draw of at least 1.
        if (completion.after_draw_submission_id > draws) return "completion after a draw that does not exist";
        ids.push_back(completion.completion_id);
    }
    for (const auto& transfer : queue.PendingDisplayTransfers()) {
        if (transfer.after_draw_submission_id == 0 || transfer.after_draw_submission_id > draws) {
            return "display transfer after a draw that does not exist";
        }
        ids.push_back(transfer.completion_id);
    }
    for (const auto& fill : queue.PendingMemoryFills()) {
        // The draw after a fill may not be queued yet, hence the extra one: with two draws
        // pending, 1 to 3 are valid and 4 is not.
        if (fill.before_draw_submission_id == 0 || fill.before_draw_submission_id > draws + 1) {
            return "memory fill before a draw that cannot come";
        }
        // An empty fill, with start equal to end, is refused as well.
        if (fill.start_physical_address >= fill.end_physical_address) return "memory fill runs backwards";
        // A fill with id 0 carries no completion and stays out of the sequence.
        if (fill.completion_id != 0) ids.push_back(fill.completion_id);
    }
    // The ids were gathered by kind, not in the order they were given out. Completions 1 and 4, a
    // transfer 3 and a fill 2 sort to 1, 2, 3, 4 and pass; 1, 2, 2 fails at the third place.
    std::ranges::sort(ids);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] != i + 1) return "completion ids have a gap or a repeat";
    }
    return {};
}

// One queued draw against its decoded state and the guest bytes it was captured from.
std::string CheckSubmission(const WexorPicaDrawSubmission& draw, const WexorPicaPhysicalMemoryView& view) {
    const WexorPicaDecodedDrawState& state = draw.decoded_state;
    if (draw.minimum_vertex_index > draw.maximum_vertex_index) return "vertex index range runs backwards";
    // Both ends count, so 3 to 26 is 24 vertices. The 64-bit type keeps the full range 0 to
    // 0xFFFFFFFF from wrapping to 0.
    const std::uint64_t vertices = std::uint64_t{draw.maximum_vertex_index} - draw.minimum_vertex_index + 1;
    // Starting at -1 lets slot 0 pass; each later slot must be strictly higher, which refuses
    // repeats as well as wrong order.
    int previous_loader = -1;
    int previous_texture = -1;
    for (std::size_t i = 0; i < draw.resources.size(); ++i) {
        const WexorPicaResourceSnapshot& snapshot = draw.resources[i];
        std::uint64_t size = 0;
        if (snapshot.kind == WexorPicaResourceKind::IndexBuffer) {
            // Only the first place is allowed, so a draw has at most one index snapshot.
            if (i != 0 || !state.indexed || snapshot.physical_address != state.index_address) {
                return "index snapshot out of place";
            }
            // 24 indices take 48 bytes at 16 bits and 24 bytes otherwise.
            size = std::uint64_t{state.vertex_count} * (state.indices_are_16_bit ? 2 : 1);
        } else if (snapshot.kind == WexorPicaResourceKind::VertexLoader) {
            // The bound on the slot also protects the loader lookup below.
            if (snapshot.slot <= previous_loader || snapshot.slot >= kWexorPicaVertexLoaderCount) {
                return "loaders out of order";
            }
            previous_loader = snapshot.slot;
            const WexorPicaVertexLoader& loader = state.loaders[snapshot.slot];
            size = vertices * loader.stride;
            // The snapshot begins at the lowest vertex used, not at the loader's address: vertex 3
            // with a stride of 12 starts 36 bytes in. The sum is 64-bit, so a start past the
            // 32-bit range is not cut down to a matching address.
            const std::uint64_t start = std::uint64_t{draw.minimum_vertex_index} * loader.stride + loader.address;
            if (snapshot.physical_address != start || snapshot.first_vertex_index != draw.minimum_vertex_index) {
                return "loader snapshot does not start at the lowest vertex";
            }
        } else {
            if (snapshot.slot <= previous_texture || snapshot.slot >= state.textures.size()) {
                return "textures out of order";
            }
            previous_texture = snapshot.slot;
            if (auto v = CheckTexture(snapshot, state.textures[snapshot.slot], view); !v.empty()) return v;
            // Textures were compared in CheckTexture and skip the geometry checks below, such as
            // the one for a content version.
            continue;
        }
        // Index and loader snapshots have to come before the first texture.
        if (previous_texture >= 0) return "geometry after a texture";
        // Must precede the byte comparison, which takes its length from the guest range and would
        // read past a shorter snapshot.
        if (snapshot.Bytes().size() != size) return "snapshot size differs from its range";
        if (!snapshot.content_version || *snapshot.content_version == 0) return "snapshot without content version";
        const auto guest = view.View(snapshot.physical_address, size);
        if (!guest || !std::equal(guest->begin(), guest->end(), snapshot.Bytes().begin())) {
            return "snapshot bytes differ from guest memory";
        }
    }
    return {};
}

// Ids 1, 2, 3, ... without gaps, every offered draw either queued or counted as skipped, and each
// queued draw's snapshots in order and equal to guest memory.
std::string CheckQueue(WexorNativePicaSubmissionQueue& queue, const WexorPicaPhysicalMemoryView& view) {
    const std::span<const WexorPicaDrawSubmission> draws = queue.PendingDraws();
    for (std::size_t i = 0; i < draws.size(); ++i) {
        // CheckGpuWork relies on this numbering when it compares ids with the number of draws, so
        // it runs after this loop.
        if (draws[i].submission_id != i + 1) return "submission ids have a gap";
        if (auto v = CheckSubmission(draws[i], view); !v.empty()) return v;
    }
    const WexorPicaDrawSkipCounts skips = queue.SkipCounts();
    // Each draw call ends either in the queue or in one of these seven counters: five calls with
    // three queued need a sum of two. A new reason to skip a draw must be added here, or the check
    // below fails.
    const std::uint64_t skipped = skips.undecodable_states + skips.unmapped_index_buffers +
                                  skips.unmapped_vertex_loaders + skips.vertex_range_overflows +
                                  skips.loader_range_overflows + skips.invalid_textures + skips.unmapped_textures;
    if (queue.RuntimeProfile().draw_calls != draws.size() + skipped) return "a draw was neither queued nor skipped";
    if (auto v = CheckGpuWork(queue); !v.empty()) return v;
    const bool work = !queue.PendingCompletions().empty() || !queue.PendingDisplayTransfers().empty() ||
                      !queue.PendingMemoryFills().empty();
    // Checked both ways: the queue must be quiescent when all four pending lists are empty, and
    // must not be while one of them holds an entry.
    if (queue.IsQuiescent() != (draws.empty() && !work)) return "quiescence disagrees with the pending queues";
    return {};
}

}  // namespace

std::string RunPicaCommandListFuzzInput(const std::uint8_t* data, std::size_t size) {
    // Without both leading bytes there is nothing to run, and that counts as holding.
    if (size < 2) {
        return {};
    }
    const std::uint8_t flags = data[0];
    CountingSink sink;
    sink.refuse_at = data[1];
    // As the session runs it: transfers from rendered buffers deferred, guest writes observed.
    WexorNativePicaSubmissionQueue queue(SharedGuestMemory().View(), true);
    // Only the queue's requests to observe are wired up; no write listener is set on the shared
    // memory.
    queue.BindGuestWriteObservation(
        [](std::uint32_t guest, std::uint64_t size) { return SharedGuestMemory().ObserveWrites(guest, size); });
    // CheckQueue compares the profile's draw call count with the queued and skipped draws, so
    // profiling has to be on before the first submission.
    queue.SetRuntimeProfilingEnabled(true);
    // Stays null when bit 1 is clear. The queue then receives nothing, and its checks at the end
    // run on empty lists.
    WexorPicaPacketSink* chosen = nullptr;
    if (flags & kFlagSink) {
        chosen = (flags & kFlagRealQueue) ? static_cast<WexorPicaPacketSink*>(&queue) : &sink;
    }
    WexorNativePicaFrontend frontend(chosen);
    frontend.SetDiagnosticHistoryEnabled((flags & kFlagHistory) != 0);
    frontend.SetCommandListCompositionDomain(static_cast<WexorPicaCompositionDomain>((flags >> 2) & 0x3));

    std::size_t pos = 2;
    std::vector<WexorPicaCommandListCompositionSpan> spans;
    // Up to seven spans. The loop stops early when fewer than six bytes are left, and those bytes
    // then count as list words.
    for (unsigned s = 0; s < (flags >> 5) && pos + 6 <= size; ++s, pos += 6) {
        WexorPicaCommandListCompositionSpan span;
        // A 16-bit word offset that is not held to the list's length, so empty spans, overlapping
        // ones and ones past the end also reach the front end. The bytes 2, 0, 10 give 0x18000008
        // to 0x18000030.
        const std::uint32_t start_word = data[pos] | std::uint32_t{data[pos + 1]} << 8;
        span.start = kFuzzListAddress + 4 * start_word;
        span.end = span.start + 4 * data[pos + 2];
        // The remainders keep the layer within 0-5 and the provenance within 0-4.
        span.composition.layer = static_cast<WexorPicaCompositionLayer>(data[pos + 3] % 6);
        span.composition.provenance = static_cast<WexorPicaCompositionProvenance>(data[pos + 4] % 5);
        const std::uint8_t t = data[pos + 5];
        span.composition.temporal_instance = {t & 1u, (t >> 1) & 1u, (t >> 2) & 1u, t, (t >> 3) & 1u};
        // Bit 7 decides whether there is a slot base, and the low three bits place it 0 to 7 words
        // into the span. With 0x8F and a start of 0x18000008 it is 0x18000024.
        span.composition.slot_base_address = (t & 0x80) ? span.start + 4 * (t & 0x7) : 0;
        spans.push_back(span);
    }

    // One to three bytes left at the end are dropped.
    std::vector<std::uint32_t> words((size - pos) / 4);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!words.empty()) {
        std::memcpy(words.data(), data + pos, words.size() * 4);
    }
    const auto list_size = static_cast<std::uint32_t>(words.size() * 4);
    // Applies to the next command list, so it has to come before the submission, with the same
    // address and size.
    frontend.SetNextCommandListCompositionSpans(kFuzzListAddress, list_size, spans, nullptr);
    std::string error;
    frontend.SubmitGspCommand(GspCommandList(kFuzzListAddress, list_size), words, &error);

    // The leading words as a GSP command of their own.
    if (words.size() >= 8) {
        WexorGspCommandPacket command;
        // The copy takes its length from the packet, so the guard of eight words must stay at
        // least as large as the packet's array.
        std::memcpy(command.words.data(), words.data(), sizeof(command.words));
        bool a = false, b = false, c = false;
        frontend.SubmitGspCommand(command, {}, &error, &a, &b, &c);
    }

    // Empty unless the counting sink was in use and saw a broken packet.
    if (!sink.violation.empty()) return sink.violation;
    if (auto v = CheckQueue(queue, SharedGuestMemory().View()); !v.empty()) return v;
    if (auto v = CheckStage(frontend.VertexShader(), "vertex stage"); !v.empty()) return v;
    if (auto v = CheckStage(frontend.GeometryShader(), "geometry stage"); !v.empty()) return v;
    for (const auto* queue :
         {&frontend.VertexUniformQueue(), &frontend.GeometryUniformQueue(), &frontend.DefaultAttributeQueue()}) {
        // One to three words may wait for the rest of their vector; a count of four means that a
        // full one was not taken out.
        if (queue->count >= 4) return "vector upload queue holds a complete vector";
    }
    if (frontend.PendingRegisterWrites().size() > words.size()) return "more register writes than words";
    for (const auto& packet : frontend.PendingDrawPackets()) {
        // Offsets start at 0, so one equal to the word count is already outside, and after an
        // empty list no draw may be pending.
        if (packet.command_list_offset_words >= words.size()) return "draw offset outside the list";
    }
    for (auto id : frontend.PendingInterrupts()) {
        if (id != WexorPicaInterruptId::CommandList) return "unexpected pending interrupt";
    }
    return {};
}

std::vector<std::vector<std::uint8_t>> BuildPicaCommandListFuzzCorpus(std::size_t mutations) {
    std::vector<std::vector<std::uint8_t>> corpus;
    // Writes the layout the driver reads. The span count in the top three bits of the flags must
    // match the span bytes given, six for each; otherwise the driver reads them as words or takes
    // words for spans.
    const auto add = [&](std::uint8_t flags, std::uint8_t refuse, std::span<const std::uint8_t> span_bytes,
                         const std::vector<std::uint32_t>& words) {
        std::vector<std::uint8_t> input = {flags, refuse};
        input.insert(input.end(), span_bytes.begin(), span_bytes.end());
        // Copied in host byte order, just as the driver copies them back.
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(words.data());
        input.insert(input.end(), bytes, bytes + words.size() * 4);
        corpus.push_back(std::move(input));
    };

    PicaCommandListBuilder scene;
    scene.Write(0x034, 0);
    scene.Write(0x2CB, 4090);
    scene.Burst(0x2CC, {1, 2, 3, 4, 5, 6, 7, 8}, false);
    scene.Write(0x2C0, 0x80000000u | 94);
    scene.Burst(0x2C1, {1, 2, 3, 4, 5, 6, 7, 8, 9}, false);
    scene.Write(0x1C5, 0x17F0);
    scene.Burst(0x1C8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, false);
    scene.Write(0x0AF, 0x4FE);
    scene.Burst(0x0B0, {1, 2, 3}, true);
    scene.Write(0x232, 13);
    scene.Burst(0x233, {1, 2, 3, 4, 5, 6, 7, 8, 9}, true);
    scene.Write(0x22F, 1);
    scene.Write(0x010, 0x78);
    scene.Write(0x22E, 1, 0);
    scene.Burst(0xFFFE, {1, 2, 3}, true);
    // Two spans. The first covers words 2 to 12 and has a slot base; the second covers words 20 to
    // 28, and its last byte has bit 7 clear, so its slot base is 0.
    const std::uint8_t scene_spans[] = {2, 0, 10, 1, 1, 0x8F, 20, 0, 8, 4, 3, 0x0E};
    // The flags come to 0x47: history, counting sink, composition domain 1 and two spans.
    add(0x03 | 0x04 | (2 << 5), 0, scene_spans, scene.Words());
    // The same list, with the third offer refused.
    add(0x02, 3, {}, scene.Words());
    // The same list with history and no sink, in composition domain 2.
    add(0x01 | 0x08, 0, {}, scene.Words());

    PicaCommandListBuilder geometry;
    geometry.Write(0x244, 1);
    geometry.Write(0x29B, 0);
    geometry.Burst(0x29C, {1, 2, 3}, true);
    geometry.Write(0x290, 0x80000000u | 127);
    geometry.Burst(0x291, {1, 2, 3, 4}, true);
    // 0x2C0 is written once with the top bit set and once with it clear, so the bursts to 0x2C1
    // run under both settings.
    geometry.Write(0x2C0, 0x80000000u | 3);
    geometry.Burst(0x2C1, {1, 2, 3}, false);
    geometry.Write(0x2C0, 3);
    geometry.Burst(0x2C1, {4, 5, 6}, false);
    geometry.Write(0x22E, 1);
    add(0x02, 0, {}, geometry.Words());

    // Draws the real queue captures from the shared guest memory: indexed and not, unchanged and changed
    // between draws, with an undecodable one in between.
    const std::uint32_t attributes = PicaCaptureMemoryFixture::kHeapPhysical + 0x1000;
    // Loaders 0 and 3 leave a gap in the slots, which CheckSubmission must accept as ascending.
    // For 24 vertices from 3 it expects loader 0 to start 36 bytes in with 288 bytes, and loader 3
    // to start 60 bytes in with 480.
    PicaRegisterStateBuilder state;
    state.SetAttributeBase(attributes)
        .SetAttributeCount(2)
        .SetLoader(0, 0x100, 12, {0})
        .SetLoader(3, 0x800, 20, {1, 13})
        .SetIndexArray(0x40, true)
        .SetVertexCount(24)
        .SetBaseVertex(3)
        .SetCullMode(0);
    PicaCommandListBuilder captured;
    state.AppendTo(captured);
    captured.Write(0x22F, 1);  // indexed draw
    captured.Write(0x22E, 1);  // the same vertices from base vertex 3
    captured.Write(0x040, 3);  // cull mode 3 does not decode
    captured.Write(0x22F, 1);
    // Register values last through the list, so the cull mode is set back for the draws that
    // follow to decode again.
    captured.Write(0x040, 0);
    captured.Write(0x228, 0);  // no vertices
    captured.Write(0x22E, 1);
    captured.Write(0x228, 0x400);  // indices past the written ones
    captured.Write(0x22F, 1);
    add(kFlagSink | kFlagRealQueue, 0, {}, captured.Words());

    // Textured draws into a colour buffer: two units, one of them changed to a format without a size.
    PicaRegisterStateBuilder textured = state;
    // Units 0 and 2 are set and unit 1 is not, so the texture slots have a gap too.
    textured.SetTexture(0, 16, 8, attributes + 0x2000, 1)
        .SetTexture(2, 8, 8, attributes + 0x3000, 12)
        .SetColorBuffer(kFuzzListAddress + 0x10000, 0);
    PicaCommandListBuilder textures;
    textured.AppendTo(textures);
    textures.Write(0x22E, 1);
    textures.Write(0x22F, 1);
    textures.Write(0x08E, 14);  // unit 0's format register: no size
    textures.Write(0x22E, 1);
    textures.Write(0x010, 0);  // the list's interrupt
    add(kFlagSink | kFlagRealQueue, 0, {}, textures.Words());
    // The two earlier lists again, this time with the real queue behind the front end.
    add(kFlagSink | kFlagRealQueue | kFlagHistory, 0, {}, scene.Words());
    add(kFlagSink | kFlagRealQueue, 0, {}, geometry.Words());

    // Comes last, so that the mutations can draw on every seed above.
    AppendFuzzMutations(corpus, mutations);
    return corpus;
}

}  // namespace wexor::test

#if defined(WEXOR_LIBFUZZER_ENTRY)
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string violation = wexor::test::RunPicaCommandListFuzzInput(data, size);
    if (!violation.empty()) {
        std::fprintf(stderr, "invariant broken: %s\n", violation.c_str());
        // libFuzzer reports an input as failing when the process dies, so a broken invariant has
        // to abort; the text is printed first.
        std::abort();
    }
    return 0;
}
#endif
