/*
 * Turns environment settings into an instance, and the instance into surfaces, an adapter and
 * finally a device with its queue. Backends are tried in the listed order until one opens an
 * adapter; that adapter then checks the requested limits before a backend object is made for the
 * device. The instance's test hooks are shared with its surfaces, and an adapter's hooks pass on
 * to its devices, where they can override limits or force failures. Errors travel back as results,
 * from the first step that fails.
 */
#include "platform/gpu/instance.hpp"

#include <algorithm>
#include <charconv>

#include "platform/gpu/detail.hpp"
#include "platform/os/memory.hpp"

namespace tovek::gpu {

namespace {

// Half of the physical memory available now; 2 GiB when it cannot be read.
std::uint64_t default_budget() {
    auto status = os::memory_status();
    // A reading of zero counts as unreadable, since half of it would be a budget of nothing.
    if (!status || status->available_physical == 0) return std::uint64_t(2) << 30;
    return status->available_physical / 2;
}

std::string in_quotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

}  // namespace

const char* backend_name(BackendKind kind) noexcept { return kind == BackendKind::Gl ? "OpenGL" : "Fake"; }

// An unset or empty variable leaves the descriptor's default in place; a malformed one is an error
// rather than being ignored.
core::Result<InstanceDescriptor> instance_descriptor_from(const os::Environment& env) {
    InstanceDescriptor d;
    if (auto v = env.get("TOVEK_GPU_BACKENDS"); v && !v->empty()) {
        // A given list replaces the default instead of adding to it.
        d.backends.clear();
        std::string_view rest = *v;
        while (true) {
            // For "gl, fake" the first cut is 2, giving "gl"; the rest, " fake", has no separator,
            // so all of it is taken and trimmed to "fake". Names are case-sensitive, only spaces
            // are trimmed, and a trailing separator as in "gl," yields an empty name, which is
            // refused. Repeated names are kept and tried again.
            const auto cut = rest.find_first_of(",|");
            std::string_view name = rest.substr(0, cut);
            while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
            while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
            if (name == "gl") d.backends.push_back(BackendKind::Gl);
            else if (name == "fake") d.backends.push_back(BackendKind::Fake);
            else
                return core::fail(core::invalid_input("TOVEK_GPU_BACKENDS: unknown backend " + in_quotes(name) +
                                                      " (known: gl, fake)"));
            // Has to come before the line below: npos + 1 wraps to 0, which would remove nothing
            // and parse the same name forever.
            if (cut == std::string_view::npos) break;
            rest.remove_prefix(cut + 1);
        }
    }
    if (auto v = env.get("TOVEK_GPU_MEMORY_BUDGET"); v && !v->empty()) {
        std::uint64_t bytes = 0;
        const auto* end = v->data() + v->size();
        // from_chars takes no leading space or plus sign and stops at the first non-digit, so
        // "512M" leaves p at the M and is refused by the p != end test. A number too large for 64
        // bits comes back as an error code. Zero is refused too, because in the descriptor it
        // means the default budget.
        auto [p, ec] = std::from_chars(v->data(), end, bytes);
        if (ec != std::errc() || p != end || bytes == 0)
            return core::fail(core::invalid_input("TOVEK_GPU_MEMORY_BUDGET: " + in_quotes(*v) +
                                                  " is not a positive number of bytes"));
        d.memory_budget = bytes;
    }
    return d;
}

// The numeric ids appear as vendor and device, and the vendor's text as vendor_name. The backend
// is written "Gl" here, unlike the "OpenGL" of backend_name.
std::string AdapterInfo::debug_text() const {
    auto q = [](const std::string& s) {
        std::string out = "\"";
        for (char c : s) {
            // Escapes quotes and backslashes so a driver string cannot end its field early: a"b
            // becomes "a\"b". Other characters, line breaks included, pass unchanged.
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return out + "\"";
    };
    return "AdapterInfo { name: " + q(name) + ", vendor: " + std::to_string(vendor_id) +
           ", device: " + std::to_string(device_id) + ", device_type: " + device_type + ", driver: " + q(driver) +
           ", driver_info: " + q(driver_info) + ", backend: " + (backend == BackendKind::Gl ? "Gl" : "Fake") +
           ", vendor_name: " + q(vendor) + " }";
}

// --- Adapter ------------------------------------------------------------------------

const AdapterInfo& Adapter::info() const { return core_->info; }

// A hook value replaces the whole set of limits, and request_device measures against it as well
// because it calls this method.
Limits Adapter::limits() const {
    if (core_->hooks && core_->hooks->adapter_limits) return *core_->hooks->adapter_limits;
    return core_->limits;
}

StageLimits Adapter::stage_limits() const {
    if (core_->hooks && core_->hooks->stage_limits) return *core_->hooks->stage_limits;
    return core_->stage_limits;
}

core::Result<DeviceAndQueue> Adapter::request_device(const DeviceDescriptor& d) const {
    if (core_->hooks && core_->hooks->request_device_failure)
        return core::fail(core::other_error(*core_->hooks->request_device_failure));
    const Limits have = limits();
    const Limits& want = d.required_limits;
    // Asking for exactly the allowed value passes. Wanting 8192 where 4096 is allowed gives "value
    // 8192 is better than allowed 4096".
    auto over = [&](const char* name, std::uint64_t w, std::uint64_t h) -> std::optional<core::Error> {
        if (w <= h) return std::nullopt;
        return core::other_error(std::string("Limit '") + name + "' value " + std::to_string(w) +
                                 " is better than allowed " + std::to_string(h));
    };
// A macro because it needs the field's name as text for the message and must return from
// request_device itself. The first field over its limit, in the order below, is the one reported.
#define TOVEK_LIMIT(field) \
    if (auto e = over(#field, want.field, have.field)) return core::fail(std::move(*e));
    TOVEK_LIMIT(max_texture_dimension_1d)
    TOVEK_LIMIT(max_texture_dimension_2d)
    TOVEK_LIMIT(max_texture_dimension_3d)
    TOVEK_LIMIT(max_texture_array_layers)
    TOVEK_LIMIT(max_bind_groups)
    TOVEK_LIMIT(max_vertex_buffers)
    TOVEK_LIMIT(max_buffer_size)
    TOVEK_LIMIT(max_vertex_attributes)
    TOVEK_LIMIT(max_vertex_buffer_array_stride)
    TOVEK_LIMIT(max_uniform_buffer_binding_size)
    TOVEK_LIMIT(max_sampled_textures_per_shader_stage)
    TOVEK_LIMIT(max_samplers_per_shader_stage)
    TOVEK_LIMIT(max_color_attachments)
    TOVEK_LIMIT(max_storage_buffers_per_shader_stage)
    TOVEK_LIMIT(max_storage_textures_per_shader_stage)
#undef TOVEK_LIMIT
    // Also the bindings the layer itself cannot give past its unit scheme.
    if (want.max_bind_groups > 4)
        return core::fail(core::other_error("Limit 'max_bind_groups' value " + std::to_string(want.max_bind_groups) +
                                            " is better than allowed 4"));
    // Made after every limit has passed, so a refused request creates no backend.
    auto backend = core_->make_backend();
    if (!backend) return core::fail(std::move(backend).error());
    auto core = std::make_shared<detail::DeviceCore>();
    core->backend = std::move(backend).value();
    // The device records the limits it was asked for, not the adapter's larger ones; the stage
    // limits below do come from the adapter.
    core->limits = want;
    core->stage_limits = stage_limits();
    core->hooks = core_->hooks;
    core->budget = core_->budget;
    // Attached last, once the core's fields are filled in. The pointer is raw because the core
    // owns the backend, and shared ownership in return would keep both alive.
    core->backend->attach(core.get());
    auto owner = std::make_shared<detail::DeviceOwner>();
    owner->core = core;
    // The device reaches the core through its owner object, while the queue holds the core
    // directly and so keeps it alive after the device is gone.
    return DeviceAndQueue{Device(std::move(owner)), Queue(core)};
}

// --- Instance -------------------------------------------------------------------------

Instance::Instance(const InstanceDescriptor& descriptor) : core_(std::make_shared<detail::InstanceCore>()) {
    core_->descriptor = descriptor;
    // Measured once, at construction, so the budget does not follow later changes in free memory.
    if (core_->descriptor.memory_budget == 0) core_->descriptor.memory_budget = default_budget();
}

core::Result<Instance> Instance::from_environment(const os::Environment& env) {
    TOVEK_TRY(auto descriptor, instance_descriptor_from(env));
    return Instance(descriptor);
}

// These accessors need an instance built from a descriptor; a default-constructed one has no core
// to read.
std::uint64_t Instance::memory_budget() const { return core_->descriptor.memory_budget; }
const std::vector<BackendKind>& Instance::backends() const { return core_->descriptor.backends; }
TestHooks& Instance::test_hooks() { return *core_->hooks; }

core::Result<Surface> Instance::create_surface(SDL_Window* window) {
    if (!window) return core::fail(core::invalid_input("No window to make a surface for."));
    const auto& b = core_->descriptor.backends;
    // OpenGL anywhere in the list decides the kind of target, so "fake,gl" still opens a GL one
    // and needs a window made for OpenGL.
    const bool gl = std::find(b.begin(), b.end(), BackendKind::Gl) != b.end();
    auto target = gl ? detail::open_gl_window_target(window) : detail::open_plain_window_target(window);
    if (!target) return core::fail(std::move(target).error());
    auto s = std::make_shared<detail::SurfaceCore>();
    s->hooks = core_->hooks;
    s->target = std::move(target).value();
    return Surface(std::move(s));
}

core::Result<Surface> Instance::create_headless_surface(std::uint32_t width, std::uint32_t height) {
    auto s = std::make_shared<detail::SurfaceCore>();
    s->hooks = core_->hooks;
    auto t = std::make_shared<detail::HeadlessTarget>();
    t->width = width;
    t->height = height;
    s->target = std::move(t);
    return Surface(std::move(s));
}

core::Result<Adapter> Instance::request_adapter(const Surface* compatible) {
    // Only the latest failure is kept. With "gl,fake", a failed gl attempt is forgotten if fake
    // opens, and if both fail the caller sees fake's error. It stays empty only when the backend
    // list is empty.
    std::optional<core::Error> last;
    for (BackendKind kind : core_->descriptor.backends) {
        auto adapter = kind == BackendKind::Fake
                           ? detail::open_fake_adapter(*core_)
                           : detail::open_gl_adapter(*core_, compatible ? compatible->core().get() : nullptr);
        if (adapter) return Adapter(std::move(adapter).value());
        last = std::move(adapter).error();
    }
    if (last) return core::fail(std::move(*last));
    return core::fail(core::other_error("No graphics backend is enabled."));
}

}  // namespace tovek::gpu
