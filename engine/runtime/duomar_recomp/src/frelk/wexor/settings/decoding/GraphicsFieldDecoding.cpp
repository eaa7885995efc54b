// Reading the "Graphics" object field by field, in table order, with the migrations of older schemas
// where each takes effect.

#include "GraphicsFieldDecoding.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "EffectsFieldDecoding.h"
#include "GrassSettingsDecoding.h"
#include "SettingsFieldReaders.h"
#include "frelk/wexor/settings/json/GrassSettingsJson.h"
#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"
#include "frelk/wexor/settings/json/SettingsNames.h"
#include "frelk/wexor/settings/grass/TitleGrassRuleDefaults.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;

// Below this schema the saved grass preset is not looked up in the block at all.
constexpr std::uint32_t kFirstSchemaWithSavedGrass = 7;
constexpr std::uint32_t kFirstSchemaWithTexturePacks = 8;
// Schema 8 lies between the two texture limits: it has the pack switches but not the folders.
constexpr std::uint32_t kFirstSchemaWithTextureFolders = 9;
constexpr WhenAbsent kChanged = WhenAbsent::MarkChanged;
constexpr WhenAbsent kSilent = WhenAbsent::Silent;

// The mode, the TAA values and the upscaler values are read independently of each other, so the
// settings of a technique that is not selected are preserved too.
void DecodeAntiAliasing(const SettingsObjectReader& aa, AntiAliasingSettings& settings) {
    aa.Enum("Mode", settings.Mode, kAaNames);
    aa.Scalar("MsaaSamples", settings.MsaaSamples);
    if (const std::optional<SettingsObjectReader> taa = aa.Child("TAA")) {
        taa->Scalars<float>({{"HistoryWeight", &settings.TAA.HistoryWeight},
                             {"ClampExpansion", &settings.TAA.ClampExpansion},
                             {"Sharpness", &settings.TAA.Sharpness}});
    }
    if (const std::optional<SettingsObjectReader> upscaler = aa.Child("Upscaler")) {
        upscaler->Enum("Provider", settings.Upscaler.Provider, kUpscalerProviderNames);
        upscaler->Enum("Quality", settings.Upscaler.Quality, kUpscalerQualityNames);
        upscaler->Scalar("Sharpness", settings.Upscaler.Sharpness);
        // Optional with the change mark: a block without this key can be completed without the
        // missing key being treated as a bad value.
        upscaler->EnumIfPresent("DlssModel", settings.Upscaler.DlssModel, kDlssModelNames, kChanged);
    }
}

// Each nested object is looked up separately, so a missing one costs only its own group: the
// fields of that group keep their starting values and reading goes on with the next.
void DecodeDisplay(const SettingsObjectReader& graphics, GraphicsSettings& settings) {
    graphics.Enum("Preset", settings.Preset, kPresetNames);
    if (const std::optional<SettingsObjectReader> window = graphics.Child("Window")) {
        window->Enum("Mode", settings.Window.Mode, kWindowNames);
        window->Scalar("Display", settings.Window.Display);
    }
    if (const std::optional<SettingsObjectReader> output = graphics.Child("Output")) {
        output->Scalars<std::uint32_t>({{"Width", &settings.Output.Width},
                                        {"Height", &settings.Output.Height},
                                        {"RefreshRate", &settings.Output.RefreshRate}});
    }
    graphics.Scalar("RenderScale", settings.RenderScale);
    if (const std::optional<SettingsObjectReader> aa = graphics.Child("AA")) DecodeAntiAliasing(*aa, settings.AA);
    // "Fixed60", the older name of Interpolated2x, is an entry of the table.
    if (const std::optional<SettingsObjectReader> frameRate = graphics.Child("FrameRate")) {
        frameRate->Enum("Mode", settings.FrameRate.Mode, kFrameRateNames);
    }
    if (const std::optional<SettingsObjectReader> presentation = graphics.Child("Presentation")) {
        presentation->Scalar("VSync", settings.Presentation.VSync);
    }
    if (const std::optional<SettingsObjectReader> camera = graphics.Child("Camera")) {
        camera->Scalar("FovMultiplier", settings.Camera.FovMultiplier);
        // Optional and silent, so unlike the upscaler model its absence alone does not mark the
        // result as changed.
        camera->ScalarIfPresent("ExtendedDrawDistance", settings.Camera.ExtendedDrawDistance, kSilent);
    }
}

// Texture packs came with schema 8 and their folders with 9. Older blocks get the settings of their
// time: adaptive memory on, no dumping, no custom textures, the default folders.
void DecodeTexturePacks(const SettingsObjectReader& graphics, std::uint32_t version,
                        VavareTexturePackSettings& vavare) {
    // Comes before the lookup, so a "TexturePacks" object in a block older than schema 8 is
    // ignored. All five fields are assigned, which makes the outcome independent of the starting
    // values.
    if (version < kFirstSchemaWithTexturePacks) {
        vavare.AdaptiveTextureMemory = true;
        vavare.DumpTextures = false;
        vavare.LoadCustomTextures = false;
        vavare.LoadDirectory.clear();
        vavare.DumpDirectory.clear();
        return;
    }
    const std::optional<SettingsObjectReader> packs = graphics.Child("TexturePacks");
    if (!packs) return;
    const std::optional<SettingsObjectReader> reader = packs->Child("Vavare");
    if (!reader) return;
    reader->Scalar("DumpTextures", vavare.DumpTextures);
    reader->Scalar("LoadCustomTextures", vavare.LoadCustomTextures);
    reader->ScalarIfPresent("AdaptiveTextureMemory", vavare.AdaptiveTextureMemory, kSilent);
    if (version >= kFirstSchemaWithTextureFolders) {
        reader->Scalar("LoadDirectory", vavare.LoadDirectory);
        reader->Scalar("DumpDirectory", vavare.DumpDirectory);
    } else {
        // Only schema 8 gets here. Its switches were read above, and any folder keys in the block
        // are passed over.
        vavare.LoadDirectory.clear();
        vavare.DumpDirectory.clear();
    }
}

// Blocks of an older schema take the title's source and mask rules: each grass block is written out,
// given the title document's rule arrays and read back as a current block. The store's lock is held
// only while the document is copied.
void ReplaceGrassRulesWithTitleDefaults(GraphicsSettingsLoadResult& result) {
    const std::optional<json> title = CopyTitleGrassRuleDefaults();
    if (!title) return;
    const auto titleRules = [&](std::string_view key) {
        const json* rules = FindMember(*title, key);
        // A key the title does not have yields an empty array, so the block's old rules for that
        // key are still replaced instead of surviving next to the title's.
        return rules != nullptr ? *rules : json::array();
    };
    GraphicsSettings& settings = result.Settings;
    const std::array<std::pair<InteractiveGrassSettings*, std::string_view>, 2> blocks{{
        {&settings.Grass, "Graphics.Grass"},
        {&settings.GrassSavedPreset, "Graphics.GrassSavedPreset"},
    }};
    for (const auto& [block, path] : blocks) {
        // Only the two rule arrays are swapped in this object; the other grass fields make the
        // round trip with the values just decoded.
        json object = SerializeInteractiveGrassSettings(*block);
        object["Sources"] = titleRules("Sources");
        object["Masks"] = titleRules("Masks");
        // Passes the current schema version, not that of the loaded block, because the object was
        // just written in the current form. With the old version, migrations already applied could
        // run a second time.
        DeserializeInteractiveGrassSettings(object, *block, path, kGraphicsSettingsSchemaVersion, result);
    }
    // One entry stands for both blocks and both arrays.
    Correct(result, "Graphics.Grass.Sources", "grass source and mask rules replaced by the title's defaults");
}

// The saved block starts as a copy of the live one just decoded; blocks before schema 7 had none.
void DecodeGrassBlocks(const SettingsObjectReader& graphics, std::uint32_t version,
                       GraphicsSettingsLoadResult& result) {
    GraphicsSettings& settings = result.Settings;
    if (const std::optional<SettingsObjectReader> grass = graphics.Child("Grass")) {
        DeserializeInteractiveGrassSettings(grass->Object(), settings.Grass, grass->Path(), version, result);
    }
    // Copied after the live block is decoded and before the saved one is read. A schema 9 block
    // without "GrassSavedPreset" therefore ends with a saved preset equal to its live grass.
    settings.GrassSavedPreset = settings.Grass;
    if (version >= kFirstSchemaWithSavedGrass) {
        if (const std::optional<SettingsObjectReader> saved = graphics.Child("GrassSavedPreset")) {
            DeserializeInteractiveGrassSettings(saved->Object(), settings.GrassSavedPreset, saved->Path(), version,
                                                result);
        }
    } else {
        Correct(result, "Graphics.GrassSavedPreset", "current grass settings migrated as the saved preset");
    }
    // Tests for inequality, so any version but the current one is affected, not just lower ones.
    // It has to come last, when both blocks have their final values, and it runs even if the block
    // has no "Grass" object.
    if (version != kGraphicsSettingsSchemaVersion) ReplaceGrassRulesWithTitleDefaults(result);
}

}  // namespace

// Decodes into result.Settings, which must hold the starting values on entry, and gathers
// corrections in the same result. The version selects the migrations and is passed down unchanged.
void DecodeGraphicsFields(const json& block, std::uint32_t version, GraphicsSettingsLoadResult& result) {
    const SettingsObjectReader graphics(block, "Graphics", result);
    DecodeDisplay(graphics, result.Settings);
    DecodeTexturePacks(graphics, version, result.Settings.TexturePacks.Vavare);
    DecodeGrassBlocks(graphics, version, result);
    // Without an "Effects" object none of the effect migrations run, and the effect settings stay
    // as they came in.
    if (const std::optional<SettingsObjectReader> effects = graphics.Child("Effects")) {
        DecodeEffectsFields(*effects, version, result.Settings.Effects);
    }
}

}  // namespace Frelk::Wexor
