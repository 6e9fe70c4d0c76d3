// Native voxel models from servers: decoding, the length check and the
// filled-slab test never fail unsoundly; a decoded model validates again.
#include <cstddef>
#include <cstdint>
#include <span>

#include "assets/native_model.hpp"
#include "core/assert.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    auto lengths = tovek::assets::check_native_model_lengths(bytes);
    auto r = tovek::assets::decode_native_model(bytes);
    if (!r.ok()) return 0;
    TOVEK_ASSERT(lengths.ok() && *lengths == r->voxels.size() * tovek::assets::kModelVoxelBytes,
                 "length check agrees with the decoder");
    TOVEK_ASSERT(tovek::assets::validate_native_model(*r).ok(), "decoded model validates");
    tovek::assets::ModelBox box;
    for (int a = 0; a < 3; ++a) {
        box.min[a] = -r->pivot[a] * r->scale;
        box.max[a] = (r->size[a] - r->pivot[a]) * r->scale;
    }
    (void)tovek::assets::is_filled_slab_model(*r, box);
    return 0;
}
