#pragma once

// Reads typed values from a stream in a selectable byte order. Every read advances the stream.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vuri/resource/Endianness.h"
#include "vuri/resource/Stream.h"

namespace Vuri {

class BinaryReader {
public:
    BinaryReader(char* data, std::size_t size);
    // Takes ownership of the stream.
    explicit BinaryReader(Stream* stream);
    explicit BinaryReader(std::shared_ptr<Stream> stream);

    void SetEndianness(Endianness endianness);
    Endianness GetEndianness() const;

    void Close();
    void Seek(std::int32_t offset, SeekOffsetType type);
    std::uint64_t GetBaseAddress();
    // Skips length bytes.
    void Read(std::int32_t length);
    void Read(char* destination, std::int32_t length);

    std::int8_t ReadChar();
    std::int8_t ReadInt8();
    std::uint8_t ReadUByte();
    std::int16_t ReadInt16();
    std::uint16_t ReadUInt16();
    std::int32_t ReadInt32();
    std::uint32_t ReadUInt32();
    std::int64_t ReadInt64();
    std::uint64_t ReadUInt64();
    float ReadFloat();
    double ReadDouble();
    // A signed 32-bit length in the reader's byte order, then that many bytes; a length of 0 or
    // less gives an empty string.
    std::string ReadString();
    // Bytes up to and including the first zero byte, or up to the end of the stream.
    std::string ReadCString();

    std::vector<char> ToVector();

private:
    template <typename T>
    T ReadValue();

    std::shared_ptr<Stream> mStream;
    Endianness mEndianness = Endianness::Little;
};

}  // namespace Vuri
