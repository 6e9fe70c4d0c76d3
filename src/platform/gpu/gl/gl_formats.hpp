/*
 * Translates the layer's format, comparison, blending and wrapping enums into the constants OpenGL
 * takes. Each function is a stateless switch without a default label, so a compiler that warns
 * about unhandled enumerators can point out a missing case. The return after each switch answers
 * values outside the enum with a fixed fallback.
 */
#pragma once
// How each layer format and vertex format is spelled in OpenGL.

#include <epoxy/gl.h>

#include "platform/gpu/types.hpp"

namespace tovek::gpu::gl {

// The three values must agree: GL rejects a transfer that pairs an integer internal format with a
// non-integer format, so the Uint cases use the _INTEGER names.
struct PixelFormat {
    GLenum internal;  // for storage
    GLenum format;    // for uploads and readbacks
    GLenum type;
};

inline PixelFormat pixel_format(TextureFormat f) {
    switch (f) {
        case TextureFormat::R8Unorm: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        case TextureFormat::Rgba8Unorm: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
        // Only the storage differs from Rgba8Unorm. Uploaded bytes are taken as already
        // sRGB-encoded, and decoding happens when a shader samples them.
        case TextureFormat::Rgba8UnormSrgb: return {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE};
        case TextureFormat::Depth32Float: return {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT};
        case TextureFormat::Rgba32Uint: return {GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT};
        case TextureFormat::R32Uint: return {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT};
    }
    return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
}

// At most one of the two flags is set: normalized scales integers to 0..1 floats, while integer
// keeps them whole.
struct AttributeFormat {
    GLint components;
    GLenum type;
    bool normalized;
    bool integer;  // read as uint in the shader
};

inline AttributeFormat attribute_format(VertexFormat f) {
    switch (f) {
        case VertexFormat::Float32: return {1, GL_FLOAT, false, false};
        case VertexFormat::Float32x2: return {2, GL_FLOAT, false, false};
        case VertexFormat::Float32x3: return {3, GL_FLOAT, false, false};
        case VertexFormat::Float32x4: return {4, GL_FLOAT, false, false};
        case VertexFormat::Uint32: return {1, GL_UNSIGNED_INT, false, true};
        case VertexFormat::Uint32x2: return {2, GL_UNSIGNED_INT, false, true};
        case VertexFormat::Uint32x4: return {4, GL_UNSIGNED_INT, false, true};
        // A byte of 255 reaches the shader as 255 here and as 1.0 through Unorm8x4, so the shader
        // input type has to match the choice.
        case VertexFormat::Uint8x4: return {4, GL_UNSIGNED_BYTE, false, true};
        case VertexFormat::Unorm8x4: return {4, GL_UNSIGNED_BYTE, true, false};
    }
    return {4, GL_FLOAT, false, false};
}

inline GLenum compare_function(CompareFunction c) {
    switch (c) {
        case CompareFunction::Never: return GL_NEVER;
        case CompareFunction::Less: return GL_LESS;
        case CompareFunction::Equal: return GL_EQUAL;
        case CompareFunction::LessEqual: return GL_LEQUAL;
        case CompareFunction::Greater: return GL_GREATER;
        case CompareFunction::NotEqual: return GL_NOTEQUAL;
        case CompareFunction::GreaterEqual: return GL_GEQUAL;
        case CompareFunction::Always: return GL_ALWAYS;
    }
    return GL_ALWAYS;
}

// With additive blending, SrcAlpha for the source and OneMinusSrcAlpha for the destination at
// alpha 0.25 give 0.25 of the source plus 0.75 of the destination.
inline GLenum blend_factor(BlendFactor f) {
    switch (f) {
        case BlendFactor::Zero: return GL_ZERO;
        case BlendFactor::One: return GL_ONE;
        case BlendFactor::SrcAlpha: return GL_SRC_ALPHA;
        case BlendFactor::OneMinusSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    }
    return GL_ONE;
}

// A coordinate of 1.25 reads the edge texel with ClampToEdge, 0.25 with Repeat and 0.75 with
// MirrorRepeat.
inline GLenum address_mode(AddressMode m) {
    switch (m) {
        case AddressMode::ClampToEdge: return GL_CLAMP_TO_EDGE;
        case AddressMode::Repeat: return GL_REPEAT;
        case AddressMode::MirrorRepeat: return GL_MIRRORED_REPEAT;
    }
    return GL_CLAMP_TO_EDGE;
}

}  // namespace tovek::gpu::gl
