#pragma once

// Every option of the single-screen HUD profile in one plain record: HUD layout, scale and placement, what
// the HUD draws, the SELECT action, camera zoom and field of view, the D-pad assignments for both ages of
// the hero, the free camera, C-stick aiming, four gameplay options, 3D rain and the order of the item
// shortcuts. A default-constructed record holds the defaults every reader starts from; equality compares
// every field in record order.

#include <array>
#include <cstdint>

namespace WexorNativeGame {

enum class TopScreenHudLayout : uint32_t { Normal = 0, Restoration = 1 };

enum class TopScreenSelectAction : uint8_t { SaveScreen = 0, MinimapToggle = 1 };

enum class TopScreenFreeCameraSmoothing : uint8_t { Off = 0, Light = 1, Medium = 2, Default = 3, Heavy = 4 };

enum class TopScreenDpadAction : uint8_t {
    None = 0,
    View = 1,
    Velloru = 2,
    DrummetBoots = 3,
    SkiffelBoots = 4,
    ItemZr = 5,
    ItemZl = 6,
    SwordToggle = 7,
    AllBootsToggle = 8,
    MinimapToggle = 9,
    Boomerang = 10,
    Slingshot = 11,
    TunicToggle = 12,
    ShieldToggle = 13,
};

// Up, Down, Left, Right.
using TopScreenDpadAssignment = std::array<TopScreenDpadAction, 4>;

struct TopScreenUiConfig {
    TopScreenHudLayout hud_layout = TopScreenHudLayout::Normal;
    float hud_scale = 0.7f;
    int8_t hud_margin_x = 4;
    int8_t hud_margin_y = 1;
    uint8_t magic_bar_y = 2;
    int8_t dpad_offset_x = 0;
    int8_t dpad_offset_y = -1;
    uint8_t dpad_size_percent = 100;
    int8_t button_group_offset_x = 0;
    int8_t button_group_offset_y = 0;
    uint8_t button_group_size_percent = 100;
    bool minimap_visible = true;
    bool render_hud = true;
    bool render_dpad_icons = true;
    bool render_items_hint = true;
    TopScreenSelectAction select_action = TopScreenSelectAction::SaveScreen;
    bool exit_items_to_save_screen = true;
    uint8_t camera_zoom_percent = 100;
    uint8_t camera_fov_percent = 100;
    TopScreenDpadAssignment dpad_child{TopScreenDpadAction::View, TopScreenDpadAction::Velloru,
                                       TopScreenDpadAction::ItemZr, TopScreenDpadAction::ItemZl};
    TopScreenDpadAssignment dpad_adult{TopScreenDpadAction::View, TopScreenDpadAction::Velloru,
                                       TopScreenDpadAction::DrummetBoots, TopScreenDpadAction::SkiffelBoots};
    bool free_camera_enabled = false;
    uint8_t free_camera_speed_level = 3;
    TopScreenFreeCameraSmoothing free_camera_smoothing = TopScreenFreeCameraSmoothing::Default;
    bool free_camera_invert_x = false;
    bool free_camera_invert_y = false;
    uint8_t c_stick_aim_speed_level = 3;
    bool c_stick_aim_invert_x = false;
    bool c_stick_aim_invert_y = false;
    bool quick_put_away = true;
    bool landing_roll_fix = true;
    bool roll_dash = true;
    bool aiming_reticle = true;
    bool rain_3d = true;
    uint16_t rain_3d_density_percent = 100;
    std::array<uint8_t, 4> items_shortcut_order{0, 1, 2, 3};

    friend bool operator==(const TopScreenUiConfig&, const TopScreenUiConfig&) = default;
};

}  // namespace WexorNativeGame
