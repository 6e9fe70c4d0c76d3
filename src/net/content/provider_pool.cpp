#include "net/content/provider_pool.hpp"

#include "assets/step_estimate.hpp"

namespace tovek::net {
namespace {

using assets::elapsed_between;
using std::chrono::nanoseconds;

}  // namespace

ProviderPool::ProviderPool(const ContentServices& services, crypto::RandomSource& random)
    : services_(services), random_(&random) {}

void ProviderPool::add_provider(transport::TransportSocket connection) {
    if (!connection.is_established() || !connection.peer_address()) return;  // dropping it closes it
    providers_.emplace_back(std::move(connection));
}

void ProviderPool::wait_for_providers() { wait_until_ = services_.clock->now_monotonic() + kProviderWait; }

void ProviderPool::reset() {
    current_.reset();
    providers_.clear();
    request_.reset();
    request_deadline_.reset();
    wait_until_.reset();
    next_candidate_ = 0;
    finished_ = false;
}

void ProviderPool::return_connection(ProviderDownload download) {
    if (current_index_ < providers_.size()) providers_[current_index_].emplace(std::move(download).into_transport());
}

bool ProviderPool::start_next_candidate() {
    while (next_candidate_ < providers_.size()) {
        const std::uint64_t index = next_candidate_++;
        std::optional<transport::TransportSocket> connection = std::exchange(providers_[index], std::nullopt);
        if (!connection) continue;
        const std::optional<transport::SocketAddress> peer = connection->peer_address();
        if (!peer) continue;  // closed as it goes out of scope
        auto download =
            ProviderDownload::create(*peer, request_->hash, request_->budget, std::move(*connection), services_, *random_);
        if (!download.ok()) continue;
        if (const auto expected = request_->expected_size) {
            if (*expected == 0 || *expected > request_->budget) continue;
            // The caller names the size because it holds the object's charge.
            auto receipt = ContentReceipt::create(request_->hash, *expected, nullptr, services_.clock->now_monotonic(),
                                                  services_, ByteCharge::Owner);
            if (!receipt.ok()) continue;
            download->set_receipt(std::move(receipt).value());
        }
        download->set_stall_limit(kProviderRequestDeadline);
        current_.emplace(std::move(download).value());
        current_index_ = index;
        return true;
    }
    return false;
}

ProviderFetch ProviderPool::fetch(const assets::ContentHash& hash, std::uint64_t budget,
                                  std::optional<std::uint64_t> expected_size, nanoseconds time_budget,
                                  std::optional<os::MonotonicTime> finish_by) {
    const os::MonotonicTime call_start = services_.clock->now_monotonic();
    const Request request{hash, budget, expected_size};
    if (!request_ || *request_ != request) {
        current_.reset();
        request_ = request;
        next_candidate_ = 0;
        finished_ = false;
        request_deadline_ = call_start + kProviderRequestDeadline;
    }
    if (finished_) return {ProviderFetch::State::Unavailable, nullptr};
    auto before_deadline = [&] { return !request_deadline_ || call_start < *request_deadline_; };

    for (;;) {
        const nanoseconds used = elapsed_between(call_start, services_.clock->now_monotonic());
        if (time_budget > nanoseconds(0) && used >= time_budget) return {ProviderFetch::State::Pending, nullptr};
        if (current_) {
            ProviderDownload download = std::move(*current_);
            current_.reset();
            auto stepped = download.step(time_budget - std::min(used, time_budget));
            if (stepped.ok()) {
                if (auto result = download.take_result()) {
                    if (!expected_size || result->bytes->size() == *expected_size) {
                        return_connection(std::move(download));
                        finished_ = true;
                        ++provider_objects_;
                        provider_bytes_ += result->bytes->size();
                        return {ProviderFetch::State::Ready, std::move(result->bytes)};
                    }
                    // A wrong size drops the download with its connection.
                } else if (download.progress() != 0 || before_deadline()) {
                    const os::MonotonicTime now = services_.clock->now_monotonic();
                    const auto projected = download.projected_finish(now);
                    // Past its time a provider is left even with a good
                    // projection; checking the bytes it sent is always let
                    // finish.
                    const bool late = finish_by && now > *finish_by && !download.verifying();
                    if (!late && (!finish_by || !projected || *projected <= *finish_by)) {
                        current_.emplace(std::move(download));
                        return {ProviderFetch::State::Pending, nullptr};
                    }
                    // Too slow to finish in time: dropped with its connection.
                }
            } else if (stepped.error().kind() == core::ErrorKind::NotFound) {
                // The provider answered, it just lacks this object.
                return_connection(std::move(download));
            }
        }
        if (!before_deadline()) {
            finished_ = true;
            return {ProviderFetch::State::Unavailable, nullptr};
        }
        if (start_next_candidate()) continue;
        if (wait_until_ && call_start < *wait_until_) return {ProviderFetch::State::Pending, nullptr};
        finished_ = true;
        return {ProviderFetch::State::Unavailable, nullptr};
    }
}

}  // namespace tovek::net
