/*
 * Turns plain status values into short texts: a play time, and two JSON objects written key by key
 * into a local string. Both JSON functions return nothing while the active flag is unset, which
 * keeps "no state" apart from "inactive".
 */
#include "ui/status_format.hpp"

#include "platform/json/writer.hpp"

namespace tovek::ui {

std::string format_minutes_seconds(std::uint64_t seconds) {
    const std::uint64_t rest = seconds % 60;
    // A rest below 10 gets a leading zero: 65 seconds split into 1 and 5 and give "1:05".
    return std::to_string(seconds / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

std::optional<std::string> jetpack_state_json(const JetpackStatus& jetpack) {
    if (!jetpack.active) return std::nullopt;
    std::string out;
    json::Sink sink = json::Sink::into(out);
    json::Writer w(sink);
    w.begin_object();
    w.key("active");
    w.boolean(*jetpack.active);
    w.key("fuel");
    w.f32(jetpack.fuel);
    w.key("ignition");
    w.f32(jetpack.ignition);
    // The call order alone sorts the keys, so this one precedes "recovery", unlike in the struct.
    w.key("recharge_remainder");
    w.f32(jetpack.recharge_remainder);
    w.key("recovery");
    w.f32(jetpack.recovery);
    w.key("weapon");
    w.u64(jetpack.weapon);
    w.end_object();
    return out;
}

std::optional<std::string> tool_state_json(const ToolStatus& tool) {
    if (!tool.active) return std::nullopt;
    std::string out;
    json::Sink sink = json::Sink::into(out);
    json::Writer w(sink);
    w.begin_object();
    w.key("active");
    w.boolean(*tool.active);
    w.key("id");
    w.string(std::to_string(tool.id));
    w.key("weapon");
    w.u64(tool.weapon);
    w.end_object();
    return out;
}

}  // namespace tovek::ui
