#pragma once
// Uniform blocks of a draw as the scene decoders read them, built value by value at their byte offsets:
// the vertex block's float registers from byte 80 (16 bytes each), words anywhere.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace Frelk::Wexor::SceneTest {

class UniformBlockBuilder {
public:
    explicit UniformBlockBuilder(std::size_t size) : bytes_(size, 0) {}

    UniformBlockBuilder& Float(std::size_t offset, float value) {
        std::memcpy(bytes_.data() + offset, &value, sizeof(value));
        return *this;
    }
    UniformBlockBuilder& Floats(std::size_t offset, std::initializer_list<float> values) {
        for (const float value : values) {
            Float(offset, value);
            offset += sizeof(float);
        }
        return *this;
    }
    UniformBlockBuilder& Word(std::size_t offset, std::uint32_t value) {
        std::memcpy(bytes_.data() + offset, &value, sizeof(value));
        return *this;
    }
    UniformBlockBuilder& Register(std::size_t reg, float x, float y, float z, float w) {
        return Floats(80 + 16 * reg, {x, y, z, w});
    }
    UniformBlockBuilder& Boolean(unsigned index) {
        std::uint32_t mask = 0;
        std::memcpy(&mask, bytes_.data(), sizeof(mask));
        return Word(0, mask | (1u << index));
    }

    std::span<const std::uint8_t> Bytes() const { return bytes_; }
    std::vector<std::uint8_t>& Mutable() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace Frelk::Wexor::SceneTest
