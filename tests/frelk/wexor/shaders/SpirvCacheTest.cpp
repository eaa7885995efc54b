// The SPIR-V disk cache over a temporary folder: entries written on a miss and read back on the next
// request, every kind of damaged, foreign or stale entry refused and replaced, malformed compiler output
// refused without a file, the cache without a directory or identity, and the size limit of one entry.
// Python's own FNV-1a names and checks the files.
#include "frelk/wexor/shaders/SpirvCache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "frelk/wexor/shaders/ShadercCompilation.h"
#include "tests/app/support/PythonOracle.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/vuri/support/TempDir.h"

namespace Frelk::Renderer {
namespace {

namespace fs = std::filesystem;

// The identity is 15 bytes long, and the size checks below count on that: it is part of the file
// name's hash and is stored in front of the source in each payload.
constexpr const char* kIdentity = "shaderc/test/v1";
constexpr const char* kSource = "#version 450\nlayout(location = 0) out vec4 c;\nvoid main() { c = vec4(1); }\n";
// Differs from kSource in one digit, so both are 75 bytes long. A stored length cannot tell them
// apart; only comparing the text itself can.
constexpr const char* kOtherSource = "#version 450\nlayout(location = 0) out vec4 c;\nvoid main() { c = vec4(0); }\n";

// Words that pass ValidWords: the five header words, then one two-word instruction carrying `tag`.
std::vector<std::uint32_t> Module(std::uint32_t tag) {
    // In 0x00020005 the upper half is the instruction's length, 2 words, and the lower half its
    // opcode, 5. Tests damage single words by index: 0 is the magic, 3 the id bound, 4 the schema
    // and 5 this instruction word.
    return {kSpirvMagic, 0x00010000, 0, 7, 0, 0x00020005, tag};
}

std::vector<char> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::vector<char>& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // next read sees the bytes.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::size_t CountFiles(const fs::path& folder) {
    // The error_code overload reports a problem through `code` instead of throwing. The iterator
    // below would throw on a missing folder, so that case is answered with 0 first.
    std::error_code code;
    if (!fs::exists(folder, code)) {
        return 0;
    }
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Folders are skipped, so the count covers entries and leftover temporaries at any depth
        // but not "spirv-v2" itself.
        files += entry.is_regular_file() ? 1 : 0;
    }
    return files;
}

// Names the entry as the cache must, and checks its header and checksum, with Python's own FNV-1a.
constexpr const char* kEntryOracle = R"(import struct, sys
def fnv(data, h):
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xffffffffffffffff
    return h
identity, stage, source_path, entry_path = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
source = open(source_path, 'rb').read()
key = identity.encode() + b'/' + str(stage).encode()
name = '%x_%x.spvc' % (fnv(key + source, 0xcbf29ce484222325), fnv(source + key, 0x100000001b3))
data = open(entry_path, 'rb').read()
magic, version, st, il, sl, wc, size, checksum = struct.unpack('<4s5IQQ', data[:40])
payload = data[40:]
ok = (magic == b'SPV2' and version == 2 and st == stage and il == len(identity.encode()) and
      sl == len(source) and size == len(payload) == il + sl + 4 * wc and checksum == fnv(payload, 0xcbf29ce484222325)
      and payload[:il + sl] == identity.encode() + source)
print(name, 'ok' if ok else 'bad')
)";

// GoogleTest builds a new fixture for each test, so every test starts with its own folder and
// zeroed counters. Members are destroyed in reverse order, which ends the cache before its folder
// is removed.
class SpirvCacheTest : public ::testing::Test {
protected:
    void SetUp() override { cache_.Configure(dir_.Path(), kIdentity); }

    // Stands in for a compiler that returns `words`. Passing empty words turns a request into a
    // proof of a hit: the result can equal the stored module only if it came from the file and the
    // callback was not used.
    std::vector<std::uint32_t> Resolve(std::string_view source, const std::vector<std::uint32_t>& words) {
        return cache_.Resolve(source, SpirvStage::Fragment, [&] {
            ++compiles_;
            return words;
        });
    }

    vuri_test::TempDir dir_;
    SpirvCache cache_;
    // A plain int, so this counter and the Resolve helper belong to single-threaded tests. The
    // concurrent test calls cache_.Resolve directly.
    int compiles_ = 0;
};

TEST_F(SpirvCacheTest, AMissIsStoredAndTheNextRequestReadsItBack) {
    // Real compiler output passes the structural check.
    const std::vector<std::uint32_t> words = CompileShadercSpirv(kSource, SpirvStage::Fragment, "entry");
    ASSERT_TRUE(ValidWords(words));
    EXPECT_EQ(Resolve(kSource, words), words);
    const fs::path entry = cache_.EntryPath(kSource, SpirvStage::Fragment);
    EXPECT_EQ(entry.parent_path(), dir_.Path() / "spirv-v2");
    EXPECT_EQ(cache_.Directory(), dir_.Path() / "spirv-v2");
    ASSERT_TRUE(fs::is_regular_file(entry));
    // A 40-byte header, then identity, source and words without padding. With this source that is
    // 40 + 15 + 75 = 130 bytes plus 4 for each word.
    EXPECT_EQ(fs::file_size(entry),
              40 + std::string_view(kIdentity).size() + std::string_view(kSource).size() + 4 * words.size());
    struct stat folder {};
    // stat also returns the file type in st_mode, so the mask keeps just the permission bits
    // before the comparison.
    ASSERT_EQ(::stat((dir_.Path() / "spirv-v2").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u) << "the cache folder is the user's alone";

    EXPECT_EQ(Resolve(kSource, {}), words) << "read from the file, not compiled";
    EXPECT_EQ(compiles_, 1);
    const SpirvCacheStats stats = cache_.Stats();
    EXPECT_EQ(stats.requests, 2u);
    EXPECT_EQ(stats.hits, 1u);
    EXPECT_EQ(stats.misses, 1u);
    EXPECT_EQ(stats.rejected, 0u);
    EXPECT_EQ(stats.compiled, 1u);
    EXPECT_EQ(stats.writes, 1u);
    EXPECT_EQ(stats.write_failed, 0u);
    EXPECT_GT(stats.compile_ns, 0u);
    EXPECT_GT(stats.read_ns, 0u);
    EXPECT_GT(stats.write_ns, 0u);
    EXPECT_EQ(cache_.LastError(), "");

    // Another stage or another text is another file.
    EXPECT_NE(cache_.EntryPath(kSource, SpirvStage::Vertex), entry);
    EXPECT_NE(cache_.EntryPath(kOtherSource, SpirvStage::Fragment), entry);

    // Python names the file from the identity, the stage and the text, and checks its header and checksum.
    const fs::path sourceFile = dir_.Path() / "source.glsl";
    // The oracle reads the source back as raw bytes, newlines included, because the name hash runs
    // over the exact text.
    vuri_test::WriteFile(sourceFile, kSource);
    const auto oracle = wexor_test::RunPython(
        kEntryOracle, std::string("'") + kIdentity + "' 2 '" + sourceFile.string() + "' '" + entry.string() + "'");
    ASSERT_TRUE(oracle.has_value()) << "python3 is installed by scripts/install-deps";
    // The name is computed from the inputs alone and "ok" from the file's contents, so a change to
    // the hash, the key order or the header layout fails here. The literal 2 in the arguments must
    // equal SpirvStage::Fragment, since it is part of the key and is compared with the header.
    EXPECT_EQ(*oracle, entry.filename().string() + " ok\n");

    // Configure again: the counters start over and the entry is still there for the new run.
    cache_.Configure(dir_.Path(), kIdentity);
    EXPECT_EQ(cache_.Stats().requests, 0u);
    EXPECT_EQ(Resolve(kSource, {}), words);
    EXPECT_EQ(cache_.Stats().hits, 1u);
}

// Each case starts from a reset cache, puts one bad file at the same path, then checks a direct
// Load, a request that must compile and a request that must hit. Entries are checked by content
// here, because the file name is right in every case.
TEST_F(SpirvCacheTest, DamagedForeignOrStaleEntriesAreRejectedThenReplacedByTheCompile) {
    const std::vector<std::uint32_t> words = Module(1);
    const fs::path entry = cache_.EntryPath(kSource, SpirvStage::Fragment);
    struct Case {
        const char* name;
        std::function<void()> damage;  // leaves a refused file at the entry path
    };
    // Stores a good entry first and then changes its bytes, so the file is wrong in one respect
    // only and the matching check must catch it. Byte 32, used below, is the first byte of the
    // 8-byte checksum that ends the header.
    const auto edit = [&](const std::function<void(std::vector<char>&)>& change) {
        ASSERT_TRUE(cache_.Store(entry, kSource, SpirvStage::Fragment, words));
        std::vector<char> bytes = ReadBytes(entry);
        change(bytes);
        WriteBytes(entry, bytes);
    };
    // The sizes sit just outside the accepted range: 39 bytes is one short of the header, and
    // 16,777,217 is one more than 16 MiB. Cases that call Store with another source, stage or
    // identity produce a file with a correct checksum, so only the comparison with the request can
    // refuse it.
    const Case cases[] = {
        {"39 bytes", [&] { WriteBytes(entry, std::vector<char>(39, 'S')); }},
        {"16 MiB and one byte",
         [&] {
             edit([](auto&) {});
             fs::resize_file(entry, 16777217);  // sparse
         }},
        {"a trailing byte", [&] { edit([](auto& bytes) { bytes.push_back(0); }); }},
        {"a flipped checksum", [&] { edit([](auto& bytes) { bytes[32] ^= 1; }); }},
        {"a flipped word", [&] { edit([](auto& bytes) { bytes[bytes.size() - 1] ^= 1; }); }},
        {"another source of the same length",
         [&] { ASSERT_TRUE(cache_.Store(entry, kOtherSource, SpirvStage::Fragment, words)); }},
        {"another stage", [&] { ASSERT_TRUE(cache_.Store(entry, kSource, SpirvStage::Vertex, words)); }},
        {"another identity's entry",
         [&] {
             SpirvCache other;
             // This identity has the same length as kIdentity, so the length field matches and the
             // identity bytes must be compared. The entry path is passed explicitly, which puts
             // the foreign entry where cache_ will look.
             other.Configure(dir_.Path(), "shaderc/test/v2");
             ASSERT_TRUE(other.Store(entry, kSource, SpirvStage::Fragment, words));
         }},
        {"an overlong last instruction",
         [&] {
             // Store accepts these words and writes a matching checksum, so Load has to check the
             // module's structure as well. The same holds for the four-word case, which is shorter
             // than the five-word header.
             std::vector<std::uint32_t> overlong = words;
             overlong[5] = 0x00030005;  // three words claimed, two left
             ASSERT_TRUE(cache_.Store(entry, kSource, SpirvStage::Fragment, overlong));
         }},
        {"four words",
         [&] {
             ASSERT_TRUE(cache_.Store(entry, kSource, SpirvStage::Fragment, {kSpirvMagic, 1, 0, 7}));
         }},
    };
    // The first case writes its file directly, before any Store, and an ofstream does not create
    // folders.
    fs::create_directories(entry.parent_path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the counters before the damage is done, so the totals below belong to this case
        // alone.
        cache_.Configure(dir_.Path(), kIdentity);
        compiles_ = 0;
        c.damage();
        // Starts non-empty, so the check below shows that a refused Load clears the caller's
        // vector instead of leaving old words in it.
        std::vector<std::uint32_t> loaded = {42};
        EXPECT_FALSE(cache_.Load(entry, kSource, SpirvStage::Fragment, loaded));
        EXPECT_TRUE(loaded.empty());
        // The bad file is still there after the direct Load, so this request refuses it again,
        // compiles and overwrites it.
        EXPECT_EQ(Resolve(kSource, words), words);
        EXPECT_EQ(Resolve(kSource, {}), words) << "the compile's result replaced the refused file";
        EXPECT_EQ(compiles_, 1);
        const SpirvCacheStats stats = cache_.Stats();
        // A direct Load counts a rejection but no miss. A direct Store, as used by most cases, is
        // not in `writes` either, which is why that counter is 1 here in every case.
        EXPECT_EQ(stats.rejected, 2u);  // the direct Load and the first request
        EXPECT_EQ(stats.misses, 1u);
        EXPECT_EQ(stats.hits, 1u);
        EXPECT_EQ(stats.writes, 1u);
        EXPECT_EQ(CountFiles(dir_.Path()), 1u) << "no temporary left behind";
    }
    // A missing file is a miss, not a rejection.
    cache_.Configure(dir_.Path(), kIdentity);
    std::vector<std::uint32_t> loaded;
    EXPECT_FALSE(cache_.Load(dir_.Path() / "missing.spvc", kSource, SpirvStage::Fragment, loaded));
    EXPECT_EQ(cache_.Stats().rejected, 0u);
}

TEST_F(SpirvCacheTest, MalformedCompilerOutputThrowsIsCountedAndStoresNothing) {
    std::vector<std::uint32_t> badMagic = Module(1);
    // This is the SPIR-V magic 0x07230203 with its bytes reversed, so a module in the other byte
    // order is refused rather than converted.
    badMagic[0] = 0x03022307;
    std::vector<std::uint32_t> noBound = Module(1);
    noBound[3] = 0;
    std::vector<std::uint32_t> schemaOne = Module(1);
    schemaOne[4] = 1;
    std::vector<std::uint32_t> overlong = Module(1);
    // Words 5 and 6 are all that is left, but the instruction claims three.
    overlong[5] = 0x00030005;
    std::vector<std::uint32_t> zeroLength = Module(1);
    // A length of 0 would keep a walk that advances by the length on this word forever, so it
    // needs its own check.
    zeroLength[5] = 0x00000005;
    const struct {
        const char* name;
        std::vector<std::uint32_t> words;
    } cases[] = {
        {"four words", {kSpirvMagic, 0x00010000, 0, 7}},
        {"bad magic", badMagic},
        {"id bound 0", noBound},
        {"schema 1", schemaOne},
        {"overlong instruction", overlong},
        {"zero-length instruction", zeroLength},
    };
    std::uint64_t failures = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ValidWords(c.words));
        try {
            Resolve(kSource, c.words);
            ADD_FAILURE() << "malformed words were returned";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "compiler returned malformed SPIR-V");
        }
        // The cache is not reset between cases, so the counter must rise by exactly one each time.
        EXPECT_EQ(cache_.Stats().compile_failed, ++failures);
    }
    // Calling an empty std::function throws bad_function_call. This and the exception below reach
    // the caller with their own types, not as the malformed-output error.
    EXPECT_THROW(cache_.Resolve(kSource, SpirvStage::Fragment, SpirvCache::Compile()), std::bad_function_call);
    EXPECT_THROW(cache_.Resolve(kSource, SpirvStage::Fragment,
                                []() -> std::vector<std::uint32_t> { throw std::invalid_argument("no stage"); }),
                 std::invalid_argument);
    const SpirvCacheStats stats = cache_.Stats();
    EXPECT_EQ(stats.compile_failed, failures + 2);
    // `compiled` counts attempts, including those that throw: six malformed modules and two
    // exceptions make 8. It equals `misses` because no failed request leaves a file that a later
    // one could hit.
    EXPECT_EQ(stats.compiled, failures + 2);
    EXPECT_EQ(stats.misses, failures + 2);
    EXPECT_EQ(stats.writes + stats.write_failed, 0u);
    EXPECT_EQ(CountFiles(dir_.Path()), 0u);
}

TEST_F(SpirvCacheTest, WithoutADirectoryOrAnIdentityEveryRequestCompilesAndTheDiskStaysUntouched) {
    for (const auto& [directory, identity] : {std::pair<fs::path, std::string>{{}, kIdentity}, {dir_.Path(), ""}}) {
        SCOPED_TRACE(directory.string() + "|" + identity);
        cache_.Configure(directory, identity);
        compiles_ = 0;
        EXPECT_FALSE(cache_.Enabled());
        // Directory() follows the configured directory even while the cache is disabled, so only
        // Enabled() tells whether files are used.
        EXPECT_EQ(cache_.Directory(), directory.empty() ? fs::path() : directory / "spirv-v2");
        for (int request = 0; request < 3; ++request) {
            EXPECT_EQ(Resolve(kSource, Module(2)), Module(2));
        }
        // Three equal requests give three compiles, so nothing is remembered in memory either.
        EXPECT_EQ(compiles_, 3);
        const SpirvCacheStats stats = cache_.Stats();
        EXPECT_EQ(stats.requests, 3u);
        EXPECT_EQ(stats.misses, 3u);
        EXPECT_EQ(stats.compiled, 3u);
        EXPECT_EQ(stats.hits + stats.rejected + stats.writes + stats.write_failed, 0u);
        // is_empty also notices a created folder, which CountFiles would miss.
        EXPECT_TRUE(fs::is_empty(dir_.Path()));
    }
}

TEST_F(SpirvCacheTest, AnEntryOfSixteenMebibytesIsStoredAndOneByteMoreIsRefused) {
    // Identity and source take 15 + 13 bytes; the words fill the payload to its limit of 16,777,176 bytes.
    const std::string source = "void main(){}";
    // (16,777,176 - 28) / 4 gives 4,194,287 words with no remainder, so the payload can meet the
    // limit exactly. The first five are then overwritten by a valid header, and the rest count as
    // instructions of length 1.
    std::vector<std::uint32_t> words((16777176 - 15 - 13) / 4, 0x00010000);  // one-word instructions
    const std::vector<std::uint32_t> header = Module(0);
    std::copy_n(header.begin(), 5, words.begin());
    ASSERT_EQ(SpirvCachePayloadSize(kIdentity, source, words.size()), 16777176u);
    ASSERT_TRUE(ValidWords(words));

    const fs::path entry = cache_.EntryPath(source, SpirvStage::Fragment);
    EXPECT_TRUE(cache_.Store(entry, source, SpirvStage::Fragment, words)) << cache_.LastError();
    EXPECT_EQ(fs::file_size(entry), 16777216u);
    std::vector<std::uint32_t> loaded;
    EXPECT_TRUE(cache_.Load(entry, source, SpirvStage::Fragment, loaded));
    EXPECT_TRUE(loaded == words);

    const std::string longer = source + " ";
    // One more source byte makes the payload 16,777,177 bytes. The store fails, but the request
    // still succeeds.
    const std::vector<std::uint32_t> resolved = Resolve(longer, words);
    EXPECT_TRUE(resolved == words) << "the compiled words are returned although they were not stored";
    EXPECT_EQ(cache_.Stats().write_failed, 1u);
    // The successful direct Store above is not counted; only stores made by a request are.
    EXPECT_EQ(cache_.Stats().writes, 0u);
    EXPECT_EQ(cache_.LastError(), "shader cache entry exceeds storage limit");
    EXPECT_FALSE(fs::exists(cache_.EntryPath(longer, SpirvStage::Fragment)));
    // A later store that succeeds clears the last error.
    EXPECT_TRUE(
        cache_.Store(cache_.EntryPath(kSource, SpirvStage::Fragment), kSource, SpirvStage::Fragment, Module(3)));
    EXPECT_EQ(cache_.LastError(), "");
}

// Threads resolving the same few entries at once may each compile and store; every store succeeds under
// its own temporary name, the counters add up, and each entry left on disk is complete.
TEST_F(SpirvCacheTest, ConcurrentRequestsForTheSameEntriesLeaveCompleteFiles) {
    // These texts need not compile, since the callback returns a ready module and the cache uses
    // the source only as a key.
    const std::string sources[] = {"void main() { a(); }", "void main() { b(); }", "void main() { c(); }"};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        // `thread` is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, thread] {
            for (int request = 0; request < 30; ++request) {
                // Staggers the threads over the entries: threads 0 and 3 both go 0, 1, 2, while
                // thread 1 goes 1, 2, 0. The same entry is thus requested by several threads at
                // nearly the same time.
                const std::size_t which = static_cast<std::size_t>(request + thread) % 3;
                const std::vector<std::uint32_t> words = cache_.Resolve(
                    sources[which], SpirvStage::Compute, [&] { return Module(static_cast<std::uint32_t>(which)); });
                EXPECT_EQ(words, Module(static_cast<std::uint32_t>(which)));
            }
        });
    }
    for (std::thread& thread : threads) {
        // The threads use the locals and the cache by reference, so they must end before the
        // totals are read.
        thread.join();
    }
    const SpirvCacheStats stats = cache_.Stats();
    EXPECT_EQ(stats.requests, 120u);
    EXPECT_EQ(stats.hits + stats.misses, 120u);
    EXPECT_EQ(stats.misses, stats.compiled);
    // How many requests miss depends on timing, so the checks compare counters with each other
    // instead of with fixed numbers.
    EXPECT_EQ(stats.writes, stats.compiled);
    EXPECT_EQ(stats.write_failed + stats.compile_failed, 0u);
    EXPECT_EQ(CountFiles(dir_.Path()), 3u) << "one file per entry, no temporary left";
    for (std::uint32_t which = 0; which < 3; ++which) {
        std::vector<std::uint32_t> words;
        EXPECT_TRUE(cache_.Load(cache_.EntryPath(sources[which], SpirvStage::Compute), sources[which],
                                SpirvStage::Compute, words));
        EXPECT_EQ(words, Module(which));
    }
}

}  // namespace
}  // namespace Frelk::Renderer
