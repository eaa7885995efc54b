// The DLSS feature record: both text versions, the limits of a key, which recorded keys are prepared
// for the current settings and window, and when the file is rewritten.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/DlssFeatureRecord.h"
#include "tests/vuri/support/TempDir.h"

namespace {

using Frelk::DlssFeatureRecord;
using Frelk::DlssFeatureRecordKeeper;
using Frelk::Wexor::NriDlssFeatureKey;

// Feeds record texts to the parser, filters the recorded keys by settings and window size, and
// drives a keeper through loading, taking and storing. Parse and ReadText cover the two
// directions: text into a record, and a written file back into text. The keeper holds state
// between calls, so the steps of its two tests depend on their order: a load allows one take, and
// a store is judged against the record and generation left by earlier calls.
std::optional<DlssFeatureRecord> Parse(const std::string& text) {
    std::istringstream stream(text);
    return Frelk::ParseDlssFeatureRecord(stream);
}

// Reads every character, line breaks included, so comparisons cover the exact file text. A file
// that cannot be opened gives an empty string.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream stream(path);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// The leading space separates each key from the count or key before it. The keys are all the same,
// so only their number can decide the outcome.
std::string Keys(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += " 1920 1080 2 0 5";
    }
    return text;
}

// Settings under which recorded keys can match; tests then change one field to show that it alone
// rules them out.
Frelk::Wexor::GraphicsSettings DlssSettings(Frelk::Wexor::UpscalerQuality quality, Frelk::Wexor::DlssModel model) {
    Frelk::Wexor::GraphicsSettings settings;
    settings.AA.Mode = Frelk::Wexor::AntiAliasingMode::Upscaler;
    settings.AA.Upscaler.Provider = Frelk::Wexor::UpscalerProvider::DLSS;
    settings.AA.Upscaler.Quality = quality;
    settings.AA.Upscaler.DlssModel = model;
    return settings;
}

// Version 1 holds one key followed by the window size; version 2 starts with the window size and a
// key count, then lists the keys. Spaces, tabs and line breaks separate values equally. One bad
// value drops the whole record, even when an earlier key was valid.
TEST(DlssFeatureRecordTest, ReadsBothVersionsAndRefusesAnyInvalidPartAsAWhole) {
    const NriDlssFeatureKey hd{1920, 1080, 2, 0, 5};
    const struct {
        const char* text;
        std::optional<DlssFeatureRecord> record;
    } cases[] = {
        {"kestrowe-dlss-features-v2 2560 1440 2\n1920 1080 2 0 5\n1280 720 5 1 6\n",
         DlssFeatureRecord{{hd, {1280, 720, 5, 1, 6}}, 2560, 1440}},
        {"kestrowe-dlss-features-v2\t2560\n1440 1   1920 1080 2 0 5", DlssFeatureRecord{{hd}, 2560, 1440}},
        {"kestrowe-dlss-feature-v1 1920 1080 2 0 5 2560 1440\n", DlssFeatureRecord{{hd}, 2560, 1440}},
        {"kestrowe-dlss-feature-v1 1920 1080 2 0 5 2560\n", std::nullopt},  // no swapchain height
        {"kestrowe-dlss-features-v2 2560 1440 0\n", std::nullopt},
        {"kestrowe-dlss-features-v2 2560 1440 2\n1920 1080 2 0 5\n", std::nullopt},                   // one key short
        {"kestrowe-dlss-features-v2 2560 1440 1\n1920 1080 6 0 5\n", std::nullopt},                   // quality 6
        {"kestrowe-dlss-features-v2 2560 1440 2\n1920 1080 2 0 5\n1920 1080 2 2 5\n", std::nullopt},  // srgb 2
        {"kestrowe-dlss-features-v2 2560 1440 1\n1920 1080 2 0 256\n", std::nullopt},
        {"kestrowe-dlss-features-v2 2560 1440 1\n0 1080 2 0 5\n", std::nullopt},
        {"kestrowe-dlss-features-v2 2560 1440 1\n4294967296 1080 2 0 5\n", std::nullopt},
        {"kestrowe-dlss-features-v2 2560 1440 1\n1920 1080 2 x 5\n", std::nullopt},
        {"kestrowe-dlss-features-v3 2560 1440 1\n1920 1080 2 0 5\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parse(c.text), c.record) << c.text;
    }
    // Eight keys are the most a record may hold. Both texts carry as many keys as they announce,
    // so the ninth is refused for the limit and not for a wrong count.
    EXPECT_TRUE(Parse("kestrowe-dlss-features-v2 1 1 8" + Keys(8)).has_value());
    EXPECT_FALSE(Parse("kestrowe-dlss-features-v2 1 1 9" + Keys(9)).has_value());
}

TEST(DlssFeatureRecordTest, OnlyKeysOfTheCurrentQualityPresetAndWindowSizeArePrepared) {
    using Frelk::Wexor::DlssModel;
    using Frelk::Wexor::UpscalerQuality;
    // The first two keys differ only in the last value, 5 against 11, so choosing between them
    // shows the effect of the model. The third has another quality, and there CNN selects 6
    // instead of 5: the preset depends on quality and model together.
    const DlssFeatureRecord record{{{1920, 1080, 2, 0, 5}, {1920, 1080, 2, 0, 11}, {1280, 720, 5, 0, 6}}, 2560, 1440};
    const auto prepared = [&](const Frelk::Wexor::GraphicsSettings& settings, std::uint32_t width) {
        return Frelk::RecordedDlssKeysToPrepare(record, settings, width, 1440);
    };
    EXPECT_EQ(prepared(DlssSettings(UpscalerQuality::Quality, DlssModel::CNN), 2560),
              (std::vector<NriDlssFeatureKey>{{1920, 1080, 2, 0, 5}}));
    EXPECT_EQ(prepared(DlssSettings(UpscalerQuality::Quality, DlssModel::Transformer), 2560),
              (std::vector<NriDlssFeatureKey>{{1920, 1080, 2, 0, 11}}));
    EXPECT_EQ(prepared(DlssSettings(UpscalerQuality::UltraPerformance, DlssModel::CNN), 2560),
              (std::vector<NriDlssFeatureKey>{{1280, 720, 5, 0, 6}}));
    // Another window size, another provider, another mode: nothing.
    EXPECT_TRUE(prepared(DlssSettings(UpscalerQuality::Quality, DlssModel::CNN), 1920).empty());
    Frelk::Wexor::GraphicsSettings fsr = DlssSettings(UpscalerQuality::Quality, DlssModel::CNN);
    fsr.AA.Upscaler.Provider = Frelk::Wexor::UpscalerProvider::FSR;
    EXPECT_TRUE(prepared(fsr, 2560).empty());
    Frelk::Wexor::GraphicsSettings taa = DlssSettings(UpscalerQuality::Quality, DlssModel::CNN);
    taa.AA.Mode = Frelk::Wexor::AntiAliasingMode::TAA;
    EXPECT_TRUE(prepared(taa, 2560).empty());
}

// Each successful load allows one call of TakeKeysToPrepare, whether or not that call finds a
// matching key. Loading again renews it.
TEST(DlssFeatureRecordTest, ALoadedRecordIsTriedOnceAndOnlyWhenDlssIsAvailable) {
    const vuri_test::TempDir folder;
    const std::filesystem::path path = folder.Path() / "dlss_feature.txt";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // keeper loads it.
    std::ofstream(path) << "kestrowe-dlss-feature-v1 1920 1080 2 0 5 2560 1440\n";
    const auto settings = DlssSettings(Frelk::Wexor::UpscalerQuality::Quality, Frelk::Wexor::DlssModel::CNN);

    DlssFeatureRecordKeeper keeper;
    keeper.Load(path, false);
    EXPECT_FALSE(keeper.Record().has_value());
    EXPECT_TRUE(keeper.TakeKeysToPrepare(settings, 2560, 1440).empty());

    keeper.Load(path, true);
    EXPECT_EQ(keeper.TakeKeysToPrepare(settings, 2560, 1440).size(), 1u);
    EXPECT_TRUE(keeper.TakeKeysToPrepare(settings, 2560, 1440).empty());
    // A window of another size spends the one try as well.
    keeper.Load(path, true);
    EXPECT_TRUE(keeper.TakeKeysToPrepare(settings, 1920, 1080).empty());
    EXPECT_TRUE(keeper.TakeKeysToPrepare(settings, 2560, 1440).empty());

    // A load that finds no file leaves no record, even in a keeper that loaded one before.
    keeper.Load(folder.Path() / "missing.txt", true);
    EXPECT_FALSE(keeper.Record().has_value());
}

// Store takes a generation number with the live keys and window size. It skips a generation it has
// already seen, then compares keys and size with the record, and returns true only when it wrote
// the file.
TEST(DlssFeatureRecordTest, TheFileIsRewrittenOncePerChangeOfTheLiveFeaturesInVersionTwo) {
    const vuri_test::TempDir folder;
    const std::filesystem::path path = folder.Path() / "cache" / "dlss_feature.txt";
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "kestrowe-dlss-feature-v1 1920 1080 2 0 5 2560 1440\n";
    DlssFeatureRecordKeeper keeper;
    keeper.Load(path, true);
    const std::vector<NriDlssFeatureKey> recorded{{1920, 1080, 2, 0, 5}};
    const std::vector<NriDlssFeatureKey> both{{1280, 720, 2, 0, 5}, {1920, 1080, 2, 0, 5}};

    // Equal contents count as unchanged although the file is still in version 1, so the format
    // alone does not cause a rewrite.
    EXPECT_FALSE(keeper.Store(path, 1, recorded, 2560, 1440));  // the live features are the record
    EXPECT_FALSE(keeper.Store(path, 2, {}, 2560, 1440));        // none live: the file stays
    EXPECT_TRUE(keeper.Store(path, 3, both, 2560, 1440));
    EXPECT_EQ(ReadText(path), "kestrowe-dlss-features-v2 2560 1440 2\n1280 720 2 0 5\n1920 1080 2 0 5\n");
    // With the file removed, a write by the next call would show as a new file. That call passes
    // different keys, so only the repeated generation 3 can hold it back.
    std::filesystem::remove(path);
    EXPECT_FALSE(keeper.Store(path, 3, recorded, 2560, 1440));  // same generation: not looked at
    EXPECT_FALSE(std::filesystem::exists(path));
    // The keys equal those last stored; the window going from 2560x1440 to 1920x1080 is enough to
    // write again.
    EXPECT_TRUE(keeper.Store(path, 4, both, 1920, 1080));  // a new window size
    EXPECT_EQ(ReadText(path), "kestrowe-dlss-features-v2 1920 1080 2\n1280 720 2 0 5\n1920 1080 2 0 5\n");
    // No cache directory: the record follows the features, nothing is written.
    EXPECT_FALSE(keeper.Store({}, 5, recorded, 1920, 1080));
    // The record now holds the single key although Store returned false, so false does not mean
    // that the keeper's state stayed the same.
    EXPECT_EQ(keeper.Record(), (DlssFeatureRecord{recorded, 1920, 1080}));
}

}  // namespace
