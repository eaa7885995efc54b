// GSP command intake: command lists, draw packets, interrupts, composition spans and the
// memory-side commands forwarded to the packet sink.
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "runtime/pica/frontend/WexorNativePicaFrontend.h"
#include "runtime/pica/frontend/WexorPicaCommandRegisters.h"
#include "runtime/pica/frontend/WexorPicaDrawPacket.h"
#include "runtime/pica/frontend/WexorPicaRegisterEffects.h"
#include "runtime/guest/common/ErrorText.h"

namespace WexorNativeGame {

namespace {

void Clear(bool* flag) {
    if (flag) {
        *flag = false;
    }
}

// Whether a command only stores its merged value and has no extra words, told by one mask and one look-up: the
// mask takes the extra-word count and the id's bits from 0x400 up, the table the ids below (those from 0x300
// lie past the register file and are never plain).
constexpr std::uint32_t kPlainStoreHeaderBits = 0x0FF0FC00u;
constexpr std::array<bool, 0x400> kPlainStoreIds = [] {
    std::array<bool, 0x400> plain{};
    for (std::uint16_t id = 0; id < plain.size(); ++id) {
        plain[id] = IsPlainListRegister(id);
    }
    return plain;
}();

constexpr bool IsPlainStoreHeader(std::uint32_t header) {
    return (header & kPlainStoreHeaderBits) == 0 && kPlainStoreIds[header & 0x3FF];
}

// Every id below 0x400 (the table's), and every pattern of the id's bits from 0x400 up (which no register
// reaches) beside low bits the table answers either way, with and without extra words, masks and the
// consecutive flag. Not every id of the 65,536 one by one: that many steps exceed what a compiler's constant
// evaluation allows.
constexpr bool PlainStoreHeadersAgree() {
    const auto agrees = [](std::uint32_t high, std::uint32_t id) {
        const bool plain = (high & 0x0FF00000u) == 0 && IsPlainListRegister(static_cast<std::uint16_t>(id));
        return IsPlainStoreHeader(high | id) == plain;
    };
    for (const std::uint32_t high : {0x00000000u, 0x000F0000u, 0x00100000u, 0x0FF00000u, 0x80000000u}) {
        for (std::uint32_t id = 0; id < 0x400; ++id) {
            if (!agrees(high, id)) {
                return false;
            }
        }
        for (std::uint32_t upper = 1; upper < 0x40; ++upper) {
            for (const std::uint32_t low : {0x000u, 0x010u, 0x2FFu, 0x3FFu}) {
                if (!agrees(high, upper << 10 | low)) {
                    return false;
                }
            }
        }
    }
    return true;
}
static_assert(PlainStoreHeadersAgree());

// From the even word `at` of a command list, stores each command that only stores its merged value and has
// no extra words, and returns where the first other command begins (or where the list ends). Such stores can
// neither end the list nor turn the history on, so a run of them needs no check between them. Out of line, so
// that its loop has the registers to itself.
[[gnu::noinline]] std::size_t StorePlainCommands(std::array<std::uint32_t, kWexorPicaRegisterCount>& registers,
                                                 std::span<const std::uint32_t> words, std::size_t at) {
    const std::size_t n = words.size();
    while (at + 1 < n) {
        const std::uint32_t header = words[at + 1];
        if (!IsPlainStoreHeader(header)) {
            break;
        }
        const std::uint32_t id = header & 0x3FF;
        const std::uint32_t expanded = kWexorPicaExpandedParameterMasks[(header >> 16) & 0xF];
        registers[id] = (registers[id] & ~expanded) | (words[at] & expanded);
        at += 2;
    }
    return at;
}

}  // namespace

bool WexorNativePicaFrontend::SubmitGspCommand(const WexorGspCommandPacket& command,
                                               std::span<const std::uint32_t> command_list_words, std::string* error,
                                               bool* display_transfer_deferred, bool* memory_fill_deferred,
                                               bool* display_transfer_guest_memory_handled) {
    Clear(display_transfer_deferred);
    Clear(memory_fill_deferred);
    Clear(display_transfer_guest_memory_handled);

    const auto& w = command.words;
    if ((w[0] & 0xFF) >= kWexorGspCommandIdCount) {
        return Fail(error, "GSP command ID is unsupported");
    }
    const auto id = static_cast<WexorGspCommandId>(w[0] & 0xFF);
    if (id == WexorGspCommandId::ProcessCommandList) {
        return ProcessCommandList(command, command_list_words, error);
    }
    if (!command_list_words.empty()) {
        return Fail(error, "non-submit GSP command has command-list data");
    }
    switch (id) {
        case WexorGspCommandId::TextureCopy: {
            if (w[3] <= 15) {
                return Fail(error, "GSP texture copy has zero aligned length");
            }
            if (packet_sink_) {
                const WexorPicaDisplayTransfer copy{w[1], w[2], w[4], w[5], w[6], w[3]};
                if (!packet_sink_->SubmitDisplayTransfer(copy, display_transfer_deferred, error,
                                                         display_transfer_guest_memory_handled)) {
                    return false;
                }
            }
            break;
        }
        case WexorGspCommandId::DisplayTransfer: {
            if (packet_sink_) {
                const WexorPicaDisplayTransfer transfer{w[1], w[2], w[3], w[4], w[5], 0};
                if (!packet_sink_->SubmitDisplayTransfer(transfer, display_transfer_deferred, error,
                                                         display_transfer_guest_memory_handled)) {
                    return false;
                }
            }
            break;
        }
        case WexorGspCommandId::MemoryFill: {
            if (packet_sink_) {
                const std::array<WexorPicaMemoryFillCommand, 2> fills{{
                    {w[1], w[3], w[2], static_cast<std::uint16_t>(w[7] & 0xFFFF)},
                    {w[4], w[6], w[5], static_cast<std::uint16_t>(w[7] >> 16)},
                }};
                if (!packet_sink_->SubmitMemoryFill(fills[0], memory_fill_deferred, error)) {
                    return false;
                }
            }
            break;
        }
        case WexorGspCommandId::RequestDma:
        default:
            break;
    }
    if (diagnostic_history_enabled_) {
        gsp_command_history_.push_back(command);
    }
    return true;
}

bool WexorNativePicaFrontend::ProcessCommandList(const WexorGspCommandPacket& command,
                                                 std::span<const std::uint32_t> words, std::string* error) {
    const std::uint32_t address = command.words[1];
    const std::uint32_t size = command.words[2];
    const std::size_t n = words.size();
    if (size > kWexorGspMaxCommandListBytes || size % 4 != 0 || std::uint64_t{size} != std::uint64_t{n} * 4) {
        return Fail(error, "GSP submit command-list size is invalid");
    }

    // Pending spans belong to the next list that passes the size check, whether or not it is theirs.
    std::vector<WexorPicaCommandListCompositionSpan> spans;
    if (pending_span_list_address_ == address && pending_span_list_size_ == size) {
        spans = std::move(pending_composition_spans_);
    }
    pending_span_list_address_ = 0;
    pending_span_list_size_ = 0;
    pending_composition_spans_.clear();

    CommandListContext list;
    list.address = address;
    list.spans = spans;

    // The other commands without extra words are taken here, so that the loop keeps no more than its position
    // and the list across the write's call; bursts go out of line.
    std::size_t i = 0;
    while (true) {
        i = (i + 1) & ~std::size_t{1};
        if (!diagnostic_history_enabled_) {
            i = StorePlainCommands(live_.registers, words, i);
        }
        if (i >= n) {
            break;
        }
        if (n - i < 2) {
            return Fail(error, "PICA command list ends before its header");
        }
        const std::uint32_t header = words[i + 1];
        if (((header >> 20) & 0xFF) != 0) {
            const std::optional<std::size_t> next = ApplyListBurstCommand(list, words, i, error);
            if (!next) {
                return false;
            }
            i = *next;
        } else {
            // Not a plain store, or the history is kept: the run above took every other command of its kind.
            const auto id = static_cast<std::uint16_t>(header & 0xFFFF);
            const auto mask = static_cast<std::uint8_t>((header >> 16) & 0xF);
            if (!ApplyListWrite(list, id, words[i], mask, static_cast<std::uint32_t>(i), error)) {
                return false;
            }
            i += 2;
        }
        if (i >= n || list.auto_stop) {
            break;
        }
    }

    if (diagnostic_history_enabled_) {
        gsp_command_history_.push_back(command);
    }
    return true;
}

std::optional<std::size_t> WexorNativePicaFrontend::ApplyListBurstCommand(CommandListContext& list,
                                                                          std::span<const std::uint32_t> words,
                                                                          std::size_t i, std::string* error) {
    const std::size_t n = words.size();
    const std::uint32_t param = words[i];
    const std::uint32_t header = words[i + 1];
    const auto id = static_cast<std::uint16_t>(header & 0xFFFF);
    const auto mask = static_cast<std::uint8_t>((header >> 16) & 0xF);
    const std::size_t extra = (header >> 20) & 0xFF;
    const bool consecutive = (header >> 31) != 0;
    if (!diagnostic_history_enabled_ && IsPlainListRegister(id)) {
        const std::uint32_t expanded = kWexorPicaExpandedParameterMasks[mask];
        live_.registers[id] = (live_.registers[id] & ~expanded) | (param & expanded);
    } else if (!ApplyListWrite(list, id, param, mask, static_cast<std::uint32_t>(i), error)) {
        return std::nullopt;
    }
    if (n - (i + 2) < extra) {
        Fail(error, "PICA command list extra data is truncated");
        return std::nullopt;
    }
    const auto burst_first = consecutive ? static_cast<std::uint16_t>(id + 1) : id;
    const bool burst_applied = ApplyPlainBurst(burst_first, words.subspan(i + 2, extra), mask, consecutive);
    for (std::size_t j = burst_applied ? extra : 0; j < extra; ++j) {
        const auto target = consecutive ? static_cast<std::uint16_t>(id + j + 1) : id;
        const std::size_t index = i + 2 + j;
        if (!ApplyListWrite(list, target, words[index], mask, static_cast<std::uint32_t>(index), error)) {
            return std::nullopt;
        }
    }
    return i + 2 + extra;
}

// Most list writes that come this way trigger draws and only store: the rest, side effects and the history,
// is left to a call of its own, so the store and the draw that follows pay for no more than they do.
bool WexorNativePicaFrontend::ApplyListWrite(CommandListContext& list, std::uint16_t id, std::uint32_t value,
                                             std::uint8_t mask, std::uint32_t word_index, std::string* error) {
    std::uint32_t resulting = value;
    bool more = diagnostic_history_enabled_;
    if (id < kWexorPicaRegisterCount) {
        const std::uint32_t expanded = kWexorPicaExpandedParameterMasks[mask & 0xF];
        resulting = (live_.registers[id] & ~expanded) | (value & expanded);
        live_.registers[id] = resulting;
        more = more || kRegisterHasSideEffects[id];
    }
    if (more) [[unlikely]] {
        return ApplyListWriteEffects(list, id, value, mask, word_index, resulting, error);
    }
    return FollowListWrite(list, id, word_index, error);
}

bool WexorNativePicaFrontend::ApplyListWriteEffects(CommandListContext& list, std::uint16_t id, std::uint32_t value,
                                                    std::uint8_t mask, std::uint32_t word_index,
                                                    std::uint32_t resulting, std::string* error) {
    FinishRegisterWriteStep(id, value, mask, word_index, list.address, resulting);
    return FollowListWrite(list, id, word_index, error);
}

inline bool WexorNativePicaFrontend::FollowListWrite(CommandListContext& list, std::uint16_t id,
                                                     std::uint32_t word_index, std::string* error) {
    if (id == kRegDrawArrays || id == kRegDrawElements) {
        return EmitDraw(list, id, word_index, error);
    }
    if (id == kRegInterruptRequest) {
        return CheckInterruptRequest(list, error);
    }
    return true;
}

bool WexorNativePicaFrontend::EmitDraw(CommandListContext& list, std::uint16_t id, std::uint32_t word_index,
                                       std::string* error) {
    // Tables are hashed before a packet first shares them, so an unhashed state is never shared and
    // this costs one hash per change, no copy.
    if (!lighting_luts_ || !lighting_luts_->content_hash_valid) {
        WexorPicaLightingLutState& luts = PrivateLightingLuts();
        luts.content_hash = ComputeWexorPicaLightingLutContentHash(luts);
        luts.content_hash_valid = true;
    }

    const std::uint64_t addr = std::uint64_t{list.address} + std::uint64_t{word_index} * 4;
    WexorPicaCompositionDomain domain = composition_domain_;
    const WexorPicaCommandListCompositionSpan* matched = nullptr;
    if (composition_domain_ != WexorPicaCompositionDomain::Ui) {
        const auto after = std::upper_bound(
            list.spans.begin(), list.spans.end(), addr,
            [](std::uint64_t a, const WexorPicaCommandListCompositionSpan& span) { return a < span.start; });
        if (after != list.spans.begin() && addr < std::prev(after)->end) {
            matched = &*std::prev(after);
        }
    }
    // Worked out where the packet holds it: nothing reads the live attribution before the draw is made.
    WexorPicaCompositionAttribution& composition = live_.composition;
    composition = matched ? matched->composition : WexorPicaCompositionAttribution{};
    if (composition_domain_ == WexorPicaCompositionDomain::Ui) {
        domain = WexorPicaCompositionDomain::Ui;
        composition.layer = WexorPicaCompositionLayer::Ui;
        composition.provenance = WexorPicaCompositionProvenance::UiLifecycle;
    }
    if (matched) {
        auto& temporal = composition.temporal_instance;
        if (temporal.Available()) {
            const std::uint32_t slot_base = composition.slot_base_address;
            if (slot_base != 0 && slot_base <= addr && addr < matched->end) {
                temporal.slot += addr - slot_base;
            } else {
                temporal = {};
            }
        }
        composition.slot_base_address = 0;
        switch (composition.layer) {
            case WexorPicaCompositionLayer::OpaqueWorld:
            case WexorPicaCompositionLayer::TransparentWorld:
            case WexorPicaCompositionLayer::Atmosphere:
                domain = WexorPicaCompositionDomain::Scene;
                break;
            case WexorPicaCompositionLayer::Ui:
                domain = WexorPicaCompositionDomain::Ui;
                break;
            default:
                domain = composition_domain_;
                break;
        }
    }

    // The live packet gets this draw's header; the tables and the light binding are shared only while the
    // sink sees it, so afterwards they are held as they would be once a copied packet went away.
    live_.command_list_address = list.address;
    live_.command_list_offset_words = word_index;
    live_.composition_domain = domain;
    // Between draws the live binding is always empty, so only a scene span's binding needs storing.
    const bool bound = matched && domain == WexorPicaCompositionDomain::Scene;
    if (bound) {
        live_.light_binding = matched->light_binding;
    }
    live_.indexed = id == kRegDrawElements;
    // The tables move into the packet and back rather than being shared and released: the sink never
    // reaches the front end, and a reference count's atomic steps cost a draw more than the rest of its
    // header. A sink that keeps the packet shares them as before. They come back however the draw ends,
    // an exception from the sink or the history included.
    struct TablesReturn {
        WexorNativePicaFrontend& frontend;
        ~TablesReturn() {
            frontend.lighting_luts_ =
                std::const_pointer_cast<WexorPicaLightingLutState>(std::move(frontend.live_.lighting_luts));
        }
    };
    bool submitted = false;
    {
        live_.lighting_luts = std::move(lighting_luts_);
        const TablesReturn tables_return{*this};
        submitted = packet_sink_ == nullptr || packet_sink_->SubmitDrawPacket(live_, error);
        if (submitted && diagnostic_history_enabled_) {
            draw_packet_history_.push_back(live_);
        }
    }
    if (bound) {
        live_.light_binding = {};
    }
    if (!submitted) {
        return false;
    }
    list.drew_in_list = true;
    return true;
}

bool WexorNativePicaFrontend::CheckInterruptRequest(CommandListContext& list, std::string* error) {
    const std::uint32_t request = live_.registers[kRegInterruptRequest];
    const std::uint32_t compare = live_.registers[kRegInterruptCompare];
    bool raised = false;
    for (int byte = 0; byte < 4; ++byte) {
        if (((request >> (8 * byte)) & 0xFF) == ((compare >> (8 * byte)) & 0xFF)) {
            raised = true;
            break;
        }
    }
    if (!raised) {
        return true;
    }
    if (list.drew_in_list && packet_sink_) {
        if (!packet_sink_->SubmitInterruptAfterGpuWork(WexorPicaInterruptId::CommandList, error)) {
            return false;
        }
    } else {
        pending_interrupts_.push_back(WexorPicaInterruptId::CommandList);
    }
    list.auto_stop = live_.registers[kRegCommandListStop] != 0;
    return true;
}

bool WexorNativePicaFrontend::SetNextCommandListCompositionSpans(
    std::uint32_t address, std::uint32_t size, std::span<const WexorPicaCommandListCompositionSpan> spans,
    std::string* error) {
    const std::uint64_t list_end = std::uint64_t{address} + size;
    if (address % 4 != 0 || size % 4 != 0 || list_end > 0xFFFFFFFFu) {
        return Fail(error, "composition span command list is invalid");
    }
    std::vector<WexorPicaCommandListCompositionSpan> sorted(spans.begin(), spans.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    std::uint64_t prev = address;
    for (const auto& span : sorted) {
        const bool valid = span.start % 4 == 0 && span.start >= prev && span.end > span.start &&
                           span.start >= address && span.end % 4 == 0 && span.end <= list_end &&
                           static_cast<std::uint8_t>(span.composition.layer) <= 4 &&
                           static_cast<std::uint8_t>(span.composition.provenance) <= 3;
        if (!valid) {
            return Fail(error, "composition span range or attribution is invalid");
        }
        prev = span.end;
    }
    pending_span_list_address_ = address;
    pending_span_list_size_ = size;
    pending_composition_spans_ = std::move(sorted);
    return true;
}

}  // namespace WexorNativeGame
