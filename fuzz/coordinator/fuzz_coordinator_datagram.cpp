// Coordinator datagrams arrive from the network: the decoder must refuse
// anything malformed without crashing, and a message it accepts, written
// again, must read back unchanged. (Writing may exceed the budget: the
// positional form a peer may send is shorter than the object form.)

#include <cstdint>
#include <cstdlib>
#include <span>

#include "coordinator/wire.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovek::coordinator;
    auto decoded = decode_coordinator_datagram(std::span<const std::uint8_t>(data, size));
    if (!decoded.ok()) return 0;
    auto encoded = encode_coordinator_datagram(*decoded);
    if (!encoded.ok()) return 0;
    auto again = decode_coordinator_datagram(*encoded);
    if (!again.ok() || !(*again == *decoded)) std::abort();
    return 0;
}
