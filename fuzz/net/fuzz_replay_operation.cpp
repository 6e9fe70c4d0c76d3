// Every recorded operation is decoded from file bytes; whatever decodes must
// also encode again and decode to the same operation, so a replay that was
// opened can always be saved.

#include <cstdint>
#include <cstdlib>

#include "net/replay_operation.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto op = tovek::net::decode_replay_operation(std::span(data, size));
    if (!op.ok()) return 0;
    auto bytes = tovek::net::encode_replay_operation(*op);
    if (!bytes.ok()) std::abort();
    auto again = tovek::net::decode_replay_operation(*bytes);
    if (!again.ok() || !(*again == *op)) std::abort();
    return 0;
}
