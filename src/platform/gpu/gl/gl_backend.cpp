/*
 * Carries out GPU work on an OpenGL 4.5 core context, mostly through direct state access.
 * Operations make the shared context current, note their name as the source of errors and watch a
 * counter that the driver's debug callback raises; a creation that raised it yields null. execute
 * walks a command buffer, holding vertex, index and image bindings back until a draw needs them,
 * and keeps pipeline state in a cache that is dropped when other calls may have changed it.
 * Framebuffers are kept by their attachments until one of those textures goes, and fences numbered
 * by signal track submitted work.
 */
#include "platform/gpu/gl/gl_backend.hpp"

#include <epoxy/gl.h>
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <tuple>

#include "platform/gpu/gl/gl_formats.hpp"

namespace tovek::gpu::gl {

namespace {

using detail::NativeObject;

// Declared early because GlTexture points to it; the destructor that calls into it is defined
// after the class.
class GlBackend;

// Owns one GL name and a share of the context, so the context still exists when the name is
// deleted, whichever owner lets go last.
struct GlBuffer final : NativeObject {
    std::shared_ptr<Context> context;
    GLuint name = 0;
    ~GlBuffer() override {
        // Deletion acts on the current context, which may be another one by the time the last
        // owner lets go.
        context->make_current();
        glDeleteBuffers(1, &name);
    }
};

struct GlTexture final : NativeObject {
    std::shared_ptr<Context> context;
    // Not owned. The destructor calls it to drop cached framebuffers, so the backend must still
    // exist when the texture goes.
    GlBackend* backend = nullptr;
    GLuint name = 0;
    GLenum target = GL_TEXTURE_2D;
    ~GlTexture() override;
};

struct GlSampler final : NativeObject {
    std::shared_ptr<Context> context;
    GLuint name = 0;
    ~GlSampler() override {
        context->make_current();
        glDeleteSamplers(1, &name);
    }
};

// Blend state and write mask of one colour target. The defaults are GL's own: no blending and all
// four channels written.
struct BlendTarget {
    bool enabled = false;
    GLenum src_rgb = GL_ONE, dst_rgb = GL_ZERO, src_a = GL_ONE, dst_a = GL_ZERO;
    std::array<GLboolean, 4> mask{GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
};

// What a draw needs from a pipeline, translated to GL values once at creation so that execute has
// nothing to look up.
struct GlPipeline final : NativeObject {
    std::shared_ptr<Context> context;
    GLuint program = 0;
    GLuint vao = 0;
    GLenum mode = GL_TRIANGLES;
    bool cull = false;
    GLenum cull_face = GL_BACK;
    GLenum front_face = GL_CCW;
    bool depth_test = false;
    GLenum depth_func = GL_ALWAYS;
    bool depth_write = false;
    std::vector<BlendTarget> targets;
    // GL takes the stride together with the buffer, so it is kept from creation until execute
    // attaches one.
    std::vector<GLsizei> strides;  // per vertex buffer slot
    // The vertex buffers the VAO holds, valid within one submission (names
    // may be reused once a buffer is gone, so nothing is trusted across).
    std::array<std::pair<GLuint, GLintptr>, 16> bound{};
    // The submission for which bound holds; 0 matches none, because the backend's count is 1 by
    // its first submission.
    std::uint64_t bound_submission = 0;
    // The unsigned-integer textures the program reads as images: the
    // texture unit of each (its group and binding) and the image unit it
    // was given at link.
    std::vector<std::pair<GLuint, GLuint>> images;
    ~GlPipeline() override {
        context->make_current();
        glDeleteProgram(program);
        glDeleteVertexArrays(1, &vao);
    }
};

// The cast is unchecked: T must be the type this backend made for that kind of object.
template <class T>
T& native(const detail::ObjectBase& o) {
    return static_cast<T&>(*o.native);
}

// State the context holds, so repeated pipeline changes cost only what
// differs. Cleared at every submission.
struct StateCache {
    // False makes the next apply_pipeline set what its pipeline uses without comparing. It goes
    // false whenever calls outside that method may have changed the state.
    bool valid = false;
    GLuint program = 0;
    GLuint vao = 0;
    bool cull = false;
    GLenum cull_face = 0;
    GLenum front_face = 0;
    bool depth_test = false;
    GLenum depth_func = 0;
    bool depth_write = false;
    std::vector<BlendTarget> targets;
};

void GLAPIENTRY on_debug_message(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                 const GLchar* message, const void* user);

class GlBackend final : public detail::Backend {
public:
    explicit GlBackend(std::shared_ptr<Context> context) : context_(std::move(context)) {
        context_->make_current();
        glEnable(GL_DEBUG_OUTPUT);
        // Synchronous output runs the callback inside the GL call that failed. The operation's
        // name is then still the right one, and the error count is up to date when Op::clean reads
        // it.
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallback(on_debug_message, this);
        // Silences every kind of message; the next call turns errors back on. In the other order
        // no error would be reported.
        glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
        glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_ERROR, GL_DONT_CARE, 0, nullptr, GL_TRUE);
        // Empties error flags left by earlier use of the context, so that the first operation is
        // not blamed for them.
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    ~GlBackend() override {
        // Framebuffers and fences belong to no other object, so they are deleted here, in the
        // context that made them.
        context_->make_current();
        for (auto& [key, fbo] : framebuffers_) glDeleteFramebuffers(1, &fbo);
        for (auto& f : fences_) glDeleteSync(f.second);
        // A later device on the same context may have taken the callback.
        void* user = nullptr;
        // The callback holds a plain pointer to this backend, so it must be taken down if it is
        // still ours.
        glGetPointerv(GL_DEBUG_CALLBACK_USER_PARAM, &user);
        if (user == this) glDebugMessageCallback(nullptr, nullptr);
    }

    BackendKind kind() const override { return BackendKind::Gl; }

    // A driver error: reported where the device routes errors now.
    void driver_error(GLenum type, std::string_view message) {
        (void)type;
        if (compiling_) return;  // compile and link failures are read from their logs
        // Op compares this count before and after its calls to tell whether the operation failed.
        ++driver_errors_;
        // Told by the text, since the debug message type does not single out memory errors.
        // Op::clean passes the same words when it finds the matching error flag.
        const bool oom = message.find("GL_OUT_OF_MEMORY") != std::string_view::npos;
        device_->report(Error{oom ? ErrorFilter::OutOfMemory : ErrorFilter::Validation, operation_source(),
                              std::string(message)});
    }

    std::unique_ptr<NativeObject> create_buffer(const detail::BufferState& b,
                                                std::span<const std::uint8_t> contents) override {
        // The Op has to be built before the first GL call, because its constructor makes the
        // context current.
        Op op(*this, "create_buffer", b.label);
        auto n = std::make_unique<GlBuffer>();
        n->context = context_;
        glCreateBuffers(1, &n->name);
        // GL refuses empty storage; a zero-sized buffer gets four bytes nobody reads.
        const GLsizeiptr size = GLsizeiptr(std::max<std::uint64_t>(b.size, 4));
        if (contents.size() == b.size && b.size > 0) {
            glNamedBufferStorage(n->name, size, contents.data(), GL_DYNAMIC_STORAGE_BIT);
        } else {
            // This storage is immutable in size, and GL_DYNAMIC_STORAGE_BIT is what lets
            // glNamedBufferSubData write to it, here and in write_buffer.
            glNamedBufferStorage(n->name, size, nullptr, GL_DYNAMIC_STORAGE_BIT);
            if (!contents.empty()) glNamedBufferSubData(n->name, 0, GLsizeiptr(contents.size()), contents.data());
        }
        // On failure the destructor of n frees the GL name, and the reason has already gone to the
        // device's report. The other creation methods end the same way.
        if (!op.clean()) return nullptr;
        return n;
    }

    std::unique_ptr<NativeObject> create_texture(const detail::TextureState& t) override {
        Op op(*this, "create_texture", t.label);
        const auto& d = t.descriptor;
        auto n = std::make_unique<GlTexture>();
        n->context = context_;
        n->backend = this;
        // The target is kept because write_texture chooses between its 2D and 3D upload by it.
        n->target = d.dimension == TextureDimension::D3 ? GL_TEXTURE_3D : GL_TEXTURE_2D;
        glCreateTextures(n->target, 1, &n->name);
        const auto pf = pixel_format(d.format);
        if (n->target == GL_TEXTURE_3D)
            glTextureStorage3D(n->name, 1, pf.internal, GLsizei(d.size.width), GLsizei(d.size.height),
                               GLsizei(d.size.depth_or_array_layers));
        else
            glTextureStorage2D(n->name, 1, pf.internal, GLsizei(d.size.width), GLsizei(d.size.height));
        // Complete without a sampler (texel loads of integer and depth
        // textures): one level, nearest filtering.
        glTextureParameteri(n->name, GL_TEXTURE_MAX_LEVEL, 0);
        // GL's default minifying filter blends mipmap levels linearly, which would leave an
        // integer texture incomplete.
        glTextureParameteri(n->name, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTextureParameteri(n->name, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        if (!op.clean()) return nullptr;
        return n;
    }

    std::unique_ptr<NativeObject> create_sampler(const detail::SamplerState& s) override {
        Op op(*this, "create_sampler", s.label);
        const auto& d = s.descriptor;
        auto n = std::make_unique<GlSampler>();
        n->context = context_;
        glCreateSamplers(1, &n->name);
        glSamplerParameteri(n->name, GL_TEXTURE_WRAP_S, GLint(address_mode(d.address_mode_u)));
        glSamplerParameteri(n->name, GL_TEXTURE_WRAP_T, GLint(address_mode(d.address_mode_v)));
        glSamplerParameteri(n->name, GL_TEXTURE_WRAP_R, GLint(address_mode(d.address_mode_w)));
        glSamplerParameteri(n->name, GL_TEXTURE_MAG_FILTER, d.mag_filter == FilterMode::Linear ? GL_LINEAR : GL_NEAREST);
        // GL folds the minifying and the mipmap filter into one value: linear with nearest mipmaps
        // becomes GL_LINEAR_MIPMAP_NEAREST.
        GLint min = GL_NEAREST;
        if (d.min_filter == FilterMode::Linear)
            min = d.mipmap_filter == FilterMode::Linear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
        else
            min = d.mipmap_filter == FilterMode::Linear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
        glSamplerParameteri(n->name, GL_TEXTURE_MIN_FILTER, min);
        glSamplerParameterf(n->name, GL_TEXTURE_MIN_LOD, d.lod_min_clamp);
        glSamplerParameterf(n->name, GL_TEXTURE_MAX_LOD, d.lod_max_clamp);
        if (!op.clean()) return nullptr;
        return n;
    }

    // Compiles and links first, then checks the program against the reported limit and the layout,
    // and only then records vertex formats and fixed state. Each failed check reports its own
    // error and returns null, and the destructor of n frees the program and the vertex array.
    std::unique_ptr<NativeObject> create_render_pipeline(const detail::RenderPipelineState& p) override {
        Op op(*this, "create_render_pipeline", p.label);
        const auto& d = p.descriptor;
        auto n = std::make_unique<GlPipeline>();
        n->context = context_;
        n->program = glCreateProgram();
        glCreateVertexArrays(1, &n->vao);
        std::string log;
        // While this is set driver_error drops what it gets, so a bad shader gives one report with
        // its log and not two. Both ways out of this stretch clear it.
        compiling_ = true;
        GLuint vs = compile(GL_VERTEX_SHADER, d.vertex.module.state()->source, d.vertex.entry_point, log);
        GLuint fs = 0;
        // Skipped when the vertex stage failed, so the log holds that failure alone. A pipeline
        // without a fragment stage keeps fs at 0, which is no error.
        if (vs && d.fragment) fs = compile(GL_FRAGMENT_SHADER, d.fragment->module.state()->source, d.fragment->entry_point, log);
        if (!vs || (d.fragment && !fs)) {
            compiling_ = false;
            // glDeleteShader ignores 0, so this serves whether the vertex or the fragment stage
            // failed.
            glDeleteShader(vs);
            device_->report(Error{ErrorFilter::Internal, op.source(), "Shader compilation failed: " + log});
            return nullptr;
        }
        glAttachShader(n->program, vs);
        if (fs) glAttachShader(n->program, fs);
        glLinkProgram(n->program);
        // A driver with more room than the one the layer reports would link
        // a program that fails elsewhere: the vertex stage's outputs are
        // counted against the reported limit.
        const std::uint32_t handed_on = fs ? vertex_output_locations(vs) : 0;
        // Deleted only now because vertex_output_locations still attaches this shader to a program
        // of its own. The linked program keeps what it needs: a shader that is attached is only
        // marked, and goes when the program does.
        glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        GLint linked = 0;
        glGetProgramiv(n->program, GL_LINK_STATUS, &linked);
        compiling_ = false;
        if (!linked) {
            device_->report(Error{ErrorFilter::Internal, op.source(), "Shader linking failed: " + program_log(n->program)});
            return nullptr;
        }
        // handed_on is one past the highest location used, so a limit of 16 allows locations 0 to
        // 15. Without a fragment stage it is 0 and passes.
        if (const auto limit = device_->stage_limits.max_inter_stage_variables; handed_on > limit) {
            device_->report(Error{ErrorFilter::Validation, op.source(),
                                  "The vertex stage hands on " + num(handed_on) +
                                      " locations, past the driver's limit of " + num(limit) + "."});
            return nullptr;
        }
        // Needs a linked program, so it comes after the link check. Besides comparing, it fills
        // n->images and sets the program's image units.
        if (auto drift = binding_drift(n->program, *d.layout.state(), n->images)) {
            device_->report(Error{ErrorFilter::Validation, op.source(), *drift});
            return nullptr;
        }
        // The vertex array holds formats, divisors and slot numbers from here on; the buffers
        // themselves are attached by execute when it draws.
        for (std::size_t slot = 0; slot < d.vertex.buffers.size(); ++slot) {
            const auto& b = d.vertex.buffers[slot];
            // Pushed in slot order, so strides[slot] belongs to that slot; execute also takes the
            // length as the number of slots to attach.
            n->strides.push_back(GLsizei(b.array_stride));
            // A divisor of 1 advances the slot once per instance, 0 once per vertex.
            glVertexArrayBindingDivisor(n->vao, GLuint(slot), b.step_mode == VertexStepMode::Instance ? 1 : 0);
            for (const auto& a : b.attributes) {
                const auto f = attribute_format(a.format);
                glEnableVertexArrayAttrib(n->vao, a.shader_location);
                if (f.integer)
                    glVertexArrayAttribIFormat(n->vao, a.shader_location, f.components, f.type, GLuint(a.offset));
                else
                    glVertexArrayAttribFormat(n->vao, a.shader_location, f.components, f.type,
                                              f.normalized ? GL_TRUE : GL_FALSE, GLuint(a.offset));
                glVertexArrayAttribBinding(n->vao, a.shader_location, GLuint(slot));
            }
        }
        n->mode = d.primitive.topology == PrimitiveTopology::LineList ? GL_LINES : GL_TRIANGLES;
        n->cull = d.primitive.cull_mode != CullMode::None;
        // Also GL_BACK when nothing is culled; apply_pipeline leaves the face alone in that case.
        n->cull_face = d.primitive.cull_mode == CullMode::Front ? GL_FRONT : GL_BACK;
        n->front_face = d.primitive.front_face == FrontFace::Cw ? GL_CW : GL_CCW;
        // Without a depth state the test stays off, and GL then writes no depth either.
        if (d.depth_stencil) {
            n->depth_test = true;
            n->depth_func = compare_function(d.depth_stencil->depth_compare);
            n->depth_write = d.depth_stencil->depth_write_enabled;
        }
        if (d.fragment) {
            for (const auto& t : d.fragment->targets) {
                BlendTarget bt;
                if (t.blend) {
                    bt.enabled = true;
                    bt.src_rgb = blend_factor(t.blend->color.src_factor);
                    bt.dst_rgb = blend_factor(t.blend->color.dst_factor);
                    bt.src_a = blend_factor(t.blend->alpha.src_factor);
                    bt.dst_a = blend_factor(t.blend->alpha.dst_factor);
                }
                const auto m = std::uint32_t(t.write_mask);
                // Bits 1, 2, 4 and 8 are red, green, blue and alpha, in the order glColorMaski
                // takes them: a mask of 9 writes red and alpha.
                bt.mask = {GLboolean(m & 1 ? GL_TRUE : GL_FALSE), GLboolean(m & 2 ? GL_TRUE : GL_FALSE),
                           GLboolean(m & 4 ? GL_TRUE : GL_FALSE), GLboolean(m & 8 ? GL_TRUE : GL_FALSE)};
                n->targets.push_back(bt);
            }
        }
        if (!op.clean()) return nullptr;
        return n;
    }

    void write_buffer(const detail::BufferState& b, std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
        Op op(*this, "write_buffer", b.label);
        glNamedBufferSubData(native<GlBuffer>(b).name, GLintptr(offset), GLsizeiptr(bytes.size()), bytes.data());
        (void)op.clean();
    }

    void write_texture(const detail::TextureState& t, Origin3d o, std::span<const std::uint8_t> bytes,
                       const TexelCopyBufferLayout& layout, Extent3d size) override {
        Op op(*this, "write_texture", t.label);
        const auto& n = native<GlTexture>(t);
        const auto pf = pixel_format(t.descriptor.format);
        const std::uint32_t texel = block_copy_size(t.descriptor.format).value_or(4);
        // Rows may start at any byte. With GL's default alignment of 4, rows of five one-byte
        // texels would be read 8 bytes apart.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // GL counts a row in texels and the layout in bytes: 1024 bytes of 4-byte texels make 256.
        // 0 means rows as wide as the copy.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, layout.bytes_per_row ? GLint(*layout.bytes_per_row / texel) : 0);
        glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, layout.rows_per_image ? GLint(*layout.rows_per_image) : 0);
        const auto* data = bytes.data() + layout.offset;
        if (n.target == GL_TEXTURE_3D)
            glTextureSubImage3D(n.name, 0, GLint(o.x), GLint(o.y), GLint(o.z), GLsizei(size.width),
                                GLsizei(size.height), GLsizei(size.depth_or_array_layers), pf.format, pf.type, data);
        else
            glTextureSubImage2D(n.name, 0, GLint(o.x), GLint(o.y), GLsizei(size.width), GLsizei(size.height),
                                pf.format, pf.type, data);
        // Back to GL's defaults, so that the layout of this copy does not carry over to a later
        // upload on the context.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
        (void)op.clean();
    }

    void execute(const CommandBuffer& commands) override;

    // The fence follows the commands given so far, so its serial stands for all of them. The flush
    // sends it on its way: finished polls without flushing and might otherwise never see it
    // signalled.
    std::uint64_t signal() override {
        context_->make_current();
        GLsync sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glFlush();
        fences_.emplace_back(++serial_, sync);
        return serial_;
    }

    // The context is made robust, so a reset is reported here instead of
    // crashing or hanging later calls.
    bool context_reset() override {
        context_->make_current();
        return glGetGraphicsResetStatus() != GL_NO_ERROR;
    }

    // Fences are reached in the order they were made, so the check runs from the front and stops
    // at the first one still pending. With 3, 4 and 5 queued and only 5 pending, completed_
    // becomes 4, and a question about 3 is then answered without asking GL.
    bool finished(std::uint64_t serial) override {
        if (serial <= completed_) return true;
        context_->make_current();
        while (!fences_.empty()) {
            // A timeout of 0 makes this a poll, not a wait.
            const GLenum r = glClientWaitSync(fences_.front().second, 0, 0);
            if (r != GL_ALREADY_SIGNALED && r != GL_CONDITION_SATISFIED) break;
            completed_ = fences_.front().first;
            glDeleteSync(fences_.front().second);
            fences_.pop_front();
        }
        return serial <= completed_;
    }

    // Takes fences off the front up to and including serial and leaves later ones queued. A serial
    // whose fence is already gone finds nothing and returns at once.
    void wait(std::uint64_t serial) override {
        context_->make_current();
        while (!fences_.empty() && fences_.front().first <= serial) {
            glClientWaitSync(fences_.front().second, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(10) * 1000 * 1000 * 1000);
            completed_ = fences_.front().first;
            glDeleteSync(fences_.front().second);
            fences_.pop_front();
        }
    }

    core::Result<std::vector<std::uint8_t>> read_texture(const detail::TextureState& t) override {
        Op op(*this, "read_texture", t.label);
        const auto& d = t.descriptor;
        const auto pf = pixel_format(d.format);
        std::vector<std::uint8_t> out(std::size_t(d.size.width) * d.size.height * d.size.depth_or_array_layers *
                                      block_copy_size(d.format).value_or(4));
        // The result is sized for rows without padding, and GL's default alignment of 4 would pad
        // narrow rows of small texels.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTextureImage(native<GlTexture>(t).name, 0, pf.format, pf.type, GLsizei(out.size()), out.data());
        if (!op.clean()) return core::fail(core::other_error("The texture could not be read back."));
        return out;
    }

    // Asks the linked program where the driver put each active member of a uniform block, as pairs
    // of name and byte offset in rising offset.
    std::vector<std::pair<std::string, std::uint32_t>> uniform_block_offsets(const detail::RenderPipelineState& p,
                                                                             std::string_view block) override {
        context_->make_current();
        const GLuint program = native<GlPipeline>(p).program;
        const std::string name(block);
        const GLuint index = glGetUniformBlockIndex(program, name.c_str());
        // A block the program does not have, or does not use, gives an empty list and no error.
        if (index == GL_INVALID_INDEX) return {};
        GLint count = 0;
        glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS, &count);
        // The max keeps a negative count from turning into a huge size.
        std::vector<GLint> members(std::size_t(std::max(count, 0)));
        glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_ACTIVE_UNIFORM_INDICES, members.data());
        std::vector<std::pair<std::string, std::uint32_t>> out;
        for (GLint m : members) {
            const GLuint u = GLuint(m);
            GLint offset = 0;
            glGetActiveUniformsiv(program, 1, &u, GL_UNIFORM_OFFSET, &offset);
            char text[256] = {};
            glGetActiveUniformName(program, u, sizeof text, nullptr, text);
            out.emplace_back(text, std::uint32_t(offset));
        }
        // GL promises no order for the indices it lists, so the members are put in memory order
        // here.
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
        return out;
    }

    void configure_surface(detail::SurfaceCore&, const SurfaceConfiguration& c) override {
        // A surfaceless context has no window and so no swap interval to set.
        if (!context_->window()) return;
        context_->make_current();
        // Vsync where the driver lets us choose; a refusal keeps its default.
        SDL_GL_SetSwapInterval(c.present_mode == PresentMode::AutoVsync ? 1 : 0);
    }

    void present(detail::SurfaceCore&, const detail::TextureState& t) override {
        SDL_Window* window = context_->window();
        if (!window) return;
        Op op(*this, "present", t.label);
        const auto& size = t.descriptor.size;
        // A blit copies between framebuffers, so the texture is wrapped in one; the 0 says there
        // is no depth attachment.
        const GLuint fbo = framebuffer({native<GlTexture>(t).name}, 0);
        // The frame's row 0 is the top; the window's is the bottom. Copy the
        // bytes as they are (no sRGB conversion) with y flipped.
        glDisable(GL_FRAMEBUFFER_SRGB);
        // The target's y runs from the height down to 0, which mirrors the rows: with a height of
        // 720, source row 0 lands on window row 719. Framebuffer 0 is the window.
        glBlitNamedFramebuffer(fbo, 0, 0, 0, GLint(size.width), GLint(size.height), 0, GLint(size.height),
                               GLint(size.width), 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        // Drawing into sRGB textures needs this on for GL to encode the colours, so it must not
        // stay off past the blit.
        glEnable(GL_FRAMEBUFFER_SRGB);
        (void)op.clean();
        SDL_GL_SwapWindow(window);
    }

    // Drops the framebuffers that use a texture about to go.
    void forget_texture(GLuint name) {
        // GL may give a deleted name to a new texture, and the cache would then answer with a
        // framebuffer made for the old one. The loop steps by what erase returns, since the erased
        // iterator is no longer valid.
        for (auto it = framebuffers_.begin(); it != framebuffers_.end();) {
            const auto& key = it->first;
            if (std::find(key.first.begin(), key.first.end(), name) != key.first.end() || key.second == name) {
                glDeleteFramebuffers(1, &it->second);
                it = framebuffers_.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    // One driver operation: makes the context current, names the source of
    // any error, and drains glGetError for errors the debug output missed.
    class Op {
    public:
        // The error count is taken before the operation begins; clean compares against it.
        Op(GlBackend& b, std::string_view operation, std::string_view label)
            : b_(b), before_(b.driver_errors_) {
            b_.context_->make_current();
            b_.begin_operation(operation, label);
        }
        std::string source() const { return b_.operation_source(); }
        // True when neither the debug callback nor the error flags brought an error. If the
        // callback has already reported one, the flags are drained without a second report;
        // otherwise the first flag is reported and the rest are dropped. A reported flag raises
        // the count as well, so the final comparison covers both sources.
        bool clean() {
            bool quiet = b_.driver_errors_ == before_;
            for (GLenum e; (e = glGetError()) != GL_NO_ERROR;) {
                if (quiet) b_.driver_error(e, e == GL_OUT_OF_MEMORY ? "GL_OUT_OF_MEMORY" : gl_error_name(e));
                quiet = false;
            }
            return b_.driver_errors_ == before_;
        }

    private:
        GlBackend& b_;
        std::uint64_t before_;
    };

    static const char* gl_error_name(GLenum e) {
        switch (e) {
            case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
            case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
            case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
            case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
            case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
            default: return "GL error";
        }
    }

    // What the linked program reads that the pipeline layout does not hold:
    // a uniform block or texture at a unit whose group and binding the
    // layout lacks, or holds as something else. None when they agree.
    //
    // A program may read a two-dimensional unsigned-integer texture as a
    // read-only image (declared at its texture unit): software rasterisers
    // load an image texel with a few plain loads, where a texel fetch is a
    // call into their sampling code. Image units are few (eight at least),
    // so each such image gets the next one, collected into `images`.
    static std::optional<std::string> binding_drift(GLuint program, const detail::PipelineLayoutState& layout,
                                                    std::vector<std::pair<GLuint, GLuint>>& images) {
        // Units run eight to a group: unit 19 is group 2, binding 3. Null for a negative unit or a
        // group past the layout's end.
        auto entry_at = [&](GLint unit) -> const BindGroupLayoutEntry* {
            const auto group = std::size_t(unit / 8);
            if (unit < 0 || group >= layout.layouts.size()) return nullptr;
            return layout.layouts[group]->entry(std::uint32_t(unit % 8));
        };
        auto where = [](GLint unit) {
            return "group " + std::to_string(unit / 8) + " binding " + std::to_string(unit % 8);
        };
        // GL cuts a longer name to fit and still ends it with a null, so the messages below can
        // use it as it is.
        char name[256];
        GLint blocks = 0;
        glGetProgramInterfaceiv(program, GL_UNIFORM_BLOCK, GL_ACTIVE_RESOURCES, &blocks);
        for (GLint i = 0; i < blocks; ++i) {
            const GLenum prop = GL_BUFFER_BINDING;
            // Stays negative if the query gives nothing, and entry_at turns that into a mismatch.
            GLint unit = -1;
            glGetProgramResourceiv(program, GL_UNIFORM_BLOCK, GLuint(i), 1, &prop, 1, nullptr, &unit);
            const auto* e = entry_at(unit);
            if (!e || e->kind != BindingKind::UniformBuffer) {
                glGetProgramResourceName(program, GL_UNIFORM_BLOCK, GLuint(i), sizeof name, nullptr, name);
                return std::string("Uniform block ") + name + " at " + where(unit) +
                       " has no uniform buffer in the pipeline layout.";
            }
        }
        GLint uniforms = 0;
        glGetProgramInterfaceiv(program, GL_UNIFORM, GL_ACTIVE_RESOURCES, &uniforms);
        for (GLint i = 0; i < uniforms; ++i) {
            const GLenum props[] = {GL_TYPE, GL_LOCATION, GL_BLOCK_INDEX, GL_REFERENCED_BY_VERTEX_SHADER,
                                    GL_REFERENCED_BY_FRAGMENT_SHADER};
            // Filled in the order of props. The starting values mean no location, no block and
            // read by neither stage.
            GLint values[5] = {0, -1, -1, 0, 0};
            glGetProgramResourceiv(program, GL_UNIFORM, GLuint(i), 5, props, 5, nullptr, values);
            if (values[2] != -1) continue;  // a member of a block
            glGetProgramResourceName(program, GL_UNIFORM, GLuint(i), sizeof name, nullptr, name);
            // Outside a block only samplers and this one image type are accepted; a plain uniform,
            // a loose float for example, is reported as an error.
            const bool image = GLenum(values[0]) == GL_UNSIGNED_INT_IMAGE_2D;
            if (!image && !is_sampler_type(GLenum(values[0])))
                return std::string("Uniform ") + name + " lies outside any uniform block.";
            GLint unit = -1;
            // The value of a sampler or image uniform is its unit, as the shader's binding
            // qualifier set it at link. It has to be read before glProgramUniform1i below
            // overwrites it for an image.
            glGetUniformiv(program, values[1], &unit);
            const auto* e = entry_at(unit);
            if (!e || e->kind != BindingKind::Texture)
                return std::string("Texture ") + name + " at " + where(unit) + " has no texture in the pipeline layout.";
            // Samplers stay on their texture units and are done here; the rest concerns images.
            if (!image) continue;
            if (!e->read_as_image())
                return std::string("Image ") + name + " at " + where(unit) +
                       " has no two-dimensional unsigned-integer texture in the pipeline layout.";
            // The layer counts images per stage by the layout's visibility, so
            // a stage that reads one must be among those its entry names.
            for (const auto& [referenced, stage, stage_name] :
                 {std::tuple{values[3], ShaderStage::Vertex, "vertex"},
                  std::tuple{values[4], ShaderStage::Fragment, "fragment"}})
                if (referenced && !has_any(e->visibility, stage))
                    return std::string("Image ") + name + " at " + where(unit) + " is read by the " + stage_name +
                           " stage, which its layout entry is not visible to.";
            GLint units = 0;
            glGetIntegerv(GL_MAX_IMAGE_UNITS, &units);
            // With 8 units the images get 0 to 7 and a ninth is refused.
            if (GLint(images.size()) >= units) return std::string("Image ") + name + " has no image unit left.";
            const auto image_unit = GLuint(images.size());
            // From here on the program reads this image from image_unit. The pair keeps the
            // texture unit too, because execute files bound textures under that number.
            glProgramUniform1i(program, values[1], GLint(image_unit));
            images.emplace_back(GLuint(unit), image_unit);
        }
        return std::nullopt;
    }

    // The locations a compiled vertex shader writes for the next stage, each
    // matrix column and array element one: a program of that stage alone
    // keeps every output it declares, so it can be asked.
    static std::uint32_t vertex_output_locations(GLuint vs) {
        const GLuint alone = glCreateProgram();
        glProgramParameteri(alone, GL_PROGRAM_SEPARABLE, GL_TRUE);
        glAttachShader(alone, vs);
        glLinkProgram(alone);
        GLint linked = 0, outputs = 0;
        glGetProgramiv(alone, GL_LINK_STATUS, &linked);
        // If this link fails the count stays 0 and so does the result, which passes the limit
        // check.
        if (linked) glGetProgramInterfaceiv(alone, GL_PROGRAM_OUTPUT, GL_ACTIVE_RESOURCES, &outputs);
        // One past the highest location used, so gaps count too: a vec4 at location 0 and a mat3
        // at location 4 give max(0 + 1, 4 + 3) = 7.
        std::uint32_t end = 0;
        for (GLint i = 0; i < outputs; ++i) {
            const GLenum props[] = {GL_LOCATION, GL_TYPE, GL_ARRAY_SIZE};
            GLint values[3] = {-1, 0, 1};
            glGetProgramResourceiv(alone, GL_PROGRAM_OUTPUT, GLuint(i), 3, props, 3, nullptr, values);
            if (values[0] < 0) continue;  // a built-in
            const std::uint32_t columns = matrix_columns(GLenum(values[1]));
            end = std::max(end, std::uint32_t(values[0]) + columns * std::uint32_t(std::max(values[2], 1)));
        }
        glDeleteProgram(alone);
        return end;
    }

    // GL names a matrix by columns, then rows: GL_FLOAT_MAT2x4 has two columns, and each takes one
    // location. A vector or scalar takes one.
    static std::uint32_t matrix_columns(GLenum type) {
        switch (type) {
            case GL_FLOAT_MAT2: case GL_FLOAT_MAT2x3: case GL_FLOAT_MAT2x4: return 2;
            case GL_FLOAT_MAT3: case GL_FLOAT_MAT3x2: case GL_FLOAT_MAT3x4: return 3;
            case GL_FLOAT_MAT4: case GL_FLOAT_MAT4x2: case GL_FLOAT_MAT4x3: return 4;
            default: return 1;
        }
    }

    // binding_drift treats a uniform of these types as a texture. A new sampler type used in a
    // shader has to be added here, or its pipeline is refused.
    static bool is_sampler_type(GLenum type) {
        switch (type) {
            case GL_SAMPLER_2D:
            case GL_SAMPLER_3D:
            case GL_INT_SAMPLER_2D:
            case GL_INT_SAMPLER_3D:
            case GL_UNSIGNED_INT_SAMPLER_2D:
            case GL_UNSIGNED_INT_SAMPLER_3D:
            case GL_SAMPLER_2D_SHADOW: return true;
            default: return false;
        }
    }

    static std::string program_log(GLuint program) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        // At least one byte, so there is room for the terminator when the driver has no log. The
        // resize then drops the terminator and what follows it.
        std::string log(std::size_t(std::max(length, 1)), '\0');
        glGetProgramInfoLog(program, GLsizei(log.size()), nullptr, log.data());
        log.resize(std::strlen(log.c_str()));
        return log;
    }

    // Compiles one entry of a module; 0 with the log appended on failure.
    static GLuint compile(GLenum stage, const std::string& source, const std::string& entry, std::string& log) {
        // One module text can serve several entries: the head defines ENTRY_ plus the entry's
        // name, and a macro for the stage, for the source to select by. The version directive has
        // to come before all else, so it stands here and not in the source. The line directive
        // makes the driver's log count from the module's own first line.
        const std::string head = std::string("#version 450 core\n#define ENTRY_") + entry +
                                 (stage == GL_FRAGMENT_SHADER ? "\n#define FRAGMENT_STAGE" : "\n#define VERTEX_STAGE") +
                                 "\n#line 1\n";
        const char* parts[] = {head.c_str(), source.c_str()};
        GLuint shader = glCreateShader(stage);
        glShaderSource(shader, 2, parts, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (ok) return shader;
        GLint length = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
        std::string text(std::size_t(std::max(length, 1)), '\0');
        glGetShaderInfoLog(shader, GLsizei(text.size()), nullptr, text.data());
        text.resize(std::strlen(text.c_str()));
        // Appended under the entry's name, so that the report tells which entry failed.
        log += entry + ": " + text;
        glDeleteShader(shader);
        return 0;
    }

    using FramebufferKey = std::pair<std::vector<GLuint>, GLuint>;

    // Returns the framebuffer for a set of textures, making it on first use. The order of the
    // colours is part of the key because it decides the attachment numbers; a depth of 0 means
    // none.
    GLuint framebuffer(std::vector<GLuint> colors, GLuint depth) {
        FramebufferKey key{std::move(colors), depth};
        if (auto it = framebuffers_.find(key); it != framebuffers_.end()) return it->second;
        GLuint fbo = 0;
        glCreateFramebuffers(1, &fbo);
        std::vector<GLenum> draw;
        for (std::size_t i = 0; i < key.first.size(); ++i) {
            glNamedFramebufferTexture(fbo, GLenum(GL_COLOR_ATTACHMENT0 + i), key.first[i], 0);
            // Draw buffer i is tied to colour attachment i, which execute relies on when it clears
            // by index.
            draw.push_back(GLenum(GL_COLOR_ATTACHMENT0 + i));
        }
        if (depth) glNamedFramebufferTexture(fbo, GL_DEPTH_ATTACHMENT, depth, 0);
        // With no colour targets the default draw buffer would still name colour attachment 0,
        // where nothing is attached.
        if (draw.empty()) glNamedFramebufferDrawBuffer(fbo, GL_NONE);
        else glNamedFramebufferDrawBuffers(fbo, GLsizei(draw.size()), draw.data());
        framebuffers_.emplace(std::move(key), fbo);
        return fbo;
    }

    void apply_pipeline(const GlPipeline& p, bool depth_read_only);

    // The operation under way, kept as its parts: every buffer write of a
    // frame passes here, and only an error needs the source's text. The
    // label is copied into storage that is reused, so nothing is allocated
    // once the longest label has been seen.
    void begin_operation(std::string_view operation, std::string_view label) {
        operation_ = operation;
        operation_label_.assign(label);
    }
    std::string operation_source() const { return detail::source_of(operation_, operation_label_); }

    std::shared_ptr<Context> context_;
    std::string_view operation_;  // always a literal
    std::string operation_label_;
    std::uint64_t driver_errors_ = 0;
    bool compiling_ = false;
    // The cache owns these names; they go in forget_texture or in the destructor.
    std::map<FramebufferKey, GLuint> framebuffers_;
    // Fences not yet taken off, with rising serials and the oldest in front.
    std::deque<std::pair<std::uint64_t, GLsync>> fences_;
    std::uint64_t serial_ = 0;
    std::uint64_t completed_ = 0;
    // Counts calls of execute, so that a pipeline can tell whether its bound list is from this
    // one.
    std::uint64_t submission_ = 0;
    StateCache cache_;

    friend void GLAPIENTRY on_debug_message(GLenum, GLenum, GLuint, GLenum, GLsizei, const GLchar*, const void*);
};

GlTexture::~GlTexture() {
    context->make_current();
    // Done while the name is still this texture's, before GL may give it out again.
    if (backend) backend->forget_texture(name);
    glDeleteTextures(1, &name);
}

void GLAPIENTRY on_debug_message(GLenum, GLenum type, GLuint, GLenum, GLsizei length, const GLchar* message,
                                 const void* user) {
    if (type != GL_DEBUG_TYPE_ERROR || !user) return;
    // The constructor registered the backend as the user pointer; GL hands it back as const.
    auto* backend = static_cast<GlBackend*>(const_cast<void*>(user));
    // A negative length is taken to mean that the message ends at its null.
    backend->driver_error(type, length >= 0 ? std::string_view(message, std::size_t(length)) : std::string_view(message));
}

// Makes the GL calls whose values differ from the cache and stores each new value as it goes, so
// that the cache keeps describing the context. A state changed elsewhere without clearing
// cache_.valid would be missed here.
void GlBackend::apply_pipeline(const GlPipeline& p, bool depth_read_only) {
    auto& c = cache_;
    // Taken before valid is set, because it decides for the whole call whether the comparisons
    // count.
    const bool fresh = !c.valid;
    c.valid = true;
    if (fresh || c.program != p.program) glUseProgram(c.program = p.program);
    if (fresh || c.vao != p.vao) glBindVertexArray(c.vao = p.vao);
    if (fresh || c.cull != p.cull) {
        if ((c.cull = p.cull)) glEnable(GL_CULL_FACE);
        else glDisable(GL_CULL_FACE);
    }
    // While culling is off the face is left alone in both GL and the cache, so the two still agree
    // when culling returns. The depth function below is handled the same way.
    if (p.cull && (fresh || c.cull_face != p.cull_face)) glCullFace(c.cull_face = p.cull_face);
    if (fresh || c.front_face != p.front_face) glFrontFace(c.front_face = p.front_face);
    if (fresh || c.depth_test != p.depth_test) {
        if ((c.depth_test = p.depth_test)) glEnable(GL_DEPTH_TEST);
        else glDisable(GL_DEPTH_TEST);
    }
    if (p.depth_test && (fresh || c.depth_func != p.depth_func)) glDepthFunc(c.depth_func = p.depth_func);
    // A read-only depth attachment is never written, whatever the pipeline.
    const bool write = p.depth_write && !depth_read_only;
    if (fresh || c.depth_write != write) glDepthMask((c.depth_write = write) ? GL_TRUE : GL_FALSE);
    // Only ever grows: entries past this pipeline's targets keep what was last set for them.
    if (c.targets.size() < p.targets.size()) c.targets.resize(p.targets.size());
    for (std::size_t i = 0; i < p.targets.size(); ++i) {
        const auto& want = p.targets[i];
        auto& have = c.targets[i];
        const auto idx = GLuint(i);
        if (fresh || have.enabled != want.enabled) {
            if (want.enabled) glEnablei(GL_BLEND, idx);
            else glDisablei(GL_BLEND, idx);
        }
        have.enabled = want.enabled;
        // Addition is the one equation used here, so it is set when the state is fresh and not
        // compared after that.
        if (fresh) glBlendEquationi(idx, GL_FUNC_ADD);
        // The factors matter only while blending; they stay set in between.
        if (want.enabled && (fresh || have.src_rgb != want.src_rgb || have.dst_rgb != want.dst_rgb ||
                             have.src_a != want.src_a || have.dst_a != want.dst_a)) {
            glBlendFuncSeparatei(idx, want.src_rgb, want.dst_rgb, want.src_a, want.dst_a);
            have.src_rgb = want.src_rgb;
            have.dst_rgb = want.dst_rgb;
            have.src_a = want.src_a;
            have.dst_a = want.dst_a;
        }
        if (fresh || have.mask != want.mask) glColorMaski(idx, want.mask[0], want.mask[1], want.mask[2], want.mask[3]);
        have.mask = want.mask;
    }
}

// Replays the commands in order. Buffer and image bindings are only noted as they come, and
// prepare_draw turns them into GL calls when a draw needs them. The pipeline is forgotten at both
// ends of a pass, so each pass must set one before its first draw.
void GlBackend::execute(const CommandBuffer& commands) {
    context_->make_current();
    begin_operation("submit", commands.label());
    const std::uint64_t errors_before = driver_errors_;
    // Calls between submissions do not go through the cache, so nothing in it carries over.
    cache_.valid = false;
    // The new number makes each pipeline's bound list stale until its first draw in this
    // submission.
    ++submission_;

    const GlPipeline* pipeline = nullptr;
    bool depth_read_only = false;
    struct VertexBinding {
        GLuint buffer = 0;
        GLintptr offset = 0;
    };
    // Indexed directly by the command's slot, which must be below 16, as in GlPipeline::bound.
    std::array<VertexBinding, 16> vertex{};
    bool vertex_dirty = true;
    GLuint index_buffer = 0;
    GLenum index_type = GL_UNSIGNED_INT;
    std::uint64_t index_offset = 0;
    bool index_dirty = true;
    // No vertex array has the name 0, so the first draw attaches its buffers.
    GLuint last_vertex_vao = 0;
    // The unsigned-integer two-dimensional textures bound per texture unit
    // (name and internal format), for the programs that read them as images.
    std::array<std::pair<GLuint, GLenum>, 32> uint_textures{};
    // Set when the pipeline or a bind group changes, since either can alter which texture an image
    // unit should hold.
    bool images_dirty = true;

    auto prepare_draw = [&]() {
        if (images_dirty) {
            for (const auto& [unit, image] : pipeline->images) {
                const auto& [name, format] = uint_textures[unit];
                // Name 0 empties the unit; a real format goes with it, because the stored 0 is not
                // an image format.
                glBindImageTexture(image, name, 0, GL_FALSE, 0, GL_READ_ONLY, name ? format : GL_RGBA32UI);
            }
            images_dirty = false;
        }
        // Buffer attachments belong to the vertex array, so a change of pipeline calls for this
        // check even when no buffer was set.
        if (vertex_dirty || last_vertex_vao != pipeline->vao) {
            // Commands see the pipeline as const; what changes here is only the note of which
            // buffers its vertex array holds.
            auto& p = const_cast<GlPipeline&>(*pipeline);
            if (p.bound_submission != submission_) {
                // An offset of -1 matches no wanted binding, so each slot is attached anew, even
                // one whose buffer is 0.
                p.bound.fill({0, -1});
                p.bound_submission = submission_;
            }
            for (std::size_t slot = 0; slot < p.strides.size(); ++slot) {
                const std::pair<GLuint, GLintptr> want{vertex[slot].buffer, vertex[slot].offset};
                // Passes over a slot this vertex array already holds, as when two pipelines take
                // turns over the same buffers.
                if (p.bound[slot] == want) continue;
                glVertexArrayVertexBuffer(p.vao, GLuint(slot), want.first, want.second, p.strides[slot]);
                p.bound[slot] = want;
            }
            vertex_dirty = false;
            last_vertex_vao = pipeline->vao;
            // The index buffer is part of the vertex array too, so it has to be attached to the
            // new one.
            index_dirty = true;
        }
    };

    for (const auto& command : commands.commands()) {
        if (const auto* c = std::get_if<cmd::Draw>(&command)) {
            prepare_draw();
            // The base instance shifts where per-instance attributes are read; gl_InstanceID in
            // the shader still starts at 0.
            glDrawArraysInstancedBaseInstance(pipeline->mode, GLint(c->vertices.begin), GLsizei(c->vertices.count()),
                                              GLsizei(c->instances.count()), c->instances.begin);
        } else if (const auto* c = std::get_if<cmd::DrawIndexed>(&command)) {
            // Has to come before the index check, because it can set index_dirty.
            prepare_draw();
            if (index_dirty) {
                glVertexArrayElementBuffer(pipeline->vao, index_buffer);
                index_dirty = false;
            }
            // GL takes the start as a byte offset: 16-bit indices from index 6 at buffer offset 64
            // start at 64 + 2 * 6 = 76.
            const std::uint64_t size = index_type == GL_UNSIGNED_INT ? 4 : 2;
            glDrawElementsInstancedBaseVertexBaseInstance(
                pipeline->mode, GLsizei(c->indices.count()), index_type,
                reinterpret_cast<const void*>(std::uintptr_t(index_offset + size * c->indices.begin)),
                GLsizei(c->instances.count()), c->base_vertex, c->instances.begin);
        } else if (const auto* c = std::get_if<cmd::SetPipeline>(&command)) {
            pipeline = &native<GlPipeline>(*c->pipeline.state());
            apply_pipeline(*pipeline, depth_read_only);
            vertex_dirty = true;
            images_dirty = true;
        } else if (const auto* c = std::get_if<cmd::SetBindGroup>(&command)) {
            const auto& group = *c->group.state();
            // GL puts a sampler on a texture unit, while a group holds it as an entry of its own.
            // The sampler is therefore found first, wherever it stands among the entries, and then
            // set on the units of the group's filterable textures.
            GLuint sampler = 0;
            for (const auto& e : group.entries)
                if (e.sampler) sampler = native<GlSampler>(*e.sampler.state()).name;
            for (const auto& e : group.entries) {
                const GLuint unit = binding_unit(c->index, e.binding);
                if (e.buffer) {
                    // No size means up to the buffer's end: 1024 bytes at offset 256 bind 768.
                    const auto size = e.size.value_or(e.buffer.size() - e.offset);
                    glBindBufferRange(GL_UNIFORM_BUFFER, unit, native<GlBuffer>(*e.buffer.state()).name,
                                      GLintptr(e.offset), GLsizeiptr(size));
                } else if (e.texture_view) {
                    const auto& tex = *e.texture_view.state()->texture;
                    glBindTextureUnit(unit, native<GlTexture>(tex).name);
                    const auto* le = group.layout->entry(e.binding);
                    const bool filterable = le && le->texture.sample_type == TextureSampleType::FloatFilterable;
                    // Sampler 0 leaves the texture's own nearest filtering in force, which
                    // create_texture set for this purpose.
                    glBindSampler(unit, filterable ? sampler : 0);
                    if (unit < uint_textures.size()) {
                        const bool image = le && le->read_as_image();
                        // Any other texture clears the entry, so that an image unit does not go on
                        // reading one bound here earlier.
                        uint_textures[unit] = image ? std::pair{native<GlTexture>(tex).name,
                                                                pixel_format(tex.descriptor.format).internal}
                                                    : std::pair<GLuint, GLenum>{0, 0};
                    }
                }
            }
            images_dirty = true;
        } else if (const auto* c = std::get_if<cmd::SetVertexBuffer>(&command)) {
            vertex[c->slot] = {native<GlBuffer>(*c->buffer.state()).name, GLintptr(c->offset)};
            vertex_dirty = true;
        } else if (const auto* c = std::get_if<cmd::SetIndexBuffer>(&command)) {
            index_buffer = native<GlBuffer>(*c->buffer.state()).name;
            index_type = c->format == IndexFormat::Uint32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
            index_offset = c->offset;
            index_dirty = true;
        } else if (const auto* c = std::get_if<cmd::BeginRenderPass>(&command)) {
            const auto& d = c->descriptor();
            std::vector<GLuint> colors;
            // Ends as the size of the last attachment read, with depth after the colours, and sets
            // the viewport; 1 by 1 serves a pass without attachments.
            Extent3d size{1, 1, 1};
            for (const auto& a : d.color_attachments) {
                const auto& tex = *a.view.state()->texture;
                colors.push_back(native<GlTexture>(tex).name);
                size = tex.descriptor.size;
            }
            GLuint depth = 0;
            if (d.depth_stencil_attachment) {
                const auto& tex = *d.depth_stencil_attachment->view.state()->texture;
                depth = native<GlTexture>(tex).name;
                size = tex.descriptor.size;
            }
            const GLuint fbo = framebuffer(std::move(colors), depth);
            // Clears obey the scissor rectangle, so one left on would keep part of the target from
            // being cleared.
            glDisable(GL_SCISSOR_TEST);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
            glViewport(0, 0, GLsizei(size.width), GLsizei(size.height));
            cache_.valid = false;  // clears below change masks
            for (std::size_t i = 0; i < d.color_attachments.size(); ++i) {
                const auto& a = d.color_attachments[i];
                if (a.load != LoadOp::Clear) continue;
                // Clears obey the colour mask too, and an earlier pipeline may have turned
                // channels off.
                glColorMaski(GLuint(i), GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
                const auto format = a.view.state()->texture->descriptor.format;
                // Integer targets need the unsigned clear call: a float clear leaves their
                // contents undefined.
                if (is_integer(format)) {
                    const GLuint v[4] = {GLuint(a.clear_value.r), GLuint(a.clear_value.g), GLuint(a.clear_value.b),
                                         GLuint(a.clear_value.a)};
                    glClearNamedFramebufferuiv(fbo, GL_COLOR, GLint(i), v);
                } else {
                    const GLfloat v[4] = {GLfloat(a.clear_value.r), GLfloat(a.clear_value.g), GLfloat(a.clear_value.b),
                                          GLfloat(a.clear_value.a)};
                    glClearNamedFramebufferfv(fbo, GL_COLOR, GLint(i), v);
                }
            }
            // Holds for the rest of the pass: each SetPipeline hands it to apply_pipeline, which
            // then keeps depth writes off.
            depth_read_only = d.depth_stencil_attachment && d.depth_stencil_attachment->depth_read_only;
            if (d.depth_stencil_attachment && !depth_read_only &&
                d.depth_stencil_attachment->depth_load == LoadOp::Clear) {
                // A depth clear obeys the depth mask, which an earlier pipeline may have turned
                // off.
                glDepthMask(GL_TRUE);
                const GLfloat v = d.depth_stencil_attachment->depth_clear_value;
                glClearNamedFramebufferfv(fbo, GL_DEPTH, 0, &v);
            }
            // The pass may sample its read-only depth attachment: with depth
            // writes off, a barrier makes those reads defined.
            if (depth_read_only) glTextureBarrier();
            // A pipeline set before the pass would not have its state applied again after the
            // clears, so the pass has to set its own.
            pipeline = nullptr;
            vertex_dirty = true;
        } else if (const auto* c = std::get_if<cmd::SetScissorRect>(&command)) {
            // Window rows count from the top under the upper-left clip origin.
            glEnable(GL_SCISSOR_TEST);
            glScissor(GLint(c->x), GLint(c->y), GLsizei(c->width), GLsizei(c->height));
        } else if (std::holds_alternative<cmd::EndRenderPass>(command)) {
            pipeline = nullptr;
            // The blit in present obeys the scissor test as well, so a rectangle left on would cut
            // the frame.
            glDisable(GL_SCISSOR_TEST);
        }
    }
    // Errors the debug output reported were counted there; the flag is
    // drained here either way so it does not leak into the next operation.
    bool quiet = driver_errors_ == errors_before;
    // The same rule as in Op::clean: a submission whose debug output stayed silent gets one
    // report, for the first flag found.
    for (GLenum e; (e = glGetError()) != GL_NO_ERROR;) {
        if (quiet) driver_error(e, gl_error_name(e));
        quiet = false;
    }
}

}  // namespace

// The class is local to the unnamed namespace, so callers hold it through the Backend interface.
std::unique_ptr<detail::Backend> make_backend(std::shared_ptr<Context> context) {
    return std::make_unique<GlBackend>(std::move(context));
}

}  // namespace tovek::gpu::gl
