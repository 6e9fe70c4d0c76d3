// The status step's edges: its 5-second deadlines for queued wants, row
// lookups and the join's lookup, addresses that do not parse, what REFRESH
// keeps, what a scroll or a restarted row keeps of the probe targets'
// state, SCAN LAN's port, and the LAN list's cap and expiry.

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "browser_fixture.hpp"
#include "net/loopback/server/loopback_server.hpp"
#include "transport/address_text.hpp"
#include "transport/datagram.hpp"
#include "transport/lan_discovery.hpp"
#include "transport/support/test_responder.hpp"

namespace tovek::frontend::test {
namespace {

using namespace std::chrono_literals;
using settings::ProbeFailure;

// A lookup that holds every caller until released, then answers with one
// address of TEST-NET.
struct HeldLookup {
    struct Gate {
        std::mutex mutex;
        std::condition_variable cv;
        bool released = false;
        int calls = 0;
    };
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    AddressLookup lookup() const {
        return [gate = gate](std::string_view, std::uint16_t port) -> LookupReply {
            std::unique_lock lock(gate->mutex);
            ++gate->calls;
            gate->cv.notify_all();
            gate->cv.wait(lock, [&] { return gate->released; });
            transport::SocketAddress a = *transport::parse_socket_address("192.0.2.200:1");
            a.port = port;
            return std::vector<transport::SocketAddress>{a};
        };
    }
    void wait_for_call() const {
        std::unique_lock lock(gate->mutex);
        gate->cv.wait(lock, [&] { return gate->calls > 0; });
    }
    void release() const {
        {
            std::lock_guard lock(gate->mutex);
            gate->released = true;
        }
        gate->cv.notify_all();
    }
};

settings::ProbeTarget target(std::string address, std::vector<std::string> texts = {}) {
    settings::ProbeTarget t;
    t.address = address;
    t.probe_addresses = texts.empty() ? std::vector<std::string>{std::move(address)} : std::move(texts);
    return t;
}

std::optional<settings::ProbeOutcome> result_of(const ServerBrowser& browser, const std::string& address) {
    const auto it = browser.status().results.find(address);
    if (it == browser.status().results.end()) return std::nullopt;
    return it->second;
}

bool failed_with(const ServerBrowser& browser, const std::string& address, ProbeFailure failure) {
    const auto r = result_of(browser, address);
    return r && std::holds_alternative<ProbeFailure>(*r) && std::get<ProbeFailure>(*r) == failure;
}

bool checking(const ServerBrowser& browser, const std::string& address) {
    const auto r = result_of(browser, address);
    return r && std::holds_alternative<settings::ProbeChecking>(*r);
}

// No LAN traffic: a scan finds nothing.
class QuietLan final : public transport::LanPlatform {
public:
    core::Result<std::vector<transport::InterfaceAddress>> interfaces() override {
        return std::vector<transport::InterfaceAddress>{};
    }
    core::Result<transport::UdpSocket> bind(const transport::SocketAddress&) override {
        return transport::UdpSocket::bind(tovek::test::loopback_v4());
    }
    core::Result<std::size_t> send(transport::UdpSocket&, std::span<const std::uint8_t> bytes,
                                   const transport::SocketAddress&) override {
        return bytes.size();
    }
};

class BrowserStatus : public BrowserTest {
protected:
    ~BrowserStatus() override { held_.release(); }
    BrowserServices held_services() {
        BrowserServices s = services();
        s.lookup = held_.lookup();
        s.lan = &lan_;
        return s;
    }
    HeldLookup held_;
    QuietLan lan_;
    // A port of 127.0.0.1 held open where nobody answers.
    transport::UdpSocket closed_ = transport::UdpSocket::bind(tovek::test::loopback_v4()).value();
    const std::string silent_ = transport::format_socket_address(closed_.local_address().value());
};

// Host names wait for the one row lookup; literal addresses behind them
// start meanwhile. Wants still queued 5 s after they were queued time out;
// the running lookup times out 5 s after it started, and its late answer
// is dropped.
TEST_F(BrowserStatus, QueuedWantsAndTheRowLookupTimeOutAfterFiveSecondsEach) {
    ServerBrowser browser = ServerBrowser::load(profile_, {}, held_services());
    browser.sync_probe_targets({target("first.example:27777"), target("second.example:27777"), target(silent_)});
    ASSERT_TRUE(checking(browser, "first.example:27777"));
    clock_.advance(2s);
    ASSERT_TRUE(browser.refresh_status().ok());  // the first host name's lookup starts
    ASSERT_TRUE(browser.status().lookup.has_value());
    EXPECT_EQ(browser.status().lookup->address, "first.example:27777");
    held_.wait_for_call();
    ASSERT_TRUE(browser.refresh_status().ok());  // the literal address starts behind it
    EXPECT_TRUE(browser.status().probes.contains(silent_));
    ASSERT_EQ(browser.status().queue.size(), 1u);

    clock_.advance(2999ms);  // 4.999 s after queueing
    ASSERT_TRUE(browser.refresh_status().ok());
    EXPECT_TRUE(checking(browser, "second.example:27777"));
    clock_.advance(1ms);  // 5 s
    ASSERT_TRUE(browser.refresh_status().ok());
    EXPECT_TRUE(failed_with(browser, "second.example:27777", ProbeFailure::LookupTimedOut));
    EXPECT_TRUE(browser.status().queue.empty());
    EXPECT_TRUE(checking(browser, "first.example:27777"));  // its lookup runs 3 s of its 5

    clock_.advance(1999ms);
    ASSERT_TRUE(browser.refresh_status().ok());
    EXPECT_TRUE(browser.status().lookup.has_value());
    clock_.advance(1ms);
    const std::uint64_t generation = browser.status().generation;
    ASSERT_TRUE(browser.refresh_status().ok());
    EXPECT_TRUE(failed_with(browser, "first.example:27777", ProbeFailure::LookupTimedOut));
    EXPECT_FALSE(browser.status().lookup.has_value());
    EXPECT_EQ(browser.status().generation, generation + 1);
    EXPECT_EQ(row_status_text(*result_of(browser, "first.example:27777")), "Lookup timed out");

    // The answer comes late: nothing is probed, the row keeps its text.
    held_.release();
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(browser.refresh_status().ok());
    EXPECT_FALSE(browser.status().probes.contains("first.example:27777"));
    EXPECT_TRUE(failed_with(browser, "first.example:27777", ProbeFailure::LookupTimedOut));
}

// A text that is no server address fails its row at once, without a lookup;
// of a host name and a literal address, only the literal one is probed.
TEST_F(BrowserStatus, AnAddressThatDoesNotParseFailsItsRowAndLiteralsNeedNoLookup) {
    ServerBrowser browser = ServerBrowser::load(profile_, {}, held_services());
    browser.sync_probe_targets({target("bad host:27777"),
                                target("pair", {"name.example:27777", silent_})});
    ASSERT_TRUE(browser.refresh_status().ok());
    EXPECT_TRUE(failed_with(browser, "bad host:27777", ProbeFailure::InvalidAddress));
    EXPECT_EQ(row_status_text(*result_of(browser, "bad host:27777")), "Invalid address");
    ASSERT_TRUE(browser.refresh_status().ok());
    EXPECT_TRUE(browser.status().probes.contains("pair"));
    EXPECT_FALSE(browser.status().lookup.has_value());
    EXPECT_EQ(held_.gate->calls, 0);
}

// A join whose host name has not answered in 5 s ends with its text; the
// join is forgotten.
TEST_F(BrowserStatus, AJoinLookupThatTakesLongerThanFiveSecondsEndsTheJoin) {
    ServerBrowser browser = ServerBrowser::load(profile_, {}, held_services());
    ASSERT_TRUE(browser.begin_join("slow.example").ok());
    ASSERT_TRUE(browser.join_lookup_pending());
    clock_.advance(5s);
    EXPECT_TRUE(browser.refresh_status().ok());  // exactly 5 s is not more than 5 s
    EXPECT_TRUE(browser.join_lookup_pending());
    clock_.advance(1ns);
    const auto timed_out = browser.refresh_status();
    ASSERT_FALSE(timed_out.ok());
    EXPECT_EQ(timed_out.error().text(), "hostname lookup timed out");
    EXPECT_FALSE(browser.join_under_way());
}

// REFRESH drops the snapshots that say no one answered (no response, lookup
// timed out) and keeps the others, such as "Instance changed"; every row on
// screen is probed again.
TEST_F(BrowserStatus, RefreshKeepsAnInstanceChangedSnapshotAndProbesEveryRowAgain) {
    tovek::test::LoopbackServer server;
    const std::string live = transport::format_socket_address(server.address());
    const std::string& silent = silent_;
    const std::string held = "held.example:27777";
    settings::Book book;
    book.servers[live] = settings::Entry{std::nullopt, false, 0, "Moved"};
    book.servers[silent] = settings::Entry{std::nullopt, false, 0, "Silent"};
    book.servers[held] = settings::Entry{std::nullopt, false, 0, "Held"};
    ASSERT_TRUE(write_book(book, book_path()).ok());
    ServerBrowser browser = ServerBrowser::load(profile_, {}, held_services());
    ASSERT_EQ(browser.rows().size(), 3u);
    // The rows on screen, the live one expecting another instance than the
    // one its server runs (as a listing that moved on would say).
    settings::ProbeTarget moved = target(live);
    moved.instance = settings::InstanceId{};
    moved.instance->fill(0x77);
    browser.sync_probe_targets({moved, target(silent), target(held)});
    const auto settled = [&](const std::string& address) {
        const auto r = result_of(browser, address);
        return r && !std::holds_alternative<settings::ProbeChecking>(*r);
    };
    for (int i = 0; i < 3000 && !(settled(live) && settled(silent) && settled(held)); ++i) {
        server.step(clock_.now_monotonic());
        ASSERT_TRUE(browser.refresh_status().ok());
        clock_.advance(10ms);
        std::this_thread::sleep_for(100us);
    }
    ASSERT_TRUE(failed_with(browser, live, ProbeFailure::InstanceChanged));
    ASSERT_TRUE(failed_with(browser, silent, ProbeFailure::NoResponse));
    ASSERT_TRUE(failed_with(browser, held, ProbeFailure::LookupTimedOut));
    ASSERT_EQ(browser.snapshots().size(), 3u);

    browser.refresh();
    ASSERT_EQ(browser.snapshots().size(), 1u);
    EXPECT_EQ(browser.snapshots().at(live).status,
              (std::variant<ProbeFailure, settings::LiveStatus>(ProbeFailure::InstanceChanged)));
    std::vector<std::string> queued;
    for (const ProbeWant& want : browser.status().queue) queued.push_back(want.address);
    EXPECT_EQ(queued, (std::vector<std::string>{live, silent, held}));
    EXPECT_TRUE(browser.status().probes.empty());
    // A result stays until the new probe replaces it.
    EXPECT_TRUE(failed_with(browser, live, ProbeFailure::InstanceChanged));
    EXPECT_EQ(row_status_text(*result_of(browser, live)), "Instance changed");
}

std::vector<std::string> queued(const ServerBrowser& browser) {
    std::vector<std::string> out;
    for (const ProbeWant& want : browser.status().queue) out.push_back(want.address);
    return out;
}

// Four rows in the order of the queue, each left in another state by four
// status steps: two failed at once (their texts are no server address),
// one looking its host name up, one probing its literal address.
class BrowserTargets : public BrowserStatus {
protected:
    const std::string bad_ = "bad host:27777";
    const std::string worse_ = "worse host:27777";
    const std::string named_ = "named.example:27777";

    ServerBrowser settled(std::vector<settings::ProbeTarget> extra = {}) {
        ServerBrowser browser = ServerBrowser::load(profile_, {}, held_services());
        std::vector<settings::ProbeTarget> targets{target(bad_), target(worse_), target(named_), target(silent_)};
        targets.insert(targets.end(), extra.begin(), extra.end());
        browser.sync_probe_targets(targets);
        for (int i = 0; i < 4; ++i) EXPECT_TRUE(browser.refresh_status().ok());
        EXPECT_TRUE(failed_with(browser, bad_, ProbeFailure::InvalidAddress));
        EXPECT_TRUE(failed_with(browser, worse_, ProbeFailure::InvalidAddress));
        EXPECT_TRUE(browser.status().lookup && browser.status().lookup->address == named_);
        EXPECT_TRUE(browser.status().probes.contains(silent_));
        EXPECT_TRUE(checking(browser, named_) && checking(browser, silent_));
        return browser;
    }
};

// Scrolling down one row: the row that left loses its state, the three that
// stay keep their result, their lookup and their probe, and only the new row
// starts from Checking, queued.
TEST_F(BrowserTargets, ScrollingOneRowStartsOnlyTheNewRow) {
    // A second port of 127.0.0.1 where nobody answers, for the new row.
    transport::UdpSocket closed = transport::UdpSocket::bind(tovek::test::loopback_v4()).value();
    const std::string fresh = transport::format_socket_address(closed.local_address().value());
    ServerBrowser browser = settled();
    const std::uint64_t generation = browser.status().generation;
    clock_.advance(1s);
    browser.sync_probe_targets({target(worse_), target(named_), target(silent_), target(fresh)});
    EXPECT_FALSE(result_of(browser, bad_).has_value());
    EXPECT_TRUE(failed_with(browser, worse_, ProbeFailure::InvalidAddress));
    ASSERT_TRUE(browser.status().lookup.has_value());
    EXPECT_EQ(browser.status().lookup->address, named_);
    EXPECT_EQ(browser.status().generation, generation);
    EXPECT_TRUE(browser.status().probes.contains(silent_));
    EXPECT_TRUE(checking(browser, fresh));
    EXPECT_EQ(queued(browser), std::vector<std::string>{fresh});
    EXPECT_EQ(browser.status().queued_at, clock_.now_monotonic());

    // Back up again: the row that came back starts over, the one that left
    // is forgotten.
    browser.sync_probe_targets({target(bad_), target(worse_), target(named_), target(silent_)});
    EXPECT_TRUE(checking(browser, bad_));
    EXPECT_FALSE(result_of(browser, fresh).has_value());
    EXPECT_EQ(queued(browser), std::vector<std::string>{bad_});
    EXPECT_EQ(browser.status().generation, generation);
    EXPECT_TRUE(browser.status().probes.contains(silent_));
}

// Restarting a row in view forgets what it had (a result, a running probe,
// a lookup, abandoned with a new generation) and queues it at the back,
// Checking; a row already queued moves to the back. A key out of view is
// left without state and is not queued.
TEST_F(BrowserTargets, ARestartedRowIsQueuedAgainAndOneOutOfViewIsForgotten) {
    ServerBrowser browser = settled();
    const std::uint64_t generation = browser.status().generation;
    clock_.advance(1s);

    browser.reprobe_target(bad_);
    EXPECT_TRUE(checking(browser, bad_));
    EXPECT_EQ(queued(browser), std::vector<std::string>{bad_});
    EXPECT_EQ(browser.status().queued_at, clock_.now_monotonic());
    EXPECT_TRUE(browser.status().lookup.has_value()) << "other rows keep their work";
    EXPECT_TRUE(browser.status().probes.contains(silent_));

    browser.reprobe_target(named_);
    EXPECT_FALSE(browser.status().lookup.has_value());
    EXPECT_EQ(browser.status().generation, generation + 1);
    EXPECT_TRUE(checking(browser, named_));

    browser.reprobe_target(silent_);
    EXPECT_FALSE(browser.status().probes.contains(silent_));
    EXPECT_TRUE(checking(browser, silent_));
    EXPECT_EQ(queued(browser), (std::vector<std::string>{bad_, named_, silent_}));

    browser.reprobe_target(bad_);
    EXPECT_EQ(queued(browser), (std::vector<std::string>{named_, silent_, bad_}));
    EXPECT_TRUE(failed_with(browser, worse_, ProbeFailure::InvalidAddress));

    // Never in view, and scrolled out of view.
    browser.reprobe_target("elsewhere.example:27777");
    browser.sync_probe_targets({target(bad_), target(named_), target(silent_)});
    browser.reprobe_target(worse_);
    EXPECT_FALSE(result_of(browser, "elsewhere.example:27777").has_value());
    EXPECT_FALSE(result_of(browser, worse_).has_value());
    EXPECT_EQ(queued(browser), (std::vector<std::string>{named_, silent_, bad_}));
    EXPECT_EQ(browser.status().generation, generation + 1);
}

// A coordinator's directory the test edits between steps.
class EditableDirectory final : public DirectorySubscription {
public:
    EditableDirectory(std::shared_ptr<Directory> listings, const os::Clock& clock)
        : listings_(std::move(listings)), clock_(clock) {}
    core::Result<bool> poll(Directory& directory) override {
        const bool changed = directory != *listings_;
        directory = *listings_;
        at_ = clock_.now_monotonic();
        return changed;
    }
    bool ready() const override { return true; }
    os::MonotonicTime progress_at() const override { return at_; }

private:
    std::shared_ptr<Directory> listings_;
    const os::Clock& clock_;
    os::MonotonicTime at_{};
};

// A listed server whose probe has settled: when its listing moves to
// another address or leaves the list, the status step drops its snapshot
// and probes its row again.
TEST_F(BrowserStatus, AListingThatMovesOrLeavesRestartsItsRow) {
    transport::UdpSocket elsewhere = transport::UdpSocket::bind(tovek::test::loopback_v4()).value();
    transport::UdpSocket relay = transport::UdpSocket::bind(tovek::test::loopback_v4()).value();
    enum class Edit { Move, Remove };
    for (const Edit edit : {Edit::Move, Edit::Remove}) {
        const auto key = key_of(3);
        Listing listing;
        listing.address = closed_.local_address().value();
        listing.key = key.to_hex();
        listing.name = "Listed";
        listing.map = "harbour";
        listing.capacity = 8;
        auto directory = std::make_shared<Directory>(Directory{{listing.key, listing}});
        BrowserServices s = held_services();
        s.directories = [&](const settings::Endpoint&,
                            std::uint64_t) -> core::Result<std::unique_ptr<DirectorySubscription>> {
            return std::unique_ptr<DirectorySubscription>(std::make_unique<EditableDirectory>(directory, clock_));
        };
        // The coordinator's relay, offered to the probe, is a silent port too.
        const settings::Endpoint coordinator{transport::format_socket_address(relay.local_address().value()),
                                             key_of(9).to_hex()};
        ServerBrowser browser = ServerBrowser::load(profile_, {coordinator}, std::move(s));
        browser.set_public_lists_enabled(true);
        for (int i = 0; i < 2; ++i) ASSERT_TRUE(browser.refresh_status().ok());
        ASSERT_EQ(browser.rows().size(), 1u);
        const std::string row = browser.rows()[0];
        browser.sync_probe_targets(browser.visible_probe_targets(0, 8));
        // Nobody answers there: the probe fails once its time is up.
        for (int i = 0; i < 10 && checking(browser, row); ++i) {
            ASSERT_TRUE(browser.refresh_status().ok());
            clock_.advance(1s);
        }
        ASSERT_TRUE(result_of(browser, row).has_value());
        ASSERT_FALSE(checking(browser, row));
        ASSERT_TRUE(browser.snapshots().contains(row));

        if (edit == Edit::Move) {
            directory->begin()->second.address = elsewhere.local_address().value();
        } else {
            directory->clear();
        }
        ASSERT_TRUE(browser.refresh_status().ok());
        EXPECT_TRUE(checking(browser, row)) << int(edit);
        EXPECT_FALSE(browser.snapshots().contains(row)) << int(edit);
        const auto& q = browser.status().queue;
        const bool again = browser.status().probes.contains(row) ||
                           std::any_of(q.begin(), q.end(), [&](const ProbeWant& w) { return w.address == row; });
        EXPECT_TRUE(again) << int(edit);
    }
}

// --- the LAN ------------------------------------------------------------------

// Scans go out on 127.0.0.1 only; the platform notes where each request
// went and from which socket, so the test can answer as many servers.
class AnsweredLan final : public transport::LanPlatform {
public:
    core::Result<std::vector<transport::InterfaceAddress>> interfaces() override {
        return std::vector<transport::InterfaceAddress>{};
    }
    core::Result<transport::UdpSocket> bind(const transport::SocketAddress&) override {
        return transport::UdpSocket::bind(tovek::test::loopback_v4());
    }
    core::Result<std::size_t> send(transport::UdpSocket& socket, std::span<const std::uint8_t> bytes,
                                   const transport::SocketAddress& to) override {
        if (to.ip == transport::IpAddress::v4(127, 0, 0, 1)) {
            ports.push_back(to.port);
            scan_socket = socket.local_address().value();
            nonce = transport::read_transport_header(bytes)->id;
        }
        return bytes.size();
    }
    std::vector<std::uint16_t> ports;
    transport::SocketAddress scan_socket;
    transport::ScanNonce nonce{};
};

// Each LAN server proves its own key, so each is a row of its own.
transport::IdentityKey lan_key(int server) {
    std::array<std::uint8_t, 32> bytes{};
    bytes[0] = static_cast<std::uint8_t>(server);
    bytes[1] = static_cast<std::uint8_t>(server >> 8);
    bytes[2] = 0x5A;
    const crypto::Ed25519SigningKey signing{crypto::Ed25519Seed{std::span<const std::uint8_t, 32>(bytes)}};
    return *transport::IdentityKey::from_bytes(signing.public_key());
}

std::string advertisement(int server, std::string_view name) {
    return R"({"version":1,"name":")" + std::string(name) + R"(","map":"harbour","players":1,"capacity":8,"key":")" +
           lan_key(server).to_hex() + R"("})";
}

// The name the Servers screen shows for the row of `address`, if it has one.
std::optional<std::string> shown_name(const ServerBrowser& browser, const std::string& address) {
    for (const std::string& key : browser.rows()) {
        const ServerEntry& row = browser.servers().at(key);
        if (std::find(row.addresses.begin(), row.addresses.end(), address) != row.addresses.end()) return row.name;
    }
    return std::nullopt;
}

class BrowserLan : public BrowserTest {
protected:
    BrowserServices lan_services() {
        BrowserServices s = services();
        s.lan = &lan_;
        return s;
    }
    // One server's answer to the last scan, from its own socket.
    void answer(transport::UdpSocket& from, std::string_view ad) {
        std::vector<std::uint8_t> reply(transport::header_size);
        transport::write_header(reply, transport::DatagramType::DiscoveryReply, lan_.nonce);
        reply.insert(reply.end(), ad.begin(), ad.end());
        ASSERT_TRUE(from.send_to(reply, lan_.scan_socket).ok());
    }
    // Reads the scan until `count` rows are shown (or nothing more comes).
    void read_until(ServerBrowser& browser, std::size_t count) {
        for (int i = 0; i < 2000 && browser.rows().size() < count; ++i) {
            ASSERT_TRUE(browser.refresh_status().ok());
            std::this_thread::sleep_for(100us);
        }
    }
    // Reads the scan until the row of `address` shows `name`.
    void read_until_named(ServerBrowser& browser, const std::string& address, std::string_view name) {
        for (int i = 0; i < 2000 && shown_name(browser, address) != name; ++i) {
            ASSERT_TRUE(browser.refresh_status().ok());
            std::this_thread::sleep_for(100us);
        }
    }
    AnsweredLan lan_;
};

TEST_F(BrowserLan, ScanLanTakesThePortOfTheTypedAddress) {
    ServerBrowser browser = ServerBrowser::load(profile_, {}, lan_services());
    const struct {
        const char* typed;
        std::uint16_t port;
    } cases[] = {
        {"192.168.1.5:28000", 28000}, {"192.168.1.5", 27777},     {"host.example:+28001", 28001},
        {"not an address", 27777},    {"192.168.1.5:65535", 65535},
    };
    for (const auto& c : cases) {
        lan_.ports.clear();
        ASSERT_TRUE(browser.scan_lan(c.typed).ok()) << c.typed;
        EXPECT_EQ(lan_.ports, std::vector<std::uint16_t>{c.port}) << c.typed;
    }
}

// 256 LAN servers are listed; the 257th address is not, while the known ones
// are still updated. A server is listed until a scan closes 60 s or more
// after its last answer.
TEST_F(BrowserLan, TheListHoldsTwoHundredFiftySixServersEachForSixtySecondsAfterItsAnswer) {
    ServerBrowser browser = ServerBrowser::load(profile_, {}, lan_services());
    ASSERT_TRUE(browser.scan_lan("").ok());
    std::vector<transport::UdpSocket> servers;
    for (int i = 0; i < 257; ++i) servers.push_back(transport::UdpSocket::bind(tovek::test::loopback_v4()).value());
    for (int i = 0; i < 256; ++i) answer(servers[i], advertisement(i, "Server " + std::to_string(i)));
    read_until(browser, 256);
    ASSERT_EQ(browser.rows().size(), 256u);
    // The one too many answers first, so the rename shows only after it was
    // read and refused.
    answer(servers[256], advertisement(256, "One too many"));
    answer(servers[0], advertisement(0, "Renamed"));
    const std::string first = transport::format_socket_address(servers[0].local_address().value());
    const std::string last = transport::format_socket_address(servers[256].local_address().value());
    read_until_named(browser, first, "Renamed");
    EXPECT_EQ(shown_name(browser, first), "Renamed");
    EXPECT_EQ(browser.rows().size(), 256u);
    EXPECT_EQ(shown_name(browser, last), std::nullopt);

    // 2 s after the scan it closes; every server answered less than 60 s ago.
    clock_.advance(2s);
    ASSERT_TRUE(browser.refresh_status().ok());
    EXPECT_FALSE(browser.lan_scan_open());
    EXPECT_EQ(browser.rows().size(), 256u);

    // A scan closing 59 s after the answers keeps them; a scan closing at
    // 60 s drops those that did not answer it. Server 1 answers the second.
    clock_.advance(55s);
    ASSERT_TRUE(browser.scan_lan("").ok());
    clock_.advance(1s);
    answer(servers[1], advertisement(1, "Still here"));
    const std::string second = transport::format_socket_address(servers[1].local_address().value());
    read_until_named(browser, second, "Still here");
    clock_.advance(1s);  // 59 s after the first answers, 2 s after the scan
    ASSERT_TRUE(browser.refresh_status().ok());
    EXPECT_FALSE(browser.lan_scan_open());
    EXPECT_EQ(browser.rows().size(), 256u);
    ASSERT_TRUE(browser.scan_lan("").ok());
    clock_.advance(2s);  // 61 s
    ASSERT_TRUE(browser.refresh_status().ok());
    EXPECT_FALSE(browser.lan_scan_open());
    ASSERT_EQ(browser.rows().size(), 1u);
    EXPECT_EQ(shown_name(browser, second), "Still here");
}

}  // namespace
}  // namespace tovek::frontend::test
