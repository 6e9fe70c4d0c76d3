#pragma once
// One payload of the world on its way in: the map description or the world
// state, fetched from a recording, the content cache or the server in
// 1,024-byte chunks, verified by SHA-256 in time slices, then decoded in
// time slices. The session holds at most one.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "assets/cache_worker.hpp"
#include "assets/shared_bytes.hpp"
#include "map/native_decoder.hpp"
#include "map/region_loader.hpp"
#include "net/content/chunk_window.hpp"
#include "net/content/verification.hpp"
#include "net/session/digest.hpp"
#include "net/session/disposal_queue.hpp"
#include "net/session/world_offer.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/os/clock.hpp"
#include "world/loading_ledger.hpp"
#include "world/terrain.hpp"
#include "world/world.hpp"

namespace tovek::net {

// The session's own checks of a region snapshot's header before the region
// loader sees it: the refusal text, or none.
std::optional<std::string_view> snapshot_header_refusal(std::span<const std::uint8_t> snapshot, const WorldCut* cut,
                                                        std::uint64_t world_revision, std::uint64_t water_base);

enum class LoadPhase : std::uint8_t { Transfer, DecodeDescription, LoadRegions };

// The decoder of an abandoned load, released a unit at a time. Boxed when
// the load starts, so that abandoning the load, on a disconnect too,
// allocates nothing.
class DecoderRelease final : public ReleaseJob {
public:
    void hold(map::RegionRetirement retirement) { retirement_.emplace<map::RegionRetirement>(std::move(retirement)); }
    void hold(map::NativeRetirement retirement) { retirement_.emplace<map::NativeRetirement>(std::move(retirement)); }
    bool step() override {
        if (auto* region = std::get_if<map::RegionRetirement>(&retirement_)) return region->step();
        if (auto* native = std::get_if<map::NativeRetirement>(&retirement_)) return native->step();
        return true;
    }

private:
    std::variant<std::monostate, map::RegionRetirement, map::NativeRetirement> retirement_;
};

struct WorldLoad {
    // Handed to the disposal queue with the decoder if the load is abandoned.
    std::unique_ptr<DecoderRelease> release = std::make_unique<DecoderRelease>();
    LoadPhase phase = LoadPhase::Transfer;
    WorldOffer offer;
    os::MonotonicTime started{};
    os::MonotonicTime progress_at{};
    std::optional<assets::CacheRead> cache_read;
    // The receiving buffer: written only while no verification shares it.
    std::shared_ptr<std::vector<std::uint8_t>> receiving;
    // The loading ledger's charge for the buffer and its chunk flags; it
    // travels with the bytes once they are whole.
    std::optional<world::LoadingReservation> receiving_charge;
    // The trusted bytes being decoded.
    assets::SharedBytes buffer;
    std::vector<std::uint8_t> chunk_flags;
    std::uint64_t received = 0;
    std::uint64_t contiguous = 0;
    ChunkWindow requests;
    std::optional<Verification> verification;
    std::optional<map::NativeMapDecoder> description_decoder;
    std::optional<map::MapRegionLoader> region_loader;
};

}  // namespace tovek::net
