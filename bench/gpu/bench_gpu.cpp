// Recording and submitting 5,000 small draws that switch pipeline and bind
// group every draw, through the layer, against the same GL calls made
// directly in the same context. Headless llvmpipe with two rasteriser
// threads; the CPU time is the calling thread's.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <array>
#include <cstdlib>
#include <memory>

#include "platform/gpu/instance.hpp"

namespace {

using namespace tovek::gpu;

// The count is even and the index is taken as i & 1, so each of the two pipelines gets 2,500 draws
// and a frame ends on index 1. The next frame starts on index 0, so the switch also happens across
// frames.
constexpr int draws = 5000;

// Both stages live in one text, and the ENTRY_ define picks which main exists. The text has no
// #version line because that must come first, and compile() puts it in front.
const char* const shader = R"(
#ifdef ENTRY_vs_main
layout(location = 0) in vec4 position;
void main() { gl_Position = position; }
#endif
#ifdef ENTRY_fs_main
layout(std140, binding = 0) uniform Paint { vec4 color; } paint;
layout(location = 0) out vec4 out_color;
void main() { out_color = paint.color; }
#endif
)";

// One small triangle near the middle of a 32 × 32 target.
const float triangle[12] = {-0.1f, -0.1f, 0.5f, 1, 0.1f, -0.1f, 0.5f, 1, 0, 0.1f, 0.5f, 1};

// Declared ahead because Scene::warm_up calls both frame functions, while their bodies need the
// complete Scene.
struct Scene;
void layer_frame(Scene& s, const TextureView& view);
void direct_frame(Scene& s);

// Holds two parallel sets of objects, one made through the layer and one with GL names, both
// indexed by the same 0 or 1. The instance, device and queue are declared first, so they are
// destroyed after the objects created from them.
struct Scene {
    Instance instance;
    Device device;
    Queue queue;
    Texture target;
    Buffer vertices;
    std::array<RenderPipeline, 2> pipelines;
    std::array<BindGroup, 2> groups;
    std::array<Buffer, 2> paints;

    // The same objects made with GL directly.
    GLuint fbo = 0;
    GLuint target_name = 0;
    GLuint vertex_buffer = 0;
    std::array<GLuint, 2> programs{};
    std::array<GLuint, 2> vaos{};
    std::array<GLuint, 2> ubos{};

    // Built on the first call and then shared by both benchmarks, so setup is paid once and
    // outside their timed loops. build() must come before warm_up(), which draws with everything
    // it made.
    static Scene& get() {
        static std::unique_ptr<Scene> scene = [] {
            // Set before any context exists, since llvmpipe reads it when it starts. The final 0
            // keeps a value already present in the environment.
            setenv("LP_NUM_THREADS", "2", 0);
            auto s = std::make_unique<Scene>();
            s->build();
            s->warm_up();
            return s;
        }();
        return *scene;
    }

    void build() {
        instance = Instance(InstanceDescriptor{{BackendKind::Gl}, std::uint64_t(256) << 20});
        auto adapter = instance.request_adapter();
        if (!adapter) std::abort();
        auto dq = adapter->request_device({"bench", Limits::downlevel(adapter->limits())});
        if (!dq) std::abort();
        device = dq->device;
        queue = dq->queue;
        TextureDescriptor t;
        t.label = "target";
        t.size = {32, 32, 1};
        t.format = TextureFormat::Rgba8UnormSrgb;
        t.usage = TextureUsage::RenderAttachment;
        target = device.create_texture(t);
        vertices = device.create_buffer_init("triangle", {reinterpret_cast<const std::uint8_t*>(triangle), sizeof triangle},
                                             BufferUsage::Vertex);
        auto module = device.create_shader_module({"bench", shader});
        auto layout = device.create_bind_group_layout({"paint", {BindGroupLayoutEntry::uniform(0, ShaderStage::Fragment)}});
        auto pipeline_layout = device.create_pipeline_layout({"paint", {layout}});
        // The two variants differ in culling, blending and paint colour: index 0 has no culling
        // and no blending, index 1 culls back faces and alpha blends. Alternating them therefore
        // changes real state on every draw.
        for (int i = 0; i < 2; ++i) {
            RenderPipelineDescriptor p;
            p.label = "pipeline";
            p.layout = pipeline_layout;
            // The stride of 16 bytes is one vec4 position, so the 12 floats of the triangle make
            // three vertices.
            p.vertex = {module, "vs_main", {{16, VertexStepMode::Vertex, {{VertexFormat::Float32x4, 0, 0}}}}};
            p.primitive = {PrimitiveTopology::TriangleList, FrontFace::Cw, i ? CullMode::Back : CullMode::None};
            std::optional<BlendState> blend;
            if (i) blend = BlendState::alpha_blending();
            p.fragment = FragmentState{module, "fs_main", {{TextureFormat::Rgba8UnormSrgb, blend, ColorWrite::All}}};
            pipelines[i] = device.create_render_pipeline(p);
            paints[i] = device.create_buffer({"paint", 256, BufferUsage::Uniform | BufferUsage::CopyDst});
            const float color[4] = {float(i), 0.5f, 0.25f, 0.5f};
            queue.write_buffer(paints[i], 0, {reinterpret_cast<const std::uint8_t*>(color), 16});
            groups[i] = device.create_bind_group({"paint", layout, {BindGroupEntry::of(0, paints[i])}});
            if (!pipelines[i].is_valid() || !groups[i].is_valid()) std::abort();
        }
        // Comes last because it issues raw GL calls and relies on the layer calls above having
        // left their context current.
        build_direct();
    }

    // llvmpipe compiles each program and state variant at its first draw;
    // one frame of each kind keeps that out of the measurements.
    void warm_up();

    // GL joins the two strings in order, and the null lengths mean both are null-terminated. For
    // "vs_main" the head defines ENTRY_vs_main, which leaves just the vertex half of the shared
    // text.
    static GLuint compile(GLenum stage, const char* entry) {
        const std::string head = std::string("#version 450 core\n#define ENTRY_") + entry + "\n";
        const char* parts[] = {head.c_str(), shader};
        GLuint s = glCreateShader(stage);
        glShaderSource(s, 2, parts, nullptr);
        glCompileShader(s);
        return s;
    }

    // Runs on the layer's context, which is current after the layer's calls.
    void build_direct() {
        glCreateTextures(GL_TEXTURE_2D, 1, &target_name);
        // Same size and sRGB format as the layer's target, so both paths rasterise into equivalent
        // storage.
        glTextureStorage2D(target_name, 1, GL_SRGB8_ALPHA8, 32, 32);
        glCreateFramebuffers(1, &fbo);
        glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, target_name, 0);
        glCreateBuffers(1, &vertex_buffer);
        glNamedBufferStorage(vertex_buffer, sizeof triangle, triangle, GL_DYNAMIC_STORAGE_BIT);
        for (int i = 0; i < 2; ++i) {
            programs[i] = glCreateProgram();
            GLuint vs = compile(GL_VERTEX_SHADER, "vs_main");
            GLuint fs = compile(GL_FRAGMENT_SHADER, "fs_main");
            glAttachShader(programs[i], vs);
            glAttachShader(programs[i], fs);
            glLinkProgram(programs[i]);
            // Deleting an attached shader just flags it; GL frees it once no program holds it.
            glDeleteShader(vs);
            glDeleteShader(fs);
            glCreateVertexArrays(1, &vaos[i]);
            glEnableVertexArrayAttrib(vaos[i], 0);
            glVertexArrayAttribFormat(vaos[i], 0, 4, GL_FLOAT, GL_FALSE, 0);
            // Ties attribute 0 to binding slot 0 without naming a buffer. direct_frame attaches
            // the buffer to that slot on each draw.
            glVertexArrayAttribBinding(vaos[i], 0, 0);
            glCreateBuffers(1, &ubos[i]);
            const float color[4] = {float(i), 0.5f, 0.25f, 0.5f};
            // Storage is immutable and starts without data, so the dynamic bit is what permits the
            // upload that follows. The 256 bytes match the range direct_frame binds, of which the
            // colour fills the first 16.
            glNamedBufferStorage(ubos[i], 256, nullptr, GL_DYNAMIC_STORAGE_BIT);
            glNamedBufferSubData(ubos[i], 0, 16, color);
        }
    }
};

// Takes the view from the caller so that creating it stays out of the timing.
void layer_frame(Scene& s, const TextureView& view) {
    auto encoder = s.device.create_command_encoder("frame");
    {
        // The enclosing block destroys the pass before encoder.finish() is called.
        auto pass = encoder.begin_render_pass({"draws", {{view, LoadOp::Clear, {0, 0, 0, 1}}}, {}});
        for (int i = 0; i < draws; ++i) {
            pass.set_pipeline(s.pipelines[i & 1]);
            pass.set_bind_group(0, s.groups[i & 1]);
            // Set again on each draw although it is the same buffer; direct_frame does likewise,
            // which keeps the two call sequences comparable.
            pass.set_vertex_buffer(0, s.vertices);
            pass.draw({0, 3});
        }
    }
    s.queue.submit(encoder.finish());
}

void BM_LayerRecordAndSubmit(benchmark::State& state) {
    auto& s = Scene::get();
    const auto view = s.target.create_view();
    for (auto _ : state) {
        layer_frame(s, view);
        state.PauseTiming();
        // Waits for the rasteriser with the timer paused, so one frame's pending work does not
        // spill into the next timed frame.
        glFinish();
        state.ResumeTiming();
    }
    // Counts draws rather than frames: 10 iterations report 50,000 items, and both benchmarks'
    // rates read as draws per second.
    state.SetItemsProcessed(state.iterations() * draws);
}

// What a hand-written GL renderer would issue for the same frame: each
// pipeline change sets its program, vertex layout, culling and blending.
void direct_frame(Scene& s) {
    {
        // The layer draws in this same context, so the framebuffer, viewport and front face are
        // set here each frame instead of being assumed from an earlier one.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.fbo);
        glViewport(0, 0, 32, 32);
        const GLfloat clear[4] = {0, 0, 0, 1};
        glClearNamedFramebufferfv(s.fbo, GL_COLOR, 0, clear);
        glFrontFace(GL_CW);
        for (int i = 0; i < draws; ++i) {
            const int k = i & 1;
            glUseProgram(s.programs[k]);
            glBindVertexArray(s.vaos[k]);
            // Both branches are needed because GL state persists: without the disables, culling
            // and blending from an odd draw would carry over into the next even one.
            if (k) {
                glEnable(GL_CULL_FACE);
                glCullFace(GL_BACK);
                glEnablei(GL_BLEND, 0);
                // With the paint's alpha of 0.5, colour is half source plus half destination, and
                // alpha over an opaque target stays 0.5 + 1 × 0.5 = 1.
                glBlendFuncSeparatei(0, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            } else {
                glDisable(GL_CULL_FACE);
                glDisablei(GL_BLEND, 0);
            }
            glBindBufferRange(GL_UNIFORM_BUFFER, 0, s.ubos[k], 0, 256);
            glVertexArrayVertexBuffer(s.vaos[k], 0, s.vertex_buffer, 0, 16);
            glDrawArraysInstancedBaseInstance(GL_TRIANGLES, 0, 3, 1, 0);
        }
        // Nothing waits on the fence, so the frame is charged for issuing and flushing it but not
        // for the drawing to complete.
        GLsync sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glFlush();
        glDeleteSync(sync);
    }
}

void BM_DirectGl(benchmark::State& state) {
    auto& s = Scene::get();
    for (auto _ : state) {
        direct_frame(s);
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * draws);
}

// The final glFinish makes sure the first-draw compilation and drawing of both frames are over
// before a benchmark starts its timer.
void Scene::warm_up() {
    layer_frame(*this, target.create_view());
    direct_frame(*this);
    glFinish();
}

BENCHMARK(BM_LayerRecordAndSubmit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectGl)->Unit(benchmark::kMillisecond);

}  // namespace
