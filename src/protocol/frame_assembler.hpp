#pragma once
// Splitting of messages larger than one datagram into frame parts, and
// their reassembly: one assembly per frame class, a newer message always
// displacing the one in progress, memory bounded by the class limit.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "protocol/codec.hpp"
#include "protocol/frame_header.hpp"

namespace tovek::protocol {

// The header of a message that can span datagrams; none for every other
// message, a FramePart included.
std::optional<FrameHeader> frame_header(const GameMessage& message) noexcept;

// Receives one encoded datagram; a failure stops the split there.
using DatagramSend = std::function<core::Status<>(std::span<const std::uint8_t>)>;

// Cuts an encoded message of more than one datagram into frame parts under
// the given header and hands each to `send` at once, in offset order; parts
// already handed over stay sent when a later one fails. Errors: Other
// "invalid frame part", or send's error.
core::Status<> split_frames(const FrameHeader& header, std::span<const std::uint8_t> encoded,
                            const DatagramSend& send);

// The encoded datagrams that carry a message: the message itself when it
// fits one, else its frame parts in offset order. Errors: InvalidInput
// "invalid outgoing packet", Other "message cannot span packets", Other
// "invalid frame part".
core::Result<std::vector<std::vector<std::uint8_t>>> split_message(const GameMessage& message);

// Largest encoding of an objective state with a teams, b capture markers,
// c supply points and d targets, saturating, capped at BULK_LIMIT.
std::uint64_t objective_state_limit(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) noexcept;
// The first limit a session of `capacity` player slots sets.
std::uint64_t frame_limit_for_capacity(std::uint16_t capacity) noexcept;

inline constexpr std::uint64_t FRAME_EXPIRY_TICKS = 120;

struct FrameClassCounters {
    std::uint64_t seen = 0;
    std::uint64_t completed = 0;
    std::uint64_t abandoned = 0;
    std::uint64_t expired = 0;
    std::uint64_t rejected = 0;
    std::uint64_t last_total = 0;
    std::uint64_t largest_total = 0;
    std::uint64_t last_parts = 0;
    std::uint64_t largest_parts = 0;
};

struct FrameTotals {
    std::uint64_t seen = 0;
    std::uint64_t completed = 0;
    std::uint64_t abandoned = 0;
    std::uint64_t expired = 0;
    std::uint64_t rejected = 0;
};

namespace frame_result {
struct Pending {};
struct Rejected {
    DecodeError error;
};
}  // namespace frame_result
using FrameResult = std::variant<GameMessage, frame_result::Pending, frame_result::Rejected>;

class FrameAssembler {
public:
    FrameResult assemble_frame(const GameMessage& message, std::uint64_t tick);

    // Empties the slots of classes 0, 1 and 3; the social slot is kept.
    void reset_world();
    // Empties every slot.
    void clear();
    void set_first_limit(std::uint64_t limit) noexcept { first_limit_ = limit; }
    void set_second_limit(std::uint64_t limit) noexcept { second_limit_ = limit; }
    void set_objective_limit(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) noexcept {
        second_limit_ = objective_state_limit(a, b, c, d);
    }

    std::uint64_t second_limit() const noexcept { return second_limit_; }
    // The largest whole message a part of this class may announce.
    std::uint64_t limit_for(std::uint8_t frame_class) const noexcept {
        return frame_class == FRAME_CLASS_OBJECTIVES         ? second_limit_
               : frame_class == FRAME_CLASS_REPLICATED_STATE ? BULK_LIMIT
                                                             : first_limit_;
    }
    const FrameClassCounters& counters(std::uint8_t frame_class) const noexcept { return classes_[frame_class]; }
    const FrameTotals& totals() const noexcept { return totals_; }

private:
    // The parts received so far, by part index. The whole message is only
    // laid out once every part is here, so what a message costs in memory
    // and time follows the bytes the server actually sent, never the total
    // it announced.
    struct Slot {
        FrameHeader header;
        std::uint32_t total = 0;
        std::uint32_t part_count = 0;
        std::map<std::uint32_t, std::vector<std::uint8_t>> parts;
        std::uint64_t first_tick = 0;
        bool completed = false;
    };

    FrameResult reject(std::optional<std::uint8_t> frame_class, DecodeError error);
    FrameResult finish(Slot& slot);

    std::array<std::optional<Slot>, 4> slots_;
    std::uint64_t first_limit_ = BULK_LIMIT;
    std::uint64_t second_limit_ = BULK_LIMIT;
    std::array<FrameClassCounters, 4> classes_{};
    FrameTotals totals_{};
};

}  // namespace tovek::protocol
