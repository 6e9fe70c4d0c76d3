#pragma once
// The native voxel-model payload "TMOD": version 2, a 40-byte header, the
// artifact's canonical description, then up to 65,536 sparse 10-byte voxel
// records in strictly increasing cell order (x fastest), each with the set of
// its exposed faces (at most 131,072 faces in all).

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "defs/artifact_info.hpp"
#include "core/result.hpp"

namespace tovek::assets {

inline constexpr std::size_t kNativeModelHeaderBytes = 40;
inline constexpr std::size_t kModelVoxelBytes = 10;
inline constexpr std::uint32_t kNativeModelMaxVoxels = 65'536;
inline constexpr std::uint64_t kNativeModelMaxFaces = 131'072;
inline constexpr std::uint32_t kNativeModelMaxSide = 256;
inline constexpr std::uint64_t kNativeModelMaxCells = 1'048'576;
inline constexpr std::size_t kNativeModelMaxBytes =
    kNativeModelHeaderBytes + 4096 + kModelVoxelBytes * std::size_t{kNativeModelMaxVoxels};  // 659,496

inline constexpr std::string_view kInvalidModelHeader = "invalid native model header/length";
inline constexpr std::string_view kInvalidModelLength = "invalid native model payload length";
inline constexpr std::string_view kNoMemoryForModel = "not enough memory for native model voxels";
inline constexpr std::string_view kInvalidModelBounds = "invalid native model bounds/pivot/scale";
inline constexpr std::string_view kInvalidModelVoxel = "invalid model voxel/faces";
inline constexpr std::string_view kUnsortedModelVoxels = "model voxels must be unique and X-fastest sorted";
inline constexpr std::string_view kModelFaceBudget = "model exceeds face budget";

// Face bits of a voxel record.
enum ModelFace : std::uint8_t {
    kFacePosX = 1 << 0,
    kFaceNegX = 1 << 1,
    kFacePosY = 1 << 2,
    kFaceNegY = 1 << 3,
    kFacePosZ = 1 << 4,
    kFaceNegZ = 1 << 5,
};

struct ModelVoxel {
    std::uint16_t x = 0, y = 0, z = 0;
    std::uint8_t red = 0, green = 0, blue = 0;
    std::uint8_t faces = 0;
    friend bool operator==(const ModelVoxel&, const ModelVoxel&) = default;
};

struct NativeModel {
    std::vector<ModelVoxel> voxels;  // file order
    defs::Info info;
    std::array<float, 3> pivot{};   // grid point at the model origin, in voxels
    float scale = 1.0f;             // edge length of one voxel
    std::array<std::uint16_t, 3> size{};
};

// An axis-aligned box in model space.
struct ModelBox {
    std::array<float, 3> min{};
    std::array<float, 3> max{};
};

// Header and length checks only: the byte length of the voxel records, so a
// caller can budget memory before decoding.
core::Result<std::size_t> check_native_model_lengths(std::span<const std::uint8_t> payload);

// Decodes and validates. Failures are the texts above or
// kInvalidArtifactMetadata (kind InvalidData; OutOfMemory for the voxels).
core::Result<NativeModel> decode_native_model(std::span<const std::uint8_t> payload);

core::Status<> validate_native_model(const NativeModel& model);

// True when the model is a completely filled box stored as its outer shell,
// each shell voxel showing exactly its outward faces, and its box in model
// space equals `box` (to 2^-22 relative).
bool is_filled_slab_model(const NativeModel& model, const ModelBox& box);
// The two halves of the above: the box alone (a few comparisons), and the
// shell alone (a walk of the voxels, the same for every box), so a model
// checked against many boxes is walked once.
bool model_box_matches(const NativeModel& model, const ModelBox& box);
bool is_filled_slab_shell(const NativeModel& model);

}  // namespace tovek::assets
