// The user preset library: name rules, saving and matching, and the "GraphicsPresets" block both ways.
#include "frelk/wexor/settings/presets/GraphicsPresetLibrary.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"
#include "frelk/wexor/settings/service/GraphicsSettingsService.h"
#include "tests/frelk/wexor/settings/support/SettingsDocuments.h"
#include "tests/vuri/support/TempDir.h"
#include "vuri/config/Config.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;
using Lines = std::vector<std::string>;
using NameError = GraphicsPresetNameError;

// Compared with readOnlyReason in full, so rewording the text in the library means changing it
// here. The messages for such a block name the exact cause instead.
constexpr const char* kUnreadable = "The graphics presets in the configuration file could not be read.";
// Used twice: alone as the read-only reason, and behind a "GraphicsPresets: " prefix as the
// message.
constexpr const char* kNewer = "The graphics presets were saved by a newer version of KesTrowe.";

// The count is of parts, not of bytes: a three-byte character repeated 13 times gives 39 bytes.
std::string Repeated(const std::string& part, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += part;
    return text;
}

// Keeps the library's order, so comparing the result also checks where a preset was inserted or
// replaced.
Lines Names(const GraphicsPresetLibrary& library) {
    Lines names;
    for (const UserGraphicsPreset& preset : library.presets)
        names.push_back(preset.name);
    return names;
}

// Preserved presets live in a list of their own: they are written back on saving but cannot be
// found, matched or removed as user presets.
Lines PreservedNames(const GraphicsPresetLibrary& library) {
    Lines names;
    for (const GraphicsPresetLibrary::PreservedPreset& preset : library.preserved)
        names.push_back(preset.name);
    return names;
}

// Text that can be compared in one step, covering every member the serializer writes.
std::string Written(const GraphicsSettings& settings) {
    return SerializeGraphicsSettings(settings).dump();
}

// Settings whose host-owned options all differ from the defaults, with a look of their own.
GraphicsSettings Look(float renderScale) {
    GraphicsSettings settings;
    settings.Preset = GraphicsPreset::Custom;
    // This value sets one look apart from another in the tests; two calls with the same number
    // give the same look.
    settings.RenderScale = renderScale;
    settings.Effects.AO.Mode = AmbientOcclusionMode::GTAO;
    // From here on the options are host-owned. A saved preset must not carry them, and matching
    // must ignore them.
    settings.Window.Mode = WindowMode::Borderless;
    settings.Output = {2560, 1440, 144};
    settings.Presentation.VSync = false;
    settings.TexturePacks.Vavare.LoadDirectory = "packs";
    settings.Grass.Sources.resize(2);
    settings.Grass.Masks.resize(1);
    settings.GrassSavedPreset.Quality = GrassQuality::High;
    settings.Effects.Reflections.Materials.resize(1);
    return settings;
}

TEST(GraphicsPresetLibraryTest, NamesAreTrimmedAndChecked) {
    struct NameCase {
        std::string name;
        NameError error;
        std::string normalised;
    };
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    // The limit of 40 applies to bytes after trimming: 40 letters between a space and a tab pass,
    // and 14 three-byte characters make 42 bytes and fail. Reserved names are compared as whole
    // names without regard to letter case, so "Toony" passes. A tab is trimmed at the ends but
    // refused inside, and a vertical tab is not trimmed at all.
    const std::vector<NameCase> cases = {
        {"  Night  ", NameError::None, "Night"},
        {"\tNight\t", NameError::None, "Night"},
        {" \t My  Preset \t", NameError::None, "My  Preset"},
        {"\xC2\xA0Night", NameError::None, "\xC2\xA0Night"},  // only spaces and tabs are trimmed
        {"", NameError::Empty, ""},
        {" \t ", NameError::Empty, ""},
        {Repeated("a", 40), NameError::None, Repeated("a", 40)},
        {" " + Repeated("a", 40) + "\t", NameError::None, Repeated("a", 40)},
        {Repeated("a", 41), NameError::TooLong, Repeated("a", 41)},
        {Repeated(euro, 13), NameError::None, Repeated(euro, 13)},
        {Repeated(euro, 14), NameError::TooLong, Repeated(euro, 14)},  // 14 characters, 42 bytes
        {"a##b", NameError::InvalidCharacter, "a##b"},
        {"a#b#", NameError::None, "a#b#"},
        {"a\tb", NameError::InvalidCharacter, "a\tb"},
        {"a\nb", NameError::InvalidCharacter, "a\nb"},
        {"\vNight", NameError::InvalidCharacter, "\vNight"},
        {"a\x7F", NameError::InvalidCharacter, "a\x7F"},
        {"TOON", NameError::Reserved, "TOON"},
        {" custom ", NameError::Reserved, "custom"},
        {"Authentic", NameError::Reserved, "Authentic"},
        {"eNhAnCeD", NameError::Reserved, "eNhAnCeD"},
        {"Toony", NameError::None, "Toony"},
        {"Custom look", NameError::None, "Custom look"},
    };
    for (const NameCase& c : cases) {
        // Written as escaped ASCII, with broken UTF-8 replaced, so that control characters in a
        // name neither spoil the trace nor make dump throw.
        SCOPED_TRACE(json(c.name).dump(-1, ' ', true, json::error_handler_t::replace));
        // The trimmed form is expected for refused names too: " custom " gives "custom" and is
        // still reserved.
        EXPECT_EQ(GraphicsPresetLibrary::NormalizeName(c.name), c.normalised);
        // Validation gets the raw name and does its own trimming, so callers need not normalise
        // first.
        EXPECT_EQ(GraphicsPresetLibrary::ValidateName(c.name), c.error);
    }
}

TEST(GraphicsPresetLibraryTest, NameErrorTexts) {
    // The last entry is no declared enumerator and shows that an unexpected value still gets a
    // text. The other texts also appear in the messages for presets skipped while reading.
    const std::vector<std::pair<NameError, std::string>> texts = {
        {NameError::None, ""},
        {NameError::Empty, "Enter a preset name."},
        {NameError::TooLong, "The name is longer than 40 characters."},
        {NameError::InvalidCharacter, "The name contains a control character or \"##\"."},
        {NameError::Reserved, "Built-in presets cannot be changed: choose another name."},
        {static_cast<NameError>(9), "Invalid preset name."},
    };
    for (const auto& [error, text] : texts)
        EXPECT_EQ(GraphicsPresetLibrary::DescribeNameError(error), text);
}

TEST(GraphicsPresetLibraryTest, SaveReplacesInPlaceAndKeepsOnlyTheLook) {
    GraphicsPresetLibrary library;
    library.Save("  Night ", Look(1.5f));
    library.Save("Day", GraphicsSettings{});
    library.Save("\xC3\x89t\xC3\xA9", GraphicsSettings{});
    EXPECT_EQ(Names(library), (Lines{"Night", "Day", "\xC3\x89t\xC3\xA9"}));

    // Lookup trims the name and ignores letter case, as saving does, so this finds "Night".
    const UserGraphicsPreset* night = library.Find("NIGHT\t");
    ASSERT_NE(night, nullptr);
    // What saving should leave: the look as given, with the host-owned options taken from default
    // settings.
    GraphicsSettings expected = GraphicsSettingsService::KeepHostOwnedSettings(Look(1.5f), GraphicsSettings{});
    EXPECT_EQ(Written(night->settings), Written(expected));
    // Saved from default settings, which name another preset, it is stored as Custom all the same.
    EXPECT_EQ(library.Find("Day")->settings.Preset, GraphicsPreset::Custom);
    // Only A-Z fold: the two-byte capital stays apart from its small letter.
    EXPECT_EQ(library.Find("\xC3\xA9t\xC3\xA9"), nullptr);
    // Only the middle "t" differs in case here, and that one does fold, so the preset is found.
    EXPECT_NE(library.Find("\xC3\x89T\xC3\xA9"), nullptr);

    // The name matches an existing preset, so that one is replaced: it keeps its place at the
    // front and takes on the new spelling.
    library.Save("night", Look(2.0f));
    EXPECT_EQ(Names(library), (Lines{"night", "Day", "\xC3\x89t\xC3\xA9"}));
    EXPECT_EQ(library.Find("Night")->settings.RenderScale, 2.0f);

    EXPECT_TRUE(library.Remove(" NIGHT"));
    // The first call removed the preset, so the second finds nothing and says so.
    EXPECT_FALSE(library.Remove("night"));
    EXPECT_EQ(Names(library), (Lines{"Day", "\xC3\x89t\xC3\xA9"}));
}

TEST(GraphicsPresetLibraryTest, SavingOverAPreservedPresetReplacesIt) {
    GraphicsPresetLibrary library;
    // Each preserved entry holds its name and its settings as JSON text, not as decoded settings.
    library.preserved = {{"Dawn", "{}"}, {"Dusk", "{}"}};
    EXPECT_EQ(library.Find("Dawn"), nullptr);  // never offered
    EXPECT_FALSE(library.Remove("Dusk"));
    // Drops the preserved "Dawn" despite the different case. If both stayed, the name would be
    // written twice and the next read would meet a duplicate.
    library.Save("DAWN", GraphicsSettings{});
    EXPECT_EQ(Names(library), Lines{"DAWN"});
    EXPECT_EQ(PreservedNames(library), Lines{"Dusk"});
}

TEST(GraphicsPresetLibraryTest, MatchComparesTheLookOnly) {
    GraphicsPresetLibrary library;
    EXPECT_EQ(library.Match(Look(1.5f)), nullptr);
    library.Save("Wide", Look(1.25f));
    library.Save("Night", Look(1.5f));
    // Has the same look as "Night"; the match below has to be the earlier of the two.
    library.Save("Also night", Look(1.5f));

    GraphicsSettings current = Look(1.5f);
    // This and the next two changes touch host-owned options only, so the match must survive them.
    current.Output = {1920, 1080, 60};
    current.Grass.Sources.clear();
    current.GrassSavedPreset.Quality = GrassQuality::Low;
    ASSERT_NE(library.Match(current), nullptr);
    EXPECT_EQ(library.Match(current)->name, "Night");

    // The preset name is part of the comparison: settings that name Enhanced match no saved
    // preset, even with every other value equal.
    current.Preset = GraphicsPreset::Enhanced;
    EXPECT_EQ(library.Match(current), nullptr);
    current.Preset = GraphicsPreset::Custom;
    // One differing value of the look is enough to lose the match.
    current.Camera.FovMultiplier = 1.1f;
    EXPECT_EQ(library.Match(current), nullptr);
}

TEST(GraphicsPresetLibraryTest, SerializeLeavesOutTheHostOwnedMembers) {
    // An empty library still writes both members. The keys come out in alphabetical order, which
    // is how nlohmann::json stores objects.
    EXPECT_EQ(GraphicsPresetLibrary{}.Serialize().dump(), R"({"Presets":[],"SchemaVersion":1})");

    GraphicsPresetLibrary library;
    library.Save("Night", Look(1.5f));
    const json block = library.Serialize();
    EXPECT_EQ(block.at("/Presets/0/Name"_json_pointer), "Night");
    const std::string graphics = "/Presets/0/Graphics";
    // The paths are JSON pointers inside a settings document, so each is appended to the pointer
    // of the preset's own document.
    for (std::string_view path : kHostOwnedPaths)
        EXPECT_FALSE(block.contains(json::json_pointer(graphics + std::string(path)))) << path;
    // Members next to the host-owned ones must stay: removing the grass sources must not take the
    // whole grass object along.
    for (const char* kept : {"/Grass/Quality", "/Effects/Reflections/Mode", "/RenderScale", "/SchemaVersion"})
        EXPECT_TRUE(block.contains(json::json_pointer(graphics + kept))) << kept;
    EXPECT_EQ(block.at(json::json_pointer(graphics + "/Preset")), "Custom");
}

// The generated block: one preset of each kind the reader meets, named after what happens to it.
TEST(GraphicsPresetLibraryTest, ReadsTheGeneratedBlock) {
    const json stored = Testing::ReadSettingsFixture("config/presets.json").at("GraphicsPresets");
    Lines messages;
    const GraphicsPresetLibrary library = GraphicsPresetLibrary::Deserialize(stored, &messages);
    // The order of the messages is checked as well. Duplicates are found without regard to letter
    // case, and the earlier "Night" stays. One bad value does not cost "Dusk" its place: the value
    // falls back to its default and the preset is still offered.
    EXPECT_EQ(messages, (Lines{
                            R"(GraphicsPresets: skipped duplicate preset "NIGHT")",
                            R"(GraphicsPresets: preset "Dawn" was saved by a newer version; kept, not offered)",
                            R"(GraphicsPresets: preset "Field" could not be read; kept, not offered)",
                            R"(GraphicsPresets: skipped preset "Toon": Built-in presets cannot be changed: )"
                            R"(choose another name.)",
                            R"(GraphicsPresets: skipped preset "Bare": no settings)",
                            R"(GraphicsPresets "Dusk" Graphics.RenderScale: invalid value restored from defaults)",
                        }));
    EXPECT_EQ(library.readOnlyReason, "");
    EXPECT_EQ(Names(library), (Lines{"Night", "Dusk"}));
    EXPECT_EQ(library.presets[0].settings.FrameRate.Mode, FrameRateMode::Interpolated2x);
    EXPECT_EQ(library.presets[0].settings.Camera.FovMultiplier, 1.1f);
    EXPECT_EQ(PreservedNames(library), (Lines{"Dawn", "Field"}));

    // Written back: the user presets first, then the preserved ones with the very values read.
    const json written = library.Serialize();
    // Two user presets and two preserved ones; the skipped entries are not written back.
    ASSERT_EQ(written.at("Presets").size(), 4u);
    EXPECT_EQ(written.at("/Presets/2/Name"_json_pointer), "Dawn");
    // The newer document has to come back unchanged, since this version cannot tell what its
    // values mean.
    EXPECT_EQ(written.at("/Presets/2/Graphics"_json_pointer), stored.at("/Presets/2/Graphics"_json_pointer));
    EXPECT_EQ(written.at("/Presets/3/Name"_json_pointer), "Field");
    EXPECT_EQ(written.at("/Presets/3/Graphics"_json_pointer), stored.at("/Presets/3/Graphics"_json_pointer));
    // A number where an object belongs is kept as it is, not repaired.
    EXPECT_EQ(written.at("/Presets/3/Graphics/Grass"_json_pointer), 3);

    Lines again;
    const GraphicsPresetLibrary reread = GraphicsPresetLibrary::Deserialize(written, &again);
    // Only the two preserved presets are reported again. The skipped entries are gone, and the
    // value replaced in "Dusk" was written back as a valid one.
    EXPECT_EQ(again, (Lines{
                         R"(GraphicsPresets: preset "Dawn" was saved by a newer version; kept, not offered)",
                         R"(GraphicsPresets: preset "Field" could not be read; kept, not offered)",
                     }));
    // Reading and writing once more changes nothing, so repeated saving does not alter the block.
    EXPECT_EQ(reread.Serialize(), written);
    GraphicsPresetLibrary::Deserialize(stored, nullptr);  // messages are optional
}

TEST(GraphicsPresetLibraryTest, BlocksThatCannotBeReadLeaveTheLibraryReadOnly) {
    // A preset that reads without trouble, so a refusal in the table is due to the block around
    // it.
    const json night = {{"Name", "Night"}, {"Graphics", Testing::CurrentGraphicsDocument()}};
    struct BlockCase {
        const char* name;
        json block;
        Lines messages;
        std::string readOnlyReason;
        std::size_t presets;
    };
    // A null block or null list counts as an empty, writable library. The version must be a whole,
    // non-negative number: "1", -1 and 1.0 are treated as missing. Bad entries in a readable block
    // are skipped and do not make the library read-only. Lists are spelled with json::array
    // because nlohmann turns a braced list of string-first pairs into an object.
    const std::vector<BlockCase> cases = {
        {"null", nullptr, {}, "", 0},
        {"number", 3, {"GraphicsPresets is not an object"}, kUnreadable, 0},
        {"array", json::array({night}), {"GraphicsPresets is not an object"}, kUnreadable, 0},
        {"no version",
         {{"Presets", json::array({night})}},
         {"GraphicsPresets.SchemaVersion is missing"},
         kUnreadable,
         0},
        {"version as text",
         {{"Presets", json::array({night})}, {"SchemaVersion", "1"}},
         {"GraphicsPresets.SchemaVersion is missing"},
         kUnreadable,
         0},
        {"negative version",
         {{"Presets", json::array({night})}, {"SchemaVersion", -1}},
         {"GraphicsPresets.SchemaVersion is missing"},
         kUnreadable,
         0},
        {"fractional version",
         {{"Presets", json::array({night})}, {"SchemaVersion", 1.0}},
         {"GraphicsPresets.SchemaVersion is missing"},
         kUnreadable,
         0},
        {"newer version",
         {{"Presets", json::array({night})}, {"SchemaVersion", 2}},
         {std::string("GraphicsPresets: ") + kNewer},
         kNewer,
         0},
        {"no list", {{"SchemaVersion", 1}}, {"GraphicsPresets.Presets is not a list"}, kUnreadable, 0},
        {"object list",
         {{"Presets", json::object()}, {"SchemaVersion", 1}},
         {"GraphicsPresets.Presets is not a list"},
         kUnreadable,
         0},
        {"null list", {{"Presets", nullptr}, {"SchemaVersion", 1}}, {}, "", 0},
        {"signed version", {{"Presets", json::array({night})}, {"SchemaVersion", json(std::int64_t{1})}}, {}, "", 1},
        {"unnamed entries",
         {{"Presets", json::array({3, {{"Name", 5}, {"Graphics", json::object()}}})}, {"SchemaVersion", 1}},
         {R"(GraphicsPresets: skipped preset "": Enter a preset name.)",
          R"(GraphicsPresets: skipped preset "": Enter a preset name.)"},
         "",
         0},
        {"invalid name",
         {{"Presets", json::array({{{"Name", "a##b"}, {"Graphics", json::object()}}})}, {"SchemaVersion", 1}},
         {R"(GraphicsPresets: skipped preset "a##b": The name contains a control character or "##".)"},
         "",
         0},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        Lines messages;
        const GraphicsPresetLibrary library = GraphicsPresetLibrary::Deserialize(c.block, &messages);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(library.readOnlyReason, c.readOnlyReason);
        EXPECT_EQ(library.presets.size(), c.presets);
        // The presets of a block that cannot be read are not carried over as preserved ones
        // either, so saving such a library would not bring them back.
        EXPECT_TRUE(library.preserved.empty());
    }
}

// Host-owned members are completed when missing or null and dropped when stored; a null parent is
// created, so such a preset is still offered.
TEST(GraphicsPresetLibraryTest, StoredHostOwnedMembersNeverReachThePreset) {
    json graphics = Testing::CurrentGraphicsDocument();
    // Stored sizes like this are to be dropped: the 3840 must not appear, and the width read back
    // is the default 1280.
    graphics["Output"] = {{"Width", 3840}, {"Height", 2160}, {"RefreshRate", 120}};
    graphics["Presentation"] = nullptr;
    graphics["Effects"]["Reflections"]["Materials"] = nullptr;
    graphics.erase("GrassSavedPreset");
    // Copies the document as it stands, so the later change to graphics does not reach this block.
    const json block = {{"Presets", json::array({{{"Name", "Night"}, {"Graphics", graphics}}})}, {"SchemaVersion", 1}};
    Lines messages;
    const GraphicsPresetLibrary library = GraphicsPresetLibrary::Deserialize(block, &messages);
    // Completing or dropping host-owned members is normal when reading a preset and gives no
    // message.
    EXPECT_EQ(messages, Lines{});
    ASSERT_EQ(library.presets.size(), 1u);
    EXPECT_EQ(library.presets[0].settings.Output.Width, 1280u);

    // Grass holds host-owned members as well as parts of the look. Left null it would stop the
    // preset from being read, and the preset would end up in the preserved list.
    graphics["Grass"] = nullptr;
    const GraphicsPresetLibrary nullGrass = GraphicsPresetLibrary::Deserialize(
        {{"Presets", json::array({{{"Name", "Night"}, {"Graphics", graphics}}})}, {"SchemaVersion", 1}}, &messages);
    EXPECT_EQ(nullGrass.presets.size(), 1u);
    EXPECT_TRUE(nullGrass.preserved.empty());
}

// The path a block really takes: stored in the engine configuration file, which keeps no empty arrays,
// and read back by a new configuration object. Every preset comes back, and an empty library stays
// writable.
TEST(GraphicsPresetLibraryTest, BlockStoredInTheConfigurationReadsBack) {
    const auto storeAndReload = [](const json& block) {
        const vuri_test::TempDir folder;
        const std::string path = folder.File("settings.json");
        {
            // The block scope destroys this object before the file is opened again, so the second
            // one can only know what was written to disk.
            Vuri::Config config(path);
            // An ASSERT would not compile in this lambda, as it returns without a value where a
            // JSON value is expected.
            EXPECT_TRUE(config.SetBlock("GraphicsPresets", block));
        }
        Vuri::Config reloaded(path);
        // Returned by value, so the result outlives both the configuration object and the
        // temporary folder.
        return reloaded.GetNestedJson().at("GraphicsPresets");
    };

    // A library as read, so that its settings are already normalised like every preset read back.
    GraphicsPresetLibrary saved;
    saved.Save("Night", Look(1.5f));
    saved.Save("Day", GraphicsSettings{});
    // The empty array inside is a member the file will not keep, so only the name of this preset
    // is compared after reloading.
    saved.preserved = {{"Dawn", R"({"SchemaVersion":16,"Unknown":[]})"}};
    const GraphicsPresetLibrary library = GraphicsPresetLibrary::Deserialize(saved.Serialize(), nullptr);
    Lines messages;
    const GraphicsPresetLibrary reread =
        GraphicsPresetLibrary::Deserialize(storeAndReload(library.Serialize()), &messages);
    EXPECT_EQ(messages, Lines{R"(GraphicsPresets: preset "Dawn" was saved by a newer version; kept, not offered)"});
    EXPECT_EQ(reread.readOnlyReason, "");
    ASSERT_EQ(Names(reread), (Lines{"Night", "Day"}));
    // A plain truth check prints only the index on failure, not two complete settings documents.
    for (std::size_t i = 0; i < reread.presets.size(); ++i)
        EXPECT_TRUE(Written(reread.presets[i].settings) == Written(library.presets[i].settings)) << i;
    EXPECT_EQ(PreservedNames(reread), Lines{"Dawn"});

    messages.clear();
    // A block with no Presets member at all counts as unreadable, as the "no list" case shows. An
    // empty library therefore has to come back from the file in a form the reader accepts, or the
    // user could save no first preset.
    const GraphicsPresetLibrary empty =
        GraphicsPresetLibrary::Deserialize(storeAndReload(GraphicsPresetLibrary{}.Serialize()), &messages);
    EXPECT_EQ(messages, Lines{});
    EXPECT_EQ(empty.readOnlyReason, "");
    EXPECT_TRUE(empty.presets.empty());
}

}  // namespace
}  // namespace Frelk::Wexor
