// Two properties of recorded operations. Whatever decodes from file bytes
// must also encode again and decode to the same operation, so a replay that
// was opened can always be saved. And whatever the encoder accepts, built
// from arbitrary field values, must decode to itself, so a recording never
// holds an operation that its own reader refuses.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "net/replay_operation.hpp"
#include "protocol/codec.hpp"

namespace {

using namespace tovek;
using namespace tovek::net;

// Reads fields from the fuzz bytes; zeros once they run out.
struct Fields {
    // A view into the fuzz input, not a copy, so the input has to outlive this reader.
    std::span<const std::uint8_t> bytes;
    // Index of the next unread byte. It grows only while below bytes.size(), so it stops at the
    // end of the input.
    std::size_t at = 0;

    // Copies sizeof(T) raw bytes in host byte order, so a float can come out as any bit pattern,
    // NaN and infinities included. A value cut short keeps the bytes that were left: a uint32_t
    // with two bytes remaining gets those two, then two zeros.
    template <class T>
    T next() {
        T value{};
        std::uint8_t raw[sizeof(T)] = {};
        for (std::size_t i = 0; i < sizeof(T); ++i) raw[i] = at < bytes.size() ? bytes[at++] : 0;
        std::memcpy(&value, raw, sizeof(T));
        return value;
    }
    // Does not move the position, so a case that calls it must read its fixed fields first. The
    // span is empty once the input has run out.
    std::span<const std::uint8_t> rest() { return bytes.subspan(std::min(at, bytes.size())); }
};

// Only tags 9 and 13 can give nullopt; the other tags build an operation even from an empty input,
// with zeros for the missing fields.
std::optional<ReplayOperation> build(Fields& f) {
    const std::uint8_t tag = f.next<std::uint8_t>() % 16;
    switch (tag) {
        case 0: {
            replay_op::Input op;
            op.recovery = f.next<std::uint8_t>();
            op.input.forward = f.next<std::int8_t>();
            op.input.strafe = f.next<std::int8_t>();
            // One byte feeds five buttons: 5 sets jump and sprint, and the top three bits are
            // ignored.
            const auto buttons = f.next<std::uint8_t>();
            op.input.jump = buttons & 1;
            op.input.crouch = buttons & 2;
            op.input.sprint = buttons & 4;
            op.input.primary = buttons & 8;
            op.input.secondary = buttons & 16;
            op.input.reserved = {f.next<std::uint8_t>(), f.next<std::uint8_t>(), f.next<std::uint8_t>()};
            op.input.actions = f.next<std::uint32_t>();
            op.input.yaw = f.next<float>();
            op.input.pitch = f.next<float>();
            return op;
        }
        case 1: return replay_op::Pump{};
        case 2: {
            replay_op::ServerMessage op;
            op.readiness = f.next<std::uint8_t>();
            const auto rest = f.rest();
            op.bytes.assign(rest.begin(), rest.end());
            return op;
        }
        case 3: {
            replay_op::Action op;
            op.kind = f.next<std::uint8_t>();
            op.argument = f.next<std::uint8_t>();
            op.first = f.next<float>();
            op.second = f.next<float>();
            return op;
        }
        case 4: {
            replay_op::BlockEdit op;
            op.flag = f.next<std::uint8_t>();
            op.yaw = f.next<float>();
            op.pitch = f.next<float>();
            return op;
        }
        case 5: {
            replay_op::EditRequest op;
            op.flag = f.next<std::uint8_t>();
            for (auto& c : op.cell) c = f.next<std::int64_t>();
            op.yaw = f.next<float>();
            op.pitch = f.next<float>();
            return op;
        }
        case 6: {
            // Read into a local so that the first four bytes are plainly the yaw and the next four
            // the second field.
            const float yaw = f.next<float>();
            return replay_op::PlaceLine{yaw, f.next<float>()};
        }
        case 7: return replay_op::ClearPlacementPreview{};
        case 8: return replay_op::CancelPlacement{};
        case 9:
        // The decoded message, not the tag, decides between Social and PointAction. A social
        // message whose body is not a request falls through both tests to nullopt.
        case 13: {
            // Field values for the embedded request come from any message
            // that decodes; its own session and counters are dropped.
            auto message = protocol::decode_message(f.rest(), protocol::DATAGRAM_LIMIT);
            if (!message.ok()) return std::nullopt;
            if (const auto* social = std::get_if<protocol::Social>(&*message)) {
                if (const auto* request = std::get_if<protocol::social::Request>(&social->body)) {
                    return replay_op::Social{request->request};
                }
            }
            if (const auto* signal = std::get_if<protocol::TeamSignal>(&*message)) {
                return replay_op::PointAction{signal->signal, signal->target};
            }
            return std::nullopt;
        }
        case 10: {
            const auto rest = f.rest();
            // The bytes are taken unchecked, zeros and invalid text included, which leaves it to
            // the encoder to refuse a name.
            return replay_op::PlayerName{std::string(rest.begin(), rest.end())};
        }
        case 11: {
            replay_op::ContentConfirmation op;
            for (auto& b : op.identity) b = f.next<std::uint8_t>();
            return op;
        }
        case 12: return replay_op::AllowanceSequence{f.next<std::uint32_t>()};
        case 14: {
            const auto row = f.next<std::uint16_t>();
            return replay_op::Selection{row, f.next<std::uint8_t>()};
        }
        // Reached by tag 15 alone, since the remainder is below 16 and 0 to 14 have their own
        // cases.
        default: {
            const float yaw = f.next<float>();
            return replay_op::PlaceStencil{yaw, f.next<float>()};
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    // The lowest bit of the first byte picks the property: odd builds an operation from fields,
    // even decodes the rest as file bytes. The tag is therefore the second byte, so 01 0C starts
    // an AllowanceSequence.
    if (size > 0 && (data[0] & 1) == 1) {
        Fields fields{input.subspan(1)};
        const auto op = build(fields);
        if (!op) return 0;
        auto bytes = encode_replay_operation(*op);
        // Refusal is a valid outcome here because the field values are arbitrary; in the decoding
        // half below it aborts.
        if (!bytes.ok()) return 0;
        auto decoded = decode_replay_operation(*bytes);
        if (!decoded.ok() || !(*decoded == *op)) std::abort();
        return 0;
    }
    // An empty input has no selector to skip, so the decoder is also tried on zero bytes.
    auto op = decode_replay_operation(input.subspan(size > 0 ? 1 : 0));
    if (!op.ok()) return 0;
    auto bytes = encode_replay_operation(*op);
    if (!bytes.ok()) std::abort();
    auto again = decode_replay_operation(*bytes);
    // Compares operations, not bytes, so the second encoding may differ from the input as long as
    // it means the same.
    if (!again.ok() || !(*again == *op)) std::abort();
    return 0;
}
