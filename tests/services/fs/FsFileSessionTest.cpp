// File sessions: RomFS and save-file reads, writes, sizes, closing and their failure replies.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/services/fs/support/FsTestSession.h"

namespace {

using namespace fs_test;
namespace fs = std::filesystem;

// Gives the expected content straight from the image file on disk, so a read through the service
// is compared with an independent source. The offset counts from the start of the served part,
// which begins romfs_service_offset bytes into the image.
std::string RomFsBytes(FsTestSession& fs, std::uint64_t offset, std::size_t size) {
    const std::vector<std::uint8_t> image = services_harness::ReadFileBytes(fs.Harness().Manifest().romfs_image_path);
    const std::uint64_t start = fs.Harness().Manifest().romfs_service_offset + offset;
    return std::string(image.begin() + static_cast<std::ptrdiff_t>(start),
                       image.begin() + static_cast<std::ptrdiff_t>(start + size));
}

TEST(FsFileSession, RomFsReadsAreClampedToTheRomFs) {
    FsTestSession fs;
    const OpenResult romfs = fs.OpenRomFs();
    ASSERT_EQ(romfs.result, 0u);
    EXPECT_EQ(fs.Reply(4), (std::vector<std::uint32_t>{0x08030042, 0, 0x10, romfs.handle}));
    EXPECT_EQ(fs.Services().LookupHandleType(romfs.handle), "client_session:file:romfs");
    const std::uint64_t size = fs.Harness().Manifest().romfs_service_size;
    // The first case wants 64 full bytes and another starts at size - 4, which would wrap around
    // on a smaller RomFS.
    ASSERT_GT(size, 64u);

    struct Case {
        std::uint64_t offset;
        std::uint32_t size;
        std::uint32_t count;
    };
    // The count is what remains after the offset, capped by the request: 16 bytes asked at size -
    // 4 give 4, and any offset at or past the end gives 0 with a success result. The last case
    // asks for 8 bytes more than the whole RomFS and gets exactly its size.
    const std::vector<Case> cases = {
        {0, 64, 64},
        {5, 1, 1},
        {size - 4, 16, 4},
        {size, 16, 0},
        {size + 100, 16, 0},
        {0, 0, 0},
        {0, static_cast<std::uint32_t>(size) + 8, static_cast<std::uint32_t>(size)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.offset);
        // The pattern reaches 8 bytes past the requested size. As the count is never larger than
        // the request, the 8 bytes checked behind the delivered data always lie inside it.
        fs.Harness().WriteGuestBytes(kBufferAddress, std::string(test.size + 8, '\x5A'));
        fs.Read(romfs.handle, test.offset, test.size);
        // The third word is the delivered count, but the descriptor repeats the requested size:
        // for 16 bytes asked and 4 delivered it is (16 << 4) | 0xC = 0x10C.
        EXPECT_EQ(fs.Reply(5),
                  (std::vector<std::uint32_t>{0x08020082, 0, test.count, (test.size << 4) | 0xC, kBufferAddress}));
        EXPECT_EQ(fs.GuestBytes(kBufferAddress, test.count), RomFsBytes(fs, test.offset, test.count));
        // Nothing past the delivered bytes is touched.
        EXPECT_EQ(fs.GuestBytes(kBufferAddress + test.count, 8), std::string(8, '\x5A'));
    }
    EXPECT_EQ(fs.LastEventName(), "SendSyncRequest:file:romfs:Read");

    fs.GetSize(romfs.handle);
    // The size comes as two words, low half first. The expected high half is 0, so the test image
    // has to stay below 4 GiB.
    EXPECT_EQ(fs.Reply(4), (std::vector<std::uint32_t>{0x080400C0, 0, static_cast<std::uint32_t>(size), 0}));
}

TEST(FsFileSession, RomFsRefusesWritesAndResizes) {
    FsTestSession fs;
    const OpenResult romfs = fs.OpenRomFs();
    fs.Write(romfs.handle, 0, "data");
    EXPECT_EQ(fs.Reply(5), (std::vector<std::uint32_t>{0x08030082, 0xC92044E6, 0, (4u << 4) | 0xA, kBufferAddress}));
    // A refusal by open mode travels in the reply with a written count of 0, while r0 still
    // reports that the request was delivered. A closed handle is different: there r0 itself
    // carries the error.
    EXPECT_EQ(fs.R0(), 0u);
    EXPECT_EQ(fs.LastEventName(), "SendSyncRequest:file:romfs:Unserved:open-mode");
    fs.SetSize(romfs.handle, 4);
    EXPECT_EQ(fs.Reply(2), (std::vector<std::uint32_t>{0x08050040, 0xC92044E6}));
}

TEST(FsFileSession, OpenFileDirectlyAcceptsOnlyTheRomFs) {
    FsTestSession fs;
    // Starts from a request that is accepted and replaces one word, so each refusal below has a
    // single cause. The index counts the header as word 0: 2 is the archive, 6 the file path size,
    // 7 the mode, 9 and 11 the two path descriptors.
    const auto request = [&](std::uint32_t word, std::uint32_t value, std::uint32_t first_path_word) {
        std::vector<std::uint32_t> words = {
            0x08030204, 0, 3, 1, 1, 2, 12, 1, 0, (1u << 14) | 2, kPathAddress, (12u << 14) | 2, kPathAddress + 4};
        words[word] = value;
        // Clears what the previous call left before the first path word is set; in the other order
        // the clearing would wipe that word. The file path is the 12 bytes from kPathAddress + 4.
        fs.Harness().WriteGuestBytes(kPathAddress, std::string(16, '\0'));
        fs.Memory().Write32(kPathAddress + 4, first_path_word);
        fs.Send(fs.FsHandle(), words);
        return fs.Reply(4);
    };
    // Every unsupported combination gets the same result and a zero handle, so which check refused
    // it shows in the event name alone.
    const std::vector<std::uint32_t> refused = {0x08030042, 0xE0E046BE, 0x10, 0};
    EXPECT_EQ(request(7, 3, 0), refused);         // read and write
    // Word 7 is already 1 in the base request, so this call changes nothing but the path content.
    EXPECT_EQ(request(7, 1, 1), refused);         // a file path that is not all zero
    EXPECT_EQ(request(2, 4, 0), refused);         // another archive
    EXPECT_EQ(request(6, 8, 0), refused);         // another path size
    // The accepted descriptor is (12 << 14) | 2 = 0x30002; this one keeps the size and differs in
    // the low bits.
    EXPECT_EQ(request(11, 0x30006, 0), refused);  // another descriptor kind
    // Describes the last request above. Sizes are printed in hexadecimal, so the 12-byte path
    // shows as size=c, and the untouched archive path descriptor (1 << 14) | 2 as 0x4002.
    EXPECT_EQ(fs.LastEventName(),
              "SendSyncRequest:fs:USER:OpenFileDirectly:archive=0x00000003:archive_path=empty(type=1,size=1,"
              "desc=0x4002):file_path=type2:000000000000000000000000(type=2,size=c,desc=0x30006):mode=0x1:"
              "attrs=0x0:Unserved:unsupported-romfs-path");
    // Size bits of the descriptors are not compared.
    EXPECT_EQ(request(9, 0x7FF2, 0)[1], 0u);

    // With a configured size of zero there is no RomFS to open. That has its own result, apart
    // from the one for an unsupported path.
    FsTestSession without([](WexorNativeGame::NativeA32DmrHostConfig& config) { config.romfs_service_size = 0; });
    EXPECT_EQ(without.OpenRomFs().result, 0xC8804464u);
    EXPECT_EQ(without.Reply(4), (std::vector<std::uint32_t>{0x08030042, 0xC8804464, 0x10, 0}));
}

TEST(FsFileSession, RomFsImageThatCannotBeReadFailsTheRead) {
    FsTestSession fs([](WexorNativeGame::NativeA32DmrHostConfig& config) {
        config.romfs_image_path = config.romfs_image_path.parent_path() / "missing-romfs.bin";
    });
    const OpenResult romfs = fs.OpenRomFs();
    ASSERT_EQ(romfs.result, 0u);  // opened lazily
    // The missing image is noticed here and not at the open, so a caller has to check the result
    // of the read as well. The count is 0 and the descriptor is still returned.
    fs.Read(romfs.handle, 0, 4);
    EXPECT_EQ(fs.Reply(5), (std::vector<std::uint32_t>{0x08020082, 0xD9604400, 0, (4u << 4) | 0xC, kBufferAddress}));
}

TEST(FsFileSession, UseAfterCloseAndUnknownHandles) {
    FsTestSession fs;
    const OpenResult romfs = fs.OpenRomFs();
    fs.Close(romfs.handle);
    EXPECT_EQ(fs.Reply(2), (std::vector<std::uint32_t>{0x08080040, 0}));
    EXPECT_EQ(fs.LastEventName(), "SendSyncRequest:file:romfs:Close");

    // After the close, requests of three kinds, another close among them, fail in r0. The first
    // word still being the request header shows that the command buffer was left alone.
    for (const std::uint32_t header : {0x08040000u, 0x080200C2u, 0x08080000u}) {
        SCOPED_TRACE(header);
        fs.Send(romfs.handle, {header});
        EXPECT_EQ(fs.R0(), 0xC920181Au);
        EXPECT_EQ(fs.Reply(1)[0], header);  // no reply written
    }

    // A file-session type on an object that is no file: invalid handle, r0 only.
    WexorNativeGame::NativeA32DmrHostServices& services = fs.Services();
    // This handle has the type name of a save-file session but no open file behind it. It gets
    // another error than a closed handle, so the two cases stay distinguishable.
    const std::uint32_t bogus = services.CreateHandle("client_session:file:savedata");
    fs.Send(bogus, {0x08040000});
    EXPECT_EQ(fs.R0(), 0xD8E007F7u);
    EXPECT_EQ(fs.LastEventName(), "SendSyncRequest:file:savedata:Unserved:invalid-file-handle");
}

TEST(FsFileSession, SaveFileReadWriteAndResize) {
    FsTestSession fs;
    const std::uint64_t archive = fs.OpenArchive();
    const OpenResult file = fs.OpenFile(archive, Text("slot.sav"), 3);
    ASSERT_EQ(file.result, 0u);
    const fs::path host = fs.SaveDir() / "slot.sav";

    fs.Write(file.handle, 0, "hello world");
    EXPECT_EQ(fs.Reply(5), (std::vector<std::uint32_t>{0x08030082, 0, 11, (11u << 4) | 0xA, kBufferAddress}));
    // A write lands in a working copy first; without this flush the host file would not hold the
    // text yet.
    fs.Flush(file.handle);
    EXPECT_EQ(ReadHostFile(host), "hello world");

    fs.Write(file.handle, 6, "there!");
    fs.Flush(file.handle);
    EXPECT_EQ(ReadHostFile(host), "hello there!");
    // Starts 4 bytes past the 12-byte end. The gap is filled with zeros and the size becomes 16 +
    // 3 = 19; the expected string needs its explicit length because of those zeros.
    fs.Write(file.handle, 16, "end");
    fs.Flush(file.handle);
    EXPECT_EQ(ReadHostFile(host), std::string("hello there!\0\0\0\0end", 19));
    // An empty write succeeds and does not cut the file at its offset.
    fs.Write(file.handle, 2, "");
    EXPECT_EQ(fs.Reply(3)[1], 0u);
    EXPECT_EQ(ReadHostFile(host).size(), 19u);

    // A read longer than the file gives the short count.
    fs.Read(file.handle, 6, 100);
    EXPECT_EQ(fs.Reply(3), (std::vector<std::uint32_t>{0x08020082, 0, 13}));
    EXPECT_EQ(fs.GuestBytes(kBufferAddress, 13), std::string("there!\0\0\0\0end", 13));
    // Reading from beyond the end is a success with a count of 0, not an error.
    fs.Read(file.handle, 1000, 4);
    EXPECT_EQ(fs.Reply(3), (std::vector<std::uint32_t>{0x08020082, 0, 0}));

    // The size follows the host file, also when it changes outside.
    WriteHostFile(host, "0123456789abcdef0123");
    fs.GetSize(file.handle);
    EXPECT_EQ(fs.Reply(4), (std::vector<std::uint32_t>{0x080400C0, 0, 20, 0}));

    // The cut applies to the content just written from outside, since nothing was pending in the
    // session after its last flush.
    fs.SetSize(file.handle, 4);
    EXPECT_EQ(fs.Reply(2), (std::vector<std::uint32_t>{0x08050040, 0}));
    fs.Flush(file.handle);
    EXPECT_EQ(ReadHostFile(host), "0123");
    fs.SetSize(file.handle, 6);
    fs.Flush(file.handle);
    EXPECT_EQ(ReadHostFile(host), std::string("0123\0\0", 6));
    // A size that does not fit a signed 64-bit value is refused as an overflow, before any
    // question of free room, and the file keeps its 6 bytes.
    fs.SetSize(file.handle, ~0ull);
    EXPECT_EQ(fs.Reply(2), (std::vector<std::uint32_t>{0x08050040, 0xE0E046C1}));
    EXPECT_EQ(fs.LastEventName(), "SendSyncRequest:file:savedata:Unserved:size-overflow");
    EXPECT_EQ(ReadHostFile(host).size(), 6u);

    fs.Send(file.handle, {0x08090000});
    EXPECT_EQ(fs.Reply(2), (std::vector<std::uint32_t>{0x08090040, 0}));
    // An unknown command still gets a reply: its own command number in the header and an error as
    // the result.
    fs.Send(file.handle, {0x08FF0000});
    EXPECT_EQ(fs.Reply(2), (std::vector<std::uint32_t>{0x08FF0040, 0xD8C047F4}));
}

TEST(FsFileSession, OpenModeAndBufferChecks) {
    FsTestSession fs;
    const std::uint64_t archive = fs.OpenArchive();
    WriteHostFile(fs.SaveDir() / "ro.sav", "read only");
    // Flags 1 open for reading and 2 for writing. The refusals below come from the session's own
    // flags, with the same result that a write to the RomFS gets.
    const OpenResult read_only = fs.OpenFile(archive, Text("ro.sav"), 1);
    const OpenResult write_only = fs.OpenFile(archive, Text("wo.sav"), 2);

    fs.Write(read_only.handle, 0, "x");
    EXPECT_EQ(fs.Reply(2)[1], 0xC92044E6u);
    fs.SetSize(read_only.handle, 1);
    EXPECT_EQ(fs.Reply(2)[1], 0xC92044E6u);
    fs.Read(write_only.handle, 0, 1);
    EXPECT_EQ(fs.Reply(2)[1], 0xC92044E6u);
    EXPECT_EQ(ReadHostFile(fs.SaveDir() / "ro.sav"), "read only");

    // Buffers: a read into read-only memory, a descriptor of the wrong direction or too small a size.
    fs.Read(read_only.handle, 0, 4, kReadOnlyAddress);
    // Buffer faults are reported in r0, unlike the mode refusals above, which are read from the
    // reply.
    EXPECT_EQ(fs.R0(), 0xD9001830u);
    // A read needs a descriptor ending in 0xC; 0xA is the one a write uses for its input.
    fs.Send(read_only.handle, {0x080200C2, 0, 0, 4, (4u << 4) | 0xA, kBufferAddress});
    EXPECT_EQ(fs.R0(), 0xD9001830u);
    // The descriptor covers 3 bytes while the request asks for 4.
    fs.Send(read_only.handle, {0x080200C2, 0, 0, 4, (3u << 4) | 0xC, kBufferAddress});
    EXPECT_EQ(fs.R0(), 0xD9001830u);
    EXPECT_EQ(fs.LastEventName(), "SendSyncRequest:file:savedata:Unserved:invalid-mapped-buffer");

    // Offsets that do not fit a signed 64-bit value.
    fs.Send(read_only.handle, {0x080200C2, 0, 0x80000000, 4, (4u << 4) | 0xC, kBufferAddress});
    EXPECT_EQ(fs.Reply(2)[1], 0xE0E046C1u);
    // This offset, 2^63 - 2, fits by itself, but adding the 4 bytes to read passes the limit: the
    // end of the range is checked too.
    fs.Send(read_only.handle, {0x080200C2, 0xFFFFFFFE, 0x7FFFFFFF, 4, (4u << 4) | 0xC, kBufferAddress});
    EXPECT_EQ(fs.Reply(2)[1], 0xE0E046C1u);
}

TEST(FsFileSession, RomFsProfileCountsReadsAndStreamOpens) {
    // Profile counters are switched on in the configuration for this test.
    FsTestSession fs([](WexorNativeGame::NativeA32DmrHostConfig& config) { config.collect_service_profile = true; });
    const OpenResult romfs = fs.OpenRomFs();
    fs.Read(romfs.handle, 0, 16);
    fs.Read(romfs.handle, 16, 8);
    const auto profile = fs.Services().RuntimeProfile();
    EXPECT_EQ(profile.romfs_read_calls, 2u);
    EXPECT_EQ(profile.romfs_read_bytes, 24u);
    // Two reads share one stream: the image is opened once and kept for the reads that follow.
    EXPECT_EQ(profile.romfs_stream_open_calls, 1u);
}

}  // namespace
