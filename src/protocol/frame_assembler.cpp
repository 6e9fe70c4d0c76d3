/*
 * Cuts messages too large for one datagram into frame parts and puts received parts back together.
 * Outgoing, split_message encodes once and goes through split_frames if the result does not fit.
 * Incoming, assemble_frame checks a part, finds or starts the slot of its class, stores the bytes
 * and calls finish when the last missing part arrives; finish decodes the whole and compares its
 * header with the one the parts announced. The slots and counters are shared state, and a finished
 * or expired slot stays in place so that late repeats are ignored.
 */
#include "protocol/frame_assembler.hpp"

#include <algorithm>

#include "core/numeric.hpp"
#include "protocol/serial_order.hpp"

namespace tovek::protocol {
namespace {

// Kinds that cannot span datagrams; each spanning body declares its own
// overload beside its type.
template <class Body>
std::optional<FrameHeader> frame_header_of(const Body&) noexcept {
    return std::nullopt;
}

// Counters stop at the maximum instead of wrapping to 0.
void bump(std::uint64_t& counter) noexcept { counter = core::saturating_add<std::uint64_t>(counter, 1); }

}  // namespace

std::optional<FrameHeader> frame_header(const GameMessage& message) noexcept {
    return std::visit([](const auto& body) { return frame_header_of(body); }, message);
}

core::Status<> split_frames(const FrameHeader& header, std::span<const std::uint8_t> encoded,
                            const DatagramSend& send) {
    const auto total = static_cast<std::uint32_t>(encoded.size());
    // One part message and one buffer serve every part.
    std::vector<std::uint8_t> part_buffer;
    part_buffer.reserve(DATAGRAM_LIMIT);
    GameMessage part_message{FramePart{}};
    auto& part = std::get<FramePart>(part_message);
    part.session = header.session;
    part.epoch = header.epoch;
    part.frame_class = header.frame_class;
    part.sequence = header.sequence;
    part.total = total;
    // An encoding of 2500 bytes goes out as parts at 0, 1024 and 2048 with 1024, 1024 and 452
    // bytes.
    for (std::uint32_t offset = 0; offset < total; offset += FRAME_PART_SIZE) {
        const std::uint32_t n = std::min(total - offset, FRAME_PART_SIZE);
        part.offset = offset;
        part.data.assign(encoded.begin() + offset, encoded.begin() + offset + n);
        if (!encode_message(part_message, part_buffer, DATAGRAM_LIMIT).ok()) {
            return core::fail(core::other_error("invalid frame part"));
        }
        // `send` gets a view of the buffer the next part overwrites, so a receiver that keeps the
        // bytes must copy them, as `keep` does below.
        TOVEK_TRY_STATUS(send(part_buffer));
    }
    return core::ok_unit;
}

core::Result<std::vector<std::vector<std::uint8_t>>> split_message(const GameMessage& message) {
    std::vector<std::uint8_t> encoded;
    if (!encode_within_limit(message, encoded).ok()) return core::fail(core::invalid_input("invalid outgoing packet"));
    std::vector<std::vector<std::uint8_t>> datagrams;
    if (encoded.size() <= DATAGRAM_LIMIT) {
        datagrams.push_back(std::move(encoded));
        return datagrams;
    }
    const auto header = frame_header(message);
    if (!header) return core::fail(core::other_error("message cannot span packets"));
    const auto keep = [&datagrams](std::span<const std::uint8_t> datagram) -> core::Status<> {
        datagrams.emplace_back(datagram.begin(), datagram.end());
        return core::ok_unit;
    };
    TOVEK_TRY_STATUS(split_frames(*header, encoded, keep));
    return datagrams;
}

std::uint64_t objective_state_limit(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d) noexcept {
    using core::saturating_add;
    using core::saturating_mul;
    std::uint64_t sum = 45;
    sum = saturating_add(sum, saturating_mul<std::uint64_t>(86, a));
    // Adds 2 for each started group of eight: 8 gives 2, 9 gives 4. Adding 7 before dividing could
    // wrap for a huge count.
    sum = saturating_add(sum, saturating_mul<std::uint64_t>(2, a / 8 + (a % 8 != 0)));
    sum = saturating_add(sum, saturating_mul<std::uint64_t>(41, b));
    sum = saturating_add(sum, saturating_mul<std::uint64_t>(37, c));
    sum = saturating_add(sum, saturating_mul<std::uint64_t>(40, d));
    return std::min(sum, BULK_LIMIT);
}

std::uint64_t frame_limit_for_capacity(std::uint16_t capacity) noexcept {
    return std::min<std::uint64_t>(26'432 + 163 * std::uint64_t{capacity}, BULK_LIMIT);
}

// A held slot, even a completed one, makes assemble_frame reject parts of another session or
// epoch, so these slots must be emptied before a new epoch's parts can be taken. The roster
// follows the social epoch instead.
void FrameAssembler::reset_world() {
    slots_[FRAME_CLASS_REPLICATED_STATE].reset();
    slots_[FRAME_CLASS_NAVIGATION].reset();
    slots_[FRAME_CLASS_OBJECTIVES].reset();
}

void FrameAssembler::clear() {
    for (auto& s : slots_) s.reset();
}

FrameResult FrameAssembler::reject(std::optional<std::uint8_t> frame_class, DecodeError error) {
    bump(totals_.rejected);
    if (frame_class) bump(classes_[*frame_class].rejected);
    return frame_result::Rejected{error};
}

FrameResult FrameAssembler::assemble_frame(const GameMessage& message, std::uint64_t tick) {
    const auto* part = std::get_if<FramePart>(&message);
    std::optional<std::uint8_t> frame_class;
    // The class is found before the part is judged, so a refused part still counts under the class
    // it names.
    if (part && part->frame_class < FRAME_CLASS_COUNT) {
        frame_class = part->frame_class;
    } else if (const auto header = frame_header(message)) {
        frame_class = header->frame_class;
    }
    bump(totals_.seen);
    if (frame_class) bump(classes_[*frame_class].seen);

    if (!part || !frame_part_valid(*part)) return reject(frame_class, DecodeError::Invalid);
    const std::uint8_t c = part->frame_class;
    if (part->total > limit_for(c)) return reject(c, DecodeError::Length);

    auto& slot = slots_[c];
    bool start = !slot.has_value();
    if (slot) {
        Slot& s = *slot;
        if (s.header.session != part->session || s.header.epoch != part->epoch) {
            return reject(c, DecodeError::Invalid);
        }
        if (part->sequence == s.header.sequence) {
            if (s.completed) return frame_result::Pending{};
            // Begun at tick 100, a message still takes parts at tick 220 and expires at 221. The
            // first comparison keeps the unsigned subtraction from wrapping. Age is looked at just
            // when another part of the same message comes in.
            if (tick > s.first_tick && tick - s.first_tick > FRAME_EXPIRY_TICKS) {
                bump(classes_[c].expired);
                bump(totals_.expired);
                // Marking it completed, not emptying the slot, keeps later parts of this sequence
                // from starting it again, and keeps it from being counted as abandoned too.
                s.completed = true;
                s.parts.clear();
                return frame_result::Pending{};
            }
            if (s.total != part->total) return reject(c, DecodeError::Invalid);
        } else if (serially_older(part->sequence, s.header.sequence)) {
            return frame_result::Pending{};
        } else {
            if (!s.completed) {
                bump(classes_[c].abandoned);
                bump(totals_.abandoned);
            }
            start = true;
        }
    }
    if (start) {
        const std::uint32_t parts = (part->total + FRAME_PART_SIZE - 1) / FRAME_PART_SIZE;
        auto& k = classes_[c];
        k.last_total = part->total;
        k.largest_total = std::max<std::uint64_t>(k.largest_total, part->total);
        k.last_parts = parts;
        k.largest_parts = std::max<std::uint64_t>(k.largest_parts, parts);
        Slot fresh;
        fresh.header = FrameHeader{part->session, part->epoch, part->sequence, c};
        fresh.total = part->total;
        fresh.part_count = parts;
        fresh.first_tick = tick;
        slot = std::move(fresh);
    }

    Slot& s = *slot;
    const std::uint32_t index = part->offset / FRAME_PART_SIZE;
    const auto [held, inserted] = s.parts.try_emplace(index, part->data);
    if (!inserted) {
        // A repeated part is ignored if its bytes match; otherwise it is refused and the bytes
        // held first stay.
        if (held->second == part->data) return frame_result::Pending{};
        return reject(c, DecodeError::Invalid);
    }
    // frame_part_valid keeps the offset below the total, so the indexes run below `part_count` and
    // a full count means no gap.
    if (s.parts.size() < s.part_count) return frame_result::Pending{};
    return finish(s);
}

FrameResult FrameAssembler::finish(Slot& s) {
    std::vector<std::uint8_t> buffer;
    buffer.reserve(s.total);
    // Every part but the last is full and each index is held once, so the
    // parts in index order are the message.
    for (const auto& [index, data] : s.parts) buffer.insert(buffer.end(), data.begin(), data.end());
    // Done before decoding, so a message that fails to decode is not tried again: its repeats are
    // then answered with Pending.
    s.parts.clear();
    s.completed = true;
    const std::uint8_t c = s.header.frame_class;
    auto decoded = decode_message(buffer, BULK_LIMIT);
    if (!decoded.ok()) return reject(c, decoded.error());
    if (std::holds_alternative<FramePart>(*decoded)) return reject(c, DecodeError::Invalid);
    const auto header = frame_header(*decoded);
    // Without this, parts announced under one class could deliver a message of another and pass by
    // that class's limit.
    if (!header || *header != s.header) return reject(c, DecodeError::Invalid);
    bump(classes_[c].completed);
    bump(totals_.completed);
    return std::move(decoded).value();
}

}  // namespace tovek::protocol
