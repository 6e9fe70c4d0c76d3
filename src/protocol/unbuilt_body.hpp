#pragma once
// Stand-in for a kind whose payload this codec does not read yet. It keeps
// the kind table and GameMessage complete; a received message of the kind is
// refused as `Invalid` (a payload the codec cannot read) and one cannot be
// sent. Giving the kind its body replaces its alias in game_message.hpp with
// a struct and a read_payload/write_payload pair, nothing else.

#include "protocol/byte_writer.hpp"
#include "protocol/message_kind.hpp"
#include "protocol/read_cursor.hpp"

namespace tovek::protocol {

template <MessageKind K>
struct UnbuiltBody {
    static constexpr MessageKind kind = K;
    friend bool operator==(const UnbuiltBody&, const UnbuiltBody&) = default;
};

template <MessageKind K>
DecodeStatus read_payload(ReadCursor&, UnbuiltBody<K>&) {
    return core::fail(DecodeError::Invalid);
}

template <MessageKind K>
EncodeStatus write_payload(ByteWriter&, const UnbuiltBody<K>&) {
    return core::fail(EncodeError::Invalid);
}

}  // namespace tovek::protocol
