/*
 * Wraps a renderer it owns and hands each call on with its arguments and result unchanged. It
 * keeps no state besides that renderer, so queries reflect the wrapped renderer at the moment of
 * asking. A subclass replaces single calls and can still reach the real work through the base
 * method or inner_. Calls the wrapped renderer makes on itself do not pass through here, so an
 * override does not see them.
 */
#pragma once
// A renderer that passes every call to the renderer it wraps, so that a
// test or benchmark can watch or slow down a real renderer by overriding
// only the calls it cares about.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "client/presentation/renderer_port.hpp"

namespace tovek::test {

// Passes every call to the renderer it wraps; a test's or benchmark's
// renderer overrides the calls it watches.
struct ForwardingRenderer : client::Renderer {
    // Takes over ownership. The pointer must not be null, since the methods dereference it without
    // checking.
    explicit ForwardingRenderer(std::unique_ptr<client::Renderer> inner) : inner_(std::move(inner)) {}
    std::optional<std::string> frame_error() const override { return inner_->frame_error(); }
    std::uint8_t fault_kind() const override { return inner_->fault_kind(); }
    void resize(std::uint32_t w, std::uint32_t h) override { inner_->resize(w, h); }
    bool present_mode_vsync() const override { return inner_->present_mode_vsync(); }
    void set_present_mode_vsync(bool v) override { inner_->set_present_mode_vsync(v); }
    void rebuild_camera_group() override { inner_->rebuild_camera_group(); }
    std::uint64_t largest_buffer() const override { return inner_->largest_buffer(); }
    // The optional comes back as it is, so an override that only watches must return it too, not
    // drop it.
    std::optional<std::string> prepare_idle(const world::World& w, std::uint64_t generation,
                                            sim::Duration offered) override {
        return inner_->prepare_idle(w, generation, offered);
    }
    void set_render_scale(float scale, client::SurfaceSize window, client::SurfaceSize scaled) override {
        inner_->set_render_scale(scale, window, scaled);
    }
    void reset_world(const world::World& w, std::uint64_t generation) override { inner_->reset_world(w, generation); }
    // Both spans are views of the caller's data and are passed on without a copy, so an override
    // that wants the cells or columns after the call has to copy them.
    void apply_world_changes(const world::World& w, std::span<const world::Cell3> cells,
                             std::span<const std::pair<std::int64_t, std::int64_t>> columns) override {
        inner_->apply_world_changes(w, cells, columns);
    }
    std::optional<std::string> prepare_chunks(const client::FrameView& view, sim::Duration share,
                                              bool unprepared) override {
        return inner_->prepare_chunks(view, share, unprepared);
    }
    void update_wetness(const client::FrameView& view, sim::Duration share) override {
        inner_->update_wetness(view, share);
    }
    void update_clouds(const client::FrameView& view, const render::WeatherVisuals& visuals,
                       const sim::WeatherSample& weather, render::CloudTask task, sim::Duration share) override {
        inner_->update_clouds(view, visuals, weather, task, share);
    }
    // The returned duration comes from the wrapped renderer; an override that adds a delay should
    // still pass a duration back to the caller.
    sim::Duration update_local_storms(const render::WeatherVisuals& visuals, sim::Duration share) override {
        return inner_->update_local_storms(visuals, share);
    }
    // A failed result passes through just like a distance.
    core::Result<float> coverage_distance(const world::World& w, const world::Position& eye, float radius,
                                          float cap) override {
        return inner_->coverage_distance(w, eye, radius, cap);
    }
    bool plan_chunk_budget(float far_limit, float near) override { return inner_->plan_chunk_budget(far_limit, near); }
    sim::Duration meshing_offer() const override { return inner_->meshing_offer(); }
    render::ChunkReadiness chunk_readiness(const world::World& w, float radius) const override {
        return inner_->chunk_readiness(w, radius);
    }
    render::RendererStatistics statistics() const override { return inner_->statistics(); }
    void replace_application_atlas(std::vector<render::ModelExtent> description,
                                   std::vector<mesh::ChunkMesh> pixels) override {
        // The vectors arrive by value and are moved on, which avoids a second copy of the atlas.
        // An override that inspects them must do so before forwarding.
        inner_->replace_application_atlas(std::move(description), std::move(pixels));
    }
    void upload_overview(const client::OverviewRect& rect, std::span<const std::uint8_t> pixels,
                         std::uint32_t width) override {
        inner_->upload_overview(rect, pixels, width);
    }
    // The interface geometry is a mutable reference, so changes the wrapped renderer makes to it
    // reach the caller.
    core::Result<client::RenderedFrame> render_frame(const client::FrameInputs& in,
                                                     draw2d::InterfaceGeometry& interface) override {
        return inner_->render_frame(in, interface);
    }

protected:
    // Protected so that subclasses can call the wrapped renderer directly. The unique_ptr makes
    // this type movable but not copyable, so a subclass without its own copy constructor cannot be
    // used with services_drawn_by, which copies its renderer for every window.
    std::unique_ptr<client::Renderer> inner_;
};

}  // namespace tovek::test
