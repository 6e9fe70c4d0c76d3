// The server browser under load. A list of 1,000 remembered servers, each a
// loopback game server answering status, is probed 8 visible rows at a
// time with an idle step every millisecond, turning to the next page once
// every row of the page shows its status: the time to a complete list
// beside the pacing floor (one probe starts per step, so 1,000 steps of
// 1 ms, timed with the same loop), and the most probes in flight. Then, with 5,000 servers listed
// and a player browsing them, the p99 cost of the status step and of
// rebuilding the rows against a 16.7 ms frame.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "frontend/browser/server_browser.hpp"
#include "net/loopback/server/loopback_server.hpp"
#include "platform/crypto/ed25519.hpp"
#include "settings/server_book.hpp"
#include "transport/address_text.hpp"

namespace {

using namespace tovek;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double kFrameMicros = 16'700.0;

// No LAN traffic leaves the machine: scans see no interfaces.
class QuietLan final : public transport::LanPlatform {
public:
    core::Result<std::vector<transport::InterfaceAddress>> interfaces() override {
        return std::vector<transport::InterfaceAddress>{};
    }
    core::Result<transport::UdpSocket> bind(const transport::SocketAddress&) override {
        transport::SocketAddress local;
        local.ip = transport::IpAddress::v4(127, 0, 0, 1);
        return transport::UdpSocket::bind(local);
    }
    core::Result<std::size_t> send(transport::UdpSocket&, std::span<const std::uint8_t> bytes,
                                   const transport::SocketAddress&) override {
        return bytes.size();
    }
};

std::array<std::uint8_t, 32> seed_of(std::size_t i) {
    std::array<std::uint8_t, 32> seed{};
    seed.fill(0x5a);
    seed[0] = static_cast<std::uint8_t>(i);
    seed[1] = static_cast<std::uint8_t>(i >> 8);
    return seed;
}

struct Profile {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("tovek-bench-browser-" + std::to_string(::getpid()));
    Profile() { std::filesystem::create_directories(path); }
    ~Profile() { std::filesystem::remove_all(path); }
};

double percentile(std::vector<double> samples, double p) {
    std::sort(samples.begin(), samples.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1));
    return samples[at];
}

void BM_CompleteListOf1000(benchmark::State& state) {
    constexpr std::size_t kServers = 1000;
    constexpr std::size_t kPage = 8;
    const Profile profile;
    std::vector<std::unique_ptr<test::LoopbackServer>> servers;
    std::map<std::string, test::LoopbackServer*> by_address;
    settings::Book book;
    for (std::size_t i = 0; i < kServers; ++i) {
        servers.push_back(std::make_unique<test::LoopbackServer>(1, 0, seed_of(i)));
        const std::string address = transport::format_socket_address(servers.back()->address());
        by_address[address] = servers.back().get();
        book.servers[address] = settings::Entry{};
    }
    std::ofstream(profile.path / "servers.json") << settings::write_book_json(book);
    QuietLan lan;

    for (auto _ : state) {
        // The pacing floor on this machine: the same 1 ms step loop, 1,000
        // steps, doing nothing but wait.
        const auto floor_start = Clock::now();
        auto floor_step = floor_start;
        for (std::size_t i = 0; i < kServers; ++i) {
            std::this_thread::sleep_until(floor_step);
            floor_step += 1ms;
        }
        const double floor_ms = std::chrono::duration<double, std::milli>(Clock::now() - floor_start).count();
        frontend::BrowserServices services;
        services.lan = &lan;
        services.lines = [](std::string_view) {};
        frontend::ServerBrowser browser = frontend::ServerBrowser::load(profile.path, {}, services);
        if (browser.rows().size() != kServers) state.SkipWithError("the book did not load");
        std::size_t page = 0;
        std::size_t steps = 0;
        std::size_t most_in_flight = 0;
        double servers_ms = 0.0;  // the test servers' own work inside the loop
        double browser_ms = 0.0;  // the browser's status step
        const auto start = Clock::now();
        auto next_step = start;
        while (page * kPage < browser.rows().size() && steps < 3 * kServers) {
            std::this_thread::sleep_until(next_step);
            next_step += 1ms;
            ++steps;
            const auto now = os::system_clock().now_monotonic();
            const auto servers_start = Clock::now();
            for (std::size_t i = page * kPage; i < std::min(browser.rows().size(), (page + 1) * kPage); ++i) {
                by_address.at(browser.rows()[i])->step(now);
            }
            const auto browser_start = Clock::now();
            browser.poll_discovery(page * kPage, kPage);
            if (!browser.refresh_status().ok()) state.SkipWithError("status step failed");
            servers_ms += std::chrono::duration<double, std::milli>(browser_start - servers_start).count();
            browser_ms += std::chrono::duration<double, std::milli>(Clock::now() - browser_start).count();
            most_in_flight = std::max(most_in_flight, browser.status().probes.size());
            bool settled = true;
            for (std::size_t i = page * kPage; i < std::min(browser.rows().size(), (page + 1) * kPage); ++i) {
                const auto outcome = browser.row_outcome(browser.rows()[i]);
                settled = settled && outcome && !std::holds_alternative<settings::ProbeChecking>(*outcome);
            }
            if (settled) ++page;
        }
        const double elapsed_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::size_t live = 0;
        for (const auto& [key, snapshot] : browser.snapshots()) {
            live += std::holds_alternative<settings::LiveStatus>(snapshot.status) ? 1 : 0;
        }
        state.SetIterationTime(elapsed_ms / 1000.0);
        state.counters["complete_ms"] = elapsed_ms;
        state.counters["floor_ms"] = floor_ms;
        state.counters["ratio_to_floor"] = elapsed_ms / floor_ms;
        state.counters["steps"] = static_cast<double>(steps);
        state.counters["steps_per_floor_step"] = static_cast<double>(steps) / static_cast<double>(kServers);
        state.counters["most_in_flight"] = static_cast<double>(most_in_flight);
        state.counters["servers_ms"] = servers_ms;
        state.counters["browser_ms"] = browser_ms;
        state.counters["live_rows"] = static_cast<double>(live);
        state.counters["pages_done"] = static_cast<double>(page);
    }
}
BENCHMARK(BM_CompleteListOf1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A directory that lists its servers at once; `change` then alters one
// listing's player count, as a coordinator's update would.
class LiveDirectory final : public frontend::DirectorySubscription {
public:
    LiveDirectory(const frontend::Directory& listings, const os::Clock& clock, const std::size_t& changes)
        : listings_(listings), clock_(clock), changes_(changes) {}
    core::Result<bool> poll(frontend::Directory& directory) override {
        at_ = clock_.now_monotonic();
        if (!delivered_) {
            directory = listings_;
            delivered_ = true;
            return true;
        }
        if (applied_ == changes_) return false;
        applied_ = changes_;
        auto it = std::next(directory.begin(), static_cast<std::ptrdiff_t>(applied_ % directory.size()));
        it->second.players = static_cast<std::uint16_t>((it->second.players + 1) % 16);
        changed_ = {it->first};
        return true;
    }
    bool ready() const override { return true; }
    os::MonotonicTime progress_at() const override { return at_; }
    std::optional<std::vector<std::string>> changed_keys() const override { return changed_; }

private:
    const frontend::Directory& listings_;
    const os::Clock& clock_;
    const std::size_t& changes_;
    std::size_t applied_ = 0;
    bool delivered_ = false;
    os::MonotonicTime at_{};
    std::optional<std::vector<std::string>> changed_;  // none for the first delivery
};

// 5,000 listed servers at loopback addresses where nothing listens, so
// every probe ends in a failure the rows then show.
const frontend::Directory& listed_servers() {
    static const frontend::Directory listings = [] {
        frontend::Directory out;
        for (std::size_t i = 0; i < 5000; ++i) {
            const crypto::Ed25519SigningKey signer{crypto::Ed25519Seed(seed_of(i))};
            frontend::Listing l;
            l.address.ip = transport::IpAddress::v4(127, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i), 1);
            l.address.port = 9;
            l.key = transport::IdentityKey::from_bytes(signer.public_key())->to_hex();
            l.instance.fill(static_cast<std::uint8_t>(i));
            l.name = "Listed server " + std::to_string(i);
            l.map = i % 3 == 0 ? "harbour" : "dunes";
            l.players = 3;
            l.capacity = 16;
            l.accepting = i % 7 != 0;
            out.emplace(l.key, std::move(l));
        }
        return out;
    }();
    return listings;
}

struct FrameCosts {
    std::vector<double> status_us, rows_us;
};

// A player on the Servers screen for `frames` frames of 16.7 ms: the list
// scrolls one row every 6 frames (the visible page's probes start, fail and
// settle into snapshots), the search text changes every 2 s, and the
// coordinator changes one listing every `frames_per_change` frames (0:
// never). Each frame runs the status step, then the rebuild the front end
// makes when it edits the filter.
FrameCosts browse_5000(std::size_t frames, std::size_t frames_per_change) {
    const Profile profile;
    QuietLan lan;
    os::ManualClock clock{os::MonotonicTime{std::chrono::seconds(1000)}, os::WallTime{std::chrono::seconds(1'700'000'000)}};
    std::size_t changes = 0;
    frontend::BrowserServices services;
    services.clock = &clock;
    services.lan = &lan;
    services.lines = [](std::string_view) {};
    services.directories = [&clock, &changes](const settings::Endpoint&, std::uint64_t)
        -> core::Result<std::unique_ptr<frontend::DirectorySubscription>> {
        return std::unique_ptr<frontend::DirectorySubscription>(
            std::make_unique<LiveDirectory>(listed_servers(), clock, changes));
    };
    frontend::ServerBrowser browser =
        frontend::ServerBrowser::load(profile.path, {settings::Endpoint{"coordinator.example:27778", ""}}, services);
    browser.set_public_lists_enabled(true);
    for (int i = 0; i < 10 && browser.rows().size() < 5000; ++i) (void)browser.refresh_status();
    FrameCosts costs;
    if (browser.rows().size() != 5000) return costs;
    const char* searches[] = {"", "server 4", "", "harb", "", "  DUNES  "};
    std::size_t live = 0;
    for (std::size_t frame = 0; frame < frames; ++frame) {
        clock.advance(16'700us);
        if (frames_per_change != 0 && frame % frames_per_change == 0) ++changes;
        const std::size_t rows = browser.rows().size();
        const std::size_t first = rows > 8 ? (frame / 6) % (rows - 8) : 0;
        browser.poll_discovery(first, 8);
        auto t0 = Clock::now();
        (void)browser.refresh_status();
        auto t1 = Clock::now();
        if (frame % 120 == 0) browser.filter.search = searches[(frame / 120) % std::size(searches)];
        browser.rebuild_rows();
        auto t2 = Clock::now();
        costs.status_us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        costs.rows_us.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
        live = browser.snapshots().size();
    }
    if (live == 0) costs.status_us.clear();  // no probe ever settled: not the scene meant
    return costs;
}

void report(benchmark::State& state, const FrameCosts& costs) {
    if (costs.status_us.empty()) {
        state.SkipWithError("the listings did not become rows, or no probe settled");
        return;
    }
    const double status_p99 = percentile(costs.status_us, 0.99);
    const double rows_p99 = percentile(costs.rows_us, 0.99);
    state.counters["status_p99_us"] = status_p99;
    state.counters["rows_p99_us"] = rows_p99;
    state.counters["status_max_us"] = percentile(costs.status_us, 1.0);
    state.counters["rows_max_us"] = percentile(costs.rows_us, 1.0);
    state.counters["status_frame_share"] = status_p99 / kFrameMicros;
    state.counters["rows_frame_share"] = rows_p99 / kFrameMicros;
}

void BM_StatusStepAndRowsOf5000(benchmark::State& state) {
    FrameCosts costs;
    for (auto _ : state) costs = browse_5000(2400, 0);
    report(state, costs);
}
BENCHMARK(BM_StatusStepAndRowsOf5000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same with a public listing changing every 10th frame (six a second).
void BM_StatusStepAndRowsOf5000WithListingChanges(benchmark::State& state) {
    FrameCosts costs;
    for (auto _ : state) costs = browse_5000(1200, 10);
    report(state, costs);
}
BENCHMARK(BM_StatusStepAndRowsOf5000WithListingChanges)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
