#pragma once
// Host names resolved off the main thread. A HostnameResolver owns one
// detached worker ("tovek-dns") that takes one request at a time from a
// one-slot request channel and answers each on its own one-answer channel;
// the main thread only offers and polls, never waits. The worker ends when
// the handle is dropped.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "transport/address.hpp"

namespace tovek::frontend {

// At most this many distinct addresses answer one request.
inline constexpr std::size_t max_lookup_addresses = 128;

// The system's host-and-port lookup; tests pass their own. It may block.
using AddressLookup =
    std::function<core::Result<std::vector<transport::SocketAddress>>(std::string_view host, std::uint16_t port)>;
AddressLookup system_address_lookup();

using LookupReply = core::Result<std::vector<transport::SocketAddress>>;

// One request's answer: every usable address of every name ("host:port",
// "[v6]:port") in the order found, without duplicates; names without a
// port or that fail to resolve add nothing. "DNS results exceed 4 KiB" past
// 128 addresses, "hostname has no usable IP address" when none is found.
LookupReply collect_usable_addresses(std::span<const std::string> names, const AddressLookup& lookup);

// The texts that are literal socket addresses, in order; others skipped.
std::vector<transport::SocketAddress> parse_socket_addresses(std::span<const std::string> texts);

class HostnameResolver {
public:
    explicit HostnameResolver(AddressLookup lookup = system_address_lookup());
    HostnameResolver(HostnameResolver&&) noexcept = default;
    HostnameResolver& operator=(HostnameResolver&&) noexcept = default;
    ~HostnameResolver();

    bool started() const noexcept { return requests_ != nullptr; }
    // Spawns the worker; the error of the spawn leaves the handle unstarted.
    core::Status<> start();
    // Offers a request without waiting: "hostname resolver is busy; try again
    // shortly" when one is already waiting or the worker is gone. An accepted
    // request replaces the answer awaited before (that answer is discarded).
    core::Status<> request(std::uint64_t generation, std::vector<std::string> names);
    bool awaiting() const noexcept { return pending_ != nullptr; }
    // The awaited answer with its generation once it came; "hostname
    // resolver stopped" when the worker went without answering. Either way
    // the answer is no longer awaited.
    std::optional<std::pair<std::uint64_t, LookupReply>> poll();
    // Gives up the awaited answer; it is discarded when it comes.
    void release_pending() noexcept;

    struct RequestChannel;
    struct ReplyChannel;

private:
    AddressLookup lookup_;
    std::shared_ptr<RequestChannel> requests_;
    std::uint64_t pending_generation_ = 0;
    std::shared_ptr<ReplyChannel> pending_;
};

}  // namespace tovek::frontend
