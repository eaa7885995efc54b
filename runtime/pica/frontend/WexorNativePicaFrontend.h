#pragma once

// The PICA front end and the GSP command and register-write records it takes in.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "runtime/pica/frontend/WexorPicaComposition.h"
#include "runtime/pica/frontend/WexorPicaDrawPacket.h"
#include "runtime/pica/frontend/WexorPicaPacketSink.h"

namespace WexorNativeGame {

// One 32-byte GSP command as it sits in the command queue; the id is byte 0 of word 0.
struct WexorGspCommandPacket {
    std::array<std::uint32_t, 8> words{};

    bool operator==(const WexorGspCommandPacket&) const = default;
};

// The GSP command ids (byte 0 of a packet's word 0) this runtime takes; higher ids are refused.
enum class WexorGspCommandId : std::uint8_t {
    RequestDma = 0,
    ProcessCommandList = 1,
    MemoryFill = 2,
    DisplayTransfer = 3,
    TextureCopy = 4,
    FlushCacheRegions = 5,
};
inline constexpr std::uint32_t kWexorGspCommandIdCount = 6;

// The largest command list one ProcessCommandList packet may submit.
inline constexpr std::uint32_t kWexorGspMaxCommandListBytes = 0x1000000;

// Diagnostic record of one register write taken from a command list.
struct WexorPicaRegisterWrite {
    std::uint32_t command_list_address = 0;
    std::uint32_t word_index = 0;
    std::uint16_t register_id = 0;  // as encoded, may be 0x300 or above
    std::uint8_t byte_enable_mask = 0;
    bool in_range = false;
    std::uint32_t parameter_value = 0;
    std::uint32_t resulting_value = 0;

    bool operator==(const WexorPicaRegisterWrite&) const = default;
};

// The point where the guest's GPU work enters: GPU hardware register writes and GSP commands.
// It keeps the PICA register file, both shader stages and the look-up tables, turns every draw
// trigger into a self-contained packet and forwards GPU work to the packet sink. No lock: callers
// serialise every call.
class WexorNativePicaFrontend {
public:
    // Words of a vector upload in progress.
    struct PackedAttributeQueue {
        std::array<std::uint32_t, 4> words{};
        std::uint64_t count = 0;
    };

    explicit WexorNativePicaFrontend(WexorPicaPacketSink* packet_sink = nullptr);

    void SetPacketSink(WexorPicaPacketSink* sink) { packet_sink_ = sink; }
    WexorPicaPacketSink* PacketSink() const { return packet_sink_; }

    // Off empties the GSP command, register write and draw packet histories.
    void SetDiagnosticHistoryEnabled(bool enabled);
    bool DiagnosticHistoryEnabled() const { return diagnostic_history_enabled_; }

    std::optional<std::uint32_t> ReadPicaRegister(std::uint16_t id) const;

    // GPU hardware register writes (byte offsets from the register window at 0x1EB00000).
    bool WriteHardwareRegisters(std::uint32_t offset, std::span<const std::uint32_t> values, std::string* error);
    bool WriteHardwareRegistersWithMask(std::uint32_t offset, std::span<const std::uint32_t> values,
                                        std::span<const std::uint32_t> masks, std::string* error);
    std::optional<std::uint32_t> ReadHardwareRegister(std::uint32_t offset) const;
    std::uint64_t HardwareWriteCount() const { return hardware_write_count_; }
    const std::vector<WexorPicaHardwareRegisterWrite>& PendingWrites() const { return pending_writes_; }
    std::vector<WexorPicaHardwareRegisterWrite> TakePendingWrites();

    // One GSP command; `command_list_words` must be empty for every command but a command list.
    // The three flags (any may be null) are cleared first and then set by the sink.
    bool SubmitGspCommand(const WexorGspCommandPacket& command, std::span<const std::uint32_t> command_list_words,
                          std::string* error, bool* display_transfer_deferred = nullptr,
                          bool* memory_fill_deferred = nullptr, bool* display_transfer_guest_memory_handled = nullptr);

    void SetCommandListCompositionDomain(WexorPicaCompositionDomain domain) { composition_domain_ = domain; }
    WexorPicaCompositionDomain CommandListCompositionDomain() const { return composition_domain_; }
    // Spans for the next command list at exactly (address, size); consumed by the next list either way.
    bool SetNextCommandListCompositionSpans(std::uint32_t address, std::uint32_t size,
                                            std::span<const WexorPicaCommandListCompositionSpan> spans,
                                            std::string* error);

    std::vector<WexorPicaInterruptId> TakePendingInterrupts();
    const std::vector<WexorPicaInterruptId>& PendingInterrupts() const { return pending_interrupts_; }

    const std::vector<WexorGspCommandPacket>& PendingGspCommands() const { return gsp_command_history_; }
    const std::vector<WexorPicaRegisterWrite>& PendingRegisterWrites() const { return register_write_history_; }
    const std::vector<WexorPicaDrawPacket>& PendingDrawPackets() const { return draw_packet_history_; }

    // The savestate document "wexor_native_pica_frontend_state_v1": registers, shader stages, tables,
    // default attributes, vector uploads in progress, undelivered interrupts and counters. Not the sink,
    // the composition domain or spans, the pending hardware writes or the histories. A restore reads and
    // checks the whole document before anything changes, so a refused one leaves the front end as it was;
    // restored program arrays get fresh identities and the lighting hash is computed again.
    nlohmann::json CaptureState() const;
    bool RestoreState(const nlohmann::json& state, std::string* error);

    // Live state, read only.
    const std::array<std::uint32_t, kWexorPicaRegisterCount>& PicaRegisters() const { return live_.registers; }
    const WexorPicaShaderState& VertexShader() const { return live_.vertex_shader; }
    const WexorPicaShaderState& GeometryShader() const { return live_.geometry_shader; }
    const std::array<std::uint32_t, 128>& FogLut() const { return live_.fog_lut; }
    const WexorPicaProcTexLutState& ProcTexLuts() const { return live_.proctex_luts; }
    const WexorPicaLightingLutState* LightingLuts() const { return lighting_luts_.get(); }
    const std::array<WexorPicaVec4, kWexorPicaDefaultAttributeCount>& DefaultAttributes() const {
        return live_.default_attributes;
    }
    const PackedAttributeQueue& VertexUniformQueue() const { return vertex_uniform_queue_; }
    const PackedAttributeQueue& GeometryUniformQueue() const { return geometry_uniform_queue_; }
    const PackedAttributeQueue& DefaultAttributeQueue() const { return default_attribute_queue_; }

    // Side effects of a register write, given the merged value already stored.
    void ApplyShaderRegisterSideEffects(std::uint16_t id, std::uint32_t value);
    void ApplyShaderStageRegisterSideEffects(std::uint16_t id, std::uint32_t value, std::uint16_t stage_base,
                                             WexorPicaShaderState& stage_state, PackedAttributeQueue& queue,
                                             bool mirror_to_geometry);

private:
    struct CommandListContext {
        std::uint32_t address = 0;
        std::span<const WexorPicaCommandListCompositionSpan> spans;
        bool drew_in_list = false;
        bool auto_stop = false;
    };

    struct RestoredState;
    static void ReadRegistersAndShaders(const nlohmann::json& state, RestoredState& out);
    static void ReadTablesAndQueues(const nlohmann::json& state, RestoredState& out);

    bool ProcessCommandList(const WexorGspCommandPacket& command, std::span<const std::uint32_t> words,
                            std::string* error);
    bool ApplyListWrite(CommandListContext& list, std::uint16_t id, std::uint32_t value, std::uint8_t mask,
                        std::uint32_t word_index, std::string* error);
    // The command at word `i` of `words` that carries extra words: its write, then the burst. The index of the
    // word after it, or nothing once a write failed or the extra words are truncated (the reason in `error`).
    // Out of line, so that the loop over the commands saves no registers for it.
    [[gnu::noinline]] std::optional<std::size_t> ApplyListBurstCommand(CommandListContext& list,
                                                                       std::span<const std::uint32_t> words,
                                                                       std::size_t i, std::string* error);
    // ApplyListWrite's rest for a write with side effects or while the history is kept; out of line, so
    // that the plain writes' path saves no registers for it.
    [[gnu::noinline]] bool ApplyListWriteEffects(CommandListContext& list, std::uint16_t id, std::uint32_t value,
                                                 std::uint8_t mask, std::uint32_t word_index, std::uint32_t resulting,
                                                 std::string* error);
    // The draw or interrupt check a list write triggers once it is applied.
    bool FollowListWrite(CommandListContext& list, std::uint16_t id, std::uint32_t word_index, std::string* error);
    // What a write does after storing `resulting`: its side effects, then its entry in the diagnostic history.
    void FinishRegisterWriteStep(std::uint16_t id, std::uint32_t value, std::uint8_t mask, std::uint32_t word_index,
                                 std::uint32_t list_address, std::uint32_t resulting);
    // A burst's extra writes at once when none of them draws, raises an interrupt or is recorded in the
    // diagnostic history; false leaves them to be written one by one, nothing done.
    bool ApplyPlainBurst(std::uint16_t first, std::span<const std::uint32_t> values, std::uint8_t mask,
                         bool consecutive);
    // A burst of writes to one upload data register (float uniforms, program or operand-descriptor words,
    // lighting tables) taken as a whole; false for any other register, nothing done.
    bool ApplyUploadBurst(std::uint16_t id, std::span<const std::uint32_t> values, std::uint32_t expanded_mask);
    void UploadShaderWords(std::uint16_t index_register, std::span<const std::uint32_t> values, std::uint32_t kept,
                           std::uint32_t expanded_mask, WexorPicaShaderState& stage_state, bool swizzle,
                           bool mirror_to_geometry);
    bool EmitDraw(CommandListContext& list, std::uint16_t id, std::uint32_t word_index, std::string* error);
    bool CheckInterruptRequest(CommandListContext& list, std::string* error);
    void UploadFloatUniform(std::uint16_t stage_base, std::uint32_t value, WexorPicaShaderState& stage_state,
                            PackedAttributeQueue& queue, bool mirror_to_geometry);
    void UploadShaderWord(std::uint16_t index_register, std::uint32_t value, WexorPicaShaderState& stage_state,
                          bool swizzle, bool mirror_to_geometry);
    WexorPicaLightingLutState& PrivateLightingLuts();

    WexorPicaPacketSink* packet_sink_ = nullptr;
    std::unordered_map<std::uint32_t, std::uint32_t> hardware_register_values_;
    std::vector<WexorPicaHardwareRegisterWrite> pending_writes_;
    // The live registers, shader stages and tables are kept inside a packet, so a draw hands it to the sink
    // as it stands instead of copying some ten kilobytes; only its header fields are filled per draw.
    WexorPicaDrawPacket live_;
    std::vector<WexorGspCommandPacket> gsp_command_history_;
    std::vector<WexorPicaRegisterWrite> register_write_history_;
    std::vector<WexorPicaDrawPacket> draw_packet_history_;
    std::vector<WexorPicaInterruptId> pending_interrupts_;
    std::shared_ptr<WexorPicaLightingLutState> lighting_luts_;
    PackedAttributeQueue vertex_uniform_queue_;
    PackedAttributeQueue geometry_uniform_queue_;
    PackedAttributeQueue default_attribute_queue_;
    std::uint64_t hardware_write_count_ = 0;
    bool diagnostic_history_enabled_ = true;
    WexorPicaCompositionDomain composition_domain_ = WexorPicaCompositionDomain::Unknown;
    std::uint32_t pending_span_list_address_ = 0;
    std::uint32_t pending_span_list_size_ = 0;
    std::vector<WexorPicaCommandListCompositionSpan> pending_composition_spans_;
};

}  // namespace WexorNativeGame
