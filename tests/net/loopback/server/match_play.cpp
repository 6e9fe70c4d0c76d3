#include "net/loopback/server/match_play.hpp"

namespace tovek::test {

namespace soc = protocol::social;
namespace act = protocol::action;

MatchPlay::MatchPlay(std::vector<defs::Definition> definitions) : definitions_(std::move(definitions)) {
    for (const auto& d : definitions_) {
        if (const auto* w = defs::payload_if<defs::WeaponDef>(d)) weapons_.push_back(w);
        if (defs::payload_if<defs::TeamDef>(d) != nullptr) ++teams_;
    }
}

MatchPlayer MatchPlay::join() const {
    MatchPlayer p;
    p.combat = protocol::CombatState::initial(weapons_.size());
    return p;
}

std::vector<protocol::GameMessage> MatchPlay::answer(MatchPlayer& player, const protocol::GameMessage& request) const {
    std::vector<protocol::GameMessage> out;
    auto& c = player.combat;
    if (const auto* social = std::get_if<protocol::Social>(&request)) {
        const auto* r = std::get_if<soc::Request>(&social->body);
        if (r == nullptr) return out;
        if (player.last_reply && std::get<soc::Reply>(player.last_reply->body).sequence == r->sequence) {
            out.push_back(*player.last_reply);
            return out;
        }
        auto result = soc::Result::Accepted;
        if (const auto* team = std::get_if<soc::SelectTeam>(&r->request)) {
            if (team->team < teams_) {
                c.team = team->team;
            } else {
                result = soc::Result::Denied;
            }
        }
        player.last_reply = protocol::Social{social->session, social->social_epoch, soc::Reply{r->sequence, result}};
        out.push_back(*player.last_reply);
        return out;
    }
    const auto* a = std::get_if<protocol::ActionRequest>(&request);
    if (a == nullptr) return out;
    if (player.last_result && player.last_result->request == a->request) {
        out.push_back(*player.last_result);
        return out;
    }
    auto outcome = protocol::ActionOutcome::Applied;
    const auto weapon_ok = [&](std::uint8_t w) { return w < weapons_.size(); };
    if (const auto* choice = std::get_if<act::ChooseWeapon>(&a->action)) {
        if (weapon_ok(choice->weapon)) {
            c.weapon = choice->weapon;
            c.health = 100;
            c.max_health = 100;
            c.life = static_cast<std::uint16_t>(c.life + 1);
            if (c.life > 1) ++c.deaths;
            c.magazine[choice->weapon] = weapons_[choice->weapon]->magazine;
        } else {
            outcome = protocol::ActionOutcome::Unavailable;
        }
    } else if (const auto* tool = std::get_if<act::SelectTool>(&a->action)) {
        if (weapon_ok(tool->slot)) {
            c.weapon = tool->slot;
        } else {
            outcome = protocol::ActionOutcome::Unavailable;
        }
    } else if (std::holds_alternative<act::Fire>(a->action)) {
        if (c.health == 0 || !weapon_ok(c.weapon)) {
            outcome = protocol::ActionOutcome::Unavailable;
        } else if (c.magazine[c.weapon] == 0) {
            outcome = protocol::ActionOutcome::Empty;
        } else {
            --c.magazine[c.weapon];
        }
    } else if (std::holds_alternative<act::Reload>(a->action) && weapon_ok(c.weapon)) {
        c.magazine[c.weapon] = weapons_[c.weapon]->magazine;
    } else {
        outcome = protocol::ActionOutcome::Unavailable;
    }
    player.last_result = protocol::ActionResult{a->session, a->epoch, a->request, outcome, 0, 0};
    out.push_back(*player.last_result);
    return out;
}

}  // namespace tovek::test
