#pragma once
// Shared pieces of the session tests: a manual clock, a fixed memory
// picture, a capturing line sink and a packet sink that keeps what the
// session sends.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "net/session/client_session.hpp"
#include "net/session/session_record.hpp"
#include "protocol/codec.hpp"

namespace tovek::test {

class CapturedLines final : public net::LineSink {
public:
    void write_line(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

// Keeps every datagram; an error script answers the n-th send.
class RecordingSink final : public net::PacketSink {
public:
    core::Status<> send_datagram(std::span<const std::uint8_t> bytes, const transport::SocketAddress&) override {
        const std::size_t n = calls++;
        if (!failures.empty() && failures.front().first == n) {
            auto error = failures.front().second;
            failures.pop_front();
            return core::fail(std::move(error));
        }
        sent.emplace_back(bytes.begin(), bytes.end());
        return core::ok_unit;
    }
    std::vector<protocol::GameMessage> messages() const {
        std::vector<protocol::GameMessage> out;
        for (const auto& d : sent) {
            auto m = protocol::decode_message(d, protocol::DATAGRAM_LIMIT);
            if (m.ok()) out.push_back(std::move(*m));
        }
        return out;
    }
    template <class T>
    std::size_t count() const {
        std::size_t n = 0;
        for (const auto& m : messages()) n += std::holds_alternative<T>(m) ? 1 : 0;
        return n;
    }
    std::vector<std::vector<std::uint8_t>> sent;
    std::deque<std::pair<std::size_t, core::Error>> failures;  // (call index, error)
    std::size_t calls = 0;
};

inline constexpr std::uint64_t test_memory_bytes = 8ull << 30;

struct SessionWorld {
    os::ManualClock clock{os::MonotonicTime{std::chrono::seconds(1000)},
                          os::WallTime{std::chrono::seconds(1'700'000'000)}};
    CapturedLines lines;
    bool memory_fails = false;

    net::SessionEnvironment env() {
        net::SessionEnvironment e;
        e.clock = &clock;
        e.lines = &lines;
        e.memory = [this]() -> core::Result<os::MemoryStatus> {
            if (memory_fails) return core::fail(core::Error(core::ErrorKind::Other, "memory status unavailable"));
            return os::MemoryStatus{test_memory_bytes, test_memory_bytes, test_memory_bytes};
        };
        return e;
    }
    net::ClientSession offline() { return std::move(net::ClientSession::offline(env()).value()); }
};

// Puts an offline session into the admitted state a session description
// would leave: a session id, a phase, a capacity; messages go to the sink.
inline RecordingSink& stage_admitted(net::ClientSession& session, net::SessionPhase phase, std::uint64_t id = 77,
                                     std::uint16_t capacity = 16) {
    auto& r = session.record();
    r.state = phase;
    r.session = id;
    session.apply_capacity(capacity);
    auto sink = std::make_unique<RecordingSink>();
    auto& ref = *sink;
    r.packet_sink = std::move(sink);
    return ref;
}

}  // namespace tovek::test
