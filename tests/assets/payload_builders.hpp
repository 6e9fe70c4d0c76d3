/*
 * Builds complete audio and model payloads in memory, one field at a time. The payload functions
 * chain appends on a byte buffer, writing a fixed header, then the metadata text, then samples or
 * voxel records. Counts and lengths in the header are taken from the spec that also drives the
 * body, so the two agree. Field order is the format, so reordering a chained call changes the
 * layout.
 */
#pragma once
// Byte builders for native audio and model payloads, shared by the tests
// and the benchmark.

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovek::assets::testing {

inline constexpr std::string_view kSmallestInfo =
    R"({"authors":[],"description":"","license":null,"name":"a","origins":[],"title":"T"})";

struct Bytes {
    std::vector<std::uint8_t> b;
    Bytes& u8(std::uint8_t v) { b.push_back(v); return *this; }
    // Low byte first whatever the host's byte order: 0x1234 is stored as 34 12.
    Bytes& u16(std::uint16_t v) { u8(v & 0xFF); return u8(v >> 8); }
    Bytes& u32(std::uint32_t v) { u16(v & 0xFFFF); return u16(v >> 16); }
    Bytes& f32(float v) { return u32(std::bit_cast<std::uint32_t>(v)); }
    Bytes& text(std::string_view t) { b.insert(b.end(), t.begin(), t.end()); return *this; }
    // Overwrites in place and never grows the buffer, so both bytes must already have been
    // appended.
    void put_u16(std::size_t at, std::uint16_t v) { b[at] = v & 0xFF; b[at + 1] = v >> 8; }
    void put_u32(std::size_t at, std::uint32_t v) { put_u16(at, v & 0xFFFF); put_u16(at + 2, v >> 16); }
};

struct AudioSpec {
    std::string metadata = std::string(kSmallestInfo);
    std::uint32_t sample_count = 4;
};

// A well-formed TAUD with samples 0, 1, -1, 2, -2, ...
inline Bytes audio_payload(const AudioSpec& spec = {}) {
    Bytes out;
    // The header takes 24 bytes, with the sample count at offset 16.
    out.text("TAUD").u32(2).u32(48000).u16(1).u16(1).u32(spec.sample_count);
    out.u16(static_cast<std::uint16_t>(spec.metadata.size())).u16(0).text(spec.metadata);
    for (std::uint32_t i = 0; i < spec.sample_count; ++i) {
        // Stays within 16 bits for up to 65535 samples, the last being -32767.
        const int v = (i % 2 == 1) ? int(i / 2 + 1) : -int(i / 2);
        out.u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
    }
    return out;
}

struct VoxelSpec {
    std::uint16_t x, y, z;
    std::uint8_t faces;
    std::uint8_t r = 10, g = 20, b = 30;
};

struct ModelSpec {
    std::uint16_t sx = 2, sy = 2, sz = 2;
    float px = 1, py = 0, pz = 1, scale = 0.125f;
    std::string metadata = std::string(kSmallestInfo);
    std::vector<VoxelSpec> voxels;
    std::uint32_t reserved = 0;
};

inline Bytes model_payload(const ModelSpec& spec) {
    Bytes out;
    // The header takes 40 bytes, with the voxel count at offset 28.
    out.text("TMOD").u32(2).u16(spec.sx).u16(spec.sy).u16(spec.sz);
    out.u16(static_cast<std::uint16_t>(spec.metadata.size()));
    out.f32(spec.px).f32(spec.py).f32(spec.pz).u32(static_cast<std::uint32_t>(spec.voxels.size()));
    out.f32(spec.scale).u32(spec.reserved).text(spec.metadata);
    // Ten bytes a voxel, with faces last although the struct declares it before the colour.
    for (const auto& v : spec.voxels) out.u16(v.x).u16(v.y).u16(v.z).u8(v.r).u8(v.g).u8(v.b).u8(v.faces);
    return out;
}

// The outer shell of an sx × sy × sz box, each voxel showing its outward faces.
inline std::vector<VoxelSpec> shell_voxels(std::uint16_t sx, std::uint16_t sy, std::uint16_t sz) {
    std::vector<VoxelSpec> out;
    for (std::uint16_t z = 0; z < sz; ++z)
        for (std::uint16_t y = 0; y < sy; ++y)
            for (std::uint16_t x = 0; x < sx; ++x) {
                // One bit per outward side; an axis one voxel thick sets both of its bits, so a 1
                // × 1 × 1 box gives 63.
                std::uint8_t f = 0;
                if (x == sx - 1) f |= 1;
                if (x == 0) f |= 2;
                if (y == sy - 1) f |= 4;
                if (y == 0) f |= 8;
                if (z == sz - 1) f |= 16;
                if (z == 0) f |= 32;
                // Interior voxels have no bits and are dropped: 3 × 3 × 3 leaves 26 of 27.
                if (f != 0) out.push_back({x, y, z, f});
            }
    return out;
}

}  // namespace tovek::assets::testing
