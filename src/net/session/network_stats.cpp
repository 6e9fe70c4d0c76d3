/*
 * Turns the session's counters into one nested line of text. The small text functions each render
 * one kind of record, and format_network_stats places their results as field values inside the
 * outer record. Separately, assembly_stats copies the frame assembler's counters into the
 * statistics' own types. Fields appear in the order of the calls, so reordering a chain changes
 * the printed line.
 */
#include "net/session/network_stats.hpp"

#include "core/printed_form.hpp"

namespace tovek::net {

namespace {

// Writes "Name { a: 1, b: 2 }" one field at a time.
class RecordText {
public:
    RecordText(std::string& out, std::string_view name) : out_(out) {
        out_ += name;
        out_ += " { ";
    }
    RecordText& field(std::string_view name, std::string_view value) {
        // The separator goes before every field but the first, so no trailing comma has to be
        // removed when the record closes.
        if (!first_) out_ += ", ";
        first_ = false;
        out_ += name;
        out_ += ": ";
        out_ += value;
        return *this;
    }
    RecordText& field(std::string_view name, std::uint64_t value) { return field(name, std::to_string(value)); }
    // A bool handed to field would convert to an integer and print as 0 or 1, hence a separate
    // method.
    RecordText& flag(std::string_view name, bool value) { return field(name, value ? "true" : "false"); }
    void close() { out_ += " }"; }

private:
    std::string& out_;
    bool first_ = true;
};


std::string stream_text(const StreamStats& s) {
    std::string out;
    RecordText(out, "StreamStats")
        .field("parts", s.parts)
        .field("completed", s.completed)
        .field("replaced_incomplete", s.replaced_incomplete)
        .field("expired", s.expired)
        .field("decode_errors", s.decode_errors)
        .field("latest_frame_bytes", s.latest_frame_bytes)
        .field("max_frame_bytes", s.max_frame_bytes)
        .field("latest_frame_parts", s.latest_frame_parts)
        .field("max_frame_parts", s.max_frame_parts)
        .close();
    return out;
}

std::string assembly_text(const AssemblyStats& a) {
    std::string streams;
    // The list is rendered into its own string first, because a field takes its value as finished
    // text.
    core::append_printed_list(streams, a.streams, [](std::string& out, const StreamStats& s) { out += stream_text(s); });
    std::string out;
    RecordText(out, "AssemblyStats")
        .field("parts", a.parts)
        .field("completed", a.completed)
        .field("replaced_incomplete", a.replaced_incomplete)
        .field("expired", a.expired)
        .field("decode_errors", a.decode_errors)
        .field("streams", streams)
        .close();
    return out;
}

std::string delivery_text(const StateDeliveryStats& d) {
    std::string out;
    RecordText(out, "StateDeliveryStats")
        .field("received", d.received)
        .field("accepted", d.accepted)
        .field("wrong_transfer", d.wrong_transfer)
        .field("not_ready", d.not_ready)
        .field("stale_tick", d.stale_tick)
        .field("future_input", d.future_input)
        .field("wrong_frame_generation", d.wrong_frame_generation)
        .close();
    return out;
}

std::string connection_text(const transport::ConnectionStats& c) {
    const auto& t = c.traffic;
    std::string traffic;
    // The nested record is called "Stats" in the output, while the field that holds it below is
    // called "traffic".
    RecordText(traffic, "Stats")
        .field("cookies_issued", t.cookies_issued)
        .field("cookie_rejected", t.cookie_rejected)
        .field("handshakes", t.handshakes)
        .field("rate_limited", t.rate_limited)
        .field("auth_rejected", t.auth_rejected)
        .field("authenticated_packets", t.authenticated_packets)
        .field("rekeys_started", t.rekeys_started)
        .field("rekeys_completed", t.rekeys_completed)
        .field("rekeys_failed", t.rekeys_failed)
        .close();
    std::string out;
    RecordText(out, "ConnectionStats")
        .field("traffic", traffic)
        .field("received_ago", format_duration(c.received_ago))
        .field("key_age", format_duration(c.key_age))
        .flag("refreshing", c.refreshing)
        .flag("previous_key", c.previous_key)
        .close();
    return out;
}

// The values are matched by position to the members of StreamStats, all of one type, so a swapped
// pair would still compile and print under the wrong names. Here seen becomes parts, abandoned
// becomes replaced_incomplete and rejected becomes decode_errors.
StreamStats stream_of(const protocol::FrameClassCounters& c) {
    return StreamStats{c.seen,      c.completed,     c.abandoned,  c.expired,       c.rejected,
                       c.last_total, c.largest_total, c.last_parts, c.largest_parts};
}

}  // namespace

AssemblyStats assembly_stats(const protocol::FrameAssembler& assembler) {
    const auto& t = assembler.totals();
    // Also filled by position; the empty braces leave the streams at zero until the loop below
    // sets them.
    AssemblyStats a{t.seen, t.completed, t.abandoned, t.expired, t.rejected, {}};
    // The bound has to agree with the size of the streams array, which is 4.
    for (std::uint8_t i = 0; i < 4; ++i) a.streams[i] = stream_of(assembler.counters(i));
    return a;
}

std::string format_duration(std::chrono::nanoseconds duration) {
    // A negative duration is shown as zero; without this check the cast to unsigned would turn it
    // into an enormous value.
    const std::uint64_t ns = duration.count() < 0 ? 0 : static_cast<std::uint64_t>(duration.count());
    // Splits into whole seconds and the remaining nanoseconds: 1,500,000,000 ns becomes 1 and
    // 500,000,000, printed as "1.5s". The remainder stays below one billion, so it fits 32 bits.
    return core::printed_duration(ns / 1'000'000'000, static_cast<std::uint32_t>(ns % 1'000'000'000));
}

std::string format_network_stats(const NetworkStats& s) {
    // Generic because the session number has 64 bits and the state tick 32.
    const auto number = [](auto v) { return std::to_string(v); };
    std::string out;
    RecordText(out, "NetworkStats")
        .field("status", session_phase_name(s.status))
        .flag("recovering", s.recovering)
        .field("session", core::printed_option(s.session, number))
        .field("received_ago", format_duration(s.received_ago))
        .field("max_poll_gap", format_duration(s.max_poll_gap))
        .field("state_tick", core::printed_option(s.state_tick, number))
        .field("state_delivery", delivery_text(s.state_delivery))
        .field("frames", assembly_text(s.frames))
        .field("transport", core::printed_option(s.transport, connection_text))
        .close();
    return out;
}

}  // namespace tovek::net
