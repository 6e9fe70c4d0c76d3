#pragma once
// Starts a renderer on a headless surface of a chosen backend, with the
// standard-error lines captured and the fault record kept out of the
// settings folder; on the system clock unless given another.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/instance.hpp"
#include "render/renderer.hpp"

namespace tovek::render::testing {

struct Started {
    std::unique_ptr<Renderer> renderer;
    std::string error;
    std::vector<std::string> lines;
    std::shared_ptr<gpu::GraphicsFaultRecord> record;
};

inline Started start(gpu::BackendKind backend, std::uint32_t width, std::uint32_t height,
                     std::uint64_t budget = std::uint64_t(256) << 20,
                     const std::function<void(gpu::TestHooks&)>& hooks = {},
                     const os::Clock* clock = nullptr) {
    Started out;
    auto lines = std::make_shared<std::vector<std::string>>();
    StartupOptions options;
    options.print_line = [lines](std::string_view l) { lines->emplace_back(l); };
    options.fault_environment.settings_path = [] { return std::optional<std::filesystem::path>(); };
    options.fault_environment.print_line = [lines](std::string_view l) { lines->emplace_back(l); };
    if (clock != nullptr) options.clock = clock;
    gpu::Instance instance(gpu::InstanceDescriptor{{backend}, budget});
    if (hooks) hooks(instance.test_hooks());
    auto r = start_renderer(
        instance, [&](gpu::Instance& i) { return i.create_headless_surface(width, height); }, options);
    out.lines = *lines;
    if (r) {
        out.renderer = std::move(*r);
        out.record = out.renderer->device_guard.record();
    } else {
        out.error = r.error().text();
    }
    return out;
}

}  // namespace tovek::render::testing
