/*
 * Resolves host names on a detached worker, so that the thread that owns the handle does not wait
 * for a lookup. request() puts the names and a fresh reply channel into the single slot of the
 * shared request channel; the worker takes them, resolves them without holding a lock and stores
 * the answer in that reply channel, where poll() finds it. Both sides hold the channels by shared
 * pointer, so either may go first. sender_gone and worker_gone tell the other side about it.
 */
#include "frontend/browser/hostname_resolver.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "core/detached_thread.hpp"
#include "net/session/server_address.hpp"
#include "transport/address_text.hpp"
#include "transport/host_lookup.hpp"

namespace tovek::frontend {

namespace {

constexpr std::string_view kBusyText = "hostname resolver is busy; try again shortly";
constexpr std::string_view kStoppedText = "hostname resolver stopped";

// The same address for the duplicate test: IPv6 compares flow and scope too,
// which the structural equality already does; IPv4 leaves them zero.
bool usable(const transport::SocketAddress& address) {
    // Formats the address and parses it again, so that looked-up addresses meet the rules of
    // parse_server_address.
    return net::parse_server_address(transport::format_socket_address(address), net::default_server_port).ok();
}

}  // namespace

AddressLookup system_address_lookup() { return &transport::resolve_host_port; }

LookupReply collect_usable_addresses(std::span<const std::string> names, const AddressLookup& lookup) {
    std::vector<transport::SocketAddress> found;
    for (const std::string& name : names) {
        const auto split = transport::split_host_port(name);
        if (!split) continue;
        auto resolved = lookup(split->first, split->second);
        if (!resolved.ok()) continue;
        for (const transport::SocketAddress& address : *resolved) {
            if (!usable(address)) continue;
            // The duplicate test comes before the limit: with 128 addresses found, a repeat is
            // skipped, and just a further distinct one fails the request, giving up those already
            // found.
            if (std::find(found.begin(), found.end(), address) != found.end()) continue;
            if (found.size() == max_lookup_addresses) return core::fail(core::other_error("DNS results exceed 4 KiB"));
            found.push_back(address);
        }
    }
    // Also the answer when the list of names is empty or no name had a port.
    if (found.empty()) return core::fail(core::other_error("hostname has no usable IP address"));
    return found;
}

std::vector<transport::SocketAddress> parse_socket_addresses(std::span<const std::string> texts) {
    std::vector<transport::SocketAddress> out;
    for (const std::string& text : texts) {
        if (auto address = transport::parse_socket_address(text)) out.push_back(*address);
    }
    return out;
}

// --- channels -----------------------------------------------------------------

struct HostnameResolver::ReplyChannel {
    std::mutex mutex;
    std::optional<LookupReply> reply;
    // Set when the worker ended with this request still in the slot.
    bool sender_gone = false;
};

struct HostnameResolver::RequestChannel {
    struct Request {
        std::vector<std::string> names;
        std::shared_ptr<ReplyChannel> reply;
    };
    std::mutex mutex;
    std::condition_variable wake;
    // Emptied when the worker takes the request, so one more can wait here while that one is being
    // resolved.
    std::optional<Request> waiting;
    bool sender_gone = false;  // the handle was dropped: the worker ends
    bool worker_gone = false;
};

namespace {

void run_resolver(const std::shared_ptr<HostnameResolver::RequestChannel>& channel, const AddressLookup& lookup) {
    for (;;) {
        std::shared_ptr<HostnameResolver::ReplyChannel> reply;
        std::vector<std::string> names;
        {
            std::unique_lock lock(channel->mutex);
            channel->wake.wait(lock, [&] { return channel->waiting.has_value() || channel->sender_gone; });
            // Tests the slot and not sender_gone, so a request accepted before the handle was
            // dropped is still resolved before the worker ends.
            if (!channel->waiting) break;
            names = std::move(channel->waiting->names);
            reply = std::move(channel->waiting->reply);
            // Frees the slot before the lookup starts. The lock ends with this block, as a slow
            // lookup under it would hold up request() and poll().
            channel->waiting.reset();
        }
        LookupReply answer = collect_usable_addresses(names, lookup);
        std::lock_guard lock(reply->mutex);
        reply->reply = std::move(answer);
    }
}

}  // namespace

HostnameResolver::HostnameResolver(AddressLookup lookup) : lookup_(std::move(lookup)) {}

HostnameResolver::~HostnameResolver() {
    // Null when the worker was never started or the handle was moved from.
    if (!requests_) return;
    std::lock_guard lock(requests_->mutex);
    // Does not wait for the worker: a lookup in progress runs on with its own share of the
    // channel, and the loop ends afterwards.
    requests_->sender_gone = true;
    requests_->wake.notify_all();
}

core::Status<> HostnameResolver::start() {
    auto channel = std::make_shared<RequestChannel>();
    // Captures the channel and a copy of the lookup but not this, so the handle may be moved or
    // destroyed while the worker runs.
    auto started = core::spawn_detached("tovek-dns", [channel, lookup = lookup_]() {
            // A worker that stops for any reason marks itself gone, and every
            // answer it still owed is reported as stopped.
            try {
                run_resolver(channel, lookup);
            } catch (...) {
            }
            std::lock_guard lock(channel->mutex);
            // Set under the channel lock, so request() either sees it and refuses, or has filled
            // the slot before and the next lines mark that request as stopped.
            channel->worker_gone = true;
            if (channel->waiting) {
                std::lock_guard reply_lock(channel->waiting->reply->mutex);
                channel->waiting->reply->sender_gone = true;
            }
        });
    // The spawn's own error is the answer: the join shows the system's text.
    if (!started.ok()) return started;
    requests_ = std::move(channel);
    return core::ok_unit;
}

core::Status<> HostnameResolver::request(std::uint64_t generation, std::vector<std::string> names) {
    if (!requests_) return core::fail(core::other_error(std::string(kBusyText)));
    auto reply = std::make_shared<ReplyChannel>();
    {
        std::lock_guard lock(requests_->mutex);
        if (requests_->waiting || requests_->worker_gone) return core::fail(core::other_error(std::string(kBusyText)));
        requests_->waiting = RequestChannel::Request{std::move(names), reply};
        requests_->wake.notify_one();
    }
    // Replaced only after the slot accepted the request; a refused one leaves the earlier answer
    // awaited.
    pending_ = std::move(reply);
    pending_generation_ = generation;
    return core::ok_unit;
}

std::optional<std::pair<std::uint64_t, LookupReply>> HostnameResolver::poll() {
    if (!pending_) return std::nullopt;
    std::optional<LookupReply> answer;
    {
        std::lock_guard lock(pending_->mutex);
        if (pending_->reply) {
            answer = std::move(pending_->reply);
        } else if (pending_->sender_gone) {
            answer = LookupReply(core::fail(core::other_error(std::string(kStoppedText))));
        }
    }
    if (!answer) {
        // A worker that went away while this answer was being resolved.
        bool gone = false;
        {
            std::lock_guard lock(requests_->mutex);
            gone = requests_->worker_gone;
        }
        if (!gone) return std::nullopt;
        // The worker may have stored its answer between the first look and the test of
        // worker_gone, so the channel is read once more before the request is reported as stopped.
        std::lock_guard lock(pending_->mutex);
        answer = pending_->reply ? std::move(pending_->reply)
                                 : std::optional<LookupReply>(core::fail(core::other_error(std::string(kStoppedText))));
    }
    pending_.reset();
    // The generation is the one given with the accepted request, which lets the caller tell which
    // names the answer belongs to.
    return std::pair{pending_generation_, std::move(*answer)};
}

void HostnameResolver::release_pending() noexcept { pending_.reset(); }

}  // namespace tovek::frontend
