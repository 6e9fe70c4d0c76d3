#pragma once
// What the renderer's benchmarks share: a quiet renderer started on llvmpipe
// over a headless surface (LP_NUM_THREADS 2 unless set), the fake device the
// CPU-side benchmarks stage into, screen-sized targets, the reversed-depth
// projection of the scene, and the one-column water regions of their lakes.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/gpu/instance.hpp"
#include "render/renderer.hpp"
#include "world/water_region.hpp"
#include "world/world.hpp"

namespace tovek::render::bench {

// Set before the first GL context exists, so that every run of a benchmark
// draws with the same number of llvmpipe threads.
inline bool fix_llvmpipe_threads() { return ::setenv("LP_NUM_THREADS", "2", 0) == 0; }

// A renderer on a headless surface of the given size, printing nothing.
inline core::Result<std::unique_ptr<Renderer>> start_quiet_renderer(std::uint32_t width, std::uint32_t height,
                                                                    std::uint64_t memory_budget) {
    (void)fix_llvmpipe_threads();
    StartupOptions options;
    options.print_line = [](std::string_view) {};
    options.fault_environment.settings_path = [] { return std::optional<std::filesystem::path>(); };
    options.fault_environment.print_line = [](std::string_view) {};
    gpu::Instance instance(gpu::InstanceDescriptor{{gpu::BackendKind::Gl}, memory_budget});
    return start_renderer(
        instance, [width, height](gpu::Instance& i) { return i.create_headless_surface(width, height); }, options);
}

// What a fake device keeps of the work it is given.
enum class FakeRecord : std::uint8_t {
    Kept,       // buffer bytes and the list of queue events, as tests see them
    Discarded,  // nothing: the benchmark times its caller, not the copies
};

// A device of the recording backend, for staging without a GPU.
struct FakeDevice {
    gpu::Device device;
    gpu::Queue queue;
    explicit FakeDevice(FakeRecord record = FakeRecord::Kept) {
        gpu::Instance instance(gpu::InstanceDescriptor{{gpu::BackendKind::Fake}, std::uint64_t(4) << 30});
        instance.test_hooks().record_fake_contents = record == FakeRecord::Kept;
        gpu::Adapter adapter = *instance.request_adapter();
        auto dq = *adapter.request_device({"Tovek", gpu::Limits::downlevel(adapter.limits())});
        device = dq.device;
        queue = dq.queue;
    }
};

inline gpu::Texture make_target(gpu::Device& device, const char* label, gpu::TextureFormat format,
                                gpu::TextureUsage usage, std::uint32_t width, std::uint32_t height) {
    gpu::TextureDescriptor d;
    d.label = label;
    d.size = {width, height, 1};
    d.format = format;
    d.usage = usage;
    return device.create_texture(d);
}

// The scene's projection: right-handed, depth 1 at the near plane and 0 far.
inline glm::mat4 reversed_projection(float fov_degrees, float aspect, float near, float far) {
    glm::mat4 reverse(1.0f);
    reverse[2][2] = -1.0f;
    reverse[3][2] = 1.0f;
    return reverse * glm::perspectiveRH_ZO(glm::radians(fov_degrees), aspect, near, far);
}

// Water over one column from `bottom` (cells) to `top_steps` (1/256 cells).
inline void add_water_column(world::World& w, std::int64_t x, std::int64_t z, std::uint64_t bottom,
                             std::uint64_t top_steps, std::array<std::uint8_t, 3> colour, std::uint8_t opacity) {
    world::WaterRegion r;
    r.x0 = std::uint64_t(x);
    r.z0 = std::uint64_t(z);
    r.x1 = r.x0 + 1;
    r.z1 = r.z0 + 1;
    r.bottom = bottom;
    r.top = top_steps;
    r.style.color = colour;
    r.style.opacity = opacity;
    w.replace_water_column(r.x0, r.z0, std::span(&r, 1));
}

}  // namespace tovek::render::bench
