// The PICA front end: register writes, command lists, look-up-table uploads and draw triggers.

#include "runtime/pica/frontend/WexorNativePicaFrontend.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "runtime/pica/decoding/WexorPicaFloat24.h"
#include "runtime/pica/frontend/WexorPicaCommandRegisters.h"
#include "runtime/guest/common/ErrorText.h"

namespace WexorNativeGame {

namespace {

constexpr std::uint16_t kRegProcTexLutIndex = 0x0AF;
constexpr std::uint16_t kRegFogLutIndex = 0x0E6;
constexpr std::uint16_t kRegLightingLutIndex = 0x1C5;
constexpr std::uint16_t kRegGeometryStageSelect = 0x229;
constexpr std::uint16_t kRegDefaultAttributeIndex = 0x232;
constexpr std::uint16_t kRegGeometryShaderEnable = 0x244;
constexpr std::uint16_t kGeometryStageBase = 0x280;
constexpr std::uint16_t kVertexStageBase = 0x2B0;

constexpr std::uint32_t kHardwareRegisterWindowSize = 0x420000;
constexpr std::size_t kMaxHardwareWriteBytes = 0x80;

constexpr std::array<std::uint32_t, 16> kExpandedParameterMasks = [] {
    std::array<std::uint32_t, 16> masks{};
    for (std::uint32_t mask = 0; mask < 16; ++mask) {
        for (int byte = 0; byte < 4; ++byte) {
            if (mask & (1u << byte)) {
                masks[mask] |= 0xFFu << (8 * byte);
            }
        }
    }
    return masks;
}();
static_assert(kExpandedParameterMasks[0x5] == 0x00FF00FF && kExpandedParameterMasks[0xF] == 0xFFFFFFFF);

// The data registers of the tables and shader stages, inclusive, whose writes have side effects.
struct RegisterRange {
    std::uint16_t first;
    std::uint16_t last;
    constexpr bool Contains(std::uint16_t id) const { return id >= first && id <= last; }
};
constexpr RegisterRange kProcTexLutData{0x0B0, 0x0B7};
constexpr RegisterRange kFogLutData{0x0E8, 0x0EF};
constexpr RegisterRange kLightingLutData{0x1C8, 0x1CF};
constexpr RegisterRange kDefaultAttributeData{0x233, 0x235};
constexpr RegisterRange kGeometryStage{kGeometryStageBase, kGeometryStageBase + 0x2F};
constexpr RegisterRange kVertexStage{kVertexStageBase, kVertexStageBase + 0x2F};

// Whether a write does more than store its merged value, as one table, so a plain write costs one lookup
// instead of the chain of range tests.
constexpr std::array<bool, kWexorPicaRegisterCount> kRegisterHasSideEffects = [] {
    std::array<bool, kWexorPicaRegisterCount> table{};
    for (const RegisterRange range :
         {kProcTexLutData, kFogLutData, kLightingLutData, kDefaultAttributeData, kGeometryStage, kVertexStage}) {
        for (std::uint16_t id = range.first; id <= range.last; ++id) {
            table[id] = true;
        }
    }
    table[kRegDefaultAttributeIndex] = true;
    return table;
}();

// Per register, how many registers below it (from 0) do more than store their merged value when written
// from a command list: side effects, draws, the interrupt request. A burst over plain registers only is
// stored at once.
constexpr std::array<std::uint16_t, kWexorPicaRegisterCount + 1> kNonPlainBelow = [] {
    std::array<std::uint16_t, kWexorPicaRegisterCount + 1> below{};
    for (std::size_t id = 0; id < kWexorPicaRegisterCount; ++id) {
        const bool plain = !kRegisterHasSideEffects[id] && id != kRegDrawArrays && id != kRegDrawElements &&
                           id != kRegInterruptRequest;
        below[id + 1] = static_cast<std::uint16_t>(below[id] + (plain ? 0 : 1));
    }
    return below;
}();

// Replaces bits 0-7 with entry + 1, as the table index registers advance.
std::uint32_t AdvanceLowByte(std::uint32_t reg, std::uint32_t entry) {
    return (reg & ~0xFFu) | ((entry + 1) & 0xFFu);
}

}  // namespace

WexorNativePicaFrontend::WexorNativePicaFrontend(WexorPicaPacketSink* packet_sink)
    : packet_sink_(packet_sink), lighting_luts_(std::make_shared<WexorPicaLightingLutState>()) {
    live_.registers[0x020] = 0x12345678;
    live_.registers[0x030] = 0xFFFFFFF0;
    live_.registers[0x034] = 1;
}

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
    for (std::size_t i = 0; i < values.size(); ++i) {
        hardware_register_values_[records[i].offset] = records[i].value;
        pending_writes_.push_back(records[i]);
    }
    hardware_write_count_ += values.size();
    return true;
}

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

std::optional<std::uint32_t> WexorNativePicaFrontend::ReadHardwareRegister(std::uint32_t offset) const {
    const auto found = hardware_register_values_.find(offset);
    if (found == hardware_register_values_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::vector<WexorPicaHardwareRegisterWrite> WexorNativePicaFrontend::TakePendingWrites() {
    return std::exchange(pending_writes_, {});
}

std::vector<WexorPicaInterruptId> WexorNativePicaFrontend::TakePendingInterrupts() {
    return std::exchange(pending_interrupts_, {});
}

bool WexorNativePicaFrontend::ApplyPlainBurst(std::uint16_t first, std::span<const std::uint32_t> values,
                                              std::uint8_t mask, bool consecutive) {
    if (diagnostic_history_enabled_ || values.empty()) {
        return false;
    }
    const std::uint32_t expanded = kExpandedParameterMasks[mask & 0xF];
    if (!consecutive) {
        if (first >= kWexorPicaRegisterCount) {
            return true;  // writes past the register file store nothing
        }
        if (kNonPlainBelow[first + 1u] != kNonPlainBelow[first]) {
            if (first == kRegDrawArrays || first == kRegDrawElements || first == kRegInterruptRequest) {
                return false;
            }
            // One side-effect register written again and again (a program or table upload).
            for (const std::uint32_t value : values) {
                const std::uint32_t resulting = (live_.registers[first] & ~expanded) | (value & expanded);
                live_.registers[first] = resulting;
                ApplyShaderRegisterSideEffects(first, resulting);
            }
            return true;
        }
        live_.registers[first] = (live_.registers[first] & ~expanded) | (values.back() & expanded);
        return true;
    }
    // Consecutive: registers first .. first + size - 1, wrapping at 0x10000 as the targets do.
    if (std::size_t{first} + values.size() > 0x10000u) {
        return false;
    }
    const std::size_t end = std::min<std::size_t>(std::size_t{first} + values.size(), kWexorPicaRegisterCount);
    if (first >= end) {
        return true;
    }
    if (kNonPlainBelow[end] != kNonPlainBelow[first]) {
        return false;
    }
    std::uint32_t* registers = live_.registers.data() + first;
    for (std::size_t index = 0; index < end - first; ++index) {
        registers[index] = (registers[index] & ~expanded) | (values[index] & expanded);
    }
    return true;
}

void WexorNativePicaFrontend::ApplyRegisterWriteStep(std::uint16_t id, std::uint32_t value, std::uint8_t mask,
                                                     std::uint32_t word_index, std::uint32_t list_address) {
    std::uint32_t resulting = value;
    if (id < kWexorPicaRegisterCount) {
        const std::uint32_t expanded = kExpandedParameterMasks[mask & 0xF];
        resulting = (live_.registers[id] & ~expanded) | (value & expanded);
        live_.registers[id] = resulting;
        if (kRegisterHasSideEffects[id]) {
            ApplyShaderRegisterSideEffects(id, resulting);
        }
    }
    if (diagnostic_history_enabled_) {
        register_write_history_.push_back({list_address, word_index, id, static_cast<std::uint8_t>(mask & 0xF),
                                           id < kWexorPicaRegisterCount, value, resulting});
    }
}

WexorPicaLightingLutState& WexorNativePicaFrontend::PrivateLightingLuts() {
    if (!lighting_luts_) {
        lighting_luts_ = std::make_shared<WexorPicaLightingLutState>();
    } else if (lighting_luts_.use_count() != 1) {
        lighting_luts_ = std::make_shared<WexorPicaLightingLutState>(*lighting_luts_);
    }
    return *lighting_luts_;
}

void WexorNativePicaFrontend::ApplyShaderRegisterSideEffects(std::uint16_t id, std::uint32_t value) {
    auto& regs = live_.registers;
    if (kProcTexLutData.Contains(id)) {
        const std::uint32_t index = regs[kRegProcTexLutIndex];
        const std::uint32_t entry = index & 0xFF;
        switch ((index >> 8) & 0xF) {
            case 0:
                live_.proctex_luts.noise[entry & 0x7F] = value;
                break;
            case 2:
                live_.proctex_luts.color_map[entry & 0x7F] = value;
                break;
            case 3:
                live_.proctex_luts.alpha_map[entry & 0x7F] = value;
                break;
            case 4:
                live_.proctex_luts.color[entry] = value;
                break;
            case 5:
                live_.proctex_luts.color_difference[entry] = value;
                break;
            default:
                break;
        }
        regs[kRegProcTexLutIndex] = AdvanceLowByte(index, entry);
    } else if (kFogLutData.Contains(id)) {
        const std::uint32_t index = regs[kRegFogLutIndex] & 0xFFFF;
        live_.fog_lut[index & 0x7F] = value;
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
        default_attribute_queue_.count = 0;
    } else if (kDefaultAttributeData.Contains(id)) {
        auto& queue = default_attribute_queue_;
        if (queue.count >= queue.words.size()) {
            queue.count = queue.words.size() - 1;
        }
        queue.words[queue.count++] = value;
        if (queue.count >= 3) {
            const std::uint32_t index = regs[kRegDefaultAttributeIndex];
            if (index <= 14) {
                live_.default_attributes[index] = DecodePackedFloat24(queue.words[0], queue.words[1], queue.words[2]);
                regs[kRegDefaultAttributeIndex] = index + 1;
            }
            queue.count = 0;
        }
    } else if (kGeometryStage.Contains(id)) {
        ApplyShaderStageRegisterSideEffects(id, value, kGeometryStageBase, live_.geometry_shader,
                                            geometry_uniform_queue_, false);
    } else if (kVertexStage.Contains(id)) {
        const bool mirror = (regs[kRegGeometryShaderEnable] & 1) == 0 && (regs[kRegGeometryStageSelect] & 3) == 0;
        ApplyShaderStageRegisterSideEffects(id, value, kVertexStageBase, live_.vertex_shader, vertex_uniform_queue_,
                                            mirror);
    }
}

void WexorNativePicaFrontend::ApplyShaderStageRegisterSideEffects(std::uint16_t id, std::uint32_t value,
                                                                  std::uint16_t stage_base,
                                                                  WexorPicaShaderState& stage_state,
                                                                  PackedAttributeQueue& queue,
                                                                  bool mirror_to_geometry) {
    const std::uint16_t offset = static_cast<std::uint16_t>(id - stage_base);
    if (offset == 0x00) {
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
    if (queue.count < needed) {
        return;
    }
    if (index < kWexorPicaFloatUniformCount) {
        WexorPicaVec4 vector;
        if (f32_mode) {
            vector = {std::bit_cast<float>(queue.words[3]), std::bit_cast<float>(queue.words[2]),
                      std::bit_cast<float>(queue.words[1]), std::bit_cast<float>(queue.words[0])};
        } else {
            vector = DecodePackedFloat24(queue.words[0], queue.words[1], queue.words[2]);
        }
        stage_state.float_uniforms[index] = vector;
        if (mirror_to_geometry) {
            live_.geometry_shader.float_uniforms[index] = vector;
        }
    }
    queue.count = 0;
    live_.registers[index_register] = (config & 0x80000000u) | ((index + 1) & 0x7F);
}

}  // namespace WexorNativeGame
