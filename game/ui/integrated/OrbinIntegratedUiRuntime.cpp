/*
 * Connects the game's semantic state to the integrated screens. Observation and drawing are
 * separate paths: ObserveState turns a state into content and records values and counters in the
 * statistics, while AppendPresentation builds content afresh from the state it is given and passes
 * it to the screen of the requested subsystem. Neither depends on the other having run. The
 * gameplay HUD also needs the asset catalog, which is derived from the texture sources and must be
 * rebuilt whenever they change.
 */
#include "game/ui/integrated/OrbinIntegratedUiRuntime.h"

#include <utility>

#include "game/ui/integrated/OrbinFileSelectScreen.h"
#include "game/ui/integrated/OrbinGameplayHudPresentation.h"
#include "game/ui/integrated/OrbinNameEntryScreen.h"
#include "game/ui_model/content/UiFrontendMenuContent.h"
#include "game/ui_model/content/UiHudContent.h"

namespace wexor::ui {
namespace {

// The keys in force from construction until SetHudTextureSources replaces them.
WexorHudTextureSources DefaultHudTextureSources() {
    WexorHudTextureSources sources;
    sources.hud_atlas.key = "wexor/native/pause_shared/pause_top_page";
    sources.item_icons.key = "wexor/native/pause_shared/item_icons";
    sources.number_glyphs.key = "wexor/native/pause_shared/number_glyphs";
    return sources;
}

// The positions of the observed values in the name-entry record's words.
constexpr std::size_t kControllerStateWord = 0;
constexpr std::size_t kKeyboardPageWord = 1;
constexpr std::size_t kCursorColumnWord = 3;
constexpr std::size_t kCursorRowWord = 4;
constexpr std::size_t kLengthWord = 8;
constexpr std::size_t kActionChoiceWord = 9;
constexpr std::size_t kConfirmationChoiceWord = 10;
constexpr std::size_t kSaveCommitTimerWord = 14;

// The known flag always follows the observation; the value only when it is known.
bool Note(const UiContentValue<std::uint32_t>& source, bool& known, std::int32_t& value) {
    known = source.IsValid();
    // When the source is unknown, value keeps its last known number, so readers must check the
    // flag first. The cast makes 0xFFFFFFFF read as -1.
    if (known) value = static_cast<std::int32_t>(source.value);
    return known;
}

void NoteFileSelect(const UiFileSelectContent& file_select, OrbinIntegratedUiStats& stats) {
    // Noted before the controller state because the counter below reads selected_slot_known from
    // this same observation.
    Note(file_select.selected_slot, stats.selected_slot_known, stats.selected_slot);
    if (!Note(file_select.controller_state, stats.controller_state_known, stats.controller_state)) return;
    // A known state needs both values, an active one only a non-zero controller state; a state can
    // therefore count as active without counting as known.
    if (stats.selected_slot_known) ++stats.known_file_select_states;
    if (stats.controller_state != 0) ++stats.active_file_select_states;
}

void NoteNameEntry(const UiNameEntryContent& entry, OrbinIntegratedUiStats& stats) {
    const auto& words = entry.words;
    const bool controller_known =
        Note(words[kControllerStateWord], stats.name_entry_controller_state_known, stats.name_entry_controller_state);
    Note(words[kKeyboardPageWord], stats.name_entry_keyboard_page_known, stats.name_entry_keyboard_page);
    Note(words[kLengthWord], stats.name_entry_length_known, stats.name_entry_length);
    Note(words[kActionChoiceWord], stats.name_entry_action_choice_known, stats.name_entry_action_choice);
    Note(words[kConfirmationChoiceWord], stats.name_entry_confirmation_choice_known,
         stats.name_entry_confirmation_choice);
    Note(words[kSaveCommitTimerWord], stats.name_entry_save_commit_timer_known, stats.name_entry_save_commit_timer);
    const UiContentValue<std::uint32_t>& column = words[kCursorColumnWord];
    const UiContentValue<std::uint32_t>& row = words[kCursorRowWord];
    // The cursor is known only as a pair; with just one coordinate valid, both keep their previous
    // numbers, so a new column is never combined with an old row.
    stats.name_entry_cursor_known = column.IsValid() && row.IsValid();
    if (stats.name_entry_cursor_known) {
        stats.name_entry_cursor_column = static_cast<std::int32_t>(column.value);
        stats.name_entry_cursor_row = static_cast<std::int32_t>(row.value);
    }
    // Comes last so that the other words are recorded even when the controller state is unknown;
    // only the counters are skipped.
    if (!controller_known) return;
    ++stats.known_name_entry_states;
    if (stats.name_entry_controller_state != 0) ++stats.active_name_entry_states;
}

}  // namespace

// Members are initialised in the order the class declares them, not the order written here. The
// catalog is built from hud_texture_sources_, so that member has to be declared ahead of catalog_.
OrbinIntegratedUiRuntime::OrbinIntegratedUiRuntime()
    : profile_(BuildWexorNativeUiProfile()),
      hud_texture_sources_(DefaultHudTextureSources()),
      catalog_(BuildVerifiedWexorHudAssetCatalog(hud_texture_sources_)),
      layout_(BuildCanonicalOrbinGameplayHudLayout()) {
    profile_.id = "orbin-integrated-shadow";
}

// A moved-from string or vector is only promised to be valid, not empty: the source is emptied here so that
// nothing of the old runtime lingers in it.
OrbinIntegratedUiRuntime& OrbinIntegratedUiRuntime::operator=(OrbinIntegratedUiRuntime&& other) noexcept {
    // Without this test a self-move would reach the clearing below and wipe the runtime's own id,
    // keys and catalog.
    if (this == &other) return *this;
    profile_ = std::move(other.profile_);
    // Statistics and layout are copied, so the source keeps its own.
    stats_ = other.stats_;
    hud_texture_sources_ = std::move(other.hud_texture_sources_);
    catalog_ = std::move(other.catalog_);
    layout_ = other.layout_;
    other.profile_.id.clear();
    other.hud_texture_sources_.hud_atlas.key.clear();
    other.hud_texture_sources_.item_icons.key.clear();
    other.hud_texture_sources_.number_glyphs.key.clear();
    other.catalog_ = WexorHudAssetCatalog();
    return *this;
}

UiFramePlan OrbinIntegratedUiRuntime::PlanFrame(UiSubsystem subsystem) const {
    return BuildFramePlan(profile_, subsystem);
}

void OrbinIntegratedUiRuntime::ObserveState(UiBackendStateView state) {
    // Stands in for a null state, so a call without one still counts as an observation and still
    // updates the known flags.
    static const WexorUiSemanticState kNothingRead{};
    const UiFrontendMenuContent content =
        BuildWexorUiFrontendMenuContent(state.state != nullptr ? *state.state : kNothingRead);
    ++stats_.observed_states;
    NoteFileSelect(content.file_select, stats_);
    NoteNameEntry(content.name_entry, stats_);
}

UiBackendIntent OrbinIntegratedUiRuntime::HandleInput(const UiInputEvent&) {
    // The event is ignored and a default intent returned, so input has no effect on this runtime.
    return {};
}

void OrbinIntegratedUiRuntime::AppendPresentation(UiSubsystem subsystem, UiBackendStateView state,
                                                  std::vector<UiPrimitive>& primitives) const {
    // Unlike ObserveState, a null state ends the call here and the list stays as it was.
    if (state.state == nullptr) return;
    switch (subsystem) {
        case UiSubsystem::GameplayHud:
            // The HUD's returned counts are dropped: this method is const and adds nothing to
            // stats_.
            AppendOrbinGameplayHudPresentation(BuildWexorUiHudContent(*state.state), catalog_, layout_, primitives);
            return;
        case UiSubsystem::FileSelect:
            AppendOrbinFileSelectScreen(BuildWexorUiFrontendMenuContent(*state.state), primitives);
            return;
        case UiSubsystem::NameEntry:
            AppendOrbinNameEntryScreen(BuildWexorUiFrontendMenuContent(*state.state), primitives);
            return;
        default:
            return;
    }
}

void OrbinIntegratedUiRuntime::SetHudTextureSources(WexorHudTextureSources sources) {
    // Equal sources would give the same bindings, so repeated calls with unchanged sources skip
    // the rebuild.
    if (SameWexorHudTextureSources(sources, hud_texture_sources_)) return;
    hud_texture_sources_ = std::move(sources);
    // Built from the member, after the assignment, because the parameter has been moved from by
    // now.
    catalog_ = BuildVerifiedWexorHudAssetCatalog(hud_texture_sources_);
}

}  // namespace wexor::ui
