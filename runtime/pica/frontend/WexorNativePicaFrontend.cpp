// The PICA front end: register writes, command lists, look-up-table uploads and draw triggers.

#include "runtime/pica/frontend/WexorNativePicaFrontend.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "runtime/guest/common/ErrorText.h"
#include "runtime/pica/decoding/WexorPicaFloat24.h"
#include "runtime/pica/decoding/WexorPicaRegisters.h"
#include "runtime/pica/frontend/WexorPicaCommandRegisters.h"
#include "runtime/pica/frontend/WexorPicaRegisterEffects.h"

namespace WexorNativeGame {

namespace {

constexpr std::uint16_t kRegProcTexLutIndex = 0x0AF;
constexpr std::uint16_t kRegFogLutIndex = 0x0E6;
constexpr std::uint16_t kRegLightingLutIndex = 0x1C5;
// While bits 0-1 of this register and bit 0 of 0x244 are all clear, vertex stage uploads are also
// stored in the geometry stage.
constexpr std::uint16_t kRegGeometryStageSelect = WexorPicaRegister::kGeometryStageSelect;
constexpr std::uint16_t kRegGeometryShaderEnable = 0x244;

constexpr std::uint32_t kHardwareRegisterWindowSize = 0x420000;
// This is 32 words, which also fixes the size of the record array in WriteHardwareRegisters, so
// its length check has to run before that array is filled.
constexpr std::size_t kMaxHardwareWriteBytes = 0x80;

// out[k] = kept | (values[k] & expanded). Lists mostly write whole words, and then it is a copy.
void MergeMaskedWords(std::span<const std::uint32_t> values, std::uint32_t kept, std::uint32_t expanded,
                      std::uint32_t* out) {
    // With a full mask `kept` is zero, because callers build it as the old register value &
    // ~expanded, so the copy can ignore it.
    if (expanded == 0xFFFFFFFFu) {
        std::memcpy(out, values.data(), values.size_bytes());
        return;
    }
    for (std::size_t k = 0; k < values.size(); ++k) {
        out[k] = kept | (values[k] & expanded);
    }
}

// Replaces bits 0-7 with entry + 1, as the table index registers advance.
std::uint32_t AdvanceLowByte(std::uint32_t reg, std::uint32_t entry) {
    // For reg 0x2FF and entry 0xFF the result is 0x200: the entry wraps inside its table and does
    // not carry into the table selector above it.
    return (reg & ~0xFFu) | ((entry + 1) & 0xFFu);
}

}  // namespace

// A null sink is accepted, and hardware writes are then recorded without being submitted. The
// lighting tables start with a single owner, so PrivateLightingLuts writes them in place until
// another holder shares the pointer.
WexorNativePicaFrontend::WexorNativePicaFrontend(WexorPicaPacketSink* packet_sink)
    : packet_sink_(packet_sink), lighting_luts_(std::make_shared<WexorPicaLightingLutState>()) {
    live_.registers[0x020] = 0x12345678;
    live_.registers[0x030] = 0xFFFFFFF0;
    live_.registers[0x034] = 1;
}

// Turning history on also makes ApplyPlainBurst refuse its work, since the burst path records
// nothing per write. Turning it off drops what was gathered and asks the vectors to give their
// memory back, which clear() alone would not do.
void WexorNativePicaFrontend::SetDiagnosticHistoryEnabled(bool enabled) {
    diagnostic_history_enabled_ = enabled;
    if (!enabled) {
        gsp_command_history_.clear();
        gsp_command_history_.shrink_to_fit();
        register_write_history_.clear();
        register_write_history_.shrink_to_fit();
        draw_packet_history_.clear();
        draw_packet_history_.shrink_to_fit();
    }
}

std::optional<std::uint32_t> WexorNativePicaFrontend::ReadPicaRegister(std::uint16_t id) const {
    if (id >= kWexorPicaRegisterCount) {
        return std::nullopt;
    }
    return live_.registers[id];
}

// Works in three passes: build the records, submit them to the sink, then commit them locally.
// When the sink refuses a word, the stored values, the pending list and the count are still as
// they were, although the words before it have already been submitted.
bool WexorNativePicaFrontend::WriteHardwareRegisters(std::uint32_t offset, std::span<const std::uint32_t> values,
                                                     std::string* error) {
    if (offset >= kHardwareRegisterWindowSize || offset % 4 != 0) {
        Fail(error, "PICA hardware register offset is invalid");
        return false;
    }
    if (values.size() > kMaxHardwareWriteBytes / 4) {
        Fail(error, "PICA hardware register write exceeds 0x80 bytes");
        return false;
    }
    if (values.size() > (0xFFFFFFFFu - offset) / 4) {
        Fail(error, "PICA hardware register write range overflows");
        return false;
    }
    std::array<WexorPicaHardwareRegisterWrite, kMaxHardwareWriteBytes / 4> records;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::uint32_t word_offset = offset + static_cast<std::uint32_t>(4 * i);
        records[i] = {word_offset, kWexorPicaHardwareRegisterBase + word_offset, values[i]};
    }
    if (packet_sink_) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (!packet_sink_->SubmitHardwareRegisterWrite(records[i], error)) {
                return false;
            }
        }
    }
    // Within one call the offsets are distinct, but a later call may hit the same register: the
    // map then keeps the newest value, while the pending list keeps both writes in order.
    for (std::size_t i = 0; i < values.size(); ++i) {
        hardware_register_values_[records[i].offset] = records[i].value;
        pending_writes_.push_back(records[i]);
    }
    hardware_write_count_ += values.size();
    return true;
}

// Merges each word with its stored value and passes the result on as a whole-word write. A stored
// 0x11223344 with value 0xAABBCCDD and mask 0x0000FF00 becomes 0x1122CC44; a register with no
// stored value counts as 0.
bool WexorNativePicaFrontend::WriteHardwareRegistersWithMask(std::uint32_t offset,
                                                             std::span<const std::uint32_t> values,
                                                             std::span<const std::uint32_t> masks, std::string* error) {
    if (values.size() != masks.size()) {
        Fail(error, "PICA hardware register value/mask sizes differ");
        return false;
    }
    // Too long a list is refused by WriteHardwareRegisters; merge no more than it could accept.
    std::vector<std::uint32_t> merged(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The sum is taken in 64 bits, so an offset near the top of the range cannot wrap round
        // and pick up the value of a low register.
        const std::uint64_t word_offset = std::uint64_t{offset} + 4 * i;
        std::uint32_t current = 0;
        if (word_offset <= 0xFFFFFFFFu) {
            const auto found = hardware_register_values_.find(static_cast<std::uint32_t>(word_offset));
            if (found != hardware_register_values_.end()) {
                current = found->second;
            }
        }
        merged[i] = (current & ~masks[i]) | (values[i] & masks[i]);
    }
    return WriteHardwareRegisters(offset, merged, error);
}

// An offset with no stored value gives nullopt, which keeps it distinct from a register holding 0;
// the masked write treats the two alike.
std::optional<std::uint32_t> WexorNativePicaFrontend::ReadHardwareRegister(std::uint32_t offset) const {
    const auto found = hardware_register_values_.find(offset);
    if (found == hardware_register_values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Moves the list out and leaves an empty one behind, so each write is handed over once.
std::vector<WexorPicaHardwareRegisterWrite> WexorNativePicaFrontend::TakePendingWrites() {
    return std::exchange(pending_writes_, {});
}

std::vector<WexorPicaInterruptId> WexorNativePicaFrontend::TakePendingInterrupts() {
    return std::exchange(pending_interrupts_, {});
}

// Applies a run of writes in one go: either all to `first`, or to consecutive registers from
// `first` on. True means the whole burst is done, even if it stored nothing; every false return
// comes before the first change, so the same burst can still be applied write by write.
bool WexorNativePicaFrontend::ApplyPlainBurst(std::uint16_t first, std::span<const std::uint32_t> values,
                                              std::uint8_t mask, bool consecutive) {
    if (diagnostic_history_enabled_ || values.empty()) {
        return false;
    }
    const std::uint32_t expanded = kWexorPicaExpandedParameterMasks[mask & 0xF];
    if (!consecutive) {
        if (first >= kWexorPicaRegisterCount) {
            return true;  // writes past the register file store nothing
        }
        // kNonPlainBelow works as a running count, so two entries differ when a register with
        // effects lies between them. Here the range is the single register `first`; the +1 means
        // the table needs an entry at kWexorPicaRegisterCount itself.
        if (kNonPlainBelow[first + 1u] != kNonPlainBelow[first]) {
            // These writes trigger an action, and ApplyShaderRegisterSideEffects has no branch
            // naming them: taken here, they would be stored with no effect.
            if (first == kRegDrawArrays || first == kRegDrawElements || first == kRegInterruptRequest) {
                return false;
            }
            // One side-effect register written again and again (a program or table upload).
            if (ApplyUploadBurst(first, values, expanded)) {
                return true;
            }
            // Each value is merged and stored before its effect runs, and in list order, because
            // an effect advances the index or queue that the next one depends on.
            for (const std::uint32_t value : values) {
                const std::uint32_t resulting = (live_.registers[first] & ~expanded) | (value & expanded);
                live_.registers[first] = resulting;
                ApplyShaderRegisterSideEffects(first, resulting);
            }
            return true;
        }
        // Every write replaces the same masked bits and leaves the rest alone, so the last value
        // alone decides the result.
        live_.registers[first] = (live_.registers[first] & ~expanded) | (values.back() & expanded);
        return true;
    }
    // Consecutive: registers first .. first + size - 1, wrapping at 0x10000 as the targets do.
    if (std::size_t{first} + values.size() > 0x10000u) {
        // For example, first = 0xFFFF with two values would have to continue at register 0, which
        // one contiguous copy cannot express.
        return false;
    }
    // The part of the burst past the register file is cut off here. The test below must come
    // before kNonPlainBelow[first] is read, since `first` itself may lie past the table.
    const std::size_t end = std::min<std::size_t>(std::size_t{first} + values.size(), kWexorPicaRegisterCount);
    if (first >= end) {
        return true;
    }
    if (kNonPlainBelow[end] != kNonPlainBelow[first]) {
        return false;
    }
    std::uint32_t* registers = live_.registers.data() + first;
    if (expanded == 0xFFFFFFFFu) {  // whole words, as lists mostly write them
        // The length comes from the clamped `end`, not from values.size(), or the tail of the
        // burst would be written past the register array.
        std::memcpy(registers, values.data(), (end - first) * sizeof(std::uint32_t));
        return true;
    }
    for (std::size_t index = 0; index < end - first; ++index) {
        registers[index] = (registers[index] & ~expanded) | (values[index] & expanded);
    }
    return true;
}

// Does a whole upload to one data register and must leave the registers, queues and tables as
// ApplyShaderRegisterSideEffects would after the same writes, so a change to either needs the
// matching change in the other. `values` must not be empty, because the last one is stored at the
// end. False means the register has no burst form and nothing was changed.
bool WexorNativePicaFrontend::ApplyUploadBurst(std::uint16_t id, std::span<const std::uint32_t> values,
                                               std::uint32_t expanded) {
    auto& regs = live_.registers;
    // Every write stores its merged value and hands it on; the bits outside the mask stay as they are
    // throughout, so each merged value is the kept bits and the value's own.
    const std::uint32_t kept = regs[id] & ~expanded;
    const bool vertex = kVertexStage.Contains(id);
    if (vertex || kGeometryStage.Contains(id)) {
        const std::uint16_t stage_base = vertex ? kVertexStageBase : kGeometryStageBase;
        WexorPicaShaderState& stage_state = vertex ? live_.vertex_shader : live_.geometry_shader;
        // Neither selector is a stage register, so the burst cannot change whether it mirrors.
        const bool mirror =
            vertex && (regs[kRegGeometryShaderEnable] & 1) == 0 && (regs[kRegGeometryStageSelect] & 3) == 0;
        const std::uint16_t offset = static_cast<std::uint16_t>(id - stage_base);
        if (offset >= 0x11 && offset <= 0x18) {
            PackedAttributeQueue& queue = vertex ? vertex_uniform_queue_ : geometry_uniform_queue_;
            const std::uint16_t index_register = static_cast<std::uint16_t>(stage_base + 0x10);
            // One identity per stage for the whole burst, taken at its first stored vector: no one can copy
            // the stage between the burst's writes, so only the identity it ends with is ever seen.
            std::uint64_t stage_identity = 0;
            std::uint64_t mirror_identity = 0;
            std::size_t k = 0;
            while (k < values.size()) {
                // With the queue empty, a whole vector's words are at hand: store it without queueing them.
                const std::uint32_t config = regs[index_register];
                const bool f32 = (config >> 31) != 0;
                const std::size_t needed = f32 ? 4 : 3;
                // Words left over from an earlier upload, or too few for a vector, go through the
                // queue. Ten words in 32-bit mode with an empty queue make two direct vectors, and
                // the last two wait in the queue for the next write.
                if (queue.count != 0 || values.size() - k < needed) {
                    UploadFloatUniform(stage_base, kept | (values[k] & expanded), stage_state, queue, mirror);
                    ++k;
                    continue;
                }
                const auto word = [&](std::size_t lane) { return kept | (values[k + lane] & expanded); };
                // The queue ends as the last upload left its words (a three-word vector leaves the fourth as it
                // was); they stay readable in a captured state. Merged once into locals, which no store below
                // can change.
                const std::array<std::uint32_t, 4> words{word(0), word(1), word(2), f32 ? word(3) : queue.words[3]};
                queue.words = words;
                const std::uint32_t index = config & 0x7F;
                // A vector whose index is past the uniforms is dropped, but its words are still
                // consumed and the index still moves on.
                if (index < kWexorPicaFloatUniformCount) {
                    const WexorPicaVec4 vector =
                        f32 ? WexorPicaVec4{std::bit_cast<float>(words[3]), std::bit_cast<float>(words[2]),
                                            std::bit_cast<float>(words[1]), std::bit_cast<float>(words[0])}
                            : DecodePackedFloat24(words[0], words[1], words[2]);
                    // Zero stands for an identity not taken yet, so a burst that stores no vector
                    // directly takes none here.
                    if (stage_identity == 0) {
                        stage_identity = NextWexorPicaBlockIdentity();
                        mirror_identity = mirror ? NextWexorPicaBlockIdentity() : 0;
                    }
                    stage_state.float_uniforms.Mutable(stage_identity)[index] = vector;
                    if (mirror) {
                        live_.geometry_shader.float_uniforms.Mutable(mirror_identity)[index] = vector;
                    }
                }
                // Keeps the mode in bit 31 and wraps the 7-bit index: 0x8000007F becomes
                // 0x80000000.
                regs[index_register] = (config & 0x80000000u) | ((index + 1) & 0x7F);
                k += needed;
            }
        } else if (offset >= 0x1C && offset <= 0x23) {
            // All eight data registers of this group share the one index register at +0x1B; the
            // swizzle group below shares the one at +0x25.
            UploadShaderWords(static_cast<std::uint16_t>(stage_base + 0x1B), values, kept, expanded, stage_state, false,
                              mirror);
        } else if (offset >= 0x26 && offset <= 0x2D) {
            UploadShaderWords(static_cast<std::uint16_t>(stage_base + 0x25), values, kept, expanded, stage_state, true,
                              mirror);
        } else {
            return false;
        }
    } else if (kLightingLutData.Contains(id)) {
        const std::uint32_t index = regs[kRegLightingLutIndex];
        // Bits 8-12 select the table and bits 0-7 the entry. Tables 24 to 31 have both tested bits
        // set and store nothing, which keeps every stored position below 0x1800; the index still
        // advances.
        if ((index & 0x1800) != 0x1800) {
            WexorPicaLightingLutState& luts = PrivateLightingLuts();
            std::uint32_t entry = index;
            for (const std::uint32_t value : values) {
                // Only the entry part wraps: index 0x3FE with three values fills 0x3FE, 0x3FF and
                // 0x300, and the index register ends at 0x301.
                luts.lut_words[(index & 0x1F00) | (entry & 0xFF)] = kept | (value & expanded);
                ++entry;
            }
            // The hash described the old words, so it has to be dropped with every change;
            // otherwise the altered tables could pass for the earlier ones.
            luts.content_hash = 0;
            luts.content_hash_valid = false;
        }
        regs[kRegLightingLutIndex] = (index & ~0xFFu) | (static_cast<std::uint32_t>(index + values.size()) & 0xFFu);
    } else {
        return false;
    }
    regs[id] = kept | (values.back() & expanded);
    return true;
}

// Burst form of UploadShaderWord for program or swizzle words, with the same result: the words,
// the word counts, the index register and the block identities all have to end as they would after
// single writes.
void WexorNativePicaFrontend::UploadShaderWords(std::uint16_t index_register, std::span<const std::uint32_t> values,
                                                std::uint32_t kept, std::uint32_t expanded,
                                                WexorPicaShaderState& stage_state, bool swizzle,
                                                bool mirror_to_geometry) {
    const std::uint32_t index = live_.registers[index_register];
    if (index >= kWexorPicaShaderWordCount) {
        return;
    }
    // Words past the end of the program store nothing and leave the index where it stopped.
    const std::size_t count = std::min<std::size_t>(values.size(), kWexorPicaShaderWordCount - index);
    // Written one by one, each word gives the stage a fresh identity and then, mirrored, the geometry
    // stage one: the last of them are the identities the arrays end with.
    const std::uint64_t stage_identity = NextMutationIdentities(mirror_to_geometry ? 2 * count - 1 : count);
    const auto store = [&](WexorPicaShaderState& state, std::uint64_t identity) {
        auto& words = (swizzle ? state.swizzles : state.program).MutableValues(identity);
        auto& word_count = swizzle ? state.swizzle_word_count : state.program_word_count;
        MergeMaskedWords(values.first(count), kept, expanded, words.data() + index);
        // The count marks the highest word written so far: four words at index 10 raise it to at
        // least 14, but a count of 100 stays at 100.
        word_count = std::max<std::uint64_t>(word_count, index + count);
    };
    store(stage_state, stage_identity);
    if (mirror_to_geometry) {
        store(live_.geometry_shader, NextMutationIdentity());
    }
    // The index does not wrap, unlike the uniform index. Once it reaches
    // kWexorPicaShaderWordCount, further words are ignored until the index register is written
    // again.
    live_.registers[index_register] = static_cast<std::uint32_t>(index + count);
}

// Does not store `resulting` itself; it runs the effects with that merged value and logs it beside
// the raw one. The range test guards the kRegisterHasSideEffects lookup, while a write past the
// register file is still logged, flagged as outside.
void WexorNativePicaFrontend::FinishRegisterWriteStep(std::uint16_t id, std::uint32_t value, std::uint8_t mask,
                                                      std::uint32_t word_index, std::uint32_t list_address,
                                                      std::uint32_t resulting) {
    if (id < kWexorPicaRegisterCount && kRegisterHasSideEffects[id]) {
        ApplyShaderRegisterSideEffects(id, resulting);
    }
    if (diagnostic_history_enabled_) {
        register_write_history_.push_back({list_address, word_index, id, static_cast<std::uint8_t>(mask & 0xF),
                                           id < kWexorPicaRegisterCount, value, resulting});
    }
}

// Copy on write: if anyone else holds the tables, they are cloned first, so that holder keeps
// seeing the old contents. Call it again before each batch of changes instead of keeping the
// reference, because the pointer may have been shared since.
WexorPicaLightingLutState& WexorNativePicaFrontend::PrivateLightingLuts() {
    if (!lighting_luts_) {
        lighting_luts_ = std::make_shared<WexorPicaLightingLutState>();
    } else if (lighting_luts_.use_count() != 1) {
        lighting_luts_ = std::make_shared<WexorPicaLightingLutState>(*lighting_luts_);
    }
    return *lighting_luts_;
}

// Routes a write to a data register into the table, queue or shader stage behind it. The position
// comes from a separate index register, which is advanced afterwards so that repeated writes fill
// successive entries. `value` must already be merged with the write mask.
void WexorNativePicaFrontend::ApplyShaderRegisterSideEffects(std::uint16_t id, std::uint32_t value) {
    auto& regs = live_.registers;
    if (kProcTexLutData.Contains(id)) {
        const std::uint32_t index = regs[kRegProcTexLutIndex];
        const std::uint32_t entry = index & 0xFF;
        // Index 0x285 selects table 2 and entry 0x85, which the 7-bit mask folds onto
        // color_map[5]; the index then becomes 0x286. A selector without a case stores nothing but
        // still advances.
        switch ((index >> 8) & 0xF) {
            case 0:
                live_.proctex_luts.Mutable().noise[entry & 0x7F] = value;
                break;
            case 2:
                live_.proctex_luts.Mutable().color_map[entry & 0x7F] = value;
                break;
            case 3:
                live_.proctex_luts.Mutable().alpha_map[entry & 0x7F] = value;
                break;
            case 4:
                live_.proctex_luts.Mutable().color[entry] = value;
                break;
            case 5:
                live_.proctex_luts.Mutable().color_difference[entry] = value;
                break;
            default:
                break;
        }
        regs[kRegProcTexLutIndex] = AdvanceLowByte(index, entry);
    } else if (kFogLutData.Contains(id)) {
        const std::uint32_t index = regs[kRegFogLutIndex] & 0xFFFF;
        live_.fog_lut.Mutable()[index & 0x7F] = value;
        // This index counts in 16 bits, so 0xFF goes on to 0x100 instead of wrapping in the low
        // byte; only its low 7 bits address the table. The upper half of the register is
        // preserved.
        regs[kRegFogLutIndex] = (regs[kRegFogLutIndex] & 0xFFFF0000u) | ((index + 1) & 0xFFFF);
    } else if (kLightingLutData.Contains(id)) {
        const std::uint32_t index = regs[kRegLightingLutIndex];
        const std::uint32_t word = index & 0x1FFF;
        if ((word & 0x1800) != 0x1800) {
            WexorPicaLightingLutState& luts = PrivateLightingLuts();
            luts.lut_words[word] = value;
            luts.content_hash = 0;
            luts.content_hash_valid = false;
        }
        regs[kRegLightingLutIndex] = AdvanceLowByte(index, index & 0xFF);
    } else if (id == kRegDefaultAttributeIndex) {
        // Setting the index discards a partly queued vector, so the next three words start a new
        // one.
        default_attribute_queue_.count = 0;
    } else if (kDefaultAttributeData.Contains(id)) {
        auto& queue = default_attribute_queue_;
        // A count already at the end is pulled back to the last slot, which keeps the store below
        // inside the array.
        if (queue.count >= queue.words.size()) {
            queue.count = queue.words.size() - 1;
        }
        queue.words[queue.count++] = value;
        if (queue.count >= 3) {
            const std::uint32_t index = regs[kRegDefaultAttributeIndex];
            // After attribute 14 the index becomes 15, and from there vectors are dropped and the
            // index stays put until it is written again. The queue empties in either case, so the
            // grouping by three words is kept.
            if (index <= 14) {
                live_.default_attributes.Mutable()[index] =
                    DecodePackedFloat24(queue.words[0], queue.words[1], queue.words[2]);
                regs[kRegDefaultAttributeIndex] = index + 1;
            }
            queue.count = 0;
        }
    } else if (kGeometryStage.Contains(id)) {
        ApplyShaderStageRegisterSideEffects(id, value, kGeometryStageBase, live_.geometry_shader,
                                            geometry_uniform_queue_, false);
    } else if (kVertexStage.Contains(id)) {
        // Tested at every write, so changing either selector affects later uploads and leaves what
        // was already copied. Geometry stage writes are not copied back to the vertex stage.
        const bool mirror = (regs[kRegGeometryShaderEnable] & 1) == 0 && (regs[kRegGeometryStageSelect] & 3) == 0;
        ApplyShaderStageRegisterSideEffects(id, value, kVertexStageBase, live_.vertex_shader, vertex_uniform_queue_,
                                            mirror);
    }
}

// One decoder serves both stages because their registers lie at the same offsets from
// `stage_base`. Offsets without a branch, such as the index registers at 0x10, 0x1B and 0x25, have
// no effect beyond the value stored in the register file.
void WexorNativePicaFrontend::ApplyShaderStageRegisterSideEffects(std::uint16_t id, std::uint32_t value,
                                                                  std::uint16_t stage_base,
                                                                  WexorPicaShaderState& stage_state,
                                                                  PackedAttributeQueue& queue,
                                                                  bool mirror_to_geometry) {
    const std::uint16_t offset = static_cast<std::uint16_t>(id - stage_base);
    if (offset == 0x00) {
        // Bit i sets uniform i, so a single write replaces all sixteen; bits 16 and up are
        // ignored.
        for (int i = 0; i < 16; ++i) {
            stage_state.boolean_uniforms[i] = (value >> i) & 1;
        }
        if (mirror_to_geometry) {
            live_.geometry_shader.boolean_uniforms = stage_state.boolean_uniforms;
        }
    } else if (offset >= 0x01 && offset <= 0x04) {
        stage_state.integer_uniforms[offset - 1] = value;
        if (mirror_to_geometry) {
            live_.geometry_shader.integer_uniforms[offset - 1] = value;
        }
    } else if (offset >= 0x11 && offset <= 0x18) {
        UploadFloatUniform(stage_base, value, stage_state, queue, mirror_to_geometry);
    } else if (offset >= 0x1C && offset <= 0x23) {
        UploadShaderWord(static_cast<std::uint16_t>(stage_base + 0x1B), value, stage_state, false, mirror_to_geometry);
    } else if (offset >= 0x26 && offset <= 0x2D) {
        UploadShaderWord(static_cast<std::uint16_t>(stage_base + 0x25), value, stage_state, true, mirror_to_geometry);
    }
}

// Stores one word at the index and advances it. The stage is written before the geometry copy, and
// UploadShaderWords counts its identities on that order, so the two must change together.
void WexorNativePicaFrontend::UploadShaderWord(std::uint16_t index_register, std::uint32_t value,
                                               WexorPicaShaderState& stage_state, bool swizzle,
                                               bool mirror_to_geometry) {
    const std::uint32_t index = live_.registers[index_register];
    if (index >= kWexorPicaShaderWordCount) {
        return;
    }
    const auto store = [&](WexorPicaShaderState& state) {
        auto& words = swizzle ? state.swizzles : state.program;
        auto& count = swizzle ? state.swizzle_word_count : state.program_word_count;
        words[index] = value;
        count = std::max<std::uint64_t>(count, index + 1);
    };
    store(stage_state);
    if (mirror_to_geometry) {
        store(live_.geometry_shader);
    }
    live_.registers[index_register] = index + 1;
}

// Collects words until a vector is complete: four in 32-bit mode, or three in packed mode, where
// 96 bits hold four 24-bit floats. The mode and index are read afresh for each word, so those in
// force at the completing word decide how it is decoded and where it goes.
void WexorNativePicaFrontend::UploadFloatUniform(std::uint16_t stage_base, std::uint32_t value,
                                                 WexorPicaShaderState& stage_state, PackedAttributeQueue& queue,
                                                 bool mirror_to_geometry) {
    const std::uint16_t index_register = static_cast<std::uint16_t>(stage_base + 0x10);
    const std::uint32_t config = live_.registers[index_register];
    const std::uint32_t index = config & 0x7F;
    const bool f32_mode = (config >> 31) != 0;
    // A restored or mode-switched queue may already hold words; never write past its end.
    if (queue.count >= queue.words.size()) {
        queue.count = queue.words.size() - 1;
    }
    queue.words[queue.count++] = value;
    const std::uint64_t needed = f32_mode ? 4 : 3;
    // The count may exceed the need: three words queued in 32-bit mode and one more after a switch
    // to packed mode make 4 where 3 are needed, and the vector completes from the first three.
    if (queue.count < needed) {
        return;
    }
    if (index < kWexorPicaFloatUniformCount) {
        WexorPicaVec4 vector;
        if (f32_mode) {
            // The words arrive last component first: A, B, C, D become the vector {D, C, B, A}.
            vector = {std::bit_cast<float>(queue.words[3]), std::bit_cast<float>(queue.words[2]),
                      std::bit_cast<float>(queue.words[1]), std::bit_cast<float>(queue.words[0])};
        } else {
            vector = DecodePackedFloat24(queue.words[0], queue.words[1], queue.words[2]);
        }
        stage_state.float_uniforms.Mutable()[index] = vector;
        if (mirror_to_geometry) {
            live_.geometry_shader.float_uniforms.Mutable()[index] = vector;
        }
    }
    // Emptying the queue and advancing the index also happen for an index past the uniforms, so
    // the vectors that follow stay aligned with their words.
    queue.count = 0;
    live_.registers[index_register] = (config & 0x80000000u) | ((index + 1) & 0x7F);
}

}  // namespace WexorNativeGame
