// Typed reads from a stream, byte-swapped when the data's order differs from the host's.

#include "vuri/resource/BinaryReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "vuri/resource/MemoryStream.h"

namespace Vuri {

// Turns the raw bytes of a Stream into typed values. The read position lives in the stream, so
// each read continues where the last one ended, and others holding the same stream move it too.
// Multi-byte numbers go through ReadValue, which applies mEndianness; single-byte reads skip that
// step. The byte order has to be set before the first multi-byte read, since bytes already
// consumed are not converted again.
BinaryReader::BinaryReader(char* data, std::size_t size) : mStream(std::make_shared<MemoryStream>(data, size)) {}

// Takes ownership of the raw pointer: the shared pointer deletes it, so the caller must neither
// delete it nor wrap it again.
BinaryReader::BinaryReader(Stream* stream) : mStream(stream) {}

BinaryReader::BinaryReader(std::shared_ptr<Stream> stream) : mStream(std::move(stream)) {}

void BinaryReader::SetEndianness(Endianness endianness) {
    mEndianness = endianness;
}

Endianness BinaryReader::GetEndianness() const {
    return mEndianness;
}

void BinaryReader::Close() {
    mStream->Close();
}

void BinaryReader::Seek(std::int32_t offset, SeekOffsetType type) {
    mStream->Seek(offset, type);
}

std::uint64_t BinaryReader::GetBaseAddress() {
    return mStream->GetBaseAddress();
}

// Skips bytes without returning them; a negative length steps back.
void BinaryReader::Read(std::int32_t length) {
    mStream->Seek(length, SeekOffsetType::Current);
}

void BinaryReader::Read(char* destination, std::int32_t length) {
    // Without this check the cast would turn -1 into the largest size_t.
    if (length < 0) {
        throw std::out_of_range("BinaryReader::Read(): negative length");
    }
    mStream->Read(destination, static_cast<std::size_t>(length));
}

template <typename T>
T BinaryReader::ReadValue() {
    char bytes[sizeof(T)];
    mStream->Read(bytes, sizeof(T));
    // Data not marked Little is reversed for a little-endian host: bytes 00 00 01 02 become 02 01
    // 00 00, which reads as 258.
    if (mEndianness != Endianness::Little) {
        std::reverse(bytes, bytes + sizeof(T));
    }
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

std::int8_t BinaryReader::ReadChar() {
    return mStream->ReadByte();
}

std::int8_t BinaryReader::ReadInt8() {
    return mStream->ReadByte();
}

std::uint8_t BinaryReader::ReadUByte() {
    return static_cast<std::uint8_t>(mStream->ReadByte());
}

std::int16_t BinaryReader::ReadInt16() {
    return ReadValue<std::int16_t>();
}

std::uint16_t BinaryReader::ReadUInt16() {
    return ReadValue<std::uint16_t>();
}

std::int32_t BinaryReader::ReadInt32() {
    return ReadValue<std::int32_t>();
}

std::uint32_t BinaryReader::ReadUInt32() {
    return ReadValue<std::uint32_t>();
}

std::int64_t BinaryReader::ReadInt64() {
    return ReadValue<std::int64_t>();
}

std::uint64_t BinaryReader::ReadUInt64() {
    return ReadValue<std::uint64_t>();
}

float BinaryReader::ReadFloat() {
    const float value = ReadValue<float>();
    // NaN counts as a read error, so a stored NaN cannot be loaded; its bytes are consumed by
    // then.
    if (std::isnan(value)) {
        throw std::runtime_error("BinaryReader::ReadFloat(): Error reading stream");
    }
    return value;
}

double BinaryReader::ReadDouble() {
    const double value = ReadValue<double>();
    if (std::isnan(value)) {
        throw std::runtime_error("BinaryReader::ReadDouble(): Error reading stream");
    }
    return value;
}

std::string BinaryReader::ReadString() {
    // The length prefix is signed and follows the current byte order; zero or a negative value
    // gives an empty string.
    const std::int32_t length = ReadInt32();
    std::string result;
    // Read byte by byte without reserving: a corrupt length fails at the end of the stream
    // instead of allocating what the length claims.
    for (std::int32_t i = 0; i < length; i++) {
        result.push_back(static_cast<char>(mStream->ReadByte()));
    }
    return result;
}

std::string BinaryReader::ReadCString() {
    std::string result;
    // The terminator is kept in the result: 'A', 'B', 0 gives a string of size 3. Data that ends
    // without a zero returns what was collected and does not throw.
    while (mStream->GetBaseAddress() < mStream->GetLength()) {
        const char c = static_cast<char>(mStream->ReadByte());
        result.push_back(c);
        if (c == '\0') {
            break;
        }
    }
    return result;
}

std::vector<char> BinaryReader::ToVector() {
    return mStream->ToVector();
}

}  // namespace Vuri
