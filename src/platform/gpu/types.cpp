/*
 * Maps the layer's enumerations to names, texel and vertex sizes, and format classes. The
 * functions are pure switches or comparisons without shared state, and values outside an
 * enumeration get a fallback instead of failing.
 */
#include "platform/gpu/types.hpp"

#include "platform/gpu/test_hooks.hpp"

namespace tovek::gpu {

// The switch has no default, so compilers that warn about unhandled enumerators can point out a
// new format. The text after it serves only values outside the enumeration.
const char* format_name(TextureFormat format) noexcept {
    switch (format) {
        case TextureFormat::R8Unorm: return "R8Unorm";
        case TextureFormat::Rgba8Unorm: return "Rgba8Unorm";
        case TextureFormat::Rgba8UnormSrgb: return "Rgba8UnormSrgb";
        case TextureFormat::Depth32Float: return "Depth32Float";
        case TextureFormat::Rgba32Uint: return "Rgba32Uint";
        case TextureFormat::R32Uint: return "R32Uint";
    }
    return "?";
}

bool is_srgb(TextureFormat format) noexcept { return format == TextureFormat::Rgba8UnormSrgb; }
bool is_depth(TextureFormat format) noexcept { return format == TextureFormat::Depth32Float; }
bool is_integer(TextureFormat format) noexcept {
    return format == TextureFormat::Rgba32Uint || format == TextureFormat::R32Uint;
}

// Queue::write_texture multiplies this by the width to get a row's bytes: 16 for Rgba32Uint makes
// a row of 10 texels 160 bytes.
std::optional<std::uint32_t> block_copy_size(TextureFormat format) noexcept {
    switch (format) {
        case TextureFormat::R8Unorm: return 1;
        case TextureFormat::Rgba8Unorm:
        case TextureFormat::Rgba8UnormSrgb:
        case TextureFormat::Depth32Float:
        case TextureFormat::R32Uint: return 4;
        case TextureFormat::Rgba32Uint: return 16;
    }
    return std::nullopt;
}

// Component size times count, so Float32x3 is 3 * 4 = 12, while the four 8-bit components of
// Uint8x4 fit in 4.
std::uint32_t vertex_format_size(VertexFormat format) noexcept {
    switch (format) {
        case VertexFormat::Float32:
        case VertexFormat::Uint32:
        case VertexFormat::Uint8x4:
        case VertexFormat::Unorm8x4: return 4;
        case VertexFormat::Float32x2:
        case VertexFormat::Uint32x2: return 8;
        case VertexFormat::Float32x3: return 12;
        case VertexFormat::Float32x4:
        case VertexFormat::Uint32x4: return 16;
    }
    // Zero marks a value outside the enumeration, since no listed format has that size.
    return 0;
}

const char* device_lost_reason_name(DeviceLostReason reason) noexcept {
    // Any value other than Destroyed reads as Unknown.
    return reason == DeviceLostReason::Destroyed ? "Destroyed" : "Unknown";
}

// Declared in test_hooks.hpp beside its enumeration, hence that include.
const char* acquire_status_name(AcquireStatus status) noexcept {
    switch (status) {
        case AcquireStatus::Acquired: return "Acquired";
        case AcquireStatus::Timeout: return "Timeout";
        case AcquireStatus::Occluded: return "Occluded";
        case AcquireStatus::Outdated: return "Outdated";
        case AcquireStatus::Lost: return "Lost";
        case AcquireStatus::Validation: return "Validation";
    }
    return "?";
}

}  // namespace tovek::gpu
