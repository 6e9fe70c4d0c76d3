// The social side of a session: the player's name, requests queued and
// sent one at a time and answered in order, the server's events applied in
// sequence (early ones held back within the event budget), the roster and
// the liveness ping.

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "core/assert.hpp"
#include "net/session/client_session.hpp"
#include "net/session/match_rules.hpp"
#include "net/session/recorded_operation.hpp"
#include "net/session/session_record.hpp"
#include "protocol/text.hpp"
#include "protocol/wire_position.hpp"
#include "sim/weather_sample.hpp"

namespace tovek::net {

namespace soc = protocol::social;

namespace {

// The text without leading and trailing Unicode white space; the text as
// it is when it is not UTF-8 (the display check refuses it then).
std::string trimmed(std::string_view text) {
    if (!protocol::is_utf8(text)) return std::string(text);
    std::size_t begin = 0;
    std::size_t end = 0;
    bool seen = false;
    for (std::size_t pos = 0; pos < text.size();) {
        // The start is noted before next_char moves pos behind the character, which may be several
        // bytes long.
        const std::size_t at = pos;
        const char32_t c = protocol::next_char(text, pos);
        if (protocol::is_white_space(c)) continue;
        if (!seen) begin = at;
        seen = true;
        // The end moves only past characters that are not white space, so inner spaces stay: two
        // spaces, "hi yo" and one space give begin 2 and end 7.
        end = pos;
    }
    return seen ? std::string(text.substr(begin, end - begin)) : std::string();
}

bool chat_request(const soc::RequestKind& k) noexcept { return std::holds_alternative<soc::Chat>(k); }

std::string_view refusal_line(std::uint8_t code) noexcept {
    switch (code) {
    case 1: return "Please wait before sending again.";
    case 3: return "The server denied this request.";
    default: return "This request is unavailable right now.";
    }
}

// Compares across the wrap of the counter: 2 is newer than 4294967294, as the difference is 4.
// Equal numbers are not newer.
bool newer(std::uint32_t a, std::uint32_t b) noexcept { return static_cast<std::int32_t>(a - b) > 0; }

// The wire's lightning kinds: a strike that reaches the ground, and one
// that stays in the cloud layer (the presentation draws the first as a bolt
// rising from its point, the second as a glow in the clouds).
constexpr std::uint8_t ground_strike = 0;

// A strike the admitted weather and world can produce: one in the clouds
// needs clouds in the sky at its tick and a cloud layer, and lies within a
// quarter of the layer's span of its height; one that reaches the ground
// lies at most 2.7 above the world's top.
bool lightning_admissible(const SessionRecord& r, const soc::Lightning& strike) {
    if (!r.world || !r.content || !r.content->weather || !(*r.content->weather)->storm || !r.weather) return false;
    // Written as a negated range so that a NaN energy is refused too.
    if (!(strike.energy > 0.0f && strike.energy <= 1.0f)) return false;
    const auto& bounds = r.world->bounds;
    const auto& cell = strike.position.cell;
    // The upper bounds are exclusive. The upper limit in height is left out here because it
    // depends on the kind of strike and is tested below.
    if (cell[0] < bounds.min[0] || cell[0] >= bounds.max[0] || cell[2] < bounds.min[2] || cell[2] >= bounds.max[2] ||
        cell[1] < bounds.min[1]) {
        return false;
    }
    // The floor of the world in the strike's own column, so the difference gives the height above
    // it.
    const world::Position floor{{cell[0], bounds.min[1], cell[2]}, {}};
    const double height = strike.position.difference(floor)[1];
    if (strike.kind == ground_strike) {
        const double top = static_cast<double>(bounds.max[1] - bounds.min[1]);
        // In a world spanning 0 to 64 a strike may lie up to 66.7 above the floor.
        return height <= top + 2.7;
    }
    const auto& weather = *r.content->weather;
    // The sky is sampled at the tick the strike names, not at the present one, since the clouds
    // may have changed by the time it arrives.
    const auto sky = sim::sample_weather_state(weather, *r.weather, strike.tick, 0.0f, bounds);
    if (!sky || !(sky->clouds > 0.0f)) return false;
    const auto& clouds = weather->clouds;
    // With a cloud height of 100 and a span of 40, heights from 90 to 110 pass; the small addition
    // absorbs rounding at the edges.
    return clouds && std::fabs(height - clouds->height) <= clouds->span / 4.0 + 0.001;
}

}  // namespace

// The number of the newest team request not yet answered. Numbers follow from position: with
// request_sequence 7 and one request in flight, that one is 7 and the queue holds 8, 9 and so on;
// with none in flight the front of the queue is 7.
std::optional<std::uint32_t> last_team_request(const SocialSync& social) noexcept {
    std::optional<std::uint32_t> last;
    std::uint32_t sequence = social.request_sequence;
    if (social.in_flight) {
        if (is_team_request(social.in_flight->entry.request)) last = sequence;
        ++sequence;
    }
    for (const auto& queued : social.queue) {
        if (is_team_request(queued.request)) last = sequence;
        ++sequence;
    }
    return last;
}

void SocialSync::watch_gap(os::MonotonicTime now, std::chrono::nanoseconds wait) noexcept {
    gap_wait = wait;
    if (buffered.empty()) {
        gap.reset();
        return;
    }
    // A gap is known by the event it waits for. Once that event is applied another number is
    // missing, and the wait starts anew.
    if (!gap || gap->missing != event_sequence) {
        gap = SocialGap{event_sequence, now};
        return;
    }
    if (now - gap->since >= wait) {
        resync = true;
        // Restarting the wait spaces the requests: an unfilled gap asks again after each full
        // wait, not on every call.
        gap->since = now;
        last_asked = now;
    }
}

void SocialSync::note_applied_copy(os::MonotonicTime now) noexcept {
    // Repeated copies ask at most once per gap_wait, the wait last given to watch_gap. A time
    // earlier than the last request is not held back.
    if (last_asked && now >= *last_asked && now - *last_asked < gap_wait) return;
    resync = true;
    last_asked = now;
    // Restarts the gap's wait as well, so watch_gap does not ask a second time right after this.
    if (gap) gap->since = now;
}

SocialSync admitted_social(std::string name) {
    SocialSync s;
    s.player_name = std::move(name);
    // The name is the first request of a new session; its basis is 0 because no team request
    // precedes it.
    s.queue.push_back(QueuedSocial{soc::SetName{s.player_name}, 0});
    return s;
}

std::pair<bool, std::uint32_t> ClientSession::send_social(const soc::RequestKind& request) {
    auto& r = *r_;
    RecordedOperation op(r, replay_op::Social{request});
    auto& s = r.social;
    if (!loading_or_playing(r.state) || s.pending() >= social_pending_limit) return {false, 0};
    const bool accepted = std::visit(
        [&](const auto& q) -> bool {
            using T = std::decay_t<decltype(q)>;
            if constexpr (std::is_same_v<T, soc::SetName>) {
                return protocol::is_display_text(q.name, protocol::PLAYER_NAME_MAX);
            } else if constexpr (std::is_same_v<T, soc::Chat>) {
                // Channels 0 and 1 need no content. Those above are the content's own: with 3 of
                // them, 2 to 4 are accepted and 5 is refused.
                const bool channel = q.channel <= 1 || (r.content && q.channel < 2 + r.content->chat_channels);
                return channel && protocol::is_display_text(q.text, protocol::SOCIAL_TEXT_MAX);
            } else if constexpr (std::is_same_v<T, soc::SelectTeam>) {
                return r.content && q.team < r.content->teams();
            } else if constexpr (std::is_same_v<T, soc::CycleObserved>) {
                return r.state == SessionPhase::Playing && r.view == view_observing;
            } else {  // KeepTeam, Spectate
                return r.content && r.content->team_selection;
            }
        },
        request);
    if (!accepted) return {false, 0};
    // Found before the push, or a team request would name itself as its basis. With no team
    // request waiting, the basis is the last one the server accepted.
    const std::uint32_t basis = last_team_request(s).value_or(r.action_reference[0]);
    // The number the request will carry once its turn comes: with request_sequence 7 and two
    // pending it is 9. It holds because requests are neither reordered nor dropped from the queue.
    const std::uint32_t sequence = s.request_sequence + static_cast<std::uint32_t>(s.pending());
    s.queue.push_back(QueuedSocial{request, basis});
    return {true, sequence};
}

bool ClientSession::send_chat(std::uint8_t channel, std::string_view text) {
    return send_social(soc::Chat{channel, trimmed(text)}).first;
}

bool ClientSession::set_player_name(std::string_view name) {
    auto& r = *r_;
    // The name is measured as given, before trimming, so one that would fit only without its outer
    // spaces is refused.
    const bool fits = name.size() <= protocol::PLAYER_NAME_MAX && protocol::is_display_text(name, protocol::PLAYER_NAME_MAX);
    // A refused name changes nothing, so only names that may be taken are
    // recorded (the recording keeps display text only).
    if (!fits) return false;
    RecordedOperation op(r, replay_op::PlayerName{std::string(name)});
    r.social.player_name = trimmed(name);
    if (r.session) return send_social(soc::SetName{r.social.player_name}).first;
    return true;
}

std::deque<soc::EventKind> ClientSession::take_social_events() {
    auto out = std::move(r_->social.events);
    // A moved-from deque has unspecified contents, so it is emptied explicitly. Taking the events
    // also frees the budget that admit_social_event checks; a caller that stops taking them ends
    // the session.
    r_->social.events.clear();
    return out;
}

core::Status<> ClientSession::send_social_requests() {
    auto& r = *r_;
    if (!r.session) return core::ok_unit;
    auto& s = r.social;
    if (!s.in_flight) {
        if (s.queue.empty()) return core::ok_unit;
        // A last_sent of 0 marks a request not sent yet, which passes the resend test below at
        // once.
        s.in_flight = InFlightSocial{std::move(s.queue.front()), 0};
        s.queue.pop_front();
    }
    // An unanswered request is repeated every 6 ticks: sent at tick 100, it goes out again at 106.
    // It keeps its sequence number, which advances only with the reply.
    if (s.in_flight->last_sent != 0 && r.tick - s.in_flight->last_sent < 6) return core::ok_unit;
    protocol::Social m;
    m.session = *r.session;
    m.social_epoch = r.epoch;
    m.body = soc::Request{s.request_sequence, s.in_flight->entry.basis, s.in_flight->entry.request};
    TOVEK_TRY_STATUS(send_to_server(m));
    // Set only after the send succeeded; a failed one returns above and leaves the request due.
    s.in_flight->last_sent = r.tick;
    return core::ok_unit;
}

core::Status<> ClientSession::handle_social_message(const protocol::Social& message) {
    auto& r = *r_;
    // Messages of another epoch are dropped before their sequence numbers are compared, as those
    // belong to a different count.
    if (message.social_epoch != r.epoch) return core::ok_unit;
    TOVEK_ASSERT(r.session.has_value(), "matched social session");
    auto& s = r.social;
    if (const auto* reply = std::get_if<soc::Reply>(&message.body)) {
        // Resending can bring several replies to one request. After the first the sequence has
        // moved on, so the later ones no longer match.
        if (!s.in_flight || reply->sequence != s.request_sequence) return core::ok_unit;
        const auto seq = reply->sequence;
        const auto code = static_cast<std::uint8_t>(reply->result);
        QueuedSocial done = std::move(s.in_flight->entry);
        s.in_flight.reset();
        if (is_team_request(done.request)) {
            // Either answer ends the wait for the team request, so the placement held back is
            // dropped on acceptance and refusal alike.
            r.deferred_placement.reset();
            if (code == 0) {
                // Later actions refer to this accepted request, and last_team_request falls back
                // on it as the basis of the next.
                r.action_reference = {seq, 0};
            } else {
                // After a refusal the inputs held at this moment are suppressed, and an expected
                // action is dropped only if it was tied to this very request.
                r.suppressed_inputs |= r.held_inputs;
                if (r.expected_action && r.expected_action->reference[0] == seq) r.expected_action.reset();
            }
        }
        const bool quiet_denial = code == 3 && chat_request(done.request);
        if (s.results.size() == social_results_kept) s.results.pop_front();
        s.results.push_back(SocialResult{std::move(done.request), seq, code});
        s.request_sequence = seq + 1;
        // The line must leave one place free for a real event. With a budget of 64 and 62 events
        // held it is added; with 63 it is left out, since the next event would then end the
        // session.
        if (code != 0 && !quiet_denial && s.events.size() + s.buffered.size() + 1 < s.event_budget) {
            s.events.push_back(soc::SystemLine{std::string(refusal_line(code))});
        }
        s.last_activity = r.clock_now;
        r.last_received = r.clock_now;
    } else if (const auto* event = std::get_if<soc::Event>(&message.body)) {
        r.last_received = r.clock_now;
        if (event->sequence == s.event_sequence) {
            if (!admit_social_event(event->event)) return core::ok_unit;
            // Each event applied advances event_sequence, so the lookup is repeated: if 5 was
            // missing while 6 and 7 were held, its arrival applies all three.
            for (auto next = s.buffered.find(s.event_sequence); next != s.buffered.end();
                 next = s.buffered.find(s.event_sequence)) {
                auto held = std::move(next->second);
                // Erased before it is admitted, or the event would count against the budget both
                // as held and as new.
                s.buffered.erase(next);
                if (!admit_social_event(std::move(held))) return core::ok_unit;
            }
            return core::ok_unit;
        }
        // The signed difference survives the wrap of the counter: expecting 4294967295, an event
        // numbered 1 is 2 ahead. Zero was handled above, so a value below 1 is an event applied
        // before.
        const auto ahead = static_cast<std::int32_t>(event->sequence - s.event_sequence);
        if (ahead < 1) {
            s.note_applied_copy(r.clock_now);
        } else if (static_cast<std::uint64_t>(ahead) < s.event_budget &&
                   s.events.size() + s.buffered.size() + 1 < s.event_budget) {
            s.buffered.insert_or_assign(event->sequence, event->event);
        } else {
            s.resync = true;
            s.last_asked = r.clock_now;
        }
    } else if (const auto* roster = std::get_if<soc::Roster>(&message.body)) {
        // The first roster is taken whatever its revision; after that a repeated or older one
        // changes nothing.
        if (s.roster && !newer(roster->revision, s.roster->revision)) return core::ok_unit;
        if (r.content) {
            const std::size_t teams = r.content->teams();
            for (const auto& entry : roster->entries) {
                // Only values up to TEAM_INDEX_MAX are read as team indices and must be defined by
                // the content; higher ones pass.
                if (entry.team <= protocol::TEAM_INDEX_MAX && entry.team >= teams) {
                    disconnect_with_message("roster references an undefined team");
                    return core::ok_unit;
                }
            }
        }
        s.roster = *roster;
        s.last_activity = r.clock_now;
        r.last_received = r.clock_now;
    } else if (const auto* ping = std::get_if<soc::Ping>(&message.body)) {
        protocol::Social pong;
        pong.session = *r.session;
        pong.social_epoch = message.social_epoch;
        pong.body = soc::Pong{ping->token};
        // Answered at once with the same token, outside the request queue, so a waiting request
        // cannot delay it.
        return send_to_server(pong);
    }
    return core::ok_unit;
}

// Applies the event that is next in sequence. False means the session has been disconnected, and
// the caller must stop applying held events.
bool ClientSession::admit_social_event(soc::EventKind event) {
    auto& r = *r_;
    auto& s = r.social;
    if (const auto* strike = std::get_if<soc::Lightning>(&event)) {
        // Strikes only matter to a running match; before it they are passed.
        if (r.state != SessionPhase::Playing) {
            // A passed strike still uses up its number; otherwise every later event would look
            // early and be held back.
            ++s.event_sequence;
            return true;
        }
        if (!lightning_admissible(r, *strike)) {
            disconnect_with_message("lightning outside the admitted weather/world");
            return false;
        }
    }
    // Events waiting to be taken and events held back share one budget. A full one ends the
    // session instead of silently losing an event.
    if (s.events.size() + s.buffered.size() >= s.event_budget) {
        disconnect_with_message("presentation event consumer fell behind");
        return false;
    }
    s.events.push_back(std::move(event));
    ++s.event_sequence;
    return true;
}

}  // namespace tovek::net
