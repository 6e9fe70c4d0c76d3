#pragma once
// A coordinator's catalogue of relays toward one server, fetched one entry
// at a time: the client names the server and the position it wants, the
// coordinator answers with the relay there or with an empty answer at the
// end. The whole catalogue stays within 16 KiB of endpoint JSON.

#include <cstdint>
#include <optional>
#include <vector>

#include "coordinator/connection.hpp"
#include "coordinator/message.hpp"
#include "core/result.hpp"

namespace tovek::coordinator {

inline constexpr std::uint64_t kMaxRelayCatalogueBytes = 16384;

struct RelayCandidate {
    Endpoint endpoint;
    // The coordinator that named the relay was reached at a private
    // address: only then may the relay be dialled at private addresses.
    bool private_coordinator = false;
};

class RelayCatalogueRequest {
public:
    bool finished() const noexcept { return finished_; }
    const std::vector<Endpoint>& accepted() const noexcept { return accepted_; }
    std::uint64_t nonce() const noexcept { return nonce_; }

private:
    RelayCatalogueRequest() = default;
    friend core::Result<RelayCatalogueRequest> start_relay_catalogue(Endpoint, const Bytes32&,
                                                                     std::shared_ptr<const transport::LocalIdentity>,
                                                                     const os::Clock&, crypto::RandomSource&,
                                                                     CoordinatorResolver&);
    friend core::Result<std::optional<RelayCandidate>> poll_relay_catalogue(RelayCatalogueRequest&);
    core::Result<bool> accept(const Message& message);
    core::Status<> send_request();

    std::optional<CoordinatorConnection> connection_;
    std::vector<Endpoint> accepted_;
    std::optional<os::MonotonicTime> request_sent_;
    std::uint64_t nonce_ = 0;
    Bytes32 server_key_{};
    std::uint64_t byte_total_ = 2;
    bool finished_ = false;
    const os::Clock* clock_ = nullptr;
};

core::Result<RelayCatalogueRequest> start_relay_catalogue(Endpoint endpoint, const Bytes32& server_key,
                                                          std::shared_ptr<const transport::LocalIdentity> identity,
                                                          const os::Clock& clock = os::system_clock(),
                                                          crypto::RandomSource& random = crypto::system_random(),
                                                          CoordinatorResolver& resolver = CoordinatorResolver::process());

// One step: nothing new, the relay just accepted, or the error that ends
// the request.
core::Result<std::optional<RelayCandidate>> poll_relay_catalogue(RelayCatalogueRequest& request);

}  // namespace tovek::coordinator
