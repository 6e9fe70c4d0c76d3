// The player's recorded requests during playback, each through the session
// operation that made it live (in its offline form: nothing is sent). The
// server's answers to them are recorded as packets of their own, so a
// request the session cannot perform again leaves the replayed match as it
// was.

#include "net/session/client_session.hpp"
#include "net/session/session_record.hpp"

namespace tovek::net {

namespace {

core::Status<> status_of(const core::Result<bool>& sent) {
    if (!sent.ok()) return core::fail(sent.error());
    return core::ok_unit;
}

}  // namespace

core::Status<> ClientSession::replay_request(const ReplayOperation& op) {
    if (const auto* a = std::get_if<replay_op::Action>(&op)) {
        switch (a->kind) {
        case 0: return status_of(select_tool(a->argument));
        case 1: return status_of(choose_weapon(a->argument));
        case 2: return status_of(request_reload());
        case 3: return status_of(request_prime(a->first, a->second));
        case 4: return status_of(request_fire(a->first, a->second));
        case 5: return status_of(request_use(false, a->first, a->second));
        case 6: return status_of(request_use(true, a->first, a->second));
        case 7: return status_of(request_detonate());
        case 8: return status_of(request_repair(a->first, a->second));
        default: return core::ok_unit;
        }
    }
    if (const auto* e = std::get_if<replay_op::BlockEdit>(&op)) return status_of(request_block_edit(e->flag != 0, e->yaw, e->pitch));
    if (const auto* e = std::get_if<replay_op::EditRequest>(&op)) {
        return status_of(send_edit(e->flag != 0, e->cell, e->yaw, e->pitch));
    }
    if (const auto* l = std::get_if<replay_op::PlaceLine>(&op)) {
        request_place_line(l->yaw, l->pitch);
    } else if (const auto* s = std::get_if<replay_op::PlaceStencil>(&op)) {
        request_place_stencil(s->yaw, s->pitch);
    } else if (std::holds_alternative<replay_op::ClearPlacementPreview>(op)) {
        clear_placement_preview();
    } else if (const auto* social = std::get_if<replay_op::Social>(&op)) {
        (void)send_social(social->request);
    } else if (const auto* name = std::get_if<replay_op::PlayerName>(&op)) {
        (void)set_player_name(name->name);
    } else if (const auto* point = std::get_if<replay_op::PointAction>(&op)) {
        // The recording made this request live; a refusal now means the
        // replayed match has parted from the recorded one.
        if (auto refused = request_point_action(point->signal, point->target)) {
            return core::fail(core::other_error(std::move(*refused)));
        }
    } else if (const auto* selection = std::get_if<replay_op::Selection>(&op)) {
        return status_of(choose_loadout(selection->row, selection->choice));
    }
    return core::ok_unit;
}

}  // namespace tovek::net
