/*
 * Sorts a client session's life into five phases and two nested groups, which poll and pump test
 * before working. Idle and Disconnected lie outside both groups, so those functions return early
 * in them.
 */
#pragma once

#include <cstdint>
#include <string_view>

namespace tovek::net {

enum class SessionPhase : std::uint8_t { Idle = 0, Connecting = 1, Loading = 2, Playing = 3, Disconnected = 4 };

constexpr std::string_view session_phase_name(SessionPhase phase) noexcept {
    switch (phase) {
    case SessionPhase::Idle: return "Idle";
    case SessionPhase::Connecting: return "Connecting";
    case SessionPhase::Loading: return "Loading";
    case SessionPhase::Playing: return "Playing";
    case SessionPhase::Disconnected: return "Disconnected";
    }
    // Reached only by a value that matches no enumerator, which then reads as Idle.
    return "Idle";
}

constexpr bool loading_or_playing(SessionPhase phase) noexcept {
    return phase == SessionPhase::Loading || phase == SessionPhase::Playing;
}

constexpr bool live_phase(SessionPhase phase) noexcept {
    return phase == SessionPhase::Connecting || loading_or_playing(phase);
}

}  // namespace tovek::net
