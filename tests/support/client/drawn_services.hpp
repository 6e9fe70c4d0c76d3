#pragma once
// The App's services as a test sets them up: the clock, the lines written to
// standard error, and for every window a fresh copy of the test's renderer.
// A test sets whatever else it needs (content preparation, an audio host)
// on the services returned.

#include <concepts>
#include <memory>
#include <utility>

#include "client/parts/app_services.hpp"
#include "client/presentation/renderer_port.hpp"
#include "client/shell/output.hpp"
#include "platform/os/clock.hpp"

namespace tovek::test {

template <std::derived_from<client::Renderer> R>
client::AppServices services_drawn_by(const os::Clock& clock, client::LineOutput& errors, R renderer) {
    client::AppServices services;
    services.clock = &clock;
    services.errors = &errors;
    services.renderer_factory = [renderer = std::move(renderer)](const std::shared_ptr<window::Window>&)
        -> core::Result<std::unique_ptr<client::Renderer>> {
        return std::unique_ptr<client::Renderer>(std::make_unique<R>(renderer));
    };
    return services;
}

}  // namespace tovek::test
