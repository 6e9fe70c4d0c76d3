/*
 * Implements the shared handles and the release of the memory behind buffers and textures. Handles
 * forward to a shared state and answer with neutral values when they have none. Destroying through
 * one handle marks the shared state, so its copies see it too, and the state's destructor runs the
 * same release for objects never destroyed by hand.
 */
#include "platform/gpu/resources.hpp"

#include "platform/gpu/detail.hpp"

namespace tovek::gpu {

namespace {
// label() returns a reference, so an empty handle needs a string that outlives the call.
const std::string empty_label;
}

template <class State>
bool Handle<State>::is_valid() const noexcept {
    if (!state_ || !state_->valid) return false;
    // Decided at compile time for each state type: only states with a destroyed member are asked
    // for it.
    if constexpr (requires { state_->destroyed; }) return !state_->destroyed;
    return true;
}

template <class State>
const std::string& Handle<State>::label() const noexcept {
    return state_ ? state_->label : empty_label;
}

// The template members are defined in this file, so a new state type needs its own line here to
// link.
template class Handle<detail::BufferState>;
template class Handle<detail::TextureState>;
template class Handle<detail::TextureViewState>;
template class Handle<detail::SamplerState>;
template class Handle<detail::BindGroupLayoutState>;
template class Handle<detail::BindGroupState>;
template class Handle<detail::PipelineLayoutState>;
template class Handle<detail::ShaderModuleState>;
template class Handle<detail::RenderPipelineState>;

std::uint64_t Buffer::size() const noexcept { return state_ ? state_->size : 0; }
BufferUsage Buffer::usage() const noexcept { return state_ ? state_->usage : BufferUsage::None; }
void Buffer::destroy() {
    if (state_) state_->release();
}

// Zero on all sides, unlike a default Extent3d, which is 1x1x1.
Extent3d Texture::size() const noexcept { return state_ ? state_->descriptor.size : Extent3d{0, 0, 0}; }
TextureFormat Texture::format() const noexcept {
    return state_ ? state_->descriptor.format : TextureFormat::Rgba8Unorm;
}
TextureDimension Texture::dimension() const noexcept {
    return state_ ? state_->descriptor.dimension : TextureDimension::D2;
}
TextureUsage Texture::usage() const noexcept { return state_ ? state_->descriptor.usage : TextureUsage::None; }
void Texture::destroy() {
    if (state_) state_->release();
}

TextureView Texture::create_view() const {
    auto view = std::make_shared<detail::TextureViewState>();
    if (state_) {
        view->label = state_->label;
        // Validity is copied once, while destruction is read through the shared texture state,
        // which the view also keeps alive.
        view->valid = state_->valid;
        view->device = state_->device;
        view->texture = state_;
    } else {
        // Without a texture the result is still a non-empty handle, but an invalid one.
        view->valid = false;
    }
    return TextureView(std::move(view));
}

Texture TextureView::texture() const { return Texture(state_ ? state_->texture : nullptr); }

namespace detail {

void BufferState::release() {
    // Runs at most once in effect, so the destructor after an explicit destroy does not give the
    // bytes back twice.
    if (destroyed) return;
    destroyed = true;
    native.reset();
    if (device && counted_bytes) device->unreserve(counted_bytes);
    counted_bytes = 0;
}
BufferState::~BufferState() { release(); }

void TextureState::release() {
    if (destroyed) return;
    destroyed = true;
    native.reset();
    if (device && counted_bytes) device->unreserve(counted_bytes);
    counted_bytes = 0;
}
TextureState::~TextureState() { release(); }

// Gives the first match, or null if there is none. The pointer refers into entries and lasts only
// while that vector is unchanged.
const BindGroupLayoutEntry* BindGroupLayoutState::entry(std::uint32_t binding) const {
    for (const auto& e : entries)
        if (e.binding == binding) return &e;
    return nullptr;
}

// For example, write_buffer and the label cube give: write_buffer "cube".
std::string source_of(std::string_view operation, std::string_view label) {
    std::string s(operation);
    s += " \"";
    s += label;
    s += '"';
    return s;
}

}  // namespace detail
}  // namespace tovek::gpu
