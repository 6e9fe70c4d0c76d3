#pragma once
// The device and its queue.
//
// Errors: every creation, queue write and finished encoder reports its
// errors to the innermost pushed error scope whose filter matches; with none,
// to the uncaptured-error handler. Each scope keeps its first error. Errors
// raised while submitted commands run go to the uncaptured-error handler.
//
// Memory: the layer counts the bytes of live buffers and textures. A creation
// that would take them past the instance's budget is an out-of-memory error,
// on every backend, so a failed allocation becomes a smaller picture instead
// of an overcommitted machine.
//
// Loss: the device-lost callback runs once, with reason Destroyed when the
// device is destroyed or its last handle is released, and Unknown when the
// backend (or a test) reports the device gone. After that, work is dropped
// silently and creations give invalid objects.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "platform/gpu/commands.hpp"
#include "platform/gpu/descriptors.hpp"
#include "platform/gpu/error.hpp"
#include "platform/gpu/limits.hpp"
#include "platform/gpu/resources.hpp"
#include "platform/gpu/test_hooks.hpp"

namespace tovek::gpu {

namespace detail {
struct DeviceCore;
struct DeviceOwner;
struct ScopeState;
}  // namespace detail

using DeviceLostCallback = std::function<void(DeviceLostReason reason, std::string_view message)>;
using UncapturedErrorHandler = std::function<void(const Error& error)>;

// The result of a popped error scope. Poll it until it is ready; it never
// blocks. On the GL backend it is ready at once.
class ScopeResult {
public:
    ScopeResult() = default;
    explicit ScopeResult(std::shared_ptr<detail::ScopeState> state) : state_(std::move(state)) {}
    // True once the result is in.
    bool poll();
    // The scope's first error, none when it captured nothing. Only after
    // poll() answered true.
    const std::optional<Error>& error() const;

private:
    std::shared_ptr<detail::ScopeState> state_;
};

// What the fake backend saw, in order: queue writes and submitted commands.
namespace fake {
struct BufferWrite {
    std::string label;
    std::uint64_t offset = 0;
    std::vector<std::uint8_t> bytes;
};
struct TextureWrite {
    std::string label;
    Origin3d origin;
    Extent3d size;
    TexelCopyBufferLayout layout;
    std::size_t byte_count = 0;
};
struct Submission {
    std::string label;
    std::vector<Command> commands;
};
struct Present {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
using Event = std::variant<BufferWrite, TextureWrite, Submission, Present>;
}  // namespace fake

class Queue {
public:
    Queue() = default;
    explicit Queue(std::shared_ptr<detail::DeviceCore> core) : core_(std::move(core)) {}

    void write_buffer(const Buffer& buffer, std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // A rectangle (or box) of texels; rows of the source are bytes_per_row
    // apart, and may hold more than the rectangle's width.
    void write_texture(const TexelCopyTextureInfo& destination, std::span<const std::uint8_t> bytes,
                       const TexelCopyBufferLayout& layout, Extent3d size);
    void submit(std::span<CommandBuffer> buffers);
    void submit(CommandBuffer buffer);
    // Runs `done` from Device::poll once all work submitted so far has
    // finished.
    void on_submitted_work_done(std::function<void()> done);

private:
    std::shared_ptr<detail::DeviceCore> core_;
};

class Device {
public:
    Device() = default;
    explicit Device(std::shared_ptr<detail::DeviceOwner> owner);

    explicit operator bool() const noexcept { return owner_ != nullptr; }
    BackendKind backend() const;
    // The limits the device was requested with (which it enforces).
    const Limits& limits() const;
    // The driver's per-stage limits (which it enforces too).
    const StageLimits& stage_limits() const;

    void set_device_lost_callback(DeviceLostCallback callback);
    void set_uncaptured_error_handler(UncapturedErrorHandler handler);

    void push_error_scope(ErrorFilter filter);
    // Pops the innermost scope. Popping with none pushed gives a result that
    // holds a validation error.
    ScopeResult pop_error_scope();

    // Runs finished-work callbacks in submission order. With wait, first
    // waits for all submitted work. An error means the device is lost.
    core::Status<> poll(bool wait = false);

    Buffer create_buffer(const BufferDescriptor& descriptor);
    Buffer create_buffer_init(std::string label, std::span<const std::uint8_t> contents, BufferUsage usage);
    Texture create_texture(const TextureDescriptor& descriptor);
    Sampler create_sampler(const SamplerDescriptor& descriptor);
    BindGroupLayout create_bind_group_layout(const BindGroupLayoutDescriptor& descriptor);
    BindGroup create_bind_group(const BindGroupDescriptor& descriptor);
    PipelineLayout create_pipeline_layout(const PipelineLayoutDescriptor& descriptor);
    ShaderModule create_shader_module(const ShaderModuleDescriptor& descriptor);
    RenderPipeline create_render_pipeline(const RenderPipelineDescriptor& descriptor);
    CommandEncoder create_command_encoder(std::string label);

    // Destroys the device now: the lost callback runs with Destroyed.
    void destroy();

    // Bytes of live buffers and textures, and the budget they must stay in.
    std::uint64_t live_bytes() const;
    std::uint64_t memory_budget() const;

    // --- test hooks ---
    TestHooks& test_hooks();
    // Reports the device lost, as a driver would.
    void simulate_device_lost(DeviceLostReason reason, std::string message);
    // Fake backend: finishes the work that hold_submitted_work kept back.
    void release_submitted_work();
    // The texture's texels, rows top to bottom, tightly packed.
    core::Result<std::vector<std::uint8_t>> read_texture(const Texture& texture);
    // The members of a uniform block as the pipeline's linked program lays
    // them out (name, byte offset), in the program's order. Empty on the fake
    // backend, or for a block the program does not use.
    std::vector<std::pair<std::string, std::uint32_t>> uniform_block_offsets(const RenderPipeline& pipeline,
                                                                             std::string_view block);
    // Fake backend: everything the queue saw. Empty on other backends.
    const std::vector<fake::Event>& fake_events() const;

    const std::shared_ptr<detail::DeviceCore>& core() const noexcept;

private:
    std::shared_ptr<detail::DeviceOwner> owner_;
};

struct DeviceDescriptor {
    std::string label;
    Limits required_limits;
};

}  // namespace tovek::gpu
