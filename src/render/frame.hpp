#pragma once
// One redraw: the prepared frame of the client becomes one presented image.
// The frame refuses early on a pending failure, keeps the scene targets and
// graphics memory admitted, places the camera, uploads the frame's
// instances and streams and records the fixed passes: "sky and clouds",
// "world", "nearest water interface", "water camera-ray optics", smoke,
// "held equipment", the scene upscale and "HUD".

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "core/result.hpp"
#include "draw2d/interface_geometry.hpp"
#include "platform/gpu/fault_record.hpp"
#include "render/application_atlas.hpp"
#include "render/frame_request.hpp"
#include "render/instance_batches.hpp"
#include "render/renderer.hpp"
#include "render/renderer_stats.hpp"

namespace tovek::render {

inline constexpr const char* kSurfaceValidationText = "graphics surface validation failed";

// The six planes of the view (left, right, bottom, top, far, near), each
// (a, b, c, d) with a point p inside when a·x + b·y + c·z + d ≥ 0.
using FrustumPlanes = std::array<glm::vec4, 6>;
FrustumPlanes frustum_planes(const glm::mat4& view_projection);

// The refusals before any work, in their order: a pending failure of the
// frame side, the recorded graphics fault, the interface's own error, and
// an interface too large for one draw.
std::optional<std::string> frame_refusal(const std::optional<std::string>& frame_error, gpu::GraphicsFaultKind fault,
                                         const std::optional<std::string_view>& interface_error,
                                         std::uint64_t interface_vertices);

// The lists the presentation fills with the frame's models.
struct ModelLists {
    TintedBatches& models;
    TintedBatches& second_models;
    TintedBatches& held_equipment;
};

// The producer of the frame's model rows. Scene, held and weather rows key
// the renderer's application atlas; debris rows key `models()`.
class FrameModels {
public:
    virtual ~FrameModels() = default;
    virtual std::span<const mesh::ChunkMesh> models() const = 0;
    // Called once per frame with the camera fixed (translations relative to
    // the eye's cell) before the lists are uploaded; `atlas` is the
    // renderer's own, whose boxes cull and whose geometry the rows key.
    virtual void build_model_instances(ModelLists lists, const ApplicationAtlas& atlas, const FrustumPlanes& planes,
                                       const world::Position& eye) = 0;
};

// Whether a frame was presented, or the fatal text. The interface's pending
// glyph uploads are written (and emptied) once the frame has got that far.
core::Result<bool> render_frame(Renderer& renderer, FrameRequest request, FrameModels* models,
                                draw2d::InterfaceGeometry& interface);

// A frame without a scene or an interface: the sky pass clears to black.
core::Result<bool> render_frame(Renderer& renderer);

// A side of 0 leaves the surface unconfigured until the next resize (frames
// are skipped); other sides are clamped to the device's texture limit.
// The scene is drawn at the render scale of the window's size.
void resize_surface(Renderer& renderer, std::uint32_t width, std::uint32_t height);
// A new render scale resizes the scene targets for the current surface.
void set_render_scale(Renderer& renderer, float scale);
void set_present_mode(Renderer& renderer, bool vsync);

// Forgets the world (while one is installed): the chunk records, the
// frame's dynamic buffers, the smoke state and the cloud shadow go, and the
// camera group is made anew over the empty shadow mask. Without a world it
// does nothing.
void rebuild_camera_group(Renderer& renderer);

// Zero without smoke rendering.
SmokeStats smoke_stats(const Renderer& renderer);

}  // namespace tovek::render
