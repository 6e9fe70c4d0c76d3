// Terrain changes built from the input, driven through the ordering the way
// the net session drives it: whatever a server sends, the ordering's own
// invariants (checked by assertions inside it) hold, delivery never moves
// backwards, and a refused change leaves no trace.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "protocol/terrain_order.hpp"

using namespace tovek::protocol;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t pos = 0;
    const auto byte = [&]() -> std::uint8_t { return pos < size ? data[pos++] : 0; };
    TerrainOrder order;
    order.install(byte() % 8, CellBox{{0, 0, 0}, {48, 64, 48}});
    const std::uint64_t window = 1 + byte() % 16;
    while (pos < size) {
        Change c;
        c.sequence = byte() % 24;
        c.previous = byte() % 32;
        c.revision = byte() % 40;
        c.target = {std::uint64_t{byte()} % 64, std::uint64_t{byte()} % 80, std::uint64_t{byte()} % 64};
        c.collapsed = (byte() & 7) == 0;
        if (!c.collapsed) c.block = Block{0x03000000, 1};

        const auto delivered = order.delivered_sequence();
        const auto pending = order.queued_bytes();
        auto verdict = order.order_terrain_change(c, window);
        if (std::holds_alternative<terrain_verdict::Refuse>(verdict) || std::holds_alternative<terrain_verdict::Ignore>(verdict)) {
            if (order.delivered_sequence() != delivered || order.queued_bytes() < pending) std::abort();
            if (std::holds_alternative<terrain_verdict::Refuse>(verdict) && order.queued_bytes() != pending) std::abort();
        }
        std::optional<Change> next;
        if (const auto* apply = std::get_if<terrain_verdict::Apply>(&verdict)) next = apply->change;
        while (next) {
            order.commit(*next);
            if (order.delivered_sequence() < delivered) std::abort();
            next = order.next_ready(page_of(next->target));
        }
        if (order.queued_bytes() > window * QUEUED_TERRAIN_CHANGE_BYTES) std::abort();
    }
    return 0;
}
