#pragma once
// Collects the parts of one water update, refuses parts that contradict
// what it holds, and once the update is whole and the terrain it depends on
// has arrived, writes the new water columns into the world.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "protocol/decode_error.hpp"
#include "protocol/terrain_order.hpp"
#include "protocol/water_payload.hpp"
#include "protocol/water_update.hpp"
#include "world/world.hpp"

namespace tovek::protocol {

// Which update a part or an applied update belongs to.
struct WaterUpdateIdentity {
    std::uint32_t update = 0;
    std::uint64_t from_revision = 0;
    std::uint64_t to_revision = 0;
    std::uint32_t total_length = 0;
    friend bool operator==(const WaterUpdateIdentity&, const WaterUpdateIdentity&) = default;
};

namespace water_apply {
struct NotReady {};
struct Invalid {
    DecodeError error;
};
struct Applied {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> changed;  // world-relative (x, z), payload order
    std::uint64_t columns = 0;  // every column the snapshot carries, changed or not
    WaterUpdateIdentity identity;
    std::uint64_t body_length = 0;
};
}  // namespace water_apply
using WaterApplyResult = std::variant<water_apply::NotReady, water_apply::Invalid, water_apply::Applied>;

// The update being assembled: its parts so far and, once whole, its
// decoded payload.
struct WaterAssemblyBuffer {
    WaterUpdateIdentity identity;
    std::vector<std::uint8_t> buffer;
    std::vector<bool> received;
    std::uint32_t received_prefix = 0;
    std::optional<WaterPayload> decoded;
};

class WaterAssembly {
public:
    // Drops any update being assembled and forgets the last applied one.
    void reset(std::uint64_t water_revision);

    // Stores one part; returns how many leading parts are all held, or
    // `Length` / `Invalid`. A refused part leaves the assembly as it was.
    DecodeResult<std::uint32_t> accept_part(const WaterPartHeader& part, std::span<const std::uint8_t> data,
                                            const WorldExtent& extent);

    // Applies the assembled update once it is whole and its terrain
    // dependencies are met; the decoded payload is kept across attempts.
    WaterApplyResult apply_ready(world::World& world, const TerrainOrder& terrain);

    const std::optional<WaterUpdateIdentity>& completed() const noexcept { return completed_; }
    std::uint64_t expected_from() const noexcept { return expected_from_; }

private:
    std::optional<WaterUpdateIdentity> completed_;
    std::uint64_t expected_from_ = 0;
    std::optional<WaterAssemblyBuffer> assembly_;
};

}  // namespace tovek::protocol
