/*
 * Turns a whole game message into bytes and back: a header of magic, version and kind, then the
 * payload. Decoding uses the kind byte to index a table of functions, one for each variant
 * alternative, and encoding visits the variant; both end in the read_payload or write_payload
 * overload of the body's type. This works only while an alternative's position equals its kind
 * value, which is asserted at compile time.
 */
#include "protocol/codec.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace tovek::protocol {
namespace {

template <std::size_t I>
constexpr bool kind_matches_index() {
    return static_cast<std::size_t>(std::variant_alternative_t<I, GameMessage>::kind) == I;
}

template <std::size_t... I>
constexpr bool kinds_in_order(std::index_sequence<I...>) {
    return (kind_matches_index<I>() && ...);
}
// Without this match, a kind byte would select the decoder of another message type.
static_assert(kinds_in_order(std::make_index_sequence<KIND_COUNT>{}), "GameMessage alternatives in kind order");

using PayloadDecoder = DecodeResult<GameMessage> (*)(ReadCursor&);

// Each instantiation has the same signature, which lets them share one table. Constructing by
// index ties the result to the kind rather than to a type conversion.
template <std::size_t I>
DecodeResult<GameMessage> decode_payload(ReadCursor& in) {
    std::variant_alternative_t<I, GameMessage> body{};
    TOVEK_TRY_STATUS(read_payload(in, body));
    return GameMessage(std::in_place_index<I>, std::move(body));
}

template <std::size_t... I>
constexpr std::array<PayloadDecoder, KIND_COUNT> make_decoders(std::index_sequence<I...>) {
    return {&decode_payload<I>...};
}

constexpr auto DECODERS = make_decoders(std::make_index_sequence<KIND_COUNT>{});

}  // namespace

DecodeResult<GameMessage> decode_message(std::span<const std::uint8_t> input, std::uint64_t limit) {
    // The order of these checks decides which error a malformed input gets.
    if (input.size() > limit) return core::fail(DecodeError::Length);
    if (input.size() < 4) return core::fail(DecodeError::Length);
    if (!std::equal(MAGIC.begin(), MAGIC.end(), input.begin())) return core::fail(DecodeError::Magic);
    if (input.size() == 4) return core::fail(DecodeError::Length);
    // Size and content tests alternate, so a wrong byte is reported before a missing later one.
    // Five bytes with a wrong high version byte give Version; with the right one they give Length.
    if (input[4] != (PROTOCOL_VERSION >> 8)) return core::fail(DecodeError::Version);
    if (input.size() == 5) return core::fail(DecodeError::Length);
    if (input[5] != (PROTOCOL_VERSION & 0xFF)) return core::fail(DecodeError::Version);
    if (input.size() == 6) return core::fail(DecodeError::Length);
    const auto kind = kind_from_byte(input[6]);
    if (!kind) return core::fail(DecodeError::Invalid);

    ReadCursor in(input.subspan(HEADER_SIZE));
    TOVEK_TRY(GameMessage message, DECODERS[static_cast<std::size_t>(*kind)](in));
    // A payload decoder may stop early without error, so leftover bytes are refused here.
    if (!in.at_end()) return core::fail(DecodeError::Length);
    return message;
}

EncodeStatus encode_message(const GameMessage& message, std::vector<std::uint8_t>& buffer, std::uint64_t limit) {
    // The version is the one integer written most significant byte first.
    const std::array<std::uint8_t, HEADER_SIZE> header{
        MAGIC[0], MAGIC[1], MAGIC[2], MAGIC[3], static_cast<std::uint8_t>(PROTOCOL_VERSION >> 8),
        static_cast<std::uint8_t>(PROTOCOL_VERSION & 0xFF), static_cast<std::uint8_t>(kind_of(message))};
    // Replaces old contents but keeps the vector's capacity for reuse.
    buffer.assign(header.begin(), header.end());
    ByteWriter out(buffer);
    TOVEK_TRY_STATUS(std::visit([&out](const auto& body) { return write_payload(out, body); }, message));
    // The size is known only after writing, so an oversized message is fully encoded before it is
    // refused.
    if (buffer.size() > limit) return core::fail(EncodeError::TooLong);
    return core::ok_unit;
}

// Depends on the kind of message alone; nothing is encoded or measured.
std::uint64_t message_limit(const GameMessage& message) noexcept {
    return std::visit([](const auto& body) { return payload_limit(body); }, message);
}

EncodeStatus encode_within_limit(const GameMessage& message, std::vector<std::uint8_t>& buffer) {
    return encode_message(message, buffer, message_limit(message));
}

}  // namespace tovek::protocol
