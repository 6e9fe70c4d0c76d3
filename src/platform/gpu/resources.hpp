#pragma once
// Handles to GPU objects. A handle is cheap to copy and shares the object;
// the object is released when its last handle and the last recorded command
// that uses it are gone. `destroy()` on a buffer or texture frees its memory
// at once (later use is a validation error). A handle made by a failed
// creation is "invalid": it still has its label, and using it reports a
// validation error instead of crashing.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gpu/types.hpp"

namespace tovek::gpu {

namespace detail {
struct BufferState;
struct TextureState;
struct TextureViewState;
struct SamplerState;
struct BindGroupLayoutState;
struct BindGroupState;
struct PipelineLayoutState;
struct ShaderModuleState;
struct RenderPipelineState;
}  // namespace detail

template <class State>
class Handle {
public:
    Handle() = default;
    explicit Handle(std::shared_ptr<State> state) : state_(std::move(state)) {}

    // False for a default-constructed handle.
    explicit operator bool() const noexcept { return state_ != nullptr; }
    // The object was created without error (and, for buffers and textures,
    // has not been destroyed).
    bool is_valid() const noexcept;
    const std::string& label() const noexcept;

    const std::shared_ptr<State>& state() const noexcept { return state_; }
    friend bool operator==(const Handle& a, const Handle& b) noexcept { return a.state_ == b.state_; }

protected:
    std::shared_ptr<State> state_;
};

class Buffer : public Handle<detail::BufferState> {
public:
    using Handle::Handle;
    std::uint64_t size() const noexcept;
    BufferUsage usage() const noexcept;
    void destroy();
};

class TextureView;

class Texture : public Handle<detail::TextureState> {
public:
    using Handle::Handle;
    Extent3d size() const noexcept;
    TextureFormat format() const noexcept;
    TextureDimension dimension() const noexcept;
    TextureUsage usage() const noexcept;
    // The default view of the whole texture.
    TextureView create_view() const;
    void destroy();
};

class TextureView : public Handle<detail::TextureViewState> {
public:
    using Handle::Handle;
    Texture texture() const;
};

class Sampler : public Handle<detail::SamplerState> {
public:
    using Handle::Handle;
};

class BindGroupLayout : public Handle<detail::BindGroupLayoutState> {
public:
    using Handle::Handle;
};

class BindGroup : public Handle<detail::BindGroupState> {
public:
    using Handle::Handle;
};

class PipelineLayout : public Handle<detail::PipelineLayoutState> {
public:
    using Handle::Handle;
};

class ShaderModule : public Handle<detail::ShaderModuleState> {
public:
    using Handle::Handle;
};

class RenderPipeline : public Handle<detail::RenderPipelineState> {
public:
    using Handle::Handle;
};

}  // namespace tovek::gpu
