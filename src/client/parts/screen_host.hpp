#pragma once
// The interface host: the settings, the bindings and held inputs, the
// interface's screens and text fields, and the lists the HUD, the
// scoreboard and the maps are drawn from (kept between frames so their
// storage is reused), with the interface layers of the last frame.

#include <memory>

#include "client/frame/interface_composition.hpp"
#include "client/presentation/map_overview.hpp"
#include "client/presentation/session_interface.hpp"
#include "settings/settings.hpp"
#include "ui/controls.hpp"
#include "ui/interface_state.hpp"
#include "ui/map_draw.hpp"

namespace tovek::window {
class Window;
}  // namespace tovek::window

namespace tovek::client {

class HudFeed;
class MapFeed;
using settings::Settings;

class ScreenHost final {
public:
    explicit ScreenHost(Settings settings);
    ~ScreenHost();

    // The key names shown follow the keyboard layout when it changed.
    void refresh_key_labels(const window::Window& window);
    // The frame's interface layers, chosen as it composes the interface;
    // the front end's pointer follows them between frames.
    const InterfaceLayers& choose_layers(const CompositionInputs& in) noexcept;
    bool front_end_shown() const noexcept { return layers_.front_end; }
    // Draws the frame's map; the result's lists keep their storage between
    // frames.
    const ui::MapDrawResult& draw_map(ui::InterfaceGeometry& geometry, const ui::MapScene& scene);

    Settings settings;
    ui::Controls controls;
    ui::InterfaceState interface;
    // The HUD's and the maps' lists, kept between frames (their
    // declarations stay with the HUD's handler).
    std::unique_ptr<HudFeed> hud_feed;
    SessionInterface session_interface;
    std::unique_ptr<MapFeed> map_feed;
    TerrainOverview overview;

private:
    InterfaceLayers layers_;
    // The last map drawn.
    ui::MapDrawResult map_drawn_;
};

}  // namespace tovek::client
