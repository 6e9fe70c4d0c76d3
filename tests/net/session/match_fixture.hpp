#pragma once
// A playing session for the match requests: the small content with a
// rifle that fires every 5 ticks, an alive own player with 10 rounds, the
// own view, and one replicated state applied.

#include <gtest/gtest.h>

#include "net/session/play_fixture.hpp"

namespace tovek::test {

struct Match {
    SessionWorld w;
    net::ClientSession s = w.offline();
    RecordingSink& sink = stage_playable(s);
    net::SessionRecord& r = s.record();

    explicit Match(std::uint16_t interval = 5) {
        auto& rifle = const_cast<defs::WeaponDef&>(*r.content->weapon(0));
        rifle.interval = interval;
        rifle.range = 10;
        rifle.magazine = 30;
        r.combat.health = 100;
        r.combat.max_health = 100;
        r.combat.life = 3;
        r.combat.magazine = {10};
        r.combat.reserve = {0};
        r.tick = 100;
        (void)s.handle_server_message(sound_state(r, 10));
        r.view = 2;
        sink.sent.clear();
        EXPECT_EQ(s.state(), net::SessionPhase::Playing) << s.end_reason().value_or("");
    }
    defs::WeaponDef& rifle() { return const_cast<defs::WeaponDef&>(*r.content->weapon(0)); }

    template <class T>
    std::vector<T> sent() const {
        std::vector<T> out;
        for (auto& m : sink.messages()) {
            if (auto* t = std::get_if<T>(&m)) out.push_back(*t);
        }
        return out;
    }
    // The server's answer to the pending action.
    void answer_action(protocol::ActionOutcome outcome = protocol::ActionOutcome::Applied) {
        const auto& sent = std::get<protocol::ActionRequest>(*r.pending_action);
        ASSERT_TRUE(s.handle_server_message(
                        protocol::ActionResult{*r.session, r.transfer, sent.request, outcome, 0, 0})
                        .ok());
    }
};

}  // namespace tovek::test
