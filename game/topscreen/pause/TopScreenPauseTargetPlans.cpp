/*
 * Computes viewport plans for the two screen targets and the rectangle of the pause icon, from the
 * arguments alone. The composition resolver picks the ordinary or the redraw variant, which share
 * one builder and differ in the main viewport; widening is a separate step applied to a finished
 * plan.
 */
#include "game/topscreen/pause/TopScreenPauseTargetPlans.h"

#include <cmath>
#include <limits>

#include "game/topscreen/pause/TopScreenPauseRouting.h"

namespace WexorNativeGame {
namespace {

constexpr std::uint32_t kMainReloadOffset = 60;
constexpr std::uint32_t kSecondReloadOffset = 56;
constexpr std::uint32_t kIconGameY = 197;

struct Viewport {
    std::uint32_t y, x, height, width;
};

TopScreenPauseTargetPlan PlanFor(const TopScreenPauseTargetCommand& command, Viewport main) {
    TopScreenPauseTargetPlan plan;
    plan.valid = 1;
    plan.command = command.command;
    Viewport viewport{};
    if (command.command == kTopScreenMainTargetCommand) {
        plan.reload_offset = kMainReloadOffset;
        viewport = main;
    } else if (command.command == kTopScreenSecondTargetCommand) {
        plan.reload_offset = kSecondReloadOffset;
        // The order is y, x, height, width, so 40 is the column: (400 - 320) / 2 centres the page
        // on the 400 columns.
        viewport = {0, 40, command.single_height != 0 ? 240u : 480u, 320};
    } else {
        return plan;
    }
    plan.routed = 1;
    plan.viewport_y = viewport.y;
    plan.viewport_x = viewport.x;
    plan.viewport_height = viewport.height;
    plan.viewport_width = viewport.width;
    return plan;
}

// Nearest integer, halves away from zero, kept in the guest's signed 32-bit range (NaN is 0).
std::uint32_t RoundToGuestWord(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    const double rounded = std::round(value);
    constexpr double kMinimum = std::numeric_limits<std::int32_t>::min();
    constexpr double kMaximum = std::numeric_limits<std::int32_t>::max();
    // Clamping comes before the cast because converting an out-of-range double to an integer is
    // undefined. A negative result keeps its two's complement bits, so -2.5 becomes -3 and then
    // 0xFFFFFFFD.
    const double clamped = rounded < kMinimum ? kMinimum : (rounded > kMaximum ? kMaximum : rounded);
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(clamped));
}

}  // namespace

TopScreenPauseTargetPlan ResolveTopScreenPauseTargetCommand(const TopScreenPauseTargetCommand& command, bool enabled) {
    if (!enabled || command.present == 0) {
        return {};
    }
    return PlanFor(command, {0, 0, 240, 320});
}

TopScreenPauseTargetPlan ResolveTopScreenPausePageRedrawTargetCommand(const TopScreenPauseTargetCommand& command) {
    if (command.present != 1) {
        return {};
    }
    return PlanFor(command, {0, 40, 480, 320});
}

TopScreenPauseTargetPlan ResolveTopScreenPauseCompositionTargetCommand(const TopScreenPauseTargetCommand& command,
                                                                       bool enabled, bool redrawRoute,
                                                                       bool ownerDOpen) {
    // The redraw variant takes no notice of `enabled`, so a redraw can be routed while the
    // ordinary route is off.
    if (redrawRoute && !ownerDOpen) {
        return ResolveTopScreenPausePageRedrawTargetCommand(command);
    }
    return ResolveTopScreenPauseTargetCommand(command, enabled);
}

void WidenTopScreenPauseTargetForPage(TopScreenPauseTargetPlan& plan, bool widen) {
    // Height is part of the match so that a 240-high target keeps its width. A widened plan has x
    // 0 and no longer matches, so a second call changes nothing.
    if (widen && plan.routed != 0 && plan.viewport_height == 480 && plan.viewport_x == 40 &&
        plan.viewport_width == 320) {
        plan.viewport_x = 0;
        plan.viewport_width = 400;
    }
}

bool ResolveTopScreenPauseIconBuild(TopScreenPauseIconBuild* build, const TopScreenUiConfig& config) {
    if (build == nullptr || build->y != kIconGameY) {
        return false;
    }
    const double s = config.hud_scale;
    const bool restoration = config.hud_layout == TopScreenHudLayout::Restoration;
    // The offsets give the icon's centre, and 14 * s is half its size. At scale 1 with no margins,
    // Restoration gives x = 400 - 42 - 14 = 344 and y = 68 - 14 = 54; otherwise they are 234 and
    // 10.
    build->x = RoundToGuestWord(s * (restoration ? -42.0 : -152.0) + 400.0 - config.hud_margin_x - 14.0 * s);
    build->y = RoundToGuestWord(s * (restoration ? 68.0 : 24.0) + config.hud_margin_y - 14.0 * s);
    build->width = RoundToGuestWord(28.0 * s);
    build->height = build->width;
    return true;
}

}  // namespace WexorNativeGame
