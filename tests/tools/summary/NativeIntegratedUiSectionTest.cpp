// The integrated UI section: its 87 members in their order whatever is absent, each member read from its
// own counter (distinct values, so a key bound to a neighbour's field shows), signed and 32-bit values
// written as such, the ten subsystem and phase calls, and the section over the session's real objects.

#include "tools/summary/NativeIntegratedUiSection.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/launch/WexorNativeGameLaunch.h"
#include "app/window/NativeGuestRefreshStats.h"
#include "app/window/SessionStats.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/topscreen/runtimes/TopScreenTextureOverridePack.h"
#include "game/topscreen/song/TopScreenVelloruTextRuntime.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "game/ui/integrated/OrbinIntegratedUiRuntime.h"
#include "game/ui/render/OrbinUiRastelRenderer.h"
#include "game/ui/render/TopScreenTextureOverrideRuntime.h"
#include "game/ui/render/WexorNativeA32UiTextureProvider.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "tools/summary/NativeA32WindowRuntimeSummary.h"

namespace {

using WexorA32Window::BuildIntegratedUiSection;
using WexorA32Window::NativeIntegratedUiRecords;
using Json = nlohmann::ordered_json;

// The section's members in the order they are built.
const std::vector<std::string> kKeys = {
    "selected_profile",
    "topscreen_profile_active",
    "topscreen_gameplay_composition_observed",
    "backend_profile",
    "matched_entries",
    "topscreen_quest_hook_calls",
    "topscreen_quest_transforms",
    "topscreen_quest_hook_failures",
    "guest_routed_entries",
    "host_routed_entries",
    "state_captures",
    "fields_read",
    "fields_missing",
    "last_guest_entry",
    "calls_by_subsystem",
    "calls_by_phase",
    "observed_states",
    "known_file_select_states",
    "active_file_select_states",
    "selected_slot_known",
    "selected_slot",
    "controller_state_known",
    "controller_state",
    "known_name_entry_states",
    "active_name_entry_states",
    "name_entry_controller_state_known",
    "name_entry_controller_state",
    "name_entry_keyboard_page_known",
    "name_entry_keyboard_page",
    "name_entry_cursor_known",
    "name_entry_cursor_column",
    "name_entry_cursor_row",
    "name_entry_length_known",
    "name_entry_length",
    "name_entry_action_choice_known",
    "name_entry_action_choice",
    "name_entry_confirmation_choice_known",
    "name_entry_confirmation_choice",
    "name_entry_save_commit_timer_known",
    "name_entry_save_commit_timer",
    "shadow_presentation_frames",
    "topscreen_velloru_frames",
    "topscreen_velloru_text_builds",
    "topscreen_velloru_text_releases",
    "topscreen_velloru_primitives",
    "topscreen_velloru_failures",
    "topscreen_velloru_error",
    "shadow_presentation_primitives",
    "topscreen_native_touch_copy_frames",
    "topscreen_native_touch_copy_primitives",
    "topscreen_native_touch_visible_primitives",
    "topscreen_horse_stamina_visible_frames",
    "topscreen_horse_stamina_visible_primitives",
    "version_choice_captures",
    "version_choice_last_selection",
    "version_choice_reveals",
    "native_bottom_frontend_presentation_frames",
    "native_bottom_overlay_frames",
    "native_menu_backdrop_draws_omitted",
    "native_menu_clear_draws_omitted",
    "native_frontend_composition_draws",
    "native_frontend_presentation_active_frames",
    "native_frontend_bottom_transfer_hits",
    "native_frontend_composed_output_hits",
    "renderer_frames",
    "renderer_primitives_drawn",
    "renderer_texture_uploads",
    "renderer_texture_cache_hits",
    "renderer_native_texture_resolves",
    "renderer_native_texture_failures",
    "native_texture_provider_resolves",
    "native_texture_provider_physical_reads",
    "native_texture_provider_translated_guest_reads",
    "native_texture_provider_bytes_read",
    "native_texture_provider_decode_failures",
    "native_texture_provider_override_checks",
    "native_texture_provider_overrides_applied",
    "native_texture_provider_overrides_already_applied",
    "native_texture_provider_override_no_matches",
    "topscreen_texture_override_pack_loaded",
    "hd_font_pack_loaded",
    "hd_font_native_blits",
    "hd_font_style_selections",
    "hd_font_style_choices",
    "hd_font_atlas_rebuilds",
    "hd_font_texture_replacements",
    "topscreen_texture_override_pica",
};

// The position in this list is the index into calls_by_subsystem: the test below stores 1000 + i
// in slot i and expects it under name i. Reordering the names would attach counts to the wrong
// subsystem.
const std::vector<std::string> kSubsystems = {"gameplay_hud", "pause_shell",   "items",       "equipment",
                                              "quest_status", "map",           "system_menu", "file_select",
                                              "name_entry",   "touch_controls"};
// The same rule holds here for calls_by_phase.
const std::vector<std::string> kPhases = {"update", "draw",      "submit", "initialize", "reset",
                                          "input",  "composite", "helper", "action",     "query"};

// Only the top level is listed, in insertion order, which ordered_json keeps. Comparing the result
// with a list therefore checks the names, their number and their order at once.
std::vector<std::string> KeysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back(item.key());
    return keys;
}

TEST(IntegratedUiSectionTest, AbsentSourcesStillWriteEveryMemberAsAFreshSourceWould) {
    const WexorA32Window::NativeA32WindowSummaryInputs nothing;
    // The builder has two forms, one over plain records and one over the session's inputs. Both
    // are run with nothing set and must give the same result.
    for (const Json& ui : {BuildIntegratedUiSection(NativeIntegratedUiRecords{}), BuildIntegratedUiSection(nothing)}) {
        // An assertion is used because the lookups below throw on a missing key, which would hide
        // the list of differences printed here.
        ASSERT_EQ(KeysOf(ui), kKeys);
        EXPECT_EQ(ui.at("selected_profile"), "wexor");
        EXPECT_EQ(ui.at("backend_profile"), "");
        EXPECT_EQ(ui.at("topscreen_velloru_error"), "");
        ASSERT_TRUE(ui.at("version_choice_last_selection").is_number_integer());
        // Having no capture is marked by -1, so this member must be written as signed and is the
        // one number that is not zero.
        EXPECT_EQ(ui.at("version_choice_last_selection").get<std::int64_t>(), -1) << "never captured";
        EXPECT_TRUE(ui.at("topscreen_texture_override_pica").is_null());
        EXPECT_EQ(KeysOf(ui.at("calls_by_subsystem")), kSubsystems);
        EXPECT_EQ(KeysOf(ui.at("calls_by_phase")), kPhases);
        for (const char* nested : {"calls_by_subsystem", "calls_by_phase"}) {
            for (const auto& item : ui.at(nested).items()) {
                EXPECT_TRUE(item.value().is_number_unsigned()) << item.key();
                EXPECT_EQ(item.value(), 0u) << item.key();
            }
        }
        // This sweep covers the flags and numbers that the checks above do not name. Strings, the
        // null member and the two nested objects fall through both branches; they were checked
        // before the loop.
        for (const auto& item : ui.items()) {
            if (item.value().is_boolean()) {
                EXPECT_FALSE(item.value().get<bool>()) << item.key();
            } else if (item.value().is_number()) {
                EXPECT_EQ(item.value().get<std::int64_t>(), item.key() == "version_choice_last_selection" ? -1 : 0)
                    << item.key();
            }
        }
    }
}

// Each source has its own range: the bridge from 101, the runtime from 201, the renderer from 301,
// the provider from 401, then song text, presentation, drain and font counters from 501 to 801. A
// wrong value in a failure thus tells which struct it came from. Fields with no member in the
// section get values from 9001 up.
TEST(IntegratedUiSectionTest, EveryMemberReadsItsOwnField) {
    WexorNativeGame::WexorNativeUiLifecycleStats bridge;
    bridge.topscreen_velloru_frames = 101;
    bridge.topscreen_velloru_primitives = 102;
    bridge.topscreen_velloru_failures = 103;
    // The byte 0xFF cannot occur in valid UTF-8, and by default nlohmann's dump throws on such a
    // string. The expected text further down has it spelled out instead.
    bridge.topscreen_velloru_error = "song \xFF text";
    bridge.matched_entries = 104;
    bridge.guest_routed_entries = 105;
    bridge.host_routed_entries = 106;
    bridge.state_captures = 107;
    bridge.fields_read = 108;
    bridge.fields_missing = 109;
    // The host frame has no member in the section, so 110 must not turn up in any of the values
    // checked below.
    bridge.host_frame = 110;
    // The top bit is set, so the member must hold 2147487744 and not a negative number.
    bridge.last_guest_entry = 0x80001000;
    bridge.shadow_presentation_frames = 111;
    bridge.shadow_presentation_primitives = 112;
    bridge.topscreen_quest_hook_calls = 113;
    bridge.topscreen_quest_transforms = 114;
    bridge.topscreen_quest_hook_failures = 115;
    bridge.topscreen_native_touch_copy_frames = 116;
    bridge.topscreen_native_touch_copy_primitives = 117;
    bridge.topscreen_native_touch_visible_primitives = 118;
    bridge.topscreen_horse_stamina_visible_frames = 119;
    bridge.topscreen_horse_stamina_visible_primitives = 120;
    bridge.version_choice_captures = 121;
    bridge.version_choice_last_selection = 2;
    bridge.version_choice_reveals = 122;
    // Both arrays have ten slots. The different bases, 1000 and 2000, show up a swap of the two
    // arrays, and the index shows up a shifted slot.
    for (std::size_t i = 0; i < 10; ++i) {
        bridge.calls_by_subsystem[i] = 1000 + i;
        bridge.calls_by_phase[i] = 2000 + i;
    }
    wexor::ui::OrbinIntegratedUiStats runtime;
    runtime.observed_states = 201;
    runtime.known_file_select_states = 202;
    runtime.active_file_select_states = 203;
    runtime.selected_slot_known = true;
    // A negative slot shows that the member keeps its sign.
    runtime.selected_slot = -7;
    // The flag is false but 204 is still expected below: a value is written as it stands, and
    // readers have to consult the matching known flag. The flags alternate between true and false
    // so that one bound to its neighbour gives the wrong answer.
    runtime.controller_state_known = false;
    runtime.controller_state = 204;
    runtime.known_name_entry_states = 205;
    runtime.active_name_entry_states = 206;
    runtime.name_entry_controller_state_known = true;
    runtime.name_entry_controller_state = 207;
    runtime.name_entry_keyboard_page_known = false;
    runtime.name_entry_keyboard_page = 208;
    runtime.name_entry_cursor_known = true;
    runtime.name_entry_cursor_column = 209;
    // The smallest 32-bit value must come through as -2147483648. Passing it through an unsigned
    // type on the way would make it a large positive number.
    runtime.name_entry_cursor_row = std::numeric_limits<std::int32_t>::min();
    runtime.name_entry_length_known = false;
    runtime.name_entry_length = 210;
    runtime.name_entry_action_choice_known = true;
    runtime.name_entry_action_choice = 211;
    runtime.name_entry_confirmation_choice_known = false;
    runtime.name_entry_confirmation_choice = 212;
    runtime.name_entry_save_commit_timer_known = true;
    runtime.name_entry_save_commit_timer = 213;
    wexor::ui::OrbinUiRendererStats renderer;
    renderer.frames = 301;
    // Neither this count nor the submitted primitives has a member, but both are close in meaning
    // to ones that do. Reading them by mistake would show 9001 or 9002.
    renderer.non_empty_frames = 9001;
    renderer.primitives_submitted = 9002;
    renderer.primitives_drawn = 302;
    renderer.texture_uploads = 303;
    renderer.texture_cache_hits = 304;
    renderer.native_texture_resolves = 305;
    renderer.native_texture_failures = 306;
    WexorNativeGame::WexorNativeUiTextureProviderStats provider;
    provider.resolves = 401;
    provider.physical_reads = 402;
    provider.translated_guest_reads = 403;
    provider.bytes_read = 404;
    provider.source_reads = 9003;
    provider.decode_failures = 405;
    provider.override_checks = 406;
    provider.overrides_applied = 407;
    provider.overrides_already_applied = 408;
    provider.override_no_matches = 409;
    // The two values are filled by position: text builds first, then text releases.
    const WexorNativeGame::TopScreenVelloruTextStats songText{501, 502};
    WexorA32Window::NativeVisualPresentationCounters presentation;
    // The presentation counters appear under other names. Lookups become
    // native_frontend_presentation_active_frames, transfers found become
    // native_frontend_bottom_transfer_hits, and presentations become
    // native_bottom_frontend_presentation_frames.
    presentation.bottom_lookups = 601;
    presentation.bottom_transfers_found = 602;
    presentation.bottom_presentations = 603;
    presentation.new_top_transfers = 9004;
    WexorA32Window::NativePicaDrainStats drain;
    // These are reported as omitted draws: the backdrop count as
    // native_menu_backdrop_draws_omitted and the canvas initialisations as
    // native_menu_clear_draws_omitted.
    drain.backdrop_draws_suppressed = 701;
    drain.canvas_initialisations_suppressed = 702;
    drain.draws_drained = 9005;
    // The font counters come as name and value pairs, listed here in a different order from the
    // section's, so they have to be matched by name. The count of 1 for the style choices is
    // expected as the boolean true and not as a number.
    const std::array<std::pair<const char*, std::uint64_t>, 5> hdFont = {{{"hd_font_style_selections", 801},
                                                                          {"hd_font_native_blits", 802},
                                                                          {"hd_font_atlas_rebuilds", 803},
                                                                          {"hd_font_texture_replacements", 804},
                                                                          {"hd_font_style_choices", 1}}};
    // The records point at the locals above, so those have to stay alive until the section is
    // built.
    NativeIntegratedUiRecords records;
    records.ui_profile = WexorNativeGame::WexorUiProfile::TopScreen;
    records.topscreen_profile_active = true;
    records.topscreen_gameplay_composition_observed = false;
    records.backend_profile = "orbin-integrated-shadow";
    records.bridge = &bridge;
    records.runtime = &runtime;
    records.renderer = &renderer;
    records.provider = &provider;
    records.song_text = &songText;
    records.presentation = &presentation;
    records.drain = &drain;
    records.hd_font_counters = hdFont;
    records.hd_font_pack_loaded = true;
    records.texture_override_pack_loaded = true;
    const Json ui = BuildIntegratedUiSection(records);
    ASSERT_EQ(KeysOf(ui), kKeys);

    // Three members are expected to be zero although all the sources are filled:
    // native_bottom_overlay_frames, native_frontend_composition_draws and
    // native_frontend_composed_output_hits. None of the counters set above feeds them.
    const std::vector<std::pair<std::string, std::uint64_t>> unsignedValues = {
        {"matched_entries", 104},
        {"topscreen_quest_hook_calls", 113},
        {"topscreen_quest_transforms", 114},
        {"topscreen_quest_hook_failures", 115},
        {"guest_routed_entries", 105},
        {"host_routed_entries", 106},
        {"state_captures", 107},
        {"fields_read", 108},
        {"fields_missing", 109},
        {"last_guest_entry", 0x80001000},
        {"observed_states", 201},
        {"known_file_select_states", 202},
        {"active_file_select_states", 203},
        {"known_name_entry_states", 205},
        {"active_name_entry_states", 206},
        {"shadow_presentation_frames", 111},
        {"topscreen_velloru_frames", 101},
        {"topscreen_velloru_text_builds", 501},
        {"topscreen_velloru_text_releases", 502},
        {"topscreen_velloru_primitives", 102},
        {"topscreen_velloru_failures", 103},
        {"shadow_presentation_primitives", 112},
        {"topscreen_native_touch_copy_frames", 116},
        {"topscreen_native_touch_copy_primitives", 117},
        {"topscreen_native_touch_visible_primitives", 118},
        {"topscreen_horse_stamina_visible_frames", 119},
        {"topscreen_horse_stamina_visible_primitives", 120},
        {"version_choice_captures", 121},
        {"version_choice_reveals", 122},
        {"native_bottom_frontend_presentation_frames", 603},
        {"native_bottom_overlay_frames", 0},
        {"native_menu_backdrop_draws_omitted", 701},
        {"native_menu_clear_draws_omitted", 702},
        {"native_frontend_composition_draws", 0},
        {"native_frontend_presentation_active_frames", 601},
        {"native_frontend_bottom_transfer_hits", 602},
        {"native_frontend_composed_output_hits", 0},
        {"renderer_frames", 301},
        {"renderer_primitives_drawn", 302},
        {"renderer_texture_uploads", 303},
        {"renderer_texture_cache_hits", 304},
        {"renderer_native_texture_resolves", 305},
        {"renderer_native_texture_failures", 306},
        {"native_texture_provider_resolves", 401},
        {"native_texture_provider_physical_reads", 402},
        {"native_texture_provider_translated_guest_reads", 403},
        {"native_texture_provider_bytes_read", 404},
        {"native_texture_provider_decode_failures", 405},
        {"native_texture_provider_override_checks", 406},
        {"native_texture_provider_overrides_applied", 407},
        {"native_texture_provider_overrides_already_applied", 408},
        {"native_texture_provider_override_no_matches", 409},
        {"hd_font_native_blits", 802},
        {"hd_font_style_selections", 801},
        {"hd_font_atlas_rebuilds", 803},
        {"hd_font_texture_replacements", 804},
    };
    for (const auto& [key, value] : unsignedValues) {
        // The type is checked first because get converts between number types, so a value stored
        // as signed or as floating point would pass the comparison on its own.
        ASSERT_TRUE(ui.at(key).is_number_unsigned()) << key;
        EXPECT_EQ(ui.at(key).get<std::uint64_t>(), value) << key;
    }
    const std::vector<std::pair<std::string, std::int64_t>> signedValues = {
        {"selected_slot", -7},
        {"controller_state", 204},
        {"name_entry_controller_state", 207},
        {"name_entry_keyboard_page", 208},
        {"name_entry_cursor_column", 209},
        {"name_entry_cursor_row", std::numeric_limits<std::int32_t>::min()},
        {"name_entry_length", 210},
        {"name_entry_action_choice", 211},
        {"name_entry_confirmation_choice", 212},
        {"name_entry_save_commit_timer", 213},
        {"version_choice_last_selection", 2},
    };
    for (const auto& [key, value] : signedValues) {
        // nlohmann's is_number_integer also accepts unsigned values, so this only rules out floats
        // and other types. That the sign is kept is shown by the values -7 and the 32-bit minimum.
        ASSERT_TRUE(ui.at(key).is_number_integer()) << key;
        EXPECT_EQ(ui.at(key).get<std::int64_t>(), value) << key;
    }
    const std::vector<std::pair<std::string, bool>> flags = {
        {"topscreen_profile_active", true},
        {"topscreen_gameplay_composition_observed", false},
        {"selected_slot_known", true},
        {"controller_state_known", false},
        {"name_entry_controller_state_known", true},
        {"name_entry_keyboard_page_known", false},
        {"name_entry_cursor_known", true},
        {"name_entry_length_known", false},
        {"name_entry_action_choice_known", true},
        {"name_entry_confirmation_choice_known", false},
        {"name_entry_save_commit_timer_known", true},
        {"topscreen_texture_override_pack_loaded", true},
        {"hd_font_pack_loaded", true},
        {"hd_font_style_choices", true},
    };
    for (const auto& [key, value] : flags) {
        // Reading a number as bool throws in nlohmann's library, so this assertion turns a wrongly
        // typed flag into a failure that names its key.
        ASSERT_TRUE(ui.at(key).is_boolean()) << key;
        EXPECT_EQ(ui.at(key).get<bool>(), value) << key;
    }
    EXPECT_EQ(ui.at("selected_profile"), "topscreen");
    EXPECT_EQ(ui.at("backend_profile"), "orbin-integrated-shadow");
    // The expected text holds four plain characters, a backslash followed by xFF, in place of the
    // single byte, while the rest of the message is unchanged.
    EXPECT_EQ(ui.at("topscreen_velloru_error"), "song \\xFF text") << "the error is escaped";
    for (std::size_t i = 0; i < 10; ++i) {
        // Slot 3 must appear as 1003 under "equipment", and in the line below as 2003 under
        // "initialize".
        EXPECT_EQ(ui.at("calls_by_subsystem").at(kSubsystems[i]), 1000 + i) << kSubsystems[i];
        EXPECT_EQ(ui.at("calls_by_phase").at(kPhases[i]), 2000 + i) << kPhases[i];
    }
    // A pack loaded but no override runtime made over it: the runtime's member stays null.
    EXPECT_TRUE(ui.at("topscreen_texture_override_pica").is_null());
}

TEST(IntegratedUiSectionTest, TheLaunchProfileIsNamedWithEveryOtherValueAsTheDefault) {
    const struct {
        // The profile is kept as a raw byte so that values outside the three named profiles can be
        // tried. 5 and 255 stand for such values, and both must give the default name instead of
        // an empty or missing one.
        std::uint8_t profile;
        const char* name;
    } cases[] = {{0, "wexor"}, {1, "topscreen"}, {2, "oxbrim"}, {5, "wexor"}, {255, "wexor"}};
    for (const auto& c : cases) {
        NativeIntegratedUiRecords records;
        records.ui_profile = static_cast<WexorNativeGame::WexorUiProfile>(c.profile);
        EXPECT_EQ(BuildIntegratedUiSection(records).at("selected_profile"), c.name) << int(c.profile);
    }
}

// Here the section is built from real session objects instead of filled records, which checks the
// step that collects the records from the inputs.
TEST(IntegratedUiSectionTest, TheSessionsObjectsGiveTheRuntimeProfileAndTheOverrideTargets) {
    WexorNativeGame::NativeA32Memory memory;
    // The bridge, the song text and the physical view all work on the same guest memory, which is
    // declared first so that it outlives them.
    const WexorNativeGame::WexorNativeUiLifecycleBridge bridge(memory);
    const WexorNativeGame::TopScreenVelloruTextRuntime songText(memory, nullptr);
    const WexorNativeGame::WexorPicaPhysicalMemoryView view(memory, {});
    const WexorNativeGame::TopScreenTextureOverridePack pack;
    // The inputs take the address of the optional itself, so the section can tell a runtime that
    // was not made from one that was. The reference returned by emplace stays valid as long as the
    // optional is not reset or filled again.
    std::optional<WexorNativeGame::TopScreenTextureOverrideRuntime> overrideRuntime;
    WexorNativeGame::TopScreenTextureOverrideRuntime& overrides = overrideRuntime.emplace(pack, view);
    // The higher address is bound first, and the two names for the lower address are bound with b
    // before a. Neither the order of the targets nor that of the names can then come out right by
    // chance.
    overrides.Bind(0x18300000, 0x08300000, 16, "wexor/native/pause_shared/\xFEpage");
    overrides.Bind(0x18100000, 0x08100000, 8, "wexor/native/pause_shared/b");
    overrides.Bind(0x18100000, 0x08100000, 8, "wexor/native/pause_shared/a");
    WexorNativeGameLaunch launch;
    // The selected profile comes from the launch, while topscreen_profile_active comes from the
    // dispatch state below, so the two are set and checked separately.
    launch.uiProfile = WexorNativeGame::WexorUiProfile::Oxbrim;
    WexorA32Window::NativeCandidateDispatchState dispatch;
    dispatch.topScreen = false;
    // This count becomes a yes or no: any skips recorded mean that the gameplay composition was
    // observed, so 3 is expected as true.
    dispatch.lowerCompositionSkips = 3;
    const bool hdFontsLoaded = true;

    // The renderer, the provider and several other sources are left unset on purpose, so the
    // section has to mix real objects with absent ones and still write all its members.
    WexorA32Window::NativeA32WindowSummaryInputs inputs;
    inputs.launch = &launch;
    inputs.input_state = &dispatch;
    inputs.ui_lifecycle_bridge = &bridge;
    inputs.song_text_runtime = &songText;
    inputs.hd_font_pack_loaded = &hdFontsLoaded;
    // The input takes a pointer to the pack pointer, so the pointer needs a named variable whose
    // address can be passed.
    const WexorNativeGame::TopScreenTextureOverridePack* const packHandle = &pack;
    inputs.texture_override_pack = &packHandle;
    inputs.texture_override_runtime = &overrideRuntime;
    const Json ui = BuildIntegratedUiSection(inputs);
    ASSERT_EQ(KeysOf(ui), kKeys);
    EXPECT_EQ(ui.at("selected_profile"), "oxbrim");
    // The backend name appears once a bridge is given. Without one, the earlier test expects an
    // empty string.
    EXPECT_EQ(ui.at("backend_profile"), "orbin-integrated-shadow");
    EXPECT_EQ(ui.at("topscreen_profile_active"), false);
    EXPECT_EQ(ui.at("topscreen_gameplay_composition_observed"), true);
    EXPECT_EQ(ui.at("version_choice_last_selection").get<std::int64_t>(), -1) << "the bridge's initial value";
    EXPECT_EQ(ui.at("topscreen_velloru_text_builds"), 0u);
    EXPECT_EQ(ui.at("hd_font_pack_loaded"), true);
    EXPECT_EQ(ui.at("renderer_frames"), 0u) << "no renderer: zero";
    // With a runtime present this member is an object holding the bound targets, where the earlier
    // tests expect null.
    const Json& targets = ui.at("topscreen_texture_override_pica").at("targets");
    // Three bindings give two targets, because the two made at 0x18100000 are merged into one with
    // both names.
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].at("physical_address"), 0x18100000u) << "lowest address first";
    EXPECT_EQ(targets[0].at("semantic_names"),
              (Json::array({"wexor/native/pause_shared/b", "wexor/native/pause_shared/a"})))
        << "in the order they were bound";
    EXPECT_EQ(targets[1].at("physical_address"), 0x18300000u);
    // Names go through the same escaping as the error text: the byte 0xFE is not valid UTF-8 and
    // is written as a backslash followed by xFE.
    EXPECT_EQ(targets[1].at("semantic_names"), Json::array({"wexor/native/pause_shared/\\xFEpage"}));
}

}  // namespace
