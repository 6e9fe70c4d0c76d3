/*
 * Configures a surface and hands out its frames. Configuring creates one texture, which each
 * acquisition returns until the next configuration; presenting passes it to the backend. All of
 * this state sits in the shared core, so copies of a surface act as one. The order is configure,
 * acquire, present, and a present without an acquired frame does nothing.
 */
#include "platform/gpu/surface.hpp"

#include <algorithm>

#include "platform/gpu/detail.hpp"
#include "platform/gpu/instance.hpp"

namespace tovek::gpu {

namespace {
const char* const surface_texture_label = "surface texture";
}

SurfaceCapabilities Surface::capabilities(const Adapter& adapter) const {
    (void)adapter;
    SurfaceCapabilities caps;
    // configure() repeats this choice and its fallback list. The two must stay equal, or a format
    // offered here would be refused there.
    if (core_->hooks && core_->hooks->surface_formats) caps.formats = *core_->hooks->surface_formats;
    else caps.formats = {TextureFormat::Rgba8UnormSrgb, TextureFormat::Rgba8Unorm};
    caps.present_modes = {PresentMode::AutoVsync, PresentMode::AutoNoVsync};
    caps.alpha_modes = {CompositeAlphaMode::Auto, CompositeAlphaMode::Opaque};
    return caps;
}

std::optional<SurfaceConfiguration> Surface::default_config(const Adapter& adapter, std::uint32_t width,
                                                            std::uint32_t height) const {
    const auto caps = capabilities(adapter);
    if (caps.formats.empty()) return std::nullopt;
    SurfaceConfiguration c;
    // The size is not checked here: a zero side is returned as given and refused by configure().
    c.format = caps.formats.front();
    c.width = width;
    c.height = height;
    return c;
}

void Surface::configure(const Device& device, const SurfaceConfiguration& config) {
    auto& s = *core_;
    auto& dev = *device.core();
    // The old configuration goes before any check, so a refused one leaves the surface
    // unconfigured and acquisition answers Validation until a later call succeeds.
    if (s.acquired) s.acquired = false;  // a frame not presented is dropped
    s.configuration.reset();
    s.texture = Texture();
    s.device = device.core();
    if (dev.lost) return;
    const std::string source = "configure surface";
    auto fail = [&](std::string why) { dev.report(Error{ErrorFilter::Validation, source, std::move(why)}); };
    std::vector<TextureFormat> formats;
    if (s.hooks && s.hooks->surface_formats) formats = *s.hooks->surface_formats;
    else formats = {TextureFormat::Rgba8UnormSrgb, TextureFormat::Rgba8Unorm};
    if (std::find(formats.begin(), formats.end(), config.format) == formats.end())
        return fail(std::string("Format ") + format_name(config.format) + " is not offered by the surface.");
    if (!config.view_formats.empty()) return fail("View formats are not offered.");
    if (config.usage != TextureUsage::RenderAttachment) return fail("A surface's usage is render attachment alone.");
    if (config.width == 0 || config.height == 0)
        return fail("Surface size " + std::to_string(config.width) + "x" + std::to_string(config.height) +
                    " has a zero side.");
    // The largest allowed side is included: with a limit of 2048, 2048 passes and 2049 fails.
    const auto max = dev.limits.max_texture_dimension_2d;
    if (config.width > max || config.height > max)
        return fail("Surface size " + std::to_string(config.width) + "x" + std::to_string(config.height) +
                    " exceeds the limit of " + std::to_string(max) + ".");
    TextureDescriptor d;
    d.label = surface_texture_label;
    d.size = {config.width, config.height, 1};
    d.format = config.format;
    // The texture gets more usages than the configuration may ask for, so it can also be sampled
    // and copied from.
    d.usage = TextureUsage::RenderAttachment | TextureUsage::TextureBinding | TextureUsage::CopySrc;
    Device owner = device;
    auto texture = owner.create_texture(d);
    // No configuration is stored when the texture could not be made.
    if (!texture.is_valid()) return;
    s.texture = std::move(texture);
    s.configuration = config;
    dev.backend->configure_surface(s, config);
}

SurfaceTexture Surface::get_current_texture() {
    auto& s = *core_;
    SurfaceTexture out;
    if (s.hooks && !s.hooks->acquire_outcomes.empty()) {
        // Each injected outcome is used up by one call. Any status but Acquired is returned at
        // once, even on an unconfigured surface.
        const auto injected = s.hooks->acquire_outcomes.front();
        s.hooks->acquire_outcomes.pop_front();
        out.status = injected.status;
        if (injected.status != AcquireStatus::Acquired) return out;
        out.suboptimal = injected.suboptimal;
    }
    // An injected Acquired does not get past this: there must be a configuration and a live
    // device.
    if (!s.configuration || !s.device || s.device->lost) {
        out.status = AcquireStatus::Validation;
        return out;
    }
    // The status starts as Validation, so these checks run unless a test injected Acquired, which
    // skips them.
    if (out.status != AcquireStatus::Acquired) {
        // Tested before the size, so a hidden window whose size also changed reports Occluded.
        if (s.target->hidden()) {
            out.status = AcquireStatus::Occluded;
            return out;
        }
        const auto [w, h] = s.target->drawable_size();
        // Configured at 800x600 and now 1024x768, the surface answers Outdated until it is
        // configured again.
        if (w != s.configuration->width || h != s.configuration->height) {
            out.status = AcquireStatus::Outdated;
            return out;
        }
    }
    out.status = AcquireStatus::Acquired;
    out.texture = s.texture;
    s.acquired = true;
    return out;
}

void Surface::present() {
    auto& s = *core_;
    if (!s.acquired || !s.device || s.device->lost || !s.texture.is_valid()) return;
    // One acquisition allows one present; a second call returns above.
    s.acquired = false;
    if (s.device->records_events())
        s.device->events.emplace_back(fake::Present{s.configuration->width, s.configuration->height});
    s.device->backend->present(s, *s.texture.state());
}

std::pair<std::uint32_t, std::uint32_t> Surface::drawable_size() const { return core_->target->drawable_size(); }

void Surface::set_headless_size(std::uint32_t width, std::uint32_t height) {
    // The cast gives null for other targets, so on a window this does nothing. The configuration
    // is left alone, and the next acquisition sees the mismatch.
    if (auto* t = dynamic_cast<detail::HeadlessTarget*>(core_->target.get())) {
        t->width = width;
        t->height = height;
    }
}

void Surface::set_headless_hidden(bool hidden) {
    if (auto* t = dynamic_cast<detail::HeadlessTarget*>(core_->target.get())) t->is_hidden = hidden;
}

}  // namespace tovek::gpu
