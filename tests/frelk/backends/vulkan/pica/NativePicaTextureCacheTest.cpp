// The native PICA texture cache on lavapipe (validation on, any message fails): decoded entries of every
// format family read back level by level against the CPU decoder (itself checked against the Python
// transcription of the layouts), truncated chains and refused wraps, Shadow2D textures detiled or viewed
// live in a render target, restored entries, retirement through the slot's fence and the generation
// sweep, scripted texture-pack answers, the frame start's trimming of replacements, the replacement residency
// against a walk, and what the catalogue and the grass cache are told.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/texture_cache/NativePicaTextureSizes.h"
#include "frelk/wexor/grass/textures/GrassTextureSourceCache.h"
#include "frelk/wexor/texture_packs/ReplacementBudget.h"
#include "frelk/wexor/texture_packs/TextureBudget.h"
#include "frelk/wexor/texture_packs/TextureCatalog.h"
#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"
#include "runtime/pica/textures/PicaShadow2dDetile.h"
#include "runtime/pica/textures/PicaTextureDecode.h"
#include "tests/frelk/vulkan/support/ImageReadback.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"
#include "tests/vuri/support/TempDir.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Record = Frelk::TextureRecord;
using Key = Frelk::NativePicaTextureKey;
using Frelk::RendererDuomar::PicaTextureView;
namespace Packs = ::Wexor::Renderer;

std::vector<std::uint8_t> RandomBytes(std::mt19937& random, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(random() & 0xFF);
    }
    return bytes;
}

// The encoded bytes of a whole chain of the format at the size.
std::size_t ChainBytes(std::uint8_t format, std::uint16_t width, std::uint16_t height, std::uint32_t levels) {
    std::size_t total = 0;
    for (std::uint32_t i = 0; i < levels; ++i) {
        total += *Frelk::NativePicaEncodedMipSize(format, std::max(width >> i, 1), std::max(height >> i, 1));
    }
    return total;
}

PicaTextureView View(std::uint8_t format, std::uint16_t width, std::uint16_t height, std::uint8_t maxMipLevel,
                     std::span<const std::uint8_t> bytes) {
    PicaTextureView view;
    view.width = width;
    view.height = height;
    view.format = format;
    view.wrapS = 2;
    view.wrapT = 2;
    view.maxMipLevel = maxMipLevel;
    view.physicalAddress = 0x18100000;
    view.bytes = bytes;
    return view;
}

// The texture catalog's entry of this identity, if the cache reported it.
std::optional<Frelk::Wexor::TextureCatalogEntry> CatalogEntry(const Frelk::Wexor::TextureCatalogIdentity& identity) {
    for (const Frelk::Wexor::TextureCatalogEntry& entry : Frelk::Wexor::TextureCatalogRuntime::Instance().Snapshot()) {
        if (Frelk::Wexor::TextureCatalogIdentityOf(entry) == identity) {
            return entry;
        }
    }
    return std::nullopt;
}

// The key the cache files the view under with that content hash.
Key KeyOf(const PicaTextureView& view, std::uint64_t contentHash, std::uint64_t generation = 0) {
    Key key;
    key.contentHash = contentHash;
    key.replacementGeneration = generation;
    key.physicalAddress = view.physicalAddress;
    key.sourceWidth = view.width;
    key.sourceHeight = view.height;
    key.nativeFormat = view.format;
    key.nativeType = view.type;
    key.nativeWrapS = view.wrapS;
    key.nativeWrapT = view.wrapT;
    key.minLinear = view.minLinear;
    key.magLinear = view.magLinear;
    key.mipLinear = view.mipLinear;
    key.lodBiasRaw = view.lodBiasRaw;
    key.minMipLevel = view.minMipLevel;
    key.maxMipLevel = view.maxMipLevel;
    return key;
}

class NativePicaTextureCacheTest : public NativePicaFrameTest {
protected:
    void SetUp() override {
        NativePicaFrameTest::SetUp();
        SolvaneFrontend::TextureBudgetState& budget = SolvaneFrontend::TextureBudgetConfiguration();
        keptCap_ = budget.gpuBudget.load();
        keptAvailable_ = budget.available.load();
    }
    void TearDown() override {
        Packs::VavareTexturePackRuntime::Instance().InstallScript({});
        SolvaneFrontend::TextureBudgetState& budget = SolvaneFrontend::TextureBudgetConfiguration();
        budget.gpuBudget.store(keptCap_);
        budget.available.store(keptAvailable_);
        NativePicaFrameTest::TearDown();
    }
    // The replacement budget's figures: the cap and the free system memory.
    static void SetBudget(std::uint64_t cap, std::uint64_t available) {
        SolvaneFrontend::TextureBudgetState& budget = SolvaneFrontend::TextureBudgetConfiguration();
        budget.gpuBudget.store(cap);
        budget.available.store(available);
    }
    void Open(Backend& vulkan) {
        OpenFrame(0);
        ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
    }
    Record* Look(Backend& vulkan, const PicaTextureView& view, std::string* error = nullptr,
                 const std::uint64_t* contentHash = nullptr, std::uint64_t generation = 0) {
        std::string local;
        Record* record =
            vulkan.GetOrCreateNativePicaTexture(view, error != nullptr ? error : &local, generation, 1, contentHash);
        if (error == nullptr && record == nullptr) {
            ADD_FAILURE() << local;
        }
        return record;
    }
    std::vector<std::uint8_t> Read(Backend& vulkan, const Record& record, std::uint32_t level, bool integer = false) {
        const std::uint32_t width = std::max(record.width >> level, 1u);
        const std::uint32_t height = std::max(record.height >> level, 1u);
        std::vector<std::uint8_t> bytes = SampleImageLevel(vulkan, record.view, integer, width, height, level);
        if (!integer) {
            return bytes;
        }
        std::vector<std::uint8_t> values;
        for (std::size_t i = 0; i < bytes.size(); i += 16) {
            values.insert(values.end(), bytes.begin() + i, bytes.begin() + i + 4);
        }
        return values;
    }

private:
    std::uint64_t keptCap_ = 0;
    std::uint64_t keptAvailable_ = 0;
};

TEST_F(NativePicaTextureCacheTest, DecodedEntriesOfEveryFormatFamilyReadBackAsTheDecoderDecodesEachLevel) {
    Backend& vulkan = Start();
    std::mt19937 random(113);
    // RGBA8, RGB8, RGB565, IA8, I8, IA4, I4, A4, ETC1 and ETC1A4 at 32x16: levels 32x16 and 16x8.
    const std::uint8_t formats[] = {0, 1, 3, 5, 7, 9, 10, 11, 12, 13};
    std::vector<std::vector<std::uint8_t>> guest;
    for (const std::uint8_t format : formats) {
        guest.push_back(RandomBytes(random, ChainBytes(format, 32, 16, 2)));
    }
    std::vector<Record*> records;
    Probe::SetFrameNumber(vulkan, 40);
    Open(vulkan);
    for (std::size_t f = 0; f < std::size(formats); ++f) {
        records.push_back(Look(vulkan, View(formats[f], 32, 16, 7, guest[f])));
    }
    CloseFrame();
    ASSERT_EQ(Probe::NativeTextureCache(vulkan).size(), std::size(formats));
    for (std::size_t f = 0; f < std::size(formats); ++f) {
        ASSERT_NE(records[f], nullptr);
        EXPECT_EQ(records[f]->mipLevels, 2u);
        EXPECT_TRUE(records[f]->uploaded);
        EXPECT_EQ(records[f]->lastUsedFrame, 40u);
        EXPECT_EQ(records[f]->requestedSampler.wrap_s, Frelk::kNativeWrapRepeat);
        std::size_t offset = 0;
        for (std::uint32_t level = 0; level < 2; ++level) {
            const auto width = static_cast<std::uint16_t>(32 >> level);
            const auto height = static_cast<std::uint16_t>(16 >> level);
            const std::size_t bytes = *Frelk::NativePicaEncodedMipSize(formats[f], width, height);
            std::vector<std::uint8_t> expected;
            ASSERT_TRUE(Packs::DecodePicaTextureRgba8(formats[f], width, height,
                                                      std::span(guest[f]).subspan(offset, bytes), expected));
            EXPECT_EQ(Read(vulkan, *records[f], level), expected) << "format " << int{formats[f]} << " level " << level;
            offset += bytes;
        }
    }
    // A hit hands back the same record and stamps it with the frame that used it.
    Probe::SetFrameNumber(vulkan, 41);
    Open(vulkan);
    EXPECT_EQ(Look(vulkan, View(formats[0], 32, 16, 7, guest[0])), records[0]);
    CloseFrame();
    EXPECT_EQ(records[0]->lastUsedFrame, 41u);
    EXPECT_EQ(Probe::NativeTextureCache(vulkan).size(), std::size(formats));
    EXPECT_EQ(vulkan.TextureStatistics().textureLookups, std::size(formats) + 1);
    Finish();
}

TEST_F(NativePicaTextureCacheTest, TruncatedChainsRefusedWrapsAndSamplerVariantsAreEntriesOfTheirOwnOrNone) {
    Backend& vulkan = Start();
    std::mt19937 random(7);
    // 32x32 RGBA8 has three levels: 4096 + 1024 + 256 encoded bytes.
    std::vector<std::uint8_t> chain = RandomBytes(random, 5376 - 1);
    auto& cache = Probe::NativeTextureCache(vulkan);
    Open(vulkan);
    std::string error;
    EXPECT_EQ(Look(vulkan, View(0, 32, 32, 7, chain), &error), nullptr);
    EXPECT_EQ(error, "native PICA mip chain is truncated");
    EXPECT_TRUE(cache.empty());
    Record* twoLevels = Look(vulkan, View(0, 32, 32, 1, chain));
    ASSERT_NE(twoLevels, nullptr) << "two levels fit in the same bytes";
    EXPECT_EQ(twoLevels->mipLevels, 2u);
    EXPECT_EQ(twoLevels->requestedSampler.min_filter, 2) << "nearest with nearest mip";

    EXPECT_EQ(Look(vulkan, View(0, 0, 32, 7, chain), &error), nullptr);
    EXPECT_EQ(error, "native PICA texture has no valid mip levels");

    PicaTextureView border = View(0, 8, 8, 0, chain);
    border.wrapT = 1;
    EXPECT_EQ(Look(vulkan, border, &error), nullptr);
    EXPECT_EQ(error, "native PICA clamp-to-border requires border color state");
    EXPECT_EQ(cache.size(), 1u) << "a refused wrap leaves no entry";
    PicaTextureView mirrored = View(0, 8, 8, 0, chain);
    mirrored.wrapS = 6;
    mirrored.wrapT = 3;
    Record* repeat = Look(vulkan, mirrored);
    ASSERT_NE(repeat, nullptr);
    EXPECT_EQ(repeat->requestedSampler.wrap_s, Frelk::kNativeWrapRepeat);
    EXPECT_EQ(repeat->requestedSampler.wrap_t, Frelk::kNativeWrapMirroredRepeat);

    // The same bytes with biases 1 and -1, then with a linear magnification: three entries, -1 first.
    PicaTextureView biased = View(0, 8, 8, 0, chain);
    biased.lodBiasRaw = 1;
    Look(vulkan, biased);
    biased.lodBiasRaw = -1;
    Look(vulkan, biased);
    biased.magLinear = 1;
    Record* linear = Look(vulkan, biased);
    CloseFrame();
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(linear->requestedSampler.mag_filter, 1);
    std::vector<std::int16_t> biases;
    for (const auto& [key, record] : cache) {
        if (key.nativeWrapS == 2 && key.sourceWidth == 8) {
            biases.push_back(key.lodBiasRaw);
        }
    }
    // The magnification filter orders before the bias; among equal filters the negative bias comes first.
    EXPECT_EQ(biases, (std::vector<std::int16_t>{-1, 1, -1}));
    EXPECT_EQ(cache.size(), 5u);
    Finish();
}

TEST_F(NativePicaTextureCacheTest, Shadow2dTexturesAreDetiledOrViewLiveInTheRenderTargetThatHoldsThem) {
    Backend& vulkan = Start();
    std::mt19937 random(20);
    const std::vector<std::uint8_t> tiled = RandomBytes(random, 16 * 8 * 4);
    PicaTextureView shadow = View(0, 16, 8, 5, tiled);
    shadow.type = 2;
    shadow.magLinear = 1;
    Open(vulkan);
    Record* detiled = Look(vulkan, shadow);
    CloseFrame();
    ASSERT_NE(detiled, nullptr);
    EXPECT_EQ(detiled->mipLevels, 1u);
    EXPECT_EQ(detiled->requestedSampler.mag_filter, 0) << "Shadow2D samples nearest";
    EXPECT_EQ(detiled->requestedSampler.max_level, 0u);
    std::vector<std::uint32_t> words;
    ASSERT_TRUE(Frelk::Wexor::DetilePicaShadow2d(tiled, 16, 8, words));
    std::vector<std::uint8_t> expected(words.size() * 4);
    std::memcpy(expected.data(), words.data(), expected.size());
    EXPECT_EQ(Read(vulkan, *detiled, 0, true), expected);

    // A render target renders the same surface: a view of its shadow storage at its scaled size.
    Probe::SetRenderScale(vulkan, 2.0f);
    Target& target = Probe::GetOrCreateNativePicaTarget(vulkan, TargetView(0, 0x18200000, 64, 32));
    ASSERT_NE(target.shadowStorage.image, VK_NULL_HANDLE);
    PicaTextureView live = shadow;
    live.physicalAddress = 0x18200000;
    live.width = 64;
    live.height = 32;
    live.bytes = {};
    Open(vulkan);
    Record* view = Look(vulkan, live);
    CloseFrame();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->liveView);
    EXPECT_TRUE(view->externalImage);
    EXPECT_TRUE(view->uploaded);
    EXPECT_EQ(view->sampleLayout, VK_IMAGE_LAYOUT_GENERAL);
    EXPECT_EQ(view->registeredImage, target.shadowStorage.image);
    EXPECT_EQ(view->memory, VK_NULL_HANDLE);
    EXPECT_EQ(view->width, target.width);
    EXPECT_EQ(view->height, target.height);
    EXPECT_EQ(target.width, 128u) << "the scaled size";
    EXPECT_NE(view->view, VK_NULL_HANDLE);
    EXPECT_NE(view->sampler, VK_NULL_HANDLE);

    // Retiring the view destroys the view and sampler after the fence and leaves the target's image.
    Probe::RetireNativePicaTexturesOfOtherGenerations(vulkan, 1);
    EXPECT_TRUE(Probe::NativeTextureCache(vulkan).empty());
    Probe::RetireFrameSlot(vulkan, 0);
    EXPECT_EQ(ReadTexels(target.shadowStorage, target.width, target.height, VK_IMAGE_LAYOUT_GENERAL, true).size(),
              std::size_t{target.width} * target.height * 4);
    Finish();
}

TEST_F(NativePicaTextureCacheTest, RestoredEntriesUploadAtTheirFirstLookupAndAPayloadOfTheWrongSizeFails) {
    Backend& vulkan = Start();
    std::mt19937 random(30);
    const std::vector<std::uint8_t> guest = RandomBytes(random, ChainBytes(0, 16, 16, 2));
    const PicaTextureView view = View(0, 16, 16, 7, guest);
    const std::uint64_t hash = 0xC0FFEE;  // a precomputed hash is used as given
    const std::vector<std::uint8_t> payload = RandomBytes(random, (16 * 16 + 8 * 8) * 4);
    auto& cache = Probe::NativeTextureCache(vulkan);
    Record restored;
    restored.width = 16;
    restored.height = 16;
    restored.mipLevels = 2;
    restored.restoredPayload = payload;
    cache.emplace(KeyOf(view, hash), std::move(restored));
    Open(vulkan);
    Record* record = Look(vulkan, view, nullptr, &hash);
    CloseFrame();
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->uploaded);
    EXPECT_TRUE(record->restoredPayload.empty());
    EXPECT_EQ(Read(vulkan, *record, 0), std::vector<std::uint8_t>(payload.begin(), payload.begin() + 16 * 16 * 4))
        << "the payload, not the guest bytes";
    EXPECT_EQ(Read(vulkan, *record, 1), std::vector<std::uint8_t>(payload.begin() + 16 * 16 * 4, payload.end()));
    EXPECT_EQ(cache.size(), 1u);

    PicaTextureView other = view;
    other.physicalAddress = 0x18300000;
    Record shortPayload;
    shortPayload.width = 16;
    shortPayload.height = 16;
    shortPayload.mipLevels = 2;
    shortPayload.restoredPayload.assign(payload.begin(), payload.end() - 1);
    cache.emplace(KeyOf(other, hash), std::move(shortPayload));
    Open(vulkan);
    std::string error;
    EXPECT_EQ(Look(vulkan, other, &error, &hash), nullptr);
    EXPECT_EQ(error, "restored native PICA texture payload is invalid");

    // Without the precomputed hash the span is hashed: a third entry, under the span's own hash.
    Record* hashed = Look(vulkan, view);
    CloseFrame();
    ASSERT_NE(hashed, nullptr);
    EXPECT_NE(hashed, record);
    EXPECT_TRUE(cache.contains(KeyOf(view, Frelk::NativePicaContentHash(guest))));
    Finish();
}

TEST_F(NativePicaTextureCacheTest, RetiredEntriesWaitForTheSlotsFenceAndTheSweepKeepsOnlyTheCurrentGeneration) {
    Backend& vulkan = Start();
    std::mt19937 random(40);
    const std::vector<std::uint8_t> a = RandomBytes(random, ChainBytes(3, 16, 16, 1));
    const std::vector<std::uint8_t> b = RandomBytes(random, ChainBytes(3, 16, 16, 1));
    auto& cache = Probe::NativeTextureCache(vulkan);
    Open(vulkan);
    Look(vulkan, View(3, 16, 16, 0, a), nullptr, nullptr, 4);
    Look(vulkan, View(3, 16, 16, 0, b), nullptr, nullptr, 4);
    // Generation 0 is the texture-pack runtime's, which the frame start below sweeps with again.
    Record* kept = Look(vulkan, View(3, 16, 16, 0, a), nullptr, nullptr, 0);
    CloseFrame();
    ASSERT_EQ(cache.size(), 3u);
    ASSERT_NE(kept, nullptr);

    Probe::RetireNativePicaTexturesOfOtherGenerations(vulkan, 0);
    EXPECT_EQ(Probe::RetiredTextureGeneration(vulkan), 0u);
    ASSERT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.begin()->first.replacementGeneration, 0u);
    EXPECT_EQ(&cache.begin()->second, kept) << "the entry of the current generation is untouched";
    std::vector<Record>& deferred = vulkan.FrameSlotResources(0).deferredTextures;
    ASSERT_EQ(deferred.size(), 2u);
    for (const Record& record : deferred) {
        EXPECT_NE(record.image, VK_NULL_HANDLE) << "the GPU objects moved with the record";
    }
    // An entry holding no GPU object (a restored one before its first lookup) is not queued.
    Record restored;
    restored.width = 4;
    Probe::RetireNativePicaTexture(vulkan, restored);
    EXPECT_EQ(deferred.size(), 2u);
    Probe::RetireFrameSlot(vulkan, 0);
    EXPECT_TRUE(deferred.empty()) << "destroyed once the slot's fence passed";
    EXPECT_EQ(Read(vulkan, *kept, 0).size(), 16u * 16 * 4);
    Finish();
}

TEST_F(NativePicaTextureCacheTest, ScriptedPackAnswersMarkPendingAndReadyEntriesThatLaterLookupsPoll) {
    Backend& vulkan = Start();
    std::mt19937 random(50);
    const std::vector<std::uint8_t> guest = RandomBytes(random, ChainBytes(0, 8, 8, 1));
    PicaTextureView view = View(0, 8, 8, 0, guest);
    view.physicalAddress = 0x18400000;
    std::vector<Packs::VavareTextureRequest> requests;
    std::vector<std::uint64_t> polls;
    Packs::VavareResolveStatus pollKind = Packs::VavareResolveStatus::Pending;
    Packs::VavareTexturePackScript script;
    script.resolve = [&](const Packs::VavareTextureRequest& request) {
        requests.push_back(request);
        Packs::VavareTextureResolveResult answer;
        answer.status = Packs::VavareResolveStatus::Pending;
        answer.hash = 0xABCD;
        answer.hashValid = true;
        answer.newHash = true;
        return answer;
    };
    script.poll = [&](std::uint64_t packHash) {
        polls.push_back(packHash);
        Packs::VavareTextureResolveResult answer;
        answer.status = pollKind;
        answer.hash = packHash;
        answer.hashValid = true;
        if (pollKind == Packs::VavareResolveStatus::Ready) {
            answer.replacement =
                std::make_shared<const Packs::VavareTextureReplacement>(Packs::VavareTextureReplacement{
                    16, 16, 0, 0x99, 0, std::make_shared<const std::vector<std::uint8_t>>(16 * 16 * 4, 0x7F), {}});
        }
        return answer;
    };
    Packs::VavareTexturePackRuntime::Instance().InstallScript(script);
    SetBudget(std::uint64_t{1} << 30, std::uint64_t{100} << 20);  // too little free memory for any replacement
    Open(vulkan);
    Record* entry = Look(vulkan, view);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].width, 8);
    EXPECT_EQ(requests[0].format, 0);
    EXPECT_EQ(requests[0].native.size(), 256u);
    EXPECT_EQ(requests[0].rgba8.size(), 256u);
    EXPECT_EQ(entry->replacementHash, 0xABCDu);
    EXPECT_TRUE(entry->replacementPending);
    EXPECT_FALSE(entry->replacementReady);
    EXPECT_TRUE(polls.empty());

    EXPECT_EQ(Look(vulkan, view), entry) << "still queued";
    pollKind = Packs::VavareResolveStatus::Ready;
    EXPECT_EQ(Look(vulkan, view), entry) << "ready, but the budget refuses it";
    EXPECT_FALSE(entry->replacementPending);
    EXPECT_TRUE(entry->replacementReady);
    EXPECT_EQ(Look(vulkan, view), entry) << "a ready replacement not shown is polled again";
    pollKind = Packs::VavareResolveStatus::Disabled;
    EXPECT_EQ(Look(vulkan, view), entry);
    EXPECT_FALSE(entry->replacementPending);
    EXPECT_FALSE(entry->replacementReady);
    EXPECT_EQ(Look(vulkan, view), entry);
    CloseFrame();
    EXPECT_EQ(polls, (std::vector<std::uint64_t>{0xABCD, 0xABCD, 0xABCD, 0xABCD})) << "the last lookup polls no more";
    EXPECT_EQ(requests.size(), 1u) << "only a miss asks the packs";

    const std::uint64_t baseHash = Frelk::NativePicaContentHash(guest);
    const std::optional<Frelk::Wexor::TextureCatalogEntry> seen = CatalogEntry({baseHash, 8, 8, 0});
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->materialHash, 0xABCDu);
    EXPECT_TRUE(seen->hasMaterialHash);
    EXPECT_TRUE(seen->useNewHash);
    Finish();
}

// A ready replacement is shown under the replacement key once the budget admits it: a budget refusal
// flags the frame and keeps the decoded entry on screen, a frame past its upload limit makes it wait
// without the flag, and once shown the later lookups find it without asking the packs again.
TEST_F(NativePicaTextureCacheTest, AReadyReplacementIsShownUnderItsOwnKeyOnceTheBudgetAndTheFrameAllowIt) {
    Backend& vulkan = Start();
    std::mt19937 random(61);
    const std::vector<std::uint8_t> guest = RandomBytes(random, ChainBytes(0, 8, 8, 1));
    PicaTextureView view = View(0, 8, 8, 0, guest);
    view.physicalAddress = 0x18580000;
    const auto pixels = std::make_shared<const std::vector<std::uint8_t>>(RandomBytes(random, 16 * 16 * 4));
    int asked = 0;
    const auto ready = [&](std::uint64_t packHash) {
        ++asked;
        Packs::VavareTextureResolveResult answer;
        answer.status = Packs::VavareResolveStatus::Ready;
        answer.hash = packHash;
        answer.hashValid = true;
        answer.replacement = std::make_shared<const Packs::VavareTextureReplacement>(
            Packs::VavareTextureReplacement{16, 16, 0, 0x99, 0, pixels, {}});
        return answer;
    };
    Packs::VavareTexturePackScript script;
    script.resolve = [&](const Packs::VavareTextureRequest&) { return ready(0xBEEF); };
    script.poll = ready;
    Packs::VavareTexturePackRuntime::Instance().InstallScript(script);
    auto& cache = Probe::NativeTextureCache(vulkan);
    Probe::BudgetExceeded(vulkan) = false;
    Probe::ReplacementBytesThisFrame(vulkan) = 0;
    SetBudget(std::uint64_t{1} << 30, std::uint64_t{100} << 20);  // less free memory than the reserve
    Open(vulkan);

    Record* decoded = Look(vulkan, view);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->width, 8u);
    EXPECT_FALSE(decoded->isReplacement);
    EXPECT_TRUE(decoded->replacementReady);
    EXPECT_TRUE(Probe::BudgetExceeded(vulkan)) << "a refusal tells the frame start to trim";
    EXPECT_EQ(Look(vulkan, view), decoded) << "retried at the next lookup, refused again";
    EXPECT_EQ(cache.size(), 1u);

    SetBudget(std::uint64_t{1} << 30, ~std::uint64_t{0});
    Probe::BudgetExceeded(vulkan) = false;
    Probe::ReplacementBytesThisFrame(vulkan) = std::uint64_t{32} << 20;
    EXPECT_EQ(Look(vulkan, view), decoded) << "the frame's upload limit is reached";
    EXPECT_FALSE(Probe::BudgetExceeded(vulkan)) << "waiting for the next frame is no budget refusal";

    Probe::ReplacementBytesThisFrame(vulkan) = 0;  // the next frame start
    Record* shown = Look(vulkan, view);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown, decoded);
    EXPECT_TRUE(shown->isReplacement);
    EXPECT_TRUE(shown->replacementReady);
    EXPECT_EQ(shown->width, 16u);
    EXPECT_EQ(shown->height, 16u);
    EXPECT_EQ(shown->mipLevels, 1u);
    EXPECT_EQ(shown->replacementHash, 0xBEEFu);
    EXPECT_EQ(shown->replacementPixelsHash, 0x99u);
    EXPECT_EQ(Probe::ReplacementBytesThisFrame(vulkan), 16u * 16 * 4);
    const int askedBeforeShown = asked;
    EXPECT_EQ(Look(vulkan, view), shown) << "found under the replacement key";
    EXPECT_EQ(asked, askedBeforeShown) << "a shown replacement asks the packs no more";
    EXPECT_EQ(Probe::ReplacementBytesThisFrame(vulkan), 16u * 16 * 4) << "only a new entry is charged";
    CloseFrame();

    ASSERT_EQ(cache.size(), 2u) << "the decoded entry stays beside the replacement";
    Key replacementKey = KeyOf(view, Frelk::NativePicaContentHash(guest));
    replacementKey.customReplacement = 1;
    ASSERT_TRUE(cache.contains(replacementKey));
    EXPECT_EQ(&cache.at(replacementKey), shown);
    EXPECT_EQ(Read(vulkan, *shown, 0), *pixels);
    Finish();
}

// The frame start's trimming over replacements the cache really made: the oldest last use goes first and
// key order breaks ties, a replacement used in the current frame stays even while the total is above the
// target, an interface replacement stays but is counted, decoded entries are neither counted nor evicted,
// and a 120th frame prints the texture memory line with what is left.
TEST_F(NativePicaTextureCacheTest, TheFrameStartTrimsTheOldestReplacementsThroughTheCache) {
    Backend& vulkan = Start();
    constexpr std::uint64_t kImageBytes = 16 * 16 * 4;
    const auto pixels = std::make_shared<const std::vector<std::uint8_t>>(kImageBytes, 0x5A);
    // Each guest texture is filled with its own byte, which the scripted pack answers by: 0x0E and 0x0F
    // have no replacement (a miss answered ready shows the replacement at once, with no decoded entry),
    // 0x02 is an interface texture.
    Packs::VavareTexturePackScript script;
    script.resolve = [&](const Packs::VavareTextureRequest& request) {
        Packs::VavareTextureResolveResult answer;
        if (request.native.empty() || request.native[0] >= 0x0E) {
            return answer;
        }
        answer.status = Packs::VavareResolveStatus::Ready;
        answer.hash = 0xA000 + request.native[0];
        answer.hashValid = true;
        answer.replacement = std::make_shared<const Packs::VavareTextureReplacement>(
            Packs::VavareTextureReplacement{16, 16, 0, 0x77, 0, pixels, {}});
        return answer;
    };
    Packs::VavareTexturePackRuntime::Instance().InstallScript(script);
    {
        const std::lock_guard lock(SolvaneFrontend::InterfaceTextureMutex);
        SolvaneFrontend::InterfaceTextureHashes = {0xA002};
    }
    SetBudget(std::uint64_t{1} << 30, ~std::uint64_t{0});
    // 0x01 and 0x03 were last used as long ago, 0x03 first in key order; the interface texture 0x02 is the
    // oldest replacement and 0x05 is used in the trimming frame; of the two decoded entries 0x0F is the
    // oldest entry of all and 0x0E as old as 0x01 and 0x03, before them in key order.
    const struct {
        std::uint8_t fill;
        std::uint64_t contentHash;
        std::uint32_t frame;
    } textures[] = {
        {0x01, 0x30, 100}, {0x02, 0x05, 90},  {0x03, 0x10, 100}, {0x04, 0x20, 110},
        {0x05, 0x40, 240}, {0x0E, 0x02, 100}, {0x0F, 0x01, 80},
    };
    std::vector<std::vector<std::uint8_t>> guests;
    for (const auto& t : textures) {
        guests.emplace_back(ChainBytes(0, 8, 8, 1), t.fill);
    }
    for (std::size_t i = 0; i < std::size(textures); ++i) {
        Probe::SetFrameNumber(vulkan, textures[i].frame);
        Probe::ReplacementBytesThisFrame(vulkan) = 0;
        Open(vulkan);
        PicaTextureView view = View(0, 8, 8, 0, guests[i]);
        view.physicalAddress = 0x18600000 + static_cast<std::uint32_t>(i) * 0x1000;
        Record* record = Look(vulkan, view, nullptr, &textures[i].contentHash);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->isReplacement, textures[i].fill < 0x0E) << int{textures[i].fill};
        CloseFrame();
    }
    auto& cache = Probe::NativeTextureCache(vulkan);
    ASSERT_EQ(cache.size(), 7u) << "five replacements and two decoded entries";
    const auto replacements = [&] {
        std::vector<std::uint64_t> hashes;
        std::size_t decoded = 0;
        for (const auto& [key, record] : cache) {
            if (record.isReplacement) {
                hashes.push_back(record.replacementHash);
            } else {
                ++decoded;
            }
        }
        EXPECT_EQ(decoded, 2u) << "decoded entries are never evicted";
        return hashes;
    };
    const auto retired = [&] {
        std::vector<std::uint64_t> hashes;
        for (const Record& record : vulkan.FrameSlotResources(vulkan.Frame().frameSlot).deferredTextures) {
            hashes.push_back(record.replacementHash);
        }
        return hashes;
    };
    const auto trim = [&](std::uint64_t cap) {
        SolvaneFrontend::TextureBudgetConfiguration().gpuBudget.store(cap);
        testing::internal::CaptureStderr();
        Probe::EnforceTextureBudget(vulkan);
        return testing::internal::GetCapturedStderr();
    };
    const auto line = [](std::uint64_t gpu, std::size_t textureCount, std::uint64_t cap) {
        return std::regex("SOLVANE_TEXTURE_MEMORY decoded=[0-9]+ gpu=" + std::to_string(gpu) +
                          " textures=" + std::to_string(textureCount) +
                          " footprint=[0-9]+ available=[0-9]+ decoded_budget=[0-9]+ gpu_budget=" + std::to_string(cap) +
                          " adaptive=1\n");
    };
    Probe::SetFrameNumber(vulkan, 240);

    // 5 KiB resident, 3 KiB allowed: the two used at frame 100 go, 0x03 first for its smaller key, and
    // the interface texture, older still, stays.
    std::string report = trim(3 * kImageBytes);
    EXPECT_TRUE(std::regex_match(report, line(3 * kImageBytes, 5, 3 * kImageBytes))) << report;
    EXPECT_EQ(retired(), (std::vector<std::uint64_t>{0xA003, 0xA001}));
    EXPECT_EQ(replacements(), (std::vector<std::uint64_t>{0xA002, 0xA004, 0xA005}));

    // Nothing allowed: only 0x04 may still go; the interface texture and the one used this frame stay
    // and are reported above the target.
    report = trim(0);
    EXPECT_TRUE(std::regex_match(report, line(2 * kImageBytes, 4, 0))) << report;
    EXPECT_EQ(retired(), (std::vector<std::uint64_t>{0xA003, 0xA001, 0xA004}));
    EXPECT_EQ(replacements(), (std::vector<std::uint64_t>{0xA002, 0xA005}));

    // Not a 120th frame: trimmed alike, nothing printed.
    Probe::SetFrameNumber(vulkan, 241);
    EXPECT_EQ(trim(0), "");
    EXPECT_EQ(replacements(), (std::vector<std::uint64_t>{0xA002}));
    {
        const std::lock_guard lock(SolvaneFrontend::InterfaceTextureMutex);
        SolvaneFrontend::InterfaceTextureHashes.clear();
    }
    Finish();
}

// The replacement residency the admission check reads is kept where records come and go; after every
// step of a mixed sequence (creations, a generation sweep into both retired lists, a trimming, a slot's
// release, creations again) it holds what a walk of the cache and both retired lists sums, and the
// admission check over it answers as the walk does at the edges of the cap and of the interface reserve.
TEST_F(NativePicaTextureCacheTest, TheReplacementResidencyHoldsWhatTheWalkSumsAfterEveryStep) {
    Backend& vulkan = Start();
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    constexpr std::uint64_t kInterface = 0xB002;
    // Texture n (filled with byte n) has a replacement of 4n x 8 texels with pack hash 0xB000 + n; 5 and
    // 6 are of texture-pack generation 3, the others of generation 0; 0x0F has none.
    std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> images;
    for (std::uint32_t n = 0; n < 16; ++n) {
        images.push_back(std::make_shared<const std::vector<std::uint8_t>>(std::size_t{4} * n * 8 * 4, 0x3C));
    }
    Packs::VavareTexturePackScript script;
    script.resolve = [&](const Packs::VavareTextureRequest& request) {
        Packs::VavareTextureResolveResult answer;
        const std::uint8_t n = request.native.empty() ? 0x0F : request.native[0];
        if (n >= 0x0F) {
            return answer;
        }
        answer.status = Packs::VavareResolveStatus::Ready;
        answer.hash = 0xB000 + n;
        answer.hashValid = true;
        answer.replacement = std::make_shared<const Packs::VavareTextureReplacement>(
            Packs::VavareTextureReplacement{4u * n, 8, 0, 0x10u + n, n == 5 || n == 6 ? 3u : 0u, images[n], {}});
        return answer;
    };
    Packs::VavareTexturePackRuntime::Instance().InstallScript(script);
    {
        const std::lock_guard lock(SolvaneFrontend::InterfaceTextureMutex);
        SolvaneFrontend::InterfaceTextureHashes = {0xB005, kInterface, kInterface};  // listed twice
    }
    SetBudget(std::uint64_t{1} << 30, ~std::uint64_t{0});
    auto& cache = Probe::NativeTextureCache(vulkan);
    struct SlotList {
        const std::vector<Record>& deferredTextures;
    };
    const std::array<SlotList, 2> slots = {SlotList{vulkan.FrameSlotResources(0).deferredTextures},
                                           SlotList{vulkan.FrameSlotResources(1).deferredTextures}};
    const auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        std::map<std::uint64_t, std::uint64_t> byHash;
        std::uint64_t total = 0;
        std::uint64_t ordinary = 0;
        const auto count = [&](const Record& record) {
            const std::uint64_t bytes = SolvaneFrontend::ReplacementRecordBytes(record);
            total += bytes;
            ordinary += SolvaneFrontend::IsInterfaceTexture(record.replacementHash) ? 0 : bytes;
            if (bytes != 0) {
                byHash[record.replacementHash] += bytes;
            }
        };
        for (const auto& [key, record] : cache) {
            count(record);
        }
        for (const SlotList& slot : slots) {
            for (const Record& record : slot.deferredTextures) {
                count(record);
            }
        }
        const SolvaneFrontend::ReplacementResidency& residency = Probe::ReplacementResidency(vulkan);
        EXPECT_EQ(residency.Total(), total);
        EXPECT_EQ(residency.BytesOutside(SolvaneFrontend::SortedInterfaceTextureHashes()), ordinary);
        for (std::uint64_t hash = 0xB000; hash < 0xB010; ++hash) {
            EXPECT_EQ(residency.BytesOf(hash), byHash.contains(hash) ? byHash[hash] : 0u) << hash;
        }
        // Caps at the edges of both rules, for a small and a zero-byte candidate of both kinds.
        const std::uint64_t reserve = SolvaneFrontend::kInterfaceTextureReserve;
        for (const std::uint64_t bytes : {std::uint64_t{0}, std::uint64_t{512}}) {
            for (const std::uint64_t cap : {total + bytes - 1, total + bytes, ordinary + reserve + bytes - 1,
                                            ordinary + reserve + bytes, total + reserve + kMiB}) {
                SolvaneFrontend::TextureBudgetConfiguration().gpuBudget.store(cap);
                for (const std::uint64_t hash : {kInterface, std::uint64_t{0xB001}, std::uint64_t{0x1234}}) {
                    EXPECT_EQ(SolvaneFrontend::FitsReplacementBudget(residency, bytes, hash),
                              SolvaneFrontend::FitsReplacementBudget(cache, slots, bytes, hash))
                        << "cap " << cap << ", " << bytes << " bytes, hash " << hash;
                }
            }
        }
        SolvaneFrontend::TextureBudgetConfiguration().gpuBudget.store(std::uint64_t{1} << 30);
        return total;
    };
    std::vector<std::vector<std::uint8_t>> guests;
    for (std::uint8_t n = 1; n < 16; ++n) {
        guests.emplace_back(ChainBytes(0, 8, 8, 1), n);
    }
    const auto look = [&](std::uint8_t n, std::uint32_t frame) {
        Probe::SetFrameNumber(vulkan, frame);
        Probe::ReplacementBytesThisFrame(vulkan) = 0;
        PicaTextureView view = View(0, 8, 8, 0, guests[n - 1]);
        view.physicalAddress = 0x18700000 + std::uint32_t{n} * 0x1000;
        ASSERT_NE(Look(vulkan, view), nullptr) << int{n};
    };

    Open(vulkan);
    for (std::uint8_t n = 1; n <= 7; ++n) {
        look(n, 100 + n);
    }
    look(0x0F, 110);  // a decoded entry, no replacement bytes
    look(3, 111);     // found again: nothing added twice
    CloseFrame();
    ASSERT_EQ(cache.size(), 8u);
    EXPECT_EQ(check("created"), std::uint64_t{4} * 8 * 4 * (1 + 2 + 3 + 4 + 5 + 6 + 7));

    // The sweep moves generation 3's two replacements into slot 1's retired list: still resident.
    vulkan.Frame().frameSlot = 1;
    Probe::RetireNativePicaTexturesOfOtherGenerations(vulkan, 0);
    vulkan.Frame().frameSlot = 0;
    ASSERT_EQ(vulkan.FrameSlotResources(1).deferredTextures.size(), 2u);
    const std::uint64_t swept = check("swept");
    EXPECT_EQ(swept, std::uint64_t{4} * 8 * 4 * 28);

    // Trimming the cache's 17 x 128 bytes to 14 x 128 evicts the oldest ordinary ones (1, then 4) into
    // slot 0; the interface texture 2, older than 4, stays.
    Probe::SetFrameNumber(vulkan, 201);
    SolvaneFrontend::TextureBudgetConfiguration().gpuBudget.store(std::uint64_t{4} * 8 * 4 * 14);
    testing::internal::CaptureStderr();
    Probe::EnforceTextureBudget(vulkan);
    testing::internal::GetCapturedStderr();
    SolvaneFrontend::TextureBudgetConfiguration().gpuBudget.store(std::uint64_t{1} << 30);
    ASSERT_EQ(vulkan.FrameSlotResources(0).deferredTextures.size(), 2u);
    EXPECT_EQ(check("trimmed"), swept) << "evicted records are still resident until their slot's fence";

    // Slot 0's fence passes: its records are no longer counted.
    Probe::RetireFrameSlot(vulkan, 0);
    EXPECT_EQ(check("slot 0 released"), swept - std::uint64_t{4} * 8 * 4 * (1 + 4));

    Open(vulkan);
    look(1, 210);  // made again after its eviction
    look(8, 211);
    look(14, 212);
    CloseFrame();
    EXPECT_EQ(check("created again"), swept + std::uint64_t{4} * 8 * 4 * (8 + 14 - 4));
    {
        const std::lock_guard lock(SolvaneFrontend::InterfaceTextureMutex);
        SolvaneFrontend::InterfaceTextureHashes = {0xB001};
    }
    check("another interface list");
    {
        const std::lock_guard lock(SolvaneFrontend::InterfaceTextureMutex);
        SolvaneFrontend::InterfaceTextureHashes.clear();
    }
    check("no interface list");
    Finish();
}

TEST_F(NativePicaTextureCacheTest, TheCatalogueGetsTheAddressAndTheGrassCacheTheBaseHash) {
    Backend& vulkan = Start();
    std::mt19937 random(60);
    // 16x16 I8 with a smaller level behind the base: the base hash covers the base level only.
    const std::vector<std::uint8_t> guest = RandomBytes(random, ChainBytes(7, 16, 16, 2));
    PicaTextureView computed = View(7, 16, 16, 7, guest);
    computed.physicalAddress = 0x18500000;
    const std::vector<std::uint8_t> other = RandomBytes(random, ChainBytes(7, 16, 16, 2));
    PicaTextureView given = View(7, 16, 16, 7, other);
    given.physicalAddress = 0x18508000;
    given.baseLevelIdentity = 0x5151;
    given.baseLevelIdentityValid = true;
    Open(vulkan);
    ASSERT_NE(Look(vulkan, computed), nullptr);
    ASSERT_NE(Look(vulkan, given), nullptr);
    CloseFrame();
    const std::uint64_t computedHash = Frelk::NativePicaContentHash(std::span(guest).first(256));
    Frelk::Wexor::GrassTextureSourceCache& grass = Frelk::Wexor::GrassTextureSourceCache::Instance();
    EXPECT_TRUE(grass.Contains(computedHash));
    EXPECT_TRUE(grass.Contains(0x5151));
    EXPECT_FALSE(grass.Contains(Frelk::NativePicaContentHash(guest))) << "not the hash of the whole span";
    std::vector<std::uint8_t> base;
    ASSERT_TRUE(Packs::DecodePicaTextureRgba8(7, 16, 16, std::span(guest).first(256), base));
    EXPECT_EQ(grass.AcquirePreview(computedHash).rgba, base);
    const std::optional<Frelk::Wexor::TextureCatalogEntry> computedSeen = CatalogEntry({computedHash, 16, 16, 7});
    ASSERT_TRUE(computedSeen.has_value());
    EXPECT_EQ(computedSeen->address, 0x18500000u);
    const std::optional<Frelk::Wexor::TextureCatalogEntry> givenSeen = CatalogEntry({0x5151, 16, 16, 7});
    ASSERT_TRUE(givenSeen.has_value());
    EXPECT_EQ(givenSeen->address, 0x18508000u);
    Finish();
}

// A texture whose image cannot be made leaves no entry behind, so its next lookup makes it again. Plain
// Vulkan images only (the arena entry): NRI-owned images never reach the injected allocation.
TEST_F(NativePicaTextureCacheTest, ATextureWhoseImageFailedIsMadeAgainAtItsNextLookup) {
    const char* images = std::getenv("WEXOR_GRAPHICS_NRI_PICA_TEXTURE_IMAGES");
    if (images == nullptr || std::string(images) != "0") {
        GTEST_SKIP() << "runs with plain Vulkan images";
    }
    Backend& vulkan = Start();
    std::mt19937 random(70);
    const std::vector<std::uint8_t> guest = RandomBytes(random, ChainBytes(0, 16, 16, 2));
    const PicaTextureView view = View(0, 16, 16, 7, guest);
    Probe::SetImageMemoryAllocator(
        vulkan, [](const VkMemoryAllocateInfo&, VkDeviceMemory*) { return VK_ERROR_OUT_OF_DEVICE_MEMORY; });
    Open(vulkan);
    std::string error;
    EXPECT_EQ(Look(vulkan, view, &error), nullptr);
    EXPECT_EQ(error, "vkAllocateMemory(native PICA texture) failed with VkResult -2");
    EXPECT_TRUE(Probe::NativeTextureCache(vulkan).empty());
    Probe::SetImageMemoryAllocator(vulkan, nullptr);
    Record* record = Look(vulkan, view);
    CloseFrame();
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->uploaded);
    std::vector<std::uint8_t> base;
    ASSERT_TRUE(Packs::DecodePicaTextureRgba8(0, 16, 16, std::span(guest).first(1024), base));
    EXPECT_EQ(Read(vulkan, *record, 0), base);
    Finish();
}

// The record a GPU-derived texture is built into: storage of the derived size, one level, no mip filtering.
TEST_F(NativePicaTextureCacheTest, GpuCopiedRecordsAreStorageImagesMadeOncePerKey) {
    Backend& vulkan = Start();
    PicaTextureView view = View(0, 64, 32, 7, {});
    view.minLinear = 1;
    view.mipLinear = 1;
    view.magLinear = 1;
    view.wrapS = 0;
    view.minMipLevel = 1;
    Key key = KeyOf(view, 0);
    key.copyIdentity = 0x77;
    Record& record = Probe::CreateGpuCopiedTextureRecord(vulkan, key, view, 128, 64);
    EXPECT_EQ(record.width, 128u);
    EXPECT_EQ(record.height, 64u);
    EXPECT_EQ(record.mipLevels, 1u);
    EXPECT_EQ(record.uploadedLevels, 1u);
    EXPECT_TRUE(record.uploaded);
    EXPECT_NE(record.image, VK_NULL_HANDLE);
    EXPECT_NE(record.sampler, VK_NULL_HANDLE);
    EXPECT_EQ(record.requestedSampler.min_filter, 1) << "linear without mip filtering";
    EXPECT_EQ(record.requestedSampler.mag_filter, 1);
    EXPECT_EQ(record.requestedSampler.wrap_s, Frelk::kNativeWrapClampToEdge);
    EXPECT_EQ(record.requestedSampler.min_level, 1u);
    EXPECT_EQ(&Probe::CreateGpuCopiedTextureRecord(vulkan, key, view, 16, 16), &record) << "an existing key";
    EXPECT_EQ(record.width, 128u);
    EXPECT_EQ(Probe::NativeTextureCache(vulkan).size(), 1u);
    Finish();
}

}  // namespace
// The real runtime on a temporary pack: a PNG named by the guest texture's pack hash is queued by the
// first lookup, decoded by the worker and shown by the next lookup, with the file's texels read back.
// Last in this file: the process-wide runtime stays configured for the tests that follow in the process.
TEST_F(NativePicaTextureCacheTest, APngInAPackFolderReplacesTheGuestTexture) {
    Backend& vulkan = Start();
    std::mt19937 random(71);
    const std::vector<std::uint8_t> guest = RandomBytes(random, ChainBytes(0, 8, 8, 1));
    PicaTextureView view = View(0, 8, 8, 0, guest);
    view.physicalAddress = 0x18600000;
    Packs::VavareTextureRequest request;
    request.width = 8;
    request.height = 8;
    request.native = guest;
    std::string error;
    const std::uint64_t hash = Packs::ComputeVavareTextureHash(request, true, &error);
    ASSERT_EQ(error, "");
    vuri_test::TempDir pack;
    std::filesystem::copy_file(std::filesystem::path(WEXOR_TEXTURE_PACK_FIXTURE_DIR) / "images" / "rgba-2x3.png",
                               pack.Path() / Packs::MakeVavareTextureFilename(8, 8, hash, 0, 0));
    std::ofstream(pack.Path() / "pack.json") << "{}";  // the new hash
    Packs::VavareTexturePackRuntime& runtime = Packs::VavareTexturePackRuntime::Instance();
    Packs::VavareTexturePackConfiguration configuration;
    configuration.loadCustomTextures = true;
    configuration.userDirectory = pack.Path() / "user";
    configuration.loadDirectory = pack.Path();
    runtime.Configure(configuration);
    runtime.WaitForPendingLoads();
    SetBudget(std::uint64_t{1} << 30, ~std::uint64_t{0});
    Probe::ReplacementBytesThisFrame(vulkan) = 0;
    Open(vulkan);

    Record* decoded = Look(vulkan, view);
    ASSERT_NE(decoded, nullptr);
    EXPECT_FALSE(decoded->isReplacement);
    EXPECT_TRUE(decoded->replacementPending);
    EXPECT_EQ(decoded->replacementHash, hash);
    runtime.WaitForPendingLoads();
    Record* shown = Look(vulkan, view);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isReplacement);
    EXPECT_EQ(shown->width, 2u);
    EXPECT_EQ(shown->height, 3u);
    EXPECT_EQ(shown->replacementHash, hash);
    CloseFrame();
    EXPECT_EQ(Read(vulkan, *shown, 0),
              (std::vector<std::uint8_t>{0,  100, 200, 255, 1,  101, 199, 215, 10, 101, 200, 215,
                                         11, 102, 199, 175, 20, 102, 200, 175, 21, 103, 199, 135}));
    Finish();
}

}  // namespace wexor::test::vulkan
