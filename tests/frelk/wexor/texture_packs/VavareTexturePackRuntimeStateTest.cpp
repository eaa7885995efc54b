// The texture-pack runtime with its real worker on temporary packs: lookups through their states
// (disabled, pending, ready, missing, failed), the rebuild's commits and failures, eviction by the budget
// and the reload on demand, a stale job dropped after a commit, materials and the editor's preview; and
// the texture dumps (once per hash, sizes refused, files found kept, failures tried again, every queued
// dump written at destruction, stale temporaries removed). Every step waits for the worker with
// WaitForPendingLoads or WaitForPendingDumps, never by time; the worker is held, where a
// case needs it, by an editor image read from a FIFO that the test opens when it is ready.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "frelk/wexor/texture_packs/VavarePackState.h"
#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"
#include "frelk/wexor/texture_packs/VavareTextureHash.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/vuri/support/TempDir.h"

namespace {

using namespace Wexor::Renderer;
namespace fs = std::filesystem;

// The tests drive a runtime through a temporary folder: a fixture supplies the pack folder, the
// budget and the configuration, and each test adds images named after the hash of a guest texture.
// The usual order is files first, then Configure or Reload, then a wait, then the checks, because
// files are only noticed when the worker rebuilds its index. Results are read from the lookups,
// from Snapshot and Generation, and for dumps from the dump folder itself. A second fixture builds
// on the first and turns loading off and dumping on.
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

fs::path Fixture(const std::string& name) {
    return fs::path(WEXOR_TEXTURE_PACK_FIXTURE_DIR) / "images" / name;
}

// One guest texture: 8x8 RGBA8 (format 0) whose bytes are all `seed`.
struct GuestTexture {
    std::vector<std::uint8_t> native;
    VavareTextureRequest request;
    explicit GuestTexture(std::uint8_t seed) : native(8 * 8 * 4, seed) {
        request.width = 8;
        request.height = 8;
        request.format = 0;
        request.native = native;
    }
    // The default is the new hash, which matches lookups only when the pack has a pack.json
    // object; pass false for a pack without one. The error is checked with EXPECT because ASSERT
    // returns no value and does not compile in a function that returns one.
    std::uint64_t Hash(bool newHash = true) const {
        std::string error;
        const std::uint64_t hash = ComputeVavareTextureHash(request, newHash, &error);
        EXPECT_EQ(error, "");
        return hash;
    }
};

// Holds what a runtime needs and builds the runtime itself only on the first call of Runtime(), so
// a test can write files and change the budget before that.
class RuntimeFixture : public ::testing::Test {
protected:
    RuntimeFixture() {
        budget.decodedBudget = 512 * kMiB;
        budget.gpuBudget = 512 * kMiB;
        budget.available = std::numeric_limits<std::uint64_t>::max();
        // Done before a runtime exists, so the tests start alike whatever the shell that runs them
        // has set.
        for (const char* name : {"WEXOR_VAVARE_LOAD_DIRECTORY", "WEXOR_VAVARE_DUMP_DIRECTORY", "WEXOR_VAVARE_TITLE_ID",
                                 "WEXOR_VAVARE_USER_DIRECTORY"}) {
            environment.Set(name, std::nullopt);
        }
        // Tests write into this folder directly, and neither copy_file nor ofstream creates a
        // missing parent.
        fs::create_directories(Pack());
    }

    fs::path Pack() const { return dir.Path() / "pack"; }
    // A replacement for the texture: a copy of the fixture under the texture's replacement name.
    fs::path AddReplacement(const GuestTexture& texture, const std::string& fixture, const std::string& folder = "") {
        // The name carries the new hash and ends in "_0_mip0.png". An empty folder argument leaves
        // the file in the root of the pack.
        const fs::path path = Pack() / folder / MakeVavareTextureFilename(8, 8, texture.Hash(), 0, 0);
        fs::create_directories(path.parent_path());
        // Overwriting lets a test swap the image of a texture it has already added, where a plain
        // copy would throw.
        fs::copy_file(Fixture(fixture), path, fs::copy_options::overwrite_existing);
        return path;
    }
    // The user, load and dump folders all lie inside the temporary directory. Dumping keeps its
    // default here; tests that want it set dumpTextures on the returned copy.
    VavareTexturePackConfiguration Configuration(bool load = true) const {
        VavareTexturePackConfiguration configuration;
        configuration.loadCustomTextures = load;
        configuration.titleId = 0x1234;
        configuration.userDirectory = dir.Path() / "user";
        configuration.loadDirectory = Pack();
        configuration.dumpDirectory = dir.Path() / "dump";
        return configuration;
    }
    // Later calls return the same object, so references taken earlier stay valid until `runtime`
    // is reset. The options hold a pointer to the `budget` member, not a copy of it.
    VavareTexturePackRuntime& Runtime() {
        if (runtime == nullptr) {
            VavareTexturePackRuntimeOptions options;
            options.budget = &budget;
            options.sortedInterfaceHashes = [] { return std::vector<std::uint64_t>{}; };
            runtime = std::make_unique<VavareTexturePackRuntime>(options);
        }
        return *runtime;
    }
    // Configures and waits for the first commit.
    VavareTexturePackRuntime& Ready(bool load = true) {
        // Once the wait returns the first index is committed, so a lookup can tell a replaced
        // texture from a missing one.
        Runtime().Configure(Configuration(load));
        Runtime().WaitForPendingLoads();
        return *runtime;
    }
    // Gives the settled answer for a texture. Only a Pending answer needs the poll after the wait;
    // Missing, Failed, Disabled and an immediate Ready are returned as they first came.
    VavareTextureResolveResult Loaded(const GuestTexture& texture) {
        const VavareTextureResolveResult first = Runtime().ResolveOrQueue(texture.request);
        Runtime().WaitForPendingLoads();
        return first.status == VavareResolveStatus::Pending ? Runtime().PollQueued(first.hash) : first;
    }

    // Members are destroyed in reverse order, so the runtime goes first, while the budget it
    // points to and the folders its worker uses still exist. Keep `runtime` last.
    vuri_test::TempDir dir;
    wexor::test::ScopedEnvironment environment;
    SolvaneFrontend::TextureBudgetState budget;
    std::unique_ptr<VavareTexturePackRuntime> runtime;
};

// Takes one runtime from unconfigured through Pending, Ready, Missing and Failed to a reload. The
// steps build on each other: the failed count of 1 and the old image pointer are compared again
// further down.
TEST_F(RuntimeFixture, LookupStatesOfOneTexture) {
    const GuestTexture replaced(1);
    const GuestTexture unreplaced(2);
    const GuestTexture broken(3);
    AddReplacement(replaced, "rgba-2x3.png");
    // The file has a valid name, so it is indexed and queued like a good one; it fails only when
    // it is decoded.
    AddReplacement(broken, "truncated.png");
    // Needed because AddReplacement names files by the new hash; without it lookups would use the
    // legacy hash and miss them.
    std::ofstream(Pack() / "pack.json") << "{}";

    // Before any configuration: Disabled without a hash, and Reload requests nothing.
    VavareTexturePackRuntime& runtime = Runtime();
    const VavareTextureResolveResult unconfigured = runtime.ResolveOrQueue(replaced.request);
    EXPECT_EQ(unconfigured.status, VavareResolveStatus::Disabled);
    EXPECT_FALSE(unconfigured.hashValid);
    const std::uint64_t before = runtime.Generation();
    runtime.Reload();
    runtime.WaitForPendingLoads();
    EXPECT_EQ(runtime.Generation(), before);
    // The request is counted even though it started no rebuild.
    EXPECT_EQ(runtime.ReloadRequests(), 1u);

    // Configures the same object that the local reference names, so `runtime` can be used on.
    Ready();
    const VavareTextureResolveResult first = runtime.ResolveOrQueue(replaced.request);
    EXPECT_EQ(first.hash, replaced.Hash());
    EXPECT_TRUE(first.hashValid);
    EXPECT_TRUE(first.newHash) << "a pack with a pack.json object uses the new hash";
    runtime.WaitForPendingLoads();
    const VavareTextureResolveResult ready = runtime.PollQueued(first.hash);
    ASSERT_EQ(ready.status, VavareResolveStatus::Ready);
    EXPECT_EQ(ready.replacement->width, 2u);
    EXPECT_EQ(ready.replacement->height, 3u);
    EXPECT_EQ(ready.replacement->pixels->size(), 24u);
    EXPECT_EQ(ready.replacement->generation, runtime.Generation());

    // The committed index has no file for this hash, so the answer is final at once and no wait is
    // needed.
    const VavareTextureResolveResult missing = runtime.ResolveOrQueue(unreplaced.request);
    EXPECT_EQ(missing.status, VavareResolveStatus::Missing);
    EXPECT_TRUE(missing.hashValid);

    EXPECT_EQ(Loaded(broken).status, VavareResolveStatus::Failed);
    EXPECT_EQ(runtime.ResolveOrQueue(broken.request).status, VavareResolveStatus::Failed) << "not decoded again";
    // rfind with position 0 returns 0 only when the message starts with this text; the rest of the
    // message is left open.
    EXPECT_EQ(runtime.Snapshot().lastError.rfind("unable to decode custom texture ", 0), 0u);
    EXPECT_EQ(runtime.Snapshot().failedTextures, 1u);

    // A texture that cannot be hashed fails this call only and is not remembered.
    GuestTexture invalid(4);
    // With no native bytes there is nothing to hash, so the request fails before any lookup by
    // hash.
    invalid.request.native = {};
    for (int attempt = 0; attempt < 2; ++attempt) {
        const VavareTextureResolveResult failed = runtime.ResolveOrQueue(invalid.request);
        EXPECT_EQ(failed.status, VavareResolveStatus::Failed);
        EXPECT_EQ(failed.hash, 0u);
        EXPECT_FALSE(failed.hashValid);
    }
    // The 1 is still the truncated image: a request without a hash leaves no entry in the failed
    // set, though it does replace the last error.
    EXPECT_EQ(runtime.Snapshot().failedTextures, 1u);
    EXPECT_EQ(runtime.Snapshot().lastError, "Vavare texture hash requires native PICA bytes");

    // After a reload that keeps the hash indexed the old replacement is served while it reloads.
    runtime.Reload();
    runtime.WaitForPendingLoads();
    EXPECT_EQ(runtime.PollQueued(first.hash).replacement, ready.replacement) << "a poll queues no reload";
    // Unlike the poll, a full lookup after the reload queues a fresh load, and it still answers
    // Ready with the old image so that the texture does not drop out meanwhile.
    const VavareTextureResolveResult reloading = runtime.ResolveOrQueue(replaced.request);
    EXPECT_EQ(reloading.status, VavareResolveStatus::Ready);
    EXPECT_EQ(reloading.replacement, ready.replacement);
    runtime.WaitForPendingLoads();
    const VavareTextureResolveResult reloaded = runtime.PollQueued(first.hash);
    // Comparing pointers shows that the image was decoded anew, since the file and so its pixels
    // are the same as before.
    EXPECT_NE(reloaded.replacement, ready.replacement);
    EXPECT_EQ(reloaded.replacement->generation, runtime.Generation());
    EXPECT_EQ(runtime.Snapshot().failedTextures, 0u) << "a commit empties the failed set";
}

// With loading off a lookup still computes the hash, but it answers Disabled and queues nothing.
// The file added here carries the new hash in its name, which does not matter because it is never
// looked for.
TEST_F(RuntimeFixture, LoadingOffAnswersDisabledWithThePackHash) {
    const GuestTexture replaced(1);
    AddReplacement(replaced, "rgba-2x3.png");
    VavareTexturePackRuntime& runtime = Ready(false);
    const VavareTextureResolveResult answer = runtime.ResolveOrQueue(replaced.request);
    EXPECT_EQ(answer.status, VavareResolveStatus::Disabled);
    EXPECT_EQ(answer.hash, replaced.Hash(false)) << "a pack without pack.json uses the legacy hash";
    EXPECT_TRUE(answer.hashValid);
    EXPECT_FALSE(answer.newHash);
    EXPECT_EQ(runtime.Snapshot().pendingLoads, 0u);
}

// Shows that a hash alone is enough to bring an evicted image back, without the guest texture's
// bytes.
TEST_F(RuntimeFixture, EvictedReplacementComesBackThroughPollQueued) {
    // 64 MiB images with a 128 MiB budget: two fit, a third evicts the least recently used.
    budget.decodedBudget = 128 * kMiB;
    const GuestTexture a(1);
    const GuestTexture b(2);
    const GuestTexture c(3);
    for (const GuestTexture* texture : {&a, &b, &c}) {
        AddReplacement(*texture, "grey-4096x4096.png");
    }
    std::ofstream(Pack() / "pack.json") << "{}";
    VavareTexturePackRuntime& runtime = Ready();
    // Each call waits for its load, so the order of use is fixed as a, b, c. At c the three would
    // need 3 x 64 = 192 MiB against a budget of 128, so a has to go.
    EXPECT_EQ(Loaded(a).status, VavareResolveStatus::Ready);
    EXPECT_EQ(Loaded(b).status, VavareResolveStatus::Ready);
    EXPECT_EQ(Loaded(c).status, VavareResolveStatus::Ready);
    EXPECT_EQ(runtime.Snapshot().loadedTextures, 2u);
    // This total lives outside the runtime, so images that another runtime in the process still
    // counted would show up here too. Two images of 4096 x 4096 x 4 bytes make exactly 128 MiB.
    EXPECT_EQ(SolvaneFrontend::DecodedTextureBytes.load(), 128 * kMiB);

    const VavareTextureResolveResult requeued = runtime.PollQueued(a.Hash());
    EXPECT_EQ(requeued.status, VavareResolveStatus::Pending) << "the evicted hash is loaded again";
    runtime.WaitForPendingLoads();
    EXPECT_EQ(runtime.PollQueued(a.Hash()).status, VavareResolveStatus::Ready);
    // Reloading a evicted b, now the oldest; c stays.
    EXPECT_EQ(runtime.PollQueued(c.Hash()).status, VavareResolveStatus::Ready);
    // The state of b is not polled, because a poll of an evicted hash queues it again, as it did
    // for a.
    EXPECT_EQ(runtime.Snapshot().loadedTextures, 2u);
}

// Fixes the order in which the worker meets three jobs: the held editor image, then the rebuild,
// then a load queued under the old generation. The load must be dropped because the commit came
// first.
TEST_F(RuntimeFixture, StaleLoadIsDroppedAfterACommit) {
    const GuestTexture replaced(1);
    AddReplacement(replaced, "rgba-2x3.png");
    std::ofstream(Pack() / "pack.json") << "{}";
    // The FIFO lies beside the pack folder and not in it, so the rebuild does not come across it.
    const fs::path fifo = dir.Path() / "hold.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    VavareTexturePackRuntime& runtime = Ready();

    // The worker blocks opening the FIFO until the test opens its other end.
    std::future<VavareImageLoadResult> held = runtime.LoadEditorImage(fifo);
    // Read while the worker is held, so no commit can slip in between this value and the lookup
    // below.
    const std::uint64_t queuedIn = runtime.Generation();
    // The answer stays Pending for certain, since the worker cannot reach the load yet.
    EXPECT_EQ(runtime.ResolveOrQueue(replaced.request).status, VavareResolveStatus::Pending);
    runtime.Reload();  // taken before the load: the commit moves the generation on
    // Opening a FIFO for writing blocks until a reader has it open, so this call returns only once
    // the worker has reached the editor image, and it lets the worker go on.
    const int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    // Nothing was written, so the reader finds the end of the data at once and the editor load
    // fails instead of hanging.
    close(writer);
    runtime.WaitForPendingLoads();

    EXPECT_EQ(held.get().error, "unable to open custom texture " + fifo.string()) << "a FIFO cannot be read to its end";
    // One reload gives one commit, so the generation moves by exactly one; the dropped load adds
    // nothing.
    EXPECT_EQ(runtime.Generation(), queuedIn + 1);
    const VavareTexturePackStatus status = runtime.Snapshot();
    EXPECT_EQ(status.pendingLoads, 0u);
    EXPECT_EQ(status.loadedTextures, 0u) << "the stale job was not decoded";
    // A dropped load leaves neither Pending nor Failed behind: the poll answers Missing although
    // the file is still in the pack.
    EXPECT_EQ(runtime.PollQueued(replaced.Hash()).status, VavareResolveStatus::Missing);
}

// Follows the index through a rebuild that changes nothing, one that fails under the same
// configuration, one that fails after a change, and one that succeeds. The generation tells
// whether something was committed.
TEST_F(RuntimeFixture, RebuildsCommitsAndFailures) {
    const GuestTexture replaced(1);
    AddReplacement(replaced, "rgba-2x3.png");
    VavareTexturePackRuntime& runtime = Ready();
    const std::uint64_t committed = runtime.Generation();
    // A new runtime therefore starts at 1: the change makes it 2 and the commit 3.
    EXPECT_EQ(committed, 3u) << "one configuration change and one commit";
    VavareTexturePackConfiguration same = Configuration();
    // There is no folder "x" in the pack, so the two paths can only be matched by tidying up the
    // text: pack/./x/.. becomes pack.
    same.loadDirectory = Pack() / "." / "x" / "..";
    runtime.Configure(same);
    runtime.WaitForPendingLoads();
    EXPECT_EQ(runtime.Generation(), committed) << "the same folders written differently change nothing";
    EXPECT_EQ(runtime.Snapshot().indexedTextures, 1u);

    // A broken pack.json keeps the committed index and shows the reason.
    std::ofstream(Pack() / "pack.json") << "[1]";
    // The array written above is valid JSON, but its root is not an object, so the rebuild fails
    // and commits nothing.
    runtime.Reload();
    runtime.WaitForPendingLoads();
    const VavareTexturePackStatus broken = runtime.Snapshot();
    EXPECT_EQ(broken.lastError,
              "unable to parse " + (Pack() / "pack.json").string() + ": pack.json root is not an object");
    EXPECT_EQ(broken.indexedTextures, 1u);
    EXPECT_EQ(runtime.Generation(), committed);

    // After a configuration change the same failure commits an empty index, so lookups complete.
    VavareTexturePackConfiguration dumping = Configuration();
    // Switching dumping on counts as a configuration change even though the folders stay the same.
    dumping.dumpTextures = true;
    runtime.Configure(dumping);
    runtime.WaitForPendingLoads();
    EXPECT_EQ(runtime.Snapshot().indexedTextures, 0u);
    // Had the failed rebuild committed nothing here, lookups would have no index for the new
    // configuration; the empty one gives them a final answer.
    EXPECT_EQ(runtime.ResolveOrQueue(replaced.request).status, VavareResolveStatus::Missing);

    // Dumping on: the dump folder gets its default pack.json.
    fs::remove(Pack() / "pack.json");
    runtime.Reload();
    runtime.WaitForPendingLoads();
    EXPECT_EQ(runtime.Snapshot().lastError, "");
    // Safe to read after the wait for loads, because the rebuild itself writes this file.
    EXPECT_EQ(vuri_test::ReadFile(dir.Path() / "dump" / "pack.json"), DefaultVavarePackJson(true));
    EXPECT_EQ(runtime.Snapshot().dumpPath, (dir.Path() / "dump").string());
}

// Covers materials, which are asked for by hash and generation instead of by a guest texture, and
// the editor's preview, which is laid over one of them.
TEST_F(RuntimeFixture, MaterialsCatalogAndPreview) {
    const std::uint64_t low = 0x2;
    const std::uint64_t high = 0x8000000000000001ull;
    // The 16 hex digits are the material's hash, so these two files make two materials. The ending
    // "_n" puts the image into map slot 0, which is checked further down.
    fs::copy_file(Fixture("rgba-2x3.png"), Pack() / "0000000000000002_n.png");
    fs::copy_file(Fixture("grey-2x2.png"), Pack() / "8000000000000001_n.png");
    VavareTexturePackRuntime& runtime = Ready();

    const std::vector<VavareMaterialCatalogEntry> catalog = runtime.MaterialCatalog();
    ASSERT_EQ(catalog.size(), 2u);
    EXPECT_EQ(catalog[0].hash, low);
    // Compared as a signed number 0x8000000000000001 would be negative and come before 2.
    EXPECT_EQ(catalog[1].hash, high) << "unsigned order: the top bit sorts last";

    const std::uint64_t generation = runtime.Generation();
    // The caller's generation must be the current one. The check comes before any queueing, as the
    // pending count of 0 shows.
    EXPECT_EQ(runtime.ResolveMaterialOrQueue(low, generation - 1).status, VavareResolveStatus::Disabled);
    EXPECT_EQ(runtime.Snapshot().pendingLoads, 0u) << "a stale generation queues nothing";
    EXPECT_EQ(runtime.ResolveMaterialOrQueue(0x99, generation).status, VavareResolveStatus::Missing);
    EXPECT_EQ(runtime.ResolveMaterialOrQueue(low, generation).status, VavareResolveStatus::Pending);
    runtime.WaitForPendingLoads();
    const VavareMaterialResolveResult loaded = runtime.ResolveMaterialOrQueue(low, generation);
    ASSERT_EQ(loaded.status, VavareResolveStatus::Ready);
    ASSERT_NE(loaded.material->maps[0], nullptr);
    EXPECT_EQ(loaded.material->maps[0]->width, 2u);
    EXPECT_FALSE(loaded.previewParameters.has_value());

    // The preview: equal values change nothing, any difference or switching it off counts.
    const std::uint64_t revision = runtime.MaterialRevision();
    // Names only the low hash, so reports for the high one must leave the preview's status alone.
    VavareMaterialParameterPreview preview{low, {}};
    preview.parameters.roughnessFactor = 0.5f;
    runtime.SetMaterialPreview(preview);
    EXPECT_EQ(runtime.MaterialRevision(), revision + 1);
    EXPECT_EQ(runtime.MaterialSeamStatus(low), "Awaiting a native draw with this material");
    runtime.ReportMaterialSeams(low, generation, "3 seams softened");
    // If this report were accepted it would replace the message for the low hash, which the next
    // check would notice.
    runtime.ReportMaterialSeams(high, generation, "ignored: not previewed");
    EXPECT_EQ(runtime.MaterialSeamStatus(low), "3 seams softened");
    runtime.SetMaterialPreview(preview);
    // The revision is a sign that something changed, so setting equal values must not move it.
    EXPECT_EQ(runtime.MaterialRevision(), revision + 1);
    // The preview travels with the answer to the lookup; the loaded material is not rewritten.
    EXPECT_EQ(runtime.ResolveMaterialOrQueue(low, generation).previewParameters->roughnessFactor, 0.5f);
    runtime.SetMaterialPreview(std::nullopt);
    EXPECT_EQ(runtime.MaterialRevision(), revision + 2);
    // The seam message belongs to the preview, so switching the preview off resets it to the
    // waiting text.
    EXPECT_EQ(runtime.MaterialSeamStatus(low), "Awaiting a native draw with this material");

    runtime.ReportMaterialUploadFailure(high, generation, "PBR material 8000000000000001: upload");
    // This material was never loaded, so the reported upload failure alone makes the lookup answer
    // Failed where it would otherwise queue a load.
    EXPECT_EQ(runtime.ResolveMaterialOrQueue(high, generation).status, VavareResolveStatus::Failed);
}

// Editor images skip the pack index, so no Configure is needed. Calling get() on the future waits
// for the worker, which is why there is no wait for pending loads.
TEST_F(RuntimeFixture, EditorImagesLoadWithoutConfiguration) {
    VavareTexturePackRuntime& runtime = Runtime();
    const VavareImageLoadResult image = runtime.LoadEditorImage(Fixture("palette-2x1.png")).get();
    ASSERT_NE(image.image, nullptr);
    EXPECT_EQ(image.error, "");
    // Two pixels of four bytes: (40, 50, 60) and (1, 2, 3), each with alpha 255. The palette is
    // resolved into RGBA8.
    EXPECT_EQ(*image.image->pixels, (std::vector<std::uint8_t>{40, 50, 60, 255, 1, 2, 3, 255}));
    const VavareImageLoadResult failed = runtime.LoadEditorImage(Fixture("zero-by-16.png")).get();
    EXPECT_EQ(failed.image, nullptr);
    EXPECT_EQ(failed.error, "Invalid custom texture dimensions");
    EXPECT_EQ(runtime.Snapshot().lastError, "") << "editor failures stay with the editor";
}

// A guest texture with its decoded pixels, of any size: RGBA8 (format 0), every byte `seed`.
struct DecodedTexture {
    // Declared before `rgba` on purpose: members are initialised in this order and `rgba` is
    // copied from `native`.
    std::vector<std::uint8_t> native;
    std::vector<std::uint8_t> rgba;
    VavareTextureRequest request;
    DecodedTexture(std::uint8_t seed, std::uint16_t width = 8, std::uint16_t height = 8)
        : native(std::size_t{width} * height * 4, seed), rgba(native) {
        rgba[0] = static_cast<std::uint8_t>(seed + 1);  // the dump holds the decoded bytes, not the native ones
        request.width = width;
        request.height = height;
        request.format = 0;
        request.native = native;
        // Only a view of `rgba`, so the texture has to outlive its request. With seed 1 the native
        // bytes are all 1, while the decoded ones begin with 2.
        request.rgba8 = rgba;
    }
    // Uses the new hash, the one dumps are named by whatever the pack uses.
    std::string DumpName() const {
        std::string error;
        const std::uint64_t hash = ComputeVavareTextureHash(request, true, &error);
        EXPECT_EQ(error, "");
        return MakeVavareTextureFilename(request.width, request.height, hash, 0, 0);
    }
};

// Adds the dump folder and a start with dumping on. Lookups answer Disabled here, and the dump
// they queue is a side effect that is checked through the folder.
class DumpFixture : public RuntimeFixture {
protected:
    fs::path Dump() const { return dir.Path() / "dump"; }
    // Loading off; the pack's pack.json makes lookups hash as the dumps do, once.
    VavareTexturePackRuntime& Dumping() {
        // Written before Configure because the rebuild that it starts reads the file.
        std::ofstream(Pack() / "pack.json") << "{}";
        VavareTexturePackConfiguration configuration = Configuration(false);
        configuration.dumpTextures = true;
        Runtime().Configure(configuration);
        // The rebuild also puts pack.json into the dump folder, so the folder exists after this
        // wait, even if no texture is dumped.
        Runtime().WaitForPendingLoads();
        return *runtime;
    }
    // Sorted, because a directory_iterator gives no fixed order. It throws if the folder does not
    // exist.
    std::vector<std::string> DumpFolder() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(Dump())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Sizes 8x8 and 16x4 are dumped; 12x16 is refused because 12 is not a power of two.
TEST_F(DumpFixture, EachPowerOfTwoTextureIsDumpedOnceUnderItsNameAndOthersNever) {
    const DecodedTexture first(1);
    const DecodedTexture second(2, 16, 4);
    const DecodedTexture wide(3, 12, 16);
    VavareTexturePackRuntime& runtime = Dumping();
    // The second round asks for the same hashes again and must add nothing: the count stays at 2,
    // not 4.
    for (int round = 0; round < 2; ++round) {
        for (const DecodedTexture* texture : {&first, &second, &wide}) {
            EXPECT_EQ(runtime.ResolveOrQueue(texture->request).status, VavareResolveStatus::Disabled);
        }
    }
    runtime.WaitForPendingDumps();
    std::vector<std::string> expected = {first.DumpName(), second.DumpName(), "pack.json"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(DumpFolder(), expected);
    EXPECT_TRUE(first.DumpName().ends_with("_0_mip0.png")) << "level 0 is named too";
    const VavareTexturePackStatus status = runtime.Snapshot();
    EXPECT_EQ(status.dumpedTextures, 2u);
    EXPECT_EQ(status.pendingDumps, 0u);
    EXPECT_EQ(status.lastError, "") << "a size that is not dumped says nothing";

    // The decoded bytes, row 0 first.
    const std::string png = vuri_test::ReadFile(Dump() / first.DumpName());
    int width = 0;
    int height = 0;
    int channels = 0;
    // stb_image allocates the pixels, so they must go back through stbi_image_free; the 4 asks for
    // RGBA whatever the file stores.
    const std::unique_ptr<stbi_uc, void (*)(void*)> back(
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), static_cast<int>(png.size()), &width,
                              &height, &channels, 4),
        stbi_image_free);
    ASSERT_NE(back, nullptr);
    // The decoded bytes differ from the native ones in the first byte, so a dump of the wrong
    // buffer would fail here.
    EXPECT_EQ(std::vector<std::uint8_t>(back.get(), back.get() + first.rgba.size()), first.rgba);

    DecodedTexture undecoded(4);
    // Ten bytes instead of 8 x 8 x 4 = 256, so the request can be hashed but not written as an
    // image.
    undecoded.request.rgba8 = std::span(undecoded.rgba).first(10);
    runtime.ResolveOrQueue(undecoded.request);
    EXPECT_EQ(runtime.Snapshot().lastError, "Vavare texture dump requires decoded RGBA8 bytes");
    runtime.WaitForPendingDumps();
    // Still the two dumps and pack.json.
    EXPECT_EQ(DumpFolder().size(), 3u);
}

// Two lookups with the same start, no file of their own written, but a different memory: the file
// that was found is settled for good, the failed write is not.
TEST_F(DumpFixture, AnExistingDumpStaysAndAFailedWriteIsTriedAgainOnTheNextLookup) {
    const DecodedTexture kept(1);
    const DecodedTexture blocked(2);
    fs::create_directories(Dump());
    vuri_test::WriteFile(Dump() / kept.DumpName(), "someone else's image");
    const fs::path temporary = Dump() / (blocked.DumpName() + ".tmp");
    // A directory under the temporary's name makes only this one write fail, while the final name
    // stays free.
    fs::create_directory(temporary);  // the write's temporary cannot be opened
    VavareTexturePackRuntime& runtime = Dumping();
    runtime.ResolveOrQueue(kept.request);
    runtime.ResolveOrQueue(blocked.request);
    runtime.WaitForPendingDumps();
    EXPECT_EQ(vuri_test::ReadFile(Dump() / kept.DumpName()), "someone else's image");
    VavareTexturePackStatus status = runtime.Snapshot();
    EXPECT_EQ(status.dumpedTextures, 0u) << "a file found is not counted";
    EXPECT_EQ(status.lastError, "unable to write texture dump " + (Dump() / blocked.DumpName()).string());

    fs::remove(temporary);
    runtime.ResolveOrQueue(kept.request);
    runtime.ResolveOrQueue(blocked.request);
    runtime.WaitForPendingDumps();
    EXPECT_TRUE(fs::is_regular_file(Dump() / blocked.DumpName()));
    // Only the second attempt at the blocked dump is counted; the kept file never is.
    EXPECT_EQ(runtime.Snapshot().dumpedTextures, 1u) << "the found file is not asked for again";
}

// Ten dumps are queued and the runtime is destroyed with no wait in between, so the destructor has
// to finish the queue before it returns.
TEST_F(DumpFixture, DestructionWritesEveryQueuedDump) {
    std::vector<std::unique_ptr<DecodedTexture>> textures;
    for (std::uint8_t seed = 1; seed <= 10; ++seed) {
        textures.push_back(std::make_unique<DecodedTexture>(seed));
    }
    // Called `live` because a local named `runtime` would hide the member that is reset below.
    VavareTexturePackRuntime& live = Dumping();
    for (const auto& texture : textures) {
        live.ResolveOrQueue(texture->request);
    }
    runtime.reset();
    EXPECT_EQ(DumpFolder().size(), 11u) << "ten dumps and pack.json";
}

// A temporary is stale only if its name is a dump's name plus ".tmp". The other two end in ".tmp"
// as well but must survive, since the folder may hold the user's own files.
TEST_F(DumpFixture, TheRebuildRemovesOnlyStaleDumpTemporaries) {
    const DecodedTexture texture(1);
    fs::create_directories(Dump());
    const std::string stale = texture.DumpName() + ".tmp";
    vuri_test::WriteFile(Dump() / stale, "half");
    vuri_test::WriteFile(Dump() / "notes.png.tmp", "mine");
    vuri_test::WriteFile(Dump() / "pack.json.tmp", "mine too");
    Dumping();
    // Three names: the two foreign temporaries and the pack.json that the rebuild writes.
    EXPECT_EQ(DumpFolder(), (std::vector<std::string>{"notes.png.tmp", "pack.json", "pack.json.tmp"}));
}

}  // namespace
