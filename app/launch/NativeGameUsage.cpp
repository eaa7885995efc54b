/*
 * Assembles the usage text from a table of option strings and writes it to standard error. The
 * text is built on the first request and kept for the rest of the run; printing goes through the
 * same accessor, so both give identical text. The table order is the printed order.
 */
#include "app/launch/NativeGameUsage.h"

#include <cstdio>
#include <string_view>

namespace WexorNativeGame {

namespace {

// Each entry is printed as it stands inside one pair of brackets, so options that must be given
// together share an entry, as the scenario catalog and scenario id do. An entry's own brackets
// mark a part that is optional within it. This is display text only; adding an entry does not make
// the parser accept an option.
constexpr std::string_view kUsageOptions[] = {
    "--ui-profile <wexor|topscreen>",
    "--topscreen-texture-overrides <textures.wxtu>",
    "--topscreen-tavik-animations <vantri_tavik_ext.qar>",
    "--topscreen-ui-atlas-hd <ui_atlas_hd.png>",
    "--topscreen-config <topscreen_ui.json>",
    "--controls-config <wexor_controls.json>",
    "--save-data <directory>",
    "--output <summary.json>",
    "--screenshot <capture.bmp>",
    "--screenshot-sequence",
    "--screenshot-interval <frames>",
    "--screenshot-start-frame <frame>",
    "--extended-diagnostics",
    "--serial-presentation",
    "--gameplay-timing <native30_interpolated|native30_no_interpolation|enhanced60>",
    "--simulation-rate <hz>",
    "--presentation-rate <hz|free>",
    "--disable-visual-interpolation",
    "--profile-a32-blocks",
    "--trace-a32-blocks <trace.jsonl>",
    "--pica-semantic-trace <trace.jsonl>",
    "--pica-parametric-tev",
    "--pica-aot-shader-pack <pack.wxps>",
    "--renderer-cache-directory <directory>",
    "--water-texture-catalog <water_textures.txt>",
    "--scene-light-catalog <scene_lights.json>",
    "--pica-aot-shader-strict",
    "--pica-effective-shader-inventory <inventory.json>",
    "--pica-pipeline-inventory <inventory.json>",
    "--pica-pipeline-manifest <manifest.json>",
    "--pica-pipeline-prewarm",
    "--scenario-catalog <catalog.json> --scenario <id>",
    "--scenario-strict",
    "--scenario-auto-exit",
    "--profile-a32-runtime",
    "--disable-compiled-functions",
    "--disable-typed-gameplay",
    "--disable-manual-compiled-functions",
    "--disable-true-aot-blocks",
    "--disable-whole-aot",
    "--whole-aot-block-budget <blocks>",
    "--disable-opengl-pica-geometry-cache",
    "--enable-mass-aot|--disable-mass-aot",
    "--disable-audio",
    "--audio-pcm-dump <capture.wav>",
    "--load-state <checkpoint.wexorsav> [--load-state-with-settings]",
    "--quick-state <checkpoint.wexorsav>",
    "--save-state <checkpoint.wexorsav> [--save-state-with-settings] --save-state-frame <frame>",
    "--convert-state <new.wexorsav>",
    "--renderer <nri|opengl>",
    "--config <wexor_native_game.json>",
    "--frames <count>",
    "--benchmark-warmup-frames <count>",
    "--throughput-benchmark",
    "--max-seconds <seconds>",
    "--fixed-delta-seconds <seconds>",
    "--input-timeline <timeline.json>",
    "--graphics-settings-schedule <schedule.json>",
    "--width <pixels>",
    "--height <pixels>",
};

std::string BuildUsageText() {
    std::string text = "usage: wexor_native_game [--launch-profile <profile.json>] [overrides]\n";
    // The two required options stand outside the brackets. There is no line feed here because the
    // loop continues the same line; it is added after the last option.
    text += "       wexor_native_game --a32-process-manifest <manifest.json> --resource-root <directory>";
    for (std::string_view option : kUsageOptions) {
        text += " [";
        text += option;
        text += "]";
    }
    text += "\n";
    return text;
}

}  // namespace

const std::string& WexorNativeGameUsageText() {
    // Initialised once, even with concurrent first calls, and the returned reference stays valid
    // until static objects are destroyed at exit.
    static const std::string text = BuildUsageText();
    return text;
}

}  // namespace WexorNativeGame

void PrintWexorNativeGameUsage() {
    const std::string& text = WexorNativeGame::WexorNativeGameUsageText();
    // Written by length and not as a format string, so no character in the text is interpreted.
    std::fwrite(text.data(), 1, text.size(), stderr);
}
