// Water payloads: arbitrary bytes decode or fail with Length or Invalid; a
// decoded payload is written again as a body that decodes to the same value.
// Then the same bytes go through an assembly onto a small world.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "protocol/water_assembly.hpp"

using namespace tovek::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    // The first two bytes choose a small world.
    const WorldExtent extent{1 + data[0] % 40u, 1 + data[1] % 70u, 1 + (data[0] >> 4) % 40u};
    const std::span<const std::uint8_t> payload(data + 2, size - 2);

    auto decoded = decode_water_payload(payload, extent);
    if (!decoded.ok()) {
        if (decoded.error() != DecodeError::Length && decoded.error() != DecodeError::Invalid) std::abort();
    } else {
        std::vector<std::uint8_t> again{WATER_FORM_RAW};
        const auto body = encode_water_body(*decoded);
        if (body.size() != water_body_length(*decoded)) std::abort();
        again.insert(again.end(), body.begin(), body.end());
        auto re = decode_water_payload(again, extent);
        if (!re.ok() || !(*re == *decoded)) std::abort();
    }

    if (payload.size() < WATER_PAYLOAD_MIN || payload.size() > 64 * 1024) return 0;
    auto world = tovek::world::World::create_uncovered(
        tovek::world::WorldBounds{{-3, 0, 5}, {static_cast<std::int64_t>(extent[0]) - 3, static_cast<std::int64_t>(extent[1]),
                                                static_cast<std::int64_t>(extent[2]) + 5}});
    if (!world) std::abort();
    WaterAssembly assembly;
    assembly.reset(0);
    const auto total = static_cast<std::uint32_t>(payload.size());
    for (std::uint32_t part = water_part_count(total); part-- > 0;) {
        const std::size_t at = std::size_t{part} * WATER_PART_SIZE;
        const std::size_t n = std::min<std::size_t>(WATER_PART_SIZE, payload.size() - at);
        auto r = assembly.accept_part(WaterPartHeader{1, 0, 1, total, part}, payload.subspan(at, n), extent);
        if (!r.ok()) return 0;  // a payload above this world's bound
    }
    TerrainOrder terrain;
    const auto applied = assembly.apply_ready(*world, terrain);
    if (std::holds_alternative<water_apply::Applied>(applied) != decoded.ok()) {
        // Without an interest box nothing but the payload itself decides,
        // except unmet dependencies.
        if (!(decoded.ok() && std::holds_alternative<water_apply::NotReady>(applied))) std::abort();
    }
    return 0;
}
