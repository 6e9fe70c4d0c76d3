// The frame on the recording backend: its refusals, the passes it records
// with their attachments, each surface acquisition outcome, and the
// selection outline's boxes.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/gpu/device.hpp"
#include "render/frame.hpp"
#include "render/frame_state.hpp"
#include "render/frame_streams.hpp"
#include "startup_fixture.hpp"

namespace tovek::render {
namespace {

using gpu::GraphicsFaultKind;

// Each row sets a cause along with lower-ranked ones, so the table fixes the order: a pending
// frame error wins over a device fault, a fault over an interface error, and that over the vertex
// count.
TEST(FrameRefusal, PendingFailureThenFaultThenInterface) {
    const std::optional<std::string> pending = "Not enough graphics memory for the nearby world.";
    const std::optional<std::string_view> geometry = "Not enough memory for the interface.";
    struct Case {
        std::optional<std::string> frame_error;
        GraphicsFaultKind fault;
        std::optional<std::string_view> interface_error;
        std::uint64_t vertices;
        std::optional<std::string> want;
    };
    // The last two rows sit on either side of the draw range: 4294967295 vertices (2^32 - 1) pass,
    // one more is refused. The row above them has too many vertices as well, yet expects the
    // geometry message.
    const Case cases[] = {
        {pending, GraphicsFaultKind::OutOfMemory, geometry, 0, pending},
        {std::nullopt, GraphicsFaultKind::OutOfMemory, geometry, 0, "Not enough graphics memory for the renderer."},
        {std::nullopt, GraphicsFaultKind::DeviceLost, std::nullopt, 0, "Graphics device lost. Restart the game."},
        {std::nullopt, GraphicsFaultKind::Other, std::nullopt, 0, "Graphics operation failed. Restart the game."},
        {std::nullopt, GraphicsFaultKind::None, geometry, 4294967296ull, std::string(*geometry)},
        {std::nullopt, GraphicsFaultKind::None, std::nullopt, 4294967296ull,
         "Interface geometry exceeds the graphics draw range."},
        {std::nullopt, GraphicsFaultKind::None, std::nullopt, 4294967295ull, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(frame_refusal(c.frame_error, c.fault, c.interface_error, c.vertices), c.want);
}

// A box has twelve edges drawn as separate lines of two vertices, hence 24 a cell and 48 for the
// two cells of a preview.
TEST(SelectionOutline, BoxesColoursAndTwentyFourVerticesACell) {
    struct Case {
        bool preview;
        bool valid;
        float low;
        float high;
        std::array<std::uint8_t, 4> colour;
    };
    const std::vector<world::Cell3> cells{{10, 5, -3}, {11, 5, -3}};
    // Positions come out relative to this cell. The first outlined cell is one above it, so its
    // box starts at (0, 1, 0), and taking 1 from y below lets one low and one high bound serve all
    // three axes.
    const world::Cell3 eye{10, 4, -3};
    // A preview box is drawn 0.004 inside its cell, the aimed block's 0.002 outside. Validity
    // picks between the two preview colours.
    for (const Case& c : {Case{true, true, 0.004f, 0.996f, {110, 226, 154, 255}},
                          Case{true, false, 0.004f, 0.996f, {255, 100, 90, 255}},
                          Case{false, false, -0.002f, 1.002f, {255, 204, 64, 255}}}) {
        std::vector<mesh::MeshVertex> out;
        build_selection_outline({c.preview, c.valid, cells}, eye, out);
        // A preview outlines every cell; the aimed block only the first.
        ASSERT_EQ(out.size(), c.preview ? 48u : 24u);
        float lo = 1e9f, hi = -1e9f;
        // Only the first cell's vertices are measured. The second preview cell lies one further
        // along x, up to 1.996, and would spoil the upper bound.
        for (std::size_t i = 0; i < 24; ++i) {
            EXPECT_EQ(out[i].colour, c.colour);
            lo = std::min({lo, out[i].position[0], out[i].position[1] - 1.0f, out[i].position[2]});
            hi = std::max({hi, out[i].position[0], out[i].position[1] - 1.0f, out[i].position[2]});
        }
        EXPECT_NEAR(lo, c.low, 1e-6f);
        EXPECT_NEAR(hi, c.high, 1e-6f);
        // Every edge joins two corners that differ along one axis only.
        for (std::size_t i = 0; i < out.size(); i += 2) {
            int differ = 0;
            // The comparison is exact, so the two ends of an edge must carry identical floats on
            // the axes they share; a rounding difference would count as a second axis.
            for (int a = 0; a < 3; ++a) differ += out[i].position[a] != out[i + 1].position[a];
            EXPECT_EQ(differ, 1);
        }
    }
}

// Pass labels of the submissions the fake backend saw, in order, with the
// descriptors of the last frame.
std::vector<const gpu::RenderPassDescriptor*> passes_of_last_frame(const gpu::Device& device) {
    // The pointers lead into the commands the device has recorded, not to copies, so read them
    // before rendering again. The result is empty if no frame was submitted.
    std::vector<const gpu::RenderPassDescriptor*> out;
    for (const auto& e : device.fake_events()) {
        const auto* s = std::get_if<gpu::fake::Submission>(&e);
        if (!s || s->label != "Tovek frame") continue;
        // Each later frame submission discards the passes gathered so far, which leaves those of
        // the last one.
        out.clear();
        for (const auto& c : s->commands)
            if (const auto* b = std::get_if<gpu::cmd::BeginRenderPass>(&c)) out.push_back(&b->descriptor());
    }
    return out;
}

std::vector<std::string> labels(const std::vector<const gpu::RenderPassDescriptor*>& passes) {
    std::vector<std::string> out;
    for (const auto* p : passes) out.push_back(p->label);
    return out;
}

TEST(FrameRecording, PassesWithoutASceneClearToBlack) {
    auto started = testing::start(gpu::BackendKind::Fake, 64, 48);
    ASSERT_TRUE(started.renderer) << started.error;
    Renderer& r = *started.renderer;
    draw2d::InterfaceGeometry interface;
    interface.vertices.resize(6);
    bool presented = false;
    // A result can succeed and still hold false, meaning the frame was not presented. The loop
    // allows four tries and stops at the first presented frame, so the passes read below are that
    // frame's.
    for (int i = 0; i < 4 && !presented; ++i) {
        auto result = render_frame(r, FrameRequest{}, nullptr, interface);
        ASSERT_TRUE(result) << result.error().text();
        presented = *result;
    }
    ASSERT_TRUE(presented);
    const auto passes = passes_of_last_frame(r.device);
    EXPECT_EQ(labels(passes), (std::vector<std::string>{"sky and clouds", "world", "nearest water interface",
                                                        "water camera-ray optics", "HUD"}));
    // The label check above lets the test carry on after a mismatch; this one stops it before the
    // indexing below could run past the end.
    ASSERT_EQ(passes.size(), 5u);
    EXPECT_EQ(passes[0]->color_attachments.at(0).load, gpu::LoadOp::Clear);
    EXPECT_EQ(passes[0]->color_attachments.at(0).clear_value, (gpu::Color{0, 0, 0, 1}));
    // The sky pass clears the depth too: what the last frame left there
    // must not cut this frame's sky.
    EXPECT_EQ(passes[0]->depth_stencil_attachment->depth_load, gpu::LoadOp::Clear);
    EXPECT_EQ(passes[0]->depth_stencil_attachment->depth_clear_value, 0.0f);
    // The world pass keeps the sky's colour by loading it, but starts from fresh depth.
    EXPECT_EQ(passes[1]->color_attachments.at(0).load, gpu::LoadOp::Load);
    EXPECT_EQ(passes[1]->depth_stencil_attachment->depth_load, gpu::LoadOp::Clear);
    EXPECT_EQ(passes[1]->depth_stencil_attachment->depth_clear_value, 0.0f);
    // The nearest water interface is a depth-only pass with its own cleared depth; the optics pass
    // after it may test depth but not write it.
    EXPECT_TRUE(passes[2]->color_attachments.empty());
    EXPECT_EQ(passes[2]->depth_stencil_attachment->depth_load, gpu::LoadOp::Clear);
    EXPECT_TRUE(passes[3]->depth_stencil_attachment->depth_read_only);
    // The HUD goes over the finished scene: it loads the colour already there and has no depth
    // attachment.
    EXPECT_FALSE(passes[4]->depth_stencil_attachment.has_value());
    EXPECT_EQ(passes[4]->color_attachments.at(0).load, gpu::LoadOp::Load);
    EXPECT_EQ(r.frame->drawn_chunks, 0u);

    // A reduced scene target: the passes draw into it and the upscale
    // brings it to the surface before the HUD.
    r.targets.resize({64, 48}, {32, 24});
    presented = false;
    for (int i = 0; i < 6 && !presented; ++i) {
        auto result = render_frame(r, FrameRequest{}, nullptr, interface);
        ASSERT_TRUE(result) << result.error().text();
        presented = *result;
    }
    ASSERT_TRUE(presented);
    ASSERT_TRUE(r.upscale.has_value());
    EXPECT_EQ(labels(passes_of_last_frame(r.device)),
              (std::vector<std::string>{"sky and clouds", "world", "nearest water interface",
                                        "water camera-ray optics", "scene upscale", "HUD"}));
}

// A driver that resets the context (a hung or removed GPU) loses every
// object on it: the next frames report the lost device, never draw on.
TEST(FrameRecording, AContextResetIsReportedAsALostDevice) {
    auto started = testing::start(gpu::BackendKind::Fake, 64, 48);
    ASSERT_TRUE(started.renderer) << started.error;
    Renderer& r = *started.renderer;
    draw2d::InterfaceGeometry interface;
    // One frame must succeed first, so that the failure below can be put down to the reset.
    ASSERT_TRUE(render_frame(r, FrameRequest{}, nullptr, interface));
    r.device.test_hooks().reset_context = true;
    std::optional<std::string> failure;
    // The loss need not show in the very next frame; up to four are allowed for it to surface.
    for (int i = 0; i < 4 && !failure; ++i) {
        auto result = render_frame(r, FrameRequest{}, nullptr, interface);
        // The text is copied into a string because the result holding the error is gone at the end
        // of each turn of the loop.
        if (!result) failure = std::string(result.error().text());
    }
    // The fault must be on the guard's record as well as in the returned text, which is the same
    // message the refusal table gives for a lost device.
    EXPECT_EQ(r.device_guard.record()->fault(), GraphicsFaultKind::DeviceLost);
    EXPECT_EQ(failure, "Graphics device lost. Restart the game.");
}

// Timeout, Occluded, Outdated and Lost skip presenting without an error; Validation alone fails
// the frame. Acquired presents whichever way its flag is set.
TEST(FrameRecording, EachAcquisitionOutcomeHasItsRow) {
    struct Case {
        gpu::InjectedAcquire outcome;
        bool presented;
        std::optional<std::string> error;
    };
    using S = gpu::AcquireStatus;
    const Case cases[] = {
        {{S::Acquired, false}, true, std::nullopt},  {{S::Acquired, true}, true, std::nullopt},
        {{S::Timeout, false}, false, std::nullopt},  {{S::Occluded, false}, false, std::nullopt},
        {{S::Outdated, false}, false, std::nullopt}, {{S::Lost, false}, false, std::nullopt},
        {{S::Validation, false}, false, "graphics surface validation failed"},
    };
    // A new renderer for each row keeps one outcome from affecting the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(gpu::acquire_status_name(c.outcome.status));
        auto started = testing::start(gpu::BackendKind::Fake, 32, 32);
        ASSERT_TRUE(started.renderer) << started.error;
        Renderer& r = *started.renderer;
        draw2d::InterfaceGeometry interface;
        // Frames until the streams are ready, then the injected outcome.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(render_frame(r, FrameRequest{}, nullptr, interface));
        // Counts the Present events recorded so far. The warm-up frames may have presented
        // already, so only the difference after the injected frame tells.
        const auto configures_before = std::count_if(r.device.fake_events().begin(), r.device.fake_events().end(),
                                                     [](const auto& e) { return std::holds_alternative<gpu::fake::Present>(e); });
        // Queued after the warm-up, so that the frame under test is the one to meet it.
        r.instance.test_hooks().acquire_outcomes.push_back(c.outcome);
        auto result = render_frame(r, FrameRequest{}, nullptr, interface);
        // The failing row ends here, so the follow-up frame is checked only for outcomes that
        // return no error.
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().text(), *c.error);
            continue;
        }
        ASSERT_TRUE(result) << result.error().text();
        EXPECT_EQ(*result, c.presented);
        const auto presents = std::count_if(r.device.fake_events().begin(), r.device.fake_events().end(),
                                            [](const auto& e) { return std::holds_alternative<gpu::fake::Present>(e); });
        // Checks the returned flag against what the backend saw: one more Present when the frame
        // claims to be presented, none otherwise.
        EXPECT_EQ(presents - configures_before, c.presented ? 1 : 0);
        // The surface stays usable: the next frame is presented.
        EXPECT_TRUE(render_frame(r, FrameRequest{}, nullptr, interface).value_or(false));
    }
}

TEST(FrameRecording, GlyphUploadsAreWrittenAndEmptied) {
    auto started = testing::start(gpu::BackendKind::Fake, 32, 32);
    ASSERT_TRUE(started.renderer) << started.error;
    Renderer& r = *started.renderer;
    draw2d::InterfaceGeometry interface;
    // Two uploads in the same atlas row, 16 apart in x, so the origin of a write tells which of
    // them it came from.
    interface.glyph_uploads.push_back({{}, 16, 256});
    interface.glyph_uploads.push_back({{}, 32, 256});
    ASSERT_TRUE(render_frame(r, FrameRequest{}, nullptr, interface));
    // Rendering empties the caller's own list, so the same glyphs are not sent again with the next
    // frame.
    EXPECT_TRUE(interface.glyph_uploads.empty());
    std::vector<gpu::fake::TextureWrite> writes;
    for (const auto& e : r.device.fake_events())
        if (const auto* w = std::get_if<gpu::fake::TextureWrite>(&e); w && w->label == "application UI atlas")
            writes.push_back(*w);
    // At least two, since the atlas may receive other writes under the same label. The last must
    // be the second upload, at (32, 256), which shows that the order of the list is kept.
    ASSERT_GE(writes.size(), 2u);
    const auto& last = writes.back();
    EXPECT_EQ(last.origin.x, 32u);
    EXPECT_EQ(last.origin.y, 256u);
    EXPECT_EQ(last.size.width, 16u);
    EXPECT_EQ(last.size.height, 16u);
    // A row of 16 texels takes 16 bytes: one byte a texel, with no padding between rows.
    EXPECT_EQ(last.layout.bytes_per_row, 16u);
}

}  // namespace
}  // namespace tovek::render
