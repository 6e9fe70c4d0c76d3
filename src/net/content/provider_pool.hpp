#pragma once
// The content providers of the current session: connections that the
// coordinator client established, tried one after the other for each object
// the content resolution asks for. The pool never passes a provider's
// failure on: it moves to the next provider, and its worst answer is
// Unavailable. A provider that only said "not published" stays in the list.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "assets/object_cache.hpp"
#include "assets/shared_bytes.hpp"
#include "net/content/content_services.hpp"
#include "net/content/provider_download.hpp"
#include "platform/crypto/random.hpp"
#include "transport/transport_socket.hpp"

namespace tovek::net {

inline constexpr std::chrono::seconds kProviderRequestDeadline{2};
inline constexpr std::chrono::milliseconds kProviderWait{250};

struct ProviderFetch {
    enum class State : std::uint8_t { Pending, Unavailable, Ready };
    State state = State::Pending;
    assets::SharedBytes bytes;  // Ready
};

class ProviderPool {
public:
    explicit ProviderPool(const ContentServices& services = {}, crypto::RandomSource& random = crypto::system_random());

    // Keeps an established connection with a known peer; closes any other.
    void add_provider(transport::TransportSocket connection);
    // Until 250 ms from now an exhausted pool answers Pending, as providers
    // may still be added.
    void wait_for_providers();
    // Drops every connection, the current download and the request; the
    // statistics stay.
    void reset();

    // A provider whose download would, at its rate so far, end after
    // `finish_by`, or that is still sending at `finish_by`, is left (its
    // connection closed) for the next one, so that a slow provider never
    // takes the time the game server would need.
    ProviderFetch fetch(const assets::ContentHash& hash, std::uint64_t budget, std::optional<std::uint64_t> expected_size,
                        std::chrono::nanoseconds time_budget,
                        std::optional<os::MonotonicTime> finish_by = std::nullopt);

    // What the download under way has of its object: the bytes checked once
    // every chunk is in, else the bytes received; 0 when none runs. It
    // serves the object the resolution is fetching, as a new request drops
    // the download of the one before.
    std::uint64_t download_progress() const noexcept { return current_ ? current_->progress() : 0; }

    std::uint64_t provider_objects() const noexcept { return provider_objects_; }
    std::uint64_t provider_bytes() const noexcept { return provider_bytes_; }
    std::size_t provider_count() const noexcept { return providers_.size(); }

private:
    struct Request {
        assets::ContentHash hash{};
        std::uint64_t budget = 0;
        std::optional<std::uint64_t> expected_size;
        friend bool operator==(const Request&, const Request&) = default;
    };

    // Starts a download on the next usable candidate; false when none is left.
    bool start_next_candidate();
    void return_connection(ProviderDownload download);

    std::optional<os::MonotonicTime> wait_until_;
    std::optional<os::MonotonicTime> request_deadline_;
    std::uint64_t next_candidate_ = 0;
    std::uint64_t provider_objects_ = 0;
    std::uint64_t provider_bytes_ = 0;
    std::vector<std::optional<transport::TransportSocket>> providers_;
    std::uint64_t current_index_ = 0;
    std::optional<ProviderDownload> current_;
    std::optional<Request> request_;
    bool finished_ = false;
    ContentServices services_;
    crypto::RandomSource* random_;
};

}  // namespace tovek::net
