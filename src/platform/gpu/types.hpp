/*
 * Defines the value types that callers fill in and hand to the GPU layer. Descriptors hold plain
 * data with defaults, so a caller sets only what differs; they check nothing themselves. Usage and
 * stage sets are scoped enumerations that get their bit operators from one macro, and layout
 * entries are tagged by a kind that says which of their parts counts.
 */
#pragma once
// The plain values of the GPU layer: formats, usages, descriptors and the
// small enumerations that the device, its resources and its passes take.
// The shapes follow the WebGPU model (bind groups, load and store operations,
// queue writes, error scopes) so that the renderer reads the same on every
// backend.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovek::gpu {

enum class BackendKind : std::uint8_t { Gl, Fake };

// A new format also needs a case in format_name and block_copy_size, and a look at the is_ tests
// below.
enum class TextureFormat : std::uint8_t {
    R8Unorm,
    Rgba8Unorm,
    Rgba8UnormSrgb,
    Depth32Float,
    Rgba32Uint,
    R32Uint,
};

// The format's name as the layer prints it ("Rgba8UnormSrgb").
const char* format_name(TextureFormat format) noexcept;
bool is_srgb(TextureFormat format) noexcept;
bool is_depth(TextureFormat format) noexcept;
bool is_integer(TextureFormat format) noexcept;
// Bytes per texel of a format with a fixed size; none for a format without
// one (every format the layer offers today has one).
std::optional<std::uint32_t> block_copy_size(TextureFormat format) noexcept;

// Usage bits; combine with |.
enum class BufferUsage : std::uint32_t {
    None = 0,
    Vertex = 1u << 0,
    Index = 1u << 1,
    Uniform = 1u << 2,
    // Queue::write_buffer refuses a buffer without this bit.
    CopyDst = 1u << 3,
};
enum class TextureUsage : std::uint32_t {
    None = 0,
    TextureBinding = 1u << 0,
    RenderAttachment = 1u << 1,
    // Queue::write_texture refuses a texture without this bit.
    CopyDst = 1u << 2,
    CopySrc = 1u << 3,
};
// A set of stages, so a binding seen by both has Vertex | Fragment, which is 3.
enum class ShaderStage : std::uint32_t {
    None = 0,
    Vertex = 1u << 0,
    Fragment = 1u << 1,
};

// Scoped enumerations have no bit operators of their own. has_any is true when at least one bit is
// shared, not all: Vertex | CopyDst against Vertex | Index gives true. Against None it is false.
#define TOVEK_GPU_FLAGS(T)                                                                          \
    constexpr T operator|(T a, T b) { return T(std::uint32_t(a) | std::uint32_t(b)); }             \
    constexpr T operator&(T a, T b) { return T(std::uint32_t(a) & std::uint32_t(b)); }             \
    constexpr bool has_any(T set, T bits) { return (std::uint32_t(set) & std::uint32_t(bits)) != 0; }
TOVEK_GPU_FLAGS(BufferUsage)
TOVEK_GPU_FLAGS(TextureUsage)
TOVEK_GPU_FLAGS(ShaderStage)
#undef TOVEK_GPU_FLAGS

struct Extent3d {
    // One on each side, so a flat texture or a single row needs only the sides that differ. A zero
    // must be set on purpose and makes a queue write copy nothing.
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint32_t depth_or_array_layers = 1;
    friend bool operator==(const Extent3d&, const Extent3d&) = default;
};

struct Origin3d {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    // Counts depth slices or array layers, matching depth_or_array_layers in the extent.
    std::uint32_t z = 0;
    friend bool operator==(const Origin3d&, const Origin3d&) = default;
};

enum class TextureDimension : std::uint8_t { D2, D3 };

struct BufferDescriptor {
    std::string label;
    std::uint64_t size = 0;
    // Must be set by the caller: with None the buffer cannot even be written by the queue.
    BufferUsage usage = BufferUsage::None;
    bool mapped_at_creation = false;  // not offered: must stay false
};

struct TextureDescriptor {
    std::string label;
    Extent3d size;
    // Queue writes reach level 0 only.
    std::uint32_t mip_level_count = 1;
    std::uint32_t sample_count = 1;
    TextureDimension dimension = TextureDimension::D2;
    TextureFormat format = TextureFormat::Rgba8Unorm;
    TextureUsage usage = TextureUsage::None;
};

enum class AddressMode : std::uint8_t { ClampToEdge, Repeat, MirrorRepeat };
enum class FilterMode : std::uint8_t { Nearest, Linear };

// The defaults read the nearest texel and clamp at the edges, with no anisotropic filtering.
struct SamplerDescriptor {
    std::string label;
    AddressMode address_mode_u = AddressMode::ClampToEdge;
    AddressMode address_mode_v = AddressMode::ClampToEdge;
    AddressMode address_mode_w = AddressMode::ClampToEdge;
    FilterMode mag_filter = FilterMode::Nearest;
    FilterMode min_filter = FilterMode::Nearest;
    FilterMode mipmap_filter = FilterMode::Nearest;
    float lod_min_clamp = 0.0f;
    float lod_max_clamp = 32.0f;
    std::uint16_t max_anisotropy = 1;
};

// --- binding model --------------------------------------------------------

enum class TextureSampleType : std::uint8_t { FloatFilterable, FloatUnfilterable, Uint, Depth };
// Tells how a shader sees the texture, apart from TextureDimension, which tells how it is stored.
enum class TextureViewDimension : std::uint8_t { D2, D3 };
enum class SamplerBindingType : std::uint8_t { Filtering, NonFiltering };

struct UniformBufferBindingLayout {
    std::uint64_t min_binding_size = 0;  // 0: no minimum
};
struct TextureBindingLayout {
    TextureSampleType sample_type = TextureSampleType::FloatFilterable;
    TextureViewDimension view_dimension = TextureViewDimension::D2;
};
struct SamplerBindingLayout {
    SamplerBindingType type = SamplerBindingType::Filtering;
};

enum class BindingKind : std::uint8_t { UniformBuffer, Texture, Sampler };

// Only the part that matches kind has meaning; the other two keep their defaults. The static
// makers below set the kind and its part together, so the two cannot disagree.
struct BindGroupLayoutEntry {
    std::uint32_t binding = 0;
    ShaderStage visibility = ShaderStage::None;
    BindingKind kind = BindingKind::UniformBuffer;
    UniformBufferBindingLayout buffer;   // when kind is UniformBuffer
    TextureBindingLayout texture;        // when kind is Texture
    SamplerBindingLayout sampler;        // when kind is Sampler

    static BindGroupLayoutEntry uniform(std::uint32_t binding, ShaderStage visibility,
                                        std::uint64_t min_binding_size = 0) {
        BindGroupLayoutEntry e;
        e.binding = binding;
        e.visibility = visibility;
        e.kind = BindingKind::UniformBuffer;
        e.buffer.min_binding_size = min_binding_size;
        return e;
    }
    static BindGroupLayoutEntry sampled_texture(std::uint32_t binding, ShaderStage visibility,
                                                TextureSampleType type,
                                                TextureViewDimension dim = TextureViewDimension::D2) {
        BindGroupLayoutEntry e;
        e.binding = binding;
        e.visibility = visibility;
        e.kind = BindingKind::Texture;
        // Replaces both fields, so the dimension is D2 unless the caller passes another.
        e.texture = {type, dim};
        return e;
    }
    static BindGroupLayoutEntry filtering_sampler(std::uint32_t binding, ShaderStage visibility,
                                                  SamplerBindingType type = SamplerBindingType::Filtering) {
        BindGroupLayoutEntry e;
        e.binding = binding;
        e.visibility = visibility;
        e.kind = BindingKind::Sampler;
        e.sampler.type = type;
        return e;
    }

    // A two-dimensional unsigned-integer texture: programs read it as an
    // image, which the driver counts per stage apart from sampled textures.
    bool read_as_image() const {
        // All three tests are needed: a three-dimensional Uint texture does not count as an image,
        // nor does a uniform entry whose unused texture part happens to say Uint.
        return kind == BindingKind::Texture && texture.sample_type == TextureSampleType::Uint &&
               texture.view_dimension == TextureViewDimension::D2;
    }
};

// --- pipelines --------------------------------------------------------------

enum class VertexFormat : std::uint8_t {
    Float32,
    Float32x2,
    Float32x3,
    Float32x4,
    Uint32,
    Uint32x2,
    Uint32x4,
    Uint8x4,
    Unorm8x4,
};
std::uint32_t vertex_format_size(VertexFormat format) noexcept;

enum class VertexStepMode : std::uint8_t { Vertex, Instance };

// The offset is in bytes from the start of one vertex or instance. A Float32x3 at 0 is followed by
// a Unorm8x4 at 12, and the two fill an array_stride of 16.
struct VertexAttribute {
    VertexFormat format = VertexFormat::Float32x4;
    std::uint64_t offset = 0;
    std::uint32_t shader_location = 0;
};

struct VertexBufferLayout {
    std::uint64_t array_stride = 0;
    // Vertex moves to the next element for each vertex, Instance for each instance.
    VertexStepMode step_mode = VertexStepMode::Vertex;
    std::vector<VertexAttribute> attributes;
};

enum class PrimitiveTopology : std::uint8_t { TriangleList, LineList };
enum class FrontFace : std::uint8_t { Ccw, Cw };
enum class CullMode : std::uint8_t { None, Front, Back };

struct PrimitiveState {
    PrimitiveTopology topology = PrimitiveTopology::TriangleList;
    FrontFace front_face = FrontFace::Ccw;
    // Nothing is culled by default, so front_face matters for culling only once this is changed.
    CullMode cull_mode = CullMode::None;
};

enum class CompareFunction : std::uint8_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };

struct DepthStencilState {
    TextureFormat format = TextureFormat::Depth32Float;
    bool depth_write_enabled = false;
    // With Always and no depth writes, the defaults neither reject fragments nor change the depth
    // texture.
    CompareFunction depth_compare = CompareFunction::Always;
};

enum class BlendFactor : std::uint8_t { Zero, One, SrcAlpha, OneMinusSrcAlpha };
enum class BlendOperation : std::uint8_t { Add };

struct BlendComponent {
    // One and Zero give src * 1 + dst * 0, so a default component replaces the target's value.
    BlendFactor src_factor = BlendFactor::One;
    BlendFactor dst_factor = BlendFactor::Zero;
    BlendOperation operation = BlendOperation::Add;
    friend bool operator==(const BlendComponent&, const BlendComponent&) = default;
};

struct BlendState {
    BlendComponent color;
    BlendComponent alpha;
    friend bool operator==(const BlendState&, const BlendState&) = default;

    // colour = src·srcA + dst·(1 − srcA); alpha = src·1 + dst·(1 − srcA).
    static BlendState alpha_blending() {
        // With source colour 1.0 and alpha 0.25 over colour 0.4 and alpha 1.0, colour is 0.25 +
        // 0.4 * 0.75 = 0.55 and alpha is 0.25 + 0.75 = 1.0. The source factor for alpha is One
        // because SrcAlpha would square it and give 0.0625 + 0.75 = 0.8125, leaving an opaque
        // target partly transparent.
        return {{BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add},
                {BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendOperation::Add}};
    }
};

// One bit per channel, with All as their sum, 1 + 2 + 4 + 8 = 15. The flag macro is not applied to
// it, so | does not work on these values without casts.
enum class ColorWrite : std::uint32_t { Red = 1, Green = 2, Blue = 4, Alpha = 8, All = 15 };

struct ColorTargetState {
    TextureFormat format = TextureFormat::Rgba8UnormSrgb;
    std::optional<BlendState> blend;  // none: replace
    ColorWrite write_mask = ColorWrite::All;
};

// --- passes -------------------------------------------------------------------

enum class LoadOp : std::uint8_t { Clear, Load };
// Discard lets the contents be dropped after the pass, so it suits targets that nothing reads
// later.
enum class StoreOp : std::uint8_t { Store, Discard };
// Uint16 takes 2 bytes per index and cannot name a vertex above 65535; Uint32 takes 4.
enum class IndexFormat : std::uint8_t { Uint16, Uint32 };

struct Color {
    double r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const Color&, const Color&) = default;
};

// A half-open range [begin, end) of vertices, indices or instances.
struct Range {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    // A reversed range counts as empty instead of wrapping: [3, 7) gives 4, while begin 7 and end
    // 3 give 0.
    std::uint32_t count() const { return end > begin ? end - begin : 0; }
    friend bool operator==(const Range&, const Range&) = default;
};

// --- errors and device events -------------------------------------------------

enum class ErrorFilter : std::uint8_t { Validation, OutOfMemory, Internal };
enum class DeviceLostReason : std::uint8_t { Unknown, Destroyed };
const char* device_lost_reason_name(DeviceLostReason reason) noexcept;  // "Unknown", "Destroyed"

enum class PresentMode : std::uint8_t { AutoVsync, AutoNoVsync };
enum class CompositeAlphaMode : std::uint8_t { Auto, Opaque };

}  // namespace tovek::gpu
