#pragma once
// The platform services the application talks to; tests pass fakes.

#include <functional>
#include <memory>

#include "client/service_factories.hpp"
#include "core/result.hpp"

namespace tovek::os {
class Clock;
}
namespace tovek::audio_layer {
class Host;
}
namespace tovek::settings {
struct Settings;
}
namespace tovek::ui {
class SettingsStore;
}

namespace tovek::client {

class LineOutput;


struct AppServices {
    const os::Clock* clock = nullptr;
    RendererFactory renderer_factory;
    LineOutput* errors = nullptr;  // standard error
    // Prepares a session's content for installation; without one the
    // content waits (nothing in the program prepares it yet).
    ContentPreparationFactory prepare_content;
    // Writes the settings file; without one a save reports that it failed.
    std::function<core::Status<>(const settings::Settings&)> save_settings;
    // The audio output host sessions start on; none: SDL's default driver.
    std::shared_ptr<audio_layer::Host> audio_host;
    // Where the interface saves the settings; none: every save fails as
    // without a settings folder.
    ui::SettingsStore* settings_store = nullptr;
};

}  // namespace tovek::client
