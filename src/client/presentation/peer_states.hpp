#pragma once
// Two small walks of the client's logic: the other players' states at the
// render time (interpolated between their buffered samples) and the number
// of ready players per team.

#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "net/interpolation_players.hpp"
#include "present/observed_players.hpp"

namespace tovek::client {

struct PeerView {
    bool first_view_frame_presented = false;
    bool playing = false;
    std::optional<std::uint64_t> own_player;
};

// Whether another player is listed at all: only once the first view frame
// was presented in a playing session, and never the local player.
inline bool peer_listed(const PeerView& view, std::uint64_t player) noexcept {
    return view.first_view_frame_presented && view.playing && !(view.own_player && *view.own_player == player);
}

// Every other player's state at the render time, in window order: the
// session's histories of the visible players, each interpolated as the view
// draws it (a history without samples, or whose oldest or newest sample is
// absent, gives nothing), through a conversion that may decline an entry.
template <class Convert>
auto interpolated_peer_states(std::span<const net::PlayerSampleRing> window, double render_time, const PeerView& view,
                              Convert&& convert) {
    using Item = typename std::invoke_result_t<Convert&, const present::PlayerPose&>::value_type;
    std::vector<Item> out;
    for (const net::PlayerSampleRing& slot : window) {
        const auto pose = present::interpolate_observed_entity(slot, render_time);
        if (!pose || !peer_listed(view, pose->player)) continue;
        if (auto item = convert(*pose)) out.push_back(std::move(*item));
    }
    return out;
}

struct RosterEntry {
    std::optional<std::uint8_t> team;  // none: on no team
    bool ready = false;
};

// Ready players on each team index from `first` up to `team_count`.
std::vector<std::uint64_t> ready_players_per_team(std::span<const RosterEntry> roster, std::uint8_t first,
                                                  std::uint8_t team_count);

}  // namespace tovek::client
