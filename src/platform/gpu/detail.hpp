#pragma once
// The layer's insides, shared by the front (validation, error scopes, the
// memory budget, recording) and the backends (fake and OpenGL). Not for
// callers outside src/platform/gpu and its tests.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gpu/commands.hpp"
#include "platform/gpu/descriptors.hpp"
#include "platform/gpu/device.hpp"
#include "platform/gpu/error.hpp"
#include "platform/gpu/instance.hpp"
#include "platform/gpu/limits.hpp"
#include "platform/gpu/surface.hpp"
#include "platform/gpu/test_hooks.hpp"

namespace tovek::gpu::detail {

// A backend's own object behind a front object (a GL name and its state).
struct NativeObject {
    virtual ~NativeObject() = default;
};

struct DeviceCore;

struct ObjectBase {
    std::string label;
    bool valid = true;
    std::shared_ptr<DeviceCore> device;
    std::unique_ptr<NativeObject> native;
};

struct BufferState : ObjectBase {
    std::uint64_t size = 0;
    BufferUsage usage = BufferUsage::None;
    bool destroyed = false;
    std::uint64_t counted_bytes = 0;  // held against the budget
    void release();
    ~BufferState();
};

struct TextureState : ObjectBase {
    TextureDescriptor descriptor;
    bool destroyed = false;
    std::uint64_t counted_bytes = 0;
    void release();
    ~TextureState();
};

struct TextureViewState : ObjectBase {
    std::shared_ptr<TextureState> texture;
};

struct SamplerState : ObjectBase {
    SamplerDescriptor descriptor;
};

struct BindGroupLayoutState : ObjectBase {
    std::vector<BindGroupLayoutEntry> entries;  // sorted by binding
    const BindGroupLayoutEntry* entry(std::uint32_t binding) const;
};

struct BindGroupState : ObjectBase {
    std::shared_ptr<BindGroupLayoutState> layout;
    std::vector<BindGroupEntry> entries;  // sorted by binding
};

struct PipelineLayoutState : ObjectBase {
    std::vector<std::shared_ptr<BindGroupLayoutState>> layouts;
};

struct ShaderModuleState : ObjectBase {
    std::string source;
};

struct RenderPipelineState : ObjectBase {
    RenderPipelineDescriptor descriptor;
};

// An encoder being recorded, with what its open pass has bound so far.
struct EncoderState {
    std::shared_ptr<DeviceCore> device;
    std::string label;
    std::vector<Command> commands;
    std::optional<std::string> error;  // the first encoding mistake
    bool in_pass = false;
    bool finished = false;

    std::vector<TextureFormat> color_formats;
    std::optional<TextureFormat> depth_format;
    bool depth_read_only = false;
    Extent3d attachment_size{1, 1, 1};
    std::shared_ptr<RenderPipelineState> pipeline;
    std::array<std::shared_ptr<BindGroupState>, 4> groups{};
    std::uint32_t vertex_slots_set = 0;  // bits
    bool index_set = false;
    IndexFormat index_format = IndexFormat::Uint32;
    std::uint64_t index_count = 0;

    void fail(std::string why) {
        if (!error) error = std::move(why);
    }
};

struct ScopeState {
    std::optional<Error> error;
    std::uint32_t pending_polls = 0;
};

// Whatever a window or headless surface needs from outside the device.
struct SurfaceTarget {
    virtual ~SurfaceTarget() = default;
    virtual std::pair<std::uint32_t, std::uint32_t> drawable_size() const = 0;
    virtual bool hidden() const = 0;
};

struct HeadlessTarget final : SurfaceTarget {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool is_hidden = false;
    std::pair<std::uint32_t, std::uint32_t> drawable_size() const override { return {width, height}; }
    bool hidden() const override { return is_hidden; }
};

struct SurfaceCore {
    std::shared_ptr<TestHooks> hooks;
    std::shared_ptr<SurfaceTarget> target;
    std::optional<SurfaceConfiguration> configuration;
    std::shared_ptr<DeviceCore> device;  // the configuring device
    Texture texture;                     // the frame texture of the configuration
    bool acquired = false;
};

// The part of a device that differs between backends. Creation functions
// answer null after reporting the reason through the device's sink.
class Backend {
public:
    virtual ~Backend() = default;
    virtual BackendKind kind() const = 0;
    void attach(DeviceCore* device) { device_ = device; }

    virtual std::unique_ptr<NativeObject> create_buffer(const BufferState& buffer,
                                                        std::span<const std::uint8_t> contents) = 0;
    virtual std::unique_ptr<NativeObject> create_texture(const TextureState& texture) = 0;
    virtual std::unique_ptr<NativeObject> create_sampler(const SamplerState& sampler) = 0;
    virtual std::unique_ptr<NativeObject> create_render_pipeline(const RenderPipelineState& pipeline) = 0;

    virtual void write_buffer(const BufferState& buffer, std::uint64_t offset,
                              std::span<const std::uint8_t> bytes) = 0;
    virtual void write_texture(const TextureState& texture, Origin3d origin, std::span<const std::uint8_t> bytes,
                               const TexelCopyBufferLayout& layout, Extent3d size) = 0;
    // Runs recorded commands, already validated.
    virtual void execute(const CommandBuffer& commands) = 0;
    // Marks the end of the work submitted so far; answers its serial.
    virtual std::uint64_t signal() = 0;
    virtual bool finished(std::uint64_t serial) = 0;
    virtual void wait(std::uint64_t serial) = 0;
    virtual core::Result<std::vector<std::uint8_t>> read_texture(const TextureState& texture) = 0;
    // Byte offsets of a uniform block's members in a linked pipeline; empty
    // where the backend links no programs.
    virtual std::vector<std::pair<std::string, std::uint32_t>> uniform_block_offsets(const RenderPipelineState&,
                                                                                     std::string_view) {
        return {};
    }
    // A surface was (re)configured: the present mode takes effect.
    virtual void configure_surface(SurfaceCore& surface, const SurfaceConfiguration& configuration) {
        (void)surface;
        (void)configuration;
    }
    // Shows the texture in the surface's window (nothing for headless ones).
    virtual void present(SurfaceCore& surface, const TextureState& texture) = 0;
    // Fake only: finishes held work.
    virtual void release_held_work() {}
    // Whether the driver reset the context (a hung or removed GPU, a driver
    // update): everything made on it is gone.
    virtual bool context_reset() { return false; }

protected:
    DeviceCore* device_ = nullptr;
};

struct DeviceCore {
    std::unique_ptr<Backend> backend;
    Limits limits;
    StageLimits stage_limits;
    std::shared_ptr<TestHooks> hooks;
    std::uint64_t budget = 0;
    std::uint64_t live_bytes = 0;

    std::vector<std::pair<ErrorFilter, std::shared_ptr<ScopeState>>> scopes;
    UncapturedErrorHandler uncaptured;
    DeviceLostCallback lost_callback;
    bool lost = false;
    bool replaying = false;

    std::deque<std::pair<std::uint64_t, std::function<void()>>> work_done;
    std::uint64_t last_serial = 0;
    std::vector<fake::Event> events;  // fake backend only
    // Whether `events` is kept (fake backend, unless a benchmark turned the
    // record off).
    bool records_events() const {
        return backend->kind() == BackendKind::Fake && (!hooks || hooks->record_fake_contents);
    }
    // The storage of the last submitted command list, reused by the next
    // encoder so that a frame's recording allocates nothing.
    std::vector<Command> spare_commands;

    // Routes an error: while replaying submitted work, to the handler;
    // otherwise to the innermost matching scope, else to the handler.
    void report(Error error);
    void report_uncaptured(const Error& error);
    // Raises the errors injected for this label; true when any was.
    bool raise_injected(std::string_view label, const std::string& source);
    // Whether raise_injected would raise anything for the label: lets a
    // frequent operation skip making its source's text.
    bool injects(std::string_view label) const;
    // Holds bytes against the budget; an out-of-memory error when they do
    // not fit.
    bool reserve(std::uint64_t bytes, const std::string& source);
    void unreserve(std::uint64_t bytes);
    void lose(DeviceLostReason reason, std::string message);
};

// Ends the device when the last caller-side handle is released.
struct DeviceOwner {
    std::shared_ptr<DeviceCore> core;
    ~DeviceOwner();
};

struct AdapterCore {
    AdapterInfo info;
    Limits limits;
    StageLimits stage_limits;
    std::shared_ptr<TestHooks> hooks;
    std::uint64_t budget = 0;
    std::function<core::Result<std::unique_ptr<Backend>>()> make_backend;
};

struct InstanceCore {
    InstanceDescriptor descriptor;
    std::shared_ptr<TestHooks> hooks = std::make_shared<TestHooks>();
};

// Texts shared by validation sites: `create_texture "label"`.
std::string source_of(std::string_view operation, std::string_view label);

// Backend entry points.
core::Result<std::shared_ptr<AdapterCore>> open_fake_adapter(const InstanceCore& instance);
core::Result<std::shared_ptr<AdapterCore>> open_gl_adapter(const InstanceCore& instance, SurfaceCore* surface);
core::Result<std::shared_ptr<SurfaceTarget>> open_gl_window_target(SDL_Window* window);
core::Result<std::shared_ptr<SurfaceTarget>> open_plain_window_target(SDL_Window* window);


// A count in validation messages.
inline std::string num(std::uint64_t v) { return std::to_string(v); }

// Why a handle cannot be used ("is missing", "is invalid", "is destroyed"),
// or null when it can.
template <class H>
const char* invalid_or_destroyed(const H& h) {
    if (!h) return "is missing";
    if (!h.state()->valid) return "is invalid";
    if constexpr (requires { h.state()->destroyed; })
        if (h.state()->destroyed) return "is destroyed";
    return nullptr;
}
}  // namespace tovek::gpu::detail
