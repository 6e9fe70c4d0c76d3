#pragma once
// Entry to the GPU layer: the instance picks a backend and a memory budget,
// makes surfaces, and finds the adapter that devices are requested from.
//
// Environment: TOVEK_GPU_BACKENDS names the backends to try, in order,
// separated by "," or "|" ("gl", "fake"; default "gl"); TOVEK_GPU_MEMORY_BUDGET
// is the budget in bytes for live buffers and textures (default half of the
// physical memory available when the instance is created).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "platform/gpu/device.hpp"
#include "platform/gpu/limits.hpp"
#include "platform/gpu/surface.hpp"
#include "platform/gpu/test_hooks.hpp"
#include "platform/gpu/types.hpp"
#include "platform/os/environment.hpp"

struct SDL_Window;

namespace tovek::gpu {

namespace detail {
struct InstanceCore;
struct AdapterCore;
}  // namespace detail

const char* backend_name(BackendKind kind) noexcept;  // "OpenGL", "Fake"

struct InstanceDescriptor {
    std::vector<BackendKind> backends{BackendKind::Gl};
    std::uint64_t memory_budget = 0;  // 0: half the available physical memory
};

// The descriptor the environment gives: an error names a bad variable.
core::Result<InstanceDescriptor> instance_descriptor_from(const os::Environment& env);

struct AdapterInfo {
    std::string name;  // "llvmpipe (LLVM 15.0.6, 256 bits)"
    std::string vendor;
    std::uint32_t vendor_id = 0;
    std::uint32_t device_id = 0;
    std::string device_type;  // "Cpu", "IntegratedGpu", …
    std::string driver;
    std::string driver_info;
    BackendKind backend = BackendKind::Fake;

    // Every field, one structured text, for the graphics fault record.
    std::string debug_text() const;
};

struct DeviceAndQueue {
    Device device;
    Queue queue;
};

class Adapter {
public:
    Adapter() = default;
    explicit Adapter(std::shared_ptr<detail::AdapterCore> core) : core_(std::move(core)) {}
    explicit operator bool() const noexcept { return core_ != nullptr; }

    const AdapterInfo& info() const;
    Limits limits() const;
    StageLimits stage_limits() const;
    // Fails when a required limit is beyond the adapter's, or by test hook.
    core::Result<DeviceAndQueue> request_device(const DeviceDescriptor& descriptor) const;

    const std::shared_ptr<detail::AdapterCore>& core() const noexcept { return core_; }

private:
    std::shared_ptr<detail::AdapterCore> core_;
};

class Instance {
public:
    Instance() = default;
    explicit Instance(const InstanceDescriptor& descriptor);
    // From the environment variables above.
    static core::Result<Instance> from_environment(const os::Environment& env = os::process_environment());

    std::uint64_t memory_budget() const;
    const std::vector<BackendKind>& backends() const;

    // A surface on an SDL window. For OpenGL the window must have been made
    // with SDL_WINDOW_OPENGL; the surface owns the window's GL context.
    core::Result<Surface> create_surface(SDL_Window* window);
    // A surface with no window, of a pretend drawable size.
    core::Result<Surface> create_headless_surface(std::uint32_t width, std::uint32_t height);
    // The first backend that works; with a surface, one that can present to it.
    core::Result<Adapter> request_adapter(const Surface* compatible_surface = nullptr);

    TestHooks& test_hooks();

private:
    std::shared_ptr<detail::InstanceCore> core_;
};

}  // namespace tovek::gpu
