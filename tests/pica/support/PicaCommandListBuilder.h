#pragma once

// Builders of PICA command lists and GSP command packets for tests.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "runtime/pica/frontend/WexorNativePicaFrontend.h"

namespace wexor::test {

// Builds PICA command lists word by word, adding the padding word after an odd number of extras.
class PicaCommandListBuilder {
public:
    // One write; returns the word index of its parameter word.
    std::uint32_t Write(std::uint16_t id, std::uint32_t value, std::uint8_t mask = 0xF);
    // A command with extra parameters; returns the word index of the first parameter.
    std::uint32_t Burst(std::uint16_t id, std::span<const std::uint32_t> values, bool consecutive,
                        std::uint8_t mask = 0xF);
    std::uint32_t Burst(std::uint16_t id, std::initializer_list<std::uint32_t> values, bool consecutive,
                        std::uint8_t mask = 0xF) {
        return Burst(id, std::span<const std::uint32_t>(values.begin(), values.size()), consecutive, mask);
    }
    // Raw words for malformed lists.
    PicaCommandListBuilder& Raw(std::uint32_t word) {
        words_.push_back(word);
        return *this;
    }
    static std::uint32_t Header(std::uint16_t id, std::uint8_t mask, std::uint32_t extra, bool consecutive) {
        return id | (std::uint32_t{mask} & 0xF) << 16 | (extra & 0xFF) << 20 | (consecutive ? 0x80000000u : 0);
    }

    const std::vector<std::uint32_t>& Words() const { return words_; }
    std::uint32_t SizeBytes() const { return static_cast<std::uint32_t>(words_.size() * 4); }

private:
    std::vector<std::uint32_t> words_;
};

// GSP command packets as the guest queues them.
WexorNativeGame::WexorGspCommandPacket GspCommandList(std::uint32_t address, std::uint32_t size_bytes);
WexorNativeGame::WexorGspCommandPacket GspMemoryFill(std::uint32_t start0, std::uint32_t value0, std::uint32_t end0,
                                                     std::uint32_t start1, std::uint32_t value1, std::uint32_t end1,
                                                     std::uint16_t control0, std::uint16_t control1);
WexorNativeGame::WexorGspCommandPacket GspDisplayTransfer(std::uint32_t input, std::uint32_t output,
                                                          std::uint32_t input_size, std::uint32_t output_size,
                                                          std::uint32_t flags);
WexorNativeGame::WexorGspCommandPacket GspTextureCopy(std::uint32_t input, std::uint32_t output,
                                                      std::uint32_t byte_count, std::uint32_t input_line,
                                                      std::uint32_t output_line, std::uint32_t flags);
WexorNativeGame::WexorGspCommandPacket GspSimple(std::uint32_t id);

// Submits a built list at `address`.
bool SubmitList(WexorNativeGame::WexorNativePicaFrontend& frontend, const PicaCommandListBuilder& list,
                std::uint32_t address, std::string* error = nullptr);

}  // namespace wexor::test
