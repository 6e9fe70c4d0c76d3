// Coordinator datagrams arrive from the network: the decoder must refuse
// anything malformed without crashing, and a message it accepts, written
// again, must read back unchanged. (Writing may exceed the budget: the
// positional form a peer may send is shorter than the object form.) Keys
// remembered from earlier inputs, as a connection remembers them, never
// change the verdict.

#include <cstdint>
#include <cstdlib>
#include <span>

#include "coordinator/wire.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovek::coordinator;
    static KeyJudgements judged;
    const std::span<const std::uint8_t> datagram(data, size);
    auto decoded = decode_coordinator_datagram(datagram);
    auto remembered = decode_coordinator_datagram(datagram, &judged);
    if (remembered.ok() != decoded.ok()) std::abort();
    if (!decoded.ok()) {
        if (!(remembered.error() == decoded.error())) std::abort();
        return 0;
    }
    if (!(*remembered == *decoded)) std::abort();
    auto encoded = encode_coordinator_datagram(*decoded);
    if (!encoded.ok()) return 0;
    auto again = decode_coordinator_datagram(*encoded);
    if (!again.ok() || !(*again == *decoded)) std::abort();
    return 0;
}
