#pragma once
// Coordinator host names are looked up on one process-wide worker thread
// ("tovek-directory": "tovek-directory-dns" is longer than the 15 bytes
// Linux keeps of a thread's name), fed through a request channel that holds
// one request; each connection waits for its own one-reply channel without
// blocking. Tests build resolvers of their own around a scripted lookup.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/bounded_queue.hpp"
#include "core/result.hpp"
#include "transport/address.hpp"

namespace tovek::coordinator {

inline constexpr std::size_t kMaxResolvedAddresses = 128;

using ResolvedAddresses = core::Result<std::vector<transport::SocketAddress>>;
// A blocking host-and-port lookup (the system's, or a test's).
using HostLookup = std::function<ResolvedAddresses(std::string_view host, std::uint16_t port)>;

struct LookupRequest {
    assets::QueueSender<ResolvedAddresses> reply;
    std::string host_port;  // normalised: "host:port" or "[v6]:port"
};

// The usable addresses of one lookup answer, IPv6 first, each family in the
// order given, without repeats: at most 128 ("coordinator DNS results exceed
// 4 KiB"), at least one ("coordinator hostname has no usable address").
ResolvedAddresses usable_coordinator_addresses(const std::vector<transport::SocketAddress>& found);

class CoordinatorResolver {
public:
    explicit CoordinatorResolver(HostLookup lookup);
    ~CoordinatorResolver();
    CoordinatorResolver(const CoordinatorResolver&) = delete;
    CoordinatorResolver& operator=(const CoordinatorResolver&) = delete;

    // The process's resolver over the system lookup; never destroyed.
    static CoordinatorResolver& process();

    enum class Offer : std::uint8_t { Queued, Full };
    // Starts the worker on first use. Full leaves the request with the
    // caller; Other with the start failure's text when the worker could not
    // start, Other "coordinator resolver stopped" when it is gone.
    core::Result<Offer> offer(LookupRequest& request);

    // Lookups the worker has run (tests count them).
    std::uint64_t lookups() const;

    // The spawn step, replaceable in tests to make the start fail.
    std::function<core::Status<>(std::function<void()>)> spawn;

private:
    struct Shared;
    HostLookup lookup_;
    std::shared_ptr<Shared> shared_;
    std::once_flag started_;
    std::optional<assets::QueueSender<LookupRequest>> requests_;
    std::optional<std::string> start_failure_;
};

}  // namespace tovek::coordinator
