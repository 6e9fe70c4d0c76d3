/*
 * Keeps interface state from one frame to the next. The layer choice and the map result are stored
 * here and handed back by reference, so a later call changes what an earlier reference shows.
 */
#include "client/parts/screen_host.hpp"

#include "client/presentation/hud_feed.hpp"
#include "client/presentation/map_feed.hpp"
#include "platform/window/window.hpp"
#include "ui/key_labels.hpp"

namespace tovek::client {

// The parameter hides the member of the same name and is moved from first, so the bindings must be
// read through this->settings.
ScreenHost::ScreenHost(Settings settings)
    : settings(std::move(settings)),
      controls(this->settings.bindings),
      hud_feed(std::make_unique<HudFeed>()),
      map_feed(std::make_unique<MapFeed>()) {}

ScreenHost::~ScreenHost() = default;

void ScreenHost::refresh_key_labels(const window::Window& window) {
    if (auto labels = ui::refresh_key_labels(window, controls.cached_layout)) controls.key_labels = std::move(*labels);
}

const InterfaceLayers& ScreenHost::choose_layers(const CompositionInputs& in) noexcept {
    layers_ = choose_interface_layers(in);
    return layers_;
}

const ui::MapDrawResult& ScreenHost::draw_map(ui::InterfaceGeometry& geometry, const ui::MapScene& scene) {
    ui::draw_map(geometry, scene, map_drawn_);
    return map_drawn_;
}

}  // namespace tovek::client
