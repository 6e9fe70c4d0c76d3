/*
 * Fetches a relay list by asking for one position at a time over a single coordinator connection.
 * Each poll takes in at most one message, lets `accept` judge it, and then lets `send_request` ask
 * for the next position or repeat an unanswered one. The length of `accepted_` is the whole
 * progress state: it is both the index asked for and the index an answer must carry. An empty poll
 * result means either waiting or the end, so callers tell them apart with `finished()`.
 */
#include "coordinator/relay_catalogue.hpp"

#include "coordinator/endpoints.hpp"
#include "coordinator/randomness.hpp"
#include "coordinator/wire.hpp"

namespace tovek::coordinator {

namespace {
using namespace std::chrono_literals;
constexpr auto kRepeat = 300ms;
}  // namespace

core::Result<RelayCatalogueRequest> start_relay_catalogue(Endpoint endpoint, const Bytes32& server_key,
                                                          std::shared_ptr<const transport::LocalIdentity> identity,
                                                          const os::Clock& clock, crypto::RandomSource& random,
                                                          CoordinatorResolver& resolver) {
    RelayCatalogueRequest r;
    TOVEK_TRY(r.nonce_, random_nonce(random));
    TOVEK_TRY(CoordinatorConnection connection,
              CoordinatorConnection::create(std::move(endpoint), std::move(identity), clock, random, resolver));
    r.connection_.emplace(std::move(connection));
    r.server_key_ = server_key;
    // Kept as a pointer: the clock must outlive the request.
    r.clock_ = &clock;
    return r;
}

// True means that one relay was added at the back of `accepted_`. False covers both an ignored
// message and the end of the catalogue, and an error means the entry broke a limit or a rule.
core::Result<bool> RelayCatalogueRequest::accept(const Message& message) {
    const auto* answer = std::get_if<msg::RelayCandidate>(&message);
    if (!answer || finished_ || answer->nonce != nonce_ || !request_sent_ || answer->index != accepted_.size()) {
        return false;
    }
    request_sent_.reset();  // the next request leaves in this same poll
    if (!answer->endpoint) {
        finished_ = true;
        return false;
    }
    const Endpoint& relay = *answer->endpoint;
    const std::array<Endpoint, 1> one = {relay};
    // The total starts at 2 for the list's brackets; each entry adds its own text, without the
    // brackets of its one-element list, plus a comma. Entries of 100 and 50 bytes give 2 + 101 +
    // 51 = 154. The last entry's comma is counted as well.
    byte_total_ += encode_endpoint_list(one).size() - 2 + 1;
    if (byte_total_ > kMaxRelayCatalogueBytes) return core::fail(core::invalid_data("relay catalog exceeds 16 KiB"));
    TOVEK_TRY_STATUS(check_coordinator_key(relay));
    TOVEK_TRY(std::string address, normalised_coordinator_address(relay));
    // Addresses are compared in normalised form, so two spellings of one address count as
    // duplicates, even under different keys.
    for (const Endpoint& earlier : accepted_) {
        auto known = normalised_coordinator_address(earlier);
        if (known.ok() && *known == address) return core::fail(core::invalid_data("duplicate relay candidate"));
    }
    accepted_.push_back(relay);
    return true;
}

core::Status<> RelayCatalogueRequest::send_request() {
    if (finished_ || !connection_->connected()) return core::ok_unit;
    const os::MonotonicTime now = clock_->now_monotonic();
    // A lost request or answer is made good by asking for the same index again. An accepted answer
    // has cleared the time, so the next index does not wait.
    if (request_sent_ && now - *request_sent_ < kRepeat) return core::ok_unit;
    TOVEK_TRY_STATUS(connection_->send(
        msg::RelayCandidates{nonce_, server_key_, static_cast<std::uint32_t>(accepted_.size())}));
    request_sent_ = now;
    return core::ok_unit;
}

core::Result<std::optional<RelayCandidate>> poll_relay_catalogue(RelayCatalogueRequest& r) {
    TOVEK_TRY(std::optional<Message> message, poll_coordinator_connection(*r.connection_));
    bool accepted = false;
    if (message) {
        TOVEK_TRY(accepted, r.accept(*message));
    }
    // Must follow `accept`, which moves the index on and clears the send time; the other way
    // round, the next request would wait for another poll.
    TOVEK_TRY_STATUS(r.send_request());
    if (!accepted) return std::optional<RelayCandidate>{};
    const auto& coordinator = r.connection_->peer_address();
    const bool private_coordinator = coordinator && transport::is_local_address(coordinator->ip);
    return std::optional<RelayCandidate>{RelayCandidate{r.accepted_.back(), private_coordinator}};
}

}  // namespace tovek::coordinator
