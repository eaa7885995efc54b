// Memory streams and binary readers: byte order, bounds and growth.

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vuri/resource/BinaryReader.h"
#include "vuri/resource/MemoryStream.h"

namespace {

using Vuri::BinaryReader;
using Vuri::Endianness;
using Vuri::MemoryStream;
using Vuri::SeekOffsetType;

std::shared_ptr<std::vector<char>> Bytes(std::initializer_list<std::uint8_t> bytes) {
    auto buffer = std::make_shared<std::vector<char>>();
    for (std::uint8_t b : bytes) {
        buffer->push_back(static_cast<char>(b));
    }
    return buffer;
}

BinaryReader ReaderOver(std::shared_ptr<std::vector<char>> buffer, Endianness order) {
    BinaryReader reader(std::make_shared<MemoryStream>(std::move(buffer)));
    reader.SetEndianness(order);
    return reader;
}

TEST(BinaryReaderTest, ByteOrderOfEveryWidth) {
    const auto bytes = Bytes({0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0});
    struct Case {
        Endianness order;
        std::uint16_t u16;
        std::uint32_t u32;
        std::uint64_t u64;
    };
    const Case cases[] = {
        {Endianness::Little, 0x3412, 0x78563412, 0xF0DEBC9A78563412ull},
        {Endianness::Big, 0x1234, 0x12345678, 0x123456789ABCDEF0ull},
        // Any non-zero order byte reverses, as headers store it.
        {static_cast<Endianness>(2), 0x1234, 0x12345678, 0x123456789ABCDEF0ull},
        {static_cast<Endianness>(0xFF), 0x1234, 0x12345678, 0x123456789ABCDEF0ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.order));
        EXPECT_EQ(ReaderOver(bytes, c.order).ReadUInt16(), c.u16);
        EXPECT_EQ(ReaderOver(bytes, c.order).ReadUInt32(), c.u32);
        EXPECT_EQ(ReaderOver(bytes, c.order).ReadUInt64(), c.u64);
    }
    EXPECT_EQ(ReaderOver(Bytes({0xFF, 0xFE}), Endianness::Little).ReadInt16(), -257);
    EXPECT_EQ(ReaderOver(Bytes({0xFF, 0xFF, 0xFF, 0xFE}), Endianness::Big).ReadInt32(), -2);
    EXPECT_EQ(ReaderOver(Bytes({0x80}), Endianness::Little).ReadUByte(), 0x80);
    EXPECT_EQ(ReaderOver(Bytes({0x80}), Endianness::Little).ReadInt8(), -128);
}

TEST(BinaryReaderTest, FloatsReadInBothOrdersAndNaNIsRefused) {
    float one = 1.5f;
    std::vector<char> little(4);
    std::memcpy(little.data(), &one, 4);
    std::vector<char> big(little.rbegin(), little.rend());
    EXPECT_EQ(ReaderOver(std::make_shared<std::vector<char>>(little), Endianness::Little).ReadFloat(), 1.5f);
    EXPECT_EQ(ReaderOver(std::make_shared<std::vector<char>>(big), Endianness::Big).ReadFloat(), 1.5f);

    double half = -0.25;
    std::vector<char> d(8);
    std::memcpy(d.data(), &half, 8);
    EXPECT_EQ(ReaderOver(std::make_shared<std::vector<char>>(d), Endianness::Little).ReadDouble(), -0.25);

    // A NaN stored in the data is refused even though the bytes were there.
    auto nanFloat = ReaderOver(Bytes({0x00, 0x00, 0xC0, 0x7F}), Endianness::Little);
    try {
        nanFloat.ReadFloat();
        FAIL() << "NaN accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "BinaryReader::ReadFloat(): Error reading stream");
    }
    auto nanDouble = ReaderOver(Bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x7F}), Endianness::Little);
    EXPECT_THROW(nanDouble.ReadDouble(), std::runtime_error);
}

TEST(BinaryReaderTest, StringReadersStopAtTheirLimits) {
    // Length-prefixed: big-endian length 3.
    auto reader = ReaderOver(Bytes({0, 0, 0, 3, 'a', 'b', 'c', 'd'}), Endianness::Big);
    EXPECT_EQ(reader.ReadString(), "abc");
    EXPECT_EQ(reader.GetBaseAddress(), 7u);

    // A negative length gives an empty string and consumes only the length.
    auto negative = ReaderOver(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'x'}), Endianness::Little);
    EXPECT_EQ(negative.ReadString(), "");
    EXPECT_EQ(negative.GetBaseAddress(), 4u);

    // A length far beyond the data fails at the end of the stream instead of allocating it.
    auto huge = ReaderOver(Bytes({0xFF, 0xFF, 0xFF, 0x7F, 'x', 'y'}), Endianness::Little);
    EXPECT_THROW(huge.ReadString(), std::out_of_range);

    // Zero-terminated: the zero byte is kept as the last character and the position passes it.
    auto cstring = ReaderOver(Bytes({'a', 'b', 0, 'c'}), Endianness::Little);
    const std::string first = cstring.ReadCString();
    EXPECT_EQ(first, std::string("ab\0", 3));
    EXPECT_EQ(cstring.GetBaseAddress(), 3u);
    // Without a zero byte: every remaining byte, then nothing at the end.
    EXPECT_EQ(cstring.ReadCString(), "c");
    EXPECT_EQ(cstring.GetBaseAddress(), 4u);
    EXPECT_EQ(cstring.ReadCString(), "");
}

TEST(BinaryReaderTest, ReadsPastTheEndRaiseOutOfRange) {
    auto twoLeft = ReaderOver(Bytes({1, 2}), Endianness::Little);
    EXPECT_THROW(twoLeft.ReadUInt32(), std::out_of_range);

    auto atEnd = ReaderOver(Bytes({1}), Endianness::Little);
    atEnd.ReadUByte();
    EXPECT_THROW(atEnd.ReadUByte(), std::out_of_range);
    // A failed byte read still moves the position.
    EXPECT_EQ(atEnd.GetBaseAddress(), 2u);

    char out[2];
    auto negative = ReaderOver(Bytes({1, 2}), Endianness::Little);
    EXPECT_THROW(negative.Read(out, -1), std::out_of_range);

    // Read(length) skips without returning data.
    auto skip = ReaderOver(Bytes({0, 1, 2, 3, 4, 5, 6}), Endianness::Little);
    skip.Read(5);
    EXPECT_EQ(skip.GetBaseAddress(), 5u);
    EXPECT_EQ(skip.ReadUByte(), 5);
}

TEST(MemoryStreamTest, SeekReadAndWrite) {
    MemoryStream stream(Bytes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    stream.Seek(0, SeekOffsetType::End);
    EXPECT_EQ(stream.GetBaseAddress(), 9u);  // the last byte, not the end
    stream.Seek(-3, SeekOffsetType::Current);
    EXPECT_EQ(stream.GetBaseAddress(), 6u);
    EXPECT_EQ(stream.ReadByte(), 6);
    stream.Seek(8, SeekOffsetType::Start);
    auto two = stream.Read(2);
    EXPECT_EQ(two[0], 8);
    EXPECT_EQ(two[1], 9);
    EXPECT_THROW(stream.Read(1), std::out_of_range);

    // Writing past the end grows the buffer and zero-fills the gap.
    auto shared = Bytes({1, 2, 3, 4});
    MemoryStream growing(shared, 6);
    char data[] = {'w', 'x', 'y', 'z'};
    growing.Write(data, 4);
    EXPECT_EQ(shared->size(), 10u);  // the shared vector itself grew
    EXPECT_EQ(growing.GetBaseAddress(), 10u);
    EXPECT_EQ((*shared)[4], 0);
    EXPECT_EQ((*shared)[5], 0);
    EXPECT_EQ((*shared)[9], 'z');
    // The recorded size follows the growth, so seeking from the end addresses the new last byte.
    growing.Seek(0, SeekOffsetType::End);
    EXPECT_EQ(growing.GetBaseAddress(), 9u);
    growing.Seek(12, SeekOffsetType::Start);
    growing.WriteByte(7);
    EXPECT_EQ(growing.GetLength(), 13u);
    EXPECT_EQ(growing.ToVector().back(), 7);

    // A copying stream does not share the caller's bytes.
    char source[] = {5, 6};
    MemoryStream copy(source, 2);
    source[0] = 0;
    EXPECT_EQ(copy.ReadByte(), 5);
}

}  // namespace
